// Linked into a suite whose tests have no watchdog of their own: each test
// runs under one, so that a test that spins or sleeps after a failure ends
// the process with a failure instead of running into ctest's limit.
#include <gtest/gtest.h>

#include <memory>

#include "support/expect.hpp"
#include "support/watchdog.hpp"

namespace {

class per_test_watchdog : public ::testing::EmptyTestEventListener {
    void OnTestStart(::testing::TestInfo const&) override {
        guard_ = std::make_unique<nalvo::test::watchdog>(nalvo::test::current_test_name(), nalvo::test::hang_limit);
    }
    void OnTestEnd(::testing::TestInfo const&) override { guard_.reset(); }

    std::unique_ptr<nalvo::test::watchdog> guard_;
};

// Before main, as gtest_main gives no other place; the listeners own it.
[[maybe_unused]] bool const installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new per_test_watchdog);
    return true;
}();

} // namespace
