// The part of <chrono> that the timed waits name: durations, time points,
// steady_clock and system_clock. libstdc++ keeps it in a header of its own,
// apart from C++20's calendar and time zones, which cost most of <chrono>'s
// compile time; elsewhere the whole of <chrono>.
#pragma once

#if defined(__GLIBCXX__) && __has_include(<bits/chrono.h>)
#include <bits/chrono.h>
#else
#include "nalvo/atomic/chrono_core.hpp"
#endif
