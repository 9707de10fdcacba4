// A GoogleTest program whose one test writes through a null pointer.
// GoogleTest does not catch the fault: the process dies, and the harness
// must report that as a failure (check_crash.cmake).
#include <gtest/gtest.h>

#include <cstdio>

TEST(Crash, NullWrite) {
    std::puts("null write next");
    std::fflush(stdout);
    // Both volatile: the compiler may neither assume the pointer null nor drop
    // the store as one that nothing reads.
    int volatile* volatile target = nullptr;
    *target = 1;
    std::puts("survived the null write");
}
