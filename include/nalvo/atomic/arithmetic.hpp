// The read-modify-write operations of the fetch_* and store_* members and
// what each makes of a value: integers wrap around (two's complement, with
// no signed overflow in the calculation), floating-point types compute as
// the language does, object pointers move by whole elements.
//
// Floating-point maximum and minimum order -0 below +0. A NaN operand:
//   fmaximum, fminimum          (C23 fmaximum / fminimum) give the NaN;
//   fmaximum_num, fminimum_num  (C23 fmaximum_num / fminimum_num) give the
//                               other operand, a NaN only if both are;
//   max, min                    as fmaximum_num / fminimum_num (C++26
//                               leaves the choice to the implementation:
//                               a NaN never displaces a number, so a
//                               running maximum survives one bad sample).
// A NaN result is one of the NaN operands, unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace nalvo::atomics::detail {

enum class fetch_op { add, sub, bit_and, bit_or, bit_xor, max, min, fmaximum, fminimum, fmaximum_num, fminimum_num };

// Whether `x` has its sign bit set; constant-evaluable on every supported
// compiler (Clang 14 does not evaluate __builtin_signbit in constant
// expressions; it does __builtin_copysign).
template <class F>
constexpr bool sign_bit(F x) noexcept {
    if constexpr (sizeof(F) == sizeof(float)) {
        return __builtin_copysignf(1.0f, static_cast<float>(x)) < 0;
    } else if constexpr (sizeof(F) == sizeof(double)) {
        return __builtin_copysign(1.0, static_cast<double>(x)) < 0;
    } else {
        return __builtin_copysignl(1.0L, static_cast<long double>(x)) < 0;
    }
}

// The larger (Max) or smaller of two floating-point values, -0 below +0; a
// NaN operand as `Op` says (see the top of this file).
template <fetch_op Op, class F>
constexpr F floating_extreme(F value, F operand) noexcept {
    constexpr bool max = Op == fetch_op::max || Op == fetch_op::fmaximum || Op == fetch_op::fmaximum_num;
    constexpr bool nan_wins = Op == fetch_op::fmaximum || Op == fetch_op::fminimum;
    // Ordered and different first: one comparison on the common path.
    if (value < operand) {
        return max ? operand : value;
    }
    if (operand < value) {
        return max ? value : operand;
    }
    bool const value_nan = __builtin_isnan(value);
    if (value_nan || __builtin_isnan(operand)) {
        return (value_nan == nan_wins) ? value : operand;
    }
    // Equal numbers, or two zeros of either sign.
    return (detail::sign_bit(value) == max) ? operand : value;
}

template <fetch_op Op, class T, class Operand>
constexpr T apply(T value, Operand operand) noexcept {
    if constexpr (std::is_pointer_v<T>) {
        if (std::is_constant_evaluated()) {
            // Pointer arithmetic and comparison, as constant evaluation
            // allows them (within one array).
            if constexpr (Op == fetch_op::add || Op == fetch_op::sub) {
                return Op == fetch_op::add ? value + operand : value - operand;
            } else {
                return (Op == fetch_op::max ? value < operand : operand < value) ? operand : value;
            }
        }
        // In integers, as the processor moves the pointer: no pointer
        // arithmetic beyond the object (or on null) in the calculation.
        auto const at = reinterpret_cast<std::uintptr_t>(value);
        if constexpr (Op == fetch_op::add || Op == fetch_op::sub) {
            auto const bytes = static_cast<std::uintptr_t>(operand) * sizeof(std::remove_pointer_t<T>);
            return reinterpret_cast<T>(Op == fetch_op::add ? at + bytes : at - bytes);
        } else {
            auto const other = reinterpret_cast<std::uintptr_t>(operand);
            return (Op == fetch_op::max ? at < other : other < at) ? operand : value;
        }
    } else if constexpr (std::is_floating_point_v<T> && Op != fetch_op::add && Op != fetch_op::sub) {
        return detail::floating_extreme<Op>(value, operand);
    } else if constexpr (Op == fetch_op::max) {
        return value < operand ? operand : value;
    } else if constexpr (Op == fetch_op::min) {
        return operand < value ? operand : value;
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(Op == fetch_op::add ? value + operand : value - operand);
    } else {
        using U = std::make_unsigned_t<T>;
        U const a = static_cast<U>(value);
        U const b = static_cast<U>(operand);
        switch (Op) {
        case fetch_op::add: return static_cast<T>(static_cast<U>(a + b));
        case fetch_op::sub: return static_cast<T>(static_cast<U>(a - b));
        case fetch_op::bit_and: return static_cast<T>(a & b);
        case fetch_op::bit_or: return static_cast<T>(a | b);
        default: return static_cast<T>(a ^ b);
        }
    }
}

} // namespace nalvo::atomics::detail
