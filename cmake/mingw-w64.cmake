# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (POSIX threads, so that
# std::thread and std::mutex work). Libraries are looked up only under the folders in
# CMAKE_PREFIX_PATH (the Windows dependencies), never among the machine's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mlv_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mlv_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mlv_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mlv_mingw}-windres)
# Message tables (.mc) for the event log.
set(MLV_MESSAGE_COMPILER ${mlv_mingw}-windmc)

set(CMAKE_FIND_ROOT_PATH /usr/${mlv_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The prefix folders are searched as they are, outside the root path.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})

# Everything linked in: the programs run without the compiler's DLLs next to them.
# A build of DLLs that share the compiler's runtime DLLs (Qt) turns this off with
# -DMLV_MINGW_SHARED_RUNTIME=ON.
if(NOT MLV_MINGW_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
  # A static archive among the system libraries (odbc32) makes CMake switch the link to
  # -Bstatic and back to -Bdynamic after it, which would let the compiler's runtime
  # libraries (libstdc++, winpthread), added last, come in as DLLs.
  set(CMAKE_LINK_SEARCH_END_STATIC ON)
endif()

# pkg-config looks only into the prefix folders.
set(mlv_pkg_config_dirs "")
foreach(prefix ${CMAKE_PREFIX_PATH})
  list(APPEND mlv_pkg_config_dirs ${prefix}/lib/pkgconfig)
endforeach()
string(JOIN ":" mlv_pkg_config_libdir ${mlv_pkg_config_dirs})
set(ENV{PKG_CONFIG_LIBDIR} "${mlv_pkg_config_libdir}")
set(ENV{PKG_CONFIG_PATH} "")

# Test programs run under Wine in a prefix of the build folder's own, without a display
# (and without the Mono and Gecko installers a new prefix would offer).
set(MLV_WINE_ENV env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= DISPLAY=)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MLV_WINE_ENV} wine)
