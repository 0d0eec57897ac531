// Interned names.
//
// Every name that a table binds is interned once, so tables compare and hash
// names by address. A name also remembers whether it is a statement keyword
// and which built-in value `cvars` binds to it, which the executor reads on
// every line and every frame entry.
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
};

// The one interned record of a name; the same text always gives the same Sym.
const Sym* intern(std::string_view text);

// The interned record of `text` when there is one, else null: a text never
// interned is bound by no table. Looking up a long text read as a literal
// thus makes no lasting copy of it.
const Sym* findsym(std::string_view text);

// How many names have been interned so far: a text that findsym did not
// find stays unknown while this count stands still.
extern uint64_t g_symcount;

}  // namespace morv
