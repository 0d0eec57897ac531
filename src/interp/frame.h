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

// A frame's two tables, and the two unions of them that its statements read,
// kept up to date as names are bound instead of built anew for every
// evaluation, call and body: so what a statement costs does not grow with
// the names the frame holds.
struct Scope {
    NameTable vars;       // outer table
    NameTable localvars;  // local table
    NameTable all;        // the union evaluations see: the outer entry wins
    // The union "compare", "each" and "until" give their bodies, where the
    // local entry wins: it is `all` until some name is bound differently in
    // the two tables (`split`), and kept apart from then on.
    NameTable body;
    bool split = false;

    // Makes the two unions of the two tables as they stand, in a scope that
    // has none yet.
    void join() {
        if (vars.sameas(localvars) || !localvars.hasnode()) all = vars;
        else joinapart();
    }
    void joinapart();
    // Binds `name` in the outer table, which holds it already or is to.
    void outerbind(const Sym* name, varptr v);
    // Binds `name`, which the outer table does not hold, in the local table.
    void localbind(const Sym* name, varptr v);
    // Every `cvars` name bound to its built-in in the outer table.
    void restorebuiltins() {
        if (!vars.builtinsintact()) bindbuiltins();
    }
    void bindbuiltins();
};

struct Frame : Scope {
    varptr outvar;  // set by `end`: a record of the frame's own
    bool ended = false;  // an `end` ran: the frame stops and reports it

    Env env() const { return Env{&all}; }

    varptr lookup(const Sym* name) const { return all.findref(name); }
    // The value of a name; a name neither table holds is first bound to a
    // new "unspecified" value in the local table.
    varptr lookupormake(const Sym* name) {
        varptr v = lookup(name);
        if (!v) {
            v = newvar();
            localbind(name, v);
        }
        return v;
    }
    varptr lookupormake(const Token& name) {
        if (variable* v = morv::lookup(name, env())) return varptr(v);
        return lookupormake(symof(name));
    }
    void bind(const Sym* name, varptr v) {
        if (vars.has(name)) outerbind(name, std::move(v));
        else localbind(name, std::move(v));
    }
    // The table that "compare", "each" and "until" give their bodies: the
    // outer entries with the local entries written over them.
    NameTable bodytable() const { return split ? body : all; }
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

// Runs the lines in the frame's own tables, as "exec" and "also" run their
// text: what the text binds is the frame's afterwards.
void executein(const parsed& p, Frame& f);

void runcontrol(Frame& f, int keyword, const Stmt& s);
void runliststmt(Frame& f, int keyword, const Stmt& s);

}  // namespace morv
