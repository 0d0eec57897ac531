// Interned names.
//
// Every name that a table binds is interned once, so tables compare and hash
// names by address. A name also remembers whether it is a statement keyword
// and which built-in value `cvars` binds to it, which the executor reads on
// every line and every frame entry.
//
// A name that the program's own code holds for good is pinned. Any other
// name lives while something holds it (a token spelling it, a record bound
// under it, a call binding its arguments) and is let go of after, so that
// names made from texts while a program runs (parameter names set anew,
// names in texts run with "exec") do not pile up. A table needs no hold of
// its own: every record it binds holds the names it was bound under.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morv {

struct variable;

struct Sym {
    std::string text;
    uint64_t hash = 0;        // mixed address-independent hash, used by tables
    variable* builtin = nullptr;  // the `cvars` value of this name, if any
    int8_t keyword = -1;      // index into the statement words, -1 for none
    bool everbound = false;   // some table has bound this name at some time
    bool pinned = false;      // lives for the whole run
    uint32_t refs = 0;        // holders, while not pinned
};

// The one pinned record of a name; the same text always gives the same Sym.
const Sym* intern(std::string_view text);

// The record of a name, made when there is none, which lives while held
// (holdsym). A record made here and never held lives on until the next
// holder lets go of it.
const Sym* internloose(std::string_view text);

// The interned record of `text` when there is one, else null: a text never
// interned is bound by no table. Looking up a long text read as a literal
// thus makes no lasting copy of it.
const Sym* findsym(std::string_view text);

// Takes and lets go of a hold on a name; a name no longer held that is not
// pinned is forgotten.
inline void holdsym(const Sym* s) noexcept { ++const_cast<Sym*>(s)->refs; }
void dropsym(const Sym* s) noexcept;
inline void letgosym(const Sym* s) noexcept {
    if (--const_cast<Sym*>(s)->refs == 0 && !s->pinned) dropsym(s);
}

// A hold on a name, or none.
class SymRef {
public:
    SymRef() noexcept = default;
    SymRef(const Sym* s) noexcept : s_(s) {
        if (s_) holdsym(s_);
    }
    SymRef(const SymRef& o) noexcept : SymRef(o.s_) {}
    SymRef& operator=(const SymRef& o) noexcept {
        if (o.s_) holdsym(o.s_);
        if (s_) letgosym(s_);
        s_ = o.s_;
        return *this;
    }
    ~SymRef() {
        if (s_) letgosym(s_);
    }
    const Sym* get() const noexcept { return s_; }
    operator const Sym*() const noexcept { return s_; }

private:
    const Sym* s_ = nullptr;
};

// How many names have been interned so far: a text that findsym did not
// find stays unknown while this count stands still.
extern uint64_t g_symcount;

}  // namespace morv
