// What the front end offers beyond C++20's std::atomic: C++26's fetch_max /
// fetch_min, atomic_ref<const T> and atomic_ref<volatile T> with address();
// the volatile timed waits; the public query of each type's mechanism; and,
// on every compiler, the padding-free types that have floating-point members
// and the types that are all padding.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <nalvo/atomic.hpp>

#include "support/expect.hpp"
#include "support/watchdog.hpp"

namespace nt = nalvo::test;
using namespace std::chrono_literals;

namespace {

// ---- fetch_max / fetch_min ------------------------------------------------------

template <class T>
struct min_max_case {
    T start, operand;
    T max_after, min_after; // what each leaves behind; each returns `start`
};

template <class T>
void check_min_max(min_max_case<T> const& c) {
    nalvo::atomic<T> a{c.start};
    NALVO_EXPECT_EQ(a.fetch_max(c.operand), c.start);
    NALVO_EXPECT_EQ(a.load(), c.max_after);
    a.store(c.start);
    NALVO_EXPECT_EQ(a.fetch_min(c.operand, nalvo::memory_order_acq_rel), c.start);
    NALVO_EXPECT_EQ(a.load(), c.min_after);

    T plain = c.start;
    nalvo::atomic_ref<T> r(plain);
    NALVO_EXPECT_EQ(r.fetch_max(c.operand, nalvo::memory_order_relaxed), c.start);
    NALVO_EXPECT_EQ(plain, c.max_after);
    plain = c.start;
    NALVO_EXPECT_EQ(r.fetch_min(c.operand), c.start);
    NALVO_EXPECT_EQ(plain, c.min_after);

    nalvo::atomic<T> volatile v{c.start};
    NALVO_EXPECT_EQ(nalvo::atomic_fetch_max(&v, c.operand), c.start);
    NALVO_EXPECT_EQ(v.load(), c.max_after);
    v.store(c.start);
    NALVO_EXPECT_EQ(nalvo::atomic_fetch_min_explicit(&v, c.operand, nalvo::memory_order_seq_cst), c.start);
    NALVO_EXPECT_EQ(v.load(), c.min_after);
}

TEST(FetchMaxMin, StoreTheLargerOrSmallerAndReturnTheValueBefore) {
    check_min_max<signed char>({-5, 3, 3, -5});
    check_min_max<unsigned char>({200, 7, 200, 7});
    check_min_max<short>({-300, -301, -300, -301});
    check_min_max<int>({4, 4, 4, 4});
    check_min_max<int>({-1, 1, 1, -1});
    check_min_max<unsigned>({0xFFFF'FFFFu, 1, 0xFFFF'FFFFu, 1}); // unsigned: no sign in the comparison
    check_min_max<long long>({INT64_MIN, INT64_MAX, INT64_MAX, INT64_MIN});
    check_min_max<unsigned long long>({1, ~0ull, ~0ull, 1});
    static long long items[3];
    check_min_max<long long*>({&items[1], &items[2], &items[2], &items[1]});
    check_min_max<long long*>({&items[1], &items[0], &items[1], &items[0]});
#if defined(__SIZEOF_INT128__) && !defined(__STRICT_ANSI__)
    __extension__ typedef __int128 int128;
    check_min_max<int128>({-(int128{1} << 100), int128{1} << 90, int128{1} << 90, -(int128{1} << 100)});
#endif
}

// ---- Floating-point maximum and minimum ------------------------------------------

// The operands of the table, by name: NaN (quiet), the infinities, signed
// zeros, numbers.
enum class fp { nan, neg_inf, neg_one, neg_zero, pos_zero, one, two, five, pos_inf };

template <class F>
F value_of(fp v) {
    switch (v) {
    case fp::nan: return std::numeric_limits<F>::quiet_NaN();
    case fp::neg_inf: return -std::numeric_limits<F>::infinity();
    case fp::neg_one: return F(-1);
    case fp::neg_zero: return F(-0.0);
    case fp::pos_zero: return F(0.0);
    case fp::one: return F(1);
    case fp::two: return F(2);
    case fp::five: return F(5);
    case fp::pos_inf: return std::numeric_limits<F>::infinity();
    }
    return F{};
}

// What C23 gives for fmaximum, fminimum, fmaximum_num and fminimum_num of
// (value, operand), written by hand from their definitions: -0 < +0; a NaN
// operand gives a NaN for the first two, and loses to a number for the _num
// forms. fetch_max / fetch_min here are fmaximum_num / fminimum_num.
struct extremes_case {
    fp value, operand;
    fp fmaximum, fminimum, fmaximum_num, fminimum_num;
};
constexpr extremes_case extremes_table[] = {
    {fp::one, fp::two, fp::two, fp::one, fp::two, fp::one},
    {fp::two, fp::one, fp::two, fp::one, fp::two, fp::one},
    {fp::five, fp::five, fp::five, fp::five, fp::five, fp::five},
    {fp::neg_zero, fp::pos_zero, fp::pos_zero, fp::neg_zero, fp::pos_zero, fp::neg_zero},
    {fp::pos_zero, fp::neg_zero, fp::pos_zero, fp::neg_zero, fp::pos_zero, fp::neg_zero},
    {fp::neg_zero, fp::neg_zero, fp::neg_zero, fp::neg_zero, fp::neg_zero, fp::neg_zero},
    {fp::pos_zero, fp::pos_zero, fp::pos_zero, fp::pos_zero, fp::pos_zero, fp::pos_zero},
    {fp::neg_one, fp::neg_zero, fp::neg_zero, fp::neg_one, fp::neg_zero, fp::neg_one},
    {fp::nan, fp::one, fp::nan, fp::nan, fp::one, fp::one},
    {fp::one, fp::nan, fp::nan, fp::nan, fp::one, fp::one},
    {fp::nan, fp::nan, fp::nan, fp::nan, fp::nan, fp::nan},
    {fp::nan, fp::neg_zero, fp::nan, fp::nan, fp::neg_zero, fp::neg_zero},
    {fp::pos_zero, fp::nan, fp::nan, fp::nan, fp::pos_zero, fp::pos_zero},
    {fp::neg_inf, fp::nan, fp::nan, fp::nan, fp::neg_inf, fp::neg_inf},
    {fp::nan, fp::pos_inf, fp::nan, fp::nan, fp::pos_inf, fp::pos_inf},
    {fp::pos_inf, fp::neg_inf, fp::pos_inf, fp::neg_inf, fp::pos_inf, fp::neg_inf},
    {fp::neg_inf, fp::neg_zero, fp::neg_zero, fp::neg_inf, fp::neg_zero, fp::neg_inf},
    {fp::pos_inf, fp::five, fp::pos_inf, fp::five, fp::pos_inf, fp::five},
    {fp::neg_one, fp::neg_inf, fp::neg_one, fp::neg_inf, fp::neg_one, fp::neg_inf},
};

// `got` is `want`: any NaN for a NaN, else equal with the same sign (which
// tells the zeros apart).
template <class F>
::testing::AssertionResult is(F got, fp want) {
    F const w = value_of<F>(want);
    bool const ok = want == fp::nan ? std::isnan(got) : got == w && std::signbit(got) == std::signbit(w);
    if (ok) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got " << static_cast<double>(got) << ", want " << static_cast<double>(w);
}

template <class F>
class FloatingExtremes : public ::testing::Test {};
using extreme_types = ::testing::Types<float, double, long double>;
TYPED_TEST_SUITE(FloatingExtremes, extreme_types);

// Each of the six forms, fetch_ and store_, member and free, on atomic and
// atomic_ref: the value left, and the value before returned.
TYPED_TEST(FloatingExtremes, FollowTheHandWrittenTable) {
    using F = TypeParam;
    using form = F (*)(nalvo::atomic<F>&, F);
    using ref_form = F (*)(nalvo::atomic_ref<F>, F);
    using store_form = void (*)(nalvo::atomic<F>&, F);
    struct column {
        char const* name;
        fp extremes_case::*want;
        form fetch;
        ref_form ref_fetch;
        store_form store;
        store_form free_store;
        form free_fetch;
    };
    column const columns[] = {
        {"max", &extremes_case::fmaximum_num, [](nalvo::atomic<F>& a, F v) { return a.fetch_max(v); },
         [](nalvo::atomic_ref<F> r, F v) { return r.fetch_max(v, nalvo::memory_order_relaxed); },
         [](nalvo::atomic<F>& a, F v) { a.store_max(v); },
         [](nalvo::atomic<F>& a, F v) { nalvo::atomic_store_max_explicit(&a, v, nalvo::memory_order_release); },
         [](nalvo::atomic<F>& a, F v) { return nalvo::atomic_fetch_max(&a, v); }},
        {"min", &extremes_case::fminimum_num, [](nalvo::atomic<F>& a, F v) { return a.fetch_min(v); },
         [](nalvo::atomic_ref<F> r, F v) { return r.fetch_min(v); },
         [](nalvo::atomic<F>& a, F v) { a.store_min(v, nalvo::memory_order_relaxed); },
         [](nalvo::atomic<F>& a, F v) { nalvo::atomic_store_min(&a, v); },
         [](nalvo::atomic<F>& a, F v) { return nalvo::atomic_fetch_min_explicit(&a, v, nalvo::memory_order_acq_rel); }},
        {"fmaximum", &extremes_case::fmaximum, [](nalvo::atomic<F>& a, F v) { return a.fetch_fmaximum(v); },
         [](nalvo::atomic_ref<F> r, F v) { return r.fetch_fmaximum(v, nalvo::memory_order_acquire); },
         [](nalvo::atomic<F>& a, F v) { a.store_fmaximum(v); },
         [](nalvo::atomic<F>& a, F v) { nalvo::atomic_store_fmaximum(&a, v); },
         [](nalvo::atomic<F>& a, F v) { return nalvo::atomic_fetch_fmaximum(&a, v); }},
        {"fminimum", &extremes_case::fminimum, [](nalvo::atomic<F>& a, F v) { return a.fetch_fminimum(v); },
         [](nalvo::atomic_ref<F> r, F v) { return r.fetch_fminimum(v); },
         [](nalvo::atomic<F>& a, F v) { a.store_fminimum(v, nalvo::memory_order_release); },
         [](nalvo::atomic<F>& a, F v) { nalvo::atomic_store_fminimum_explicit(&a, v, nalvo::memory_order_seq_cst); },
         [](nalvo::atomic<F>& a, F v) {
             return nalvo::atomic_fetch_fminimum_explicit(&a, v, nalvo::memory_order_relaxed);
         }},
        {"fmaximum_num", &extremes_case::fmaximum_num,
         [](nalvo::atomic<F>& a, F v) { return a.fetch_fmaximum_num(v, nalvo::memory_order_seq_cst); },
         [](nalvo::atomic_ref<F> r, F v) { return r.fetch_fmaximum_num(v); },
         [](nalvo::atomic<F>& a, F v) { a.store_fmaximum_num(v); },
         [](nalvo::atomic<F>& a, F v) { nalvo::atomic_store_fmaximum_num(&a, v); },
         [](nalvo::atomic<F>& a, F v) { return nalvo::atomic_fetch_fmaximum_num(&a, v); }},
        {"fminimum_num", &extremes_case::fminimum_num, [](nalvo::atomic<F>& a, F v) { return a.fetch_fminimum_num(v); },
         [](nalvo::atomic_ref<F> r, F v) { return r.fetch_fminimum_num(v, nalvo::memory_order_acq_rel); },
         [](nalvo::atomic<F>& a, F v) { a.store_fminimum_num(v, nalvo::memory_order_relaxed); },
         [](nalvo::atomic<F>& a, F v) {
             nalvo::atomic_store_fminimum_num_explicit(&a, v, nalvo::memory_order_release);
         },
         [](nalvo::atomic<F>& a, F v) {
             return nalvo::atomic_fetch_fminimum_num_explicit(&a, v, nalvo::memory_order_seq_cst);
         }},
    };
    for (extremes_case const& c : extremes_table) {
        F const value = value_of<F>(c.value);
        F const operand = value_of<F>(c.operand);
        for (column const& col : columns) {
            fp const want = c.*col.want;
            SCOPED_TRACE(::testing::Message() << col.name << "(" << static_cast<double>(value) << ", "
                                              << static_cast<double>(operand) << ")");
            nalvo::atomic<F> a{value};
            EXPECT_TRUE(is(col.fetch(a, operand), c.value));
            EXPECT_TRUE(is(a.load(), want));
            nalvo::atomic<F> b{value};
            EXPECT_TRUE(is(col.free_fetch(b, operand), c.value));
            EXPECT_TRUE(is(b.load(), want));
            alignas(nalvo::atomic_ref<F>::required_alignment) F plain = value;
            EXPECT_TRUE(is(col.ref_fetch(nalvo::atomic_ref<F>(plain), operand), c.value));
            EXPECT_TRUE(is(plain, want));
            nalvo::atomic<F> s{value};
            col.store(s, operand);
            EXPECT_TRUE(is(s.load(), want));
            nalvo::atomic<F> t{value};
            col.free_store(t, operand);
            EXPECT_TRUE(is(t.load(), want));
        }
    }
}

// long double is 16 bytes with 6 of padding: lock-free through cmpxchg16b,
// so its extremes loop on the 16-byte exchange, as its fetch_add does.
static_assert(nalvo::atomic<long double>::is_always_lock_free && sizeof(long double) == 16);

// Many threads race to raise (and lower) one value: it ends at the largest
// (smallest) value offered, exactly, whatever the interleaving.
TEST(FetchMaxMin, ContendedUpdatesEndAtTheExtreme) {
    nt::watchdog const guard("contended fetch_max / fetch_min", nt::hang_limit);
    constexpr int threads = 8;
    constexpr int per_thread = 20000;
    nalvo::atomic<long long> highest{0};
    nalvo::atomic<long long> lowest{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < per_thread; ++i) {
                long long const offer = static_cast<long long>((i * 7919 + t * 104729) % 1'000'003);
                highest.fetch_max(offer, nalvo::memory_order_relaxed);
                lowest.fetch_min(-offer, nalvo::memory_order_relaxed);
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    long long expected = 0;
    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < per_thread; ++i) {
            expected = std::max(expected, static_cast<long long>((i * 7919 + t * 104729) % 1'000'003));
        }
    }
    NALVO_EXPECT_EQ(highest.load(), expected);
    NALVO_EXPECT_EQ(lowest.load(), -expected);
}

