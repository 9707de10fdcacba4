#include "support/counting_detach.hpp"

#include "platform.hpp"

#include <chrono>
#include <thread>

namespace nalvo::test {
detach_registrations detach;
} // namespace nalvo::test

namespace nalvo::atomics::detail::platform {

void register_at_detach(void (*fn)() noexcept) noexcept {
    nalvo::test::detach.count.fetch_add(1);
    nalvo::test::detach.last.store(fn);
    // Slow on purpose: a registrar that marks the registration done only
    // after registering leaves racing first lists this long to register again.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

} // namespace nalvo::atomics::detail::platform
