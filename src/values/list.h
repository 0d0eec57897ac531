// The elements of a list value.
//
// Copying a value copies its list, and copies are made at every call,
// argument and operand, so the elements' array is shared instead: a copy
// costs the same at any length. The first change made through one holder of
// a shared array gives that holder an array of its own, so every copy still
// changes apart from the others, as a copied list must.
//
// The array keeps a free stretch at its front, so that taking an element
// from either end costs the same at any length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "ref.h"

namespace morv {

struct variable;
using varptr = Ref<variable>;

class List {
public:
    // One array, shared by the values whose elements it holds. The cycle
    // collector counts it as a record of its own, between the values and
    // their elements.
    struct Body {
        uint32_t refs_ = 0;
        uint8_t gc_ = 0;              // cycle collector state
        size_t head = 0;              // the elements are items[head] onwards
        std::vector<varptr> items;

        static void destroy(Body* b);
        // A holder let go and others remain: the array may now be held by a
        // ring alone (an element whose list is this array).
        static void decremented(Body* b) noexcept;
        static void* operator new(size_t size);
        static void operator delete(void* p, size_t size) noexcept;
    };

    List() noexcept = default;
    List(std::vector<varptr> items);
    List(std::initializer_list<varptr> items) : List(std::vector<varptr>(items)) {}

    size_t size() const noexcept { return body_ ? body_->items.size() - body_->head : 0; }
    bool empty() const noexcept { return size() == 0; }
    const varptr* begin() const noexcept { return body_ ? body_->items.data() + body_->head : nullptr; }
    const varptr* end() const noexcept { return body_ ? body_->items.data() + body_->items.size() : nullptr; }
    // The element at `i`, which must be below size().
    const varptr& operator[](size_t i) const noexcept { return begin()[i]; }

    void push_back(varptr v);
    // Takes out the element at `i` (below size()), moving the elements on
    // its nearer side: the cost is that of the shorter side.
    void erase(size_t i);
    void clear() noexcept { body_.reset(); }

    // The shared array, or null for a list that never held an element.
    Body* body() const noexcept { return body_.get(); }

private:
    // The array, made this holder's own.
    Body& own();

    Ref<Body> body_;
};

}  // namespace morv
