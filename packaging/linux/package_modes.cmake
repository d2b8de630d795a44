# Run by CPack on the staged install, before it packs it: every folder is packed 0755, whatever
# the umask of the one who packs (the install makes folders through it). The service makes its
# own folders (keys, logs, runtime) with their modes.
file(CHMOD_RECURSE ${CPACK_TEMPORARY_INSTALL_DIRECTORY} DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
