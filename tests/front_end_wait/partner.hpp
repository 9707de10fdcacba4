// What each partner module (a DLL, or a .so on the host) offers: wait and
// store-and-notify on objects that another module owns, compiled in the
// module from <nalvo/atomic.hpp>.
#pragma once

#include <nalvo/atomic.hpp>

#include "support/value_table.hpp"
#include "support/wait_mechanism.hpp"

namespace nalvo::test {

// Values are given as the n of distinct<T>(n).
template <class T>
struct partner_ops {
    // object->wait(distinct<T>(old)).
    void (*wait)(nalvo::atomic<T> const* object, int old);
    // object->store(distinct<T>(value)), then notify_all() if `all`, else notify_one().
    void (*store_and_notify)(nalvo::atomic<T>* object, int value, bool all);
    // object->wait_for(distinct<T>(old), milliseconds(ms)).
    bool (*wait_for)(nalvo::atomic<T> const* object, int old, long long ms);
};

struct partner_table {
    partner_ops<int> small;    // the native path where the system has it
    partner_ops<quad32> large; // always the pool's wait lists
    // Whether this module's atomic<int> waits natively.
    bool (*small_waits_natively)();
};

} // namespace nalvo::test

#if !defined(NALVO_WAIT_PARTNER_ENTRY)
// The two partner modules' tables.
extern "C" nalvo::test::partner_table const* wait_partner_one();
extern "C" nalvo::test::partner_table const* wait_partner_two();
#endif
