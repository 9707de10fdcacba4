// Module and function look-up. Finds only modules that are already loaded:
// nothing is loaded, and no reference is kept.
#include "platform.hpp"

#include <windows.h>

namespace nalvo::atomics::detail::platform {

void* find_loaded_module(char16_t const* name) noexcept {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    // GetModuleHandleW neither loads nor adds a reference: nothing to release.
    return GetModuleHandleW(reinterpret_cast<wchar_t const*>(name));
}

void* find_function(void* module, char const* name) noexcept {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

} // namespace nalvo::atomics::detail::platform
