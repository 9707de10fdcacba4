// Internal layout of the lock pool: buckets, wait lists and wait states.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "nalvo/atomic_runtime.hpp"

#include "address_search.hpp"
#include "platform.hpp"

namespace nalvo::atomics::detail::lock_pool {

struct wait_list;

inline constexpr std::size_t initial_capacity = 2;
inline constexpr std::size_t cache_line_bytes = 64;

// One bucket per cache line. `lock` comes first: the bucket's address is
// the handle callers hold, and it is also the address of the lock.
struct alignas(cache_line_bytes) pool_bucket {
    // Guards `list`, `torn_down`, everything reachable from `list`, and
    // whatever callers protect with this bucket. Thou shalt not touch the
    // other fields without holding it.
    platform::exclusive_lock lock;
    wait_list* list; // null until the first registration; null again only after teardown
    bool torn_down;  // set once by teardown_lock_pool, never cleared
};
static_assert(sizeof(pool_bucket) == cache_line_bytes && alignof(pool_bucket) == cache_line_bytes);
static_assert(offsetof(pool_bucket, lock) == 0);

// Zero-filled static storage: unlocked, no lists, not torn down.
extern constinit pool_bucket bucket_table[bucket_count];

// One registered address (or a spare). Never moves: its address is the
// handle given to waiters. Guarded by its bucket's lock.
struct wait_state {
    std::uint64_t ref_count;  // registrations not yet freed; 0 for a spare
    std::uint64_t index;      // own slot in the list's arrays
    platform::condition cond; // initialised once when made; sleeps under the bucket's lock
};
static_assert(sizeof(wait_state) == 2 * sizeof(std::uint64_t) + sizeof(platform::condition));

// One block: this header, then `capacity` address slots, then `capacity`
// wait state pointers. Invariants, between operations under the bucket's lock:
//   addresses[0, size) are distinct, addresses[size, capacity) are null;
//   states[i] for i < size is active with index i and ref_count >= 1;
//   then spares (ref_count 0, index = slot, nobody asleep), then nulls.
// capacity is a power of two >= 2, so the even bound of size fits.
struct alignas(address_alignment) wait_list {
    std::uint64_t size;
    std::uint64_t capacity;

    std::uintptr_t* addresses() noexcept { return reinterpret_cast<std::uintptr_t*>(this + 1); }
    wait_state** states() noexcept { return reinterpret_cast<wait_state**>(addresses() + capacity); }
};
// The header keeps the arrays on the boundary that the address search needs.
static_assert(sizeof(wait_list) % alignof(wait_list) == 0);

constexpr std::size_t wait_list_bytes(std::size_t capacity) noexcept {
    return sizeof(wait_list) + capacity * (sizeof(std::uintptr_t) + sizeof(wait_state*));
}

// A new list of `capacity` slots, empty or copying `old`; null on failure.
// Neither installs it nor frees `old`.
wait_list* allocate_wait_list(std::size_t capacity, wait_list* old) noexcept;
// Frees the spares of *list, and the list itself when it has no entries.
// REQUIRES: the bucket's lock is held.
void trim_wait_list(wait_list** list) noexcept;
// Marks every bucket torn down and frees what is idle. Runs at detach; does
// nothing while the process is ending (platform::process_is_ending).
void teardown_lock_pool() noexcept;

// 0 until a thread takes on registering the teardown, then 1 forever.
// A plain (relaxed) read first keeps the exchange off every later bucket's
// first list; the exchange makes exactly one thread the registrar. It
// publishes nothing, so relaxed ordering suffices.
extern constinit std::atomic<unsigned char> teardown_registered;

// How often teardown retries a bucket it cannot lock before leaving it.
inline constexpr int teardown_lock_attempts = 64; // a few yields' worth

} // namespace nalvo::atomics::detail::lock_pool
