// Value types of the wait tests, one per mechanism, and distinct values of
// each: value_of<T>(n) differs from value_of<T>(m) whenever n != m, and only
// in the last bytes, so a wait that compared a prefix would not see the change.
#pragma once

#include <nalvo/atomic.hpp>

#include <cstdint>

namespace nalvo::test {

// Lock-free through cmpxchg16b; waits on the pool's wait lists.
struct wide16 {
    std::uint64_t low;
    std::uint64_t high;
};
// Guarded by a bucket of the pool; waits on the pool's wait lists.
struct wide32 {
    std::uint64_t words[4];
};

static_assert(nalvo::atomic<wide16>::is_always_lock_free && !nalvo::atomic<wide32>::is_always_lock_free);

template <class T>
T value_of(int n);
template <>
inline int value_of<int>(int n) {
    return n;
}
template <>
inline long long value_of<long long>(int n) {
    // The high half carries the difference.
    return static_cast<long long>(static_cast<unsigned long long>(n) << 32) | 0x5a5a;
}
template <>
inline wide16 value_of<wide16>(int n) {
    return {0x1111'2222'3333'4444ULL, static_cast<std::uint64_t>(n)};
}
template <>
inline wide32 value_of<wide32>(int n) {
    return {{1, 2, 3, static_cast<std::uint64_t>(n)}};
}

// The n given to value_of, back.
inline int number_of(int v) { return v; }
inline int number_of(long long v) { return static_cast<int>(v >> 32); }
inline int number_of(wide16 const& v) { return static_cast<int>(v.high); }
inline int number_of(wide32 const& v) { return static_cast<int>(v.words[3]); }

// Whether a waiter on an object of type T sleeps in the system's
// WaitOnAddress (true) or on its bucket's wait list (false) in this process.
template <class T>
bool waits_natively() {
    if constexpr (nalvo::atomics::detail::is_natively_waitable_type<T>) {
        return nalvo::atomics::detail::native_wait_function() != nullptr;
    } else {
        return false;
    }
}

} // namespace nalvo::test
