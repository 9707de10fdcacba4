// A partner module: built twice, as two shared libraries, each with its own
// copy of the front end's inline code (hidden, so no module borrows another's).
#include "partner.hpp"

#include <chrono>

#if defined(_WIN32)
#define NALVO_WAIT_PARTNER_API __declspec(dllexport)
#else
#define NALVO_WAIT_PARTNER_API __attribute__((visibility("default")))
#endif

namespace {

using nalvo::test::distinct;

template <class T>
void wait(nalvo::atomic<T> const* object, int old) {
    object->wait(distinct<T>(old));
}

template <class T>
void store_and_notify(nalvo::atomic<T>* object, int value, bool all) {
    object->store(distinct<T>(value));
    if (all) {
        object->notify_all();
    } else {
        object->notify_one();
    }
}

template <class T>
bool wait_for(nalvo::atomic<T> const* object, int old, long long ms) {
    return object->wait_for(distinct<T>(old), std::chrono::milliseconds(ms));
}

bool small_waits_natively() { return nalvo::test::waits_natively<int>(); }

constexpr nalvo::test::partner_table table{
    {&wait<int>, &store_and_notify<int>, &wait_for<int>},
    {&wait<nalvo::test::quad32>, &store_and_notify<nalvo::test::quad32>, &wait_for<nalvo::test::quad32>},
    &small_waits_natively,
};

} // namespace

extern "C" NALVO_WAIT_PARTNER_API nalvo::test::partner_table const* NALVO_WAIT_PARTNER_ENTRY() { return &table; }
