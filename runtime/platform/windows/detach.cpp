// Registration in the library's own at-exit table.
#include "platform.hpp"

#include <cstdlib>

namespace nalvo::atomics::detail::platform {

// In a MinGW DLL, atexit registers in the DLL's own table
// (_register_onexit_function), which runs at DLL_PROCESS_DETACH.
void register_at_detach(void (*fn)() noexcept) noexcept { std::atexit(fn); }

} // namespace nalvo::atomics::detail::platform
