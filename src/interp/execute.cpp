// The statement executor: frames, the clean-up pass, dispatch, call lines
// and assignments.
#include <stdexcept>

#include "../values/cycles.h"
#include "frame.h"

namespace morv {

// Never destroyed: values may still be let go of while the process exits.
NameTable& cvars = *new NameTable;
const std::vector<std::string> keywords = {"compare", "each",  "until", "end",   "add",   "remove", "list",
                                           "where",   "index", "exec",  "also",  "class", "delete"};

namespace {

int keywordof(const Token& t) {
    static const bool marked = [] {
        for (size_t i = 0; i < keywords.size(); ++i) const_cast<Sym*>(intern(keywords[i]))->keyword = int8_t(i);
        return true;
    }();
    (void)marked;
    // Looked up, not interned: the first token of a line is often a call
    // token as long as the line, and interning it would copy it for good.
    const Sym* s = findsymof(t, cacheof(t));
    return s ? s->keyword : -1;
}

// `x += 1` and `s += "abc"` on plain values: the same effect as computing a
// new value from a copy and writing it over the target, without the copy.
bool inplace(variable& target, char op, const variable& rhs) {
    if (!isplain(target)) return false;
    if (op == '+' && target.type == Tag::string && rhs.type == Tag::string) {
        checktext(target.stringvalue.size() + rhs.stringvalue.size(), "text joining");
        target.stringvalue += rhs.stringvalue;
        return true;
    }
    if (target.type == Tag::integer && rhs.type == Tag::integer) {
        uint64_t a = uint64_t(target.intvalue), b = uint64_t(rhs.intvalue);
        switch (op) {
            case '+': target.intvalue = int64_t(a + b); return true;
            case '-': target.intvalue = int64_t(a - b); return true;
            case '*': target.intvalue = int64_t(a * b); return true;
            default: return false;
        }
    }
    return false;
}

varptr assigntarget(Frame& f, const Token& name) {
    std::string_view text = name.text;
    if (text[0] != '(') return f.lookupormake(name);
    const std::vector<Token>& path = innerof(name, "assignment target").front().tokens;
    varptr target = f.lookupormake(symof(path[0]));
    for (size_t i = 1; i < path.size(); ++i) {
        varptr next = target->attributes.findref(symof(path[i]));
        if (!next) throw std::runtime_error("assignment: '" + std::string(path[i].text) + "' is no attribute in " +
                                     std::string(text));
        target = std::move(next);
    }
    return target;
}

void assign(Frame& f, const Stmt& s) {
    const Token& name = s.need(0, "name");
    varptr target = assigntarget(f, name);
    const Token& op = s.need(1, "operator");
    const Token& expr = s.need(2, "expression");
    if (op.text.size() >= 2) {
        // A name or a number on the right is read where it stands: reading
        // it changes nothing, so no copy is needed to combine it.
        char c = op.text[0];
        const variable* rhs = peekoperand(expr, f.env());
        if (rhs && inplace(*target, c, *rhs)) return;
        variable newval = rhs ? *rhs : evalexpr(expr, f.env(), false);
        if (inplace(*target, c, newval)) return;
        *target = eval(*target, newval, std::string(1, c));
        return;
    }
    variable newval = evalexpr(expr, f.env(), false);
    if (!setnumber(*target, newval)) *target = std::move(newval);
}

// The clean-up before a statement: every record that a name of the frame
// stands for loses the fields foreign to its tag. Only records that carry
// such fields can change, and they are found through the names they were
// bound under, so the pass costs what they number, not what the frame holds.
void cleanup(const Frame& f) {
    static std::vector<variable*>& stale = *new std::vector<variable*>;
    stale.clear();
    for (const auto& [name, count] : stalenames()) {
        variable* v = f.all.find(name);
        if (v && v->dirty_) stale.push_back(v);
    }
    for (variable* v : stale) cleanvar(v);
}

// Runs the lines in `f` until they end or an `end` ends the frame.
void run(const parsed& tempparsed, Frame& f) {
    for (const Line& line : tempparsed) {
        if (gc::due()) gc::collect();
        if (!stalenames().empty()) cleanup(f);
        if (line.words.empty()) continue;
        StepBudget::spend();
        Stmt s{line, "assignment"};
        const Token& first = line.tokens[line.words[0]];
        int kw = keywordof(first);
        if (kw >= 0) {
            s.what = keywords[size_t(kw)].c_str();
            switch (kw) {
                case kEnd:
                case kCompare:
                case kEach:
                case kUntil:
                case kExec:
                case kAlso: runcontrol(f, kw, s); break;
                default: runliststmt(f, kw, s); break;
            }
            if (f.ended) break;
        } else if (first.text[0] == '$') {
            handlebfunc(first, f.env());
        } else {
            assign(f, s);
        }
    }
}

}  // namespace

void Scope::joinapart() {
    if (localvars.empty()) {
        all = vars;
    } else if (localvars.layeredover(vars)) {
        // The local table is the outer one with names bound over it.
        all = localvars;
        for (auto& e : localvars.entriesabove(vars)) {
            varptr outer = vars.findref(e.name);
            if (!outer || outer == e.value) continue;
            if (!split) body = localvars;
            split = true;
            all.set(e.name, std::move(outer));
        }
    } else {
        all = mergevarsref(vars, localvars);
        body = vars;
        for (auto& e : localvars.entries()) body.set(e.name, std::move(e.value));
        split = true;
    }
}

void Scope::outerbind(const Sym* name, varptr v) {
    vars.set(name, v);
    varptr local = localvars.findref(name);
    if (local && local != v) {
        // The body table keeps the local entry.
        if (!split) body = all;  // as it is before the change below
        split = true;
        all.set(name, std::move(v));
        return;
    }
    if (split) body.set(name, v);
    all.set(name, std::move(v));
}

void Scope::localbind(const Sym* name, varptr v) {
    localvars.set(name, v);
    if (split) body.set(name, v);
    all.set(name, std::move(v));
}

void Scope::bindbuiltins() {
    for (auto& e : cvars.entries()) outerbind(e.name, e.value);
}

void delvars(const NameTable& target) {
    for (auto& e : target.entries()) e.value->clear();
}

void executein(const parsed& p, Frame& caller) {
    DepthGuard guard;
    TextDepth nested;
    StepBudget::spend();
    // The caller reads nothing of its tables until the text has run, so they
    // move in and back out, and the text binds into them in place.
    Frame f;
    static_cast<Scope&>(f) = std::move(caller);
    f.restorebuiltins();
    run(p, f);
    static_cast<Scope&>(caller) = std::move(f);
}

BlockResult execute(const parsed& tempparsed, NameTable* tvars, NameTable* tlocalvars) {
    DepthGuard guard;
    TextDepth nested;
    StepBudget::spend();
    Frame f;
    if (tvars) f.vars = *tvars;
    if (tlocalvars) f.localvars = *tlocalvars;
    f.join();
    f.restorebuiltins();
    run(tempparsed, f);

    BlockResult r{std::move(f.outvar), f.ended};
    if (r.flag && !r.end) r.end = newvar(mkint(0));
    if (tvars) *tvars = f.vars;
    if (tlocalvars) *tlocalvars = f.localvars;
    else if (!f.localvars.empty()) delvars(f.localvars);
    return r;
}

}  // namespace morv
