// rejected: nalvo: memory_order_release is not a valid order for a load
// optimised
int f(nalvo::atomic<int>& a) {
    return a.load(std::memory_order_release); // <- diagnosed here
}
