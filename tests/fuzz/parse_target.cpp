// Fuzz target: the source parser on arbitrary bytes. It must agree with the
// character-by-character rules on the text and on the inside of every group
// and block in it, cut from the same text; a text left open is reported as a
// ParseError, and nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../common/reference_parser.h"
#include "parser/parser.h"

namespace {

using Lines = std::vector<std::vector<std::string>>;

// The parse that `cut` makes, as the reference gives one.
template <class Cut>
morv::reference::Result result(Cut cut, morv::parsed& p) {
    morv::reference::Result r;
    try {
        p = cut();
        for (const morv::Line& line : p) {
            std::vector<std::string> tokens;
            for (const morv::Token& t : line.tokens) tokens.emplace_back(t.text);
            r.lines.push_back(tokens);
        }
    } catch (const morv::ParseError& e) {
        r.ok = false;
        r.counters = e.counters;
    }
    return r;
}

void check(const morv::reference::Result& got, const std::string& text) {
    const morv::reference::Result want = morv::reference::parse(text);
    if (got.ok != want.ok || got.counters != want.counters || got.lines != want.lines) __builtin_trap();
}

void checkinside(const morv::Token& t, int levels) {
    if (levels == 0 || t.text.size() < 2 || (t.text[0] != '(' && t.text[0] != '{')) return;
    morv::parsed p;
    const auto got = result([&] { return morv::parseinside(t); }, p);
    check(got, std::string(t.text.substr(1, t.text.size() - 2)));
    if (!got.ok) return;
    for (const morv::Line& line : p)
        for (const morv::Token& u : line.tokens) checkinside(u, levels - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    morv::parsed p;
    const auto got = result([&] { return morv::parse(text, 0); }, p);
    check(got, text);
    if (got.ok)
        for (const morv::Line& line : p)
            for (const morv::Token& t : line.tokens) checkinside(t, 8);
    return 0;
}
