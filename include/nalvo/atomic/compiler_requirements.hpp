// What the front end needs from the compiler, checked before anything else
// is compiled, so that the first diagnostic names it.
#pragma once

#if !defined(__cplusplus) || __cplusplus < 202002L
#error "nalvo/atomic.hpp needs C++20: compile with -std=c++20 (or gnu++20, c++23), as for C++20's std::atomic"
// Stops the compilation here: what follows would only add errors that come
// from the same cause. A missing header is fatal in GCC and Clang alike.
#include "nalvo/atomic/stop: C++20 is needed"
#endif
#if !defined(__GNUC__) && !defined(__clang__)
#error "nalvo/atomic.hpp needs GCC or Clang (x86-64 builtins and inline assembly)"
#endif
#if !defined(__x86_64__)
#error "nalvo/atomic.hpp is written for x86-64"
#endif
