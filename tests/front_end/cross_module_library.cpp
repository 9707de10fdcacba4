// One of the two libraries of the cross-module scenario; built twice, with
// NALVO_CROSS_MODULE_ENTRY naming the export (and, with _shared after it,
// the shared_ptr scenario's).
#include "front_end/cross_module.hpp"

NALVO_CROSS_MODULE_DECLARE(NALVO_CROSS_MODULE_ENTRY);

NALVO_CROSS_MODULE_DECLARE(NALVO_CROSS_MODULE_ENTRY) { nalvo::test::cross_module::hammer(*objects, iterations, *out); }

#define NALVO_CROSS_MODULE_PASTE(a, b) a##b
#define NALVO_CROSS_MODULE_SHARED_ENTRY(entry) NALVO_CROSS_MODULE_PASTE(entry, _shared)

NALVO_CROSS_MODULE_DECLARE_SHARED(NALVO_CROSS_MODULE_SHARED_ENTRY(NALVO_CROSS_MODULE_ENTRY));

NALVO_CROSS_MODULE_DECLARE_SHARED(NALVO_CROSS_MODULE_SHARED_ENTRY(NALVO_CROSS_MODULE_ENTRY)) {
    nalvo::test::cross_module::increment_shared(*object, iterations);
}
