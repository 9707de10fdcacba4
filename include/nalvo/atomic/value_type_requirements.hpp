// What every atomic value type must satisfy, as for std::atomic.
#pragma once

#include <type_traits>

namespace nalvo::atomics::detail {

template <class T>
inline constexpr bool is_atomic_value_type =
    std::is_trivially_copyable_v<T> && std::is_copy_constructible_v<T> && std::is_move_constructible_v<T> &&
    std::is_copy_assignable_v<T> && std::is_move_assignable_v<T> && !std::is_const_v<T> && !std::is_volatile_v<T>;

} // namespace nalvo::atomics::detail
