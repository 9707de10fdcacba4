// Which look-up the wait suites' program was linked with.
#pragma once

namespace nalvo::test {
// True where the look-up hides the system's address-wait functions
// (lookup_without_address_wait.cpp), false with the library's own.
extern bool const address_wait_hidden;
} // namespace nalvo::test
