// A free list for records of one size. Values and table layers are made and
// dropped by the million; reusing their storage avoids the general allocator.
// Under AddressSanitizer every record goes to the general allocator, so that
// a use after release is still caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include <sys/mman.h>

// GCC names AddressSanitizer builds with a macro, Clang with a feature test.
#if defined(__SANITIZE_ADDRESS__)
#define MORV_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORV_ASAN 1
#endif
#endif

namespace morv {

// A 2 MiB block aligned to 2 MiB, marked for large pages; null when the
// system gives none.
inline void* largechunk() {
    constexpr size_t big = size_t(2) << 20;
    void* p = mmap(nullptr, 2 * big, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    uintptr_t start = (reinterpret_cast<uintptr_t>(p) + big - 1) & ~(big - 1);
    uintptr_t end = reinterpret_cast<uintptr_t>(p) + 2 * big;
    if (start > reinterpret_cast<uintptr_t>(p)) munmap(p, start - reinterpret_cast<uintptr_t>(p));
    if (end > start + big) munmap(reinterpret_cast<void*>(start + big), end - start - big);
    madvise(reinterpret_cast<void*>(start), big, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

template <size_t Size>
class Pool {
public:
    static void* get() {
#ifndef MORV_ASAN
        if (free_) {
            Free* f = free_;
            free_ = f->next;
            return f;
        }
        return refill();
#else
        return ::operator new(Size);
#endif
    }
    static void put(void* p) noexcept {
#ifndef MORV_ASAN
        Free* f = static_cast<Free*>(p);
        f->next = free_;
        free_ = f;
#else
        ::operator delete(p);
#endif
    }

private:
    struct Free {
        Free* next;
    };
    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kSlot = ((Size < sizeof(Free) ? sizeof(Free) : Size) + kAlign - 1) / kAlign * kAlign;
    static constexpr size_t kChunk = 128;  // records taken from the allocator at a time

    // Takes a chunk of records: all but one go on the free list. Chunks live
    // for the whole run. Once a program holds many records, chunks come in
    // large pages, which the system maps with far fewer faults.
    static void* refill() {
        size_t count = kChunk;
        char* chunk = nullptr;
        if (allocated_ >= kLargeAfter) chunk = static_cast<char*>(largechunk());
        if (chunk) count = kLarge / kSlot;
        else chunk = static_cast<char*>(::operator new(kSlot * kChunk));
        allocated_ += count * kSlot;
        for (size_t i = 1; i < count; ++i) {
            Free* f = reinterpret_cast<Free*>(chunk + i * kSlot);
            f->next = free_;
            free_ = f;
        }
        return chunk;
    }
    static inline Free* free_ = nullptr;
    static inline size_t allocated_ = 0;
    static constexpr size_t kLarge = size_t(2) << 20;
    static constexpr size_t kLargeAfter = size_t(4) << 20;
};

}  // namespace morv
