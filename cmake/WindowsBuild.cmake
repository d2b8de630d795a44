# The Windows tree: this source tree again, cross-built with MinGW into build/windows, its tests
# run under Wine. ctest in the native build descends into it, so one ctest runs every label.
include(ExternalProject)

ExternalProject_Add(windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${PROJECT_BINARY_DIR}/windows
  CMAKE_GENERATOR ${CMAKE_GENERATOR}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/MinGW.cmake
    -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_CONFIGURE ON
  USES_TERMINAL_BUILD ON)

file(WRITE ${PROJECT_BINARY_DIR}/windows_tests.cmake "subdirs(\"${PROJECT_BINARY_DIR}/windows\")\n")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
  ${PROJECT_BINARY_DIR}/windows_tests.cmake)
