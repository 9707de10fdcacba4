// rejected: nalvo::atomic_ref<volatile T> requires a lock-free T
counted_pod volatile shared{};
nalvo::atomic_ref<counted_pod volatile> const ref(shared);
