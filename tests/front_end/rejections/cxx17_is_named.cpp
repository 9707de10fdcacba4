// rejected first: nalvo/atomic.hpp needs C++20
// flags: -std=c++17
int x;
