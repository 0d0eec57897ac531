// Shared element arrays of list values.
#include "list.h"

#include <utility>

#include "cycles.h"
#include "pool.h"
#include "varsys.h"

namespace morv {

bool gcparked(List::Body* b) noexcept;
void gcpossiblecycle(List::Body* b) noexcept;

void List::Body::destroy(Body* b) {
    if (!gcparked(b)) delete b;
}

void List::Body::decremented(Body* b) noexcept {
    if (b->items.size() > b->head) gcpossiblecycle(b);
}

void* List::Body::operator new(size_t size) {
    gc::made();
    return size == sizeof(Body) ? Pool<sizeof(Body)>::get() : ::operator new(size);
}

void List::Body::operator delete(void* p, size_t size) noexcept {
    if (size == sizeof(Body)) Pool<sizeof(Body)>::put(p);
    else ::operator delete(p);
}

List::List(std::vector<varptr> items) {
    if (items.empty()) return;
    body_ = Ref<Body>(new Body);
    body_->items = std::move(items);
}

List::Body& List::own() {
    if (!body_) {
        body_ = Ref<Body>(new Body);
    } else if (body_->refs_ > 1) {
        Ref<Body> mine(new Body);
        mine->items.assign(begin(), end());
        body_ = std::move(mine);
    }
    return *body_;
}

void List::push_back(varptr v) {
    Body& b = own();
    if (b.head && b.items.size() == b.items.capacity()) {
        // About to grow: let go of the free front stretch first.
        b.items.erase(b.items.begin(), b.items.begin() + std::ptrdiff_t(b.head));
        b.head = 0;
    }
    b.items.push_back(std::move(v));
}

void List::erase(size_t i) {
    Body& b = own();
    const size_t n = b.items.size() - b.head;
    const size_t at = b.head + i;
    // Held until the array is whole again: letting go of the element may
    // free records, and nothing may look at the array halfway.
    varptr gone = std::move(b.items[at]);
    if (i < n / 2) {
        for (size_t k = at; k > b.head; --k) b.items[k] = std::move(b.items[k - 1]);
        ++b.head;
        // The free front stretch is given back once it is as long as the
        // elements, so it costs at most what they do.
        if (b.head >= 16 && b.head >= b.items.size() - b.head) {
            b.items.erase(b.items.begin(), b.items.begin() + std::ptrdiff_t(b.head));
            b.head = 0;
        }
    } else {
        b.items.erase(b.items.begin() + std::ptrdiff_t(at));
    }
}

}  // namespace morv
