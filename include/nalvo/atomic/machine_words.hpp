// The machine words that lock-free objects are read and written as: one
// unsigned integer for sizes 1, 2, 4 and 8, a pair of them for 16, with one
// set of word operations for every size. Sizes 1 to 8 use the compiler's
// atomic builtins, size 16 the accesses of sixteen_byte_access.hpp. Every
// function requires `object` aligned to its size.
#pragma once

#include "nalvo/atomic/object_bytes.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "nalvo/atomic/memory_orders.hpp"
#include "nalvo/atomic/padding.hpp"
#include "nalvo/atomic/sixteen_byte_access.hpp"

namespace nalvo::atomics::detail {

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
