# Runs the Windows programs under Wine, so that plain ctest runs the Windows
# tests. Wine's environment, its server and the failures of Wine's own that
# start a program again live in wine.sh; this names the programs and the
# prefix (in the build tree) and makes wine.sh ctest's launcher.
# Included only when the Windows tests are built. Debian's wine64 keeps its
# loader and server in Wine's library folder, off PATH: hence the hints.
find_program(NALVO_WINE64 NAMES wine64 wine HINTS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(NALVO_WINESERVER NAMES wineserver64 wineserver HINTS /usr/lib/wine /usr/lib64/wine
             NO_CMAKE_FIND_ROOT_PATH)
if(NOT NALVO_WINE64 OR NOT NALVO_WINESERVER)
  message(FATAL_ERROR "The Windows tests run under Wine, and no wine64 and wineserver64 were found "
                      "(in /usr/lib/wine or on PATH): install the Debian package wine64, "
                      "or build without tests (-DBUILD_TESTING=OFF or -DNALVO_BUILD_TESTS=OFF).")
endif()

set(NALVO_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
# wine.sh and its arguments, with the environment it reads.
set(nalvo_wine_sh ${CMAKE_COMMAND} -E env WINEPREFIX=${NALVO_WINEPREFIX} NALVO_WINE64=${NALVO_WINE64}
    NALVO_WINESERVER=${NALVO_WINESERVER} sh ${CMAKE_CURRENT_LIST_DIR}/wine.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR ${nalvo_wine_sh} run)

# nalvo_wine_fixture(): the tests wine_start and wine_stop around every test
# that needs Wine: one server serves the whole ctest run, so that each test
# does not pay Wine's start-up.
function(nalvo_wine_fixture)
  add_test(NAME wine_start COMMAND ${nalvo_wine_sh} start)
  add_test(NAME wine_stop COMMAND ${nalvo_wine_sh} stop)
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)
endfunction()
