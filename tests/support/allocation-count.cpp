#include "allocation-count.h"

#include <atomic>
#include <cstdlib>
#include <new>

// The program's operator new and delete, all of them over malloc and free
// (so that a sanitizer sees every block allocated and freed by one pair);
// the aligned forms stay the library's, with their own deletes.

namespace {

std::atomic<uint64_t> total{0};

void *allocate(std::size_t n) noexcept {
    total.fetch_add(n, std::memory_order_relaxed);
    return std::malloc(n == 0 ? 1 : n);
}

void *allocate_or_throw(std::size_t n) {
    for (;;) {
        if (void *p = allocate(n))
            return p;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

}  // namespace

uint64_t allocated_bytes() { return total.load(std::memory_order_relaxed); }

void *operator new(std::size_t n) { return allocate_or_throw(n); }
void *operator new[](std::size_t n) { return allocate_or_throw(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return allocate(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return allocate(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { std::free(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { std::free(p); }
