// Module and function look-up. Finds only modules that are already loaded:
// nothing is loaded, and no reference is kept.
#include "platform.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace nalvo::atomics::detail::platform {

namespace {

struct module_search {
    char name[256]; // narrowed file name looked for
    void* handle;   // result
};

int match_module(dl_phdr_info* info, std::size_t, void* data) noexcept {
    auto* search = static_cast<module_search*>(data);
    char const* path = info->dlpi_name;
    if (path == nullptr || *path == '\0') {
        return 0;
    }
    char const* slash = std::strrchr(path, '/');
    char const* file = slash != nullptr ? slash + 1 : path;
    if (std::strcmp(file, search->name) != 0) {
        return 0;
    }
    // RTLD_NOLOAD only finds an object that is loaded; drop the reference it
    // adds at once, as GetModuleHandleW holds none.
    search->handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (search->handle != nullptr) {
        dlclose(search->handle);
    }
    return search->handle != nullptr ? 1 : 0;
}

} // namespace

void* find_loaded_module(char16_t const* name) noexcept {
    module_search search{};
    std::size_t n = 0;
    for (; name[n] != u'\0'; ++n) {
        if (n + 1 == sizeof search.name || name[n] > 0x7f) {
            return nullptr; // module file names here are short and ASCII
        }
        search.name[n] = static_cast<char>(name[n]);
    }
    dl_iterate_phdr(&match_module, &search);
    return search.handle;
}

void* find_function(void* module, char const* name) noexcept { return dlsym(module, name); }

} // namespace nalvo::atomics::detail::platform
