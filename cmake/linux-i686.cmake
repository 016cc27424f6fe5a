# 32-bit x86 Linux with the build machine's gcc (-m32, from gcc-multilib and
# g++-multilib) and Debian's i386 libraries (libpng-dev:i386,
# zlib1g-dev:i386). Programs are linked statically, so that qemu-i386 runs
# them where the kernel cannot run 32-bit programs itself; CTest runs them
# through it. The float flags (SSE2, no x87, no contraction) come from the
# project as for every 32-bit build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32 -static")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# The static libraries (CMake's Linux platform file would prefer the shared
# ones, which a static link cannot take).
set(ZLIB_USE_STATIC_LIBS ON)
set(PNG_LIBRARY /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/libpng16.a CACHE FILEPATH
  "The static i386 libpng")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-i386)
