// Telling a constant initialiser from a run-time one, in a constructor that
// must stay usable for constant initialisation.
#pragma once

#include <type_traits>

namespace nalvo::atomics::detail {

// True while a constant initialiser is being evaluated at compile time; then
// the value's padding needs no clearing (see atomic's constructor).
// GCC 12 gives up constant initialisation of a variable that is neither
// constexpr nor constinit as soon as its constructor asks
// std::is_constant_evaluated(); __builtin_constant_p is constant-evaluated
// there instead (true for a constant argument). At run time it is true only
// where the compiler folded the whole initialiser to a constant.
template <class T>
constexpr bool is_constant_initialisation(T const& value) noexcept {
#if defined(__clang__)
    (void)value;
    return std::is_constant_evaluated();
#else
    return __builtin_constant_p(value);
#endif
}

} // namespace nalvo::atomics::detail
