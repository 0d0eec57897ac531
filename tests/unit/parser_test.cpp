// The source parser: how texts are cut into lines and tokens, and which
// texts are rejected.
#include <gtest/gtest.h>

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

TEST(Parser, SharedParsesAreReused) {
    auto a = parseshared("x = 1\ny = 2");
    auto b = parseshared("x = 1\ny = 2");
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(show(*parseblock("{ a b }")), "[∅, a, b, ∅]");
}

}  // namespace
