// The expression evaluator: operands, the left-to-right fold and operators.
#include <stdexcept>

#include "interp.h"
#include "tokencache.h"

namespace morv {

void TokenCacheFree::operator()(TokenCache* c) const { delete c; }
Token::~Token() = default;
Token::Token(Token&&) noexcept = default;
Token& Token::operator=(Token&&) noexcept = default;
Token& Token::operator=(const Token& o) {
    text = o.text;
    src = o.src;
    cache.reset();
    return *this;
}

int DepthGuard::depth = 0;
int DepthGuard::limit = 200000;
uintptr_t DepthGuard::stackbase = 0;
size_t DepthGuard::stackroom = 0;

DepthGuard::DepthGuard() {
    static const char* const what = " calls, blocks, exec and also texts and expressions running inside each other";
    if (++depth > limit) {
        --depth;  // this level's destructor never runs
        throw std::runtime_error("recursion too deep: more than " + std::to_string(limit) + what);
    }
    const uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (stackbase && stackbase - here > stackroom) {
        --depth;
        throw std::runtime_error(std::string("recursion too deep:") + what + " take more than " +
                                 std::to_string(stackroom >> 20) + " MiB of stack");
    }
}

int64_t StepBudget::left = INT64_MAX;

void StepBudget::spent() {
    left = 0;
    throw std::runtime_error("statement budget spent");
}

int TextDepth::depth = 0;

TextDepth::TextDepth() {
    if (++depth > limit) {
        --depth;  // this level's destructor never runs
        throw std::runtime_error("nesting too deep: more than " + std::to_string(limit) +
                                 " groups and blocks inside each other in one text");
    }
}

Op opfromtext(std::string_view t) {
    static const std::pair<const char*, Op> ops[] = {
        {"and", Op::and_}, {"or", Op::or_}, {"==", Op::eq}, {"!=", Op::ne}, {">", Op::gt},
        {">=", Op::ge},    {"<", Op::lt},   {"<=", Op::le}, {"+", Op::add}, {"-", Op::sub},
        {"*", Op::mul},    {"/", Op::div},  {"->", Op::attr}};
    for (const auto& [text, op] : ops)
        if (t == text) return op;
    return Op::none;
}

const parsed& innerof(const Token& t, const char* what) {
    TokenCache& c = cacheof(t);
    if (!c.inner) {
        if (t.text.size() < 2)
            throw std::runtime_error(std::string(what) + ": '" + std::string(t.text) + "' is too short");
        c.inner = std::make_shared<const parsed>(parseinside(t));
    }
    return *c.inner;
}

namespace {

// Integers compared as the language compares numbers: through single
// precision.
long double asnumber(int64_t i) { return static_cast<long double>(static_cast<float>(i)); }

// An operator on two integers, as the value model computes it: orderings
// and equality through single precision, + - * wrapping, / truncating with
// 0 for a zero on either side. False for the operators that need more.
bool intop(Op op, int64_t x, int64_t y, int64_t& r) {
    switch (op) {
        case Op::eq: r = asnumber(x) == asnumber(y); return true;
        case Op::ne: r = asnumber(x) != asnumber(y); return true;
        case Op::gt: r = asnumber(x) > asnumber(y); return true;
        case Op::ge: r = asnumber(x) >= asnumber(y); return true;
        case Op::lt: r = asnumber(x) < asnumber(y); return true;
        case Op::le: r = asnumber(x) <= asnumber(y); return true;
        case Op::add: r = int64_t(uint64_t(x) + uint64_t(y)); return true;
        case Op::sub: r = int64_t(uint64_t(x) - uint64_t(y)); return true;
        case Op::mul: r = int64_t(uint64_t(x) * uint64_t(y)); return true;
        case Op::div: r = x == 0 || y == 0 ? 0 : y == -1 ? int64_t(0 - uint64_t(x)) : x / y; return true;
        default: return false;
    }
}

variable evalop(const variable& op1, const variable& op2, Op op) {
    int64_t r;
    if (op1.type == Tag::integer && op2.type == Tag::integer && intop(op, op1.intvalue, op2.intvalue, r))
        return mkint(r);
    switch (op) {
        case Op::and_: return mkint(get_int(op1) != 0 && get_int(op2) != 0);
        case Op::or_: return mkint(get_int(op1) != 0 || get_int(op2) != 0);
        case Op::eq: return mkint(op1 == op2);
        case Op::ne: return mkint(op1 != op2);
        case Op::gt: return mkint(op1 > op2);
        case Op::ge: return mkint(op1 >= op2);
        case Op::lt: return mkint(op1 < op2);
        case Op::le: return mkint(op1 <= op2);
        case Op::add: return op1 + op2;
        case Op::sub: return op1 - op2;
        case Op::mul: return op1 * op2;
        case Op::div: return op1 / op2;
        case Op::attr: {
            // Looked up, not interned: a text that is no name yet names no
            // attribute, and keeping it as a name would keep it for good.
            std::string scratch;
            const Sym* name = findsym(get_string(op2, scratch));
            variable* v = name ? op1.attributes.find(name) : nullptr;
            return v ? *v : variable();
        }
        case Op::none: break;
    }
    return variable();
}

// dst = evalop(a, b, op), computing two integers straight into a record that
// holds nothing but a number (the result is such a record, so nothing else
// of dst would survive the assignment anyway).
void evalopinto(variable& dst, const variable& a, const variable& b, Op op) {
    int64_t r;
    if (a.type == Tag::integer && b.type == Tag::integer && intop(op, a.intvalue, b.intvalue, r) && setint(dst, r))
        return;
    dst = evalop(a, b, op);
}

Op opof(const Token& t) {
    TokenCache& c = cacheof(t);
    if (!c.opknown) {
        c.op = opfromtext(t.text);
        c.opknown = true;
    }
    return c.op;
}

variable literal(const Token& t) {
    TokenCache& c = cacheof(t);
    if (c.haslit) return c.lit;
    variable v;
    if (t.text.find('.') != std::string::npos) {
        v.type = Tag::floating;
        v.floatvalue = readfloat(std::string(t.text));
    } else {
        v.type = Tag::integer;
        v.intvalue = readint(std::string(t.text));
    }
    c.lit = v;
    c.haslit = true;
    return v;
}

// Whether evaluating the tokens runs no code: no call, no block, and no
// group that holds one. Operands of such an expression can be read in place,
// because nothing can change them before they are combined. A group that has
// not been evaluated yet is not looked into (its text is parsed only when it
// runs), so the answer is 1 (pure), 0 (not pure) or -1 (not known yet).
int8_t puretoken(const Token& t) {
    std::string_view text = t.text;
    if (text.empty()) return 1;
    if (text[0] == '$' || text[0] == '{') return 0;
    if (text[0] != '(') return 1;
    TokenCache& c = cacheof(t);
    if (c.pure < 0 && c.inner) c.pure = puretokens(c.inner->front().tokens);
    return c.pure;
}

}  // namespace

int8_t puretokens(const std::vector<Token>& toks) {
    int8_t all = 1;
    for (const Token& t : toks) {
        int8_t p = puretoken(t);
        if (p == 0) return 0;
        if (p < 0) all = -1;
    }
    return all;
}

namespace {

// Resolves one operand. The result points into a table, into the token's
// literal, or into `hold`; with `inplace` false a named value is copied into
// `hold` first, as a later operand's call could change it.
const variable* operand(const Token& t, const Env& vars, bool execb, Hold& hold, bool inplace) {
    if (variable* v = lookup(t, vars)) return inplace ? v : &hold.emplace(*v);
    if (t.cache && t.cache->haslit) return &t.cache->lit;
    return &hold.emplace(getrawvar(t, vars, execb));
}

[[noreturn]] void missingoperand(const std::vector<Token>& toks) {
    std::string text;
    for (const Token& t : toks) {
        if (!text.empty()) text += ' ';
        text += t.text;
    }
    throw std::runtime_error("expression: operand missing in '" + text + "'");
}

bool isnot(const Token& t) { return t.text.size() == 3 && t.text == "not"; }

variable fold(const std::vector<Token>& toks, const Env& vars, bool execb, bool pure) {
    if (toks.size() == 3 && !isnot(toks[0])) {
        // The common case, one operand, an operator word and an operand.
        Hold h1, h2;
        const variable* op1 = operand(toks[0], vars, execb, h1, pure);
        const variable* op2 = operand(toks[2], vars, execb, h2, pure);
        return evalop(*op1, *op2, opof(toks[1]));
    }
    variable out;
    Hold h1, h2;
    const Token* preop = nullptr;
    size_t i = 0, n = toks.size();
    while (i < n) {
        bool invert = false;
        if (isnot(toks[i])) {
            invert = true;
            if (++i >= n) missingoperand(toks);
        }
        const variable* op1 = operand(toks[i++], vars, execb, h1, pure);
        if (preop && !preop->text.empty()) {
            if (h1.has()) evalopinto(h1.get(), out, *op1, opof(*preop));
            else h1.emplace(evalop(out, *op1, opof(*preop)));
            op1 = &h1.get();
            if (invert) h1.get() = mkint(h1.get().intvalue == 0 ? 1 : 0);
        }
        if (i >= n) {
            variable& last = h1.has() && op1 == &h1.get() ? h1.get() : (out = *op1);
            if (invert) {
                last.intvalue = last.intvalue == 0 ? 1 : 0;
                last.recheck();
            }
            return std::move(last);
        }
        const Token& mop = toks[i++];
        if (i >= n) missingoperand(toks);
        const variable* op2 = operand(toks[i++], vars, execb, h2, pure);
        if (invert) {
            out = mkint(evalop(*op1, *op2, opof(mop)).intvalue > 0 ? 0 : 1);
        } else if (i >= n) {
            return evalop(*op1, *op2, opof(mop));
        } else {
            evalopinto(out, *op1, *op2, opof(mop));
        }
        if (i >= n) break;
        preop = &toks[i++];
    }
    return out;
}

}  // namespace

variable* namedoperand(const Token& t, const Env& vars) {
    variable* v = lookup(t, vars);
    // An expression token that begins with "(" is a group whatever names are
    // bound, and "not" alone folds to a missing operand: neither is read as
    // a name.
    if (v && ((!t.text.empty() && t.text[0] == '(') || isnot(t))) return nullptr;
    return v;
}

const variable* peekoperand(const Token& t, const Env& vars) {
    if (const variable* v = namedoperand(t, vars)) return v;
    if (t.cache && t.cache->haslit) return &t.cache->lit;  // only a number is ever read as one
    char c0 = t.text.empty() ? '\0' : t.text[0];
    if (c0 == '(' || c0 == '$' || c0 == '{' || c0 == '"' || c0 == '\'' || c0 == '\0' || isnot(t)) return nullptr;
    literal(t);
    return &t.cache->lit;
}

varptr newvar(const Token& t, const Env& vars) {
    if (const variable* plain = peekoperand(t, vars)) return newvar(*plain);
    return newvar(evalexpr(t, vars, true));
}

int64_t evalcond(const Token& cond, const Env& vars) {
    const TokenCache* c = cond.cache.get();
    if (c && c->selfopknown && !c->selfop && c->pure > 0) {
        const std::vector<Token>& toks = c->own->front().tokens;
        if (toks.size() == 3 && !isnot(toks[0])) {
            const variable* a = knownoperand(toks[0], vars);
            const variable* b = a ? knownoperand(toks[2], vars) : nullptr;
            int64_t r;
            if (b && a->type == Tag::integer && b->type == Tag::integer &&
                intop(opof(toks[1]), a->intvalue, b->intvalue, r))
                return r;
        }
    }
    return get_int(evalexpr(cond, vars, true));
}

variable eval(const variable& op1, const variable& op2, const std::string& op) {
    return evalop(op1, op2, opfromtext(op));
}

variable getrawvar(const Token& target, const Env& vars, bool execb) {
    if (variable* v = lookup(target, vars)) return *v;
    std::string_view text = target.text;
    char c0 = text.empty() ? '\0' : text[0];
    switch (c0) {
        case '$': return handlebfunc(target, vars);
        case '(': return evalexpr(target, vars, true);
        case '{': {
            if (!execb) {
                variable f;
                f.type = Tag::func;
                f.stringvalue = std::string(text);
                return f;
            }
            const parsed& body = innerof(target, "block");
            NameTable t = vars.table();
            return execute(body, &t, nullptr).endvalue();
        }
        case '"':
        case '\'':
            if (text.size() < 2) throw std::runtime_error("text literal " + std::string(text) + " is too short");
            return mkstring(std::string(text.substr(1, text.size() - 2)));
        default: {
            TokenCache& c = cacheof(target);
            return c.haslit ? c.lit : literal(target);
        }
    }
}

variable evalexpr(const Token& target2, const Env& vars, bool execb) {
    DepthGuard guard;
    TokenCache& c = cacheof(target2);
    if (!c.selfopknown) {
        std::string_view text = target2.text;
        if (!text.empty() && text[0] == '(') {
            innerof(target2, "expression");
            c.own = c.inner;
        } else {
            auto p = std::make_shared<const parsed>(parsetoken(target2));
            // "not" alone is no operand: the fold takes it as the inversion
            // and then finds its operand missing.
            // The one token of a text that is a single operand is the text
            // itself, cut from the same place: telling so by position reads
            // nothing, where comparing the texts would read a long nested
            // call's whole text at every level.
            const std::vector<Token>& toks = p->front().tokens;
            c.selfop = toks.size() == 1 && toks[0].text.size() == text.size() &&
                       (toks[0].text.data() == text.data() || toks[0].text == text) && !isnot(target2);
            if (!c.selfop) c.own = std::move(p);
        }
        c.selfopknown = true;
    }
    if (c.selfop) return getrawvar(target2, vars, execb);
    TextDepth nested;
    if (c.pure < 0) c.pure = puretokens(c.own->front().tokens);
    return fold(c.own->front().tokens, vars, execb, c.pure > 0);
}

variable evalexpr(const std::string& target2, const Env& vars, bool execb) {
    Token t(target2);
    return evalexpr(t, vars, execb);
}

}  // namespace morv
