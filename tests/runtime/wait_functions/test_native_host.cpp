// On the host, against fake modules named "api-ms-win-core-synch-l1-2-0.dll".
// Each scenario runs in a process of its own: the look-up happens once.
#include <nalvo/atomic.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#include "support/options.hpp"

namespace detail = nalvo::atomics::detail;

namespace {

std::string full_module;    // --full=PATH: exports all three
std::string partial_module; // --partial=PATH: lacks WakeByAddressAll

void* load(std::string const& path) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << path << ": " << dlerror();
    return module;
}

void expect_all_null() {
    EXPECT_EQ(detail::wait_functions_once_flag.load(std::memory_order_acquire), 0);
    EXPECT_EQ(detail::wait_on_address, nullptr);
    EXPECT_EQ(detail::wake_by_address_single, nullptr);
    EXPECT_EQ(detail::wake_by_address_all, nullptr);
}

} // namespace

TEST(NativeHost, LoadedModuleWithAllThree) {
    void* module = load(full_module);
    detail::initialize_wait_functions();
    EXPECT_EQ(detail::wait_functions_once_flag.load(std::memory_order_acquire), 0);
    EXPECT_EQ(reinterpret_cast<void*>(detail::wait_on_address), dlsym(module, "WaitOnAddress"));
    EXPECT_EQ(reinterpret_cast<void*>(detail::wake_by_address_single), dlsym(module, "WakeByAddressSingle"));
    EXPECT_EQ(reinterpret_cast<void*>(detail::wake_by_address_all), dlsym(module, "WakeByAddressAll"));
    EXPECT_NE(detail::wait_on_address, nullptr);
}

TEST(NativeHost, ModuleMissingAWakeFunction) {
    void* module = load(partial_module);
    ASSERT_NE(dlsym(module, "WaitOnAddress"), nullptr);
    detail::initialize_wait_functions();
    expect_all_null(); // WaitOnAddress was found, but all three or none
}

TEST(NativeHost, ModuleNotLoadedIsNotLookedForAgain) {
    detail::initialize_wait_functions();
    expect_all_null();
    load(full_module);
    detail::initialize_wait_functions();
    expect_all_null();
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    full_module = nalvo::test::option(argc, argv, "full");
    partial_module = nalvo::test::option(argc, argv, "partial");
    return RUN_ALL_TESTS();
}
