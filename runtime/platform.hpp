// The operations the lock pool needs from the operating system and runtime.
// One folder per operating system: platform/windows (the product) and
// platform/posix (the Linux stand-in for sanitizers and emulators), each with
// the same five files: threads.cpp (locks, condition variables, yield,
// process end), and the seams lookup.cpp, memory.cpp, detach.cpp and
// sleep.cpp (sleep(), the lowest timed sleep), each built as an object
// library of its own that test programs link, or link a substitute in its
// place. Nothing here includes <windows.h>.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "nalvo/atomic_runtime.hpp"

namespace nalvo::atomics::detail::platform {

#if defined(_WIN32)
// Layouts of SRWLOCK and CONDITION_VARIABLE: one pointer, all-zero is ready.
struct exclusive_lock {
    void* opaque;
};
struct condition {
    void* opaque;
};
#else
// state: 0 free, 1 held, 2 held with possible sleepers (futex word).
struct exclusive_lock {
    std::atomic<std::uint32_t> state;
    std::uint32_t reserved;
};
// sequence: bumped by every wake (futex word); sleepers: threads between
// their last unlock and their futex return, so that wakes with nobody asleep
// skip the system call. Callers wake only while holding the sleepers' lock.
struct condition {
    std::atomic<std::uint32_t> sequence;
    std::atomic<std::uint32_t> sleepers;
};
#endif
static_assert(sizeof(exclusive_lock) == sizeof(void*) && alignof(exclusive_lock) <= alignof(void*));
static_assert(sizeof(condition) == sizeof(void*) && alignof(condition) <= alignof(void*));

// Exclusive lock. All-zero is unlocked and needs no initialisation.
void lock(exclusive_lock& l) noexcept;
bool try_lock(exclusive_lock& l) noexcept;
void unlock(exclusive_lock& l) noexcept;

// Condition variable whose lock is an exclusive_lock held exclusively.
void initialize(condition& c) noexcept;
// Gives `l` up while asleep, for at most about `milliseconds` (no limit from
// lock_pool::no_time_limit_ms on), and holds it again on return. False when
// the time ran out, true on a wake, spurious ones included. The sleep seam
// (sleep.cpp): Windows' condition sleep, or sleep_on_futex below.
bool sleep(condition& c, exclusive_lock& l, unsigned long milliseconds = lock_pool::no_time_limit_ms) noexcept;
void wake_one(condition& c) noexcept;
void wake_all(condition& c) noexcept;

#if !defined(_WIN32)
// The futex condition's sleep (threads.cpp), under sleep() as Windows'
// SleepConditionVariableSRW is: as sleep(), for at most `limit` (relative,
// monotonic), or with no limit when `limit` is null.
bool sleep_on_futex(condition& c, exclusive_lock& l, timespec const* limit) noexcept;
// The futex's limit for a sleep of `milliseconds`, kept in `storage`; null
// (no limit) from lock_pool::no_time_limit_ms on.
timespec const* futex_limit(unsigned long milliseconds, timespec& storage) noexcept;
#endif

// Lets other ready threads run.
void yield() noexcept;

// At-detach registration (detach.cpp). Registers `fn` in this
// library's own at-exit table: it runs when the library is detached
// (unloaded, or the process ends), never earlier.
void register_at_detach(void (*fn)() noexcept) noexcept;

// True while the process is ending: its other threads have been ended
// wherever they were, so a lock, and the system's state behind it, may be
// left in any state. False during an unload while the process lives, and
// always false on POSIX, where exit handlers run beside live threads.
bool process_is_ending() noexcept;

// Module look-up (lookup.cpp). Finds a module already loaded in the
// process by file name; never loads one and holds no reference.
void* find_loaded_module(char16_t const* name) noexcept;
void* find_function(void* module, char const* name) noexcept;

// Memory (memory.cpp). Never throw.
void* allocate_aligned(std::size_t bytes, std::size_t alignment) noexcept; // null on failure
void free_aligned(void* block) noexcept;
void* allocate(std::size_t bytes) noexcept; // null on failure
void free_sized(void* block, std::size_t bytes) noexcept;

} // namespace nalvo::atomics::detail::platform
