# Checks the Japanese guide as it is packed beside projdup.exe:
#   cmake -DGUIDE=<built guide> -DMESSAGES=src/console/messages.txt -DVERSION=<version> -P this file
# It must start with the UTF-8 byte-order mark (Notepad of every Windows from 7 on then reads it
# as UTF-8, whatever the system's code page), end every line with CR LF, and show every text of
# the tool that a run can print, so that a new message is not left unexplained.
cmake_policy(VERSION 3.25)
file(READ "${GUIDE}" head LIMIT 3 HEX)
if(NOT head STREQUAL "efbbbf")
  message(FATAL_ERROR "${GUIDE} does not start with the UTF-8 byte-order mark")
endif()
# file(READ) drops carriage returns, so the line ends are counted among the bytes in hex.
file(READ "${GUIDE}" bytes HEX)
string(REGEX REPLACE "(..)" "\\1 " bytes "${bytes}")
string(REGEX MATCHALL "0d 0a " crlf "${bytes}")
string(REGEX MATCHALL "0a " lf "${bytes}")
string(REGEX MATCHALL "0d " cr "${bytes}")
list(LENGTH crlf crlf_count)
list(LENGTH lf lf_count)
list(LENGTH cr cr_count)
if(crlf_count EQUAL 0 OR NOT lf_count EQUAL crlf_count OR NOT cr_count EQUAL crlf_count)
  message(FATAL_ERROR "${GUIDE} has a line end other than CR LF")
endif()
file(READ "${GUIDE}" guide)

# Fragments of a line that the guide shows whole.
set(not_shown kSummaryTo kSummaryCopy)
file(STRINGS "${MESSAGES}" definitions REGEX "^k[A-Za-z0-9]+ = " ENCODING UTF-8)
set(missing "")
foreach(definition IN LISTS definitions)
  string(REGEX REPLACE "^(k[A-Za-z0-9]+) = .*$" "\\1" name "${definition}")
  string(REGEX REPLACE "^k[A-Za-z0-9]+ = " "" text "${definition}")
  string(REPLACE "@PROJECT_VERSION@" "${VERSION}" text "${text}")
  if(name IN_LIST not_shown)
    continue()
  endif()
  string(FIND "${guide}" "${text}" found)
  if(found EQUAL -1)
    list(APPEND missing "${name}: ${text}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " shown)
  message(FATAL_ERROR "${GUIDE} does not explain:\n  ${shown}")
endif()
