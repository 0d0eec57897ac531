// The value model: records, clean-up, conversions, number readings and texts,
// arithmetic and comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "values/varsys.h"

using namespace morv;

namespace {

variable S(const char* s) { return mkstring(s); }
variable I(int64_t i) { return mkint(i); }
variable F(long double f) { return mkfloat(f); }
variable L(std::initializer_list<variable> items) {
    variable v;
    v.type = Tag::list;
    for (const variable& i : items) v.listvalue.push_back(newvar(i));
    return v;
}

template <class Ex, class Fn>
void expectthrow(Fn fn, const char* what) {
    try {
        fn();
        ADD_FAILURE() << "no error, expected " << what;
    } catch (const Ex& e) {
        EXPECT_STREQ(e.what(), what);
    }
}

TEST(Values, DefaultRecord) {
    variable v;
    EXPECT_EQ(v.type, Tag::unspecified);
    EXPECT_EQ(tagname(v.type), "unspecified");
    EXPECT_EQ(v.intvalue, 0);
    EXPECT_EQ(v.floatvalue, 0);
    EXPECT_TRUE(v.stringvalue.empty() && v.listvalue.empty() && v.attributes.empty());
    EXPECT_FALSE(v.classfunc || v.parent || v.cfunc || v.funcargmap);
}

TEST(Values, CopiesShareElements) {
    varptr list = newvar(L({I(1)}));
    variable copy = *list;
    *copy.listvalue[0] = I(9);  // an element changed in place is changed for both
    EXPECT_EQ(list->listvalue[0]->intvalue, 9);
    copy.listvalue.push_back(newvar(I(2)));  // appending lengthens only the copy
    EXPECT_EQ(list->listvalue.size(), 1u);
}

// Lists changed through random holders, against plain vectors: a copy shares
// the elements' array, and a change through either holder, at either end or
// in the middle, shows only through that holder.
TEST(Values, ListCopiesChangeApart) {
    std::vector<varptr> records;
    for (int i = 0; i < 64; ++i) records.push_back(newvar(I(i)));
    std::vector<variable> lists(3, L({}));
    std::vector<std::vector<varptr>> model(lists.size());
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 24000; ++step) {
        const size_t a = next(uint32_t(lists.size()));
        std::vector<varptr>& m = model[a];
        // The lists grow, copied now and then, then shrink without copies.
        switch (step % 8000 < 4000 ? next(16) : 1 + next(4)) {
            case 0:  // a copy of another holder
            {
                const size_t b = next(uint32_t(lists.size()));
                lists[a] = lists[b];
                m = model[b];
                break;
            }
            case 1:  // take the first or the last
            case 2:
                if (!m.empty()) {
                    const size_t at = next(2) ? 0 : m.size() - 1;
                    lists[a].listvalue.erase(at);
                    m.erase(m.begin() + std::ptrdiff_t(at));
                }
                break;
            case 3:  // take one anywhere
                if (!m.empty()) {
                    const size_t at = next(uint32_t(m.size()));
                    lists[a].listvalue.erase(at);
                    m.erase(m.begin() + std::ptrdiff_t(at));
                }
                break;
            default: {
                const varptr& r = records[next(uint32_t(records.size()))];
                lists[a].listvalue.push_back(r);
                m.push_back(r);
            }
        }
        for (size_t i = 0; i < lists.size(); ++i) {
            const List& got = lists[i].listvalue;
            ASSERT_EQ(got.size(), model[i].size()) << "step " << step;
            for (size_t k = 0; k < got.size(); ++k) ASSERT_TRUE(got[k] == model[i][k]) << "step " << step;
        }
    }
}

// A name made while the program runs lives while a table, or a record once
// bound under it, holds it; a pinned name lives on.
TEST(Values, NamesMadeWhileRunningGoWithTheirLastHolder) {
    const std::string text = "a name made while running";
    ASSERT_EQ(findsym(text), nullptr);
    {
        varptr v = newvar(I(1));
        NameTable t;
        t.set(internloose(text), v);
        EXPECT_NE(findsym(text), nullptr);
        t.clear();
        EXPECT_NE(findsym(text), nullptr);  // the record bound under it holds it
    }
    EXPECT_EQ(findsym(text), nullptr);
    const Sym* pinned = intern("a pinned name");
    NameTable t;
    t.set(pinned, newvar(I(1)));
    t.clear();
    EXPECT_EQ(findsym("a pinned name"), pinned);
}

