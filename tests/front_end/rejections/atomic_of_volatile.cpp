// rejected: nalvo::atomic<T> requires a trivially copyable, copyable and assignable, non-cv T
nalvo::atomic<volatile int> v;
