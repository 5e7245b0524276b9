# Installs a build into a fresh folder and checks what it puts there (on Windows, what cpack packs
# into the zip):
#   cmake -DBUILD=<build directory> -DPREFIX=<folder to install into>
#         -DEXPECTED=<the files, relative to PREFIX> -DGUIDE=<the guide among them> -P this file
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install ${BUILD} failed")
endif()
file(GLOB_RECURSE names RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT names)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "installed: ${names}\nexpected: ${expected}")
endif()
file(READ "${PREFIX}/${GUIDE}" head LIMIT 3 HEX)
if(NOT head STREQUAL "efbbbf")
  message(FATAL_ERROR "the installed guide is not the one built")
endif()
file(REMOVE_RECURSE "${PREFIX}")
