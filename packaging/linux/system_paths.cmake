# Run by CPack on the staged install, before it packs it: the Debian package keeps the product's
# folder as installed and puts what the desktop, polkit and systemd read where they read it.
#   <prefix>/share/{applications,icons,polkit-1,doc}  ->  /usr/share/...
#   <prefix>/lib/systemd/system                       ->  /usr/lib/systemd/system
#   /usr/bin/tarvoneth                                ->  the window, for a terminal
set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
set(folder ${root}${CPACK_INSTALL_PREFIX})
if(NOT IS_DIRECTORY ${folder}/share)
  message(FATAL_ERROR "The staged install has no ${CPACK_INSTALL_PREFIX}/share")
endif()

file(MAKE_DIRECTORY ${root}/usr/share ${root}/usr/bin ${root}/usr/lib)
file(GLOB shared RELATIVE ${folder}/share ${folder}/share/*)
foreach(name IN LISTS shared)
  file(RENAME ${folder}/share/${name} ${root}/usr/share/${name})
endforeach()
file(REMOVE_RECURSE ${folder}/share)
if(NOT IS_DIRECTORY ${folder}/lib/systemd)
  message(FATAL_ERROR "The staged install has no ${CPACK_INSTALL_PREFIX}/lib/systemd")
endif()
file(RENAME ${folder}/lib/systemd ${root}/usr/lib/systemd)
file(REMOVE_RECURSE ${folder}/lib)

# Every folder is packed 0755, whatever the umask of the one who packs (the install makes
# folders through it). The service makes its own folders (keys, logs, runtime) with their
# modes. The link comes after: it names a path of this machine.
file(CHMOD_RECURSE ${root} DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CREATE_LINK ${CPACK_INSTALL_PREFIX}/ostrevan ${root}/usr/bin/tarvoneth SYMBOLIC)
