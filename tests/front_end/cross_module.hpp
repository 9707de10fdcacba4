// The cross-module scenario: an EXE and two shared libraries, each compiled
// with the front end (or, for the comparison program, with the toolchain's
// std::atomic), update one atomic 32-byte value and one plain 32-byte struct
// through atomic_ref by compare-exchange increments of all four fields. A
// module that guarded the objects with a lock of its own would lose
// increments and let readers see fields that differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#if defined(NALVO_CROSS_MODULE_STD)
#include <atomic>
#else
#include <nalvo/atomic.hpp>
#endif

#if defined(_WIN32)
#if defined(NALVO_CROSS_MODULE_BUILDING)
#define NALVO_CROSS_MODULE_API __declspec(dllexport)
#else
#define NALVO_CROSS_MODULE_API __declspec(dllimport)
#endif
#else
#define NALVO_CROSS_MODULE_API __attribute__((visibility("default")))
#endif

namespace nalvo::test::cross_module {

struct quad {
    std::uint64_t a, b, c, d;
};
static_assert(sizeof(quad) == 32);

#if defined(NALVO_CROSS_MODULE_STD)
template <class T>
using atomic_type = std::atomic<T>;
template <class T>
using atomic_ref_type = std::atomic_ref<T>;
#else
template <class T>
using atomic_type = nalvo::atomic<T>;
template <class T>
using atomic_ref_type = nalvo::atomic_ref<T>;
#endif

// Owned by the EXE, shared with both libraries.
struct shared_objects {
    atomic_type<quad> value{};
    alignas(atomic_ref_type<quad>::required_alignment) quad plain{};
};

// Values with fields that differ, as counted by one thread.
struct tally {
    std::uint64_t torn = 0;
    std::uint64_t reads = 0;
};

inline bool whole(quad const& q) { return q.a == q.b && q.a == q.c && q.a == q.d; }
inline quad next(quad const& q) { return {q.a + 1, q.a + 1, q.a + 1, q.a + 1}; }

// `iterations` increments of each object, each one a compare-exchange loop;
// every value loaded or found is checked.
template <class Atomic>
void increment(Atomic& object, tally& out) {
    quad seen = object.load();
    for (;;) {
        ++out.reads;
        if (!whole(seen)) {
            ++out.torn;
        }
        if (object.compare_exchange_weak(seen, next(seen))) {
            return;
        }
    }
}

inline void hammer(shared_objects& objects, std::uint64_t iterations, tally& out) {
    atomic_ref_type<quad> const plain(objects.plain);
    for (std::uint64_t i = 0; i < iterations; ++i) {
        increment(objects.value, out);
        increment(plain, out);
    }
}

// One module's entry: hammer() with that module's copy of the operations.
using entry = void (*)(shared_objects*, std::uint64_t, tally*) noexcept;

// Runs `threads_per_module` threads in each of `modules` on `objects`, each
// doing `iterations` increments of both objects; returns their tallies summed.
template <std::size_t N>
tally run_in_modules(entry const (&modules)[N], int threads_per_module, shared_objects& objects,
                     std::uint64_t iterations) {
    std::size_t const thread_count = N * static_cast<std::size_t>(threads_per_module);
    std::vector<tally> tallies(thread_count);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t) {
        threads.emplace_back(modules[t % N], &objects, iterations, &tallies[t]);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    tally sum;
    for (tally const& t : tallies) {
        sum.torn += t.torn;
        sum.reads += t.reads;
    }
    return sum;
}

} // namespace nalvo::test::cross_module

// What each library exports: runs hammer() with that library's copy of the
// atomic operations.
#define NALVO_CROSS_MODULE_DECLARE(name)                                                            \
    extern "C" NALVO_CROSS_MODULE_API void name(nalvo::test::cross_module::shared_objects* objects, \
                                                std::uint64_t iterations,                           \
                                                nalvo::test::cross_module::tally* out) noexcept
