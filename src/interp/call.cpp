// Calls of script functions, built-ins and classes.
#include <cstdio>
#include <stdexcept>

#include "../builtins/builtins.h"
#include "interp.h"
#include "tokencache.h"

namespace morv {

namespace {

const Sym* argsym(size_t i) {
    static std::vector<const Sym*> names;
    while (names.size() <= i) names.push_back(intern("arg" + std::to_string(names.size())));
    return names[i];
}

const std::string& getatindex(const std::vector<std::string>& _list, size_t _i) { return _list.at(_i); }

// Works out once how a call token is cut into callee, argument group and
// local list.
const CallShape& shapeof(const Token& target) {
    TokenCache& c = cacheof(target);
    if (c.call) return *c.call;
    auto shape = std::make_unique<CallShape>();
    std::vector<std::string> parts = split(target.text.substr(1), '$');
    if (parts.empty()) throw std::runtime_error("call: nothing to call in '" + target.text + "'");
    shape->callee = Token(parts[0]);
    std::string group, locals;
    bool anygroup = false;
    for (size_t i = 1; i < parts.size(); ++i) {
        bool islocal = !parts[i].empty() && parts[i][0] == 'L';
        (islocal ? locals : group) += '$';
        (islocal ? locals : group) += parts[i];
        if (islocal) shape->haslocals = true;
        else anygroup = true;
    }
    if (parts.size() > 1) {
        shape->hasgroup = true;
        if (!anygroup || group.size() < 3) shape->groupok = false;
        else shape->grouptext = group.substr(2, group.size() - 3);
    }
    if (shape->haslocals) {
        if (locals.size() < 4) shape->localok = false;
        else shape->localtext = locals.substr(3, locals.size() - 4);
    }
    c.call = std::move(shape);
    return *c.call;
}

[[noreturn]] void badcall(const Token& target, const char* what) {
    throw std::runtime_error(std::string("call: ") + what + " in '" + target.text + "'");
}

variable instantiate(const parsed& body, NameTable& tempvars) {
    NameTable outvars;
    execute(body, &tempvars, &outvars);
    varptr outvar = newvar();
    for (auto& e : outvars.entries()) {
        if (e.value->type == Tag::func) {
            e.value->classfunc = true;
            e.value->parent = outvar;
        }
    }
    outvar->type = Tag::scaffold;
    outvar->attributes = outvars;
    outvar->attributes.track();
    outvar->recheck();
    return *outvar;
}

}  // namespace

std::vector<std::string> split(const std::string& target, char delimiter) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < target.size()) {
        size_t end = target.find(delimiter, start);
        if (end == std::string::npos) {
            out.push_back(target.substr(start));
            break;
        }
        out.push_back(target.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void markreplread(const Token& t) { cacheof(t).replread = true; }

variable handlebfunc(const Token& target, const Env& vars) { return handlefunc(target, vars); }

variable handlefunc(const Token& target, const Env& vars) {
    if (target.text.empty() || target.text[0] != '$') return variable();
    DepthGuard guard;
    const CallShape& shape = shapeof(target);
    variable func = evalexpr(shape.callee, vars, true);

    // Arguments, evaluated in the caller's names, bound by parameter name or
    // by position.
    std::vector<std::pair<const Sym*, varptr>> args;
    if (shape.hasgroup) {
        if (!shape.groupok) badcall(target, "argument group too short");
        CallShape& s = const_cast<CallShape&>(shape);
        if (!s.group) s.group = std::make_shared<const parsed>(parse(s.grouptext));
        const std::vector<Token>& toks = s.group->front().tokens;
        const std::vector<std::string>* names = func.funcargmap ? func.funcargmap.get() : nullptr;
        for (size_t i = 0; i < toks.size(); ++i) {
            varptr v = newvar(evalexpr(toks[i], vars, true));
            const Sym* name = names && i < names->size() ? intern(getatindex(*names, i)) : argsym(i);
            args.emplace_back(name, std::move(v));
        }
    }

    NameTable tempvars;
    if (shape.haslocals) {
        if (!shape.localok) badcall(target, "local list too short");
        CallShape& s = const_cast<CallShape&>(shape);
        if (!s.locals) s.locals = std::make_shared<const parsed>(parse(s.localtext));
        for (const Token& t : s.locals->front().tokens) {
            const Sym* name = symof(t);
            varptr v = vars.outer ? vars.outer->findref(name) : varptr();
            if (!v && vars.local) v = vars.local->findref(name);
            if (v) tempvars.set(name, std::move(v));
        }
    } else {
        tempvars = vars.table();
    }
    static const Sym* self = intern("self");
    {
        std::vector<const Sym*> bound;
        bound.reserve(args.size() + 1);
        for (auto& a : args) bound.push_back(a.first);
        if (func.classfunc) bound.push_back(self);
        tempvars.dropshadowed(bound);
    }
    for (auto& [name, v] : args) tempvars.set(name, std::move(v));
    if (func.classfunc) tempvars.set(self, func.parent ? func.parent : newvar());

    switch (func.type) {
        case Tag::func: {
            if (func.stringvalue.size() < 2) badcall(target, "function text too short");
            std::shared_ptr<const parsed> body = parseblock(func.stringvalue);
            return execute(*body, &tempvars, nullptr).endvalue();
        }
        case Tag::scaffold: {
            static const Sym* origin = intern("origin");
            variable* o = func.attributes.find(origin);
            if (!o) return variable();
            std::string text = get_string(*o);
            if (text.size() < 2) badcall(target, "class text too short");
            std::shared_ptr<const parsed> body = parseblock(text);
            return instantiate(*body, tempvars);
        }
        case Tag::cfunc: {
            if (!func.cfunc) return variable();
            variable r = func.cfunc(std::move(tempvars));
            if (cacheof(target).replread && func.cfunc == &input && g_inputeof && r.type == Tag::string &&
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
