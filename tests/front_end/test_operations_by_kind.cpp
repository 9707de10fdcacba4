// Construction, and the members of the integer, floating-point and pointer
// forms of nalvo::atomic<T> and nalvo::atomic_ref<T>, one thread, over the
// table of value types (support/value_table.hpp); the flag. (The fences
// are in test_contention.cpp: what they order takes two threads.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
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
    // Raw storage is used so the bytes can be set before construction: a constructor that leaves
    // the value untouched would then expose the 0xa5 pattern instead of T{}.
    alignas(nalvo::atomic<TypeParam>) unsigned char storage[sizeof(nalvo::atomic<TypeParam>)];
    std::memset(storage, 0xa5, sizeof(storage));
    auto* const a = new (storage) nalvo::atomic<TypeParam>();
    NALVO_EXPECT_EQ(a->load(), TypeParam{});
    // Placement new has no matching delete, so the destructor is called by hand before the storage
    // goes out of scope.
    a->~atomic();
}

// For these objects constinit turns any initialiser that would need code at run time into a
// compile error, so building this unit is half of the test; the test below checks the values.
constinit nalvo::atomic<int> constant_int{7};
constinit nalvo::atomic<quad32> constant_quad{quad32{1, 2, 3, 4}};
#if NALVO_TEST_PADDED_TYPES
constinit nalvo::atomic<padded24> constant_padded{padded24{'p', 5, 6}};
#endif
// No initialiser is given: the default constructor has to be constexpr and leave the flag clear.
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

// Maps an enumerator to a member call so that one table can drive atomics and references alike.
// Only the fetch_ forms use `order`; the operators have no parameter for it, and the increments
// and decrements ignore `operand` as well. The result is whatever the member returns, old or new
// value, and the table states which.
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
    // Reached only for a value outside the enumerators; it keeps every path returning a T.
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
    // `returned` and `after` are separate because the forms differ: fetch_ and postfix forms give
    // back the old value, prefix and compound forms the new one. Adding 3 to 5 by fetch_add
    // returns 5 and leaves 8, while a prefix increment of 9 both returns and leaves 10.
    struct case_t {
        int_op op;
        T initial;
        T operand;
        T returned;
        T after;
    };
    // The literals stay within 0x7f so that they fit a signed type of 8 bits, and the -1 entries
    // need a signed T because braces reject narrowing. Wrapping is counted from the limits: max +
    // 2 passes through min and ends at min + 1, and min - 3 passes through max and ends at max -
    // 2. The casts bring those sums back to T, since narrow types are promoted to int. For the
    // bits, 0x6c & 0x3a is 0x28 and 0x6c ^ 0x7f is 0x13.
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
            // A new holder per order restarts from `initial`; reusing one would feed the result of
            // the previous order into the next.
            typename TypeParam::holder h(c.initial);
            NALVO_EXPECT_EQ(apply(c.op, h.get(), c.operand, order), c.returned) << "case " << i;
            NALVO_EXPECT_EQ(h.get().load(), c.after) << "case " << i;
        }
        // The free functions are exercised on atomic objects only, so reference holders skip this
        // part at compile time.
        if constexpr (!TypeParam::holder::is_ref) {
            for (bool const explicit_order : {false, true}) {
                typename TypeParam::holder h(c.initial);
                // Written by apply_non_member only when it returns true, so it is compared only
                // inside that branch.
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
    // All operands and results here are exact binary fractions, so exact equality is valid
    // whatever the precision: 1.5 + 2.25 = 3.75, then - 0.5 = 3.25.
    typename TypeParam::holder h(T(1.5));
    auto& a = h.get();
    NALVO_EXPECT_EQ(a.fetch_add(T(2.25)), T(1.5));
    NALVO_EXPECT_EQ(a.load(), T(3.75));
    NALVO_EXPECT_EQ(a.fetch_sub(T(0.5), std::memory_order_acq_rel), T(3.75));
    NALVO_EXPECT_EQ(a.load(), T(3.25));
    // Compound assignment yields the new value, unlike the fetch_ calls above: 3.25 - 4 = -0.75,
    // then - 0.25 = -1.
    NALVO_EXPECT_EQ(a += T(-4), T(-0.75));
    NALVO_EXPECT_EQ(a -= T(0.25), T(-1));
    NALVO_EXPECT_EQ(a.load(), T(-1));
    if constexpr (!TypeParam::holder::is_ref) {
        // Continues from the -1 left above: adding 3 returns -1 and leaves 2, and subtracting 0.5
        // returns 2 and leaves 1.5.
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
    // The steps below reach base + 15, so `pointees` needs at least fifteen elements for the
    // pointer arithmetic to stay valid.
    long long* const base = pointees;
    typename TypeParam::holder h(base + 4);
    auto& a = h.get();
    // Offsets are in elements, not bytes: 4 + 3 gives base + 7, then - 2 gives base + 5.
    NALVO_EXPECT_EQ(a.fetch_add(3), base + 4);
    NALVO_EXPECT_EQ(a.load(), base + 7);
    NALVO_EXPECT_EQ(a.fetch_sub(2, std::memory_order_relaxed), base + 7);
    NALVO_EXPECT_EQ(a.load(), base + 5);
    // Four different steps all return base + 6, because each starts where the last one stopped: 5
    // goes to 6, 6 to 7 (old value returned), 7 to 6, and 6 to 5 (old value returned).
    NALVO_EXPECT_EQ(++a, base + 6);
    NALVO_EXPECT_EQ(a++, base + 6);
    NALVO_EXPECT_EQ(--a, base + 6);
    NALVO_EXPECT_EQ(a--, base + 6);
    NALVO_EXPECT_EQ(a += 10, base + 15);
    NALVO_EXPECT_EQ(a -= 15, base);
    // The literal -0 is the integer 0, so this is an addition of nothing that must still return
    // the current pointer.
    NALVO_EXPECT_EQ(a.fetch_add(-0), base);
    if constexpr (!TypeParam::holder::is_ref) {
        NALVO_EXPECT_EQ(nalvo::atomic_fetch_add(&a, 8), base);
        NALVO_EXPECT_EQ(nalvo::atomic_fetch_sub_explicit(&a, 3, std::memory_order_acq_rel), base + 8);
        NALVO_EXPECT_EQ(a.load(), base + 5);
    }
}

// ---- atomic_flag ------------------------------------------------------------

TEST(Flag, TestAndSetReportsThePreviousStateAndClearResets) {
    // Default construction leaves the flag clear, which the first check relies on.
    nalvo::atomic_flag flag;
    NALVO_EXPECT_FALSE(flag.test());
    NALVO_EXPECT_FALSE(flag.test_and_set());
    NALVO_EXPECT_TRUE(flag.test(std::memory_order_acquire));
    // Setting a flag that is already set reports true and changes nothing, so one clear is enough
    // afterwards.
    NALVO_EXPECT_TRUE(flag.test_and_set(std::memory_order_acq_rel));
    flag.clear(std::memory_order_release);
    NALVO_EXPECT_FALSE(flag.test(std::memory_order_relaxed));

    // The free functions repeat the sequence on the same flag, and depend on it having been
    // cleared above.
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
