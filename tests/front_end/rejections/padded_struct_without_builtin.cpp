// rejected: T has padding bits, and this compiler has no __builtin_clear_padding
// compiler: clang version 1[0-4]\.
struct gap {
    char c;
    int i;
};
nalvo::atomic<gap> g;
