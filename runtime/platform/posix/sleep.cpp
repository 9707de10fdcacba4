// The condition variable's sleep (the futex condition of threads.cpp): the
// lowest timed sleep of the lock pool, a seam of its own so that tests can
// see what each sleep asks for.
#include "platform.hpp"

namespace nalvo::atomics::detail::platform {

bool sleep(condition& c, exclusive_lock& l, unsigned long milliseconds) noexcept {
    timespec storage;
    return sleep_on_futex(c, l, futex_limit(milliseconds, storage));
}

} // namespace nalvo::atomics::detail::platform
