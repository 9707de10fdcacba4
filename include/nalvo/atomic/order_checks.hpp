// Which memory orders each operation takes, and the checks that reject the
// others. A load, atomic_flag::test, a wait and the failure of a
// compare-exchange take relaxed, consume, acquire or seq_cst; a store and
// atomic_flag::clear take relaxed, release or seq_cst (C++20
// [atomics.types.operations], [atomics.flag]; since C++17 the failure order
// need not be weaker than the success order). Exchange, fetch_*,
// test_and_set and the success of a compare-exchange take any order.
//
// An order that the operation does not take is rejected:
//  - at compile time, where the order is a constant: an error, not a
//    warning, because the call is undefined behaviour whenever it runs, and
//    the error cannot be lost in a build log. With Clang, the attribute
//    NALVO_ATOMIC_<kind>_ORDER(order) on each member and free function that
//    takes such an order: the front end checks the argument at the user's
//    call, at every optimisation level. With GCC, check_order() in
//    operations<T>, which every member but the waits reaches, and at the
//    top of each wait member (the wait it calls is not inlined): once the
//    optimiser has inlined the member into the caller and the order is a
//    constant, a call to a function declared with the error attribute
//    remains, and GCC's notes "inlined from ... at <file>:<line>" name the
//    caller's line. GCC needs optimisation for it (-O1 and above, -Os where
//    it inlines the member): at -O0 and -Og it sees no constant.
//  - at run time, under NALVO_ASSERTIONS (defined by the user, for every unit
//    of the program: units built with and without it hold different copies
//    of the same inline functions): it aborts with the message that the
//    compile-time error shows. Without NALVO_ASSERTIONS it compiles to
//    nothing.
#pragma once

#include <atomic>

#if defined(NALVO_ASSERTIONS)
#include "nalvo/atomic/fatal.hpp"
#endif

// What each kind of operation is called in the messages, with the orders it takes.
#define NALVO_ATOMIC_ORDER_USE_load "a load, which takes relaxed, consume, acquire or seq_cst"
#define NALVO_ATOMIC_ORDER_USE_store "a store, which takes relaxed, release or seq_cst"
#define NALVO_ATOMIC_ORDER_USE_failure \
    "the failure of a compare-exchange, which takes relaxed, consume, acquire or seq_cst"
#define NALVO_ATOMIC_ORDER_USE_wait "a wait, which takes relaxed, consume, acquire or seq_cst"
#define NALVO_ATOMIC_ORDER_USES(X) X(load) X(store) X(failure) X(wait)
// The message for an order `name` (a string) that `use` does not take.
#define NALVO_ATOMIC_ORDER_MESSAGE_HEAD(name) "nalvo: " name " is not a valid order for "
#define NALVO_ATOMIC_ORDER_MESSAGE(name, use) NALVO_ATOMIC_ORDER_MESSAGE_HEAD(name) NALVO_ATOMIC_ORDER_USE_##use
// F(a, b, name) for each std::memory_order_<name>, in the order of their values.
#define NALVO_ATOMIC_FOR_EACH_ORDER(F, a, b) \
    F(a, b, relaxed) F(a, b, consume) F(a, b, acquire) F(a, b, release) F(a, b, acq_rel) F(a, b, seq_cst)

namespace nalvo::atomics::detail {

enum class order_use : unsigned char {
#define NALVO_ATOMIC_ENUMERATOR(use) use,
    NALVO_ATOMIC_ORDER_USES(NALVO_ATOMIC_ENUMERATOR)
#undef NALVO_ATOMIC_ENUMERATOR
};

// Whether `use` takes `order`: the rule in the comment at the top, stated
// once; every check below asks it.
constexpr bool takes_order(order_use use, std::memory_order order) noexcept {
    switch (order) {
    case std::memory_order_relaxed:
    case std::memory_order_seq_cst: return true;
    case std::memory_order_consume:
    case std::memory_order_acquire: return use != order_use::store;
    case std::memory_order_release: return use == order_use::store;
    default: return false; // acq_rel is for read-modify-writes only; anything else is no order
    }
}

// Whether `order` is `name` and `use` does not take it.
constexpr bool rejects(order_use use, std::memory_order order, std::memory_order name) noexcept {
    return order == name && !detail::takes_order(use, name);
}
// Whether `order` is one of std::memory_order's six values.
constexpr bool is_order(std::memory_order order) noexcept {
    return static_cast<int>(order) >= 0 && static_cast<int>(order) <= 5;
}

} // namespace nalvo::atomics::detail

