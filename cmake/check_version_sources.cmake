# Checks that projdup's version has one source:
#   cmake -DSOURCE_DIR=<checkout> -DVERSION=<project(VERSION)> -P this file
# It is written only in project(VERSION) of CMakeLists.txt: the version resource, the manifest,
# console/version.h, the guide and the banner (kBanner of src/console/messages.txt) take it
# through @PROJECT_VERSION...@.
cmake_policy(VERSION 3.25)
file(STRINGS "${SOURCE_DIR}/src/console/messages.txt" banner REGEX "^kBanner = " ENCODING UTF-8)
if(NOT banner MATCHES " Ver\\.@PROJECT_VERSION@$")
  message(FATAL_ERROR "kBanner in messages.txt does not end in Ver.@PROJECT_VERSION@: '${banner}'")
endif()
string(REPLACE "." "\\." version_pattern "${VERSION}")
# A number that stands alone, not the tail or head of another (1.0.0 in 11.0.0.2).
set(apart "(^|[^0-9.])")
set(apart_after "([^0-9.]|$)")

# Fails when `text` of `file` writes the version number itself.
function(check_no_number file text)
  if(text MATCHES "${apart}${version_pattern}${apart_after}")
    message(FATAL_ERROR "${file} writes the version number itself: ${CMAKE_MATCH_0}")
  endif()
endfunction()

# Every file that carries projdup's version must take it from the build.
foreach(template IN ITEMS res/projdup.rc.in res/projdup.manifest.in src/console/version.h.in
                          src/console/messages.txt doc/usage-ja.txt)
  file(READ "${SOURCE_DIR}/${template}" text)
  if(NOT text MATCHES "@PROJECT_VERSION(_MAJOR)?@")
    message(FATAL_ERROR "${template} does not take projdup's version from project(VERSION)")
  endif()
  check_no_number("${template}" "${text}")
endforeach()

# The tool's code holds no version number: --version prints kVersion, the banner is kBanner.
file(GLOB_RECURSE code RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h")
list(FILTER code EXCLUDE REGEX "_test\\.cpp$")
foreach(file IN LISTS code)
  file(READ "${SOURCE_DIR}/${file}" text)
  check_no_number("${file}" "${text}")
endforeach()
message(STATUS "projdup ${VERSION}, from project(VERSION) alone")
