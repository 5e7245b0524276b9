# Cross build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix).
# Everything is linked statically, so the executables run alone on a bare Windows (and Wine).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-sysroot.cmake)

set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
