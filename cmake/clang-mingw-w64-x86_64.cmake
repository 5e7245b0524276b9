# Cross build for 64-bit Windows with clang (--target=x86_64-w64-windows-gnu) and lld, on the
# headers and libraries of Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix: its libstdc++ and
# winpthreads). Linked statically, as the g++ build is.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-sysroot.cmake)

set(CLANG_TARGET x86_64-w64-windows-gnu)
find_program(PROJDUP_CLANG NAMES clang-14 clang REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(PROJDUP_CLANGXX NAMES clang++-14 clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_C_COMPILER ${PROJDUP_CLANG})
set(CMAKE_C_COMPILER_TARGET ${CLANG_TARGET})
set(CMAKE_CXX_COMPILER ${PROJDUP_CLANGXX})
set(CMAKE_CXX_COMPILER_TARGET ${CLANG_TARGET})
# The archiver of LLVM, or else that of the MinGW binutils, which knows the objects' format.
find_program(CMAKE_AR NAMES llvm-ar-14 llvm-ar ${MINGW_TRIPLET}-ar REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(CMAKE_RANLIB NAMES llvm-ranlib-14 llvm-ranlib ${MINGW_TRIPLET}-ranlib REQUIRED
             NO_CMAKE_FIND_ROOT_PATH)

# clang does not recognise Debian's GCC folder "12-posix" as a GCC version, so the C++ library's
# headers and archives of the newest posix-threads GCC are named here.
file(GLOB gcc_folders LIST_DIRECTORIES true /usr/lib/gcc/${MINGW_TRIPLET}/*-posix)
list(SORT gcc_folders COMPARE NATURAL ORDER DESCENDING)
list(GET gcc_folders 0 gcc_folder)
if(NOT gcc_folders OR NOT EXISTS ${gcc_folder}/include/c++)
  message(FATAL_ERROR "no libstdc++ of MinGW-w64 (g++-mingw-w64-x86-64-posix) under "
                      "/usr/lib/gcc/${MINGW_TRIPLET}")
endif()
set(libstdcxx ${gcc_folder}/include/c++)
set(CMAKE_CXX_FLAGS_INIT
    "-isystem ${libstdcxx} -isystem ${libstdcxx}/${MINGW_TRIPLET} -isystem ${libstdcxx}/backward")
# lld links, winpthreads among the libraries: libstdc++ of the posix GCC is built on it (the
# platform's own list of standard libraries would replace one set here; lld takes an archive
# wherever it stands on the line).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld -static -L${gcc_folder} -lpthread")
