// Built with NALVO_ASSERTIONS: breaks the precondition that argv[1] names,
// which must end the program with a message naming the call (judged by
// tests/harness/expect_abort.cmake). A case that does not abort prints "not stopped".
#include <nalvo/barrier.hpp>
#include <nalvo/latch.hpp>
#include <nalvo/semaphore.hpp>

#include <cstdio>
#include <cstring>

#if !defined(NALVO_ASSERTIONS)
#error "built with NALVO_ASSERTIONS"
#endif

int main(int argc, char** argv) {
    char const* const which = argc > 1 ? argv[1] : "";
    nalvo::counting_semaphore<3> semaphore{2};
    nalvo::latch latch{2};
    nalvo::barrier<> barrier{2};
    semaphore.release(1); // to max(): allowed
    latch.count_down(1);
    (void)barrier.arrive(1);
    std::printf("allowed calls passed\n");
    std::fflush(stdout);
    if (std::strcmp(which, "release_past_max") == 0) {
        semaphore.release(1);
    } else if (std::strcmp(which, "release_negative") == 0) {
        semaphore.release(-1);
    } else if (std::strcmp(which, "count_down_past_zero") == 0) {
        latch.count_down(2);
    } else if (std::strcmp(which, "arrive_past_expected") == 0) {
        (void)barrier.arrive(2);
    } else if (std::strcmp(which, "binary_initial_count") == 0) {
        nalvo::binary_semaphore two{2};
        (void)two;
    }
    std::printf("not stopped\n");
    return 0;
}
