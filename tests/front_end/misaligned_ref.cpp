// Run by tests/harness/expect_abort.cmake with a size, 8 or 16, or `packed`: an
// atomic_ref to an aligned object of that size is accepted; one to a
// misaligned object (8 bytes at an odd offset, straddling nothing the type
// promises; 16 bytes on an 8-byte boundary; a long long member of a packed
// struct, whose type needs no more than its own alignment) aborts with a message. Built with NDEBUG, as CMake's
// Release and RelWithDebInfo builds are: the check is in every build.
#if !defined(NDEBUG)
#define NDEBUG
#endif
#include <nalvo/atomic.hpp>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Alignment 1: valid objects at any offset, but lock-free atomics of them
// need their size.
template <std::size_t Size>
struct bytes {
    unsigned char b[Size];
};

template <std::size_t Size>
int run(std::size_t misaligned_offset) {
    alignas(64) static unsigned char buffer[128] = {};
    auto* const aligned = new (buffer + 64) bytes<Size>{{1, 2}};
    nalvo::atomic_ref<bytes<Size>>(*aligned).store(bytes<Size>{{3, 4}});
    std::printf("allowed calls passed\n"); // the aligned reference
    std::fflush(stdout);

    auto* const odd = new (buffer + misaligned_offset) bytes<Size>{{5, 6}};
    nalvo::atomic_ref<bytes<Size>>(*odd).store(bytes<Size>{{7, 8}});
    std::printf("not stopped\n"); // the misaligned reference
    return 0;
}

#pragma pack(push, 1)
struct wire_record {
    char tag;
    long long value;
};
#pragma pack(pop)

// Binding a long long& to the packed member is what such code does; UBSan
// would report it before our check could.
__attribute__((no_sanitize("alignment"))) int run_packed() {
    alignas(64) static wire_record records[2] = {};
    long long aligned = 1;
    nalvo::atomic_ref<long long>(aligned).store(2);
    std::printf("allowed calls passed\n"); // the aligned reference
    std::fflush(stdout);
    nalvo::atomic_ref<long long>(records[0].value).store(3);
    std::printf("not stopped\n"); // the misaligned reference
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "8") == 0) {
        return run<8>(3);
    }
    if (argc == 2 && std::strcmp(argv[1], "16") == 0) {
        return run<16>(8);
    }
    if (argc == 2 && std::strcmp(argv[1], "packed") == 0) {
        return run_packed();
    }
    std::fprintf(stderr, "usage: misaligned_ref 8|16|packed\n");
    return 2;
}
