# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread model, for
# std::thread). WYNBALL_WINDOWS_PREFIX names the prefix of the libraries that
# tools/windows/deps.sh built; packages and libraries are looked up only there and in mingw's own
# folder, never among the build machine's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_ASM_COMPILER x86_64-w64-mingw32-gcc-posix)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WYNBALL_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(WYNBALL_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${WYNBALL_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
