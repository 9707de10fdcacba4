// Run by tests/harness/expect_abort.cmake with a case name. Built with
// NALVO_ASSERTIONS: every operation that restricts its order accepts each
// order it takes, as a constant and as a value known only at run time; then
// the case's operation is called with an order it does not take, known only
// at run time, and must abort with a message naming the operation and the
// order.
#define NALVO_ASSERTIONS
#include <nalvo/atomic.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "memory_orders.hpp"

namespace {

struct s24 {
    long a, b, c;
};

// `order`, with the optimiser no longer knowing its value.
std::memory_order at_run_time(std::memory_order order) {
    int value = static_cast<int>(order);
    __asm__("" : "+r"(value));
    return static_cast<std::memory_order>(value);
}

// Every order that each checked operation takes, lock-free and pool-locked,
// through atomic, atomic_ref, atomic_flag and the free functions.
template <class T>
void take_valid_orders(T one, T two) {
    nalvo::atomic<T> a{one};
    T object = one;
    nalvo::atomic_ref<T> r(object);
    for (std::memory_order const order : nalvo::test::store_orders) {
        a.store(two, at_run_time(order));
        r.store(two, at_run_time(order));
        nalvo::atomic_store_explicit(&a, two, at_run_time(order));
    }
    for (std::memory_order const order : nalvo::test::load_orders) {
        (void)a.load(at_run_time(order));
        (void)r.load(at_run_time(order));
        (void)nalvo::atomic_load_explicit(&a, at_run_time(order));
        a.wait(one, at_run_time(order)); // holds `two`: returns at once
        r.wait(one, at_run_time(order));
        nalvo::atomic_wait_explicit(&a, one, at_run_time(order));
        (void)a.wait_for(one, std::chrono::milliseconds(1), at_run_time(order));
        (void)r.wait_until(one, std::chrono::steady_clock::now(), at_run_time(order));
        for (std::memory_order const success : nalvo::test::all_orders) {
            T expected = two;
            (void)a.compare_exchange_strong(expected, two, at_run_time(success), at_run_time(order));
            (void)r.compare_exchange_weak(expected, two, at_run_time(success), at_run_time(order));
            (void)nalvo::atomic_compare_exchange_strong_explicit(&a, &expected, two, at_run_time(success),
                                                                 at_run_time(order));
        }
    }
    // The constant forms, which the compilers check before the program runs.
    a.store(one, std::memory_order_release);
    (void)a.load(std::memory_order_acquire);
    T expected = one;
    (void)a.compare_exchange_strong(expected, two, std::memory_order_release, std::memory_order_relaxed);
    (void)a.compare_exchange_weak(expected, one, std::memory_order_acq_rel); // one order: any
}

void take_valid_flag_orders() {
    nalvo::atomic_flag flag;
    for (std::memory_order const order : nalvo::test::store_orders) {
        flag.clear(at_run_time(order));
        nalvo::atomic_flag_clear_explicit(&flag, at_run_time(order));
    }
    (void)flag.test_and_set();
    for (std::memory_order const order : nalvo::test::load_orders) {
        (void)flag.test(at_run_time(order));
        (void)nalvo::atomic_flag_test_explicit(&flag, at_run_time(order));
        flag.wait(false, at_run_time(order)); // set: returns at once
        (void)flag.wait_for(false, std::chrono::milliseconds(1), at_run_time(order));
    }
}

struct invalid_use {
    char const* name;
    void (*call)();
};

nalvo::atomic<int> lock_free{1};
nalvo::atomic<s24> pool_locked{s24{1, 2, 3}};
s24 referred{1, 2, 3};
nalvo::atomic_flag flag;

constexpr invalid_use invalid_uses[] = {
    {"load", [] { (void)lock_free.load(at_run_time(std::memory_order_release)); }},
    {"pool_load", [] { (void)pool_locked.load(at_run_time(std::memory_order_acq_rel)); }},
    {"store", [] { lock_free.store(2, at_run_time(std::memory_order_acquire)); }},
    {"pool_store", [] { pool_locked.store(s24{}, at_run_time(std::memory_order_consume)); }},
    {"failure",
     [] {
         s24 expected{1, 2, 3};
         (void)nalvo::atomic_ref<s24>(referred).compare_exchange_strong(expected, s24{}, std::memory_order_seq_cst,
                                                                        at_run_time(std::memory_order_release));
     }},
    {"wait", [] { lock_free.wait(0, at_run_time(std::memory_order_release)); }},
    {"pool_wait_for",
     [] { (void)pool_locked.wait_for(s24{}, std::chrono::seconds(1), at_run_time(std::memory_order_acq_rel)); }},
    {"flag_clear", [] { flag.clear(at_run_time(std::memory_order_acquire)); }},
    {"flag_test", [] { (void)flag.test(at_run_time(std::memory_order_release)); }},
    {"free_load", [] { (void)nalvo::atomic_load_explicit(&lock_free, at_run_time(std::memory_order_acq_rel)); }},
    {"not_an_order", [] { (void)lock_free.load(at_run_time(static_cast<std::memory_order>(42))); }},
};

} // namespace

int main(int argc, char** argv) {
    for (invalid_use const& use : invalid_uses) {
        if (argc == 2 && std::strcmp(argv[1], use.name) == 0) {
            take_valid_orders<int>(1, 2);
            take_valid_orders<s24>(s24{1, 2, 3}, s24{4, 5, 6});
            take_valid_flag_orders();
            std::printf("allowed calls passed\n");
            std::fflush(stdout);
            use.call();
            std::printf("not stopped\n");
            return 0;
        }
    }
    std::fprintf(stderr, "usage: invalid_order <case>\n");
    return 2;
}
