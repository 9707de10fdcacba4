// The part of <chrono> that the timed waits name: durations, time points,
// steady_clock and system_clock. libstdc++ keeps it in a header of its own,
// apart from C++20's calendar and time zones, which cost most of <chrono>'s
// compile time; elsewhere the whole of <chrono>. <version> first: it defines
// __GLIBCXX__ cheaply, so that the choice does not depend on whether a
// standard header came before this one.
#pragma once

#include <version>

#if defined(__GLIBCXX__) && __has_include(<bits/chrono.h>)
#include <bits/chrono.h>
#else
#include <chrono>
#endif
