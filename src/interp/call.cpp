// Calls of script functions, built-ins and classes.
#include <cstdio>
#include <stdexcept>

#include "../builtins/builtins.h"
#include "interp.h"
#include "tokencache.h"

namespace morv {

namespace {

// The attribute that holds a class's block text.
const Sym* originsym() {
    static const Sym* s = intern("origin");
    return s;
}

const Sym* argsym(size_t i) {
    static std::vector<const Sym*> names;
    while (names.size() <= i) names.push_back(intern("arg" + std::to_string(names.size())));
    return names[i];
}

// The arguments of one call, names and records, kept on the stack for the
// usual few.
class CallArgs {
public:
    CallArgs() = default;
    CallArgs(const CallArgs&) = delete;
    CallArgs& operator=(const CallArgs&) = delete;
    ~CallArgs() {
        for (size_t i = 0; i < n_; ++i) letgosym(names()[i]);
    }
    // Holds the name: a parameter name made from a text lives only while
    // something holds it, and the arguments after it may run code.
    void push(const Sym* name, varptr v) {
        holdsym(name);
        if (n_ < kInline) {
            names_[n_] = name;
            values_[n_] = std::move(v);
        } else {
            if (more_.empty()) {
                more_.assign(names_, names_ + kInline);
                morevalues_.reserve(kInline * 2);
                for (auto& x : values_) morevalues_.push_back(std::move(x));
            }
            more_.push_back(name);
            morevalues_.push_back(std::move(v));
        }
        ++n_;
    }
    size_t size() const { return n_; }
    const Sym* const* names() const { return n_ <= kInline ? names_ : more_.data(); }
    varptr& value(size_t i) { return n_ <= kInline ? values_[i] : morevalues_[i]; }

private:
    static constexpr size_t kInline = 4;
    size_t n_ = 0;
    const Sym* names_[kInline] = {};
    varptr values_[kInline];
    std::vector<const Sym*> more_;
    std::vector<varptr> morevalues_;
};

const std::string& getatindex(const std::vector<std::string>& _list, size_t _i) { return _list.at(_i); }

// Works out once how a call token is cut into callee, argument group and
// local list.
CallShape& shapeof(const Token& target) {
    TokenCache& c = cacheof(target);
    if (c.call) return *c.call;
    auto shape = std::make_unique<CallShape>();
    if (!cutcall(target, *shape))
        throw std::runtime_error("call: nothing to call in '" + std::string(target.text) + "'");
    c.call = std::move(shape);
    return *c.call;
}

[[noreturn]] void badcall(const Token& target, const char* what) {
    throw std::runtime_error(std::string("call: ") + what + " in '" + std::string(target.text) + "'");
}

variable instantiate(const parsed& body, NameTable& tempvars) {
    NameTable outvars;
    execute(body, &tempvars, &outvars);
    return *makeobject(outvars);
}

}  // namespace

varptr makeobject(NameTable members, const std::string* origin) {
    varptr object = newvar();
    for (auto& e : members.entries()) {
        if (e.value->type == Tag::func) {
            e.value->classfunc = true;
            e.value->parent = object;
        }
    }
    if (origin) members.set(originsym(), newvar(mkstring(*origin)));
    object->type = Tag::scaffold;
    object->attributes = members;
    object->attributes.track();
    object->recheck();
    return object;
}

void markreplread(const Token& t) { cacheof(t).replread = true; }

variable handlebfunc(const Token& target, const Env& vars) { return handlefunc(target, vars); }

variable handlefunc(const Token& target, const Env& vars) {
    if (target.text.empty() || target.text[0] != '$') return variable();
    DepthGuard guard;
    CallShape& shape = shapeof(target);

    // The callee. A callee named plainly is read where it stands when the
    // arguments run no code, since nothing can change it before it runs.
    Hold fhold;
    const variable* fp = nullptr;
    const TokenCache* cc = shape.callee.cache.get();
    if (cc && cc->selfopknown && cc->selfop && shape.argspure > 0 && !shape.callee.text.empty() &&
        shape.callee.text[0] != '(')
        fp = lookup(shape.callee, vars);
    if (!fp) fp = &fhold.emplace(evalexpr(shape.callee, vars, true));
    const variable& func = *fp;

    // Arguments, evaluated in the caller's names, bound by parameter name or
    // by position.
    CallArgs args;
    if (shape.hasgroup) {
        if (!shape.groupok) badcall(target, "argument group too short");
        if (!shape.group) shape.group = std::make_shared<const parsed>(parsetoken(shape.grouptext));
        const std::vector<Token>& toks = shape.group->front().tokens;
        const std::vector<std::string>* names = func.funcargmap ? func.funcargmap.get() : nullptr;
        if (shape.argspure < 0) shape.argspure = puretokens(toks);  // known at once for names and literals
        // A built-in only reads its arguments ("setargmap" aside, which
        // writes names into its first), so when the arguments run no code it
        // is handed the caller's own record of each name it is given instead
        // of a copy: nothing can change the record between its reading and
        // the call, and the built-in changes nothing through it.
        const bool lend = func.type == Tag::cfunc && func.cfunc != &setfuncmap && shape.argspure > 0;
        for (size_t i = 0; i < toks.size(); ++i) {
            variable* named = lend ? namedoperand(toks[i], vars) : nullptr;
            varptr v = named ? varptr(named) : newvar(toks[i], vars);
            const Sym* name = names && i < names->size() ? internloose(getatindex(*names, i)) : argsym(i);
            args.push(name, std::move(v));
        }
        if (shape.argspure < 0) shape.argspure = puretokens(toks);
    } else {
        shape.argspure = 1;
    }

    NameTable tempvars;
    if (shape.haslocals) {
        if (!shape.localok) badcall(target, "local list too short");
        CallShape& s = const_cast<CallShape&>(shape);
        if (!s.locals) s.locals = std::make_shared<const parsed>(parsetoken(s.localtext));
        for (const Token& t : s.locals->front().tokens) {
            const Sym* name = symof(t);
            if (varptr v = vars.findref(name)) tempvars.set(name, std::move(v));
        }
    } else {
        tempvars = vars.table();
    }
    static const Sym* self = intern("self");
    if (func.classfunc) args.push(self, func.parent ? func.parent : newvar());
    tempvars.dropshadowed(args.names(), args.size());
    // A built-in runs no statement in its table, so the clean-up before a
    // statement never looks for its arguments there.
    const bool noted = func.type != Tag::cfunc;
    for (size_t i = 0; i < args.size(); ++i) tempvars.set(args.names()[i], std::move(args.value(i)), noted);

    NewText body;
    switch (func.type) {
        case Tag::func: {
            if (func.stringvalue.size() < 2) badcall(target, "function text too short");
            std::shared_ptr<const parsed> body;
            body = shape.lastbody.lock();
            if (!body || body->front().tokens.front().src->text != func.stringvalue) {
                body = parseblock(func.stringvalue);
                shape.lastbody = body;
            }
            return execute(*body, &tempvars, nullptr).endvalue();
        }
        case Tag::scaffold: {
            variable* o = func.attributes.find(originsym());
            if (!o) return variable();
            std::string text = get_string(*o);
            if (text.size() < 2) badcall(target, "class text too short");
            std::shared_ptr<const parsed> body = parseblock(text);
            return instantiate(*body, tempvars);
        }
        case Tag::cfunc: {
            exfunc host = func.cfunc;
            if (!host) return variable();
            variable r = host(std::move(tempvars));
            if (cacheof(target).replread && host == &input && g_inputeof && r.type == Tag::string &&
                r.stringvalue.empty()) {
                // Standard input has ended while the REPL waits for a line.
                std::fputc('\n', stdout);
                std::fflush(stdout);
                std::_Exit(0);
            }
            return r;
        }
        default: return variable();
    }
}

}  // namespace morv
