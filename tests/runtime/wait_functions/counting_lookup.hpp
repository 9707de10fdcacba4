#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace nalvo::test {

extern std::atomic<int> module_lookups;
extern std::atomic<int> function_lookups;

int fake_wait(void volatile*, void*, std::size_t, std::uint32_t);
void fake_wake_single(void*);
void fake_wake_all(void*);

} // namespace nalvo::test
