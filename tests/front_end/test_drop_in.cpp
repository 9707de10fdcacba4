// What compiles and works with std::atomic compiles and works the same with
// nalvo::atomic: volatile objects, the standard's names and deductions, and
// look-up that never reaches into the user's namespaces.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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
bool still_holds(T const*, T const&, std::memory_order) = delete;
template <trapped T>
bool still_holds_locked(T const*, T const&, std::memory_order) = delete;
template <trapped T>
bool may_still_hold(T const*, T const&, std::memory_order) = delete;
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

} // namespace adl_trap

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

// ---- One member set: atomic<T> and atomic_ref<T> offer the same members ------

// Each member of atomic<T>, called on `x`, with `v` a T, `e` a T lvalue and
// `o` an order. Applied to an atomic<T> and to an atomic_ref<T> with the same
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
    X(typename std::remove_cvref_t<decltype(x)>::difference_type) X(std::remove_cvref_t<decltype(x)>::is_always_lock_free)
// clang-format on

#define NALVO_SAME_MEMBER(expression)                                         \
    static_assert(                                                            \
        requires(Atomic x, T v, T& e, std::memory_order o) { expression; } == \
            requires(Ref x, T v, T& e, std::memory_order o) { expression; },  \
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

template <class T>
void use_every_path(T a, T b) {
    nalvo::atomic<T> object{a};
    T expected = object.load();
    object.store(b);
    NALVO_EXPECT_EQ(std::memcmp(std::addressof(expected), std::addressof(a), sizeof(T)), 0);
    expected = object.exchange(a);
    NALVO_EXPECT_TRUE(object.compare_exchange_strong(expected, b) == false);
    NALVO_EXPECT_TRUE(object.compare_exchange_strong(expected, b));
    NALVO_EXPECT_TRUE(nalvo::test::succeeds_within_retries([&] { return object.compare_exchange_weak(expected, a); }));
    object.wait(b); // holds a: returns at once
    NALVO_EXPECT_TRUE(object.wait_for(b, std::chrono::hours(1)));
    NALVO_EXPECT_TRUE(object.wait_until(b, std::chrono::steady_clock::now() + std::chrono::hours(1)));
    NALVO_EXPECT_FALSE(object.wait_for(a, std::chrono::milliseconds(1)));
    NALVO_EXPECT_TRUE(nalvo::atomic_wait_for(std::addressof(object), b, std::chrono::hours(1)));
    object.notify_one();
    object.notify_all();
    (void)nalvo::atomic_load(std::addressof(object));
    nalvo::atomic_store(std::addressof(object), a);
    nalvo::atomic_wait(std::addressof(object), b);
    nalvo::atomic_notify_one(std::addressof(object));

    alignas(nalvo::atomic_ref<T>::required_alignment) T plain = a;
    nalvo::atomic_ref<T> ref(plain);
    ref.store(ref.load());
    expected = a;
    NALVO_EXPECT_TRUE(ref.compare_exchange_strong(expected, b));
    ref.wait(a);
    ref.notify_all();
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
