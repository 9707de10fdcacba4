// rejected: has_fetch_bits
// store_and / store_or / store_xor take integers only, as fetch_or does.
void f(nalvo::atomic<double>& a) { a.store_or(1.0); }
