// accepted
// flags: -std=c++20 -Werror=deprecated-declarations
// The positive control: the same prologue and the same kind of uses compile.
#if __has_builtin(__builtin_clear_padding)
struct plain {
    int a;
    char b;
};
#else // a padded struct is rejected by design without the builtin
struct plain {
    int a;
    char b;
    char explicit_padding[3];
};
#endif
int use(plain& p) {
    nalvo::atomic<plain> a;
    nalvo::atomic_ref<plain> r(p);
    nalvo::atomic<int> i{1};
    nalvo::atomic_ref<int> ri(p.a);
    plain expected = a.load();
    a.compare_exchange_strong(expected, r.load());
    return i.fetch_add(1) + ri.load();
}
int use_volatile(nalvo::atomic<int> volatile& v) { return v.load() + v.fetch_add(1); }
