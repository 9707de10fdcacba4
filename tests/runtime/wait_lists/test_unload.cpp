// Loads the library at run time, uses the wait lists, and unloads it: the
// teardown runs at detach and frees what the library allocated (on Windows
// the C runtime's heap has as many blocks in use as before the load; under
// the host's LeakSanitizer a missed block fails the run at exit).
#include <gtest/gtest.h>

#include <string>

#include "support/options.hpp"

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

std::string library_path; // --library=PATH

using lock_fn = void* (*)(unsigned long long) noexcept;
using unlock_fn = void (*)(void*) noexcept;
using allocate_fn = void* (*)(void*, void const volatile*) noexcept;
using free_fn = void (*)(void*, void*) noexcept;
using notify_fn = void (*)(void*, void const volatile*) noexcept;

struct library {
#if defined(_WIN32)
    HMODULE handle = LoadLibraryA(library_path.c_str());
    void* find(char const* name) const { return reinterpret_cast<void*>(GetProcAddress(handle, name)); }
    void close() { ASSERT_NE(FreeLibrary(handle), 0); }
    bool still_loaded() const { return GetModuleHandleA(library_path.c_str()) != nullptr; }
#else
    void* handle = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* find(char const* name) const { return dlsym(handle, name); }
    void close() { ASSERT_EQ(dlclose(handle), 0); }
    bool still_loaded() const {
        void* again = dlopen(library_path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (again != nullptr) {
            dlclose(again);
        }
        return again != nullptr;
    }
#endif
    template <class F>
    F get(char const* name) const {
        return reinterpret_cast<F>(find(name));
    }
};

// Blocks in use in the C runtime's heap, which the library allocates from
// (it imports malloc and _aligned_malloc from msvcrt.dll, as this program
// does); -1 on the host, where LeakSanitizer checks instead. Allocates nothing.
long heap_blocks_in_use() {
#if defined(_WIN32)
    _HEAPINFO entry{};
    long used = 0;
    int status;
    while ((status = _heapwalk(&entry)) == _HEAPOK) {
        used += entry._useflag == _USEDENTRY ? 1 : 0;
    }
    EXPECT_EQ(status, _HEAPEND);
    return used;
#else
    return -1;
#endif
}

void use_and_unload() {
    long const blocks_before = heap_blocks_in_use();
    library lib;
    ASSERT_NE(lib.handle, nullptr) << library_path;
    auto short_lock = lib.get<lock_fn>("_ZN5nalvo7atomics6detail9lock_pool10short_lockEy");
    auto unlock = lib.get<unlock_fn>("_ZN5nalvo7atomics6detail9lock_pool6unlockEPv");
    auto allocate = lib.get<allocate_fn>("_ZN5nalvo7atomics6detail9lock_pool19allocate_wait_stateEPvPVKv");
    auto release = lib.get<free_fn>("_ZN5nalvo7atomics6detail9lock_pool15free_wait_stateEPvS3_");
    auto notify_all = lib.get<notify_fn>("_ZN5nalvo7atomics6detail9lock_pool10notify_allEPvPVKv");
    ASSERT_TRUE(short_lock && unlock && allocate && release && notify_all);

    static int addresses[64];
    for (unsigned long long key = 0; key < 8; ++key) {
        void* bucket = short_lock(key);
        void* states[8];
        for (int i = 0; i < 8; ++i) {
            states[i] = allocate(bucket, &addresses[key * 8 + static_cast<unsigned long long>(i)]);
            ASSERT_NE(states[i], nullptr);
        }
        notify_all(bucket, &addresses[key * 8]);
        for (void* s : states) {
            release(bucket, s);
        }
        unlock(bucket);
    }
    if (blocks_before >= 0) {
        // 8 lists and 64 states: the walk sees the library's blocks.
        EXPECT_GE(heap_blocks_in_use() - blocks_before, 8 + 64);
    }
    lib.close();
    EXPECT_FALSE(lib.still_loaded()) << "the library was not really unloaded";
    if (blocks_before >= 0) {
        EXPECT_EQ(heap_blocks_in_use(), blocks_before) << "the unload left blocks in use";
    }
}

TEST(Unload, TeardownAtDetachFreesIdleLists) {
    use_and_unload();
    use_and_unload(); // a second load starts from fresh static state
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    library_path = nalvo::test::option(argc, argv, "library");
    return RUN_ALL_TESTS();
}
