// White-box view of who sleeps on the pool's wait lists.
#pragma once

#include <atomic>
#include <cstdint>

#include <nalvo/atomic.hpp>

#include "lock_pool_internal.hpp"
#include "wait_timing.hpp"

namespace nalvo::test {

namespace pool = nalvo::atomics::detail::lock_pool;

// Registrations for `address` on its bucket's wait list. Read under the
// bucket's lock: a waiter registers and tests its value under that lock and
// gives it up only inside the sleep, so with the lock held each counted
// waiter is asleep on the wait list (or woken and waiting for the lock).
inline std::uint64_t registered_waiters(void const volatile* address) {
    void* const bucket = pool::short_lock(nalvo::atomics::detail::bucket_key(address));
    std::uint64_t count = 0;
    if (pool::wait_list* list = static_cast<pool::pool_bucket*>(bucket)->list) {
        for (std::uint64_t i = 0; i < list->size; ++i) {
            if (list->addresses()[i] == reinterpret_cast<std::uintptr_t>(address)) {
                count = list->states()[i]->ref_count;
            }
        }
    }
    pool::unlock(bucket);
    return count;
}

// The waiter count of `address`'s bucket, as the library exports it: the
// threads counted in for a sleep on any address of that bucket. Zero again
// once they have all returned.
inline std::atomic<std::uint32_t> const& waiter_count(void const volatile* address) {
    return nalvo::atomics::detail::waiter_count_of(address);
}

} // namespace nalvo::test
