// A stand-in for "api-ms-win-core-synch-l1-2-0.dll" on the host: it exports
// the address-wait names (all three, or without WakeByAddressAll) so that the
// look-up can be tested against a module of that exact file name.
#include <cstddef>
#include <cstdint>

extern "C" {

__attribute__((visibility("default"))) int WaitOnAddress(void volatile*, void*, std::size_t, std::uint32_t) {
    return 1;
}
__attribute__((visibility("default"))) void WakeByAddressSingle(void*) {}
#if defined(NALVO_FAKE_SYNCH_FULL)
__attribute__((visibility("default"))) void WakeByAddressAll(void*) {}
#endif
}