TEST(Values, ClearLeavesAValidEmptyRecord) {
    varptr elem = newvar(I(3));
    variable v = L({});
    v.listvalue.push_back(elem);
    v.clear();
    EXPECT_EQ(v.type, Tag::empty);
    EXPECT_EQ(tagname(v.type), "");
    EXPECT_TRUE(v.listvalue.empty());
    EXPECT_EQ(elem->intvalue, 3);  // what it held is untouched
}

TEST(Values, CleanvarEmptiesForeignFields) {
    variable f;
    f.type = Tag::func;
    f.stringvalue = "{ end 1 }";
    f.funcargmap = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"a"});
    f.intvalue = 5;
    cleanvar(&f);
    EXPECT_EQ(f.stringvalue, "{ end 1 }");
    ASSERT_TRUE(f.funcargmap);
    EXPECT_EQ(f.intvalue, 0);

    // A converted value keeps the elements until cleaned; bound under a name,
    // it is listed under that name for the clean-up until then.
    varptr i = newvar(varconv(L({I(1), I(2)}), Tag::integer));
    EXPECT_EQ(i->listvalue.size(), 2u);
    const Sym* name = intern("stale");
    NameTable t;
    t.set(name, i);
    EXPECT_EQ(stalenames().count(name), 1u);
    cleanvar(i.get());
    EXPECT_TRUE(i->listvalue.empty());
    EXPECT_EQ(i->type, Tag::integer);
    EXPECT_EQ(stalenames().count(name), 0u);
}

TEST(Values, IsNum) {
    EXPECT_TRUE(isnum(I(1)));
    EXPECT_TRUE(isnum(F(1)));
    EXPECT_FALSE(isnum(S("12")));
    EXPECT_FALSE(isnum(variable()));
}

TEST(Values, MergeKeepsTheFirstTablesBinding) {
    varptr a1 = newvar(I(1)), a2 = newvar(I(2)), b = newvar(I(3));
    NameTable t1, t2;
    t1.set(intern("a"), a1);
    t2.set(intern("a"), a2);
    t2.set(intern("b"), b);
    NameTable m = mergevarsref(t1, t2);
    EXPECT_EQ(m.find(intern("a")), a1.get());
    EXPECT_EQ(m.find(intern("b")), b.get());
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(mergevarsref(NameTable(), t2).size(), 2u);
    EXPECT_TRUE(mergevarsref(NameTable(), NameTable()).empty());
    EXPECT_FALSE(t1.has(intern("b")));  // arguments unchanged
}

TEST(Values, TableCopiesAreIndependent) {
    NameTable a;
    varptr one = newvar(I(1)), two = newvar(I(2));
    a.set(intern("x"), one);
    NameTable b = a;
    b.set(intern("x"), two);
    b.set(intern("y"), two);
    EXPECT_EQ(a.find(intern("x")), one.get());
    EXPECT_FALSE(a.has(intern("y")));
    EXPECT_EQ(b.find(intern("x")), two.get());
    // many layers deep, lookups still see every binding
    NameTable c = b;
    for (int i = 0; i < 50; ++i) {
        NameTable keep = c;
        char name[16];
        std::snprintf(name, sizeof name, "n%d", i);
        c.set(intern(name), one);
    }
    EXPECT_EQ(c.size(), 52u);
    EXPECT_EQ(c.find(intern("y")), two.get());
}

