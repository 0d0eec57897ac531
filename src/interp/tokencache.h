// What the interpreter learns about a token once and keeps with it: a token's
// text never changes, so its interned name, the number it reads as, the parse
// of its inside and the shape of a call it spells can all be worked out on
// first use and shared by every later run of the same code.
#pragma once

#include <memory>
#include <new>
#include <string>

#include "../parser/parser.h"
#include "../values/varsys.h"
#include "interp.h"

namespace morv {

enum class Op : int8_t { none = -1, and_, or_, eq, ne, gt, ge, lt, le, add, sub, mul, div, attr };

Op opfromtext(std::string_view text);

// A call token's parts (see cutcall), and what the calls through it learn.
struct CallShape : CallCut {
    std::shared_ptr<const parsed> group;
    std::shared_ptr<const parsed> locals;
    int8_t argspure = -1;  // the arguments run no code (see puretokens)
    // The body last called through this token, parsed; its tokens point
    // into the function's text. Not owned: the call token may lie inside
    // that very body (a function that calls itself), and a body owning
    // itself would never be freed.
    std::weak_ptr<const parsed> lastbody;
};

struct TokenCache {
    SymRef sym;  // the name the token spells, once known
    uint64_t nosymat = 0;  // 1 + the name count when the token's text was last found to be no name
    Op op = Op::none;
    bool opknown = false;
    // The number the token reads as, once read successfully.
    bool haslit = false;
    variable lit;
    // The parse of the inside of a group or block, or of the text itself.
    std::shared_ptr<const parsed> inner;
    std::shared_ptr<const parsed> own;  // the parse of the text itself, when it is no single operand
    int8_t pure = -1;     // the tokens inside can be evaluated without running code (-1: not known)
    bool selfop = false;  // evaluating the token is resolving it as one operand
    bool selfopknown = false;
    std::unique_ptr<CallShape> call;
    bool replread = false;  // the REPL's own reading of a line
    // The last look-up of the token as a name: the stamp of the table it was
    // made in and the record found (null: none).
    bool seenknown = false;
    uint64_t seenstamp = 0;
    variable* seen = nullptr;
};

inline TokenCache& cacheof(const Token& t) {
    if (!t.cache) t.cache.reset(new TokenCache());
    return *t.cache;
}

inline const Sym* symof(const Token& t) {
    TokenCache& c = cacheof(t);
    if (!c.sym) c.sym = internloose(t.text);
    return c.sym;
}

// Room for one value that may or may not be made. Unlike std::optional it
// does not clear its storage first, which the evaluator's hot paths notice.
class Hold {
public:
    Hold() noexcept {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { reset(); }
    template <class V>
    variable& emplace(V&& v) {
        reset();
        ::new (static_cast<void*>(buf_)) variable(std::forward<V>(v));
        has_ = true;
        return get();
    }
    void reset() noexcept {
        if (has_) get().~variable();
        has_ = false;
    }
    bool has() const noexcept { return has_; }
    variable& get() noexcept { return *std::launder(reinterpret_cast<variable*>(buf_)); }

private:
    alignas(variable) unsigned char buf_[sizeof(variable)];
    bool has_ = false;
};

// Whether evaluating the tokens runs no code: no call, no block, and no
// group that holds one; 1 (pure), 0 (not pure) or -1 (not known until every
// group among them has been evaluated once).
int8_t puretokens(const std::vector<Token>& toks);

// The interned name `t` spells, or null when no name is spelled so.
inline const Sym* findsymof(const Token& t, TokenCache& c) {
    if (c.sym) return c.sym;
    const uint64_t count = g_symcount;
    if (c.nosymat == count + 1) return nullptr;  // looked for already, and no name was made since
    c.sym = findsym(t.text);
    if (!c.sym) c.nosymat = count + 1;
    return c.sym;
}

// The record that `t`, read as a name, is bound to in `vars`, or null.
inline variable* lookup(const Token& t, const Env& vars) {
    TokenCache& c = cacheof(t);
    const Sym* s = findsymof(t, c);
    if (!s || !s->everbound) return nullptr;
    const uint64_t stamp = vars.names ? vars.names->stamp() : 0;
    if (c.seenknown && c.seenstamp == stamp) return c.seen;
    c.seen = vars.find(s);
    c.seenknown = true;
    c.seenstamp = stamp;
    return c.seen;
}

// What `t` stands for when that is known without running or reading
// anything: the record of a bound name, or the number the token was read as
// before. Null otherwise.
inline const variable* knownoperand(const Token& t, const Env& vars) {
    if (variable* v = lookup(t, vars)) return v;
    return t.cache && t.cache->haslit ? &t.cache->lit : nullptr;
}

// The parse of a block or group token's inside (first and last character
// removed). Throws when the token is shorter than two characters.
const parsed& innerof(const Token& t, const char* what);

}  // namespace morv
