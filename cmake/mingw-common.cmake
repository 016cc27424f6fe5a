# Shared part of the mingw-w64 toolchain files: the arch file sets
# CMAKE_SYSTEM_PROCESSOR and VELMORA_MINGW_TRIPLE, then includes this.
# Everything is linked statically (libstdc++, libgcc, libpng, zlib), so the
# programs import system DLLs only.
set(CMAKE_SYSTEM_NAME Windows)

# The POSIX thread model: its libstdc++ has std::mutex, which GoogleTest
# needs on Windows; winpthreads is linked in statically like the rest.
set(CMAKE_C_COMPILER ${VELMORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMORA_MINGW_TRIPLE}-windres)

# Look for libraries and headers in the target's tree and in the Windows
# library cache (VELMORA_WINDOWS_DEPS, set by tools/windows/build.sh), and
# for programs on the build machine.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${VELMORA_MINGW_TRIPLE})
if(VELMORA_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${VELMORA_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No link time in the PE header, so the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")

# zlib comes as both an import library and a static one; take the static.
set(ZLIB_USE_STATIC_LIBS ON)
