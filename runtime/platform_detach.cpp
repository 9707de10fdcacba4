// Registration in the library's own at-exit table. A file of its own so that
// test builds can count the registrations instead.
#include "platform.hpp"

#if defined(_WIN32)
#include <cstdlib>
#else
extern "C" int __cxa_atexit(void (*fn)(void*), void* arg, void* dso) noexcept;
extern "C" void* __dso_handle;
#endif

namespace nalvo::atomics::detail::platform {

#if defined(_WIN32)

// In a MinGW DLL, atexit registers in the DLL's own table
// (_register_onexit_function), which runs at DLL_PROCESS_DETACH.
void register_at_detach(void (*fn)() noexcept) noexcept { std::atexit(fn); }

#else

namespace {
void run_at_detach(void* fn) noexcept { reinterpret_cast<void (*)() noexcept>(fn)(); }
} // namespace

// Keyed to this shared object's __dso_handle: runs at dlclose of the library,
// or at exit if it is still loaded.
void register_at_detach(void (*fn)() noexcept) noexcept {
    __cxa_atexit(&run_at_detach, reinterpret_cast<void*>(fn), &__dso_handle);
}

#endif

} // namespace nalvo::atomics::detail::platform
