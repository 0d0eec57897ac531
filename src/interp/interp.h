// The interpreter core: expression evaluation, calls and class
// instantiation, and the statement executor with its name tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../parser/parser.h"
#include "../values/varsys.h"

namespace morv {

// The global table of the built-ins and the statement words.
extern NameTable& cvars;
extern const std::vector<std::string> keywords;

// The names an evaluation sees: the union of a frame's outer and local table,
// the outer one winning on a name both hold (mergevarsref), which the frame
// keeps as a table of its own. Evaluations only read through it; whatever
// they bind goes into copies.
struct Env {
    const NameTable* names = nullptr;

    variable* find(const Sym* name) const { return names ? names->find(name) : nullptr; }
    varptr findref(const Sym* name) const { return names ? names->findref(name) : varptr(); }
    NameTable table() const { return names ? *names : NameTable(); }
};

struct BlockResult {
    varptr end;  // the value of the `end` that ran, if one did
    bool flag;   // an `end` ran

    // The block's end value: the integer 0 when no `end` ran.
    variable endvalue() && {
        if (!end) return mkint(0);
        if (end.unique()) return std::move(*end);
        return *end;
    }
};

variable evalexpr(const Token& target2, const Env& vars, bool execb);
variable evalexpr(const std::string& target2, const Env& vars, bool execb);
variable getrawvar(const Token& target, const Env& vars, bool execb);
variable eval(const variable& op1, const variable& op2, const std::string& op);

// A condition's value read as an integer: get_int of evalexpr with `execb`
// true, computed without making values when the condition compares or
// combines two integers named or written plainly.
int64_t evalcond(const Token& cond, const Env& vars);

// The value a plain operand token (a bound name or a number) stands for,
// read in place; null for any other token.
const variable* peekoperand(const Token& t, const Env& vars);
// The record an expression token that is a bound name stands for; null for
// any other token.
variable* namedoperand(const Token& t, const Env& vars);

// A new record holding the value of the expression token `t` (evaluated
// with `execb` true), copied once when `t` is a plain operand.
varptr newvar(const Token& t, const Env& vars);

// A new class or instance ("scaffold") whose attributes are `members`;
// every script function among them becomes one of its methods. A class
// also keeps its block text, `origin`, as the attribute "origin".
varptr makeobject(NameTable members, const std::string* origin = nullptr);

variable handlebfunc(const Token& target, const Env& vars);
variable handlefunc(const Token& target, const Env& vars);

BlockResult execute(const parsed& tempparsed, NameTable* tvars, NameTable* tlocalvars);
void delvars(const NameTable& target);

// Nesting guard: every frame, expression and call counts one level; past the
// limit, or once the levels take more of the stack than `stackroom`, the
// process ends with a clear report instead of running out of stack. The
// room is checked where the host knows its stack (`stackbase` set): how much
// one level takes differs between builds and between kinds of level.
struct DepthGuard {
    DepthGuard();
    ~DepthGuard() { --depth; }
    static int depth;
    static int limit;
    static uintptr_t stackbase;  // the address the interpreter's stack grows down from; 0: not known
    static size_t stackroom;     // the bytes below it that levels may take
};

// The statements and blocks a run may still start. The program sets no
// bound; a host that runs text it does not trust sets one, so that a loop
// without end ends with a report instead.
struct StepBudget {
    static int64_t left;
    static void spend() {
        if (--left < 0) spent();
    }
    [[noreturn]] static void spent();
};

// Nesting of groups and blocks inside one text. Every level parses the text
// inside it anew; past the limit the process ends with a clear report
// instead of spending time on the same text at every level. Texts run inside
// each other (calls, "exec", "also") count against DepthGuard only.
struct TextDepth {
    TextDepth();
    ~TextDepth() { --depth; }
    static int depth;
    static constexpr int limit = 2000;
};

// The text run next is one of its own (the stored script, a call's body, an
// "exec" or "also" text): the executor's run of it is its level 0, so the
// groups and blocks inside it count from 1.
struct NewText {
    NewText() : depth(TextDepth::depth) { TextDepth::depth = -1; }
    ~NewText() { TextDepth::depth = depth; }
    int depth;
};

// Marks the token objects of the stored REPL script whose "input" calls are
// the REPL's own reading: at the end of standard input such a call ends the
// program with status 0 instead of returning "" for ever.
void markreplread(const Token& t);

}  // namespace morv