// A table bound into while shared, thousands of times over (as the REPL's
// table is by every typed line), merges its layers now and then; every copy
// taken on the way keeps exactly the bindings it had.
TEST(Values, SharedTableKeepsEveryCopysBindings) {
    constexpr int kNames = 300, kSteps = 5000;
    std::vector<const Sym*> names;
    for (int i = 0; i < kNames; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "m%d", i);
        names.push_back(intern(name));
    }
    std::vector<varptr> values;
    for (int i = 0; i < kSteps; ++i) values.push_back(newvar(I(i)));

    NameTable t;
    std::vector<NameTable> copies;
    for (int step = 0; step < kSteps; ++step) {
        if (step % 500 == 0) copies.push_back(t);
        NameTable share = t;  // bound into while shared: a new layer or a merge
        t.set(names[size_t(step * 7 % kNames)], values[size_t(step)]);
    }
    copies.push_back(t);
    for (size_t c = 0; c < copies.size(); ++c) {
        const int upto = c + 1 < copies.size() ? int(c) * 500 : kSteps;  // steps the copy saw
        for (int n = 0; n < kNames; ++n) {
            int last = -1;
            for (int step = 0; step < upto; ++step)
                if (step * 7 % kNames == n) last = step;
            variable* found = copies[c].find(names[size_t(n)]);
            if (last < 0) EXPECT_EQ(found, nullptr) << "copy " << c << " name " << n;
            else EXPECT_EQ(found, values[size_t(last)].get()) << "copy " << c << " name " << n;
        }
    }
}

TEST(Values, RebindingDropsOnlyFullyShadowedLayers) {
    const Sym* a = intern("a");
    const Sym* b = intern("b");
    varptr one = newvar(I(1)), two = newvar(I(2)), three = newvar(I(3));
    NameTable base;
    base.set(b, one);
    NameTable call = base;
    call.set(a, two);  // a layer over base holding only `a`
    NameTable next = call;
    const Sym* names[] = {a};
    next.dropshadowed(names, 1);  // that layer goes: `a` is about to be bound again
    EXPECT_FALSE(next.has(a));
    EXPECT_EQ(next.find(b), one.get());
    next.set(a, three);
    EXPECT_EQ(next.find(a), three.get());
    EXPECT_EQ(call.find(a), two.get());  // the table it came from is untouched

    NameTable mixed = call;
    mixed.set(b, two);  // a layer binding `b` too stays
    const Sym* both[] = {a};
    mixed.dropshadowed(both, 1);
    EXPECT_EQ(mixed.find(b), two.get());
    EXPECT_EQ(mixed.find(a), two.get());
}

// Names are found by their text whatever their length; a text of a length
// no name has is found without reading it.
TEST(Values, InternedNamesAreFoundShortAndLong) {
    for (size_t length : {size_t(1), size_t(64), size_t(65), size_t(100000)}) {
        const std::string name(length, 'n'), other = std::string(length - 1, 'n') + "o";
        EXPECT_EQ(findsym(name), nullptr);
        const Sym* s = intern(name);
        EXPECT_EQ(findsym(name), s);
        EXPECT_EQ(intern(name), s);
        EXPECT_EQ(findsym(other), nullptr);  // as long, but another text
        EXPECT_EQ(findsym(name + "n"), nullptr);
    }
}

TEST(Conversions, IntegerReading) {
    struct {
        const char* text;
        int32_t value;
    } ok[] = {{"12", 12}, {"  \t7", 7}, {"+5", 5}, {"12ab", 12}, {"2.9", 2}, {"1e5", 1}, {"0x1A", 0},
              {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX}};
    for (auto& c : ok) EXPECT_EQ(readint(c.text), c.value) << c.text;
    for (const char* bad : {"", "-", "abc"}) expectthrow<std::invalid_argument>([&] { readint(bad); }, "stoi");
    expectthrow<std::out_of_range>([] { readint("2147483648"); }, "stoi");
}

TEST(Conversions, FloatReading) {
    EXPECT_EQ(readfloat("1e3"), 1000.0f);
    EXPECT_EQ(readfloat("2.5xyz"), 2.5f);
    EXPECT_EQ(readfloat("0.1"), 0.1f);
    EXPECT_TRUE(std::isinf(readfloat("inf")));
    EXPECT_TRUE(std::isnan(readfloat("nan")));
    expectthrow<std::invalid_argument>([] { readfloat("abc"); }, "stof");
    expectthrow<std::out_of_range>([] { readfloat("1e39"); }, "stof");
}

TEST(Conversions, NumberTexts) {
    EXPECT_EQ(floattext(2.5L), "2.500000");
    EXPECT_EQ(floattext(static_cast<long double>(0.1f)), "0.100000");
    EXPECT_EQ(floattext(-0.0L), "-0.000000");
    EXPECT_EQ(floattext(-0.0000001L), "-0.000000");
    EXPECT_EQ(floattext(1e20L), "100000000000000000000.000000");
    EXPECT_EQ(floattext(std::numeric_limits<long double>::infinity()), "inf");
    EXPECT_EQ(floattext(-std::numeric_limits<long double>::quiet_NaN()), "-nan");
    EXPECT_EQ(inttext(int64_t(1) << 40), "1099511627776");
    EXPECT_EQ(floattext(1e300L).size(), 301u + 7u);  // every digit of a long integer part
}

