// The cross-module scenario with the toolchain's std::atomic and
// std::atomic_ref of the 32-byte struct, linked as a user would (on Windows
// each module carries its own static libatomic). Prints what it saw: lost
// increments and torn values are figures here, not failures.
//   cross_module_std [iterations per thread]
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "front_end/cross_module.hpp"

NALVO_CROSS_MODULE_DECLARE(hammer_std_in_module_a);
NALVO_CROSS_MODULE_DECLARE(hammer_std_in_module_b);

namespace cm = nalvo::test::cross_module;

namespace {

void hammer_in_program(cm::shared_objects* objects, std::uint64_t iterations, cm::tally* out) noexcept {
    cm::hammer(*objects, iterations, *out);
}

} // namespace

int main(int argc, char** argv) {
    cm::entry const modules[] = {hammer_in_program, hammer_std_in_module_a, hammer_std_in_module_b};
    constexpr int threads_per_module = 2;
    std::uint64_t const iterations = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
    std::size_t const thread_count = std::size(modules) * threads_per_module;

    cm::shared_objects objects;
    cm::tally const seen = cm::run_in_modules(modules, threads_per_module, objects, iterations);
    std::uint64_t const expected = thread_count * iterations;
    cm::quad const value = objects.value.load();
    cm::quad const plain = std::atomic_ref<cm::quad>(objects.plain).load();
    std::printf("3 modules x %d threads x %llu compare-exchange increments of each object\n", threads_per_module,
                static_cast<unsigned long long>(iterations));
    std::printf("std::atomic<32-byte struct>:     %lld of %llu increments lost, final value %s\n",
                static_cast<long long>(expected - value.a), static_cast<unsigned long long>(expected),
                cm::whole(value) ? "whole" : "torn");
    std::printf("std::atomic_ref<32-byte struct>: %lld of %llu increments lost, final value %s\n",
                static_cast<long long>(expected - plain.a), static_cast<unsigned long long>(expected),
                cm::whole(plain) ? "whole" : "torn");
    std::printf("torn values seen: %llu of %llu\n", static_cast<unsigned long long>(seen.torn),
                static_cast<unsigned long long>(seen.reads));
    return 0;
}