// ---- constexpr atomics (C++26) ------------------------------------------------------

// Every member of atomic<T>, atomic_ref<T> and atomic_flag, and the free
// functions, evaluated in constant expressions: there is one thread, so a
// wait returns at once when the value differs (a timed one ends as at its
// deadline when it does not) and the notifies do nothing.
struct wide_constant {
    unsigned long long a, b, c, d;
};

constexpr bool integer_members_in_constant_expressions() {
    using namespace std::chrono;
    nalvo::atomic<int> a{1};
    bool ok = a.is_lock_free() && a.load() == 1 && a.load(nalvo::memory_order_acquire) == 1;
    a.store(2);
    ok = ok && a == 2;
    a.store(3, nalvo::memory_order_release);
    ok = ok && (a = 4) == 4 && static_cast<int>(a) == 4 && a.exchange(5) == 4 &&
         a.exchange(6, nalvo::memory_order_acq_rel) == 5;
    int e = 9;
    ok = ok && !a.compare_exchange_strong(e, 7) && e == 6 &&
         a.compare_exchange_strong(e, 7, nalvo::memory_order_relaxed);
    e = 7;
    ok = ok && a.compare_exchange_weak(e, 8) &&
         !a.compare_exchange_weak(e, 9, nalvo::memory_order_seq_cst, nalvo::memory_order_relaxed) && e == 8 &&
         a.compare_exchange_strong(e, 5, nalvo::memory_order_acq_rel, nalvo::memory_order_acquire);
    ok = ok && a.fetch_add(2) == 5 && a.fetch_sub(1, nalvo::memory_order_relaxed) == 7 && a.fetch_and(6) == 6 &&
         a.fetch_or(1) == 6 && a.fetch_xor(3) == 7 && a.fetch_max(10) == 4 && a.fetch_min(2) == 10;
    ok = ok && ++a == 3 && a++ == 3 && --a == 3 && a-- == 3 && (a += 5) == 7 && (a -= 1) == 6 && (a &= 3) == 2 &&
         (a |= 5) == 7 && (a ^= 1) == 6;
    a.store_add(1);
    a.store_sub(2, nalvo::memory_order_relaxed);
    a.store_and(7);
    a.store_or(8);
    a.store_xor(1);
    a.store_max(20);
    a.store_min(15);
    ok = ok && a.load() == 15;
    a.wait(1);
    a.wait(2, nalvo::memory_order_acquire);
    ok = ok && a.wait_value(1) == 15 && !a.wait_for(15, seconds(1)) && a.wait_for(3, seconds(1)) &&
         a.wait_until(3, steady_clock::time_point{}) && !a.wait_until(15, system_clock::time_point{});
    ok = ok && !a.wait_value_for(15, seconds(1)).has_value() && a.wait_value_for(2, 0s) == 15 &&
         a.wait_value_until(2, system_clock::time_point{}) == 15 &&
         !a.wait_value_until(15, steady_clock::time_point{}).has_value();
    auto const above_ten = [](int v) { return v > 10; };
    auto const below_ten = [](int v) { return v < 10; };
    ok = ok && a.wait_with_predicate(above_ten) == 15 && !a.wait_with_predicate_for(below_ten, seconds(1)) &&
         a.wait_with_predicate_for(above_ten, seconds(1)) == 15 &&
         !a.wait_with_predicate_until(below_ten, steady_clock::time_point{}) &&
         a.wait_with_predicate_until(above_ten, system_clock::time_point{}, nalvo::memory_order_relaxed) == 15;
    a.notify_one();
    a.notify_all();
    return ok;
}
static_assert(integer_members_in_constant_expressions());