TEST(Conversions, Table) {
    EXPECT_EQ(get_string(varconv(I(-42), Tag::string)), "-42");
    EXPECT_EQ(varconv(F(2.5L), "string").stringvalue, "2.500000");
    EXPECT_EQ(varconv(S("12ab"), "integer").intvalue, 12);
    EXPECT_EQ(varconv(S("2.5x"), "float").floatvalue, 2.5L);
    EXPECT_EQ(varconv(F(2.9L), "integer").intvalue, 2);
    EXPECT_EQ(varconv(F(-2.9L), "integer").intvalue, -2);
    EXPECT_EQ(varconv(F(3e9L), "integer").intvalue, INT32_MIN);
    EXPECT_EQ(varconv(F(std::nanl("")), "integer").intvalue, INT32_MIN);
    EXPECT_EQ(varconv(I(16777217), "float").floatvalue, 16777216.0L);
    EXPECT_EQ(varconv(I(16777216), "float").floatvalue, 16777216.0L);
    // a float keeps its full value when read as a float
    EXPECT_EQ(get_float(F(0.1L)), 0.1L);

    variable fn;
    fn.type = Tag::func;
    fn.stringvalue = "{ end 1 }";
    EXPECT_EQ(varconv(fn, "string").stringvalue, "{ end 1 }");

    variable nested = L({I(1), S("a b"), L({F(2.5L), S("c")})});
    EXPECT_EQ(get_string(nested), "[1, \"a b\", [2.500000, \"c\"]]");
    EXPECT_EQ(get_string(L({})), "[]");
    variable fnl = varconv(L({I(1), S("a"), L({I(2), S("b")})}), "func");
    EXPECT_EQ(fnl.type, Tag::func);
    EXPECT_EQ(fnl.stringvalue, "[1 ,a ,[2, \"b\"]]");
    EXPECT_EQ(get_string(L({S("say \"hi\"")})), "[\"say \"hi\"\"]");

    variable cf;
    cf.type = Tag::cfunc;
    EXPECT_EQ(get_string(L({cf})), "[]");
    EXPECT_EQ(get_string(cf), "");

    EXPECT_TRUE(varconv(S("abc"), "bytes").bytesvalue.empty());
    variable b;
    b.type = Tag::bytes;
    b.bytesvalue = {65, 66};
    EXPECT_EQ(get_string(b), "");
    EXPECT_EQ(varconv(b, "bytes").bytesvalue.size(), 2u);

    // no conversion for other words: the value comes back with its own tag
    for (const char* word : {"list", "scaffold", "unspecified", "Integer", "int"})
        EXPECT_EQ(varconv(I(5), word).type, Tag::integer) << word;
    EXPECT_TRUE(get_list(I(5)).empty());
    // a list converted to another tag keeps its elements until cleaned
    EXPECT_EQ(get_list(varconv(L({I(1), I(2)}), "integer")).size(), 2u);
    // values without a number read as 0
    EXPECT_EQ(get_int(L({I(7)})), 0);
    EXPECT_EQ(get_float(fn), 0.0L);
}

TEST(Arithmetic, ResultTags) {
    EXPECT_EQ((S("1") + S("2")).stringvalue, "12");
    EXPECT_EQ((S("1") + I(2)).intvalue, 3);
    EXPECT_EQ((I(1) + S("2")).intvalue, 3);
    EXPECT_EQ((S("2.5") + I(1)).intvalue, 3);
    EXPECT_EQ((S("2.5") + F(1.0L)).floatvalue, 3.5L);
    EXPECT_EQ((S("5") - S("2")).intvalue, 3);
    EXPECT_EQ((S("ab") * I(3)).stringvalue, "ababab");
    EXPECT_EQ((S("ab") * I(0)).stringvalue, "");
    EXPECT_EQ((S("ab") * I(-2)).stringvalue, "");
    EXPECT_EQ((S("3") * I(3)).stringvalue, "333");
    EXPECT_EQ((S("ab") * I((int64_t(1) << 32) + 1)).stringvalue, "ab");  // the count is taken modulo 2^32
    expectthrow<std::invalid_argument>([] { I(3) * S("ab"); }, "stoi");
    expectthrow<std::invalid_argument>([] { S("ab") * F(2.0L); }, "stof");
    expectthrow<std::invalid_argument>([] { S("a") + I(1); }, "stoi");
    EXPECT_THROW(S("abc") * I(int64_t(1) << 30), std::length_error);
}

