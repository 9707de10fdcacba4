// An EXE and two shared libraries, each with its own copy of the front end's
// code, update the same atomic<32-byte struct> and the same plain struct
// through atomic_ref from many threads: one lock table for the process means
// no increment is lost and no torn value is seen.
#include <gtest/gtest.h>

#include <cstdint>

#include "front_end/cross_module.hpp"
#include "support/watchdog.hpp"

NALVO_CROSS_MODULE_DECLARE(hammer_in_module_a);
NALVO_CROSS_MODULE_DECLARE(hammer_in_module_b);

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

} // namespace
} // namespace nalvo::test::cross_module
