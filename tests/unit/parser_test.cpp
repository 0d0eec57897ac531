// The source parser: how texts are cut into lines and tokens, and which
// texts are rejected.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "../common/reference_parser.h"
#include "parser/parser.h"

using namespace morv;

namespace {

// Renders a parse as [a, b] [c] with ∅ for an empty token.
std::string show(const parsed& p) {
    std::string out;
    for (const Line& line : p) {
        if (!out.empty()) out += ' ';
        out += '[';
        for (size_t i = 0; i < line.tokens.size(); ++i) {
            if (i) out += ", ";
            out += line.tokens[i].text.empty() ? "∅" : line.tokens[i].text;
        }
        out += ']';
    }
    return out;
}

struct Case {
    const char* text;
    const char* result;
};

TEST(Parser, CutsTextIntoLinesAndTokens) {
    const Case cases[] = {
        {"", "[∅]"},
        {"a", "[a]"},
        {"a\n", "[a] [∅]"},
        {"a b", "[a, b]"},
        {"a  b", "[a, ∅, b]"},
        {"a ", "[a, ∅]"},
        {" a", "[∅, a]"},
        {"\ta", "[∅, a]"},
        {"a\n  b", "[a] [b]"},
        {"a\n\tb c", "[a] [b, c]"},
        {"a\n\nb", "[a] [∅] [b]"},
        {"a \n b", "[a, ∅] [b]"},
        {" ", "[∅, ∅]"},
        {"\n", "[∅] [∅]"},
        {"x = {a} y", "[x, =, {a}, y]"},
        {"x = { a\n b }", "[x, =, { a\n b }]"},
        {"{\n  x = 1\n}\n", "[{\n  x = 1\n}] [∅]"},
        {"x = (1 + 2)", "[x, =, (1 + 2)]"},
        {" a + b", "[∅, a, +, b]"},
        {"abc(def) g", "[abc(def), g]"},
        {"(a)b c", "[(a)b, c]"},
        {"a) b", "[a), b]"},
        {"a} b", "[a}, b]"},
        {"(a {b) c", "[(a {b), c]"},
        {"{a (b} c", "[{a (b}, c]"},
        {"f$(a)$L(b c)", "[f$(a)$L(b c)]"},
        {"a\r\nb", "[a\r] [b]"},
        {"\"a b\" c", "[\"a b\", c]"},
        {"a \"b c\"d e", "[a, \"b c\"d, e]"},
        {"\"a\nb\" c", "[\"a\nb\", c]"},
        {"{ \"a\" }", "[{ \"a\" }]"},
        {"'say \"hi\"' x", "['say \"hi\"', x]"},
        {"\"it's\" x", "[\"it's\", x]"},
    };
    for (const Case& c : cases) EXPECT_EQ(show(parse(c.text)), c.result) << "text: " << c.text;
}

TEST(Parser, NonEmptyTokenPositionsAreRecorded) {
    parsed p = parse("  x  =  5");
    ASSERT_EQ(p.size(), 1u);
    std::vector<uint32_t> expect = {2, 4, 6};
    EXPECT_EQ(p[0].words, expect);
}

TEST(Parser, RejectsTextEndingInsideAConstruct) {
    struct Bad {
        const char* text;
        std::array<int32_t, 5> counters;
    };
    const Bad cases[] = {
        {"\"abc", {0, 0, 1, 0, 0}},
        {"'abc", {0, 0, 0, 1, 0}},
        {"{ a", {1, 0, 0, 0, 0}},
        {"(a", {0, 1, 0, 0, 0}},
        {"{ { a }", {1, 0, 0, 0, 0}},
        {"{ { a", {2, 0, 0, 0, 0}},
        {"$print$(\")\")", {0, 0, 1, 0, 0}},  // the ")" closes the group, the quote after it opens a string
        {"{ \"}\" }", {0, 0, 1, 0, 0}},
        {"( \"(\" )", {0, 1, 0, 0, 0}},
    };
    for (const Bad& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ParseError& e) {
            EXPECT_EQ(e.counters, c.counters) << "text: " << c.text;
        }
    }
}

