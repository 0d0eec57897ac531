// The storage of a name table: one layer of a copy-on-write chain. Shared by
// the table code and the cycle collector, which walks the records it holds.
#pragma once

#include "cycles.h"
#include "nametable.h"
#include "pool.h"
#include "varsys.h"

namespace morv {

constexpr uint16_t kMaxDepth = 16;  // layers below the top before a chain is flattened
constexpr uint32_t kInline = 8;     // slots held in the layer itself

struct NameTable::Node : NodeBase {
    struct Slot {
        const Sym* name = nullptr;
        varptr value;
    };
    NameTable parent;      // the layers below, or empty
    uint16_t depth = 0;    // number of layers below this one
    uint32_t count = 0;    // entries in this layer
    uint32_t cap = kInline;
    Slot* slots = inl;     // open addressing over `cap` slots, a power of two
    Slot inl[kInline];

    Node() = default;
    static void* operator new(size_t size) {
        gc::made();
        return size == sizeof(Node) ? Pool<sizeof(Node)>::get() : ::operator new(size);
    }
    static void operator delete(void* p, size_t size) noexcept {
        if (size == sizeof(Node)) Pool<sizeof(Node)>::put(p);
        else ::operator delete(p);
    }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() {
        if (slots != inl) delete[] slots;
    }

    const Node* below() const { return parent.node(); }

    variable* ownfind(const Sym* name) const {
        if (count == 0) return nullptr;
        uint32_t mask = cap - 1;
        for (uint32_t i = uint32_t(name->hash) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (s.name == name) return s.value.get();
            if (!s.name) return nullptr;
        }
    }

    const varptr* ownslot(const Sym* name) const {
        if (count == 0) return nullptr;
        uint32_t mask = cap - 1;
        for (uint32_t i = uint32_t(name->hash) & mask;; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (s.name == name) return &s.value;
            if (!s.name) return nullptr;
        }
    }

    // Binds `name`. The slot needs no hold on the name: the record it binds
    // holds every name it was bound under (variable::boundas), and a
    // built-in's call table, whose records do not, lives only while the call
    // holds its argument names.
    void ownset(const Sym* name, varptr v) {
        if ((count + 1) * 2 > cap) grow();
        uint32_t mask = cap - 1;
        for (uint32_t i = uint32_t(name->hash) & mask;; i = (i + 1) & mask) {
            Slot& s = slots[i];
            if (s.name == name) {
                s.value = std::move(v);
                return;
            }
            if (!s.name) {
                s.name = name;
                s.value = std::move(v);
                ++count;
                return;
            }
        }
    }

    // Room for `n` entries in all, so that filling the layer never rehashes.
    void reserve(uint32_t n) {
        uint32_t want = cap;
        while (want < n * 2) want *= 2;
        if (want != cap) grow(want);
    }

    void grow() { grow(cap * 2); }

    void grow(uint32_t newcap) {
        Slot* old = slots;
        uint32_t oldcap = cap;
        cap = newcap;
        slots = new Slot[cap];
        count = 0;
        for (uint32_t i = 0; i < oldcap; ++i)
            if (old[i].name) ownset(old[i].name, std::move(old[i].value));
        if (old != inl) {
            delete[] old;
        } else {
            for (uint32_t i = 0; i < kInline; ++i) inl[i] = Slot{};
        }
    }
};

}  // namespace morv
