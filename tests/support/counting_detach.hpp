// Test build substitute for the platform layer's at-detach registration:
// counts the registrations and keeps the last function, registering nothing
// for real (teardown runs only where a test calls it).
#pragma once

#include <atomic>

namespace nalvo::test {

struct detach_registrations {
    std::atomic<int> count{0};
    std::atomic<void (*)() noexcept> last{nullptr};
};

extern detach_registrations detach;

} // namespace nalvo::test
