// rejected: nalvo: memory_order_release is not a valid order for a wait
// optimised
void f(nalvo::atomic<int> const& a) {
    a.wait(0, std::memory_order_release); // <- diagnosed here
}
