# Fails when a file of src/ includes a header of a higher layer. Each folder is a library and
# includes run downward only:
#   shell/                   may include anything below it
#   ui/<view>/ (settings, overlay, onboarding)   its own folder, ui/kit, core
#   ui/kit/                  itself, core
#   linux/                   itself, core/platform
#   core/                    itself
# A view never includes another view: what two views share belongs in the kit. A source file
# outside these folders, or a project include that climbs with "..", fails too.
# Run as: cmake -DSOURCE_DIR=<repo>/src -P layer_order.cmake
foreach(folder core linux ui/kit shell)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
    message(FATAL_ERROR "SOURCE_DIR must name the src folder holding ${folder}/; got '${SOURCE_DIR}'")
  endif()
endforeach()

# The layer of a path below src/: core, linux, kit, view:<name>, shell, or none.
function(layer_of path out)
  if(path MATCHES "^(core|linux|shell)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^ui/kit/")
    set(${out} "kit" PARENT_SCOPE)
  elseif(path MATCHES "^ui/([^/]+)/")
    set(${out} "view:${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "none" PARENT_SCOPE)
  endif()
endfunction()

set(include_line "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.cc")
set(offences "")
set(checked 0)
foreach(file ${sources})
  file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
  layer_of("${name}" from)
  if(from STREQUAL "none")
    string(APPEND offences "\n  src/${name}: outside the layer folders (core, linux, ui/<folder>, shell)")
    continue()
  endif()
  file(STRINGS "${file}" lines REGEX "${include_line}")
  foreach(line ${lines})
    string(REGEX MATCH "${include_line}" _ "${line}")
    set(included "${CMAKE_MATCH_1}")
    if(included MATCHES "^\\.\\./|/\\.\\./")
      string(APPEND offences "\n  src/${name}: #include \"${included}\" climbs out of its folder")
      continue()
    endif()
    layer_of("${included}" to)
    if(to STREQUAL "none")
      continue()  # a generated .moc, or a header beside the file
    endif()
    math(EXPR checked "${checked} + 1")
    set(allowed FALSE)
    if(from STREQUAL "shell")
      set(allowed TRUE)
    elseif(to STREQUAL "core")
      if(NOT from STREQUAL "linux" OR included MATCHES "^core/platform/")
        set(allowed TRUE)
      endif()
    elseif(to STREQUAL from)
      set(allowed TRUE)
    elseif(to STREQUAL "kit" AND from MATCHES "^view:")
      set(allowed TRUE)
    endif()
    if(NOT allowed)
      string(APPEND offences "\n  src/${name} (${from}): #include \"${included}\" (${to})")
    endif()
  endforeach()
endforeach()

# The tree has hundreds of such includes: finding none means the pattern no longer matches them.
if(checked EQUAL 0)
  message(FATAL_ERROR "no include of a layer folder found under ${SOURCE_DIR}: the pattern is broken")
endif()
if(offences)
  message(FATAL_ERROR "includes against the layer order (shell -> ui -> core, linux -> core/platform):${offences}")
endif()
message(STATUS "${checked} includes follow the layer order")