constexpr bool free_functions_in_constant_expressions() {
    nalvo::atomic<int> a{1};
    nalvo::atomic_store(&a, 2);
    nalvo::atomic_store_explicit(&a, 3, nalvo::memory_order_release);
    bool ok = nalvo::atomic_load(&a) == 3 && nalvo::atomic_exchange(&a, 4) == 3;
    int e = 4;
    ok = ok && nalvo::atomic_compare_exchange_strong(&a, &e, 5) && nalvo::atomic_fetch_add(&a, 1) == 5 &&
         nalvo::atomic_fetch_sub_explicit(&a, 1, nalvo::memory_order_relaxed) == 6 &&
         nalvo::atomic_fetch_or(&a, 8) == 5 && nalvo::atomic_fetch_max(&a, 20) == 13;
    nalvo::atomic_store_add(&a, 1);
    nalvo::atomic_store_min_explicit(&a, 7, nalvo::memory_order_relaxed);
    nalvo::atomic_wait(&a, 1);
    nalvo::atomic_notify_all(&a);
    ok = ok && nalvo::atomic_wait_value(&a, 1) == 7 && !nalvo::atomic_wait_for(&a, 7, std::chrono::seconds(1)) &&
         nalvo::atomic_wait_with_predicate(&a, [](int v) { return v == 7; }) == 7;
    nalvo::atomic<double> d{1.0};
    ok = ok && nalvo::atomic_fetch_fmaximum(&d, 2.0) == 1.0;
    nalvo::atomic_store_fminimum_num(&d, -1.0);
    nalvo::atomic_flag f;
    ok = ok && d.load() == -1.0 && !nalvo::atomic_flag_test_and_set(&f) && nalvo::atomic_flag_test(&f);
    nalvo::atomic_flag_clear_explicit(&f, nalvo::memory_order_release);
    nalvo::atomic_flag_wait(&f, true);
    nalvo::atomic_flag_notify_one(&f);
    return ok && !nalvo::atomic_flag_test_explicit(&f, nalvo::memory_order_acquire);
}
static_assert(free_functions_in_constant_expressions());

