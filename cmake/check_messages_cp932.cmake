# Checks that src/console/messages_cp932.txt is messages.txt converted to code page 932, as iconv
# converts it; with -DUPDATE=ON writes it so instead:
#   cmake -DICONV=/usr/bin/iconv -DMESSAGES=messages.txt -DCP932=messages_cp932.txt
#         [-DUPDATE=ON] -P this file
# The Windows build takes the texts from the converted file, so that it needs no iconv, which a
# stock Windows lacks; iconv's refusal also tells an invalid UTF-8 sequence or a character that
# code page 932 cannot hold.
cmake_policy(VERSION 3.25)
# In the folder the script runs in: the build directory, under ctest and the update target.
set(converted "${CMAKE_CURRENT_BINARY_DIR}/messages_cp932.txt.converted")
execute_process(COMMAND "${ICONV}" -f UTF-8 -t CP932 "${MESSAGES}" OUTPUT_FILE "${converted}"
                RESULT_VARIABLE iconv_result)
if(NOT iconv_result EQUAL 0)
  file(REMOVE "${converted}")
  message(FATAL_ERROR "iconv could not convert ${MESSAGES} to code page 932")
endif()
if(UPDATE)
  file(COPY_FILE "${converted}" "${CP932}")
  file(REMOVE "${converted}")
  message(STATUS "${CP932} written from ${MESSAGES}")
  return()
endif()
file(SHA256 "${converted}" expected)
file(SHA256 "${CP932}" found)
file(REMOVE "${converted}")
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${CP932} is not ${MESSAGES} in code page 932; write it anew with "
                      "cmake --build <build directory> --target update_messages_cp932")
endif()
