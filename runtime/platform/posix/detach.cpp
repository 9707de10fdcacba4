// Registration in the library's own at-exit table.
#include "platform.hpp"

extern "C" int __cxa_atexit(void (*fn)(void*), void* arg, void* dso) noexcept;
extern "C" void* __dso_handle;

namespace nalvo::atomics::detail::platform {

namespace {
void run_at_detach(void* fn) noexcept { reinterpret_cast<void (*)() noexcept>(fn)(); }
} // namespace

// Keyed to this shared object's __dso_handle: runs at dlclose of the library,
// or at exit if it is still loaded.
void register_at_detach(void (*fn)() noexcept) noexcept {
    __cxa_atexit(&run_at_detach, reinterpret_cast<void*>(fn), &__dso_handle);
}

} // namespace nalvo::atomics::detail::platform