constexpr bool other_kinds_in_constant_expressions() {
    nalvo::atomic<double> d{1.5};
    d.store_fmaximum(2.0);
    d.store_add(0.5);
    double e = 2.5;
    bool ok = d.compare_exchange_strong(e, -0.0) && d.fetch_fmaximum_num(0.0) == 0.0 && d.fetch_max(3.0) == 0.0 &&
              d.fetch_fminimum(-1.0) == 3.0 && d.fetch_fmaximum(2.0) == -1.0 && d.fetch_fminimum_num(1.0) == 2.0 &&
              d.fetch_min(0.5) == 1.0 && d.fetch_add(1.0) == 0.5 && (d -= 0.5) == 1.0;
    d.store_fminimum(0.0);
    d.store_fmaximum_num(-1.0);
    d.store_fminimum_num(-2.0);
    d.store_min(-3.0);
    d.store_max(-2.5);
    d.store_sub(1.0);
    ok = ok && d.load() == -3.5;

    long double ld_value = 1.0L;
    nalvo::atomic_ref<long double> l(ld_value);
    l.store_fminimum(-0.0L);
    ok = ok && l.fetch_add(1.0L) == 0.0L && l.wait_value(0.0L) == 1.0L;

    long long items[4] = {};
    nalvo::atomic<long long*> p{items};
    p.store_add(2);
    p += 1;
    p.store_max(items + 1);
    p.store_sub(1);
    ok = ok && p.fetch_sub(1) == items + 2 && p.fetch_min(items) == items + 1 && p.load() == items;

    nalvo::atomic<wide_constant> q{wide_constant{1, 2, 3, 4}};
    wide_constant w{1, 2, 3, 4};
    ok = ok && !q.is_lock_free() && q.compare_exchange_strong(w, wide_constant{5, 6, 7, 8}) && q.load().d == 8 &&
         q.wait_value(wide_constant{}).a == 5 && !q.wait_for(wide_constant{5, 6, 7, 8}, std::chrono::milliseconds(1)) &&
         q.exchange(wide_constant{}).b == 6;
    q.notify_one();

    wide_constant plain{1, 1, 1, 1};
    nalvo::atomic_ref<wide_constant> r(plain);
    r.store(wide_constant{2, 2, 2, 2});
    nalvo::atomic_ref<wide_constant const> reader(plain);
    ok = ok && reader.load().c == 2 && reader.address() == &plain && reader.wait_value(wide_constant{}).a == 2;

    int counter = 5;
    nalvo::atomic_ref<int> c(counter);
    c.store_add(2);
    ok = ok && c.fetch_max(3) == 7 && ++c == 8 && (c ^= 1) == 9 && counter == 9 && c.is_lock_free();
    c.notify_all();

    nalvo::atomic_flag f;
    ok = ok && !f.test_and_set() && f.test() && f.test_and_set(nalvo::memory_order_acquire);
    f.clear();
    f.wait(true);
    f.notify_all();
    f.notify_one();
    return ok && !f.wait_for(false, std::chrono::seconds(1)) &&
           f.wait_until(true, std::chrono::steady_clock::time_point{});
}
static_assert(other_kinds_in_constant_expressions());

