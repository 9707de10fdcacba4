# Runs the Windows programs under Wine, so that plain ctest runs the Windows
# tests. The prefix lives in the build tree; one wineserver serves the whole
# ctest run (fixture "wine") so each test does not pay Wine's start-up.
find_program(NALVO_WINE64 NAMES wine64 wine HINTS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(NALVO_WINESERVER NAMES wineserver64 wineserver HINTS /usr/lib/wine /usr/lib64/wine
             NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(NALVO_OBJDUMP NAMES ${NALVO_MINGW_PREFIX}-objdump x86_64-w64-mingw32-objdump REQUIRED)

set(NALVO_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
# Wine's debugger is disabled (winedbg.exe=): it would catch an unhandled
# exception and often let the process end with code 0, so that a crashing
# test passed. Without it a crash ends the process with a non-zero code.
# mscoree and mshtml are disabled so that creating the prefix does not ask
# to install Mono and Gecko. One list element: the value holds no ';'.
set(NALVO_WINE_DLL_OVERRIDES "mscoree,mshtml,winedbg.exe=")
set(NALVO_WINE_ENV WINEPREFIX=${NALVO_WINEPREFIX} "WINEDLLOVERRIDES=${NALVO_WINE_DLL_OVERRIDES}")
# wine_run.sh sets WINEDEBUG, and retries a start that Wine itself failed and nothing else.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${NALVO_WINE_ENV}
    sh ${CMAKE_CURRENT_LIST_DIR}/wine_run.sh ${NALVO_WINE64})
