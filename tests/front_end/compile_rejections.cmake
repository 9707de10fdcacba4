# cmake -DCXX=<compiler command> -DINCLUDE=<include dir> -DWORK=<scratch dir> -P compile_rejections.cmake
# Compiles snippets with the project's compiler (syntax only): each bad use of
# the front end must be rejected by its static_assert, and the good one accepted.
# GCC says "static assertion failed: <message>", Clang 14 "static_assert
# failed due to requirement '...' "<message>"": the check wants one of the
# two and the message.
file(MAKE_DIRECTORY ${WORK})
set(prologue "#include <nalvo/atomic.hpp>\n#include <string>\nstruct counted { counted(); counted(counted const&); int n; };\n")

function(try_snippet name body result_var output_var)
  set(source ${WORK}/${name}.cpp)
  string(REPLACE "@SEMI@" ";" body "${body}")
  file(WRITE ${source} "${prologue}${body}\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${INCLUDE} ${source}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} ${rc} PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

set(failures 0)
# name | code (@SEMI@ for a semicolon) | text the diagnostic must contain
set(rejections
  "atomic_not_trivially_copyable|static_assert(sizeof(nalvo::atomic<counted>) > 0)@SEMI@|nalvo::atomic<T> requires a trivially copyable"
  "atomic_of_string|nalvo::atomic<std::string> s@SEMI@|nalvo::atomic<T> requires a trivially copyable"
  "atomic_ref_not_trivially_copyable|void f(counted& c) { nalvo::atomic_ref<counted> r(c)@SEMI@ }|nalvo::atomic_ref<T> requires a trivially copyable"
  "atomic_of_const|nalvo::atomic<const int> c@SEMI@|nalvo::atomic<T> requires a trivially copyable, copyable and assignable, non-cv T"
  "atomic_of_volatile|nalvo::atomic<volatile int> v@SEMI@|nalvo::atomic<T> requires a trivially copyable, copyable and assignable, non-cv T")
foreach(entry IN LISTS rejections)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 code)
  list(GET fields 2 expected)
  try_snippet(${name} "${code}" rc output)
  if(rc EQUAL 0)
    message(SEND_ERROR "${name}: compiled, but must be rejected")
    math(EXPR failures "${failures} + 1")
  else()
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1 OR NOT output MATCHES "static assertion failed|static_assert failed")
      message(SEND_ERROR "${name}: rejected without \"${expected}\":\n${output}")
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
}]=] rc output)
if(NOT rc EQUAL 0)
  message(SEND_ERROR "the positive control does not compile:\n${output}")
  math(EXPR failures "${failures} + 1")
endif()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} snippet(s) judged wrongly")
endif()
