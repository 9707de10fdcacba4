// The read-modify-write operations of the fetch_* members and what each makes
// of a value: integers wrap around (two's complement, with no signed
// overflow in the calculation), floating-point types compute as the
// language does, object pointers move by whole elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace nalvo::atomics::detail {

enum class fetch_op { add, sub, bit_and, bit_or, bit_xor, max, min };

template <fetch_op Op, class T, class Operand>
constexpr T apply(T value, Operand operand) noexcept {
    if constexpr (std::is_pointer_v<T>) {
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
