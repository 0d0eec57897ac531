// The source parser's rules followed character by character with its five
// counters, as plainly as they can be written: the reference that the
// parser, which steps over whole strings, groups and blocks at once, must
// agree with on every text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace morv::reference {

struct Result {
    bool ok = true;
    std::array<int32_t, 5> counters{};          // when not ok
    std::vector<std::vector<std::string>> lines;  // when ok
};

inline Result parse(const std::string& text) {
    int32_t block = 0, group = 0, dq = 0, sq = 0, ign = 0;
    bool ignspace = false;
    Result r;
    std::vector<std::string> line;
    std::string token;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    for (char c : text) {
        const int32_t sum = block + group + dq + sq + ign;
        if (c == '\n' && sum == 0) {
            line.push_back(token);
            token.clear();
            r.lines.push_back(line);
            line.clear();
            ignspace = true;
            continue;
        }
        bool opened = false;
        if (c == '"' && dq == 0) ++dq, opened = true;
        if (c == '\'' && sq == 0) ++sq, opened = true;
        if (c == '{' && dq == 0 && sq == 0 && group == 0) ++block, opened = true;
        if (c == '(' && dq == 0 && sq == 0 && block == 0) ++group, opened = true;
        if (opened && sum > 0) ++ign;
        if (sum > 0) {
            if (c == '}' && dq == 0 && sq == 0 && group == 0) --block;
            if (c == ')' && dq == 0 && sq == 0 && block == 0) --group;
            if (c == '"') --dq;
            if (c == '\'') --sq;
        }
        if (blank(c) && ignspace) continue;
        ignspace = false;
        token += c;
        const int32_t after = block + group + dq + sq + ign;
        if (after == 0 && blank(c)) {
            token.pop_back();
            line.push_back(token);
            token.clear();
        } else if (after > 0 && ign > 0) {
            --ign;
        }
    }
    line.push_back(token);
    r.lines.push_back(line);
    if (block + group + dq + sq + ign != 0) {
        r.ok = false;
        r.counters = {block, group, dq, sq, ign};
        r.lines.clear();
    }
    return r;
}

// A call token cut as the rule says: its text after the first character is
// cut at every "$" (a "$" that ends the text starts no piece); the first
// piece is the callee, each later piece that begins with "L" goes to the
// local list, every other one to the argument group; each part is its
// pieces joined, each after its "$", less "$(" (the group) or "$L(" (the
// local list) at the front and one character at the end.
struct CallParts {
    bool ok = true;  // some piece to call
    std::string callee;
    bool hasgroup = false, groupok = true;
    std::string group;
    bool haslocals = false, localok = true;
    std::string locals;
};

inline CallParts cutcall(const std::string& token) {
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 1; i < token.size(); ++i) {
        if (token[i] == '$') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += token[i];
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    CallParts r;
    if (pieces.empty()) {
        r.ok = false;
        return r;
    }
    r.callee = pieces[0];
    r.hasgroup = pieces.size() > 1;
    std::string group, locals;
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (!pieces[i].empty() && pieces[i][0] == 'L') {
            r.haslocals = true;
            locals += "$" + pieces[i];
        } else {
            group += "$" + pieces[i];
        }
    }
    if (r.hasgroup) {
        r.groupok = group.size() >= 3;
        if (r.groupok) r.group = group.substr(2, group.size() - 3);
    }
    if (r.haslocals) {
        r.localok = locals.size() >= 4;
        if (r.localok) r.locals = locals.substr(3, locals.size() - 4);
    }
    return r;
}

}  // namespace morv::reference
