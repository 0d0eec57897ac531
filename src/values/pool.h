// A free list for records of one size. Values and table layers are made and
// dropped by the million; reusing their storage avoids the general allocator.
// Under AddressSanitizer every record goes to the general allocator, so that
// a use after release is still caught.
#pragma once

#include <cstddef>
#include <new>

namespace morv {

template <size_t Size>
class Pool {
public:
    static void* get() {
#ifndef __SANITIZE_ADDRESS__
        if (free_) {
            Free* f = free_;
            free_ = f->next;
            return f;
        }
#endif
        return ::operator new(Size < sizeof(Free) ? sizeof(Free) : Size);
    }
    static void put(void* p) noexcept {
#ifndef __SANITIZE_ADDRESS__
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
    static inline Free* free_ = nullptr;
};

}  // namespace morv
