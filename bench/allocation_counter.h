// Counts every allocation of a benchmark program: work that runs all the time (a pass
// that finds nothing new, an idle frame) must not allocate. The replaced operators are
// defined here, so exactly one file of each benchmark program includes this header.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// GCC takes the replaced operator delete's free() for a mismatch with new; they are the
// pair defined here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace bench {
inline std::atomic<std::uint64_t> g_allocations{0};
inline std::atomic<std::uint64_t> g_frees{0};
// Allocations made by the process so far.
inline std::uint64_t allocation_count() { return g_allocations.load(std::memory_order_relaxed); }
// Blocks allocated and not yet freed: what stays flat when nothing piles up.
inline std::int64_t live_allocations() {
    return static_cast<std::int64_t>(g_allocations.load(std::memory_order_relaxed)) -
           static_cast<std::int64_t>(g_frees.load(std::memory_order_relaxed));
}
inline void count_free(void* p) {
    if (p) bench::g_frees.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace bench

void* operator new(std::size_t size) {
    bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    bench::count_free(p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
