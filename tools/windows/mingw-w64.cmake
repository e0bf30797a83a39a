# Cross-builds Kalemba for 64-bit Windows with Debian's MinGW-w64 compilers. The -posix ones:
# the -win32 ones have no std::thread or std::mutex in GCC 12.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=tools/windows/mingw-w64.cmake \
#         -DKALEMBA_MINGW_PREFIXES="<libsodium prefix>;<brotli prefix>"   (tools/build-windows.sh)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_ASM_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)
set(CMAKE_AR ${_triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triplet}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${_triplet}-nm CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${_triplet}-objcopy CACHE FILEPATH "")

# Libraries and headers come from the MinGW tree and the project's own static builds, never
# from the build machine's /usr; programs (node, the shell) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet} ${KALEMBA_MINGW_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KALEMBA_MINGW_PREFIXES)
