// The futex wait: the lowest timed sleep of the lock pool (and the lock's
// sleep), a seam of its own so that tests can see what each sleep asks for.
#include "platform.hpp"

#include <cerrno>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace nalvo::atomics::detail::platform {

bool futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t expected, timespec const* limit) noexcept {
    return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, limit, nullptr,
                   0) == 0 ||
           errno != ETIMEDOUT;
}

} // namespace nalvo::atomics::detail::platform
