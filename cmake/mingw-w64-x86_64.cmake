# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, so std::thread works).
# The libraries the launcher needs come from the folder in ORVEL_WINDOWS_DEPS (scripts/build-windows
# builds them there); nothing of the build machine's own /usr/include or /usr/lib is looked at.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVEL_MINGW_TRIPLE}-windres)

# Taken from the environment when given there, and kept in the cache for later runs.
if(NOT "$ENV{ORVEL_WINDOWS_DEPS}" STREQUAL "")
  set(ORVEL_WINDOWS_DEPS "$ENV{ORVEL_WINDOWS_DEPS}" CACHE PATH "The Windows libraries (scripts/build-windows-deps)" FORCE)
endif()
# try_compile projects read this file again and need the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVEL_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVEL_MINGW_TRIPLE} ${ORVEL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: the C and C++ runtimes and winpthread are linked in, and only
# static archives are taken (the zlib package also ships an import library for its DLL).
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
