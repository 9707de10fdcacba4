// The sleep seam's substitute: the same lowest call as the library's own
// (runtime/platform/*/sleep.cpp), logged, and ended as the hook says.
#include "support/recording_sleep.hpp"

#include "platform.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace nalvo::test {

sleep_log sleeps;

sleep_end log_sleep(unsigned long long ms, long long seconds, long long nanoseconds) noexcept {
    int const call = sleeps.count.fetch_add(1);
    if (call < sleep_log::capacity) {
        sleeps.ms[call].store(ms);
        sleeps.seconds[call].store(seconds);
        sleeps.nanoseconds[call].store(nanoseconds);
    }
    auto* const hook = sleeps.hook.load();
    if (hook == nullptr) {
        return sleep_end::system;
    }
    return hook(call, ms);
}

} // namespace nalvo::test

namespace nalvo::atomics::detail::platform {

using nalvo::test::sleep_end;

bool sleep(condition& c, exclusive_lock& l, unsigned long milliseconds) noexcept {
#if defined(_WIN32)
    long long const seconds = -1;
    long long const nanoseconds = -1;
#else
    timespec storage;
    timespec const* const limit = futex_limit(milliseconds, storage);
    long long const seconds = limit != nullptr ? limit->tv_sec : -1;
    long long const nanoseconds = limit != nullptr ? limit->tv_nsec : -1;
#endif
    // The hook runs without the lock, as the real sleep gives it up.
    bool const hooked = nalvo::test::sleeps.hook.load() != nullptr;
    if (hooked) {
        unlock(l);
    }
    sleep_end const end = nalvo::test::log_sleep(milliseconds, seconds, nanoseconds);
    if (hooked) {
        lock(l);
    }
    if (end != sleep_end::system) {
        return end == sleep_end::wake_at_once;
    }
#if defined(_WIN32)
    return SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(&c), reinterpret_cast<SRWLOCK*>(&l),
                                     milliseconds, 0) != 0 ||
           GetLastError() != ERROR_TIMEOUT;
#else
    return sleep_on_futex(c, l, limit);
#endif
}

} // namespace nalvo::atomics::detail::platform
