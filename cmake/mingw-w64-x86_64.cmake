# Cross build for 64-bit Windows with Debian's MinGW-w64 GCC (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NALVO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NALVO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NALVO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NALVO_MINGW_PREFIX}-windres)

# Libraries, headers and packages come from the MinGW sysroot and from the
# prefixes the user names in CMAKE_PREFIX_PATH (a path already inside a find
# root is searched as it is), never from the host's /usr: a Linux package
# found there would link a Linux library into a Windows program.
set(CMAKE_FIND_ROOT_PATH /usr/${NALVO_MINGW_PREFIX} ${CMAKE_PREFIX_PATH})
if(DEFINED ENV{CMAKE_PREFIX_PATH})
  string(REPLACE ":" ";" nalvo_env_prefixes "$ENV{CMAKE_PREFIX_PATH}")
  list(APPEND CMAKE_FIND_ROOT_PATH ${nalvo_env_prefixes})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
