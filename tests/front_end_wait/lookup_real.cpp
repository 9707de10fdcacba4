// Linked beside the library's own look-up (see lookup_variant.hpp).
#include "front_end_wait/lookup_variant.hpp"

namespace nalvo::test {
bool const address_wait_hidden = false;
} // namespace nalvo::test
