// The program and a library built by the other compiler of the platform share
// libnalvo_atomic and its lock pool: both compute the same bucket key (it is
// part of the ABI) and the same lock-free rule, and their threads update the
// same pool-locked objects without losing an increment or seeing a torn value.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "front_end/other_compiler.hpp"
#include "support/watchdog.hpp"

namespace nalvo::test::other_compiler {
namespace {

using nalvo::test::cross_module::entry;
using nalvo::test::cross_module::quad;
using nalvo::test::cross_module::shared_objects;
using nalvo::test::cross_module::tally;

TEST(OtherCompiler, SameBucketKeys) {
    std::printf("library built by %s\n", other_compiler_name());
    // Objects of this process (static, stack, heap) and addresses across the
    // whole user space, at strides that cycle through every bucket.
    static std::uint64_t static_words[64];
    std::uint64_t stack_words[64];
    auto const heap_words = std::make_unique<std::uint64_t[]>(4096);
    std::vector<std::uintptr_t> addresses;
    for (std::size_t i = 0; i < 64; ++i) {
        addresses.push_back(reinterpret_cast<std::uintptr_t>(&static_words[i]));
        addresses.push_back(reinterpret_cast<std::uintptr_t>(&stack_words[i]));
    }
    for (std::size_t i = 0; i < 4096; ++i) {
        addresses.push_back(reinterpret_cast<std::uintptr_t>(&heap_words[i]));
    }
    for (std::uintptr_t stride :
         {std::uintptr_t{8}, std::uintptr_t{64}, std::uintptr_t{4096}, std::uintptr_t{1} << 32}) {
        for (std::uintptr_t i = 0; i < 600; ++i) {
            addresses.push_back(i * stride);
            addresses.push_back((std::uintptr_t{1} << 47) - 8 - i * stride);
        }
    }
    std::size_t differing = 0;
    for (std::uintptr_t address : addresses) {
        auto const* object = reinterpret_cast<void const volatile*>(address);
        unsigned long long const here = nalvo::atomics::detail::bucket_key(object);
        unsigned long long const there = other_compiler_bucket_key(object);
        if (here != there && ++differing <= 5) {
            ADD_FAILURE() << "address " << address << ": key " << here << " here, " << there << " in the library";
        }
    }
    EXPECT_EQ(differing, 0u) << "of " << addresses.size() << " addresses";
}

TEST(OtherCompiler, SameLockFreeRule) {
    rule_row here[max_size];
    rule_row there[max_size];
    rule_rows(here);
    other_compiler_rule(there);
    for (std::size_t i = 0; i < max_size; ++i) {
        SCOPED_TRACE(testing::Message() << "size " << here[i].size);
        EXPECT_EQ(here[i].size, there[i].size);
        EXPECT_EQ(here[i].always_lock_free, there[i].always_lock_free);
        EXPECT_EQ(here[i].ref_required_alignment, there[i].ref_required_alignment);
        EXPECT_EQ(here[i].atomic_size, there[i].atomic_size);
        EXPECT_EQ(here[i].atomic_alignment, there[i].atomic_alignment);
    }
    // The rule itself, so that two compilers agreeing on a wrong rule fail.
    for (std::size_t size : {1u, 2u, 4u, 8u, 16u}) {
        EXPECT_EQ(here[size - 1].always_lock_free, 1u) << size;
        EXPECT_EQ(here[size - 1].ref_required_alignment, size) << size;
    }
    for (std::size_t size : {3u, 5u, 12u, 24u, 32u, 40u}) {
        EXPECT_EQ(here[size - 1].always_lock_free, 0u) << size;
    }
}

void hammer_in_program(shared_objects* objects, std::uint64_t iterations, tally* out) noexcept {
    nalvo::test::cross_module::hammer(*objects, iterations, *out);
}

// Pool-locked 32-byte objects: the program's threads and the library's
// threads take the bucket each computes for the same address.
TEST(OtherCompiler, ProgramAndLibraryShareThePoolLocks) {
    watchdog const guard("cross-compiler increments", hang_limit);
    static_assert(!nalvo::atomic<quad>::is_always_lock_free);
    constexpr int threads_per_module = 2;
    constexpr std::uint64_t iterations = 10000;
    entry const modules[] = {hammer_in_program, hammer_in_other_compiler};
    constexpr std::uint64_t thread_count = std::size(modules) * threads_per_module;

    shared_objects objects;
    tally const seen = cross_module::run_in_modules(modules, threads_per_module, objects, iterations);
    quad const value = objects.value.load();
    quad const plain = nalvo::atomic_ref<quad>(objects.plain).load();
    EXPECT_EQ(seen.torn, 0u) << "of " << seen.reads << " values seen";
    EXPECT_TRUE(cross_module::whole(value));
    EXPECT_TRUE(cross_module::whole(plain));
    EXPECT_EQ(value.a, thread_count * iterations);
    EXPECT_EQ(plain.a, thread_count * iterations);
}

} // namespace
} // namespace nalvo::test::other_compiler