TEST(Arithmetic, Division) {
    EXPECT_EQ((I(7) / I(2)).intvalue, 3);
    EXPECT_EQ((I(-7) / I(2)).intvalue, -3);
    EXPECT_EQ((I(1) / I(2)).intvalue, 0);
    EXPECT_EQ((F(7.0L) / I(2)).floatvalue, 3.5L);
    EXPECT_EQ((I(7) / I(0)).intvalue, 0);
    variable z = F(1.5L) / I(0);
    EXPECT_EQ(z.type, Tag::floating);
    EXPECT_FALSE(std::signbit(z.floatvalue));
    EXPECT_EQ((I(0) / S("abc")).intvalue, 0);  // the divisor is never read
    EXPECT_EQ((I(INT64_MIN) / I(-1)).intvalue, INT64_MIN);
    EXPECT_TRUE(std::isnan((F(std::nanl("")) / I(2)).floatvalue));
    EXPECT_EQ((F(std::nanl("")) / I(0)).floatvalue, 0.0L);
}

TEST(Arithmetic, WrapsAndPrecision) {
    EXPECT_EQ((I(2147483647) + I(1)).intvalue, 2147483648);
    EXPECT_EQ((I(INT64_MAX) + I(1)).intvalue, INT64_MIN);
    EXPECT_EQ((I(INT64_MIN) - I(1)).intvalue, INT64_MAX);
    EXPECT_EQ((I(INT64_MAX) * I(2)).intvalue, -2);
    EXPECT_EQ((I(16777217) + F(0.5L)).floatvalue, 16777216.5L);
    EXPECT_FALSE(F(readfloat("0.1")) + F(readfloat("0.2")) == F(readfloat("0.3")));
    EXPECT_TRUE(F(0.5L) + F(0.25L) == F(0.75L));
}

TEST(Comparison, EqualityAndOrder) {
    EXPECT_TRUE(I(16777217) == I(16777216));
    EXPECT_FALSE(I(16777216) < I(16777217));
    EXPECT_FALSE(S("1.0") == S("1"));
    EXPECT_TRUE(S("1.0") == I(1));
    EXPECT_TRUE(S("3 apples") == I(3));
    expectthrow<std::invalid_argument>([] { (void)(S("abc") == I(1)); }, "stof");
    expectthrow<std::invalid_argument>([] { (void)(S("") == I(0)); }, "stof");
    EXPECT_TRUE(S("10") > S("9"));
    expectthrow<std::invalid_argument>([] { (void)(S("b") > S("a")); }, "stof");
    variable cf;
    cf.type = Tag::cfunc;
    EXPECT_TRUE(cf == cf);
    EXPECT_TRUE(cf == S(""));
    EXPECT_TRUE(variable() == S(""));
    EXPECT_TRUE(L({I(1), S("a")}) == S("[1, \"a\"]"));
    variable b1, b2;
    b1.type = b2.type = Tag::bytes;
    b1.bytesvalue = {1};
    b2.bytesvalue = {2};
    EXPECT_TRUE(b1 == b2);
    variable nan = F(std::nanl(""));
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_FALSE(nan < I(1) || nan > I(1) || nan <= I(1) || nan >= I(1));
    EXPECT_TRUE(F(0.0L) == F(-0.0L));
}

TEST(Comparison, ObjectsCompareByIdentityOfMembers) {
    variable a;
    a.type = Tag::scaffold;
    a.attributes.set(intern("x"), newvar(I(1)));
    variable copy = a;
    EXPECT_TRUE(a == copy);
    variable other;
    other.type = Tag::scaffold;
    other.attributes.set(intern("x"), newvar(I(1)));
    EXPECT_FALSE(a == other);  // equal contents, different member records
}

}  // namespace
