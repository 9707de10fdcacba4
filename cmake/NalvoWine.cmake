# Runs the Windows programs under Wine, so that plain ctest runs the Windows
# tests. The prefix lives in the build tree; one wineserver serves the whole
# ctest run (fixture "wine") so each test does not pay Wine's start-up.
find_program(NALVO_WINE64 NAMES wine64 wine HINTS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(NALVO_WINESERVER NAMES wineserver64 wineserver HINTS /usr/lib/wine /usr/lib64/wine
             NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(NALVO_OBJDUMP NAMES ${NALVO_MINGW_PREFIX}-objdump x86_64-w64-mingw32-objdump REQUIRED)

set(NALVO_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
set(NALVO_WINE_ENV WINEPREFIX=${NALVO_WINEPREFIX} WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${NALVO_WINE_ENV} ${NALVO_WINE64})
