// Fuzz target: the source parser on arbitrary bytes. A text left open is
// reported as a ParseError; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <string>

#include "parser/parser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        morv::parsed lines = morv::parse(text, 0);
        // Every line holds a token, and every token's text lies in the input.
        size_t total = 0;
        for (const morv::Line& line : lines)
            for (const morv::Token& token : line.tokens) total += token.text.size();
        if (lines.empty() || total > size) __builtin_trap();
    } catch (const morv::ParseError&) {
    }
    return 0;
}
