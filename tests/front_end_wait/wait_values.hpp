// Value types of the wait tests, one per mechanism, and distinct values of
// each: value_of<T>(n) differs from value_of<T>(m) whenever n != m, and only
// in the last bytes, so a wait that compared a prefix would not see the change.
#pragma once

#include <nalvo/atomic.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Padded types, one per mechanism: each has padding right after its tag, up
// to padding_end<T>, which no wait may compare.
struct padded_int8 {  // natively waitable where the system can
    char tag;
    int value;
};
struct padded_wide16 {  // lock-free, waits on the pool's wait lists
    char tag;
    std::uint64_t value;
};
struct padded_wide24 {  // pool-locked
    char tag;
    std::uint64_t low;
    std::uint64_t value;
};

static_assert(nalvo::atomic<wide16>::is_always_lock_free && !nalvo::atomic<wide32>::is_always_lock_free);

template <class Padded>
inline constexpr std::size_t padding_end = offsetof(Padded, value);
template <>
inline constexpr std::size_t padding_end<padded_wide24> = offsetof(padded_wide24, low);
static_assert(sizeof(padded_int8) == 8 && padding_end<padded_int8> == 4 && sizeof(padded_wide16) == 16 &&
              padding_end<padded_wide16> == 8 && sizeof(padded_wide24) == 24 && padding_end<padded_wide24> == 8);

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
// Built from zeroed bytes: the padding is zero, as in a stored value.
template <class Padded>
Padded padded_value(int n) {
    Padded v;
    std::memset(&v, 0, sizeof v);
    v.tag = 't';
    v.value = static_cast<decltype(v.value)>(n);
    return v;
}
template <>
inline padded_int8 value_of<padded_int8>(int n) {
    return padded_value<padded_int8>(n);
}
template <>
inline padded_wide16 value_of<padded_wide16>(int n) {
    return padded_value<padded_wide16>(n);
}
template <>
inline padded_wide24 value_of<padded_wide24>(int n) {
    padded_wide24 v = padded_value<padded_wide24>(n);
    v.low = 0x1111'2222'3333'4444ULL;
    return v;
}

// Sets every padding byte of `object`, in memory, to `fill`.
template <class Padded>
void fill_padding(Padded& object, unsigned char fill) {
    std::memset(reinterpret_cast<unsigned char*>(&object) + 1, fill, padding_end<Padded> - 1);
}

// The same value as `v`, with every padding byte set to `fill` (as far as
// the copies of a returned value keep padding, which they need not).
template <class Padded>
Padded with_padding(Padded v, unsigned char fill) {
    fill_padding(v, fill);
    return v;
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
