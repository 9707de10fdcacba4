// The condition variable's sleep: the lowest timed sleep of the lock pool,
// a seam of its own so that tests can see what each sleep asks for.
#include "platform.hpp"

#include <windows.h>

namespace nalvo::atomics::detail::platform {

bool sleep(condition& c, exclusive_lock& l, unsigned long milliseconds) noexcept {
    static_assert(lock_pool::no_time_limit_ms == INFINITE);
    // Failure is a time-out (ERROR_TIMEOUT) or nothing: a wake returns TRUE.
    return SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(&c), reinterpret_cast<SRWLOCK*>(&l),
                                     milliseconds, 0) != 0 ||
           GetLastError() != ERROR_TIMEOUT;
}

} // namespace nalvo::atomics::detail::platform
