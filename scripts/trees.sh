# The trees beside the source: build/ (scripts/setup) and the test trees, sourced by
# scripts/setup, scripts/test and scripts/fuzz. Each is configured once and built again on every
# call; -j2 at most, as the machines have two cores. Every tree compiles through the machine's
# compiler cache (scripts/machine_cache.sh, cmake/CompilerCache.cmake).
source "$(dirname "${BASH_SOURCE[0]}")/machine_cache.sh"

# The compiler cache's folder, made and checked once per script.
ccache_dir() {
  if [ -z "${TARVONETH_CCACHE_FOLDER:-}" ]; then
    TARVONETH_CCACHE_FOLDER=$(machine_cache_folder ccache)
  fi
  echo "$TARVONETH_CCACHE_FOLDER"
}

ccache_counter() {
  CCACHE_DIR=$(ccache_dir) ccache --print-stats 2>/dev/null |
    awk -v name="$1" '$1 == name { print $2; found = 1 } END { if (!found) print 0 }'
}

# Configures the tree $1 when it has no cache yet, or when it was configured with another
# compiler cache folder; the rest of the arguments go to cmake.
configure_tree() {
  local tree=$1
  shift
  local dir
  dir=$(ccache_dir)
  if ! grep -qxF "TARVONETH_CCACHE_DIR:PATH=$dir" "$tree/CMakeCache.txt" 2>/dev/null; then
    cmake -S . -B "$tree" -G Ninja -DTARVONETH_CCACHE_DIR="$dir" "$@"
  fi
}

# Builds with cmake --build "$@" and then prints how many of the compilations that build ran
# came from the compiler cache.
build_tree() {
  local hits misses
  hits=$(($(ccache_counter direct_cache_hit) + $(ccache_counter preprocessed_cache_hit)))
  misses=$(ccache_counter cache_miss)
  cmake --build "$@"
  hits=$(($(ccache_counter direct_cache_hit) + $(ccache_counter preprocessed_cache_hit) - hits))
  misses=$(($(ccache_counter cache_miss) - misses))
  if [ $((hits + misses)) -gt 0 ]; then
    echo "ccache: $hits of $((hits + misses)) compilations taken from the cache" \
      "($((100 * hits / (hits + misses))) %) in $1"
  else
    echo "ccache: nothing compiled in $1"
  fi
}

# build: the product, its tests and benchmarks, and the Windows tree (RelWithDebInfo).
build_main_tree() {
  configure_tree build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  build_tree build
}

# build-asan: GCC (the main build's compiler) with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer; only what the unit tests need.
build_asan_tree() {
  configure_tree build-asan -DCMAKE_BUILD_TYPE=Debug -DTARVONETH_SANITIZE=ON \
    -DTARVONETH_BUILD_WINDOWS=OFF -DTARVONETH_BUILD_BENCH=OFF
  build_tree build-asan --target unit_tests -j 2
}

# build-fuzz: clang with libFuzzer; the parsers' libraries and the fuzz targets only.
build_fuzz_tree() {
  # -O1 with line tables: what libFuzzer advises, and quicker to build than -O2 -g.
  CC=clang CXX=clang++ configure_tree build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DTARVONETH_FUZZ=ON
  build_tree build-fuzz -j 2
}

# The fuzz targets, as fuzz/CMakeLists.txt names them.
fuzz_targets() {
  sed -n -E 's/^tarvoneth_add_fuzzer\(([a-z_]+).*/\1/p' fuzz/CMakeLists.txt
}

# A table of the last fuzz tests in build-fuzz (ctest's log): each target's inputs run, final
# coverage (libFuzzer's cov and ft) and the new inputs it kept. The fuzz tests run from a fixed
# seed, so two runs of the same tree print the same table.
print_fuzz_counts() {
  printf '%-26s %8s %8s %8s %9s\n' "fuzz target" runs cov ft new_units
  awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3 }
    /DONE +cov: / {
      for (i = 1; i <= NF; i++) {
        if ($i == "cov:") cov[name] = $(i + 1)
        if ($i == "ft:") ft[name] = $(i + 1)
      }
    }
    /^stat::number_of_executed_units:/ { runs[name] = $2 }
    /^stat::new_units_added:/ { added[name] = $2; order[++n] = name }
    END {
      for (i = 1; i <= n; i++) {
        t = order[i]
        printf "%-26s %8s %8s %8s %9s\n", t, runs[t], cov[t], ft[t], added[t]
      }
    }' build-fuzz/Testing/Temporary/LastTest.log | sort
}
