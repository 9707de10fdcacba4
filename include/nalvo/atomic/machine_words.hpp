// The machine words that lock-free objects are read and written as: one
// unsigned integer for sizes 1, 2, 4 and 8, a pair of them for 16, with one
// set of word operations for every size. Sizes 1 to 8 use the compiler's
// atomic builtins; size 16 inline assembly (`lock cmpxchg16b`, and plain
// vector loads and stores where the processor makes them atomic), because
// the compiler's 16-byte builtins call libatomic (a lock table per module)
// or depend on -mcx16. Every function requires `object` aligned to its size.
#pragma once

#include "nalvo/atomic/object_bytes.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "nalvo/atomic/memory_orders.hpp"
#include "nalvo/atomic/padding.hpp"
#include "nalvo/atomic/thread_sanitizer.hpp"
#include "nalvo/atomic_runtime.hpp"

namespace nalvo::atomics::detail {

struct alignas(16) double_word {
    std::uint64_t low;
    std::uint64_t high;
};

// The word of each size (`value`), and a pointer to it that may alias any
// object of that size (`alias`): the builtins then work on an object's bytes
// whatever its type. Size 16 is read and written only by inline assembly.
template <std::size_t Size>
struct word;
template <>
struct word<1> {
    using value = std::uint8_t;
    typedef std::uint8_t __attribute__((__may_alias__)) alias;
};
template <>
struct word<2> {
    using value = std::uint16_t;
    typedef std::uint16_t __attribute__((__may_alias__)) alias;
};
template <>
struct word<4> {
    using value = std::uint32_t;
    typedef std::uint32_t __attribute__((__may_alias__)) alias;
};
template <>
struct word<8> {
    using value = std::uint64_t;
    typedef std::uint64_t __attribute__((__may_alias__)) alias;
};
template <>
struct word<16> {
    using value = double_word;
    using alias = double_word;
};

template <class T>
using word_t = typename word<sizeof(T)>::value;

template <class T>
inline constexpr bool is_double_word = sizeof(T) == 16;

template <class T>
inline typename word<sizeof(T)>::alias* word_of(T* object) noexcept {
    return reinterpret_cast<typename word<sizeof(T)>::alias*>(object);
}
template <class T>
inline typename word<sizeof(T)>::alias const* word_of(T const* object) noexcept {
    return reinterpret_cast<typename word<sizeof(T)>::alias const*>(object);
}

// The bits of `value` with its padding cleared. Cleared in place and copied
// bytewise: a T returned by value, or bit_cast from, may carry any padding.
template <class T>
inline word_t<T> bits_of(T value) noexcept {
    detail::clear_padding(value);
    word_t<T> bits;
    detail::copy_bytes(__builtin_addressof(bits), __builtin_addressof(value), sizeof(T));
    return bits;
}

template <class T>
inline T value_of(word_t<T> bits) noexcept {
    return __builtin_bit_cast(T, bits);
}

// One `lock cmpxchg16b`: if *object equals `expected`, stores `desired` and
// returns true; otherwise loads *object into `expected` and returns false.
// A full barrier, so it serves every memory order.
inline bool compare_exchange_16(void* object, double_word& expected, double_word desired) noexcept {
    bool exchanged;
    detail::report_release(object);
    __asm__ __volatile__("lock cmpxchg16b %1"
                         : "=@ccz"(exchanged), "+m"(*static_cast<double_word*>(object)), "+a"(expected.low),
                           "+d"(expected.high)
                         : "b"(desired.low), "c"(desired.high)
                         : "memory");
    detail::report_acquire(object);
    return exchanged;
}

// Reads the two halves of a 16-byte object with plain 8-byte loads, which
// write nothing: the result may be torn, so it serves only as a hint (a
// waiter's spin, a first guess), never as a value.
template <class T>
inline double_word peek_16(T const* object) noexcept {
    static_assert(sizeof(T) == 16);
    auto const* const halves = reinterpret_cast<std::uint64_t const*>(object);
    return {__atomic_load_n(halves, __ATOMIC_RELAXED), __atomic_load_n(halves + 1, __ATOMIC_RELAXED)};
}

template <class T>
inline bool compare_exchange_word(T* object, word_t<T>& expected, word_t<T> desired, bool weak,
                                  std::memory_order success, std::memory_order failure) noexcept {
    if constexpr (is_double_word<T>) {
        (void)weak, (void)success, (void)failure;
        return detail::compare_exchange_16(object, expected, desired);
    } else {
        return __atomic_compare_exchange_n(detail::word_of(object), &expected, desired, weak,
                                           detail::builtin_order(success), detail::builtin_order(failure));
    }
}

// Whether this process reads and writes 16-byte objects with one aligned
// vector access (the processor reports AVX) rather than cmpxchg16b. Chosen
// once by libnalvo_atomic, so that every module makes the same choice; then
// one predictable branch. Both kinds of access are atomic on the same line,
// so a vector load in one module and a cmpxchg16b in another exclude each
// other either way.
inline bool vector_16_byte_access() noexcept {
    unsigned char state = sixteen_byte_access.load(std::memory_order_relaxed);
    if (__builtin_expect(state > 1, 0)) {
        state = choose_sixteen_byte_access();
    }
    return state == 1;
}

// GCC's vector type for one SSE register, without <immintrin.h>.
typedef long long vector_16 __attribute__((__vector_size__(16)));

// One aligned 16-byte load (acquire, as every x86 load) that writes
// nothing, so it reads read-only pages too. REQUIRES: vector_16_byte_access().
inline double_word vector_load_16(void const* object) noexcept {
    vector_16 v;
    __asm__ __volatile__("movdqa %1, %0" : "=x"(v) : "m"(*static_cast<double_word const*>(object)) : "memory");
    detail::report_acquire(object);
    return {static_cast<std::uint64_t>(v[0]), static_cast<std::uint64_t>(v[1])};
}

// One aligned 16-byte store (release, as every x86 store), followed by a full
// fence where seq_cst asks for one. REQUIRES: vector_16_byte_access().
inline void vector_store_16(void* object, double_word desired, std::memory_order order) noexcept {
    vector_16 const v = {static_cast<long long>(desired.low), static_cast<long long>(desired.high)};
    detail::report_release(object);
    __asm__ __volatile__("movdqa %1, %0" : "=m"(*static_cast<double_word*>(object)) : "x"(v) : "memory");
    if (order == std::memory_order_seq_cst) {
        __asm__ __volatile__("mfence" ::: "memory");
    }
}

// Without vector access, a 16-byte load exchanges a guess with itself: when
// the guess is right the same bytes are written back, so the load writes
// (and needs a writable page).
template <class T>
inline word_t<T> load_word(T const* object, std::memory_order order) noexcept {
    if constexpr (is_double_word<T>) {
        (void)order;
        if (detail::vector_16_byte_access()) {
            return detail::vector_load_16(object);
        }
        double_word seen{0, 0};
        detail::compare_exchange_16(const_cast<T*>(object), seen, seen);
        return seen;
    } else {
        return __atomic_load_n(detail::word_of(object), detail::builtin_order(order));
    }
}

template <class T>
inline word_t<T> exchange_word(T* object, word_t<T> desired, std::memory_order order) noexcept {
    if constexpr (is_double_word<T>) {
        double_word seen = detail::load_word(object, order);
        while (!detail::compare_exchange_16(object, seen, desired)) {
        }
        return seen;
    } else {
        return __atomic_exchange_n(detail::word_of(object), desired, detail::builtin_order(order));
    }
}

template <class T>
inline void store_word(T* object, word_t<T> desired, std::memory_order order) noexcept {
    if constexpr (is_double_word<T>) {
        if (detail::vector_16_byte_access()) {
            detail::vector_store_16(object, desired, order);
        } else {
            detail::exchange_word(object, desired, order);
        }
    } else {
        __atomic_store_n(detail::word_of(object), desired, detail::builtin_order(order));
    }
}

} // namespace nalvo::atomics::detail
