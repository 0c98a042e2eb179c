# Cross build for 64-bit RISC-V Linux. Debian has no riscv64 port, so there are no libraries
# to link beyond the C and C++ ones: the build is the core (INTRO_CORE_ONLY: the PC's services,
# the effects and the sequence with their tests), linked statically, with GoogleTest built from
# its sources. The tests run under qemu-riscv64; binfmt is never needed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CMAKE_C_COMPILER riscv64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER riscv64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE riscv64-linux-gnu)
# GCC fuses a * b + c on this target unless told not to; the pictures depend on every rounding.
set(CMAKE_C_FLAGS_INIT -ffp-contract=off)
set(CMAKE_CXX_FLAGS_INIT -ffp-contract=off)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Nothing of the build machine's libraries may be found for this target.
set(CMAKE_FIND_ROOT_PATH /usr/riscv64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/riscv64-linux-gnu/lib/pkgconfig)

set(INTRO_CORE_ONLY ON CACHE BOOL "")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-riscv64)
