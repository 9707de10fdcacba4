// What compiles and works with std::atomic compiles and works the same with
// nalvo::atomic: volatile objects, the standard's names and deductions, and
// look-up that never reaches into the user's namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include "front_end/typed_cases.hpp"
#include "support/expect.hpp"
#include "support/typed_test.hpp"

namespace nalvo::test {
// A weak compare-exchange that should succeed fails spuriously a few times
// in a row at most; a wrong one would fail for ever. True once `attempt()`
// succeeds, false after far more failures than spurious ones explain.
template <class Attempt>
bool succeeds_within_retries(Attempt attempt) {
    for (int tries = 0; tries < 1'000'000; ++tries) {
        if (attempt()) {
            return true;
        }
    }
    return false;
}
} // namespace nalvo::test

namespace adl_trap {

// Functions with the names and shapes of the front end's internal helpers,
// for this namespace's types only. Were any call in the headers to find them
// by argument-dependent look-up, it would be ambiguous or pick a deleted
// function, and this unit would not compile.
template <class T>
concept trapped = requires { typename T::trap_tag; };
template <trapped T>
void clear_padding(T&) = delete;
template <trapped T>
bool same_value(T const&, T const&) = delete;
template <trapped T>
bool is_constant_initialisation(T const&) = delete;
template <trapped T>
void bits_of(T) = delete;
template <trapped T>
void double_word_of(T) = delete;
template <trapped T>
void word_of(T*) = delete;
template <trapped T>
void word_of(T const*) = delete;
template <trapped T>
void value_if_changed(T const*, T const&, std::memory_order) = delete;
template <trapped T>
void value_if_changed_locked(T const*, T const&, std::memory_order) = delete;
template <trapped T>
void spin_read(T const*, T const&, std::memory_order) = delete;
template <trapped T>
void wait(T const*, T, std::memory_order) = delete;
template <trapped T>
void notify(T const*, bool) = delete;
template <trapped T>
void plain(nalvo::atomic<T> const volatile*) = delete;

// One type on each path: builtins, cmpxchg16b, the lock pool.
struct s8 {
    using trap_tag = void;
    std::int32_t a, b;
};
struct s16 {
    using trap_tag = void;
    std::int64_t a, b;
};
struct s24 {
    using trap_tag = void;
    std::int64_t a, b, c;
};

// A class template that cannot be instantiated with an incomplete argument:
// look-up that looks inside holder<incomplete> fails to compile.
template <class T>
struct holder {
    T value;
};
struct incomplete;
// A value type with holder<incomplete> among its associated classes (through
// its template argument): an unqualified call or a unary & on it looks there.
template <class P>
struct boxed {
    P pointer;
    P spare;
};
// A complete pointee with holder<incomplete> among its associated classes,
// so that a pointer to it has arithmetic: every member and free function
// applies, and none may look inside holder<incomplete>.
template <class Value, class Tag>
struct tagged {
    Value value;
};
using tagged_pointer = tagged<unsigned char, holder<incomplete>>*;
// Such pointers as one value of each path: builtins (8), cmpxchg16b (16),
// the lock pool (24).
template <std::size_t N>
struct pointers {
    using trap_tag = void;
    tagged_pointer at[N];
};

} // namespace adl_trap

// Every member of each class over those types, whatever the list of members
// grows to: an explicit instantiation compiles each member whose constraints
// hold. (Clang 14 compiles the others too, and fails on them; the tests
// below call every member by name on both compilers.)
#if !defined(__clang__)
template struct nalvo::atomic<adl_trap::tagged_pointer>;
template class nalvo::atomic_ref<adl_trap::tagged_pointer>;
template class nalvo::atomic_ref<adl_trap::tagged_pointer const>;
template class nalvo::atomic_ref<adl_trap::tagged_pointer volatile>;
template struct nalvo::atomic<adl_trap::pointers<1>>;
template struct nalvo::atomic<adl_trap::pointers<2>>;
template struct nalvo::atomic<adl_trap::pointers<3>>;
template class nalvo::atomic_ref<adl_trap::pointers<1> volatile>;
template class nalvo::atomic_ref<adl_trap::pointers<2> volatile>;
template class nalvo::atomic_ref<adl_trap::pointers<3> const>;
#endif

