# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread needs). The libraries come from scripts/windows/build-deps.sh: pass its prefix as
# FERROW_WINDOWS_DEPS (or in the environment of the same name).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(FERROW_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FERROW_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FERROW_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${FERROW_MINGW}-windres)
set(CMAKE_AR ${FERROW_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${FERROW_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT FERROW_WINDOWS_DEPS AND DEFINED ENV{FERROW_WINDOWS_DEPS})
  set(FERROW_WINDOWS_DEPS $ENV{FERROW_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${FERROW_MINGW} ${FERROW_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the cross prefix, never the machine's own .pc files.
if(FERROW_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${FERROW_WINDOWS_DEPS}/lib/pkgconfig:${FERROW_WINDOWS_DEPS}/share/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  # Static libraries name their own dependencies only among the private ones.
  set(PKG_CONFIG_ARGN --static CACHE STRING "")
  set(wxWidgets_CONFIG_EXECUTABLE ${FERROW_WINDOWS_DEPS}/bin/wx-config CACHE FILEPATH "")
endif()
# Everything is linked statically, so the program and the tests run without DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(wxWidgets_USE_STATIC ON)
