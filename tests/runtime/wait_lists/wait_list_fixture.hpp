// White-box helpers over the bucket table for the wait-list tests.
#pragma once

#include <gtest/gtest.h>

#include <nalvo/atomic.hpp>

#include <cstdint>

#include "lock_pool_internal.hpp"
#include "support/counting_memory.hpp"

namespace nalvo::test {

namespace pool = nalvo::atomics::detail::lock_pool;

// Addresses that are never read through: plain distinct values.
inline void const volatile* fake_address(std::uintptr_t n) {
    return reinterpret_cast<void const volatile*>(0x7e00'0000'0000 + 64 * n);
}

inline pool::wait_state* as_state(void* handle) { return static_cast<pool::wait_state*>(handle); }

// Each test takes buckets that no earlier test in the process touched, so
// that "first list" and allocation counts mean what they say.
class wait_list_test : public ::testing::Test {
protected:
    static unsigned long long fresh_key() {
        static unsigned long long next = 10;
        unsigned long long const key = next++;
        EXPECT_LT(key, pool::bucket_count) << "test program ran out of fresh buckets";
        EXPECT_EQ(pool::bucket_table[key].list, nullptr);
        return key;
    }

    static pool::wait_list& list_of(void* bucket) { return *static_cast<pool::pool_bucket*>(bucket)->list; }
};

} // namespace nalvo::test
