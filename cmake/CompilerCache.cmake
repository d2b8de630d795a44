# Compiles through ccache when it is installed, in every tree (the native build, the Windows
# tree, the sanitizer and fuzz trees), so that a second clone on the same machine, or the same
# clone after a clean, takes its object files from the cache instead of compiling them again.
#
# A cache hit needs the same compiler command in another folder: ccache rewrites the paths
# under this source tree to relative ones (base_dir) and leaves the working folder out of the
# hash (hash_dir false), and -ffile-prefix-map keeps the tree's absolute path out of __FILE__
# and the debug information (paths there are relative to the source tree). Warnings are not
# cached away: a hit replays the compiler's messages, and -Werror still fails the build.
#
# TARVONETH_CCACHE_DIR is the machine-wide cache folder that scripts/setup and scripts/trees.sh
# pass (scripts/machine_cache.sh); without it ccache keeps its own default folder.
option(TARVONETH_CCACHE "Compile through ccache when it is installed" ON)
set(TARVONETH_CCACHE_DIR "" CACHE PATH "The compiler cache's folder (empty: ccache's default)")
set(TARVONETH_CCACHE_SIZE 10G CACHE STRING "The compiler cache's size limit")

find_program(TARVONETH_CCACHE_PROGRAM ccache)
if(TARVONETH_CCACHE AND TARVONETH_CCACHE_PROGRAM)
  # The sloppiness lets ccache cache precompiled headers and the files that use them
  # (cmake/QtPrecompiled.cmake): it hashes the header's contents instead of its times.
  set(launcher env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
    CCACHE_MAXSIZE=${TARVONETH_CCACHE_SIZE} CCACHE_UMASK=022
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  if(TARVONETH_CCACHE_DIR)
    list(APPEND launcher CCACHE_DIR=${TARVONETH_CCACHE_DIR})
  endif()
  list(APPEND launcher ${TARVONETH_CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=>)
endif()
