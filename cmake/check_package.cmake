# Checks a zip that cpack made and the SHA-256 file beside it:
#   cmake -DPACKAGE=build-windows/projdup-<version>-win64.zip -P this file
# <zip>.sha256 must be one line "<hash>  <zip's name>" (as sha256sum -c reads it) whose hash is
# the zip's; the zip must hold, in its one folder, projdup.exe, the README, the changelog and the
# Japanese guide, and the licence.
cmake_policy(VERSION 3.25)
get_filename_component(PACKAGE "${PACKAGE}" ABSOLUTE)
get_filename_component(zip_name "${PACKAGE}" NAME)
if(NOT EXISTS "${PACKAGE}.sha256")
  message(FATAL_ERROR "no ${PACKAGE}.sha256 beside the zip")
endif()
file(READ "${PACKAGE}.sha256" checksum_line)
file(SHA256 "${PACKAGE}" hash)
if(NOT checksum_line STREQUAL "${hash}  ${zip_name}\n")
  message(FATAL_ERROR "${PACKAGE}.sha256 holds '${checksum_line}', "
                      "not '${hash}  ${zip_name}' and a line end")
endif()

string(RANDOM LENGTH 8 suffix)
set(unpacked "${CMAKE_CURRENT_BINARY_DIR}/package-check-${suffix}")
file(MAKE_DIRECTORY "${unpacked}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${PACKAGE}" WORKING_DIRECTORY "${unpacked}"
                RESULT_VARIABLE unpack_result)
if(NOT unpack_result EQUAL 0)
  file(REMOVE_RECURSE "${unpacked}")
  message(FATAL_ERROR "${PACKAGE} does not unpack")
endif()
file(GLOB_RECURSE names RELATIVE "${unpacked}" "${unpacked}/*")
list(SORT names)
string(REGEX REPLACE "\\.zip$" "" folder "${zip_name}")
set(expected projdup.exe README.md CHANGELOG.md LICENSE 使い方.txt)
list(TRANSFORM expected PREPEND "${folder}/")
list(SORT expected)
file(REMOVE_RECURSE "${unpacked}")
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "${zip_name} holds: ${names}\nexpected: ${expected}")
endif()
message(STATUS "${zip_name}: ${hash}, ${names}")