// An untimed wait on a value that cannot change is not a constant expression.
template <int Old>
concept waits_at_compile_time = requires { typename std::bool_constant<(nalvo::atomic<int>{1}.wait(Old), true)>; };
static_assert(waits_at_compile_time<2> && !waits_at_compile_time<1>);

// ---- atomic_ref<const T>, atomic_ref<volatile T>, address() -----------------------

struct wide32 {
    std::uint64_t a, b, c, d;
};

template <class T>
concept can_store = requires(T r) { r.store(r.load()); };
// Any member or operator that writes, each on its own: an atomic_ref<const T>
// has none of them, whatever T's kind.
template <class T>
concept can_write_somehow =
    can_store<T> || requires(T r, typename T::value_type v) { r.exchange(v); } ||
    requires(T r, typename T::value_type v) { r.compare_exchange_weak(v, v); } ||
    requires(T r, typename T::value_type v) { r.compare_exchange_strong(v, v); } ||
    requires(T r, typename T::value_type v) { r = v; } || requires(T r) { r.fetch_add(1); } ||
    requires(T r) { r.fetch_sub(1); } || requires(T r) { r.fetch_and(1); } || requires(T r) { r.fetch_or(1); } ||
    requires(T r) { r.fetch_xor(1); } || requires(T r, typename T::value_type v) { r.fetch_max(v); } ||
    requires(T r, typename T::value_type v) { r.fetch_min(v); } || requires(T r) { ++r; } || requires(T r) { r++; } ||
    requires(T r) { --r; } || requires(T r) { r--; } || requires(T r) { r += 1; } || requires(T r) { r -= 1; } ||
    requires(T r) { r &= 1; } || requires(T r) { r |= 1; } || requires(T r) { r ^= 1; };
