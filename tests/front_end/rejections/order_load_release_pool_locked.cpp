// rejected: nalvo: memory_order_release is not a valid order for a load
// optimised
// counted_pod (12 bytes) is pool-locked: its load takes the bucket, and no builtin sees the order.
int f(nalvo::atomic<counted_pod>& a) {
    return a.load(std::memory_order_release).n; // <- diagnosed here
}
