// The list text form ("encodelist"/"decodelist") and the byte text form
// ("encodebytes"/"decodebytes").
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "builtins/builtins.h"
#include "interp/interp.h"
#include "parser/parser.h"
#include "values/varsys.h"

namespace morv {
namespace {

using Elements = std::vector<varptr>;

// Short makers that each return one new record holding an integer, a float or a string.
varptr I(int64_t i) { return newvar(mkint(i)); }
varptr F(long double f) { return newvar(mkfloat(f)); }
varptr S(std::string s) { return newvar(mkstring(std::move(s))); }
// L keeps the given pointers as they are, so a record passed twice is shared, which the cycle and
// sharing tests rely on.
varptr L(Elements elements) {
    variable v;
    v.type = Tag::list;
    v.listvalue = std::move(elements);
    v.recheck();
    return newvar(std::move(v));
}
// Makes a record with only its tag set, for tags that write no text of their own.
varptr Of(Tag tag) {
    variable v;
    v.type = tag;
    return newvar(std::move(v));
}

// A compact picture of a value tree: tags and payloads, lists in brackets.
template <class Items>
std::string shape(const Items& elements);
// shape recurses into list elements and shows other tags by tagname alone. Two trees therefore
// compare equal when their tags and payloads match, whichever records hold them.
std::string shape(const variable& v) {
    switch (v.type) {
        case Tag::integer: return "i" + std::to_string(v.intvalue);
        case Tag::floating: return "f" + floattext(v.floatvalue);
        case Tag::string: return "s<" + v.stringvalue + ">";
        case Tag::list: return shape(v.listvalue);
        default: return std::string(tagname(v.type));
    }
}
template <class Items>
std::string shape(const Items& elements) {
    std::string out = "[";
    for (const varptr& e : elements) out += shape(*e) + " ";
    return out + "]";
}

// Host functions read their argument as arg0 of a name table, so args binds one new record there.
NameTable args(variable v) {
    NameTable t;
    t.set(intern("arg0"), newvar(std::move(v)));
    return t;
}

TEST(ListText, Writes) {
    variable bytes;
    bytes.type = Tag::bytes;
    bytes.bytesvalue = {1, 2};
    variable func;
    func.type = Tag::func;
    func.stringvalue = "{end 5}";
    // Each case gives the elements and the exact text. Integers are written plain, floats with six
    // decimals, and a func record as its own text.
    const std::vector<std::pair<Elements, std::string>> cases = {
        {{}, "()"},
        {{I(1), S("a b"), L({I(2), I(3)})}, "(1 \"a b\" (2 3))"},
        {{I(-7), F(2.5)}, "(-7 2.500000)"},
        {{L({}), L({L({})})}, "(() (()))"},
        {{S("q\"uote"), S("")}, "(\"q\"uote\" \"\")"},  // nothing is escaped
        {{newvar(std::move(func))}, "({end 5})"},
        {{newvar(std::move(bytes))}, "()"},  // an element with no text still takes its place
        {{I(1), Of(Tag::unspecified), I(2)}, "(1  2)"},
        {{L({Of(Tag::cfunc)})}, "(())"},
    };
    for (const auto& [elements, text] : cases) EXPECT_EQ(encodelist(elements), text);
}

// self holds itself directly, while a and b hold each other, making a cycle two lists long. Both
// starts must be refused with a runtime_error mentioning "contains itself".
TEST(ListText, ListHoldingItselfIsRefused) {
    const varptr self = L({I(1)});
    self->listvalue.push_back(self);
    self->recheck();
    const varptr a = L({});
    const varptr b = L({I(2), a});
    a->listvalue.push_back(b);
    a->recheck();

    for (const varptr& start : {self, a}) {
        try {
            encodelist({start});
            ADD_FAILURE() << "a list holding itself was written";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("contains itself"), std::string::npos) << e.what();
        }
    }
    // The same list twice side by side holds nothing of itself.
    const varptr shared = L({I(1)});
    // Each appearance of shared is written in full, giving (1) three times.
    EXPECT_EQ(encodelist({shared, L({shared, shared})}), "((1) ((1) (1)))");

