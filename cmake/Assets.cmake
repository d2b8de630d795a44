# Build-time rendering of the application's assets: SVG to PNG with rsvg-convert, PNGs packed into
# .ico files by a small Node script, files copied from the npm packages that scripts/setup
# installs. Every step is a custom command with its real inputs, so nothing reruns unless one
# of them changed.

find_program(RSVG_CONVERT rsvg-convert)
find_program(NODE_EXECUTABLE NAMES node nodejs)
if(NOT RSVG_CONVERT OR NOT NODE_EXECUTABLE)
  message(FATAL_ERROR "rsvg-convert and node render the assets; scripts/setup installs them")
endif()

set(TARVONETH_NPM_DIR ${PROJECT_SOURCE_DIR}/third_party/npm/node_modules)
# npm writes this file on every install, while the files it unpacks keep the packages' fixed
# old timestamps: outputs taken from the packages depend on it to notice a changed install.
set(TARVONETH_NPM_STAMP ${TARVONETH_NPM_DIR}/.package-lock.json)
if(NOT EXISTS ${TARVONETH_NPM_STAMP})
  message(FATAL_ERROR "The npm packages are missing from ${TARVONETH_NPM_DIR}; run scripts/setup")
endif()

# tarvoneth_render_svg(<svg> <png> <width> <height> [DEPENDS files...] [ENV name=value...])
# Renders one SVG to a PNG of exactly <width> × <height> pixels.
function(tarvoneth_render_svg svg png width height)
  cmake_parse_arguments(ARG "" "" "DEPENDS;ENV" ${ARGN})
  get_filename_component(dir ${png} DIRECTORY)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E env ${ARG_ENV}
      ${RSVG_CONVERT} -w ${width} -h ${height} -o ${png} ${svg}
    DEPENDS ${svg} ${ARG_DEPENDS}
    COMMENT "Rendering ${png}"
    VERBATIM)
endfunction()

# tarvoneth_make_ico(<ico> <png>...): one .ico holding every given PNG as an entry.
function(tarvoneth_make_ico ico)
  set(script ${PROJECT_SOURCE_DIR}/assets/scripts/make_ico.mjs)
  add_custom_command(OUTPUT ${ico}
    COMMAND ${NODE_EXECUTABLE} ${script} ${ico} ${ARGN}
    DEPENDS ${script} ${ARGN}
    COMMENT "Packing ${ico}"
    VERBATIM)
endfunction()

# tarvoneth_copy_files(<out var> <destination dir> <source=name>...): copies files under new
# names; <out var> receives the copies' paths.
function(tarvoneth_copy_files out destination)
  set(commands)
  set(sources)
  set(outputs)
  foreach(pair IN LISTS ARGN)
    string(REPLACE "=" ";" pair ${pair})
    list(GET pair 0 source)
    list(GET pair 1 name)
    list(APPEND sources ${source})
    list(APPEND outputs ${destination}/${name})
    list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy ${source} ${destination}/${name})
  endforeach()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${destination}
    ${commands}
    DEPENDS ${sources} ${TARVONETH_NPM_STAMP}
    COMMENT "Copying files to ${destination}"
    VERBATIM)
  set(${out} ${outputs} PARENT_SCOPE)
endfunction()
