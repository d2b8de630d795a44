# tarvoneth_demo_certificates(<target> DIRECTORY <dir> NAMES <name>...)
#
# A target that makes a demo CA and a server certificate for the names in <dir> at build time
# (tools/demo_controller/make_certificates): <dir>/ca.crt, <dir>/server.crt, <dir>/server.key.
# Nothing of it is committed; each build tree has its own.
function(tarvoneth_demo_certificates target)
  cmake_parse_arguments(ARG "" "DIRECTORY" "NAMES" ${ARGN})
  set(script ${PROJECT_SOURCE_DIR}/tools/demo_controller/make_certificates)
  add_custom_command(
    OUTPUT ${ARG_DIRECTORY}/ca.crt ${ARG_DIRECTORY}/server.crt ${ARG_DIRECTORY}/server.key
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${ARG_DIRECTORY}
    COMMAND ${script} ${ARG_DIRECTORY} ${ARG_NAMES}
    DEPENDS ${script}
    COMMENT "Making demo certificates in ${ARG_DIRECTORY}"
    VERBATIM)
  add_custom_target(${target} ALL
    DEPENDS ${ARG_DIRECTORY}/ca.crt ${ARG_DIRECTORY}/server.crt ${ARG_DIRECTORY}/server.key)
endfunction()
