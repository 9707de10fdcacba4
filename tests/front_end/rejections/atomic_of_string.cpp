// rejected: nalvo::atomic<T> requires a trivially copyable
nalvo::atomic<std::string> s;
