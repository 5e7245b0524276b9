# Checks that projdup's own version and the banner's each have one source:
#   cmake -DSOURCE_DIR=<checkout> -DVERSION=<project(VERSION)> -P this file
# projdup's version is written only in project(VERSION) of CMakeLists.txt: the version resource,
# the manifest, console/version.h and the guide's title take it through @PROJECT_VERSION...@.
# The banner's "Ver.N" is written only in kBanner of src/console/messages.txt, as a fixed text.
cmake_policy(VERSION 3.25)
file(STRINGS "${SOURCE_DIR}/src/console/messages.txt" banner REGEX "^kBanner = " ENCODING UTF-8)
if(NOT banner MATCHES "Ver\\.([0-9]+\\.[0-9]+)")
  message(FATAL_ERROR "kBanner in messages.txt carries no Ver.N: '${banner}'")
endif()
set(banner_version "${CMAKE_MATCH_1}")
if(banner MATCHES "@")
  message(FATAL_ERROR "kBanner is to be a fixed text, not filled in by the build: '${banner}'")
endif()
string(REPLACE "." "\\." version_pattern "${VERSION}")
string(REPLACE "." "\\." banner_pattern "${banner_version}")
# A number that stands alone, not the tail or head of another (1.0.0 in 11.0.0.2).
set(apart "(^|[^0-9.])")
set(apart_after "([^0-9.]|$)")

# Fails when `text` of `file` writes either version number itself.
function(check_no_number file text)
  foreach(pattern IN ITEMS "${version_pattern}" "${banner_pattern}")
    if(text MATCHES "${apart}${pattern}${apart_after}")
      message(FATAL_ERROR "${file} writes a version number itself: ${CMAKE_MATCH_0}")
    endif()
  endforeach()
endfunction()

# Every file that carries projdup's version must take it from the build.
foreach(template IN ITEMS res/projdup.rc.in res/projdup.manifest.in src/console/version.h.in
                          doc/usage-ja.txt)
  file(READ "${SOURCE_DIR}/${template}" text)
  if(NOT text MATCHES "@PROJECT_VERSION(_MAJOR)?@")
    message(FATAL_ERROR "${template} does not take projdup's version from project(VERSION)")
  endif()
  # The guide shows the banner as the dialogue prints it; that is the banner's text, not a copy
  # of projdup's version.
  string(REPLACE "Ver.${banner_version}" "" text "${text}")
  check_no_number("${template}" "${text}")
endforeach()

# The tool's code holds neither number: --version prints kVersion, the banner is kBanner.
file(GLOB_RECURSE code RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h")
list(FILTER code EXCLUDE REGEX "_test\\.cpp$")
foreach(file IN LISTS code)
  file(READ "${SOURCE_DIR}/${file}" text)
  check_no_number("${file}" "${text}")
endforeach()
message(STATUS "projdup ${VERSION} from project(VERSION), the banner's Ver.${banner_version} "
               "from messages.txt")
