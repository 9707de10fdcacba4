// The look-up for the sleep-request program on Windows: it finds every
// module and function as the library's own does, but gives the library a
// WaitOnAddress that logs each call (support/recording_sleep.hpp) before
// the system's own sleeps, or instead of it when the hook says so.
#include <windows.h>

#include <cstring>

#include "platform.hpp"
#include "support/recording_sleep.hpp"

namespace nalvo::atomics::detail::platform {

namespace {

wait_on_address_t system_wait_on_address = nullptr; // set by the one look-up, before it publishes

int logged_wait_on_address(void volatile* address, void* compare, unsigned long long size, unsigned long milliseconds) {
    switch (nalvo::test::log_sleep(milliseconds, -1, -1)) {
    case nalvo::test::sleep_end::wake_at_once: return TRUE;
    case nalvo::test::sleep_end::time_out_at_once: SetLastError(ERROR_TIMEOUT); return FALSE;
    case nalvo::test::sleep_end::system: break;
    }
    return system_wait_on_address(address, compare, size, milliseconds);
}

} // namespace

void* find_loaded_module(char16_t const* name) noexcept {
    return GetModuleHandleW(reinterpret_cast<wchar_t const*>(name));
}

void* find_function(void* module, char const* name) noexcept {
    void* const found = reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
    if (found == nullptr || std::strcmp(name, "WaitOnAddress") != 0) {
        return found;
    }
    system_wait_on_address = reinterpret_cast<wait_on_address_t>(found);
    return reinterpret_cast<void*>(&logged_wait_on_address);
}

} // namespace nalvo::atomics::detail::platform
