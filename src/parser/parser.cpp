// The source parser.
//
// A text is cut at the blanks and newlines that lie outside every quoted
// string, brace block and parenthesised group. Inside such a construct only
// its own characters count: the closing quote of a string; braces in a
// block; parentheses in a group. So the parser reads the top level character
// by character and steps over each construct to its closing character in
// one go: a string with memchr, a group or block by counting its brackets,
// and, when that count would run long, through the source's table of where
// each group and block closes. A level nested deep inside a long text thus
// costs what its own top level holds, not the whole text again.
#include "parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace morv {

namespace {

constexpr size_t npos = std::string::npos;

// How far a group or block is searched for its closing character directly
// before the source's table is asked: most are short, and a short text is
// not worth a table.
constexpr size_t kShortScan = 256;

bool isblank(char c) { return c == ' ' || c == '\t'; }

char closerof(char open) { return open == '(' ? ')' : '}'; }

// The first position at or after `from` that holds `a` or `b`, or t.size().
// Each character is looked for with memchr, and the position found is kept
// until the search passes it, so a long stretch holding neither costs two
// quick sweeps however many times it is asked.
class Finder {
public:
    Finder(std::string_view t, char a, char b) : t_(t), a_(a), b_(b) {}
    size_t next(size_t from) {
        if (na_ < from || na_ == npos) na_ = find(from, a_);
        if (nb_ < from || nb_ == npos) nb_ = find(from, b_);
        return std::min(na_, nb_);
    }

private:
    size_t find(size_t from, char c) const {
        if (from >= t_.size()) return t_.size();
        const void* p = std::memchr(t_.data() + from, c, t_.size() - from);
        return p ? size_t(static_cast<const char*>(p) - t_.data()) : t_.size();
    }
    std::string_view t_;
    char a_, b_;
    size_t na_ = npos, nb_ = npos;
};

// Counts `open` and its closer from t[at] (an `open`) on, up to `stop`.
// Returns where the count falls back to 0, or npos; `depth` is the count
// where the search stopped.
size_t scanclose(std::string_view t, size_t at, char open, size_t stop, int64_t& depth) {
    const char close = closerof(open);
    depth = 1;
    for (size_t i = at + 1; i < stop; ++i) {
        if (t[i] == open) {
            ++depth;
        } else if (t[i] == close && --depth == 0) {
            return i;
        }
    }
    return npos;
}

int32_t counter(int64_t n) { return int32_t(std::min<int64_t>(n, std::numeric_limits<int32_t>::max())); }

[[noreturn]] void unclosed(char open, int64_t depth) {
    switch (open) {
        case '{': throw ParseError{{counter(depth), 0, 0, 0, 0}};
        case '(': throw ParseError{{0, counter(depth), 0, 0, 0}};
        case '"': throw ParseError{{0, 0, 1, 0, 0}};
        default: throw ParseError{{0, 0, 0, 1, 0}};
    }
}

void trace(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// One cut of a text: the `n` characters of `src` from `base` on.
class Cutter {
public:
    Cutter(const SourceRef& src, size_t base, size_t n, int32_t debug)
        : src_(src), text_(std::string_view(src->text).substr(base, n)), base_(base), debug_(debug) {}

    parsed run() {
        if (debug_ == 1) trace("debugging mode is activated, printing debug information while parsing.\n");
        const size_t n = text_.size();
        size_t start = 0;  // where the token being built begins
        bool ignspace = false;
        for (size_t i = 0; i < n; ++i) {
            const char c = text_[i];
            if (debug_) tracechar(i);
            if (c == '\n') {
                endtoken(start, i);
                endline();
                ignspace = true;
                start = i + 1;
            } else if (isblank(c)) {
                if (!ignspace) endtoken(start, i);
                start = i + 1;
            } else {
                ignspace = false;
                if (c == '"' || c == '\'' || c == '{' || c == '(') i = closeof(i);
            }
        }
        endtoken(start, n);
        endline();
        return std::move(out_);
    }

private:
    void endtoken(size_t from, size_t to) { line_.tokens.emplace_back(src_, text_.substr(from, to - from)); }

    void endline() {
        for (uint32_t i = 0; i < line_.tokens.size(); ++i)
            if (!line_.tokens[i].text.empty()) line_.words.push_back(i);
        out_.push_back(std::move(line_));
        line_ = Line();
    }

    void tracechar(size_t i) {
        std::printf("%zu/", i);
        std::putchar(text_[i]);
        trace("\n");
        if (text_[i] == '\n') trace("detected newline, reset\n");
    }

    // The position of the character that closes the construct opened at
    // text_[i]; a text that ends first is rejected.
    size_t closeof(size_t i) {
        const char open = text_[i];
        if (debug_) return tracedclose(i);
        if (open == '"' || open == '\'') {
            const void* q = std::memchr(text_.data() + i + 1, open, text_.size() - i - 1);
            if (!q) unclosed(open, 1);
            return size_t(static_cast<const char*>(q) - text_.data());
        }
        int64_t depth = 0;
        const size_t stop = std::min(text_.size(), i + 1 + kShortScan);
        size_t q = scanclose(text_, i, open, stop, depth);
        if (q != npos) return q;
        if (stop < text_.size()) {
            const size_t at = src_->closer(base_ + i, open);
            if (at != npos && at < base_ + text_.size()) return at - base_;
            scanclose(text_, i, open, text_.size(), depth);
        }
        unclosed(open, depth);
    }

    // closeof, writing the trace line of every character on the way.
    size_t tracedclose(size_t i) {
        const char open = text_[i];
        const bool quote = open == '"' || open == '\'';
        int64_t depth = 1;
        for (size_t j = i + 1; j < text_.size(); ++j) {
            tracechar(j);
            const char c = text_[j];
            if (quote) {
                if (c == open) return j;
            } else if (c == open) {
                ++depth;
            } else if (c == closerof(open) && --depth == 0) {
                return j;
            }
        }
        unclosed(open, depth);
    }

    const SourceRef& src_;
    std::string_view text_;
    size_t base_;
    int32_t debug_;
    parsed out_;
    Line line_;
};

// Parses of texts that the interpreter runs again and again (function bodies,
// class bodies, text run by "exec"). Each cache is bounded in entries and in
// the length of the texts held, since a parse, with the parses its tokens
// come to keep of the groups and blocks inside them, can take a few hundred
// bytes per byte of text: when it is full it starts afresh. A text longer
// than a cache takes is parsed every time. Bodies may be long, as a function
// is called many times; a text run by "exec" (every line typed at the
// prompt) is cached only when short, so long typed lines never pile up.
constexpr size_t kCacheEntries = 4096;

struct ParseCache {
    ParseCache(size_t all, size_t one) : maxbytes(all), maxone(one) {}
    const size_t maxbytes;  // the length of all the texts held, at most
    const size_t maxone;    // the longest text held
    struct Entry {
        SourceRef text;  // the key's text
        std::shared_ptr<const parsed> parse;
    };
    std::unordered_map<std::string_view, Entry> parses;  // keys view their entries' texts
    size_t bytes = 0;  // the length of all the texts held
};

// The parse of `text`, or of its inside when `inside` is set.
std::shared_ptr<const parsed> cached(ParseCache& cache, std::string text, bool inside) {
    auto it = cache.parses.find(text);
    if (it != cache.parses.end()) return it->second.parse;
    const size_t size = text.size();
    Token whole(std::move(text));
    auto p = std::make_shared<const parsed>(inside ? parseinside(whole) : parsetoken(whole));
    if (size > cache.maxone) return p;
    if (cache.parses.size() >= kCacheEntries || cache.bytes + size > cache.maxbytes) {
        cache.parses.clear();
        cache.bytes = 0;
    }
    cache.parses.emplace(std::string_view(whole.src->text), ParseCache::Entry{whole.src, p});
    cache.bytes += size;
    return p;
}

}  // namespace

// Where each group (or block) of a text closes: the positions of its opening
// characters in order, and beside each the position of its closer, or kNone.
struct Source::Pairs {
    static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> open, close;
};

Source::Source(std::string t) : text(std::move(t)) {}
Source::~Source() = default;

size_t Source::closer(size_t at, char open) const {
    int64_t depth = 0;
    if (text.size() >= Pairs::kNone) return scanclose(text, at, open, text.size(), depth);  // too long for the table
    std::unique_ptr<Pairs>& pairs = open == '(' ? parens : braces;
    if (!pairs) {
        pairs = std::make_unique<Pairs>();
        std::vector<uint32_t> waiting;  // positions in `open` of the groups not closed yet
        Finder f(text, open, closerof(open));
        for (size_t i = f.next(0); i < text.size(); i = f.next(i + 1)) {
            if (text[i] == open) {
                waiting.push_back(uint32_t(pairs->open.size()));
                pairs->open.push_back(uint32_t(i));
                pairs->close.push_back(Pairs::kNone);
            } else if (!waiting.empty()) {
                pairs->close[waiting.back()] = uint32_t(i);
                waiting.pop_back();
            }
        }
    }
    auto it = std::lower_bound(pairs->open.begin(), pairs->open.end(), uint32_t(at));
    if (it == pairs->open.end() || *it != at) return npos;  // no opening character there
    uint32_t close = pairs->close[size_t(it - pairs->open.begin())];
    return close == Pairs::kNone ? npos : close;
}

bool Source::haslocalmark(size_t from, size_t to) const {
    const auto mark = [&](size_t i) { return i + 1 < text.size() && text[i + 1] == 'L'; };
    if (to - from <= kShortScan || text.size() >= Pairs::kNone) {
        for (size_t i = text.find('$', from); i < to; i = text.find('$', i + 1))
            if (mark(i)) return true;
        return false;
    }
    if (!marks) {
        marks = std::make_unique<std::vector<uint32_t>>();
        for (size_t i = text.find('$'); i != npos; i = text.find('$', i + 1))
            if (mark(i)) marks->push_back(uint32_t(i));
    }
    auto it = std::lower_bound(marks->begin(), marks->end(), uint32_t(from));
    return it != marks->end() && *it < to;
}

Token::Token(std::string t) : src(std::make_shared<const Source>(std::move(t))) { text = src->text; }

parsed parse(std::string target, int32_t debug) {
    SourceRef src = std::make_shared<const Source>(std::move(target));
    return Cutter(src, 0, src->text.size(), debug).run();
}

parsed parsetoken(const Token& t) {
    if (!t.src) return parse(std::string(t.text));  // a default token: the empty text
    return Cutter(t.src, size_t(t.text.data() - t.src->text.data()), t.text.size(), 0).run();
}

parsed parseinside(const Token& t) {
    const Token inside(t.src, t.text.substr(1, t.text.size() - 2));
    return parsetoken(inside);
}

namespace {

// The pieces of `target` between its delimiters; no piece after a delimiter
// that ends the text.
std::vector<std::string_view> split(std::string_view target, char delimiter) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start < target.size()) {
        size_t end = target.find(delimiter, start);
        if (end == npos) {
            out.push_back(target.substr(start));
            break;
        }
        out.push_back(target.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The text of the pieces of a call token that `pick` chooses, each after
// its "$", joined, less `head` characters at the front and one at the end
// (left unseen). False when the joined text is too short to cut.
template <class Pick>
bool piecetext(const Token& target, const std::vector<std::string_view>& parts, Pick pick, size_t head, Token& out) {
    std::vector<size_t> picked;
    size_t size = 0;  // of the joined text
    for (size_t i = 1; i < parts.size(); ++i) {
        if (!pick(parts[i])) continue;
        picked.push_back(i);
        size += 1 + parts[i].size();
    }
    if (size < head + 1) return false;
    if (picked.back() - picked.front() + 1 == picked.size()) {
        const char* from = parts[picked.front()].data() - 1 + head;
        out = Token(target.src, std::string_view(from, size - head - 1));
        return true;
    }
    std::string joined;
    for (size_t i : picked) {
        joined += '$';
        joined += parts[i];
    }
    out = Token(joined.substr(head, size - head - 1));
    return true;
}

// A call token with a local list: cut at every "$" of its text.
void cutpieces(const Token& t, CallCut& out) {
    const std::vector<std::string_view> parts = split(t.text.substr(1), '$');
    const auto islocal = [](std::string_view piece) { return !piece.empty() && piece[0] == 'L'; };
    const auto isgroup = [&](std::string_view piece) { return !islocal(piece); };
    out.groupok = piecetext(t, parts, isgroup, 2, out.grouptext);
    out.localok = piecetext(t, parts, islocal, 3, out.localtext);
}

}  // namespace

bool cutcall(const Token& t, CallCut& out) {
    const std::string_view text = t.text;
    if (text.size() < 2) return false;
    size_t first = text.find('$', 1);  // where the callee ends
    if (first == npos) first = text.size();
    out.callee = Token(t.src, text.substr(1, first - 1));
    // A "$" that ends the text starts no piece.
    out.hasgroup = first + 1 < text.size();
    if (!out.hasgroup) return true;
    const size_t base = size_t(text.data() - t.src->text.data());
    out.haslocals = t.src->haslocalmark(base + first, base + text.size() - 1);  // its "L" inside the token
    if (out.haslocals) {
        cutpieces(t, out);
        return true;
    }
    // Every piece belongs to the group, so its text is the rest of the token
    // after the callee's "$(", less the closing character and a "$" that
    // ends the text.
    const size_t end = text.back() == '$' ? text.size() - 1 : text.size();
    out.groupok = end - first >= 3;
    if (out.groupok) out.grouptext = Token(t.src, text.substr(first + 2, end - first - 3));
    return true;
}

std::shared_ptr<const parsed> parseshared(std::string text) {
    static auto* cache = new ParseCache(size_t(2) << 20, size_t(64) << 10);
    return cached(*cache, std::move(text), false);
}

std::shared_ptr<const parsed> parseblock(const std::string& blocktext) {
    static auto* cache = new ParseCache(size_t(2) << 20, size_t(2) << 20);
    return cached(*cache, blocktext, true);  // a copy: the function keeps its text
}

std::string parseerrortext(const ParseError& e) {
    std::string out = "parser error, markers over 1, grammatically not valid.";
    for (int32_t c : e.counters) {
        out += std::to_string(c);
        out += '/';
    }
    return out;
}

}  // namespace morv
