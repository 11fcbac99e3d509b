# Fails when a file of src/ outside src/linux includes a header of the Linux C
# libraries (X11, AT-SPI, PulseAudio, PocketSphinx, soxr, glib, libsecret): everything else
# sees the platform only through the interfaces of src/core/platform, and builds and tests without
# those libraries. Run as: cmake -DSOURCE_DIR=<repo>/src -P linux_headers.cmake
if(NOT IS_DIRECTORY "${SOURCE_DIR}/linux")
  message(FATAL_ERROR "SOURCE_DIR must name the src folder; got '${SOURCE_DIR}'")
endif()

set(linux_header "^[ \t]*#[ \t]*include[ \t]*[<\"](X11/|xcb/|xkbcommon/|atspi/|at-spi-2\\.0/|pulse/|pocketsphinx[/.]|sphinxbase/|soxr[^/]*\\.h|glib[^/]*\\.h|glib/|gobject/|gio/|libsecret/)")

file(GLOB_RECURSE sources "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.cc")
set(offences "")
set(backings 0)
foreach(file ${sources})
  file(STRINGS "${file}" includes REGEX "${linux_header}")
  if(NOT includes)
    continue()
  endif()
  file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
  if(name MATCHES "^linux/")
    math(EXPR backings "${backings} + 1")
  else()
    foreach(line ${includes})
      string(STRIP "${line}" line)
      string(APPEND offences "\n  src/${name}: ${line}")
    endforeach()
  endif()
endforeach()

# The backings do include these headers: finding none means the pattern no longer matches them.
if(backings EQUAL 0)
  message(FATAL_ERROR "no file of src/linux includes a Linux library header: the pattern is broken")
endif()
if(offences)
  message(FATAL_ERROR "Linux library headers outside src/linux:${offences}")
endif()
