// The source parser.
#include "parser.h"

#include <cstdio>
#include <unordered_map>

namespace morv {

namespace {

bool isblank(char c) { return c == ' ' || c == '\t'; }

void endline(parsed& out, Line& line) {
    for (uint32_t i = 0; i < line.tokens.size(); ++i)
        if (!line.tokens[i].text.empty()) line.words.push_back(i);
    out.push_back(std::move(line));
    line = Line();
}

void trace(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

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
    std::unordered_map<std::string, std::shared_ptr<const parsed>> parses;
    size_t bytes = 0;  // the length of all the texts held
};

std::shared_ptr<const parsed> cached(ParseCache& cache, const std::string& key, std::string_view text) {
    auto it = cache.parses.find(key);
    if (it != cache.parses.end()) return it->second;
    auto p = std::make_shared<const parsed>(parse(std::string(text)));
    if (key.size() > cache.maxone) return p;
    if (cache.parses.size() >= kCacheEntries || cache.bytes + key.size() > cache.maxbytes) {
        cache.parses.clear();
        cache.bytes = 0;
    }
    cache.parses.emplace(key, p);
    cache.bytes += key.size();
    return p;
}

}  // namespace

parsed parse(std::string target, int32_t debug) {
    int32_t codeblockmarker = 0, expressionmarker = 0, string1marker = 0, string2marker = 0, igntotout = 0;
    bool ignspace = false;
    parsed out;
    Line line;
    std::string token;

    if (debug == 1) trace("debugging mode is activated, printing debug information while parsing.\n");

    for (size_t pos = 0; pos < target.size(); ++pos) {
        char c = target[pos];
        int32_t markersum = codeblockmarker + expressionmarker + string1marker + string2marker + igntotout;
        if (debug != 0) {
            std::printf("%zu/", pos);
            std::putchar(c);
            trace("\n");
        }
        if (c == '\n') {
            if (debug != 0) trace("detected newline, reset\n");
            if (markersum == 0) {
                line.tokens.emplace_back(std::move(token));
                token.clear();
                endline(out, line);
                ignspace = true;
                continue;
            }
        }
        bool opened = false;
        if (c == '"' && string1marker == 0) {
            ++string1marker;
            opened = true;
        }
        if (c == '\'' && string2marker == 0) {
            ++string2marker;
            opened = true;
        }
        if (c == '{' && string1marker == 0 && string2marker == 0 && expressionmarker == 0) {
            ++codeblockmarker;
            opened = true;
        }
        if (c == '(' && string1marker == 0 && string2marker == 0 && codeblockmarker == 0) {
            ++expressionmarker;
            opened = true;
        }
        if (opened && markersum > 0) ++igntotout;
        if (markersum > 0) {
            if (c == '}' && string1marker == 0 && string2marker == 0 && expressionmarker == 0 && codeblockmarker > 0)
                --codeblockmarker;
            if (c == ')' && string1marker == 0 && string2marker == 0 && codeblockmarker == 0 && expressionmarker > 0)
                --expressionmarker;
            if (c == '"' && string1marker > 0) --string1marker;
            if (c == '\'' && string2marker > 0) --string2marker;
        }
        if (isblank(c) && ignspace) continue;
        ignspace = false;
        token += c;
        int32_t after = codeblockmarker + expressionmarker + string1marker + string2marker + igntotout;
        if (after == 0 && isblank(c)) {
            token.pop_back();
            line.tokens.emplace_back(std::move(token));
            token.clear();
        } else if (after > 0 && igntotout > 0) {
            --igntotout;
        }
    }
    line.tokens.emplace_back(std::move(token));
    endline(out, line);
    for (Line& l : out) l.textsize = target.size();
    if (codeblockmarker + expressionmarker + string1marker + string2marker + igntotout != 0)
        throw ParseError{{codeblockmarker, expressionmarker, string1marker, string2marker, igntotout}};
    return out;
}

std::shared_ptr<const parsed> parseshared(const std::string& text) {
    static auto* cache = new ParseCache(size_t(2) << 20, size_t(64) << 10);
    return cached(*cache, text, text);
}

std::shared_ptr<const parsed> parseblock(const std::string& blocktext) {
    static auto* cache = new ParseCache(size_t(2) << 20, size_t(2) << 20);
    return cached(*cache, blocktext, std::string_view(blocktext).substr(1, blocktext.size() - 2));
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
