// The bucket table and the address-keyed wait lists that hang off it.
#include "nalvo/atomic_runtime.hpp"

#include <cstring>

#include "address_search.hpp"
#include "lock_pool_internal.hpp"

namespace nalvo::atomics::detail::lock_pool {

constinit pool_bucket bucket_table[bucket_count]{};
constinit std::atomic<unsigned char> teardown_registered{0};

namespace {

pool_bucket& bucket_of(void* handle) noexcept { return *static_cast<pool_bucket*>(handle); }

std::uintptr_t address_value(void const volatile* address) noexcept {
    return reinterpret_cast<std::uintptr_t>(address);
}

// Slot of `address` in `list`, or a value >= size when it is not registered.
std::size_t find(wait_list& list, void const volatile* address) noexcept {
    return locate_address.load(std::memory_order_relaxed)(address, list.addresses(), list.size);
}

// Before a bucket's first wait list: a failed allocation registers all the
// same, and exactly one call in the library's lifetime registers.
void register_teardown_once() noexcept {
    if (teardown_registered.load(std::memory_order_relaxed) == 0 &&
        teardown_registered.exchange(1, std::memory_order_relaxed) == 0) {
        platform::register_at_detach(&teardown_lock_pool);
    }
}

} // namespace

// ---- Buckets ----------------------------------------------------------------

void* short_lock(unsigned long long key) noexcept {
    pool_bucket& bucket = bucket_table[key % bucket_count];
    platform::lock(bucket.lock); // model: lock
    return &bucket;
}

void* long_lock(unsigned long long key) noexcept { return short_lock(key); }

void unlock(void* bucket) noexcept { platform::unlock(bucket_of(bucket).lock); } // model: unlock

void thread_fence() noexcept {
    // A locked RMW on a private byte is a full fence on x86-64 and cheaper
    // than mfence; the byte serves no other purpose.
    unsigned char fence_byte = 0;
    __asm__ __volatile__("lock; notb %0" : "+m"(fence_byte) : : "memory");
}

void signal_fence() noexcept {}

// ---- Wait lists -------------------------------------------------------------

wait_list* allocate_wait_list(std::size_t capacity, wait_list* old) noexcept {
    void* block = platform::allocate_aligned(wait_list_bytes(capacity), alignof(wait_list));
    if (block == nullptr) {
        return nullptr;
    }
    auto* list = static_cast<wait_list*>(block);
    if (old == nullptr) {
        std::memset(block, 0, wait_list_bytes(capacity));
        list->capacity = capacity;
        return list;
    }
    // Wait states keep their slots, so no index changes and handles stay valid.
    list->size = old->size;
    list->capacity = capacity;
    std::uintptr_t* addresses = list->addresses();
    wait_state** states = list->states();
    std::memcpy(addresses, old->addresses(), old->size * sizeof *addresses);
    std::memset(addresses + old->size, 0, (capacity - old->size) * sizeof *addresses);
    std::memcpy(states, old->states(), old->capacity * sizeof *states);
    std::memset(states + old->capacity, 0, (capacity - old->capacity) * sizeof *states);
    return list;
}

void trim_wait_list(wait_list** field) noexcept {
    wait_list* list = *field;
    if (list == nullptr) {
        return;
    }
    wait_state** states = list->states();
    for (std::size_t s = list->size; s < list->capacity && states[s] != nullptr; ++s) {
        platform::free_sized(states[s], sizeof(wait_state));
        states[s] = nullptr;
    }
    if (list->size == 0) {
        platform::free_aligned(list);
        *field = nullptr;
    }
}

void teardown_lock_pool() noexcept {
    // Process termination (Windows) ends the other threads wherever they
    // are, possibly inside the system's lock code holding its internal
    // state: any later lock operation, even releasing a lock taken here, can
    // then spin for ever. So at termination touch no lock and free nothing;
    // the system reclaims the memory. An unload while the process lives
    // finds every thread alive and every lock sound: it frees what is idle.
    if (platform::process_is_ending()) {
        return;
    }
    for (pool_bucket& bucket : bucket_table) {
        // A bucket can be held by a thread that never lets go (on POSIX the
        // exit handlers run beside live threads). Blocking would hang the
        // exit, so such a bucket is left as it is: the OS reclaims its memory.
        bool locked = platform::try_lock(bucket.lock);
        for (int attempt = 1; !locked && attempt < teardown_lock_attempts; ++attempt) {
            platform::yield();
            locked = platform::try_lock(bucket.lock);
        }
        if (!locked) {
            continue;
        }
        bucket.torn_down = true;
        trim_wait_list(&bucket.list);
        platform::unlock(bucket.lock);
    }
}

// ---- Wait states ------------------------------------------------------------

void* allocate_wait_state(void* handle, void const volatile* address) noexcept {
    pool_bucket& bucket = bucket_of(handle);
    wait_list* list = bucket.list;
    if (list == nullptr) {
        register_teardown_once();
        list = bucket.list = allocate_wait_list(initial_capacity, nullptr);
        if (list == nullptr) {
            return nullptr;
        }
    } else {
        std::size_t const i = find(*list, address);
        if (i < list->size) {
            wait_state* state = list->states()[i];
            ++state->ref_count; // model: ref_count++
            return state;
        }
        if (list->size == list->capacity) {
            wait_list* grown = allocate_wait_list(2 * list->capacity, list);
            if (grown == nullptr) {
                return nullptr;
            }
            platform::free_aligned(list); // the wait states now belong to `grown`
            list = bucket.list = grown;
        }
    }

    std::size_t const s = list->size;
    wait_state*& slot = list->states()[s];
    if (slot == nullptr) {
        void* memory = platform::allocate(sizeof(wait_state));
        if (memory == nullptr) {
            return nullptr;
        }
        auto* made = static_cast<wait_state*>(memory);
        made->ref_count = 0;
        made->index = s;
        platform::initialize(made->cond);
        slot = made;
    }
    // A spare in slot `size` is reused as it is: index s, ref_count 0.
    wait_state* state = slot;
    list->addresses()[s] = address_value(address);
    list->size = s + 1;
    ++state->ref_count; // model: ref_count++
    return state;
}

void free_wait_state(void* handle, void* state_handle) noexcept {
    if (state_handle == nullptr) {
        return;
    }
    pool_bucket& bucket = bucket_of(handle);
    auto* state = static_cast<wait_state*>(state_handle);
    if (--state->ref_count > 0) { // model: ref_count--
        return;
    }

    wait_list& list = *bucket.list;
    std::uintptr_t* addresses = list.addresses();
    wait_state** states = list.states();
    std::size_t const i = state->index;
    std::size_t const last = list.size - 1;
    if (i == last) {
        addresses[last] = 0;
    } else {
        // Swap-remove: the last entry fills the hole, the freed wait state
        // becomes the first spare just behind the active ones.
        wait_state* moved = states[last];
        addresses[i] = addresses[last];
        addresses[last] = 0;
        states[i] = moved;
        states[last] = state;
        moved->index = i;
        state->index = last;
    }
    list.size = last;

    if (bucket.torn_down) {
        trim_wait_list(&bucket.list);
    }
}

void wait(void* handle, void* state_handle) noexcept { wait_for(handle, state_handle, no_time_limit_ms); }

bool wait_for(void* handle, void* state_handle, unsigned long milliseconds) noexcept {
    pool_bucket& bucket = bucket_of(handle);
    if (state_handle == nullptr) {
        // No wait state (memory ran out): let others run, then the caller
        // re-tests its condition, i.e. it polls, and its own clock ends a
        // timed wait.
        platform::unlock(bucket.lock);
        platform::yield();
        platform::lock(bucket.lock);
        return true;
    }
    // The time-out changes nothing in the list: the waiter returns holding
    // the bucket, still registered, and frees its registration itself.
    return platform::sleep(static_cast<wait_state*>(state_handle)->cond, bucket.lock, milliseconds); // model: asleep
}

namespace {

// The wait state registered for `address` in the bucket, or null. An empty
// list cannot hold it: skipping the search there keeps the common "nobody
// waits" notify close to a bare lock and unlock.
wait_state* registered_state(void* handle, void const volatile* address) noexcept {
    wait_list* list = bucket_of(handle).list;
    if (list == nullptr || list->size == 0) {
        return nullptr;
    }
    std::size_t const i = find(*list, address);
    return i < list->size ? list->states()[i] : nullptr; // model: ref_count > 0
}

} // namespace

void notify_one(void* handle, void const volatile* address) noexcept {
    if (wait_state* state = registered_state(handle, address)) {
        platform::wake_one(state->cond); // model: wake (one)
    }
}

void notify_all(void* handle, void const volatile* address) noexcept {
    if (wait_state* state = registered_state(handle, address)) {
        platform::wake_all(state->cond); // model: wake (all)
    }
}

} // namespace nalvo::atomics::detail::lock_pool
