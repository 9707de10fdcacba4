// The asymmetric barrier on Linux: membarrier's private expedited command,
// which interrupts every processor running a thread of the process. It needs
// the process registered once.
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "platform.hpp"

namespace nalvo::atomics::detail::platform {

namespace {
constexpr unsigned char state_unknown = 2;
constexpr unsigned char state_registered = 1;
constexpr unsigned char state_unavailable = 0;
// Racing first callers each register (the kernel accepts it again) and
// store the same answer; relaxed, as nothing else is published through it.
constinit std::atomic<unsigned char> membarrier_state{state_unknown};

long membarrier(int command) noexcept { return syscall(SYS_membarrier, command, 0, 0); }
} // namespace

bool flush_process_write_buffers() noexcept {
    unsigned char state = membarrier_state.load(std::memory_order_relaxed);
    if (state == state_unknown) {
        state = membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0 ? state_registered : state_unavailable;
        membarrier_state.store(state, std::memory_order_relaxed);
    }
    return state == state_registered && membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0;
}

} // namespace nalvo::atomics::detail::platform
