// Run by misaligned_ref.cmake: an atomic_ref to an aligned object is
// accepted; one to an 8-byte struct at an odd offset aborts with a message.
// The alignment check exists only without NDEBUG, whatever the build type.
#undef NDEBUG
#include <nalvo/atomic.hpp>

#include <cstdio>
#include <new>

namespace {

// Alignment 1: a valid object at any offset, but lock-free atomics of it
// need 8.
struct eight {
    unsigned char bytes[8];
};

} // namespace

int main() {
    alignas(8) unsigned char buffer[24] = {};
    eight* const aligned = new (buffer + 8) eight{{1, 2}};
    nalvo::atomic_ref<eight>(*aligned).store(eight{{3, 4}});
    std::printf("aligned reference accepted\n");
    std::fflush(stdout);

    eight* const odd = new (buffer + 3) eight{{5, 6}};
    nalvo::atomic_ref<eight>(*odd).store(eight{{7, 8}});
    std::printf("misaligned reference accepted\n");
    return 0;
}
