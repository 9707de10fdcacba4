// Included before every case (-include): compiled once per run as a
// precompiled header for the cases in -std=c++20, most of each case's time.
#include <nalvo/atomic.hpp>
#include <string>
struct counted {
    counted();
    counted(counted const&);
    int n;
};
struct counted_pod {
    int n, m, k;
};
