// rejected: has_fetch_max
// store_max / store_min take integers, object pointers and floating-point types.
void f(nalvo::atomic<void*>& a) { nalvo::atomic_store_max(&a, nullptr); }
