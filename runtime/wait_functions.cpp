// One-time look-up of the operating system's native address-wait functions.
#include "nalvo/atomic_runtime.hpp"

#include "platform.hpp"

namespace nalvo::atomics::detail {

// State 2 -> 1 -> 0, never back. 2 -> 1 by one byte compare-exchange makes
// exactly one thread the looker-up; its release store of 0 follows the plain
// pointer stores, and every read of the flag that can lead to a return is an
// acquire, so whoever sees 0 sees the final pointers.
constinit std::atomic<unsigned char> wait_functions_once_flag{2};
// Written only by the thread that moved the flag 2 -> 1, before the release.
constinit wait_on_address_t wait_on_address = nullptr;
constinit wake_by_address_t wake_by_address_single = nullptr;
constinit wake_by_address_t wake_by_address_all = nullptr;

namespace {

constexpr unsigned char state_done = 0;
constexpr unsigned char state_in_progress = 1;
constexpr unsigned char state_not_done = 2;

// The library imports its own lock and condition-variable functions from this
// module, so it stays loaded for as long as the library, and the pointers
// taken from it stay valid without a reference of ours.
constexpr char16_t synch_module[] = u"api-ms-win-core-synch-l1-2-0.dll";

void look_up() noexcept {
    void* const module = platform::find_loaded_module(synch_module);
    if (module == nullptr) {
        return;
    }
    void* const wait = platform::find_function(module, "WaitOnAddress");
    if (wait == nullptr) {
        return;
    }
    void* const wake_single = platform::find_function(module, "WakeByAddressSingle");
    void* const wake_all = platform::find_function(module, "WakeByAddressAll");
    if (wake_single == nullptr || wake_all == nullptr) {
        return; // all three or none
    }
    wait_on_address = reinterpret_cast<wait_on_address_t>(wait);
    wake_by_address_single = reinterpret_cast<wake_by_address_t>(wake_single);
    wake_by_address_all = reinterpret_cast<wake_by_address_t>(wake_all);
}

} // namespace

void initialize_wait_functions() noexcept {
    unsigned char state = wait_functions_once_flag.load(std::memory_order_acquire);
    for (;;) {
        if (state == state_not_done) {
            // On failure `state` receives the value found, read with acquire.
            if (wait_functions_once_flag.compare_exchange_strong(state, state_in_progress, std::memory_order_acquire,
                                                                 std::memory_order_acquire)) {
                break;
            }
        } else if (state == state_in_progress) {
            platform::yield();
            state = wait_functions_once_flag.load(std::memory_order_acquire);
        } else {
            return; // done (any other value counts as done)
        }
    }
    look_up();
    wait_functions_once_flag.store(state_done, std::memory_order_release);
}

} // namespace nalvo::atomics::detail
