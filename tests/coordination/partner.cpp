// The partner module (a DLL, or a .so on the host): the hand-off sides
// compiled here, from the coordination headers, for objects the program owns.
#define NALVO_COORDINATION_PARTNER_BUILDING
#include "hand_off.hpp"

namespace {

bool wait(nalvo::test::coordination::kind k, void* object, nalvo::test::coordination::how h) {
    return nalvo::test::coordination::wait_side(k, object, h);
}
void wake(nalvo::test::coordination::kind k, void* object) { nalvo::test::coordination::wake_side(k, object); }

constexpr nalvo::test::coordination::module_sides sides{"library", &wait, &wake};

} // namespace

extern "C" NALVO_COORDINATION_PARTNER_API nalvo::test::coordination::module_sides const* coordination_partner() {
    return &sides;
}
