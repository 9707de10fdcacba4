// rejected: nalvo: memory_order_acq_rel is not a valid order for a load
// optimised
int f(nalvo::atomic<int>& a) {
    return nalvo::atomic_load_explicit(&a, std::memory_order_acq_rel); // <- diagnosed here
}
