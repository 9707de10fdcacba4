// Which mechanism a wait takes in this process.
#pragma once

#include <nalvo/atomic.hpp>

namespace nalvo::test {

// Whether a waiter on an object of type T sleeps in the system's
// WaitOnAddress (true) or on its bucket's wait list (false).
template <class T>
bool waits_natively() {
    if constexpr (nalvo::atomics::detail::is_natively_waitable_type<T>) {
        return nalvo::atomics::detail::native_wait_function() != nullptr;
    } else {
        return false;
    }
}

} // namespace nalvo::test