static_assert(!can_write_somehow<nalvo::atomic_ref<int const>>);
static_assert(!can_write_somehow<nalvo::atomic_ref<float const>>);
static_assert(!can_write_somehow<nalvo::atomic_ref<int* const>>);
static_assert(!can_write_somehow<nalvo::atomic_ref<wide32 const>>);
static_assert(can_write_somehow<nalvo::atomic_ref<int>> && requires(nalvo::atomic_ref<int volatile> r) {
    r.fetch_add(1);
    r.fetch_max(1);
    ++r;
});
// address() keeps the referred type's qualifiers.
static_assert(std::is_same_v<decltype(std::declval<nalvo::atomic_ref<int const>&>().address()), int const*>);
static_assert(std::is_same_v<decltype(std::declval<nalvo::atomic_ref<int volatile>&>().address()), int volatile*>);
static_assert(
    std::is_same_v<decltype(std::declval<nalvo::atomic_ref<int const volatile>&>().address()), int const volatile*>);
static_assert(std::is_same_v<decltype(std::declval<nalvo::atomic_ref<wide32 const>&>().address()), wide32 const*>);
static_assert(std::is_same_v<decltype(std::declval<nalvo::atomic_ref<int>&>().address()), int*>);

TEST(AtomicRefQualified, ConstReadsAndWaitsVolatileDoesEverything) {
    static_assert(!can_store<nalvo::atomic_ref<int const>>);
    static_assert(can_store<nalvo::atomic_ref<int volatile>>);
    static_assert(std::is_same_v<nalvo::atomic_ref<int const>::value_type, int>);

    int value = 7;
    nalvo::atomic_ref<int const> reader(value);
    NALVO_EXPECT_TRUE(reader.address() == &value);
    NALVO_EXPECT_EQ(reader.load(), 7);
    NALVO_EXPECT_FALSE(reader.wait_for(7, 1ms));
    NALVO_EXPECT_TRUE(reader.wait_until(8, std::chrono::steady_clock::now() + 1h));
    reader.notify_all();

    int volatile shared = 1;
    nalvo::atomic_ref<int volatile> writer(shared);
    NALVO_EXPECT_TRUE(writer.address() == &shared);
    NALVO_EXPECT_EQ(writer.fetch_add(2), 1);
    NALVO_EXPECT_EQ(writer.exchange(5), 3);
    NALVO_EXPECT_EQ(shared, 5);

    wide32 const constant{1, 2, 3, 4};
    nalvo::atomic_ref<wide32 const> pooled(constant);
    NALVO_EXPECT_EQ(pooled.load().d, 4u);
    NALVO_EXPECT_FALSE(pooled.wait_for(wide32{1, 2, 3, 4}, 1ms));
}