    self->listvalue.clear();  // break the cycles so the records can be freed
    a->listvalue.clear();
}

TEST(ListText, DeepNestingNeverExhaustsTheStack) {
    varptr deep = L({});
    for (int i = 0; i < 50000; ++i) deep = L({deep});
    const std::string text = encodelist({deep});
    // 50000 wraps over the first empty list make 50001 nested lists, and encodelist adds the outer
    // pair. That is 50002 pairs, each an opening and a closing parenthesis.
    EXPECT_EQ(text.size(), 2u * 50002);
    EXPECT_EQ(text.substr(0, 3), "(((");
    EXPECT_EQ(encodelist(decodelist(text)), text);  // read back level by level, on a stack of its own

    // 60000 more levels, 110001 lists in all, must be refused with a runtime_error.
    for (int i = 0; i < 60000; ++i) deep = L({deep});
    EXPECT_THROW(encodelist({deep}), std::runtime_error);
    const std::string deeper = std::string(100001, '(') + std::string(100001, ')');
    EXPECT_THROW(decodelist(deeper), std::runtime_error);  // as deep as the writer refuses
}

TEST(ListText, RoundTrips) {
    const std::vector<Elements> cases = {
        {I(1), S("a b"), L({I(2), I(3)})},
        {I(-2147483648LL), I(2147483647), F(2.5), F(-0.25)},
        {S("( ) { } ' x\ny"), S("tab\there"), S(""), S("q\"uo\"te")},
        {L({}), L({L({}), L({L({I(4)})})}), I(5)},
        {L({S("nested text"), L({S("deeper")})})},
    };
    // Each element list is written, read back and compared by shape. Inner quotes in strings come
    // back even though nothing was escaped.
    for (const Elements& elements : cases) {
        const std::string text = encodelist(elements);
        const Elements back = decodelist(text);
        EXPECT_EQ(shape(back), shape(elements)) << text;
        ASSERT_EQ(back.size(), elements.size());
        // The reader makes new records instead of handing back the written ones.
        for (size_t i = 0; i < back.size(); ++i) EXPECT_NE(back[i].get(), elements[i].get()) << "not a new record";
    }
}

// An empty text and a lone opening parenthesis both read as an empty list, just as () does.
TEST(ListText, ReadsEmptyListsAndShortTexts) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"()", "[]"},
        {"", "[]"},
        {"(", "[]"},
        {"(())", "[[] ]"},
        {"(() 1)", "[[] i1 ]"},
        {"((()) ())", "[[[] ] [] ]"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(shape(decodelist(text)), expected) << text;
}

TEST(ListText, ReaderFollowsTheExpressionRules) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[1 2]", "[i1 i2 ]"},                  // the outer characters are not looked at
        {"(1 2\n3 4)", "[i1 i2 ]"},             // only the first line is read
        {"(12ab 2.5)", "[i12 f2.500000 ]"},     // numbers read up to their first foreign character
        {"({end 5} {x = 1})", "[i5 i0 ]"},      // a block runs and gives its end value
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(shape(decodelist(text)), expected) << text;
}

// Each text holds an empty or unreadable element and raises std::invalid_argument. This includes
// (1  2), the writer's own text for an unspecified element, which cannot be read back.
TEST(ListText, UnreadableElementsEndTheRun) {
    for (const std::string text : {"( )", "(1  2)", "(abc)", "(1 (x))"})
        EXPECT_THROW(decodelist(text), std::invalid_argument) << text;
    // A number beyond the 32-bit range raises out_of_range, and an unclosed quote raises
    // ParseError.
    EXPECT_THROW(decodelist("(99999999999)"), std::out_of_range);
    EXPECT_THROW(decodelist("(\"a)"), ParseError);
}

// tencodelist returns a string record, and given a non-list it writes ().
TEST(ListText, HostFunctions) {
    variable list;
    list.type = Tag::list;
    list.listvalue = {I(1), S("x")};
    list.recheck();
    const variable written = tencodelist(args(list));
    EXPECT_EQ(written.type, Tag::string);
    EXPECT_EQ(written.stringvalue, "(1 \"x\")");
    EXPECT_EQ(tencodelist(args(mkint(3))).stringvalue, "()");

    // tdecodelist turns the text back into a list record of the elements it read.
    const variable read = tdecodelist(args(mkstring("(1 \"x\" (2))")));
    EXPECT_EQ(read.type, Tag::list);
    EXPECT_EQ(shape(read.listvalue), "[i1 s<x> [i2 ] ]");
}

std::vector<int8_t> B(std::vector<int> values) {
    std::vector<int8_t> out;
    // Casting through uint8_t makes 255 the signed byte -1, matching how bytesvalue stores bytes.
    for (int v : values) out.push_back(static_cast<int8_t>(static_cast<uint8_t>(v)));
    return out;
}

// Each byte becomes exactly three decimal digits, so 65 is 065 and the text is three times as long
// as the byte count.
TEST(ByteText, Writes) {
    const std::vector<std::pair<std::vector<int>, std::string>> cases = {
        {{}, ""},
        {{0, 255}, "000255"},
        {{65, 0, 255, 7, 128}, "065000255007128"},
    };
    for (const auto& [values, text] : cases) {
        variable bytes;
        bytes.type = Tag::bytes;
        bytes.bytesvalue = B(values);
        const variable out = tencodebytes(args(bytes));
        EXPECT_EQ(out.type, Tag::string);
        EXPECT_EQ(out.stringvalue, text);
    }
    // A string argument, not bytes, writes an empty text.
    EXPECT_EQ(tencodebytes(args(mkstring("abc"))).stringvalue, "");
}

