// The partner library of the coordination benchmarks: the ping-pong's
// answering side, compiled in a module of its own, so that each round trip
// goes from the program's code to the library's and back.
#pragma once

#include <nalvo/semaphore.hpp>

#include <atomic>

#if defined(_WIN32)
#if defined(NALVO_BENCH_PARTNER_BUILDING)
#define NALVO_BENCH_PARTNER_API __declspec(dllexport)
#else
#define NALVO_BENCH_PARTNER_API __declspec(dllimport)
#endif
#else
#define NALVO_BENCH_PARTNER_API __attribute__((visibility("default")))
#endif

namespace nalvo::bench {

// The answering side of a semaphore ping-pong: acquires `there`, then
// releases `back`, until it finds `stop` set after an acquire.
template <class Semaphore>
void answer(Semaphore& there, Semaphore& back, std::atomic<bool> const& stop) {
    for (;;) {
        there.acquire();
        if (stop.load(std::memory_order_relaxed)) {
            return;
        }
        back.release();
    }
}

} // namespace nalvo::bench

// answer() on nalvo::binary_semaphore, compiled in the partner library.
extern "C" NALVO_BENCH_PARTNER_API void nalvo_bench_partner_answer(nalvo::binary_semaphore* there,
                                                                   nalvo::binary_semaphore* back,
                                                                   std::atomic<bool> const* stop);
