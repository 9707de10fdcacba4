// rejected: nalvo: memory_order_release is not a valid order for the failure of a compare-exchange
// optimised
// Through atomic_ref, on a pool-locked type; the success order may be any,
// and a named constant is as constant as a literal.
bool f(counted_pod& object, counted_pod expected) {
    constexpr std::memory_order failure = std::memory_order_release;
    nalvo::atomic_ref<counted_pod> r(object);
    return r.compare_exchange_strong(expected, {}, std::memory_order_acq_rel, failure); // <- diagnosed here
}