// ---- Volatile timed waits ---------------------------------------------------------

TEST(VolatileTimedWaits, BehaveAsThePlainOnes) {
    nalvo::atomic<int> volatile number{3};
    NALVO_EXPECT_FALSE(number.wait_for(3, 1ms));
    NALVO_EXPECT_TRUE(number.wait_for(2, 1h));
    NALVO_EXPECT_FALSE(number.wait_until(3, std::chrono::system_clock::now() + 1ms, nalvo::memory_order_acquire));
    NALVO_EXPECT_FALSE(nalvo::atomic_wait_for_explicit(&number, 3, 1ms, nalvo::memory_order_relaxed));
    NALVO_EXPECT_TRUE(nalvo::atomic_wait_until(&number, 4, std::chrono::steady_clock::now() + 1h));

    nalvo::atomic_flag volatile flag;
    NALVO_EXPECT_FALSE(flag.wait_for(false, 1ms));
    flag.test_and_set();
    NALVO_EXPECT_TRUE(nalvo::atomic_flag_wait_for(&flag, false, 1h));
    NALVO_EXPECT_FALSE(nalvo::atomic_flag_wait_until(&flag, true, std::chrono::steady_clock::now() + 1ms));

    std::thread changer([&] {
        std::this_thread::sleep_for(10ms);
        number.store(9);
        number.notify_all();
    });
    NALVO_EXPECT_TRUE(number.wait_for(3, 1h));
    changer.join();
}

