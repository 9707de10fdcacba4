// rejected: nalvo: memory_order_acquire is not a valid order for a store
// optimised
void f(nalvo::atomic_flag& flag) {
    flag.clear(std::memory_order_acquire); // <- diagnosed here
}
