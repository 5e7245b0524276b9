# What the Windows toolchain files share: the target, Debian's MinGW-w64 tree for headers and
# libraries (programs such as iconv and wine from the host), and the MinGW binutils' resource
# compiler and objdump, which the test of the resources reads the executable with (not whichever
# objdump CMake would find first).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)
find_program(CMAKE_OBJDUMP ${MINGW_TRIPLET}-objdump REQUIRED NO_CMAKE_FIND_ROOT_PATH)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
