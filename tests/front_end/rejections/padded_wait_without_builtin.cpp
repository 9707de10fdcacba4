// rejected: T may have padding bits, and compare-exchange and wait must ignore them
// compiler: clang version 1[0-4]\.
struct gap {
    char c;
    int i;
};
void use(gap& object) { nalvo::atomic_ref<gap>(object).wait(gap{}); }
