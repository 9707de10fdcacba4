// Lock-free operations on objects of 1, 2, 4, 8 and 16 bytes, as the machine
// word of their size. Stores write values with their padding bits cleared,
// so that objects written only through these functions compare bitwise;
// compare-exchange still tolerates other padding (atomic_ref on an object
// written before).
#pragma once

#include <atomic>

#include "nalvo/atomic/lock_free_rule.hpp"
#include "nalvo/atomic/machine_words.hpp"
#include "nalvo/atomic/padding.hpp"

namespace nalvo::atomics::detail {

template <class T>
struct lock_free_operations {
    static_assert(is_lock_free_type<T>);

    static T load(T const* object, std::memory_order order) noexcept {
        return detail::value_of<T>(detail::load_word(object, order));
    }

    static void store(T* object, T desired, std::memory_order order) noexcept {
        detail::store_word(object, detail::bits_of(desired), order);
    }

    static T exchange(T* object, T desired, std::memory_order order) noexcept {
        return detail::value_of<T>(detail::exchange_word(object, detail::bits_of(desired), order));
    }

    // Compares value representations. When the bits differ only in padding,
    // retries with the bits actually found, so that a stale padding byte can
    // never fail an exchange whose values are equal.
    static bool compare_exchange(T* object, T& expected, T desired, bool weak, std::memory_order success,
                                 std::memory_order failure) noexcept {
        word_t<T> const want = detail::bits_of(desired);
        word_t<T> seen = detail::bits_of(expected);
        for (;;) {
            if (detail::compare_exchange_word(object, seen, want, weak, success, failure)) {
                return true;
            }
            T const found = detail::value_of<T>(seen);
            if (!has_padding_bits<T> || !detail::same_value(found, expected)) {
                expected = found;
                return false;
            }
        }
    }
};

} // namespace nalvo::atomics::detail
