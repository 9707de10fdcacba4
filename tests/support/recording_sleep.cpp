// The sleep seam's substitute: the same lowest call as the library's own
// (runtime/platform/*/sleep.cpp), logged, and ended as the hook says.
#include "support/recording_sleep.hpp"

#include "platform.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace nalvo::test {

sleep_log sleeps;

namespace {
// Kept per thread, so while one thread is inside the hook, sleeps of other threads are still
// logged.
thread_local bool in_hook = false;
} // namespace

sleep_end log_sleep(unsigned long long ms, long long seconds, long long nanoseconds) noexcept {
    if (in_hook) {
        return sleep_end::system;
    }
    // The atomic increment gives each concurrent sleeper its own slot. Calls beyond the capacity,
    // from index 64 on, are still counted and still reach the hook, but their values are dropped.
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
    in_hook = true;
    sleep_end const end = hook(call, ms);
    in_hook = false;
    return end;
}

} // namespace nalvo::test

namespace nalvo::atomics::detail::platform {

using nalvo::test::sleep_end;

#if defined(_WIN32)
bool sleep(condition& c, exclusive_lock& l, unsigned long milliseconds) noexcept {
    // The hook runs without the lock, as the real sleep gives it up.
    bool const hooked = nalvo::test::sleeps.hook.load() != nullptr;
    if (hooked) {
        unlock(l);
    }
    sleep_end const end = nalvo::test::log_sleep(milliseconds, -1, -1);
    if (hooked) {
        lock(l);
    }
    if (end != sleep_end::system) {
        return end == sleep_end::wake_at_once;
    }
    return SleepConditionVariableSRW(reinterpret_cast<CONDITION_VARIABLE*>(&c), reinterpret_cast<SRWLOCK*>(&l),
                                     milliseconds, 0) != 0 ||
           GetLastError() != ERROR_TIMEOUT;
}
#else
bool futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t expected, timespec const* limit) noexcept {
    unsigned long long ms = nalvo::test::sleep_log::untimed;
    if (limit != nullptr) {
        ms = static_cast<unsigned long long>(limit->tv_sec) * 1000 +
             static_cast<unsigned long long>(limit->tv_nsec) / 1'000'000;
    }
    sleep_end const end =
        nalvo::test::log_sleep(ms, limit != nullptr ? limit->tv_sec : -1, limit != nullptr ? limit->tv_nsec : -1);
    if (end != sleep_end::system) {
        return end == sleep_end::wake_at_once;
    }
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr,
                   0) == 0 ||
           errno != ETIMEDOUT;
}
#endif

} // namespace nalvo::atomics::detail::platform
