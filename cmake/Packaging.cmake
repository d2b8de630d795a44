# Installing on Linux, in Debian's layout under the prefix (/usr in the package, /usr/local by
# default):
#   lib/tarvoneth/       the programs' folder: ostrevan (the window), tarvonethd (the root
#                        service), TRVPNCmd, tunnel.so and data/ (app.so, an ELF; app_assets, a
#                        link to share/tarvoneth/app_assets); each target's CMakeLists installs
#                        its own
#   bin/tarvoneth        a link to the window, for a terminal and the menu
#   share/               what is the same on every architecture: the UI's assets, the desktop
#                        entry, the AppStream metadata, icons, the polkit action, the manual
#                        pages, the copyright and changelog
#   lib/systemd/system   the service's units
# The Debian package (`cmake --build build --target package`) packs that install with the prefix
# /usr, where desktops, polkit and systemd look.
set(TARVONETH_INSTALL_PROGRAMS lib/tarvoneth)
set(TARVONETH_INSTALL_SHARED share/tarvoneth)

# Folders the install makes are 0755 less what the umask takes: a umask of 002 leaves none
# group-writable. The package sets its folders' modes itself (system_paths.cmake).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The desktop entry and the service's unit name programs by absolute path: a prefix that an
# Exec line would have to quote is refused, before anything is installed.
install(CODE [[
  if(NOT CMAKE_INSTALL_PREFIX MATCHES "^/[A-Za-z0-9._+/-]*[A-Za-z0-9._+-]$")
    message(FATAL_ERROR "Install prefix '${CMAKE_INSTALL_PREFIX}': the desktop entry names programs "
      "by absolute path; give an absolute path of letters, digits and . _ + - /")
  endif()
]])

set(templates ${PROJECT_SOURCE_DIR}/packaging/linux)
set(staged ${PROJECT_BINARY_DIR}/packaging)

# The application icon for menus: PNGs of the usual sizes and the drawing itself.
include(Assets)
set(icons)
foreach(size 16 24 32 48 64 128 256)
  set(png ${staged}/icons/${size}x${size}/tarvoneth.png)
  tarvoneth_render_svg(${PROJECT_SOURCE_DIR}/assets/app_icon.svg ${png} ${size} ${size})
  list(APPEND icons ${png})
  install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(desktop_icons ALL DEPENDS ${icons})
install(FILES ${PROJECT_SOURCE_DIR}/assets/app_icon.svg
  DESTINATION share/icons/hicolor/scalable/apps RENAME tarvoneth.svg)