// ---- The public query ---------------------------------------------------------------

TEST(MechanismQuery, TellsHowEachTypeIsMadeAtomicAndWhereItWaits) {
    static_assert(nalvo::update_mechanism_of<char> == nalvo::update_mechanism::lock_free);
    static_assert(nalvo::update_mechanism_of<std::uint64_t> == nalvo::update_mechanism::lock_free);
    static_assert(nalvo::update_mechanism_of<std::complex<double>> == nalvo::update_mechanism::lock_free);
    static_assert(nalvo::update_mechanism_of<wide32> == nalvo::update_mechanism::lock_pool);
    static_assert(nalvo::update_mechanism_of<char[3]> == nalvo::update_mechanism::lock_pool);
#if defined(_WIN32)
    // This program links the DLL, which finds the system's address wait.
    auto const small = nalvo::wait_mechanism::address_wait;
#else
    auto const small = nalvo::wait_mechanism::wait_lists;
#endif
    NALVO_EXPECT_TRUE(nalvo::wait_mechanism_of<int>() == small);
    NALVO_EXPECT_TRUE(nalvo::wait_mechanism_of<std::uint64_t>() == small);
    NALVO_EXPECT_TRUE(nalvo::wait_mechanism_of<std::complex<double>>() == nalvo::wait_mechanism::wait_lists);
    NALVO_EXPECT_TRUE(nalvo::wait_mechanism_of<wide32>() == nalvo::wait_mechanism::wait_lists);
    static_assert(nalvo::waits_on_address_where_available<std::uint64_t>);
    static_assert(!nalvo::waits_on_address_where_available<std::complex<double>>);

    // One bucket per 64-byte line, every index within the pool, neighbours
    // in different buckets.
    alignas(64) static unsigned char lines[4][64];
    unsigned const first = nalvo::lock_pool_bucket(&lines[0][0]);
    NALVO_EXPECT_EQ(nalvo::lock_pool_bucket(&lines[0][63]), first);
    NALVO_EXPECT_TRUE(nalvo::lock_pool_bucket(&lines[1][0]) != first);
    for (auto const& line : lines) {
        NALVO_EXPECT_LT(nalvo::lock_pool_bucket(&line), nalvo::atomics::detail::lock_pool::bucket_count);
    }
}

// ---- Padding-free types with floating-point members, and all-padding types ----------

struct point {
    float x, y;
};
struct colour {
    float r, g, b;
};
struct money {
    double amount;
    long long cents;
};
struct samples {
    float v[3];
};
struct nothing {};

template <class T>
void exchange_round_trip(T a, T b) {
    nalvo::atomic<T> object{a};
    T expected = a;
    NALVO_EXPECT_TRUE(object.compare_exchange_strong(expected, b));
    NALVO_EXPECT_FALSE(object.wait_for(b, 1ms));
    T const old = object.exchange(a);
    NALVO_EXPECT_EQ(std::memcmp(&old, &b, sizeof(T)), 0);
}

TEST(PaddingFreeTypes, WorkOnEveryCompiler) {
    exchange_round_trip(point{1, 2}, point{3, 4});
    exchange_round_trip(colour{1, 2, 3}, colour{4, 5, 6});
    exchange_round_trip(money{1.5, 150}, money{2.5, 250});
    exchange_round_trip(samples{{1, 2, 3}}, samples{{4, 5, 6}});
    exchange_round_trip(std::complex<double>(1, 2), std::complex<double>(3, 4));
}

// Every value of these equals every other: compare-exchange always succeeds,
// and the value never differs from any `old`, so a timed wait times out.
TEST(PaddingFreeTypes, AllPaddingTypesHaveOneValue) {
    nalvo::atomic<nothing> empty{};
    nothing e{};
    NALVO_EXPECT_TRUE(empty.compare_exchange_strong(e, nothing{}));
    NALVO_EXPECT_FALSE(empty.wait_for(nothing{}, 1ms));
    nalvo::atomic<std::nullptr_t> null{};
    std::nullptr_t n{};
    NALVO_EXPECT_TRUE(null.compare_exchange_strong(n, nullptr));
    NALVO_EXPECT_FALSE(null.wait_for(nullptr, 1ms));
}

} // namespace
