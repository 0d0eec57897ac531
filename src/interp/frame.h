// One run of the executor: its two name tables, end value and end flag, and
// the name rules that the statements share.
#pragma once

#include <stdexcept>
#include <string>

#include "interp.h"
#include "tokencache.h"

namespace morv {

// Positions of the statement words in `keywords`.
enum Keyword { kCompare, kEach, kUntil, kEnd, kAdd, kRemove, kList, kWhere, kIndex, kExec, kAlso, kClass, kDelete };

struct Frame {
    NameTable vars;       // outer table
    NameTable localvars;  // local table
    varptr outvar;  // set by `end`: a record of the frame's own
    bool ended = false;  // an `end` ran: the frame stops and reports it

    Env env() const { return Env{&vars, &localvars}; }

    varptr lookup(const Sym* name) const {
        varptr v = vars.findref(name);
        return v ? v : localvars.findref(name);
    }
    // The value of a name; a name neither table holds is first bound to a
    // new "unspecified" value in the local table.
    varptr lookupormake(const Sym* name) {
        varptr v = lookup(name);
        if (!v) {
            v = newvar();
            localvars.set(name, v);
        }
        return v;
    }
    varptr lookupormake(const Token& name) {
        if (variable* v = morv::lookup(name, env())) return varptr(v);
        return lookupormake(symof(name));
    }
    void bind(const Sym* name, varptr v) {
        if (vars.has(name)) vars.set(name, std::move(v));
        else localvars.set(name, std::move(v));
    }
    // The table that "compare", "each" and "until" give their bodies: the
    // outer entries with the local entries written over them.
    NameTable bodytable() const {
        if (localvars.empty() || vars.sameas(localvars) || localvars.layeredover(vars)) {
            return localvars.empty() ? vars : localvars;
        }
        NameTable t = vars;
        for (auto& e : localvars.entries()) t.set(e.name, std::move(e.value));
        return t;
    }
    // A body reported an end: the statement stops and so does this frame.
    void endwith(BlockResult& r) {
        outvar = std::move(r.end);
        ended = true;
    }
};

// The tokens of one statement: the non-empty tokens of its line, the keyword
// (if any) at position 0.
struct Stmt {
    const Line& line;
    const char* what;
    size_t size() const { return line.words.size(); }
    const Token* at(size_t i) const { return i < size() ? &line.tokens[line.words[i]] : nullptr; }
    const Token& need(size_t i, const char* part) const {
        if (const Token* t = at(i)) return *t;
        throw std::runtime_error(std::string(what) + ": " + part + " missing");
    }
};

// A block token's inside, parsed once.
inline const parsed& blockof(const Stmt& s, size_t i) { return innerof(s.need(i, "block"), s.what); }

void runcontrol(Frame& f, int keyword, const Stmt& s);
void runliststmt(Frame& f, int keyword, const Stmt& s);

}  // namespace morv
