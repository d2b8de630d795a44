# The test trees beside build/, sourced by scripts/test and scripts/fuzz. Each is configured
# once and built again on every call; -j2 at most, as the machines have two cores.

# build-asan: GCC (the main build's compiler) with AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer; only what the unit tests need.
build_asan_tree() {
  if [ ! -f build-asan/CMakeCache.txt ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVONETH_SANITIZE=ON \
      -DTARVONETH_BUILD_WINDOWS=OFF -DTARVONETH_BUILD_BENCH=OFF
  fi
  cmake --build build-asan --target unit_tests -j 2
}

# build-fuzz: clang with libFuzzer; the parsers' libraries and the fuzz targets only.
build_fuzz_tree() {
  if [ ! -f build-fuzz/CMakeCache.txt ]; then
    # -O1 with line tables: what libFuzzer advises, and quicker to build than -O2 -g.
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DTARVONETH_FUZZ=ON
  fi
  cmake --build build-fuzz -j 2
}

# The fuzz targets, as fuzz/CMakeLists.txt names them.
fuzz_targets() {
  sed -n -E 's/^tarvoneth_add_fuzzer\(([a-z_]+).*/\1/p' fuzz/CMakeLists.txt
}
