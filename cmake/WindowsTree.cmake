# The Windows tree, configured with cmake/MinGW.cmake (by cmake/WindowsBuild.cmake from the native
# build): the agent's Win32 back ends, the Win32 host, the fixtures that stand in for what lies
# outside the client, and the tests that run under Wine.

# Header-only libraries from Debian's /usr/include, each through a folder of its own: /usr/include
# itself on the MinGW include path would shadow MinGW's C headers with glibc's.
set(TARVONETH_THIRD_PARTY_INCLUDE ${PROJECT_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${TARVONETH_THIRD_PARTY_INCLUDE})
foreach(header_dir nlohmann fmt)
  file(CREATE_LINK /usr/include/${header_dir} ${TARVONETH_THIRD_PARTY_INCLUDE}/${header_dir} SYMBOLIC)
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${TARVONETH_THIRD_PARTY_INCLUDE})
add_library(fmt::fmt INTERFACE IMPORTED)
set_target_properties(fmt::fmt PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${TARVONETH_THIRD_PARTY_INCLUDE}
  INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)

# Qt for Windows (TARVONETH_WINDOWS_QT, from cmake/WindowsBuild.cmake), with the host's Qt tools
# (QT_HOST_PATH). The toolchain looks for packages under its find roots only, so the prefix
# becomes one.
list(APPEND CMAKE_PREFIX_PATH ${TARVONETH_WINDOWS_QT})
list(APPEND CMAKE_FIND_ROOT_PATH ${TARVONETH_WINDOWS_QT})
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network)

# What the app uses of QCoro (QCoro::Task, awaiting a signal) is header-only: Debian's headers
# (qcoro-qt6-dev), through QCoro's own folders, stand for QCoro6::Core. Its compiled parts are
# not built for Windows.
add_library(QCoro6::Core INTERFACE IMPORTED)
set_target_properties(QCoro6::Core PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "/usr/include/qcoro6;/usr/include/qcoro6/qcoro;/usr/include/qcoro6/QCoro"
  INTERFACE_LINK_LIBRARIES Qt6::Core)

# libsodium for Windows (TARVONETH_WINDOWS_SODIUM, from cmake/WindowsBuild.cmake), linked
# statically.
add_library(sodium::sodium STATIC IMPORTED)
set_target_properties(sodium::sodium PROPERTIES
  IMPORTED_LOCATION ${TARVONETH_WINDOWS_SODIUM}/lib/libsodium.a
  INTERFACE_INCLUDE_DIRECTORIES ${TARVONETH_WINDOWS_SODIUM}/include
  INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC=1
  # libsodium is built with the stack protector; its run-time library comes with it.
  INTERFACE_LINK_LIBRARIES ssp)

# Every Windows test program runs under Wine, in a prefix of the build tree's own.
set(TARVONETH_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/wine/run_in_wine ${TARVONETH_WINE_PREFIX})

enable_language(RC)

# What ships carries no symbols: after each link they move into symbols/<file>.debug beside bin/,
# which the program names (a debug link) so that a debugger finds them.
set(TARVONETH_SYMBOLS_DIR ${PROJECT_BINARY_DIR}/symbols)
file(MAKE_DIRECTORY ${TARVONETH_SYMBOLS_DIR})
function(tarvoneth_split_symbols target)
  set(symbols ${TARVONETH_SYMBOLS_DIR}/$<TARGET_FILE_NAME:${target}>.debug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${symbols}
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${symbols} $<TARGET_FILE:${target}>
    COMMENT "Moving the symbols of $<TARGET_FILE_NAME:${target}> into symbols/"
    VERBATIM)
endfunction()
option(TARVONETH_BUILD_TESTS "Build the tests" ON)

add_subdirectory(contract)
add_subdirectory(engine)
add_subdirectory(agent)
add_subdirectory(app)
add_subdirectory(host)
add_subdirectory(tools/win32)
add_subdirectory(packaging/windows)

if(TARVONETH_BUILD_TESTS)
  enable_testing()
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(library gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${library})
      add_library(GTest::${library} ALIAS ${library})
    endif()
  endforeach()
  add_subdirectory(tests/wine)
endif()
