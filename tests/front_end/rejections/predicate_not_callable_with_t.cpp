// rejected: wait_predicate
// A predicate wait needs a callable that takes a T and gives a bool.
int f(nalvo::atomic<int>& a) {
    return a.wait_with_predicate([](int*) { return true; });
}
