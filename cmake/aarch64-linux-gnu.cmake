# Cross build for 64-bit ARM Linux: Debian's cross compiler, the arm64 multiarch libraries
# (scripts/install-deps.sh --cross), and the tests run under qemu-aarch64; binfmt is never
# needed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# GCC fuses a * b + c on this target unless told not to; the pictures depend on every rounding.
set(CMAKE_C_FLAGS_INIT -ffp-contract=off)
set(CMAKE_CXX_FLAGS_INIT -ffp-contract=off)

# Libraries and headers come from the multiarch folders under /usr, programs from the build
# machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)

# The multiarch arm64 C library puts the loader at /lib/ld-linux-aarch64.so.1, where the
# programs look for it. (With -L /usr/aarch64-linux-gnu instead, qemu 7.2 hangs in every fork,
# so no test could start the program.)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
