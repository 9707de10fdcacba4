// rejected: nalvo: memory_order_acquire is not a valid order for a store
// optimised
void f(nalvo::atomic<long>& a) {
    a.store(1, std::memory_order_acquire); // <- diagnosed here
}
