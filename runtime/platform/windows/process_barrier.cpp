// The asymmetric barrier on Windows: FlushProcessWriteBuffers, which
// interrupts every processor running a thread of the process.
#include <windows.h>

#include <atomic>

#include "platform.hpp"

namespace nalvo::atomics::detail::platform {

namespace {
using flush_fn = VOID(WINAPI*)();
// The function once looked up, or `unavailable`. Looked up when first asked
// rather than imported, so that the import table keeps its functions; every
// thread that races into the look-up stores the same value (relaxed: nothing
// else is published through it).
flush_fn const unavailable = reinterpret_cast<flush_fn>(1);
constinit std::atomic<flush_fn> flush{nullptr};
} // namespace

bool flush_process_write_buffers() noexcept {
    flush_fn f = flush.load(std::memory_order_relaxed);
    if (f == nullptr) {
        void* const kernel32 = find_loaded_module(u"kernel32.dll");
        void* const found = kernel32 != nullptr ? find_function(kernel32, "FlushProcessWriteBuffers") : nullptr;
        f = found != nullptr ? reinterpret_cast<flush_fn>(found) : unavailable;
        flush.store(f, std::memory_order_relaxed);
    }
    if (f == unavailable) {
        return false;
    }
    f();
    return true;
}

} // namespace nalvo::atomics::detail::platform
