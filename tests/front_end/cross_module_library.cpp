// One of the two libraries of the cross-module scenario; built twice, with
// NALVO_CROSS_MODULE_ENTRY naming the export.
#include "front_end/cross_module.hpp"

NALVO_CROSS_MODULE_DECLARE(NALVO_CROSS_MODULE_ENTRY);

NALVO_CROSS_MODULE_DECLARE(NALVO_CROSS_MODULE_ENTRY) { nalvo::test::cross_module::hammer(*objects, iterations, *out); }
