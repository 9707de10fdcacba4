// rejected: T may have padding bits, and compare-exchange and wait must ignore them
// compiler: clang version 1[0-4]\.
// Loads, stores and exchanges of it compile (accepted.cpp); compare-exchange
// does not.
struct gap {
    char c;
    int i;
};
bool use(nalvo::atomic<gap>& a, gap expected) { return a.compare_exchange_strong(expected, gap{}); }