// The text is cut into three-character pieces, each read as a number that keeps its low eight
// bits. For example, 0651 gives 065 and 1; 999 is 3·256+231; -01 gives 255; and the integer 65066
// reads as 650 and 66, with 650 = 2·256+138.
TEST(ByteText, Reads) {
    const std::vector<std::pair<variable, std::vector<int>>> cases = {
        {mkstring(""), {}},
        {mkstring("065066"), {65, 66}},
        {mkstring("000255128"), {0, 255, 128}},
        {mkstring("0651"), {65, 1}},
        {mkstring("999"), {231}},
        {mkstring("-01"), {255}},
        {mkstring(" 12"), {12}},
        {mkstring("1x2"), {1}},
        {mkint(65066), {138, 66}},
    };
    for (const auto& [arg, values] : cases) {
        const variable out = tdecodebytes(args(arg));
        EXPECT_EQ(out.type, Tag::bytes);
        EXPECT_EQ(out.bytesvalue, B(values)) << get_string(arg);
    }
    // The second piece, abc, is not a number, so the whole call throws std::invalid_argument.
    EXPECT_THROW(tdecodebytes(args(mkstring("065abc"))), std::invalid_argument);
}

// spliteach cuts the text into pieces of the given width, with the last piece shorter when the
// length does not divide evenly.
TEST(ByteText, SplitEach) {
    EXPECT_EQ(spliteach("", 3), std::vector<std::string>{});
    EXPECT_EQ(spliteach("abcdefg", 3), (std::vector<std::string>{"abc", "def", "g"}));
    EXPECT_EQ(spliteach("abcdef", 3), (std::vector<std::string>{"abc", "def"}));
}

// Every way of making a long text stops at the bound with a length error
// naming what was being made; a list whose elements are shared many times
// over stops as soon as its text passes the bound.
TEST(TextBound, EveryMakerOfLongTextsStops) {
    // Bound sets the limit to 64 characters and restores the old value on any exit from the test,
    // including an escaping exception.
    struct Bound {
        size_t saved = g_maxtext;
        Bound() { g_maxtext = 64; }
        ~Bound() { g_maxtext = saved; }
    } bound;
    const std::string forty(40, 'x');
    // fails passes only when make throws std::length_error whose message is exactly the maker's
    // name followed by ": result too long". No error counts as a failure, and other exception
    // types escape.
    const auto fails = [](const char* what, auto make) {
        try {
            make();
            ADD_FAILURE() << what << ": no error";
        } catch (const std::length_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string(what) + ": result too long");
        }
    };
    // Two 40-character texts make 80 characters. 33 repeats of ab make 66, while 32 repeats make
    // exactly 64 and are allowed, so the bound includes 64.
    fails("text joining", [&] { addvars(mkstring(forty), mkstring(forty)); });
    fails("text repetition", [&] { mulvars(mkstring("ab"), mkint(33)); });
    EXPECT_EQ(mulvars(mkstring("ab"), mkint(32)).stringvalue.size(), 64u);
    // Converting a list to a string or to a func both build the list text, and both report as
    // "list text".
    fails("list text", [&] { varconv(*L({S(forty), S(forty)}), Tag::string); });
    fails("list text", [&] { varconv(*L({S(forty), S(forty)}), Tag::func); });
    fails("encodelist", [&] { encodelist({S(forty), S(forty)}); });
    fails("encodebytes", [&] {
        variable b;
        b.type = Tag::bytes;
        // 22 bytes at three digits each make 66 characters, two past the bound; 21 bytes would
        // make 63.
        b.bytesvalue.assign(22, 1);
        tencodebytes(args(b));
    });
    // Base64 of 80 characters is 4·⌈80/3⌉ = 108 characters.
    fails("_base64encode", [&] { base64encode(args(mkstring(forty + forty))); });

    // Each pass doubles the text the list stands for: 2^60 characters.
    varptr doubling = L({I(1)});
    // Only 61 list records exist, each holding the one before it twice. So the error has to come
    // as soon as the text passes 64, long before its full size.
    for (int i = 0; i < 60; ++i) doubling = L({doubling, doubling});
    fails("list text", [&] { varconv(*doubling, Tag::string); });
    fails("encodelist", [&] { encodelist(doubling->listvalue); });

    // In-place joining in a running script.
    fails("text joining", [] {
        NameTable vars;
        // s doubles from 2 to 4, 8, 16, 32 and 64 characters, all within the bound. The next +=
        // would make 128 and must raise the joining error.
        execute(parse("s = \"ab\"\nuntil 1 {\n  s += s\n}\n"), &vars, nullptr);
    });
}

}  // namespace
}  // namespace morv
