# The Windows tree: this source tree again, cross-built with MinGW into build/windows, its tests
# run under Wine. ctest in the native build descends into it, so one ctest runs every label.
include(ExternalProject)

# Qt for Windows (static, MinGW), built and cached by scripts/windows_qt, which scripts/setup
# runs for build/. It needs the host's Qt tools of the same version: this tree's own Qt.
set(TARVONETH_WINDOWS_QT ${PROJECT_BINARY_DIR}/qt-windows/qt CACHE PATH
  "Qt for Windows: the prefix scripts/windows_qt installs")
if(NOT EXISTS ${TARVONETH_WINDOWS_QT}/lib/cmake/Qt6/Qt6Config.cmake)
  message(FATAL_ERROR "No Qt for Windows in ${TARVONETH_WINDOWS_QT}: run "
    "`scripts/windows_qt ${PROJECT_BINARY_DIR}` (scripts/setup does), or set TARVONETH_WINDOWS_QT.")
endif()
# libsodium for Windows (static, MinGW), built and cached by scripts/windows_sodium, which
# scripts/setup runs for build/: the key library tunnel.dll links it.
set(TARVONETH_WINDOWS_SODIUM ${PROJECT_BINARY_DIR}/sodium-windows/sodium CACHE PATH
  "libsodium for Windows: the prefix scripts/windows_sodium installs")
if(NOT EXISTS ${TARVONETH_WINDOWS_SODIUM}/lib/libsodium.a)
  message(FATAL_ERROR "No libsodium for Windows in ${TARVONETH_WINDOWS_SODIUM}: run "
    "`scripts/windows_sodium ${PROJECT_BINARY_DIR}` (scripts/setup does), or set "
    "TARVONETH_WINDOWS_SODIUM.")
endif()
get_filename_component(qt_host_cmake_dir ${Qt6_DIR} DIRECTORY)

ExternalProject_Add(windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/windows
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/MinGW.cmake
    -DCMAKE_BUILD_TYPE=Release
    # -O2 as distributions build release programs (CMake's Release default is -O3: slower to
    # build, no gain for a program that waits on its window and the network).
    "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
    "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
    -DTARVONETH_WINDOWS_QT=${TARVONETH_WINDOWS_QT}
    -DTARVONETH_WINDOWS_SODIUM=${TARVONETH_WINDOWS_SODIUM}
    -DTARVONETH_APP_ASSETS_DIR=${TARVONETH_APP_ASSETS_DIR}
    # The end-to-end tests of the Windows tree run in this tree's lab (its demo controller).
    -DTARVONETH_NATIVE_BUILD_DIR=${PROJECT_BINARY_DIR}
    -DQT_HOST_PATH=${QT6_INSTALL_PREFIX}
    -DQT_HOST_PATH_CMAKE_DIR=${qt_host_cmake_dir}
    -DTARVONETH_CCACHE=${TARVONETH_CCACHE}
    -DTARVONETH_CCACHE_DIR=${TARVONETH_CCACHE_DIR}
    -DTARVONETH_CCACHE_SIZE=${TARVONETH_CCACHE_SIZE}
  DEPENDS app_assets
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_CONFIGURE ON
  USES_TERMINAL_BUILD ON)

file(WRITE ${PROJECT_BINARY_DIR}/windows_tests.cmake "subdirs(\"${PROJECT_BINARY_DIR}/windows\")\n")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
  ${PROJECT_BINARY_DIR}/windows_tests.cmake)
