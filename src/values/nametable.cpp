// Name tables as copy-on-write chains of small hash layers.
#include "nametable.h"

#include <algorithm>

#include "tablenode.h"

namespace morv {


void NameTable::setbuiltincount(int n) { s_builtincount = n; }


// Copies every binding of the chain into the single layer `dst`, the layers
// nearest the top last, so that their bindings win.
void NameTable::flatteninto(Node* dst, const Node* stop) const {
    const Node* chain[kMaxDepth + 2];
    size_t n = 0;
    uint32_t total = 0;
    for (const Node* p = node(); p && p != stop; p = p->below()) {
        chain[n++] = p;
        total += p->count;
    }
    dst->reserve(total);
    while (n > 0) {
        const Node* layer = chain[--n];
        for (uint32_t i = 0; i < layer->cap; ++i)
            if (layer->slots[i].name) dst->ownset(layer->slots[i].name, layer->slots[i].value);
    }
}

bool gcparked(NameTable::NodeBase* n) noexcept;

void NameTable::destroy(NodeBase* n) noexcept {
    if (!gcparked(n)) delete static_cast<Node*>(n);
}
NameTable::Node* NameTable::node() const noexcept { return static_cast<Node*>(node_); }

void NameTable::track() noexcept {
    for (Node* n = node(); n; n = n->parent.node()) n->gc_ |= kTracked;
}

variable* NameTable::find(const Sym* name) const {
    for (const Node* n = node(); n; n = n->below())
        if (variable* v = n->ownfind(name)) return v;
    return nullptr;
}

varptr NameTable::findref(const Sym* name) const {
    for (const Node* n = node(); n; n = n->below())
        if (const varptr* v = n->ownslot(name)) return *v;
    return varptr();
}

void NameTable::set(const Sym* name, varptr v, bool noted) {
    const_cast<Sym*>(name)->everbound = true;
    if (noted) v->boundas(name);
    variable* builtin = name->builtin;
    int delta = 0;
    if (builtin) {
        variable* old = find(name);
        delta = (v.get() == builtin) - (old == builtin);
    }
    if (!node_) {
        node_ = new Node();
        node_->refs_ = 1;
    } else if (node_->refs_ > 1) {
        Node* n = new Node();
        n->refs_ = 1;
        if (node()->depth >= kMaxDepth) {
            // The new layer takes in the top layers, down to the first one
            // that holds more entries than all those above it together. The
            // layers then grow at least twofold downwards, so a binding is
            // copied a few times over the table's life, not once per few
            // bindings.
            const NameTable* keep = this;  // the handle of the first layer kept
            uint32_t above = 0;
            const Node* p = node();
            do {
                above += p->count;
                keep = &p->parent;
                p = p->below();
            } while (p && p->count <= above);
            flatteninto(n, p);
            if (p) {
                n->depth = uint16_t(p->depth + 1);
                n->parent = *keep;
            }
        } else {
            n->depth = uint16_t(node()->depth + 1);
            n->parent = *this;
        }
        n->cvgood = node()->cvgood;
        n->gc_ = uint8_t(node()->gc_ & kTracked);  // an object's members stay watched
        release();
        node_ = n;
    }
    node()->cvgood += delta;
    node()->stamp = ++s_stamps;
    node()->ownset(name, std::move(v));
}

void NameTable::dropshadowed(const Sym* const* names, size_t count) {
    while (node_ && node()->below()) {
        const Node* top = node();
        for (uint32_t i = 0; i < top->cap; ++i) {
            const Sym* s = top->slots[i].name;
            if (s && std::find(names, names + count, s) == names + count) return;
        }
        NameTable below = top->parent;
        *this = std::move(below);
    }
}

bool NameTable::empty() const {
    for (const Node* n = node(); n; n = n->below())
        if (n->count) return false;
    return true;
}

size_t NameTable::size() const {
    if (node_ && !node()->below()) return node()->count;
    return entries().size();
}

std::vector<NameTable::Entry> NameTable::entries() const {
    std::vector<Entry> out;
    if (!node_) return out;
    if (const Node* n = node(); !n->below()) {
        out.reserve(n->count);
        for (uint32_t i = 0; i < n->cap; ++i)
            if (n->slots[i].name) out.push_back({n->slots[i].name, n->slots[i].value});
        return out;
    }
    Node flat;
    flatteninto(&flat);
    out.reserve(flat.count);
    for (uint32_t i = 0; i < flat.cap; ++i)
        if (flat.slots[i].name) out.push_back({flat.slots[i].name, flat.slots[i].value});
    return out;
}


bool NameTable::layeredover(const NameTable& o) const {
    for (const Node* n = node(); n; n = n->below())
        if (n == o.node()) return true;
    return !o.node_;
}

std::vector<NameTable::Entry> NameTable::entriesabove(const NameTable& o) const {
    std::vector<Entry> out;
    Node flat;
    flatteninto(&flat, o.node());
    out.reserve(flat.count);
    for (uint32_t i = 0; i < flat.cap; ++i)
        if (flat.slots[i].name) out.push_back({flat.slots[i].name, flat.slots[i].value});
    return out;
}

}  // namespace morv
