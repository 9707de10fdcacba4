// The one way the headers end a program on a broken precondition.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace nalvo::atomics::detail {

// Prints `format` (as printf does) to the standard error and aborts. Out of
// line and cold, so that each check that calls it stays one test and a
// branch that a correct program never takes.
[[noreturn, gnu::cold, gnu::noinline]] inline void fatal(char const* format, ...) noexcept {
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fflush(stderr);
    std::abort();
}

} // namespace nalvo::atomics::detail
