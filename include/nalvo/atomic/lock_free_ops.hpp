// Lock-free operations: sizes 1, 2, 4 and 8 with the compiler's atomic
// builtins, size 16 with an inline `lock cmpxchg16b`. Every function requires
// `object` to be aligned to sizeof(T). Stores write values with their padding
// bits cleared, so that objects written only through these functions compare
// bitwise; compare-exchange still tolerates other padding (atomic_ref on an
// object written before).
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/thread_sanitizer.hpp"
#include "nalvo/atomic/value_bits.hpp"

namespace nalvo::atomics::detail {

constexpr int builtin_order(std::memory_order order) noexcept { return static_cast<int>(order); }

// ---- Sizes 1, 2, 4, 8 -------------------------------------------------------

// The unsigned integer of each size (`value`), and the same integer as a type
// that may alias any object of its size (`alias`): the builtins then work on
// an object's bytes whatever its type.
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

template <class T>
using word_t = typename word<sizeof(T)>::value;

template <class T>
inline typename word<sizeof(T)>::alias* word_of(T* object) noexcept {
    return reinterpret_cast<typename word<sizeof(T)>::alias*>(object);
}
template <class T>
inline typename word<sizeof(T)>::alias const* word_of(T const* object) noexcept {
    return reinterpret_cast<typename word<sizeof(T)>::alias const*>(object);
}

// The bits of `value` with its padding cleared.
template <class T>
inline word_t<T> bits_of(T value) noexcept {
    detail::clear_padding(value);
    word_t<T> bits;
    std::memcpy(&bits, &value, sizeof(T));
    return bits;
}

template <class T>
inline T value_of(word_t<T> bits) noexcept {
    return std::bit_cast<T>(bits);
}

// ---- Size 16 ----------------------------------------------------------------

struct alignas(16) double_word {
    std::uint64_t low;
    std::uint64_t high;
};

// One `lock cmpxchg16b`: if *object equals `expected`, stores `desired` and
// returns true; otherwise loads *object into `expected` and returns false.
// A full barrier, so it serves every memory order. Inline assembly, not the
// compiler's 16-byte builtins, because those call libatomic (a lock table per
// module) or depend on -mcx16.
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

// Reads by exchanging a guess with itself: when the guess is right the same
// bytes are written back, so even a load writes (and needs a writable page).
inline double_word load_16(void const* object) noexcept {
    double_word seen{0, 0};
    detail::compare_exchange_16(const_cast<void*>(object), seen, seen);
    return seen;
}

// The bits of `value` with its padding cleared. Cleared in place and copied
// bytewise: a T returned by value, or bit_cast from, may carry any padding.
template <class T>
inline double_word double_word_of(T value) noexcept {
    detail::clear_padding(value);
    double_word bits;
    std::memcpy(&bits, &value, sizeof(T));
    return bits;
}

// Reads the two halves with plain 8-byte loads, which write nothing: the
// result may be torn, so it serves only as a hint (a waiter's spin), never
// as a value.
inline double_word peek_16(void const* object) noexcept {
    auto const* const halves = static_cast<std::uint64_t const*>(object);
    return {__atomic_load_n(halves, __ATOMIC_RELAXED), __atomic_load_n(halves + 1, __ATOMIC_RELAXED)};
}

inline double_word exchange_16(void* object, double_word desired) noexcept {
    double_word seen = detail::load_16(object);
    while (!detail::compare_exchange_16(object, seen, desired)) {
    }
    return seen;
}

// ---- Operations by type -----------------------------------------------------

template <class T>
struct lock_free_ops {
    static_assert(is_lock_free_type<T>);

    static T load(T const* object, std::memory_order order) noexcept {
        if constexpr (sizeof(T) == 16) {
            (void)order;
            return std::bit_cast<T>(detail::load_16(object));
        } else {
            return detail::value_of<T>(__atomic_load_n(detail::word_of(object), detail::builtin_order(order)));
        }
    }

    static void store(T* object, T desired, std::memory_order order) noexcept {
        if constexpr (sizeof(T) == 16) {
            (void)order;
            detail::exchange_16(object, detail::double_word_of(desired));
        } else {
            __atomic_store_n(detail::word_of(object), detail::bits_of(desired), detail::builtin_order(order));
        }
    }

    static T exchange(T* object, T desired, std::memory_order order) noexcept {
        if constexpr (sizeof(T) == 16) {
            (void)order;
            return std::bit_cast<T>(detail::exchange_16(object, detail::double_word_of(desired)));
        } else {
            return detail::value_of<T>(__atomic_exchange_n(detail::word_of(object), detail::bits_of(desired), detail::builtin_order(order)));
        }
    }

    // Compares value representations. When the bits differ only in padding,
    // retries with the bits actually found, so that a stale padding byte can
    // never fail an exchange whose values are equal.
    static bool compare_exchange(T* object, T& expected, T desired, bool weak, std::memory_order success,
                                 std::memory_order failure) noexcept {
        if constexpr (sizeof(T) == 16) {
            (void)weak, (void)success, (void)failure;
            double_word const want = detail::double_word_of(desired);
            double_word seen = detail::double_word_of(expected);
            for (;;) {
                if (detail::compare_exchange_16(object, seen, want)) {
                    return true;
                }
                T const found = std::bit_cast<T>(seen);
                if (!has_padding_bits<T> || !detail::same_value(found, expected)) {
                    expected = found;
                    return false;
                }
            }
        } else {
            word_t<T> const want = detail::bits_of(desired);
            word_t<T> seen = detail::bits_of(expected);
            for (;;) {
                if (__atomic_compare_exchange_n(detail::word_of(object), &seen, want, weak, detail::builtin_order(success),
                                                detail::builtin_order(failure))) {
                    return true;
                }
                T const found = detail::value_of<T>(seen);
                if (!has_padding_bits<T> || !detail::same_value(found, expected)) {
                    expected = found;
                    return false;
                }
            }
        }
    }
};

} // namespace nalvo::atomics::detail
