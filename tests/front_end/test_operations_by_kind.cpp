// Construction, and the members of the integer, floating-point and pointer
// forms of nalvo::atomic<T> and nalvo::atomic_ref<T>, one thread, over the
// table of value types (support/value_table.hpp); the flag. (The fences
// are in test_contention.cpp: what they order takes two threads.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "front_end/memory_orders.hpp"
#include "front_end/typed_cases.hpp"
#include "support/expect.hpp"
#include "support/typed_test.hpp"

namespace nalvo::test {
namespace {

// A default-constructed atomic holds T{}; a constant one needs no code at load.
template <class T>
class Construction : public ::testing::Test {};
NALVO_TYPED_TEST_SUITE(Construction, all_types, type_names);

NALVO_TYPED_TEST(Construction, DefaultIsValueInitialised) {
    alignas(nalvo::atomic<TypeParam>) unsigned char storage[sizeof(nalvo::atomic<TypeParam>)];
    std::memset(storage, 0xa5, sizeof(storage));
    auto* const a = new (storage) nalvo::atomic<TypeParam>();
    NALVO_EXPECT_EQ(a->load(), TypeParam{});
    a->~atomic();
}

constinit nalvo::atomic<int> constant_int{7};
constinit nalvo::atomic<quad32> constant_quad{quad32{1, 2, 3, 4}};
#if NALVO_TEST_PADDED_TYPES
constinit nalvo::atomic<padded24> constant_padded{padded24{'p', 5, 6}};
#endif
constinit nalvo::atomic_flag constant_flag;

TEST(Construction, ConstantInitialisedObjectsHoldTheirValues) {
    NALVO_EXPECT_EQ(constant_int.load(), 7);
    NALVO_EXPECT_EQ(constant_quad.load(), (quad32{1, 2, 3, 4}));
#if NALVO_TEST_PADDED_TYPES
    NALVO_EXPECT_EQ(constant_padded.load(), (padded24{'p', 5, 6}));
#endif
    NALVO_EXPECT_FALSE(constant_flag.test());
}

// ---- Integers ---------------------------------------------------------------

enum class int_op {
    fetch_add,
    fetch_sub,
    fetch_and,
    fetch_or,
    fetch_xor,
    pre_inc,
    post_inc,
    pre_dec,
    post_dec,
    add_assign,
    sub_assign,
    and_assign,
    or_assign,
    xor_assign
};

template <class Ref, class T>
T apply(int_op op, Ref& a, T operand, std::memory_order order) {
    switch (op) {
    case int_op::fetch_add: return a.fetch_add(operand, order);
    case int_op::fetch_sub: return a.fetch_sub(operand, order);
    case int_op::fetch_and: return a.fetch_and(operand, order);
    case int_op::fetch_or: return a.fetch_or(operand, order);
    case int_op::fetch_xor: return a.fetch_xor(operand, order);
    case int_op::pre_inc: return ++a;
    case int_op::post_inc: return a++;
    case int_op::pre_dec: return --a;
    case int_op::post_dec: return a--;
    case int_op::add_assign: return a += operand;
    case int_op::sub_assign: return a -= operand;
    case int_op::and_assign: return a &= operand;
    case int_op::or_assign: return a |= operand;
    case int_op::xor_assign: return a ^= operand;
    }
    return T{};
}

// The same operation through the non-member function (plain or _explicit),
// where there is one.
template <class A, class T>
bool apply_non_member(int_op op, bool explicit_order, A& a, T operand, T& result) {
    constexpr std::memory_order order = std::memory_order_acq_rel;
    switch (op) {
    case int_op::fetch_add:
        result = explicit_order ? nalvo::atomic_fetch_add_explicit(&a, operand, order)
                                : nalvo::atomic_fetch_add(&a, operand);
        return true;
    case int_op::fetch_sub:
        result = explicit_order ? nalvo::atomic_fetch_sub_explicit(&a, operand, order)
                                : nalvo::atomic_fetch_sub(&a, operand);
        return true;
    case int_op::fetch_and:
        result = explicit_order ? nalvo::atomic_fetch_and_explicit(&a, operand, order)
                                : nalvo::atomic_fetch_and(&a, operand);
        return true;
    case int_op::fetch_or:
        result =
            explicit_order ? nalvo::atomic_fetch_or_explicit(&a, operand, order) : nalvo::atomic_fetch_or(&a, operand);
        return true;
    case int_op::fetch_xor:
        result = explicit_order ? nalvo::atomic_fetch_xor_explicit(&a, operand, order)
                                : nalvo::atomic_fetch_xor(&a, operand);
        return true;
    default: return false;
    }
}

template <class Case>
class Integers : public ::testing::Test {};
NALVO_TYPED_TEST_SUITE(Integers, integer_cases, case_names);

NALVO_TYPED_TEST(Integers, ArithmeticAndBitwiseOperationsWrapAround) {
    using T = typename TypeParam::value_type;
    T const max = std::numeric_limits<T>::max();
    T const min = std::numeric_limits<T>::min();
    struct case_t {
        int_op op;
        T initial;
        T operand;
        T returned;
        T after;
    };
    case_t const cases[] = {
        {int_op::fetch_add, 5, 3, 5, 8},
        {int_op::fetch_add, max, 1, max, min},
        {int_op::fetch_add, -1, 2, -1, 1},
        {int_op::fetch_sub, 5, 7, 5, -2},
        {int_op::fetch_sub, min, 1, min, max},
        {int_op::fetch_and, 0x6c, 0x3a, 0x6c, 0x28},
        {int_op::fetch_or, 0x6c, 0x13, 0x6c, 0x7f},
        {int_op::fetch_xor, 0x6c, 0x7f, 0x6c, 0x13},
        {int_op::fetch_xor, -1, max, -1, min},
        {int_op::pre_inc, 9, 0, 10, 10},
        {int_op::pre_inc, max, 0, min, min},
        {int_op::post_inc, max, 0, max, min},
        {int_op::pre_dec, min, 0, max, max},
        {int_op::post_dec, min, 0, min, max},
        {int_op::post_dec, 0, 0, 0, -1},
        {int_op::add_assign, max, 2, static_cast<T>(min + 1), static_cast<T>(min + 1)},
        {int_op::sub_assign, min, 3, static_cast<T>(max - 2), static_cast<T>(max - 2)},
        {int_op::and_assign, 0x6c, 0x3a, 0x28, 0x28},
        {int_op::or_assign, 0x6c, 0x13, 0x7f, 0x7f},
        {int_op::xor_assign, 0x6c, 0x7f, 0x13, 0x13},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        case_t const& c = cases[i];
        for (std::memory_order const order : rmw_orders) {
            typename TypeParam::holder h(c.initial);
            NALVO_EXPECT_EQ(apply(c.op, h.get(), c.operand, order), c.returned) << "case " << i;
            NALVO_EXPECT_EQ(h.get().load(), c.after) << "case " << i;
        }
        if constexpr (!TypeParam::holder::is_ref) {
            for (bool const explicit_order : {false, true}) {
                typename TypeParam::holder h(c.initial);
                T result{};
                if (apply_non_member(c.op, explicit_order, h.get(), c.operand, result)) {
                    NALVO_EXPECT_EQ(result, c.returned) << "non-member, case " << i;
                    NALVO_EXPECT_EQ(h.get().load(), c.after) << "non-member, case " << i;
                }
            }
        }
    }
}

// ---- Floating point ---------------------------------------------------------

template <class Case>
class Floating : public ::testing::Test {};
NALVO_TYPED_TEST_SUITE(Floating, floating_cases, case_names);

NALVO_TYPED_TEST(Floating, AddAndSubtractReturnTheOldOrNewValue) {
    using T = typename TypeParam::value_type;
    typename TypeParam::holder h(T(1.5));
    auto& a = h.get();
    NALVO_EXPECT_EQ(a.fetch_add(T(2.25)), T(1.5));
    NALVO_EXPECT_EQ(a.load(), T(3.75));
    NALVO_EXPECT_EQ(a.fetch_sub(T(0.5), std::memory_order_acq_rel), T(3.75));
    NALVO_EXPECT_EQ(a.load(), T(3.25));
    NALVO_EXPECT_EQ(a += T(-4), T(-0.75));
    NALVO_EXPECT_EQ(a -= T(0.25), T(-1));
    NALVO_EXPECT_EQ(a.load(), T(-1));
    if constexpr (!TypeParam::holder::is_ref) {
        NALVO_EXPECT_EQ(nalvo::atomic_fetch_add(&a, T(3)), T(-1));
        NALVO_EXPECT_EQ(nalvo::atomic_fetch_sub_explicit(&a, T(0.5), std::memory_order_relaxed), T(2));
        NALVO_EXPECT_EQ(a.load(), T(1.5));
    }
}

// The compare-exchange loop compares bits: values that are not equal to
// themselves, or equal to a different bit pattern, still finish.
NALVO_TYPED_TEST(Floating, NanAndSignedZeroDoNotStallTheLoop) {
    using T = typename TypeParam::value_type;
    typename TypeParam::holder nan(std::numeric_limits<T>::quiet_NaN());
    NALVO_EXPECT_TRUE(std::isnan(nan.get().fetch_add(T(1))));
    NALVO_EXPECT_TRUE(std::isnan(nan.get().load()));

    typename TypeParam::holder zero(T(-0.0));
    T const before = zero.get().fetch_add(T(0.0));
    NALVO_EXPECT_TRUE(std::signbit(before));
    NALVO_EXPECT_FALSE(std::signbit(zero.get().load())); // -0 + +0 is +0
}

// ---- Pointers ---------------------------------------------------------------

template <class Case>
class Pointers : public ::testing::Test {};
NALVO_TYPED_TEST_SUITE(Pointers, pointer_cases, case_names);

NALVO_TYPED_TEST(Pointers, ArithmeticCountsElements) {
    long long* const base = pointees;
    typename TypeParam::holder h(base + 4);
    auto& a = h.get();
    NALVO_EXPECT_EQ(a.fetch_add(3), base + 4);
    NALVO_EXPECT_EQ(a.load(), base + 7);
    NALVO_EXPECT_EQ(a.fetch_sub(2, std::memory_order_relaxed), base + 7);
    NALVO_EXPECT_EQ(a.load(), base + 5);
    NALVO_EXPECT_EQ(++a, base + 6);
    NALVO_EXPECT_EQ(a++, base + 6);
    NALVO_EXPECT_EQ(--a, base + 6);
    NALVO_EXPECT_EQ(a--, base + 6);
    NALVO_EXPECT_EQ(a += 10, base + 15);
    NALVO_EXPECT_EQ(a -= 15, base);
    NALVO_EXPECT_EQ(a.fetch_add(-0), base);
    if constexpr (!TypeParam::holder::is_ref) {
        NALVO_EXPECT_EQ(nalvo::atomic_fetch_add(&a, 8), base);
        NALVO_EXPECT_EQ(nalvo::atomic_fetch_sub_explicit(&a, 3, std::memory_order_acq_rel), base + 8);
        NALVO_EXPECT_EQ(a.load(), base + 5);
    }
}

// ---- The non-fetching reductions (store_*) ------------------------------------

// Each reduction by its fetch_ form and its store_ form, as member, free
// function and free _explicit function.
// (As written: clang-format would indent each line of the list further than the last.)
// clang-format off
#define NALVO_REDUCTIONS(X)                                      \
    X(add, fetch_add, store_add)                                 \
    X(sub, fetch_sub, store_sub)                                 \
    X(bit_and, fetch_and, store_and)                             \
    X(bit_or, fetch_or, store_or)                                \
    X(bit_xor, fetch_xor, store_xor)                             \
    X(max, fetch_max, store_max)                                 \
    X(min, fetch_min, store_min)                                 \
    X(fmaximum, fetch_fmaximum, store_fmaximum)                  \
    X(fminimum, fetch_fminimum, store_fminimum)                  \
    X(fmaximum_num, fetch_fmaximum_num, store_fmaximum_num)      \
    X(fminimum_num, fetch_fminimum_num, store_fminimum_num)
// clang-format on

#define NALVO_ENUMERATOR(name, fetch, store) name,
enum class reduction { NALVO_REDUCTIONS(NALVO_ENUMERATOR) };
#undef NALVO_ENUMERATOR
#define NALVO_COUNT(name, fetch, store) +1
constexpr int reduction_count = 0 NALVO_REDUCTIONS(NALVO_COUNT);
#undef NALVO_COUNT

enum class way { fetch_member, store_member, store_free, store_free_explicit };

// Applies `r` to `a` with `operand` (`offset` for a pointer's add and sub)
// the `w` way, with `order`; a fetch form's result goes to `fetched`.
// False where T has no such member (nor `a` such a free function).
template <class A, class T>
bool reduce(reduction r, way w, A& a, T operand, std::ptrdiff_t offset, std::memory_order order, T& fetched) {
#define NALVO_CASE(name, fetch, store)                                                                        \
    case reduction::name: {                                                                                   \
        constexpr bool takes_offset =                                                                         \
            std::is_pointer_v<T> && (reduction::name == reduction::add || reduction::name == reduction::sub); \
        auto const op = [&] {                                                                                 \
            if constexpr (takes_offset) {                                                                     \
                return offset;                                                                                \
            } else {                                                                                          \
                return operand;                                                                               \
            }                                                                                                 \
        }();                                                                                                  \
        if constexpr (requires { a.store(op); }) {                                                            \
            static_assert(std::is_void_v<decltype(a.store(op, order))>);                                      \
            switch (w) {                                                                                      \
            case way::fetch_member: fetched = a.fetch(op, order); return true;                                \
            case way::store_member:                                                                           \
                if (order == std::memory_order_seq_cst) {                                                     \
                    a.store(op);                                                                              \
                } else {                                                                                      \
                    a.store(op, order);                                                                       \
                }                                                                                             \
                return true;                                                                                  \
            case way::store_free:                                                                             \
                if constexpr (requires { nalvo::atomic_##store(&a, op); }) {                                  \
                    nalvo::atomic_##store(&a, op);                                                            \
                    return true;                                                                              \
                }                                                                                             \
                return false;                                                                                 \
            case way::store_free_explicit:                                                                    \
                if constexpr (requires { nalvo::atomic_##store##_explicit(&a, op, order); }) {                \
                    nalvo::atomic_##store##_explicit(&a, op, order);                                          \
                    return true;                                                                              \
                }                                                                                             \
                return false;                                                                                 \
            }                                                                                                 \
        }                                                                                                     \
        return false;                                                                                         \
    }
    (void)offset;
    switch (r) { NALVO_REDUCTIONS(NALVO_CASE) }
#undef NALVO_CASE
    return false;
}

// The same bits (NaNs and signed zeros told apart); T has no padding here.
template <class T>
bool same_bits(T const& a, T const& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Each store_ form leaves the object as the fetch_ form of its name does,
// with every store order, by member and free function; each reduction that
// T takes is there. (What the fetch_ forms leave is checked above and in
// test_members_beyond_cxx20.cpp.)
template <class Case>
void check_store_forms(std::vector<std::pair<typename Case::value_type, typename Case::value_type>> const& starts,
                       int expected_reductions) {
    using T = typename Case::value_type;
    int taken = 0;
    for (int r = 0; r < reduction_count; ++r) {
        bool any = false;
        for (auto const& [initial, operand] : starts) {
            typename Case::holder by_fetch(initial);
            T fetched{};
            if (!reduce(reduction(r), way::fetch_member, by_fetch.get(), operand, 3, std::memory_order_seq_cst,
                        fetched)) {
                break;
            }
            any = true;
            NALVO_EXPECT_TRUE(same_bits(fetched, initial)) << "reduction " << r;
            T const after = by_fetch.get().load();
            for (way const w : {way::store_member, way::store_free, way::store_free_explicit}) {
                for (std::memory_order const order : store_orders) {
                    typename Case::holder h(initial);
                    T unused{};
                    bool const done = reduce(reduction(r), w, h.get(), operand, 3, order, unused);
                    NALVO_EXPECT_EQ(done, w == way::store_member || !Case::holder::is_ref)
                        << "reduction " << r << ", way " << static_cast<int>(w);
                    if (done) {
                        NALVO_EXPECT_TRUE(same_bits(h.get().load(), after))
                            << "reduction " << r << ", way " << static_cast<int>(w) << ", order "
                            << static_cast<int>(order);
                    }
                }
            }
        }
        taken += any ? 1 : 0;
    }
    NALVO_EXPECT_EQ(taken, expected_reductions);
}

NALVO_TYPED_TEST(Integers, StoreFormsLeaveWhatTheFetchFormsLeave) {
    using T = typename TypeParam::value_type;
    T const max = std::numeric_limits<T>::max();
    T const min = std::numeric_limits<T>::min();
    // add, sub, and, or, xor, max, min
    check_store_forms<TypeParam>({{5, 3}, {max, 1}, {min, 1}, {-1, 2}, {0x6c, 0x3a}, {3, -5}, {min, max}}, 7);
}

NALVO_TYPED_TEST(Floating, StoreFormsLeaveWhatTheFetchFormsLeave) {
    using T = typename TypeParam::value_type;
    T const nan = std::numeric_limits<T>::quiet_NaN();
    T const inf = std::numeric_limits<T>::infinity();
    // add, sub, max, min and the four floating-point extremes
    check_store_forms<TypeParam>(
        {{T(1.5), T(2.25)}, {T(-0.0), T(0.0)}, {T(0.0), T(-0.0)}, {nan, T(1)}, {T(1), nan}, {-inf, T(-1)}}, 8);
}

NALVO_TYPED_TEST(Pointers, StoreFormsLeaveWhatTheFetchFormsLeave) {
    // add and sub (by 3 elements), max, min
    check_store_forms<TypeParam>({{pointees + 4, pointees + 9}, {pointees + 9, pointees + 4}}, 4);
}

#undef NALVO_REDUCTIONS

// ---- atomic_flag ------------------------------------------------------------

TEST(Flag, TestAndSetReportsThePreviousStateAndClearResets) {
    nalvo::atomic_flag flag;
    NALVO_EXPECT_FALSE(flag.test());
    NALVO_EXPECT_FALSE(flag.test_and_set());
    NALVO_EXPECT_TRUE(flag.test(std::memory_order_acquire));
    NALVO_EXPECT_TRUE(flag.test_and_set(std::memory_order_acq_rel));
    flag.clear(std::memory_order_release);
    NALVO_EXPECT_FALSE(flag.test(std::memory_order_relaxed));

    NALVO_EXPECT_FALSE(nalvo::atomic_flag_test_and_set(&flag));
    NALVO_EXPECT_TRUE(nalvo::atomic_flag_test(&flag));
    NALVO_EXPECT_TRUE(nalvo::atomic_flag_test_and_set_explicit(&flag, std::memory_order_relaxed));
    nalvo::atomic_flag_clear(&flag);
    NALVO_EXPECT_FALSE(nalvo::atomic_flag_test_explicit(&flag, std::memory_order_seq_cst));
    NALVO_EXPECT_FALSE(nalvo::atomic_flag_test_and_set_explicit(&flag, std::memory_order_seq_cst));
    nalvo::atomic_flag_clear_explicit(&flag, std::memory_order_seq_cst);
    NALVO_EXPECT_FALSE(flag.test());
}

} // namespace
} // namespace nalvo::test
