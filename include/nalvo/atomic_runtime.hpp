// libnalvo_atomic, the run-time library: lock pool, address-keyed waits and
// the native address-wait functions. Every name declared here is exported;
// nothing else is. Programs normally include <nalvo/atomic.hpp>, whose
// nalvo::atomic<T> calls these in the right order.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "nalvo/export.hpp"

#if defined(NALVO_ATOMIC_STATIC)
#define NALVO_ATOMIC_API
#elif defined(NALVO_ATOMIC_BUILDING)
#define NALVO_ATOMIC_API NALVO_EXPORT_
#else
#define NALVO_ATOMIC_API NALVO_IMPORT_
#endif

namespace nalvo::atomics::detail {

namespace lock_pool {

// Buckets: bucket_count exclusive, non-recursive locks. A key's low 8 bits
// (the key modulo bucket_count) pick one; the other bits are ignored. The
// handle is opaque and never null; it is the same for every key with the
// same low 8 bits.
inline constexpr std::size_t bucket_count = 256;

// Locks the key's bucket, blocking while another thread holds it.
NALVO_ATOMIC_API void* short_lock(unsigned long long key) noexcept;
// Identical to short_lock: same bucket, same lock.
NALVO_ATOMIC_API void* long_lock(unsigned long long key) noexcept;
// Releases a bucket that the calling thread holds. Not checked.
NALVO_ATOMIC_API void unlock(void* bucket) noexcept;
// Sequentially consistent fence for the calling thread. Needs no bucket.
NALVO_ATOMIC_API void thread_fence() noexcept;
// Compiler-only fence: executes nothing. Needs no bucket.
NALVO_ATOMIC_API void signal_fence() noexcept;

// Waits. Every function below requires the caller to hold `bucket` and never
// takes or releases it, except that wait() and wait_for() give it up while
// asleep.
// Waiters and notifiers of one address must lock the same bucket.

// Registers one waiter for `address`; returns its wait state, shared by all
// waiters of that address in the bucket, or null when memory ran out.
NALVO_ATOMIC_API void* allocate_wait_state(void* bucket, void const volatile* address) noexcept;
// Unregisters one waiter. Accepts null. The handle is invalid afterwards.
NALVO_ATOMIC_API void free_wait_state(void* bucket, void* state) noexcept;
// Sleeps until notified (or spuriously woken); returns with the bucket held.
// With a null state it releases the bucket around one yield instead.
NALVO_ATOMIC_API void wait(void* bucket, void* state) noexcept;
// A time-out of no_time_limit_ms or more is no limit (Windows' INFINITE).
inline constexpr unsigned long no_time_limit_ms = 0xFFFF'FFFFUL;
// As wait(), for at most about `milliseconds` (no limit from no_time_limit_ms on);
// false when the time ran out, true on a wake (spurious ones too) or a null state.
NALVO_ATOMIC_API bool wait_for(void* bucket, void* state, unsigned long milliseconds) noexcept;
// Wakes one thread asleep on `address`; none waiting on other addresses.
NALVO_ATOMIC_API void notify_one(void* bucket, void const volatile* address) noexcept;
// Wakes every thread asleep on `address`; none waiting on other addresses.
NALVO_ATOMIC_API void notify_all(void* bucket, void const volatile* address) noexcept;

} // namespace lock_pool

// Native address-wait functions, with the operating system's signatures.
#if defined(_WIN32)
using wait_on_address_t = int (*)(void volatile* address, void* compare, unsigned long long size,
                                  unsigned long milliseconds);
#else
using wait_on_address_t = int (*)(void volatile* address, void* compare, std::size_t size, std::uint32_t milliseconds);
#endif
using wake_by_address_t = void (*)(void* address);

// Look-up state: 2 not done, 1 in progress, 0 done. Read it with acquire
// ordering; once it reads 0 the three pointers are final, all null or all set.
NALVO_ATOMIC_API extern std::atomic<unsigned char> wait_functions_once_flag;
NALVO_ATOMIC_API extern wait_on_address_t wait_on_address;
NALVO_ATOMIC_API extern wake_by_address_t wake_by_address_single;
NALVO_ATOMIC_API extern wake_by_address_t wake_by_address_all;

// Looks the three functions up once; on return the flag is 0 and the pointers
// are final. Any thread, any time, any number of times. Never loads a module.
NALVO_ATOMIC_API void initialize_wait_functions() noexcept;

// Waiter counts, one per bucket (index: a key modulo bucket_count): the threads in a wait
// on an address of that key that may sleep, on either mechanism. Read and
// written without a lock. A waiter adds 1, then issues a seq_cst fence,
// before it tests the value for the last time before a sleep, and
// subtracts 1 once its wait returns; a notifier issues a seq_cst fence after
// its store and may skip the wake when the count then reads 0.
NALVO_ATOMIC_API extern std::atomic<std::uint32_t> waiter_counts[lock_pool::bucket_count];

// How 16-byte objects may be read and written: 1 when an aligned 16-byte
// vector load or store is atomic on this processor (it reports AVX), 0 when
// only cmpxchg16b is, 2 until chosen. Final once it reads 0 or 1; the same
// for every thread and module.
NALVO_ATOMIC_API extern std::atomic<unsigned char> sixteen_byte_access;
// Chooses sixteen_byte_access from CPUID (racing callers store the same
// value) and returns it. Any thread, any time, any number of times.
NALVO_ATOMIC_API unsigned char choose_sixteen_byte_access() noexcept;

static_assert(sizeof(std::atomic<unsigned char>) == 1 && std::atomic<unsigned char>::is_always_lock_free,
              "the look-up and 16-byte access states are one plain byte each in the ABI");
static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && std::atomic<std::uint32_t>::is_always_lock_free,
              "a waiter count is one plain 32-bit word in the ABI");

} // namespace nalvo::atomics::detail
