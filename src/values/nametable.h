// Name table: binds names to shared value records.
//
// Tables are copied constantly (every frame, call and body starts from a copy
// of another table), so a table is a copy-on-write handle to an immutable
// chain of layers. Copying is a reference-count bump; binding into a shared
// table adds a small layer over it instead of copying it; a chain that grows
// too deep is flattened. Looking up a name walks at most a few layers.
//
// A table holds pointers only: it never owns the records beyond keeping them
// alive, and every entry refers to a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ref.h"
#include "sym.h"

namespace morv {

struct variable;
using varptr = Ref<variable>;

class NameTable {
public:
    // The storage of one layer; its reference count is all that copies touch.
    struct NodeBase {
        uint32_t refs_ = 0;
        uint8_t gc_ = 0;     // cycle collector state
        int32_t cvgood = 0;  // `cvars` names bound to their built-in in the whole chain
        uint64_t stamp = 0;  // new with every change to the layer; never reused
    };

    NameTable() noexcept = default;
    ~NameTable() { release(); }
    NameTable(const NameTable& o) noexcept : node_(o.node_) {
        if (node_) ++node_->refs_;
    }
    NameTable(NameTable&& o) noexcept : node_(o.node_) { o.node_ = nullptr; }
    NameTable& operator=(const NameTable& o) noexcept {
        if (o.node_) ++o.node_->refs_;
        release();
        node_ = o.node_;
        return *this;
    }
    NameTable& operator=(NameTable&& o) noexcept {
        if (this != &o) {
            release();
            node_ = o.node_;
            o.node_ = nullptr;
        }
        return *this;
    }

    // The record bound to `name`, or null when the table does not hold it.
    variable* find(const Sym* name) const;
    varptr findref(const Sym* name) const;
    bool has(const Sym* name) const { return find(name) != nullptr; }

    // Binds `name` to `v` (v must not be null). The record notes the name
    // (variable::boundas) unless `noted` is false, which is for a table in
    // which no statement runs: a built-in's call table.
    void set(const Sym* name, varptr v, bool noted = true);

    void clear() noexcept { release(); }
    bool empty() const;
    size_t size() const;

    // Calls f(name, record) once for every name, in no particular order.
    template <class F>
    void foreach(F&& f) const {
        for (const auto& e : entries()) f(e.name, e.value.get());
    }

    struct Entry {
        const Sym* name;
        varptr value;
    };
    // All entries, each name once (its top-most binding).
    std::vector<Entry> entries() const;

    // True when every `cvars` name is bound here to its built-in value.
    bool builtinsintact() const noexcept { return node_ ? node_->cvgood == s_builtincount : s_builtincount == 0; }

    // Identity of the underlying storage: equal handles share all entries.
    bool sameas(const NameTable& o) const { return node_ == o.node_; }
    // True when `o`'s storage lies somewhere below this table's top layer,
    // so this table is `o` with some names bound over it.
    bool layeredover(const NameTable& o) const;
    // The names bound in the layers above `o` (see layeredover).
    std::vector<Entry> entriesabove(const NameTable& o) const;

    // Before binding all of `names` anew: lets go of top layers that bind
    // nothing but names among them, as every one of their bindings is about
    // to be replaced. Keeps the chain of a recursive call's table short.
    void dropshadowed(const Sym* const* names, size_t count);

    bool hasnode() const noexcept { return node_ != nullptr; }
    // Identifies the table's contents: two tables with the same stamp hold
    // the same bindings, and a table's stamp changes whenever a binding does
    // (the layers below a top layer never change). 0 for an empty table.
    uint64_t stamp() const noexcept { return node_ ? node_->stamp : 0; }
    NodeBase* rawnode() const noexcept { return node_; }
    // Marks the table as the members of an object, whose records can refer
    // back to it (methods name their object), so the cycle collector
    // watches it: every layer of it, and every layer later bound over it.
    void track() noexcept;
    static constexpr uint8_t kTracked = 8;

    // The number of `cvars` names; set once when the built-ins are registered.
    static void setbuiltincount(int n);

    struct Node;

private:
    void release() noexcept {
        if (node_) {
            NodeBase* n = node_;
            node_ = nullptr;
            if (--n->refs_ == 0) destroy(n);
            else if (n->gc_ & kTracked) possiblecycle(n);
        }
    }
    static void destroy(NodeBase* n) noexcept;
    static void possiblecycle(NodeBase* n) noexcept;
    void flatteninto(Node* dst, const Node* stop = nullptr) const;
    Node* node() const noexcept;

    NodeBase* node_ = nullptr;
    static inline int s_builtincount = 0;

    static inline uint64_t s_stamps = 0;
};

}  // namespace morv
