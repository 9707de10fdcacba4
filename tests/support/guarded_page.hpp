// Two pages, the second one unreadable: an array placed to end at the first
// page's end faults on any read beyond it.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace nalvo::test {

class guarded_page {
public:
    guarded_page() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        size_ = info.dwPageSize;
        base_ = static_cast<unsigned char*>(VirtualAlloc(nullptr, 2 * size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        ok_ = base_ != nullptr && VirtualProtect(base_ + size_, size_, PAGE_NOACCESS, &old) != 0;
#else
        size_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* p = mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<unsigned char*>(p);
        ok_ = base_ != nullptr && mprotect(base_ + size_, size_, PROT_NONE) == 0;
#endif
    }
    guarded_page(guarded_page const&) = delete;
    guarded_page& operator=(guarded_page const&) = delete;
    ~guarded_page() {
#if defined(_WIN32)
        if (base_ != nullptr) {
            VirtualFree(base_, 0, MEM_RELEASE);
        }
#else
        if (base_ != nullptr) {
            munmap(base_, 2 * size_);
        }
#endif
    }

    bool ok() const { return ok_; }
    // `slots` 64-bit slots that end exactly where the readable memory ends.
    std::uintptr_t* slots_ending_at_guard(std::size_t slots) const {
        return reinterpret_cast<std::uintptr_t*>(base_ + size_) - slots;
    }

private:
    unsigned char* base_ = nullptr;
    std::size_t size_ = 0;
    bool ok_ = false;
};

} // namespace nalvo::test
