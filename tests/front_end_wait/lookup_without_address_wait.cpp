// The look-up for the *_pool programs on Windows: it does not find the
// system's synchronisation module, so the library publishes no address-wait
// functions and every wait of the process takes the pool's wait lists (Wine
// has the functions, so only this takes the pool path there). Every other
// module is found as the real look-up finds it.
#include <windows.h>

#include <string_view>

#include "front_end_wait/lookup_variant.hpp"
#include "platform.hpp"

namespace nalvo::test {
bool const address_wait_hidden = true;
} // namespace nalvo::test

namespace nalvo::atomics::detail::platform {

void* find_loaded_module(char16_t const* name) noexcept {
    if (std::u16string_view(name) == u"api-ms-win-core-synch-l1-2-0.dll") {
        return nullptr;
    }
    return GetModuleHandleW(reinterpret_cast<wchar_t const*>(name));
}

void* find_function(void* module, char const* name) noexcept {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

} // namespace nalvo::atomics::detail::platform
