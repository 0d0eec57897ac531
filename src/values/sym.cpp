// Interning of names.
#include "sym.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace morv {

namespace {

struct SymTable {
    std::unordered_map<std::string_view, std::unique_ptr<Sym>> byText;
    size_t longest = 0;  // the length of the longest name made so far
    // How many names there are of each length over kShort: a long text is
    // read through only when some name is as long, so looking up the tokens
    // of a long line, each holding the next, costs the line's length once
    // even where a long name is bound.
    std::unordered_map<size_t, size_t> longlengths;
};

constexpr size_t kShort = 64;

SymTable& symtable() {
    static SymTable* t = new SymTable;  // lives for the whole run
    return *t;
}

uint64_t mix(std::string_view s) {
    // FNV-1a, then a final avalanche so that open addressing spreads well.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

}  // namespace

const Sym* findsym(std::string_view text) {
    SymTable& t = symtable();
    if (text.size() > t.longest) return nullptr;  // no need to read a long text through to know
    if (text.size() > kShort && !t.longlengths.count(text.size())) return nullptr;
    auto it = t.byText.find(text);
    return it == t.byText.end() ? nullptr : it->second.get();
}

uint64_t g_symcount = 0;

const Sym* internloose(std::string_view text) {
    SymTable& t = symtable();
    auto it = t.byText.find(text);
    if (it != t.byText.end()) return it->second.get();
    auto s = std::make_unique<Sym>();
    s->text = std::string(text);
    s->hash = mix(text);
    const Sym* out = s.get();
    t.longest = std::max(t.longest, text.size());
    if (text.size() > kShort) ++t.longlengths[text.size()];
    t.byText.emplace(std::string_view(s->text), std::move(s));
    ++g_symcount;
    return out;
}

const Sym* intern(std::string_view text) {
    const Sym* s = internloose(text);
    const_cast<Sym*>(s)->pinned = true;
    return s;
}

void dropsym(const Sym* s) noexcept {
    SymTable& t = symtable();
    const size_t size = s->text.size();
    if (size > kShort) {
        auto it = t.longlengths.find(size);
        if (it != t.longlengths.end() && --it->second == 0) t.longlengths.erase(it);
    }
    auto it = t.byText.find(std::string_view(s->text));
    if (it != t.byText.end()) t.byText.erase(it);  // frees the record
}

}  // namespace morv
