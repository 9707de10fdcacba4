// accepted
// optimised
// The positive control of the order cases: every order that each checked
// operation takes, as a constant, lock-free and pool-locked, through every
// kind of object; and orders known only at run time, which only
// NALVO_ASSERTIONS checks.
#include <chrono>
template <class T, std::memory_order Order>
void use_loads(nalvo::atomic<T>& a, T& object, nalvo::atomic_flag& flag) {
    nalvo::atomic_ref<T> r(object);
    T expected = a.load(Order);
    (void)r.load(Order);
    (void)nalvo::atomic_load_explicit(&a, Order);
    (void)flag.test(Order);
    (void)nalvo::atomic_flag_test_explicit(&flag, Order);
    (void)a.compare_exchange_strong(expected, expected, std::memory_order_release, Order);
    (void)r.compare_exchange_weak(expected, expected, std::memory_order_acq_rel, Order);
    (void)nalvo::atomic_compare_exchange_weak_explicit(&a, &expected, expected, std::memory_order_relaxed, Order);
    a.wait(expected, Order);
    (void)a.wait_for(expected, std::chrono::seconds(0), Order);
    (void)r.wait_until(expected, std::chrono::steady_clock::now(), Order);
    flag.wait(false, Order);
}
template <class T, std::memory_order Order>
void use_stores(nalvo::atomic<T>& a, T& object, nalvo::atomic_flag& flag) {
    T const value = a.load();
    a.store(value, Order);
    nalvo::atomic_ref<T>(object).store(value, Order);
    nalvo::atomic_store_explicit(&a, value, Order);
    flag.clear(Order);
    nalvo::atomic_flag_clear_explicit(&flag, Order);
}
template <class T>
void use_all(nalvo::atomic<T>& a, T& object, nalvo::atomic_flag& flag, std::memory_order chosen) {
    use_loads<T, std::memory_order_relaxed>(a, object, flag);
    use_loads<T, std::memory_order_consume>(a, object, flag);
    use_loads<T, std::memory_order_acquire>(a, object, flag);
    use_loads<T, std::memory_order_seq_cst>(a, object, flag);
    use_stores<T, std::memory_order_relaxed>(a, object, flag);
    use_stores<T, std::memory_order_release>(a, object, flag);
    use_stores<T, std::memory_order_seq_cst>(a, object, flag);
    T expected = a.load(chosen);
    a.store(expected, chosen);
    (void)a.compare_exchange_strong(expected, expected, chosen, chosen);
    (void)a.compare_exchange_strong(expected, expected, std::memory_order_acq_rel); // one order: any
    a.wait(expected, chosen);
}
void use(nalvo::atomic<int>& i, int& j, nalvo::atomic<counted_pod>& p, counted_pod& q, nalvo::atomic_flag& flag,
         std::memory_order chosen) {
    use_all(i, j, flag, chosen);
    use_all(p, q, flag, chosen);
}
