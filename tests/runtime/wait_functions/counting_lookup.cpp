// Test build substitute for the platform layer's module look-up: counts the
// look-ups, takes its time so that concurrent first calls overlap, and
// answers with functions of its own.
#include "platform.hpp"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "counting_lookup.hpp"

namespace nalvo::test {

std::atomic<int> module_lookups{0};
std::atomic<int> function_lookups{0};

int fake_wait(void volatile*, void*, std::size_t, std::uint32_t) { return 1; }
void fake_wake_single(void*) {}
void fake_wake_all(void*) {}

} // namespace nalvo::test

namespace nalvo::atomics::detail::platform {

namespace {
int module_marker;
} // namespace

void* find_loaded_module(char16_t const* name) noexcept {
    nalvo::test::module_lookups.fetch_add(1);
    // Widens the window for racing callers. A sleep, not a run of yields:
    // the racers' yields then cannot stretch it on a loaded machine.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    static constexpr char16_t expected[] = u"api-ms-win-core-synch-l1-2-0.dll";
    return std::char_traits<char16_t>::compare(name, expected, sizeof expected / sizeof(char16_t)) == 0 ? &module_marker
                                                                                                        : nullptr;
}

void* find_function(void* module, char const* name) noexcept {
    nalvo::test::function_lookups.fetch_add(1);
    if (module != &module_marker) {
        return nullptr;
    }
    if (std::strcmp(name, "WaitOnAddress") == 0) return reinterpret_cast<void*>(&nalvo::test::fake_wait);
    if (std::strcmp(name, "WakeByAddressSingle") == 0) return reinterpret_cast<void*>(&nalvo::test::fake_wake_single);
    if (std::strcmp(name, "WakeByAddressAll") == 0) return reinterpret_cast<void*>(&nalvo::test::fake_wake_all);
    return nullptr;
}

} // namespace nalvo::atomics::detail::platform