TEST(Parser, ErrorMessageListsTheCounters) {
    EXPECT_EQ(parseerrortext(ParseError{{1, 0, 0, 0, 0}}),
              "parser error, markers over 1, grammatically not valid.1/0/0/0/0/");
}

TEST(Parser, ClosersAtTopLevelAreOrdinary) {
    EXPECT_EQ(show(parse("} ) x")), "[}, ), x]");
}

TEST(Parser, DebugTraceWritesEveryCharacter) {
    testing::internal::CaptureStdout();
    parse("a\nb", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "debugging mode is activated, printing debug information while parsing.\n"
              "0/a\n1/\n\ndetected newline, reset\n2/b\n");
}

// The parse as the reference gives it: its lines of token texts, or the
// counters it rejects the text with.
reference::Result result(const std::string& text, const std::function<parsed()>& cut) {
    reference::Result r;
    try {
        for (const Line& line : cut()) {
            std::vector<std::string> tokens;
            for (const Token& t : line.tokens) tokens.emplace_back(t.text);
            r.lines.push_back(tokens);
        }
    } catch (const ParseError& e) {
        r.ok = false;
        r.counters = e.counters;
    }
    (void)text;
    return r;
}

void expectsame(const reference::Result& got, const reference::Result& want, const std::string& text) {
    EXPECT_EQ(got.ok, want.ok) << "text: " << text;
    EXPECT_EQ(got.counters, want.counters) << "text: " << text;
    EXPECT_EQ(got.lines, want.lines) << "text: " << text;
}

// Checks the parse of `t`'s inside, cut from the same text, and of every
// group and block inside that, level by level.
void checkinside(const Token& t, int levels) {
    if (levels == 0 || t.text.size() < 2 || (t.text[0] != '(' && t.text[0] != '{')) return;
    const std::string inner(t.text.substr(1, t.text.size() - 2));
    parsed p;
    const reference::Result got = result(inner, [&] { return p = parseinside(t); });
    expectsame(got, reference::parse(inner), inner);
    if (!got.ok) return;
    for (const Line& line : p)
        for (const Token& u : line.tokens) checkinside(u, levels - 1);
}

// A random text: words, blanks, line ends, quoted texts, and groups and
// blocks holding such texts in turn; now and then a stray character that
// counts, and now and then a long filler, so that a group or block is found
// through the text's table of closers.
std::string randomtext(std::mt19937& rng, int depth) {
    static const char* const stray[] = {"\"", "'", "{", "}", "(", ")"};
    std::string out;
    const int parts = int(rng() % 6);
    for (int i = 0; i < parts; ++i) {
        switch (rng() % 9) {
            case 0: out += "a"; break;
            case 1: out += rng() % 2 ? " " : "\t"; break;
            case 2: out += "\n"; break;
            case 3: out += "\"" + randomtext(rng, 0) + "\""; break;
            case 4: out += "'" + randomtext(rng, 0) + "'"; break;
            case 5: if (depth > 0) out += "(" + randomtext(rng, depth - 1) + ")"; break;
            case 6: if (depth > 0) out += "{" + randomtext(rng, depth - 1) + "}"; break;
            case 7: if (rng() % 4 == 0) out += stray[rng() % 6]; break;
            default: if (rng() % 8 == 0) out += std::string(300, 'x'); break;
        }
    }
    return out;
}

// Random texts agree with the reference, and so do the parses of the groups
// and blocks inside them, cut from the same text, level by level.
TEST(Parser, AgreesWithTheCharacterByCharacterRules) {
    std::mt19937 rng(12345);
    int accepted = 0;
    for (int n = 0; n < 20000; ++n) {
        const std::string text = randomtext(rng, 6);
        parsed p;
        const reference::Result got = result(text, [&] { return p = parse(text); });
        expectsame(got, reference::parse(text), text);
        if (!got.ok) continue;
        ++accepted;
        for (const Line& line : p)
            for (const Token& t : line.tokens) checkinside(t, 6);
    }
    EXPECT_GT(accepted, 5000);  // the texts are mostly well formed, so the levels inside get checked
}