namespace nalvo::test {
namespace {

// ---- Names and deductions, checked at compile time ---------------------------

static_assert(std::is_same_v<decltype(nalvo::atomic{5}), nalvo::atomic<int>>);
static_assert(std::is_same_v<decltype(nalvo::atomic{quad32{}}), nalvo::atomic<quad32>>);

static_assert(std::is_same_v<nalvo::atomic_int_least8_t, nalvo::atomic<std::int_least8_t>> &&
              std::is_same_v<nalvo::atomic_uint_least8_t, nalvo::atomic<std::uint_least8_t>> &&
              std::is_same_v<nalvo::atomic_int_least16_t, nalvo::atomic<std::int_least16_t>> &&
              std::is_same_v<nalvo::atomic_uint_least16_t, nalvo::atomic<std::uint_least16_t>> &&
              std::is_same_v<nalvo::atomic_int_least32_t, nalvo::atomic<std::int_least32_t>> &&
              std::is_same_v<nalvo::atomic_uint_least32_t, nalvo::atomic<std::uint_least32_t>> &&
              std::is_same_v<nalvo::atomic_int_least64_t, nalvo::atomic<std::int_least64_t>> &&
              std::is_same_v<nalvo::atomic_uint_least64_t, nalvo::atomic<std::uint_least64_t>> &&
              std::is_same_v<nalvo::atomic_int_fast8_t, nalvo::atomic<std::int_fast8_t>> &&
              std::is_same_v<nalvo::atomic_uint_fast8_t, nalvo::atomic<std::uint_fast8_t>> &&
              std::is_same_v<nalvo::atomic_int_fast16_t, nalvo::atomic<std::int_fast16_t>> &&
              std::is_same_v<nalvo::atomic_uint_fast16_t, nalvo::atomic<std::uint_fast16_t>> &&
              std::is_same_v<nalvo::atomic_int_fast32_t, nalvo::atomic<std::int_fast32_t>> &&
              std::is_same_v<nalvo::atomic_uint_fast32_t, nalvo::atomic<std::uint_fast32_t>> &&
              std::is_same_v<nalvo::atomic_int_fast64_t, nalvo::atomic<std::int_fast64_t>> &&
              std::is_same_v<nalvo::atomic_uint_fast64_t, nalvo::atomic<std::uint_fast64_t>>);

// difference_type for every pointer; arithmetic only on object pointers.
using function_pointer = void (*)();
static_assert(std::is_same_v<nalvo::atomic<void*>::difference_type, std::ptrdiff_t> &&
              std::is_same_v<nalvo::atomic<function_pointer>::difference_type, std::ptrdiff_t> &&
              std::is_same_v<nalvo::atomic_ref<void*>::difference_type, std::ptrdiff_t> &&
              std::is_same_v<nalvo::atomic_ref<function_pointer>::difference_type, std::ptrdiff_t> &&
              std::is_same_v<nalvo::atomic<int*>::difference_type, std::ptrdiff_t>);
template <class T>
concept member_fetch_add = requires(nalvo::atomic<T>& a) { a.fetch_add(1); };
static_assert(!member_fetch_add<void*> && !member_fetch_add<function_pointer> && member_fetch_add<int*>);

// The free bitwise functions take integers only, as std's; the arithmetic
// ones integers, floating-point types and object pointers.
template <class T>
concept free_bitwise = requires(nalvo::atomic<T>* a, T v) {
    nalvo::atomic_fetch_and(a, v);
    nalvo::atomic_fetch_or(a, v);
    nalvo::atomic_fetch_xor(a, v);
    nalvo::atomic_fetch_and_explicit(a, v, std::memory_order_relaxed);
    nalvo::atomic_fetch_or_explicit(a, v, std::memory_order_relaxed);
    nalvo::atomic_fetch_xor_explicit(a, v, std::memory_order_relaxed);
};
template <class T>
concept free_arithmetic = requires(nalvo::atomic<T>* a) {
    nalvo::atomic_fetch_add(a, 1);
    nalvo::atomic_fetch_sub_explicit(a, 1, std::memory_order_relaxed);
};
static_assert(free_bitwise<int> && free_bitwise<unsigned char> && free_bitwise<long long>);
static_assert(!free_bitwise<float> && !free_bitwise<double> && !free_bitwise<bool> && !free_bitwise<int*> &&
              !free_bitwise<quad32> && !free_bitwise<pair16>);
static_assert(free_arithmetic<int> && free_arithmetic<double> && free_arithmetic<int*>);
static_assert(!free_arithmetic<bool> && !free_arithmetic<void*> && !free_arithmetic<quad32>);

// C++26's reductions and floating-point extremes go to the types of their
// fetch_ forms, as members and as free functions, and return nothing.
template <class T>
concept store_arithmetic = requires(nalvo::atomic<T>& a, std::memory_order o) {
    a.store_add(1);
    a.store_sub(1, o);
    nalvo::atomic_store_add(&a, 1);
    nalvo::atomic_store_sub_explicit(&a, 1, o);
};
template <class T>
concept store_bitwise = requires(nalvo::atomic<T>& a, T v, std::memory_order o) {
    a.store_and(v);
    a.store_or(v, o);
    a.store_xor(v);
    nalvo::atomic_store_and(&a, v);
    nalvo::atomic_store_or_explicit(&a, v, o);
    nalvo::atomic_store_xor(&a, v);
};
template <class T>
concept max_min = requires(nalvo::atomic<T>& a, T v, std::memory_order o) {
    a.fetch_max(v);
    a.fetch_min(v, o);
    a.store_max(v);
    a.store_min(v, o);
    nalvo::atomic_fetch_max(&a, v);
    nalvo::atomic_store_max(&a, v);
    nalvo::atomic_store_min_explicit(&a, v, o);
};
template <class T>
concept floating_extremes = requires(nalvo::atomic<T>& a, T v, std::memory_order o) {
    a.fetch_fmaximum(v);
    a.fetch_fminimum(v, o);
    a.fetch_fmaximum_num(v);
    a.fetch_fminimum_num(v, o);
    a.store_fmaximum(v);
    a.store_fminimum(v, o);
    a.store_fmaximum_num(v);
    a.store_fminimum_num(v, o);
    nalvo::atomic_fetch_fmaximum(&a, v);
    nalvo::atomic_fetch_fminimum_num_explicit(&a, v, o);
    nalvo::atomic_store_fmaximum_num(&a, v);
    nalvo::atomic_store_fminimum_explicit(&a, v, o);
};
static_assert(store_arithmetic<int> && store_arithmetic<double> && store_arithmetic<int*> &&
              store_arithmetic<long double>);
static_assert(!store_arithmetic<bool> && !store_arithmetic<void*> && !store_arithmetic<quad32>);
static_assert(store_bitwise<char> && store_bitwise<unsigned short> && store_bitwise<long long>);
static_assert(!store_bitwise<bool> && !store_bitwise<float> && !store_bitwise<int*> && !store_bitwise<pair16>);
static_assert(max_min<signed char> && max_min<unsigned> && max_min<int*> && max_min<float> && max_min<double> &&
              max_min<long double>);
static_assert(!max_min<bool> && !max_min<void*> && !max_min<function_pointer> && !max_min<quad32>);
static_assert(floating_extremes<float> && floating_extremes<double> && floating_extremes<long double>);
static_assert(!floating_extremes<int> && !floating_extremes<int*> && !floating_extremes<bool> &&
              !floating_extremes<pair16>);
static_assert(std::is_void_v<decltype(std::declval<nalvo::atomic<int>&>().store_add(1))> &&
              std::is_void_v<decltype(std::declval<nalvo::atomic_ref<double>&>().store_fmaximum(1.0))> &&
              std::is_void_v<decltype(nalvo::atomic_store_xor(std::declval<nalvo::atomic<char>*>(), 'x'))>);
// atomic_ref<const T> has none of them: they write.
template <class Ref>
concept ref_store_add = requires(Ref r) { r.store_add(1); };
template <class Ref>
concept ref_fetch_fmaximum = requires(Ref r) { r.fetch_fmaximum(1.0); };
static_assert(ref_store_add<nalvo::atomic_ref<int>> && !ref_store_add<nalvo::atomic_ref<int const>> &&
              ref_fetch_fmaximum<nalvo::atomic_ref<double>> && !ref_fetch_fmaximum<nalvo::atomic_ref<double const>>);

// The waits that return the value: T, or std::optional<T> for the timed
// forms; a predicate must take a T and give something that converts to bool.
static_assert(
    std::is_same_v<decltype(std::declval<nalvo::atomic<quad32> const&>().wait_value(quad32{})), quad32> &&
    std::is_same_v<decltype(std::declval<nalvo::atomic_ref<int const>&>().wait_value_for(1, std::chrono::seconds(1))),
                   std::optional<int>> &&
    std::is_same_v<decltype(nalvo::atomic_wait_with_predicate_until(
                       std::declval<nalvo::atomic<int>*>(), [](int) { return true; },
                       std::chrono::system_clock::now())),
                   std::optional<int>>);
template <class Pred>
concept waits_with = requires(nalvo::atomic<int>& a, Pred p) { a.wait_with_predicate(p); };
static_assert(waits_with<bool (*)(int)> && waits_with<int (*)(long)> && !waits_with<bool (*)(int*)> &&
              !waits_with<void (*)(int)> && !waits_with<int>);

// ---- One member set: atomic<T> and atomic_ref<T> offer the same members ------

// Each member of atomic<T>, called on `x`, with `v` a T, `e` a T lvalue,
// `o` an order and `accept` a predicate on T. Applied to an atomic<T> and to an atomic_ref<T> with the same
// qualifiers, each must compile for both or for neither.
// (As written: clang-format would indent each line of the list further than the last.)
// clang-format off
#define NALVO_EACH_MEMBER(X)                                                                                      \
    X(x.is_lock_free()) X(x.store(v)) X(x.store(v, o)) X(x = v) X(x.load()) X(x.load(o)) X(static_cast<T>(x))   \
    X(x.exchange(v)) X(x.exchange(v, o)) X(x.compare_exchange_weak(e, v)) X(x.compare_exchange_weak(e, v, o))    \
    X(x.compare_exchange_weak(e, v, o, o)) X(x.compare_exchange_strong(e, v))                                    \
    X(x.compare_exchange_strong(e, v, o)) X(x.compare_exchange_strong(e, v, o, o)) X(x.fetch_add(1))             \
    X(x.fetch_add(1, o)) X(x.fetch_sub(1)) X(x.fetch_sub(1, o)) X(x.fetch_and(v)) X(x.fetch_and(v, o))           \
    X(x.fetch_or(v)) X(x.fetch_or(v, o)) X(x.fetch_xor(v)) X(x.fetch_xor(v, o)) X(x.fetch_max(v))                \
    X(x.fetch_max(v, o)) X(x.fetch_min(v)) X(x.fetch_min(v, o)) X(x++) X(x--) X(++x) X(--x) X(x += 1) X(x -= 1)  \
    X(x &= v) X(x |= v) X(x ^= v) X(x.wait(v)) X(x.wait(v, o)) X(x.wait_for(v, std::chrono::milliseconds(1)))   \
    X(x.wait_for(v, std::chrono::milliseconds(1), o)) X(x.wait_until(v, std::chrono::steady_clock::now()))       \
    X(x.wait_until(v, std::chrono::steady_clock::now(), o))                                                      \
    X(x.store_add(1)) X(x.store_add(1, o)) X(x.store_sub(1)) X(x.store_sub(1, o)) X(x.store_and(v))              \
    X(x.store_and(v, o)) X(x.store_or(v)) X(x.store_or(v, o)) X(x.store_xor(v)) X(x.store_xor(v, o))             \
    X(x.store_max(v)) X(x.store_max(v, o)) X(x.store_min(v)) X(x.store_min(v, o))                                \
    X(x.fetch_fmaximum(v)) X(x.fetch_fmaximum(v, o)) X(x.fetch_fminimum(v)) X(x.fetch_fminimum(v, o))            \
    X(x.fetch_fmaximum_num(v)) X(x.fetch_fmaximum_num(v, o)) X(x.fetch_fminimum_num(v))                          \
    X(x.fetch_fminimum_num(v, o)) X(x.store_fmaximum(v)) X(x.store_fmaximum(v, o)) X(x.store_fminimum(v))        \
    X(x.store_fminimum(v, o)) X(x.store_fmaximum_num(v)) X(x.store_fmaximum_num(v, o))                           \
    X(x.store_fminimum_num(v)) X(x.store_fminimum_num(v, o)) X(x.wait_value(v)) X(x.wait_value(v, o))            \
    X(x.wait_value_for(v, std::chrono::milliseconds(1))) X(x.wait_value_for(v, std::chrono::milliseconds(1), o)) \
    X(x.wait_value_until(v, std::chrono::steady_clock::now()))                                                   \
    X(x.wait_value_until(v, std::chrono::steady_clock::now(), o))                                                \
    X(x.wait_with_predicate(accept)) X(x.wait_with_predicate(accept, o))                                         \
    X(x.wait_with_predicate_for(accept, std::chrono::milliseconds(1)))                                           \
    X(x.wait_with_predicate_for(accept, std::chrono::milliseconds(1), o))                                        \
    X(x.wait_with_predicate_until(accept, std::chrono::steady_clock::now()))                                     \
    X(x.wait_with_predicate_until(accept, std::chrono::steady_clock::now(), o))                                  \
    X(typename std::remove_cvref_t<decltype(x)>::difference_type) X(std::remove_cvref_t<decltype(x)>::is_always_lock_free)
// clang-format on

#define NALVO_SAME_MEMBER(expression)                                                                   \
    static_assert(                                                                                      \
        requires(Atomic x, T v, T& e, std::memory_order o, bool (*accept)(T const&)) { expression; } == \
            requires(Ref x, T v, T& e, std::memory_order o, bool (*accept)(T const&)) { expression; },  \
        "atomic and atomic_ref differ in " #expression);

// `Atomic` (a reference to an atomic<T>) and `Ref` (an atomic_ref) offer the same members.
template <class T, class Atomic, class Ref>
constexpr bool same_members() {
    NALVO_EACH_MEMBER(NALVO_SAME_MEMBER)
    static_assert(std::is_same_v<typename std::remove_cvref_t<Atomic>::value_type, typename Ref::value_type>);
    return true;
}
#undef NALVO_SAME_MEMBER
#undef NALVO_EACH_MEMBER

// For each T: a plain atomic and atomic_ref<T>; a const atomic and
// atomic_ref<const T> (the notifies aside, which atomic_ref<const T> keeps);
// for lock-free T, a volatile atomic and atomic_ref<volatile T>.
template <class... T>
struct member_sets_agree {
    template <class U>
    static constexpr bool agree() {
        (void)same_members<U, nalvo::atomic<U>&, nalvo::atomic_ref<U>>();
        (void)same_members<U, nalvo::atomic<U> const&, nalvo::atomic_ref<U const>>();
        if constexpr (nalvo::atomic<U>::is_always_lock_free) {
            (void)same_members<U, nalvo::atomic<U> volatile&, nalvo::atomic_ref<U volatile>>();
        }
        return true;
    }
    static constexpr bool value = (agree<T>() && ...);
};
template <class T>
struct every_type : std::true_type {};
static_assert(select<every_type, member_sets_agree>::value && member_sets_agree<bool, unsigned char, void*>::value);

// ---- volatile objects ---------------------------------------------------------

template <class T>
class VolatileObject : public ::testing::Test {};
using volatile_types = select<in_suite<suite::mechanisms>::keep, ::testing::Types>;
NALVO_TYPED_TEST_SUITE(VolatileObject, volatile_types, type_names);

// C++20 deprecates the volatile members of a pool-locked atomic, but they
// must still work.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
NALVO_TYPED_TEST(VolatileObject, EveryMemberAndFreeFunctionWorks) {
    using T = TypeParam;
    using V = values<T>;
    nalvo::atomic<T> volatile a{V::make(1)};
    NALVO_EXPECT_EQ(a.is_lock_free(), V::lock_free);
    NALVO_EXPECT_EQ(nalvo::atomic_is_lock_free(&a), V::lock_free);
    a.store(V::make(2), std::memory_order_release);
    NALVO_EXPECT_EQ(a.load(std::memory_order_acquire), V::make(2));
    NALVO_EXPECT_EQ(static_cast<T>(a), V::make(2));
    NALVO_EXPECT_EQ(a.exchange(V::make(3)), V::make(2));
    T expected = V::make(9);
    NALVO_EXPECT_FALSE(a.compare_exchange_strong(expected, V::make(4)));
    NALVO_EXPECT_EQ(expected, V::make(3));
    NALVO_EXPECT_TRUE(
        a.compare_exchange_strong(expected, V::make(4), std::memory_order_acq_rel, std::memory_order_acquire));
    NALVO_EXPECT_TRUE(
        nalvo::test::succeeds_within_retries([&] { return a.compare_exchange_weak(expected, V::make(5)); }));
    expected = V::make(5);
    NALVO_EXPECT_TRUE(nalvo::test::succeeds_within_retries([&] {
        return a.compare_exchange_weak(expected, V::make(6), std::memory_order_acq_rel, std::memory_order_relaxed);
    }));
    NALVO_EXPECT_EQ(a = V::make(7), V::make(7));
    NALVO_EXPECT_EQ(a.load(), V::make(7));

    nalvo::atomic_store(&a, V::make(8));
    NALVO_EXPECT_EQ(nalvo::atomic_load(&a), V::make(8));
    NALVO_EXPECT_EQ(nalvo::atomic_exchange_explicit(&a, V::make(9), std::memory_order_acq_rel), V::make(8));
    expected = V::make(9);
    NALVO_EXPECT_TRUE(nalvo::atomic_compare_exchange_strong(&a, &expected, V::make(10)));
    NALVO_EXPECT_EQ(nalvo::atomic_load_explicit(&a, std::memory_order_relaxed), V::make(10));

    // The value differs from `old`: returns at once.
    a.wait(V::make(1));
    nalvo::atomic_wait(&a, V::make(1));
    a.notify_one();
    a.notify_all();
    nalvo::atomic_notify_all(&a);
}
#pragma GCC diagnostic pop

TEST(VolatileObject, ArithmeticMembersAndTheFlag) {
    nalvo::atomic<int> volatile i{1};
    NALVO_EXPECT_EQ(i.fetch_add(2), 1);
    NALVO_EXPECT_EQ(i++, 3);
    NALVO_EXPECT_EQ(++i, 5);
    NALVO_EXPECT_EQ(i -= 2, 3);
    NALVO_EXPECT_EQ(i |= 4, 7);
    NALVO_EXPECT_EQ(i &= 6, 6);
    NALVO_EXPECT_EQ(i ^= 5, 3);
    NALVO_EXPECT_EQ(nalvo::atomic_fetch_add(&i, 1), 3);
    NALVO_EXPECT_EQ(nalvo::atomic_fetch_xor_explicit(&i, 1, std::memory_order_relaxed), 4);
    NALVO_EXPECT_EQ(i.load(), 5);

    long long items[4] = {};
    nalvo::atomic<long long*> volatile p{items};
    NALVO_EXPECT_EQ(p.fetch_add(2), items);
    NALVO_EXPECT_EQ(--p, items + 1);
    NALVO_EXPECT_EQ(nalvo::atomic_fetch_sub(&p, 1), items + 1);

    nalvo::atomic<double> volatile d{1.0};
    NALVO_EXPECT_EQ(d.fetch_add(0.5), 1.0);
    NALVO_EXPECT_EQ(d -= 1.0, 0.5);

    nalvo::atomic_flag volatile f;
    NALVO_EXPECT_FALSE(f.test_and_set());
    NALVO_EXPECT_TRUE(nalvo::atomic_flag_test(&f));
    f.wait(false);
    f.notify_all();
    nalvo::atomic_flag_clear(&f);
    NALVO_EXPECT_FALSE(f.test());
}

TEST(FlagInit, AtomicFlagInitIsClear) {
    nalvo::atomic_flag f = ATOMIC_FLAG_INIT;
    NALVO_EXPECT_FALSE(f.test());
    NALVO_EXPECT_FALSE(f.test_and_set());
    NALVO_EXPECT_TRUE(f.test());
}

// ---- Look-up that stays in the library ------------------------------------------

// Helpers of this file are called as (name)(...), and operators of atomic<T>
// through their names (x.operator++()): a call or an operator expression with
// an argument of the user's type looks in its associated classes by the
// language's own rule, with std::atomic as with ours.

// Equal bytes, without an == that look-up could take from T's namespace.
template <class T>
bool same_bytes(T const& x, T const& y) {
    return std::memcmp(std::addressof(x), std::addressof(y), sizeof(T)) == 0;
}

// Every member that `x` offers (an atomic<T> or atomic_ref<T>, of any
// qualifiers), from `a` back to `a`. For pointers, b is a + 1. The volatile
// members of a pool-locked atomic are deprecated, and must work.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
template <class T, class X>
void every_member(X& x, T const a, T const b) {
    auto const acquire = std::memory_order_acquire;
    auto const acq_rel = std::memory_order_acq_rel;
    auto const later = [] { return std::chrono::steady_clock::now() + std::chrono::hours(1); };
    NALVO_EXPECT_TRUE(x.is_lock_free() == std::remove_cvref_t<X>::is_always_lock_free);
    NALVO_EXPECT_TRUE((same_bytes)(x.load(), a));
    NALVO_EXPECT_TRUE((same_bytes)(x.load(acquire), a));
    NALVO_EXPECT_TRUE((same_bytes)(x.operator T(), a));
    x.wait(b); // holds a: returns at once
    x.wait(b, acquire);
    NALVO_EXPECT_TRUE(x.wait_for(b, std::chrono::hours(1)));
    NALVO_EXPECT_TRUE(x.wait_for(b, std::chrono::hours(1), acquire));
    NALVO_EXPECT_TRUE(x.wait_until(b, later()));
    NALVO_EXPECT_TRUE(x.wait_until(b, later(), acquire));
    NALVO_EXPECT_FALSE(x.wait_for(a, std::chrono::milliseconds(1)));
    if constexpr (requires { x.notify_one(); }) {
        x.notify_one();
        x.notify_all();
    }
    if constexpr (requires { x.store(a); }) {
        x.store(b);
        x.store(a, std::memory_order_release);
        NALVO_EXPECT_TRUE((same_bytes)(x.operator=(b), b));
        NALVO_EXPECT_TRUE((same_bytes)(x.exchange(a), b));
        NALVO_EXPECT_TRUE((same_bytes)(x.exchange(b, acq_rel), a));
        T expected = a;
        NALVO_EXPECT_FALSE(x.compare_exchange_strong(expected, a));
        NALVO_EXPECT_TRUE((same_bytes)(expected, b));
        NALVO_EXPECT_TRUE(x.compare_exchange_strong(expected, a, acq_rel));
        expected = b;
        NALVO_EXPECT_FALSE(x.compare_exchange_strong(expected, a, acq_rel, acquire));
        NALVO_EXPECT_TRUE(x.compare_exchange_strong(expected, b, acq_rel, acquire));
        NALVO_EXPECT_TRUE(nalvo::test::succeeds_within_retries([&] {
            expected = b;
            return x.compare_exchange_weak(expected, a);
        }));
        NALVO_EXPECT_TRUE(nalvo::test::succeeds_within_retries([&] {
            expected = a;
            return x.compare_exchange_weak(expected, b, acq_rel);
        }));
        NALVO_EXPECT_TRUE(nalvo::test::succeeds_within_retries([&] {
            expected = b;
            return x.compare_exchange_weak(expected, a, acq_rel, acquire);
        }));
        NALVO_EXPECT_TRUE((same_bytes)(x.load(), a));
    }
    if constexpr (requires { x.fetch_add(1); }) {
        NALVO_EXPECT_TRUE(x.fetch_add(1) == a);
        NALVO_EXPECT_TRUE(x.fetch_sub(1, acq_rel) == b);
        NALVO_EXPECT_TRUE(x.fetch_add(1, acq_rel) == a);
        NALVO_EXPECT_TRUE(x.fetch_sub(1) == b);
        NALVO_EXPECT_TRUE(x.operator++() == b);
        NALVO_EXPECT_TRUE(x.operator--(0) == b);
        NALVO_EXPECT_TRUE(x.operator++(0) == a);
        NALVO_EXPECT_TRUE(x.operator--() == a);
        NALVO_EXPECT_TRUE(x.operator+=(1) == b);
        NALVO_EXPECT_TRUE(x.operator-=(1) == a);
        NALVO_EXPECT_TRUE(x.fetch_max(b) == a);
        NALVO_EXPECT_TRUE(x.fetch_min(a, acq_rel) == b);
        NALVO_EXPECT_TRUE(x.fetch_max(b, acq_rel) == a);
        NALVO_EXPECT_TRUE(x.fetch_min(a) == b);
        NALVO_EXPECT_TRUE(x.load() == a);
    }
}
#pragma GCC diagnostic pop

// Every free function on `object`, from `a` back to `a`. For pointers, b is a + 1.
template <class T>
void every_free_function(nalvo::atomic<T>& object, T const a, T const b) {
    auto const acquire = std::memory_order_acquire;
    auto const acq_rel = std::memory_order_acq_rel;
    auto const later = [] { return std::chrono::steady_clock::now() + std::chrono::hours(1); };
    auto* const p = std::addressof(object);
    NALVO_EXPECT_TRUE(nalvo::atomic_is_lock_free(p) == nalvo::atomic<T>::is_always_lock_free);
    nalvo::atomic_init(p, b);
    nalvo::atomic_store(p, a);
    nalvo::atomic_store_explicit(p, b, std::memory_order_release);
    NALVO_EXPECT_TRUE((same_bytes)(nalvo::atomic_load(p), b));
    NALVO_EXPECT_TRUE((same_bytes)(nalvo::atomic_load_explicit(p, acquire), b));
    NALVO_EXPECT_TRUE((same_bytes)(nalvo::atomic_exchange(p, a), b));
    NALVO_EXPECT_TRUE((same_bytes)(nalvo::atomic_exchange_explicit(p, b, acq_rel), a));
    T expected = a;
    NALVO_EXPECT_FALSE(nalvo::atomic_compare_exchange_strong(p, std::addressof(expected), a));
    NALVO_EXPECT_TRUE(nalvo::atomic_compare_exchange_strong(p, std::addressof(expected), a));
    expected = b;
    NALVO_EXPECT_FALSE(
        nalvo::atomic_compare_exchange_strong_explicit(p, std::addressof(expected), b, acq_rel, acquire));
    NALVO_EXPECT_TRUE(nalvo::atomic_compare_exchange_strong_explicit(p, std::addressof(expected), b, acq_rel, acquire));
    NALVO_EXPECT_TRUE(nalvo::test::succeeds_within_retries([&] {
        expected = b;
        return nalvo::atomic_compare_exchange_weak(p, std::addressof(expected), a);
    }));
    NALVO_EXPECT_TRUE(nalvo::test::succeeds_within_retries([&] {
        expected = a;
        return nalvo::atomic_compare_exchange_weak_explicit(p, std::addressof(expected), b, acq_rel, acquire);
    }));
    NALVO_EXPECT_TRUE((same_bytes)(nalvo::atomic_exchange(p, a), b));
    if constexpr (std::is_pointer_v<T>) {
        NALVO_EXPECT_TRUE(nalvo::atomic_fetch_add(p, 1) == a);
        NALVO_EXPECT_TRUE(nalvo::atomic_fetch_sub_explicit(p, 1, acq_rel) == b);
        NALVO_EXPECT_TRUE(nalvo::atomic_fetch_add_explicit(p, 1, acq_rel) == a);
        NALVO_EXPECT_TRUE(nalvo::atomic_fetch_sub(p, 1) == b);
        NALVO_EXPECT_TRUE(nalvo::atomic_fetch_max(p, b) == a);
        NALVO_EXPECT_TRUE(nalvo::atomic_fetch_min_explicit(p, a, acq_rel) == b);
        NALVO_EXPECT_TRUE(nalvo::atomic_fetch_max_explicit(p, b, acq_rel) == a);
        NALVO_EXPECT_TRUE(nalvo::atomic_fetch_min(p, a) == b);
    }
    nalvo::atomic_wait(p, b); // holds a: returns at once
    nalvo::atomic_wait_explicit(p, b, acquire);
    NALVO_EXPECT_TRUE(nalvo::atomic_wait_for(p, b, std::chrono::hours(1)));
    NALVO_EXPECT_TRUE(nalvo::atomic_wait_for_explicit(p, b, std::chrono::hours(1), acquire));
    NALVO_EXPECT_TRUE(nalvo::atomic_wait_until(p, b, later()));
    NALVO_EXPECT_TRUE(nalvo::atomic_wait_until_explicit(p, b, later(), acquire));
    nalvo::atomic_notify_one(p);
    nalvo::atomic_notify_all(p);
    NALVO_EXPECT_TRUE((same_bytes)(object.load(), a));
}

// Every member and free function for T, through atomic<T> (plain, const and
// volatile) and atomic_ref<T> (to T, const T and, where lock-free, volatile T).
template <class T>
void use_every_path(T a, T b) {
    nalvo::atomic<T> object{a};
    (every_member)(object, a, b);
    (every_member)(std::as_const(object), a, b);
    nalvo::atomic<T> volatile& volatile_object = object;
    (every_member)(volatile_object, a, b);
    (every_free_function)(object, a, b);

    alignas(nalvo::atomic_ref<T>::required_alignment) T plain = a;
    nalvo::atomic_ref<T> ref(plain);
    (every_member)(ref, a, b);
    nalvo::atomic_ref<T const> const_ref(plain);
    (every_member)(const_ref, a, b);
    if constexpr (nalvo::atomic<T>::is_always_lock_free) {
        nalvo::atomic_ref<T volatile> volatile_ref(plain);
        (every_member)(volatile_ref, a, b);
    }
}

TEST(ArgumentDependentLookup, NeverReachesTheUsersNamespace) {
    use_every_path(adl_trap::s8{1, 2}, adl_trap::s8{3, 4});
    use_every_path(adl_trap::s16{1, 2}, adl_trap::s16{3, 4});
    use_every_path(adl_trap::s24{1, 2, 3}, adl_trap::s24{4, 5, 6});
    using pointee = adl_trap::holder<adl_trap::incomplete>*;
    alignas(8) static unsigned char storage[8];
    auto* const other = reinterpret_cast<pointee>(storage);
    (use_every_path)(adl_trap::boxed<pointee>{nullptr, nullptr},
                     adl_trap::boxed<pointee>{other, nullptr}); // () : no look-up by argument here either
}

// A pointer whose pointee has holder<incomplete> for a template argument,
// alone (with arithmetic) and in a value of each path.
TEST(ArgumentDependentLookup, InstantiatesNothingOfAPointeesTemplateArguments) {
    static std::remove_pointer_t<adl_trap::tagged_pointer> targets[2];
    adl_trap::tagged_pointer const a = targets;
    adl_trap::tagged_pointer const b = targets + 1;
    (use_every_path)(a, b);
    (use_every_path)(adl_trap::pointers<1>{{a}}, adl_trap::pointers<1>{{b}});
    (use_every_path)(adl_trap::pointers<2>{{a, b}}, adl_trap::pointers<2>{{b, a}});
    (use_every_path)(adl_trap::pointers<3>{{a, b, a}}, adl_trap::pointers<3>{{b, a, b}});
}

TEST(ArgumentDependentLookup, InstantiatesNothingOfAPointersPointee) {
    using pointer = adl_trap::holder<adl_trap::incomplete>*;
    alignas(8) static unsigned char storage[8];
    auto* const other = reinterpret_cast<pointer>(storage);
    nalvo::atomic<pointer> object{nullptr};
    // (Comparisons, not EXPECT_EQ: the test framework's printing would look
    // inside the pointee.)
    pointer expected = object.exchange(other);
    NALVO_EXPECT_TRUE(expected == nullptr);
    NALVO_EXPECT_FALSE(object.compare_exchange_strong(expected, nullptr));
    NALVO_EXPECT_TRUE(object.compare_exchange_strong(expected, nullptr));
    object.wait(other);
    object.notify_one();
    // std::addressof: a plain & looks for operator& in the pointee, with
    // std::atomic as with ours.
    NALVO_EXPECT_TRUE(nalvo::atomic_load(std::addressof(object)) == nullptr);
    pointer plain = other;
    nalvo::atomic_ref<pointer> ref(plain);
    NALVO_EXPECT_TRUE(ref.load() == other);
    ref.store(nullptr);
    ref.notify_all();
}

} // namespace
} // namespace nalvo::test
