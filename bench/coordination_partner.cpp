// The coordination benchmarks' partner library (see coordination_partner.hpp).
#define NALVO_BENCH_PARTNER_BUILDING
#include "coordination_partner.hpp"

extern "C" NALVO_BENCH_PARTNER_API void nalvo_bench_partner_answer(nalvo::binary_semaphore* there,
                                                                   nalvo::binary_semaphore* back,
                                                                   std::atomic<bool> const* stop) {
    nalvo::bench::answer(*there, *back, *stop);
}
