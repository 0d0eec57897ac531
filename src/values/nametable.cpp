// Name tables as copy-on-write chains of small hash layers.
#include "nametable.h"

#include <unordered_set>

#include "varsys.h"

namespace morv {

namespace {
constexpr uint16_t kMaxDepth = 6;  // layers below the top before a chain is flattened
int g_builtincount = 0;
}  // namespace

void NameTable::setbuiltincount(int n) { g_builtincount = n; }

struct NameTable::Node {
    struct Slot {
        const Sym* name = nullptr;
        varptr value;
    };
    uint32_t refs_ = 0;
    Ref<Node> parent;
    uint16_t depth = 0;    // number of layers below this one
    int32_t cvgood = 0;    // `cvars` names bound to their built-in in the whole chain
    uint32_t count = 0;    // entries in this layer
    std::vector<Slot> slots;  // open addressing, capacity a power of two

    static void destroy(Node* n) { delete n; }

    variable* ownfind(const Sym* name) const {
        if (count == 0) return nullptr;
        size_t mask = slots.size() - 1;
        for (size_t i = name->hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots[i];
            if (s.name == name) return s.value.get();
            if (!s.name) return nullptr;
        }
    }

    void ownset(const Sym* name, varptr v) {
        if ((count + 1) * 2 > slots.size()) grow();
        size_t mask = slots.size() - 1;
        for (size_t i = name->hash & mask;; i = (i + 1) & mask) {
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

    void grow() {
        std::vector<Slot> old = std::move(slots);
        slots.assign(old.empty() ? 8 : old.size() * 2, Slot{});
        count = 0;
        for (Slot& s : old)
            if (s.name) ownset(s.name, std::move(s.value));
    }

    variable* find(const Sym* name) const {
        for (const Node* n = this; n; n = n->parent.get())
            if (variable* v = n->ownfind(name)) return v;
        return nullptr;
    }
};

NameTable::NameTable() = default;
NameTable::~NameTable() = default;
NameTable::NameTable(const NameTable& o) = default;
NameTable::NameTable(NameTable&& o) noexcept = default;
NameTable& NameTable::operator=(const NameTable& o) = default;
NameTable& NameTable::operator=(NameTable&& o) noexcept = default;
void NameTable::clear() { node_.reset(); }

variable* NameTable::find(const Sym* name) const {
    return node_ ? node_->find(name) : nullptr;
}

varptr NameTable::findref(const Sym* name) const {
    for (const Node* n = node_.get(); n; n = n->parent.get()) {
        if (n->count == 0) continue;
        size_t mask = n->slots.size() - 1;
        for (size_t i = name->hash & mask;; i = (i + 1) & mask) {
            const Node::Slot& s = n->slots[i];
            if (s.name == name) return s.value;
            if (!s.name) break;
        }
    }
    return varptr();
}

void NameTable::set(const Sym* name, varptr v) {
    variable* builtin = name->builtin;
    int delta = 0;
    if (builtin) {
        variable* old = find(name);
        delta = (v.get() == builtin) - (old == builtin);
    }
    if (!node_) {
        node_ = make<Node>();
    } else if (node_->refs_ > 1) {
        Ref<Node> n = make<Node>();
        if (node_->depth >= kMaxDepth) {
            for (auto& e : entries()) n->ownset(e.name, std::move(e.value));
        } else {
            n->depth = node_->depth + 1;
            n->parent = node_;
        }
        n->cvgood = node_->cvgood;
        node_ = std::move(n);
    }
    node_->cvgood += delta;
    node_->ownset(name, std::move(v));
}

bool NameTable::empty() const {
    for (const Node* n = node_.get(); n; n = n->parent.get())
        if (n->count) return false;
    return true;
}

size_t NameTable::size() const {
    if (node_ && !node_->parent) return node_->count;
    return entries().size();
}

std::vector<NameTable::Entry> NameTable::entries() const {
    std::vector<Entry> out;
    if (!node_) return out;
    if (!node_->parent) {
        out.reserve(node_->count);
        for (const auto& s : node_->slots)
            if (s.name) out.push_back({s.name, s.value});
        return out;
    }
    std::unordered_set<const Sym*> seen;
    for (const Node* n = node_.get(); n; n = n->parent.get())
        for (const auto& s : n->slots)
            if (s.name && seen.insert(s.name).second) out.push_back({s.name, s.value});
    return out;
}

bool NameTable::builtinsintact() const {
    return g_builtincount == 0 || (node_ && node_->cvgood == g_builtincount);
}

bool NameTable::layeredover(const NameTable& o) const {
    for (const Node* n = node_.get(); n; n = n->parent.get())
        if (n == o.node_.get()) return true;
    return !o.node_;
}

std::vector<NameTable::Entry> NameTable::entriesabove(const NameTable& o) const {
    std::vector<Entry> out;
    std::unordered_set<const Sym*> seen;
    for (const Node* n = node_.get(); n && n != o.node_.get(); n = n->parent.get())
        for (const auto& s : n->slots)
            if (s.name && seen.insert(s.name).second) out.push_back({s.name, s.value});
    return out;
}

}  // namespace morv
