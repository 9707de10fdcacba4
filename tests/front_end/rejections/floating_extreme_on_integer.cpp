// rejected: has_fetch_fmaximum
// fetch_fmaximum[_num] / fetch_fminimum[_num] and their store_ forms take floating-point types only.
void f(nalvo::atomic<int>& a) { a.store_fmaximum_num(1); }
