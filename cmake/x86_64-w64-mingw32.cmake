# 64-bit Windows with Debian's MinGW-w64 (posix thread model: the win32 one has no <thread>),
# linked static into one self-contained .exe, its tests run under Wine. The libraries come from
# the prefix `scripts/install-deps.sh --windows` builds, found here without being named.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_C_FLAGS_INIT -ffp-contract=off)
set(CMAKE_CXX_FLAGS_INIT -ffp-contract=off)
# -static-libgcc -static-libstdc++ alone would still import libwinpthread-1.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# The libraries' prefix: VGAINTRO_MINGW_PREFIX (cache or environment), else where the script
# puts it by default.
if(NOT VGAINTRO_MINGW_PREFIX)
  if(DEFINED ENV{VGAINTRO_MINGW_PREFIX})
    set(VGAINTRO_MINGW_PREFIX $ENV{VGAINTRO_MINGW_PREFIX})
  else()
    set(VGAINTRO_MINGW_PREFIX /opt/vgaintro-mingw)
  endif()
endif()
set(VGAINTRO_MINGW_PREFIX ${VGAINTRO_MINGW_PREFIX} CACHE PATH "Prefix of the cross-built Windows libraries")
# Try-compile projects see the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VGAINTRO_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${VGAINTRO_MINGW_PREFIX} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the prefix's files, with the private libraries a static link needs.
set(ENV{PKG_CONFIG_LIBDIR} ${VGAINTRO_MINGW_PREFIX}/lib/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
set(PKG_CONFIG_ARGN --static)

# Debian's loader itself: /usr/bin/wine prints a hint about wine32 on every run.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
