# Cross build for 64-bit Windows with Clang, against the same MinGW-w64
# headers, import libraries and libstdc++ as the GCC build
# (mingw-w64-x86_64.cmake: the sysroot and the search rules come from there),
# linked by lld.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET ${NALVO_MINGW_PREFIX})
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET ${NALVO_MINGW_PREFIX})

include(${CMAKE_CURRENT_LIST_DIR}/NalvoMingwClangFlags.cmake)
set(CMAKE_CXX_FLAGS_INIT "${NALVO_MINGW_CLANG_COMPILE_FLAGS}")
set(CMAKE_C_FLAGS_INIT "")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "${NALVO_MINGW_CLANG_LINK_FLAGS}")
endforeach()
