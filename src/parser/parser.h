// The source parser: splits text into lines of tokens, keeping quoted
// strings, brace blocks and parenthesised groups whole, and cuts call tokens
// into callee, argument group and local list.
//
// A token is a view into the text it was cut from, never a copy: the parse of
// a text and the parses of every group and block inside it share that one
// text (a Source), so the memory for nested levels stays linear in the text's
// length however deep they go.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morv {

// A text that tokens point into. It never changes once made. It also keeps,
// once asked for, where each group and block in it closes, so that a level
// nested deep inside the text finds the end of a group in one step instead
// of reading it again.
class Source {
public:
    explicit Source(std::string t);
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source();

    const std::string text;

    // The position of the `close` that pairs with the `open` at `at`,
    // counting only those two characters, or npos when it has none.
    // `open` is '(' or '{'.
    size_t closer(size_t at, char open) const;

    // Whether a local list piece of a call ("$L") begins at a position in
    // [from, to).
    bool haslocalmark(size_t from, size_t to) const;

private:
    struct Pairs;
    mutable std::unique_ptr<Pairs> parens, braces;
    mutable std::unique_ptr<std::vector<uint32_t>> marks;  // where each "$L" begins, in order
};
using SourceRef = std::shared_ptr<const Source>;

struct TokenCache;  // what the interpreter learns about a token (interp)
struct TokenCacheFree {
    void operator()(TokenCache* c) const;
};

// One token: a part of a Source's text, which the token keeps alive. Its text
// never changes, so the interpreter keeps what it learns about the token (its
// interned name, a number it reads as, the parse of its inside) alongside it.
struct Token {
    std::string_view text;
    SourceRef src;
    mutable std::unique_ptr<TokenCache, TokenCacheFree> cache;

    Token() = default;
    explicit Token(std::string t);  // a token that is a whole text of its own
    Token(SourceRef s, std::string_view t) : text(t), src(std::move(s)) {}
    Token(const Token& o) : text(o.text), src(o.src) {}
    Token& operator=(const Token& o);
    Token(Token&&) noexcept;
    Token& operator=(Token&&) noexcept;
    ~Token();
};

struct Line {
    std::vector<Token> tokens;
    std::vector<uint32_t> words;  // positions of the non-empty tokens
};

// The parser's output: at least one line, every line at least one token.
using parsed = std::vector<Line>;

// Raised when a text ends inside a string, block or group. Only the
// program's outermost level turns it into the message and exit status 51.
struct ParseError {
    std::array<int32_t, 5> counters;  // block, group, "...", '...', igntotout
};

// Parses a text of its own; the tokens share one copy of it.
parsed parse(std::string target, int32_t debug = 0);

// Parses `t`'s text as a text of its own; the tokens point into `t`'s
// source.
parsed parsetoken(const Token& t);

// The same for the inside of `t`'s text: its first and last character are
// removed without being looked at. The text must hold at least two
// characters.
parsed parseinside(const Token& t);

// A call token cut into its parts. The token is "$" followed by pieces
// separated by "$" (every "$" counts, also one inside a group): the first
// piece names the callee; every later piece that begins with "L" belongs to
// the local list, every other one to the argument group. The group text is
// its pieces joined, each after its "$", less two characters at the front
// (the "$(") and one at the end; the local text the same less "$L(". Where a
// part's pieces stand together in the token, as they nearly always do, its
// text is a view into the token's source; otherwise a text of its own.
struct CallCut {
    Token callee;
    bool hasgroup = false;  // pieces follow the callee
    bool groupok = true;    // the group text was long enough to cut
    Token grouptext;
    bool haslocals = false;  // some piece begins with "L"
    bool localok = true;     // the local text was long enough to cut
    Token localtext;
};

// Cuts the call token `t`, whose text begins with "$". A token with no local
// list costs what its callee piece holds: the argument group is known from
// where the callee ends, and the source's table of "$L" marks tells that no
// local list follows, so a call nested deep inside other calls' argument
// groups does not read the text inside it again. False when the token is
// "$" alone: there is nothing to call.
bool cutcall(const Token& t, CallCut& out);

// The parse of `text`, shared with earlier calls for the same text.
std::shared_ptr<const parsed> parseshared(std::string text);

// The parse of the inside of a block text (its first and last character
// removed), shared with earlier calls for the same text. The text must hold
// at least two characters.
std::shared_ptr<const parsed> parseblock(const std::string& blocktext);

// The message the program writes for a ParseError (without a line end).
std::string parseerrortext(const ParseError& e);

}  // namespace morv
