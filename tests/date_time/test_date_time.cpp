// The placeholder library's one export: the program calls the library's own
// function (the address it links is the one the library's module exports,
// not a copy of its own), and calls from many threads at once all return
// to their callers.
#include <nalvo/date_time.hpp>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/options.hpp"
#include "support/watchdog.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

std::string library_path; // --library=PATH, as test_date_time's CMake target gives it

// The export as the library's loaded module lists it; null when the module
// is not loaded or lacks the name. Loads nothing.
void* exported_address() {
    char const* const name = "_ZN5nalvo9gregorian33date_time_dummy_exported_functionEv";
#if defined(_WIN32)
    HMODULE const module = GetModuleHandleA(library_path.c_str());
    return module != nullptr ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
#else
    void* const module = dlopen(library_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module == nullptr) {
        return nullptr;
    }
    void* const found = dlsym(module, name);
    dlclose(module);
    return found;
#endif
}

TEST(DateTime, ProgramCallsTheLibrarysOwnExport) {
    void* const exported = exported_address();
    ASSERT_NE(exported, nullptr) << library_path << " is not loaded, or does not export the placeholder";
    EXPECT_EQ(reinterpret_cast<void*>(&nalvo::gregorian::date_time_dummy_exported_function), exported)
        << "the program calls a function other than the library's export";
}

// Each thread counts the calls that came back: a call that ended its thread
// (or jumped out of the loop) leaves its count short, a hang is the
// watchdog's.
TEST(DateTime, PlaceholderIsCallableFromManyThreads) {
    nalvo::test::watchdog guard("date_time_dummy_exported_function calls", nalvo::test::hang_limit);
    constexpr int calls = 10000;
    std::vector<int> returned(8, 0);
    std::vector<std::thread> threads;
    for (int& count : returned) {
        threads.emplace_back([&count] {
            for (int i = 0; i < calls; ++i) {
                nalvo::gregorian::date_time_dummy_exported_function();
                ++count;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::size_t t = 0; t < returned.size(); ++t) {
        EXPECT_EQ(returned[t], calls) << "thread " << t;
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    library_path = nalvo::test::option(argc, argv, "library");
    return RUN_ALL_TESTS();
}
