// Under Wine: the published pointers are the system's functions, and a
// consumer can call them the way the interface intends.
#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <type_traits>
#include <vector>

#include "support/watchdog.hpp"

namespace detail = nalvo::atomics::detail;

// The published types are the system's own signatures.
static_assert(std::is_same_v<detail::wait_on_address_t, decltype(&WaitOnAddress)>);
static_assert(std::is_same_v<detail::wake_by_address_t, decltype(&WakeByAddressSingle)>);
static_assert(std::is_same_v<detail::wake_by_address_t, decltype(&WakeByAddressAll)>);

TEST(NativeWaitFunctions, PublishedPointersAreTheSystemsFunctions) {
    detail::initialize_wait_functions();
    EXPECT_EQ(detail::wait_functions_once_flag.load(std::memory_order_acquire), 0);
    HMODULE synch = GetModuleHandleW(L"api-ms-win-core-synch-l1-2-0.dll");
    ASSERT_NE(synch, nullptr) << "the DLL's own imports should keep the module loaded";
    EXPECT_EQ(reinterpret_cast<void*>(detail::wait_on_address),
              reinterpret_cast<void*>(GetProcAddress(synch, "WaitOnAddress")));
    EXPECT_EQ(reinterpret_cast<void*>(detail::wake_by_address_single),
              reinterpret_cast<void*>(GetProcAddress(synch, "WakeByAddressSingle")));
    EXPECT_EQ(reinterpret_cast<void*>(detail::wake_by_address_all),
              reinterpret_cast<void*>(GetProcAddress(synch, "WakeByAddressAll")));
    EXPECT_NE(detail::wait_on_address, nullptr);

    detail::initialize_wait_functions(); // done: nothing changes
    EXPECT_EQ(detail::wait_functions_once_flag.load(), 0);
}

namespace {

// What a consumer does: read the flag with acquire; if it is not 0, call
// initialize_wait_functions first; then use the pointers.
void use_native_wait(std::atomic<int>& value, int old) {
    if (detail::wait_functions_once_flag.load(std::memory_order_acquire) != 0) {
        detail::initialize_wait_functions();
    }
    while (value.load() == old) {
        detail::wait_on_address(&value, &old, sizeof old, INFINITE);
    }
}

} // namespace

TEST(NativeWaitFunctions, ConsumerWaitsAndWakesThroughThePointers) {
    nalvo::test::watchdog guard("WaitOnAddress through the published pointers", nalvo::test::hang_limit);
    detail::initialize_wait_functions();
    ASSERT_NE(detail::wake_by_address_single, nullptr);

    std::atomic<int> single{0};
    std::atomic<bool> started{false};
    std::thread waiter([&] {
        started.store(true);
        use_native_wait(single, 0);
    });
    while (!started.load()) {
        std::this_thread::yield();
    }
    single.store(1);
    detail::wake_by_address_single(&single);
    waiter.join();

    std::atomic<int> all{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            use_native_wait(all, 0);
            finished.fetch_add(1);
        });
    }
    all.store(1);
    detail::wake_by_address_all(&all);
    for (std::thread& w : waiters) {
        w.join();
    }
    EXPECT_EQ(finished.load(), 4);
}
