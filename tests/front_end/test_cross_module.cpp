// An EXE and two shared libraries, each with its own copy of the front end's
// code, update the same atomic<32-byte struct> and the same plain struct
// through atomic_ref from many threads: one lock table for the process means
// no increment is lost and no torn value is seen.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "front_end/cross_module.hpp"
#include "support/watchdog.hpp"

NALVO_CROSS_MODULE_DECLARE(hammer_in_module_a);
NALVO_CROSS_MODULE_DECLARE(hammer_in_module_b);
NALVO_CROSS_MODULE_DECLARE_SHARED(hammer_in_module_a_shared);
NALVO_CROSS_MODULE_DECLARE_SHARED(hammer_in_module_b_shared);

namespace nalvo::test::cross_module {
namespace {

void hammer_in_program(shared_objects* objects, std::uint64_t iterations, tally* out) noexcept {
    hammer(*objects, iterations, *out);
}

TEST(CrossModule, ProgramAndTwoLibrariesShareTheLocks) {
    watchdog const guard("cross-module increments", hang_limit);
    constexpr int threads_per_module = 2;
    constexpr std::uint64_t iterations = 10000;
    entry const modules[] = {hammer_in_program, hammer_in_module_a, hammer_in_module_b};
    constexpr std::uint64_t thread_count = std::size(modules) * threads_per_module;

    shared_objects objects;
    tally const seen = run_in_modules(modules, threads_per_module, objects, iterations);
    quad const value = objects.value.load();
    quad const plain = nalvo::atomic_ref<quad>(objects.plain).load();
    EXPECT_EQ(seen.torn, 0u) << "of " << seen.reads << " values seen";
    EXPECT_TRUE(whole(value));
    EXPECT_TRUE(whole(plain));
    EXPECT_EQ(value.a, thread_count * iterations);
    EXPECT_EQ(plain.a, thread_count * iterations);
}

void increment_shared_in_program(atomic_type<shared_count>* object, std::uint64_t iterations) noexcept {
    increment_shared(*object, iterations);
}

// One atomic<shared_ptr> of the program, compare-exchanged by threads of
// each module: no increment lost, and every value made in any module
// destroyed once, after the last reference, wherever that was dropped.
TEST(CrossModule, ProgramAndTwoLibrariesShareOneAtomicSharedPtr) {
    watchdog const guard("cross-module shared_ptr increments", hang_limit);
    using shared_entry = void (*)(atomic_type<shared_count>*, std::uint64_t) noexcept;
    shared_entry const modules[] = {increment_shared_in_program, hammer_in_module_a_shared, hammer_in_module_b_shared};
    constexpr int threads_per_module = 2;
    constexpr std::uint64_t iterations = 5000;
    std::atomic<std::uint64_t> made{0};
    std::atomic<std::uint64_t> destroyed{0};
    atomic_type<shared_count> object(std::make_shared<counted_value const>(0, &made, &destroyed));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < std::size(modules) * threads_per_module; ++t) {
        threads.emplace_back(modules[t % std::size(modules)], &object, iterations);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(object.load()->count, threads.size() * iterations);
    object.store(nullptr);
    EXPECT_EQ(destroyed.load(), made.load());
}

} // namespace
} // namespace nalvo::test::cross_module
