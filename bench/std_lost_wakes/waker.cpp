// The DLL: the waking loop compiled here, with this module's own copies of
// the toolchain's inline code.
#include "hand_off.hpp"

extern "C" LOST_WAKES_API void lost_wakes_wake_all(int t, lost_wakes::shared* s, bool asleep) {
    lost_wakes::wake_all(static_cast<lost_wakes::type>(t), *s, asleep);
}