// Clang's attributes: one for each named order, so that the message names
// it, and one for values outside std::memory_order. -Wpedantic calls
// diagnose_if "a clang extension" (-Wgcc-compat) where it is declared, in
// these headers, for each user who includes them: hence the pragmas.
#if defined(__clang__)
#define NALVO_ATOMIC_REJECT_NAMED_ORDER(use, order, name)                                                             \
    __attribute__((diagnose_if(                                                                                       \
        ::nalvo::atomics::detail::rejects(::nalvo::atomics::detail::order_use::use, order, std::memory_order_##name), \
        NALVO_ATOMIC_ORDER_MESSAGE("memory_order_" #name, use), "error")))
#define NALVO_ATOMIC_REJECT_NON_ORDER(use, order)                          \
    __attribute__((diagnose_if(!::nalvo::atomics::detail::is_order(order), \
                               NALVO_ATOMIC_ORDER_MESSAGE("a value outside std::memory_order", use), "error")))
#define NALVO_ATOMIC_ORDER_ATTRIBUTES(use, order)                                         \
    _Pragma("clang diagnostic push") _Pragma("clang diagnostic ignored \"-Wgcc-compat\"") \
        NALVO_ATOMIC_FOR_EACH_ORDER(NALVO_ATOMIC_REJECT_NAMED_ORDER, use, order)          \
            NALVO_ATOMIC_REJECT_NON_ORDER(use, order) _Pragma("clang diagnostic pop")
#else
#define NALVO_ATOMIC_ORDER_ATTRIBUTES(use, order)
#endif

// Placed after the declarator (after the requires-clause, if any) of each
// function that takes `order` for that kind of operation.
#define NALVO_ATOMIC_LOAD_ORDER(order) NALVO_ATOMIC_ORDER_ATTRIBUTES(load, order)
#define NALVO_ATOMIC_STORE_ORDER(order) NALVO_ATOMIC_ORDER_ATTRIBUTES(store, order)
#define NALVO_ATOMIC_FAILURE_ORDER(order) NALVO_ATOMIC_ORDER_ATTRIBUTES(failure, order)
#define NALVO_ATOMIC_WAIT_ORDER(order) NALVO_ATOMIC_ORDER_ATTRIBUTES(wait, order)

namespace nalvo::atomics::detail {

#if defined(__GNUC__) && !defined(__clang__) && defined(__OPTIMIZE__)
// Never defined: a call that survives optimisation is the compile-time
// error; one for each use and order, so that the message names both.
#define NALVO_ATOMIC_ORDER_ERROR(use, unused, name) \
    [[gnu::error(NALVO_ATOMIC_ORDER_MESSAGE("memory_order_" #name, use))]] void use##_with_##name() noexcept;
#define NALVO_ATOMIC_ORDER_ERRORS(use)                            \
    NALVO_ATOMIC_FOR_EACH_ORDER(NALVO_ATOMIC_ORDER_ERROR, use, ~) \
    [[gnu::error(                                                 \
        NALVO_ATOMIC_ORDER_MESSAGE("a value outside std::memory_order", use))]] void use##_with_non_order() noexcept;
NALVO_ATOMIC_ORDER_USES(NALVO_ATOMIC_ORDER_ERRORS)
#undef NALVO_ATOMIC_ORDER_ERRORS
#undef NALVO_ATOMIC_ORDER_ERROR

// REQUIRES: !takes_order(Use, order), with `order` a constant.
template <order_use Use>
[[gnu::always_inline]] inline void reject_constant_order(std::memory_order order) noexcept {
#define NALVO_ATOMIC_ORDER_CASE(use, unused, name)                    \
    if (Use == order_use::use && order == std::memory_order_##name) { \
        return detail::use##_with_##name();                           \
    }
#define NALVO_ATOMIC_ORDER_CASES(use)                            \
    NALVO_ATOMIC_FOR_EACH_ORDER(NALVO_ATOMIC_ORDER_CASE, use, ~) \
    if (Use == order_use::use) {                                 \
        return detail::use##_with_non_order();                   \
    }
    NALVO_ATOMIC_ORDER_USES(NALVO_ATOMIC_ORDER_CASES)
#undef NALVO_ATOMIC_ORDER_CASES
#undef NALVO_ATOMIC_ORDER_CASE
}
#endif

#if defined(NALVO_ASSERTIONS)
// The words for `use` in the message, as the compile-time errors have them.
// (Switches, not arrays: a static array in an inline function would be
// data of every module that calls it.)
constexpr char const* use_words(order_use use) noexcept {
    switch (use) {
#define NALVO_ATOMIC_USE_CASE(use) \
    case order_use::use: return NALVO_ATOMIC_ORDER_USE_##use;
        NALVO_ATOMIC_ORDER_USES(NALVO_ATOMIC_USE_CASE)
#undef NALVO_ATOMIC_USE_CASE
    }
    return "";
}
// "acquire" for memory_order_acquire; null for a value outside std::memory_order.
constexpr char const* order_name(std::memory_order order) noexcept {
    switch (order) {
#define NALVO_ATOMIC_NAME_CASE(unused, unused_too, name) \
    case std::memory_order_##name: return #name;
        NALVO_ATOMIC_FOR_EACH_ORDER(NALVO_ATOMIC_NAME_CASE, ~, ~)
#undef NALVO_ATOMIC_NAME_CASE
    default: return nullptr;
    }
}

// The abort of the run-time check (fatal is out of line and cold).
[[noreturn]] inline void invalid_order(order_use use, std::memory_order order) noexcept {
    if (char const* const name = detail::order_name(order)) {
        detail::fatal(NALVO_ATOMIC_ORDER_MESSAGE_HEAD("memory_order_%s") "%s\n", name, detail::use_words(use));
    }
    detail::fatal(NALVO_ATOMIC_ORDER_MESSAGE_HEAD("a value outside std::memory_order (%d)") "%s\n",
                  static_cast<int>(order), detail::use_words(use));
}
#endif

// Rejects an order that `Use` does not take: at compile time where GCC's
// optimiser sees a constant (Clang's attributes catch constants at the call
// instead), at run time under NALVO_ASSERTIONS; nothing otherwise.
template <order_use Use>
[[gnu::always_inline]] constexpr void check_order(std::memory_order order) noexcept {
#if defined(__GNUC__) && !defined(__clang__) && defined(__OPTIMIZE__)
    if (__builtin_constant_p(order) && !detail::takes_order(Use, order)) {
        detail::reject_constant_order<Use>(order);
    }
#endif
#if defined(NALVO_ASSERTIONS)
    if (!detail::takes_order(Use, order)) [[unlikely]] {
        detail::invalid_order(Use, order);
    }
#else
    (void)order;
#endif
}

} // namespace nalvo::atomics::detail