// A group nested far deeper than the scan before the closers' table reaches:
// every level is one token, its inside the next level.
TEST(Parser, DeepLevelsShareTheirText) {
    const int depth = 20000;
    parsed p = parse(std::string(depth, '(') + "x" + std::string(depth, ')') + " y");
    const char* const text = p[0].tokens[0].text.data();
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(p.size(), 1u);
        ASSERT_EQ(p[0].tokens.size(), level == 0 ? 2u : 1u);
        const Token& t = p[0].tokens[0];
        ASSERT_EQ(t.text.data(), text + level);  // a view into the one text, not a copy
        ASSERT_EQ(t.text.size(), size_t(2 * (depth - level) + 1));
        parsed inner = parseinside(t);
        p = std::move(inner);
    }
    EXPECT_EQ(p[0].tokens[0].text, "x");
}

// A random call token: pieces of names, groups, local lists, "$" and "L"
// in any order, now and then a long filler so that the source's table of
// "$L" marks is asked.
std::string randomcall(std::mt19937& rng) {
    static const char* const bits[] = {"$", "$", "L", "(", ")", "x", " ", "$(", "$L(", ")$L(", "$f$("};
    std::string out = "$";
    const int parts = int(rng() % 12);
    for (int i = 0; i < parts; ++i) out += rng() % 16 == 0 ? std::string(300, 'y') : bits[rng() % 11];
    return out;
}

void expectcut(const Token& t) {
    const std::string text(t.text);
    const reference::CallParts want = reference::cutcall(text);
    CallCut got;
    ASSERT_EQ(cutcall(t, got), want.ok) << "token: " << text;
    if (!want.ok) return;
    EXPECT_EQ(got.callee.text, want.callee) << "token: " << text;
    EXPECT_EQ(got.hasgroup, want.hasgroup) << "token: " << text;
    EXPECT_EQ(got.groupok, want.groupok) << "token: " << text;
    EXPECT_EQ(got.grouptext.text, want.group) << "token: " << text;
    EXPECT_EQ(got.haslocals, want.haslocals) << "token: " << text;
    EXPECT_EQ(got.localok, want.localok) << "token: " << text;
    EXPECT_EQ(got.localtext.text, want.locals) << "token: " << text;
}

// Random call tokens, cut where they stand inside a longer text (with "$"
// and "L" just outside them), are cut as the plain rule cuts them.
TEST(Parser, CallTokensAreCutAsThePlainRuleCutsThem) {
    std::mt19937 rng(2024);
    for (int n = 0; n < 20000; ++n) {
        const std::string token = randomcall(rng);
        const std::string before = rng() % 2 ? "$L(" : "", after = rng() % 2 ? "L$L(x)" : "";
        const SourceRef src = std::make_shared<const Source>(before + token + after);
        expectcut(Token(src, std::string_view(src->text).substr(before.size(), token.size())));
    }
}

// Calls nested in each other's argument groups: every level's group is a
// view into the one text, the next level's call token, also where the
// outermost call has a local list.
TEST(Parser, NestedCallsShareTheirText) {
    const int depth = 20000;
    for (const std::string tail : {"", "$L(a b)"}) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "$f$(";
        text += "1" + std::string(depth, ')') + tail;
        Token t(text);
        for (int level = 0; level < depth; ++level) {
            CallCut cut;
            ASSERT_TRUE(cutcall(t, cut));
            ASSERT_EQ(cut.callee.text, "f");
            ASSERT_EQ(cut.haslocals, level == 0 && !tail.empty());
            ASSERT_EQ(cut.grouptext.src, t.src);  // a view into the one text, not a copy
            ASSERT_EQ(cut.grouptext.text.data(), t.src->text.data() + 4 * (level + 1));
            t = cut.grouptext;
        }
        EXPECT_EQ(t.text, "1");
    }
}

TEST(Parser, SharedParsesAreReused) {
    auto a = parseshared("x = 1\ny = 2");
    auto b = parseshared("x = 1\ny = 2");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(show(*parseblock("{ a b }")), "[∅, a, b, ∅]");
}

}  // namespace
