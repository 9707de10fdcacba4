# cmake -DCXX=<compiler command> -DINCLUDE=<include dir> -DWORK=<scratch dir> -P compile_rejections.cmake
# Compiles snippets with the project's compiler (syntax only): each bad use of
# the front end must be rejected with its message, and the good ones accepted.
# GCC says "static assertion failed: <message>", Clang 14 "static_assert
# failed due to requirement '...' "<message>"": the check wants the message.
file(MAKE_DIRECTORY ${WORK})
set(prologue "#include <nalvo/atomic.hpp>\n#include <string>\nstruct counted { counted(); counted(counted const&); int n; };\nstruct counted_pod { int n, m, k; };\n")

# The prologue is most of each snippet's compile time: it is compiled once,
# as a precompiled header, for the snippets in -std=c++20 (GCC and Clang
# both take "-include prologue.hpp" to mean its .gch or .pch); a snippet in
# another mode has it as text.
execute_process(COMMAND ${CXX} --version OUTPUT_VARIABLE version ERROR_QUIET)
file(WRITE ${WORK}/prologue.hpp "${prologue}")
if(version MATCHES "clang version")
  set(precompiled ${WORK}/prologue.hpp.pch)
else()
  set(precompiled ${WORK}/prologue.hpp.gch)
endif()
execute_process(COMMAND ${CXX} -std=c++20 -x c++-header -I${INCLUDE} ${WORK}/prologue.hpp -o ${precompiled}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the snippets' prologue does not compile:\n${out}${err}")
endif()

# try_snippet(name body result_var output_var [flags...]): flags default to -std=c++20.
function(try_snippet name body result_var output_var)
  set(source ${WORK}/${name}.cpp)
  string(REPLACE "@SEMI@" ";" body "${body}")
  set(flags ${ARGN})
  if(NOT flags)
    set(flags -std=c++20)
  endif()
  list(GET flags 0 mode)
  if(mode STREQUAL "-std=c++20")
    file(WRITE ${source} "${body}\n")
    set(prologue_flags -include ${WORK}/prologue.hpp)
  else()
    file(WRITE ${source} "${prologue}${body}\n")
    set(prologue_flags)
  endif()
  execute_process(COMMAND ${CXX} ${flags} -fsyntax-only -I${INCLUDE} ${prologue_flags} ${source}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} ${rc} PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures 0)
# name | code (@SEMI@ for a semicolon) | text the diagnostic must contain [| flags, @SP@ between]
set(rejections
  "atomic_not_trivially_copyable|static_assert(sizeof(nalvo::atomic<counted>) > 0)@SEMI@|nalvo::atomic<T> requires a trivially copyable"
  "atomic_of_string|nalvo::atomic<std::string> s@SEMI@|nalvo::atomic<T> requires a trivially copyable"
  "atomic_ref_not_trivially_copyable|void f(counted& c) { nalvo::atomic_ref<counted> r(c)@SEMI@ }|nalvo::atomic_ref<T> requires a trivially copyable"
  "atomic_of_const|nalvo::atomic<const int> c@SEMI@|nalvo::atomic<T> requires a trivially copyable, copyable and assignable, non-cv T"
  "atomic_of_volatile|nalvo::atomic<volatile int> v@SEMI@|nalvo::atomic<T> requires a trivially copyable, copyable and assignable, non-cv T"
  "volatile_pool_member_is_deprecated|int f(nalvo::atomic<counted_pod> volatile& a) { return a.load().n@SEMI@ }|deprecated in C++20|-std=c++20@SP@-Werror=deprecated-declarations"
  "cxx17_is_named_first|int x@SEMI@|nalvo/atomic.hpp needs C++20|-std=c++17")
# Without __builtin_clear_padding (Clang 14), a padded struct is refused.
if(version MATCHES "clang version 1[0-4]\\.")
  list(APPEND rejections
    "padded_struct_without_builtin|struct gap { char c@SEMI@ int i@SEMI@ }@SEMI@ nalvo::atomic<gap> g@SEMI@|T has padding bits, and this compiler has no __builtin_clear_padding")
endif()
foreach(entry IN LISTS rejections)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 code)
  list(GET fields 2 expected)
  set(flags "")
  list(LENGTH fields field_count)
  if(field_count GREATER 3)
    list(GET fields 3 flags)
    string(REPLACE "@SP@" ";" flags "${flags}")
  endif()
  try_snippet(${name} "${code}" rc output ${flags})
  if(rc EQUAL 0)
    message(SEND_ERROR "${name}: compiled, but must be rejected")
    math(EXPR failures "${failures} + 1")
  else()
    string(FIND "${output}" "${expected}" at)
    # *_first: the message must be the compiler's first error.
    string(REGEX MATCH "error:[^\n]*" first_error "${output}")
    string(FIND "${first_error}" "${expected}" in_first)
    if(at EQUAL -1)
      message(SEND_ERROR "${name}: rejected without \"${expected}\":\n${output}")
      math(EXPR failures "${failures} + 1")
    elseif(name MATCHES "_first$" AND in_first EQUAL -1)
      message(SEND_ERROR "${name}: \"${expected}\" is not the first error:\n${output}")
      math(EXPR failures "${failures} + 1")
    else()
      message(STATUS "${name}: rejected as expected")
    endif()
  endif()
endforeach()

# Positive control: the same prologue and the same kind of uses compile.
try_snippet(accepted [=[
#if __has_builtin(__builtin_clear_padding)
struct plain { int a; char b; };
#else  // a padded struct is rejected by design without the builtin
struct plain { int a; char b; char explicit_padding[3]; };
#endif
int use(plain& p) {
    nalvo::atomic<plain> a;
    nalvo::atomic_ref<plain> r(p);
    nalvo::atomic<int> i{1};
    nalvo::atomic_ref<int> ri(p.a);
    plain expected = a.load();
    a.compare_exchange_strong(expected, r.load());
    return i.fetch_add(1) + ri.load();
}
int use_volatile(nalvo::atomic<int> volatile& v) { return v.load() + v.fetch_add(1); }
]=] rc output -std=c++20 -Werror=deprecated-declarations)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "the positive control does not compile:\n${output}")
  math(EXPR failures "${failures} + 1")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} snippet(s) judged wrongly")
endif()