# tarvoneth_install_template(<template> <destination> [PROGRAM]): writes <template> (a file of
# packaging/linux ending in .in) with @TARVONETH_PROGRAMS@ set to the programs' folder under the
# install prefix, and installs
# it into <destination> under the prefix, executable with PROGRAM. It is written at install time,
# since `cmake --install --prefix` may choose another folder than the one configured.
function(tarvoneth_install_template template destination)
  cmake_parse_arguments(ARG "PROGRAM" "" "" ${ARGN})
  get_filename_component(name ${template} NAME_WLE)
  set(permissions OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  if(ARG_PROGRAM)
    list(APPEND permissions OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
  endif()
  list(JOIN permissions " " permissions)
  set(folder "\${CMAKE_INSTALL_PREFIX}")
  if(NOT destination STREQUAL ".")
    string(APPEND folder "/${destination}")
  endif()
  install(CODE "
    # The text depends on the prefix alone: one staging folder per prefix.
    string(SHA1 key \"\${CMAKE_INSTALL_PREFIX}\")
    set(TARVONETH_PROGRAMS \"\${CMAKE_INSTALL_PREFIX}/${TARVONETH_INSTALL_PROGRAMS}\")
    configure_file(\"${templates}/${template}\" \"${staged}/installed/\${key}/${name}\" @ONLY)
    file(INSTALL \"${staged}/installed/\${key}/${name}\"
      DESTINATION \"${folder}\" PERMISSIONS ${permissions})")
endfunction()

# The links: the window for a terminal, and the assets from the programs' folder, where the engine
# looks for them. Relative, so that they hold under any prefix and in a staging folder.
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(MAKE_DIRECTORY \"\${root}/bin\" \"\${root}/${TARVONETH_INSTALL_PROGRAMS}/data\")
  file(CREATE_LINK ../${TARVONETH_INSTALL_PROGRAMS}/ostrevan \"\${root}/bin/tarvoneth\" SYMBOLIC)
  file(CREATE_LINK ../../../${TARVONETH_INSTALL_SHARED}/app_assets
    \"\${root}/${TARVONETH_INSTALL_PROGRAMS}/data/app_assets\" SYMBOLIC)")

tarvoneth_install_template(tarvoneth.desktop.in share/applications)
tarvoneth_install_template(tarvoneth.service.in lib/systemd/system)
install(FILES ${templates}/tarvoneth.socket DESTINATION lib/systemd/system)
install(FILES ${templates}/com.tarvoneth.vpn.policy DESTINATION share/polkit-1/actions)

# The manual pages, compressed as Debian keeps them: the window's command (section 1) and the
# service (section 8).
set(manuals)
foreach(page tarvoneth.1 tarvonethd.8)
  string(REGEX REPLACE ".*\\." "" section ${page})
  set(manual ${staged}/man/${page}.gz)
  add_custom_command(OUTPUT ${manual}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}/man
    COMMAND gzip -9 -n -c ${templates}/${page} > ${manual}
    DEPENDS ${templates}/${page} VERBATIM)
  list(APPEND manuals ${manual})
  install(FILES ${manual} DESTINATION share/man/man${section})
endforeach()
add_custom_target(package_manuals ALL DEPENDS ${manuals})

# The AppStream metadata, for software centres. Its screenshots and home page lie on the
# product's web site (a build setting, like the controller's host).
set(TARVONETH_HOMEPAGE "https://www.tarvoneth.test" CACHE STRING
  "The product's web site, named by the AppStream metadata (home page and screenshots)")
configure_file(${templates}/com.tarvoneth.vpn.metainfo.xml.in
  ${staged}/metainfo/com.tarvoneth.vpn.metainfo.xml @ONLY)
install(FILES ${staged}/metainfo/com.tarvoneth.vpn.metainfo.xml DESTINATION share/metainfo)

# The copyright (with the fonts' and flags' licences) and the changelog, compressed as Debian
# keeps them; a package without a Debian revision is native, and its changelog is changelog.gz.
set(changelog ${staged}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${staged}/doc
  COMMAND gzip -9 -n -c ${templates}/changelog > ${changelog}
  DEPENDS ${templates}/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${changelog})
install(FILES ${templates}/copyright ${changelog} DESTINATION share/doc/tarvoneth)

# The Debian package: tarvoneth_<version>_<arch>.deb in the build folder.
set(TARVONETH_PACKAGE_PREFIX /usr)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvoneth)
set(CPACK_PACKAGE_VENDOR Tarvoneth)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tarvoneth VPN developers <vpn@tarvoneth.test>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop WireGuard VPN client")
set(CPACK_PACKAGE_DESCRIPTION [[
A small window with the connection's state, a power button, the chosen
server and a server list, and a tray icon. Connecting asks the Tarvoneth
controller for a tunnel address and has the VPN service bring a WireGuard
tunnel up with wg-quick on wireguard-go. The window runs as the desktop
user; the service, tarvonethd, runs as root (started by its systemd socket)
and asks polkit whether the user may control the VPN.]])
# Staged with DESTDIR and the package's prefix, so that the install-time files name the folder
# the package installs, not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${TARVONETH_PACKAGE_PREFIX})
set(CPACK_PACKAGING_INSTALL_PREFIX ${TARVONETH_PACKAGE_PREFIX})
set(CPACK_PRE_BUILD_SCRIPTS ${templates}/package_modes.cmake)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps; what they run or ask by name is
# listed here: the tunnel's tools (wg-quick calls resolvconf for the tunnel's DNS and sysctl, of
# procps, which wireguard-tools does not depend on, for a full tunnel), polkit for
# the service's decisions, and Qt's Wayland platform, a plugin Qt loads by name: without it the
# window cannot start in a Wayland session that has no X server (Recommends would leave it out
# of installs made with --no-install-recommends).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(run_time_packages
  wireguard-tools
  wireguard-go
  iproute2
  nftables
  procps
  "openresolv | resolvconf"
  polkitd
  qt6-wayland)
list(JOIN run_time_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${templates}/postinst ${templates}/prerm ${templates}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
