// The source parser: splits text into lines of tokens, keeping quoted
// strings, brace blocks and parenthesised groups whole.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace morv {

struct TokenCache;  // what the interpreter learns about a token (interp)
struct TokenCacheFree {
    void operator()(TokenCache* c) const;
};

// One token. Its text never changes once parsed, so the interpreter keeps
// what it learns about the token (its interned name, a number it reads as,
// the parse of its inside) alongside it.
struct Token {
    std::string text;
    mutable std::unique_ptr<TokenCache, TokenCacheFree> cache;

    Token() = default;
    explicit Token(std::string t) : text(std::move(t)) {}
    Token(const Token& o) : text(o.text) {}
    Token& operator=(const Token& o);
    Token(Token&&) noexcept;
    Token& operator=(Token&&) noexcept;
    ~Token();
};

struct Line {
    std::vector<Token> tokens;
    std::vector<uint32_t> words;  // positions of the non-empty tokens
    size_t textsize = 0;          // the length of the whole text this line is part of
};

// The parser's output: at least one line, every line at least one token.
using parsed = std::vector<Line>;

// Raised when a text ends inside a string, block or group. Only the
// program's outermost level turns it into the message and exit status 51.
struct ParseError {
    std::array<int32_t, 5> counters;  // block, group, "...", '...', igntotout
};

parsed parse(std::string target, int32_t debug = 0);

// The parse of `text`, shared with earlier calls for the same text.
std::shared_ptr<const parsed> parseshared(const std::string& text);

// The parse of the inside of a block text (its first and last character
// removed), shared with earlier calls for the same text. The text must hold
// at least two characters.
std::shared_ptr<const parsed> parseblock(const std::string& blocktext);

// The message the program writes for a ParseError (without a line end).
std::string parseerrortext(const ParseError& e);

}  // namespace morv
