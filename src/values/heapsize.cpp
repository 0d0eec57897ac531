// The count of bytes the program holds from the general allocator, which the
// cycle collector paces itself by (see cycles.h). Every form of operator new
// and delete without an alignment is replaced by one that takes the memory
// from malloc and counts its usable size, so texts, byte strings, element
// arrays and table slots all count, at the size the allocator really set
// aside. Freeing counts the same size back, read from the same allocator, so
// the count is exact. (The aligned forms keep their own allocator; nothing
// in the interpreter asks for more than the ordinary alignment.) The
// allocation that brings the count to the collector's mark tells the
// collector, so the check between statements need not read the count.
//
// These definitions replace the C++ runtime's for the whole program, so
// they must stand in a source file that every program using the collector
// links: this one defines the count that the collector reads.
#include <malloc.h>

#include <cstdlib>
#include <new>

#include "cycles.h"

namespace morv::gc {

std::atomic<size_t> g_heap{0};

}  // namespace morv::gc

namespace {

void* take(size_t size) {
    if (size == 0) size = 1;
    for (;;) {
        if (void* p = std::malloc(size)) {
            size_t got = malloc_usable_size(p);
            size_t held = morv::gc::g_heap.fetch_add(got, std::memory_order_relaxed) + got;
            if (held >= morv::gc::g_heapdue.load(std::memory_order_relaxed)) [[unlikely]]
                morv::gc::heapgrown();
            return p;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* take(size_t size, const std::nothrow_t&) noexcept {
    try {
        return take(size);
    } catch (...) {
        return nullptr;
    }
}

void give(void* p) noexcept {
    if (!p) return;
    morv::gc::g_heap.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}

}  // namespace

void* operator new(size_t size) { return take(size); }
void* operator new[](size_t size) { return take(size); }
void* operator new(size_t size, const std::nothrow_t& t) noexcept { return take(size, t); }
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return take(size, t); }

void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, size_t) noexcept { give(p); }
void operator delete[](void* p, size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }
