# The warnings of our own code, where they are errors; never for third-party
# code. The strict-header test holds the public headers to the same list.
set(NALVO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Werror)
function(nalvo_strict target)
  target_compile_options(${target} PRIVATE ${NALVO_WARNINGS})
endfunction()

# Windows programs carry their runtime inside: Wine finds no libstdc++,
# libgcc or winpthread DLL, and the shipped DLLs must not need one.
function(nalvo_static_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static)
  endif()
endfunction()

# Library code throws nothing and calls only C functions: without exception
# tables no personality routine is linked, so the DLLs pull in neither the
# exception runtime nor winpthread (whose TLS callback would run at load).
function(nalvo_library_code target)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
endfunction()

# A shared library of ours: hidden by default, only marked names exported.
function(nalvo_shared_library target)
  nalvo_library_code(${target})
  set_target_properties(${target} PROPERTIES
    PREFIX "lib"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  nalvo_strict(${target})
  nalvo_static_runtime(${target})
  if(NOT WIN32)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  target_compile_options(${target} PRIVATE -ffunction-sections)
  target_link_options(${target} PRIVATE -Wl,--gc-sections)
  if(WIN32)
    # MinGW GCC 12 puts zero-initialised variables into .data$<name> under
    # -fdata-sections, so the DLL would carry the bucket table's 16 KiB of
    # zeros; without it they go to .bss.
    nalvo_without_frame_registration(${target})
    # Beside the DLL: where each input section went, for the binary checks
    # (lld leaves static functions out of the symbol table).
    target_link_options(${target} PRIVATE "-Wl,-Map=$<TARGET_FILE:${target}>.map")
  else()
    target_compile_options(${target} PRIVATE -fdata-sections)
  endif()
endfunction()

# MinGW links crtbegin.o and crtend.o into every DLL for a constructor that
# registers DWARF unwind frames and, with SEH unwinding on x86-64, only
# registers an empty function at exit. Linking the C runtime's own DLL
# start-up object without them leaves that constructor out; nothing else in
# the two files is used.
function(nalvo_without_frame_registration target)
  set(target_flag)
  if(CMAKE_CXX_COMPILER_TARGET)
    set(target_flag --target=${CMAKE_CXX_COMPILER_TARGET})
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${target_flag} -print-file-name=dllcrt2.o
                  OUTPUT_VARIABLE startup OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${startup}" OR NOT EXISTS "${startup}")
    message(FATAL_ERROR "the toolchain's DLL start-up object dllcrt2.o was not found (${startup})")
  endif()
  target_link_options(${target} PRIVATE -nostartfiles ${startup})
endfunction()
