// rejected: nalvo::atomic<T> requires a trivially copyable
static_assert(sizeof(nalvo::atomic<counted>) > 0);
