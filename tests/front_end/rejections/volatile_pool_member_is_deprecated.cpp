// rejected: deprecated in C++20
// flags: -std=c++20 -Werror=deprecated-declarations
int f(nalvo::atomic<counted_pod> volatile& a) { return a.load().n; }
