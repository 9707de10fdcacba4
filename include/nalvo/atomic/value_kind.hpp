// Which family of members an atomic of T offers beside the generic ones:
// integers, floating-point types, object pointers, or none.
#pragma once

#include <cstddef>
#include <type_traits>

namespace nalvo::atomics::detail {

enum class value_kind { generic, integral, floating, pointer };

template <class T>
inline constexpr value_kind kind_of =
    std::is_integral_v<T> && !std::is_same_v<T, bool>                    ? value_kind::integral
    : std::is_floating_point_v<T>                                        ? value_kind::floating
    : std::is_pointer_v<T> && std::is_object_v<std::remove_pointer_t<T>> ? value_kind::pointer
                                                                         : value_kind::generic;

// difference_type where std has one: integers and floating-point types count
// in T, every pointer (not only pointers to objects) in ptrdiff_t.
template <class T, bool = std::is_pointer_v<T>, value_kind = kind_of<T>>
struct difference_type_of {};
template <class T, value_kind Kind>
struct difference_type_of<T, true, Kind> {
    using difference_type = std::ptrdiff_t;
};
template <class T>
struct difference_type_of<T, false, value_kind::integral> {
    using difference_type = T;
};
template <class T>
struct difference_type_of<T, false, value_kind::floating> {
    using difference_type = T;
};

// What fetch_add / fetch_sub take: difference_type where T has them, and a
// type no argument converts to otherwise (the members are then constrained away).
struct no_operand {
    no_operand() = delete;
};
template <class T>
using arithmetic_operand = std::conditional_t<kind_of<T> == value_kind::pointer, std::ptrdiff_t,
                                              std::conditional_t<kind_of<T> == value_kind::generic, no_operand, T>>;

template <class T>
inline constexpr bool has_fetch_add = kind_of<T> != value_kind::generic;
template <class T>
inline constexpr bool has_fetch_bits = kind_of<T> == value_kind::integral;
template <class T>
inline constexpr bool has_increment = kind_of<T> == value_kind::integral || kind_of<T> == value_kind::pointer;

} // namespace nalvo::atomics::detail
