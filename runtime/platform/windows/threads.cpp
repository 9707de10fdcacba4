// Windows implementation: slim reader/writer locks and condition variables
// (imported from api-ms-win-core-synch-l1-2-0.dll via libsynchronization).
#include "platform.hpp"

#include <windows.h>

namespace nalvo::atomics::detail::platform {

static_assert(sizeof(exclusive_lock) == sizeof(SRWLOCK) && alignof(exclusive_lock) == alignof(SRWLOCK));
static_assert(sizeof(condition) == sizeof(CONDITION_VARIABLE) && alignof(condition) == alignof(CONDITION_VARIABLE));

namespace {
SRWLOCK* native(exclusive_lock& l) noexcept { return reinterpret_cast<SRWLOCK*>(&l); }
CONDITION_VARIABLE* native(condition& c) noexcept { return reinterpret_cast<CONDITION_VARIABLE*>(&c); }
} // namespace

void lock(exclusive_lock& l) noexcept { AcquireSRWLockExclusive(native(l)); }
bool try_lock(exclusive_lock& l) noexcept { return TryAcquireSRWLockExclusive(native(l)) != 0; }
void unlock(exclusive_lock& l) noexcept { ReleaseSRWLockExclusive(native(l)); }

void initialize(condition& c) noexcept { InitializeConditionVariable(native(c)); }
void wake_one(condition& c) noexcept { WakeConditionVariable(native(c)); }
void wake_all(condition& c) noexcept { WakeAllConditionVariable(native(c)); }

void yield() noexcept { SwitchToThread(); }

bool process_is_ending() noexcept {
    // ntdll's own answer: it is set once the process has begun to end, before
    // the DLL detach notifications. Looked up when asked rather than imported,
    // so the import table keeps its modules; ntdll is in every process.
    // Should the look-up ever fail, say "ending": touching nothing at worst
    // leaks idle lists at an unload, touching a lock at termination can hang
    // the exit for ever.
    void* const ntdll = find_loaded_module(u"ntdll.dll");
    void* const query = ntdll != nullptr ? find_function(ntdll, "RtlDllShutdownInProgress") : nullptr;
    if (query == nullptr) {
        return true;
    }
    return reinterpret_cast<BOOLEAN(WINAPI*)()>(query)() != 0;
}

} // namespace nalvo::atomics::detail::platform
