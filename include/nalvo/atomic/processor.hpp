// What a waiter does to the processor while it spins, and the full barrier
// of the wait protocol, without the system's headers.
#pragma once

#if defined(_WIN32)
// kernel32's, as <windows.h> declares it (x64 has one calling convention).
extern "C" __declspec(dllimport) int SwitchToThread(void);
#else
#include <sched.h>
#endif

namespace nalvo::atomics::detail {

// A short pause in a spin: lets the other hardware thread of the core run.
inline void spin_pause() noexcept { __builtin_ia32_pause(); }

// Gives the processor to another thread that is ready to run on it, if any;
// returns at once when none is.
inline void yield_processor() noexcept {
#if defined(_WIN32)
    (void)::SwitchToThread();
#else
    (void)::sched_yield();
#endif
}

// A full barrier: no later load passes an earlier store. A locked
// read-modify-write of the stack's top, which every compiler then emits
// alike, and cheaper than an mfence (docs/decisions.md).
inline void full_barrier() noexcept { __asm__ __volatile__("lock orl $0, (%%rsp)" ::: "memory", "cc"); }

} // namespace nalvo::atomics::detail
