// rejected: nalvo::atomic_ref<T> requires a trivially copyable
void f(counted& c) { nalvo::atomic_ref<counted> r(c); }
