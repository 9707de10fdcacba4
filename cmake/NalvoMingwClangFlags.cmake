# What Clang needs beside --target=x86_64-w64-mingw32 to compile and link
# like Debian's MinGW-w64 GCC, against the same libstdc++: sets
# NALVO_MINGW_CLANG_COMPILE_FLAGS and NALVO_MINGW_CLANG_LINK_FLAGS (strings).
# Used by the Clang toolchain file and by the GCC build for its Clang-built
# test library.
set(NALVO_MINGW_PREFIX x86_64-w64-mingw32)
# libstdc++ and libgcc live in the MinGW GCC's own folder, which Clang 14
# does not find by itself (Debian names it "12-posix", not a version number).
# The headers are its include/c++ folder and the target's subfolder of it.
execute_process(COMMAND ${NALVO_MINGW_PREFIX}-g++-posix -print-libgcc-file-name
                OUTPUT_VARIABLE nalvo_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE nalvo_rc)
if(NOT nalvo_rc EQUAL 0 OR NOT EXISTS "${nalvo_libgcc}")
  message(FATAL_ERROR "${NALVO_MINGW_PREFIX}-g++-posix (package g++-mingw-w64-x86-64-posix) is needed for "
                      "its libstdc++: it reported no libgcc (${nalvo_libgcc})")
endif()
get_filename_component(NALVO_MINGW_GCC_LIB_DIR ${nalvo_libgcc} DIRECTORY)
set(NALVO_MINGW_CXX_INCLUDE_DIRS ${NALVO_MINGW_GCC_LIB_DIR}/include/c++
                                 ${NALVO_MINGW_GCC_LIB_DIR}/include/c++/${NALVO_MINGW_PREFIX})
foreach(dir IN LISTS NALVO_MINGW_CXX_INCLUDE_DIRS)
  if(NOT EXISTS ${dir}/atomic AND NOT EXISTS ${dir}/bits/c++config.h)
    message(FATAL_ERROR "the MinGW libstdc++ headers are not where expected: ${dir}")
  endif()
endforeach()

# Only libstdc++'s headers (not the host's), the GCC folder for libstdc++ and
# libgcc, lld, and winpthread, which the posix GCC's driver adds by itself
# (std::thread and the static libstdc++ call it). lld resolves archives in any
# order, so the library may come first. The compile flags reach the link
# line too, where Clang would call -nostdinc++ unused.
list(TRANSFORM NALVO_MINGW_CXX_INCLUDE_DIRS PREPEND "-isystem " OUTPUT_VARIABLE nalvo_isystem)
string(JOIN " " NALVO_MINGW_CLANG_COMPILE_FLAGS -nostdinc++ ${nalvo_isystem})
set(NALVO_MINGW_CLANG_LINK_FLAGS "-fuse-ld=lld -L${NALVO_MINGW_GCC_LIB_DIR} -lpthread -Wno-unused-command-line-argument")
