// The library snapshot KVD.BUF read as data, and the names its writer keeps.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/snapshot.h"
#include "builtins/builtins.h"
#include "parser/parser.h"
#include "values/varsys.h"

namespace morv {
namespace {

using Texts = std::vector<std::string>;

// Builds a fresh list record holding one new string record per text, and calls recheck only after
// every element has been pushed.
varptr listof(const Texts& texts) {
    variable v;
    v.type = Tag::list;
    for (const std::string& t : texts) v.listvalue.push_back(newvar(mkstring(t)));
    v.recheck();
    return newvar(std::move(v));
}

// The text the snapshot writer makes of these names and texts.
std::string written(const Texts& names, const Texts& texts) { return encodelist({listof(names), listof(texts)}); }

// The names carry spaces, a tab, a newline, parentheses, a brace, an apostrophe and inner double
// quotes in both the paired and the a"x"b form. Texts may be empty, and both lists must come back
// equal and in order.
TEST(Snapshot, ReadsWhatTheWriterWrites) {
    const Texts names = {"a.MORV", "b c", "tab\there", "two\nlines", "x(y)z", "{brace", "it's", "a\"\"b", "a\"x\"b"};
    const Texts texts = {"YQ==", "", "Yg==", "", "", "", "", "", "eA=="};
    const Snapshot s = readsnapshot(written(names, texts));
    EXPECT_EQ(s.names, names);
    EXPECT_EQ(s.texts, texts);

    // The smallest snapshot is two empty lists, which gives no names and no texts.
    const Snapshot empty = readsnapshot("(() ())");
    EXPECT_TRUE(empty.names.empty());
    EXPECT_TRUE(empty.texts.empty());
}

TEST(Snapshot, RefusesEverythingElse) {
    // Each bad text is paired with a piece of the report it must raise. The pieces cover the outer
    // shape, the element count, unclosed quotes, a second line, halves that are not lists,
    // elements that are not strings, and unequal counts.
    const std::pair<const char*, const char*> cases[] = {
        {"", "it is not a list in parentheses"},
        {"(", "it is not a list in parentheses"},
        {"[(\"a\") (\"b\")]", "it is not a list in parentheses"},
        {"()", "it holds 0 elements"},
        {"((\"a\"))", "it holds 1 element,"},
        {"((\"a\") (\"b\") (\"c\"))", "it holds 3 elements"},
        {"((\"a\") (\"b\")", "it ends inside a quoted text, block or group"},
        {"((\"a) (\"b\"))", "its list of names ends inside a quoted text, block or group"},
        {"((\"a\")\n(\"b\"))", "it holds more than one line"},
        {"((\"a\") (\"b\")x)", "its list of texts is not a list in parentheses"},
        {"(\"a\" (\"b\"))", "its list of names is not a list in parentheses"},
        {"(({$_writefile$(\"x\" \"y\")} \"a\") (\"aGk=\" \"aGk=\"))", "name 1 of its list of names is not a quoted text: {"},
        {"((\"a\") ($_rm$(\"x\")))", "text 1 of its list of texts is not a quoted text: $_rm$"},
        {"((\"a\" 7) (\"b\" \"c\"))", "name 2 of its list of names is not a quoted text: 7"},
        {"(((\"a\")) (\"b\"))", "name 1 of its list of names is not a quoted text: (\"a\")"},
        {"((\"a\"  \"b\") (\"c\" \"d\"))", "name 2 of its list of names is not a quoted text: "},
        {"(('a') (\"b\"))", "name 1 of its list of names is not a quoted text: 'a'"},
        {"((\"a\"x) (\"b\"))", "name 1 of its list of names is not a quoted text"},
        {"((\"a\" \"b\") (\"c\"))", "it holds 2 names and 1 text"},
        {"((\"a\") (\"b\" \"c\"))", "it holds 1 name and 2 texts"},
        {"(() (\"c\"))", "it holds 0 names and 1 text"},
    };
    // A case passes only by throwing std::runtime_error. Returning normally is a failure, and any
    // other exception type leaves the loop and fails the test.
    for (const auto& [text, report] : cases) {
        try {
            readsnapshot(text);
            ADD_FAILURE() << "read: " << text;
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // rfind at position 0 is a prefix test: the report must begin with the damaged-backup
            // sentence.
            EXPECT_EQ(what.rfind("lib folder backup KVD.BUF is damaged: ", 0), 0u) << what;
            // The report is matched as a substring. That is why the comma in "it holds 1 element,"
            // and the report ending right after the colon both matter: the double space gives an
            // empty second name, so nothing follows "quoted text: ".
            EXPECT_NE(what.find(report), std::string::npos) << text << " gave: " << what;
        }
    }
}

TEST(Snapshot, KeepsTheNamesTheListTextCarriesBack) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain.MORV", ""},
        {"(a)(b)", ""},
        {"a\"\"b", ""},
        {"b(", "its parentheses do not pair up"},
        {")(", "its parentheses do not pair up"},
        {"a\"b", "its double quotes do not read back"},
        {"a\" {$_writefile$(\"PWNED\" \"x\")} \"b", "its double quotes do not read back"},
        {"a\"\n\"b", "its double quotes do not read back"},
    };
    // An empty reason means the name is kept. Otherwise the reason says whether the parentheses
    // fail to pair or the double quotes fail to read back.
    for (const auto& [name, why] : cases) EXPECT_EQ(whynotsnapshotname(name), why) << name;
}

// On random names, a name is kept exactly when the list text reader gives
// it back unchanged (parentheses aside, which the writer wants paired in the
// name itself), and every name kept reads back through the snapshot reader.
TEST(Snapshot, NameRuleMatchesTheListTextReader) {
    // The double quote appears twice among the eleven characters, so it is drawn twice as often as
    // any other and quote runs are common.
    const std::string alphabet = "a\"\"( ){}'\n\t";
    // A fixed seed makes every run draw the same 20000 names.
    std::mt19937 rng(14);
    for (int round = 0; round < 20000; ++round) {
        // Names are 1 to 8 characters long and are filled in place from the alphabet.
        std::string name(1 + rng() % 8, ' ');
        for (char& c : name) c = alphabet[rng() % alphabet.size()];
        const std::string text = written({name}, {"x"});
        bool listtextkeeps = false;
        try {
            // Any std::exception or ParseError from the reader leaves listtextkeeps false. It is
            // true only for exactly two elements whose first is a one-element list holding the
            // name as a string.
            const std::vector<varptr> lists = decodelist(text);
            listtextkeeps = lists.size() == 2 && lists[0]->type == Tag::list && lists[0]->listvalue.size() == 1 &&
                            lists[0]->listvalue[0]->type == Tag::string &&
                            lists[0]->listvalue[0]->stringvalue == name;
        } catch (const std::exception&) {
        } catch (const ParseError&) {
        }
        const std::string why = whynotsnapshotname(name);
        // Unpaired parentheses are skipped, because the writer refuses them in the name itself
        // whatever the list text reader would make of them.
        if (why == "its parentheses do not pair up") continue;
        EXPECT_EQ(why.empty(), listtextkeeps) << name;
        if (why.empty()) {
            // Each kept name must also come back, alone, from the snapshot reader.
            EXPECT_EQ(readsnapshot(text).names, Texts{name});
        }
    }
}

// The snapshot leaves out a file whose base64 text would be longer than the
// longest text, from its size alone; here under a bound of 64 characters,
// which 48 bytes fill and 49 pass.
TEST(Snapshot, LeavesOutAFileTooLargeForTheLongestText) {
    namespace fs = std::filesystem;
    // kvdleaveout is given only the name f while the file lives at lib/f. So the test works inside
    // a fresh temporary directory and returns to home at the end.
    const fs::path home = fs::current_path();
    std::string dir = (fs::temp_directory_path() / "morv_snapshot_XXXXXX").string();
    // mkdtemp fills in the XXXXXX in the writable buffer and returns nullptr on failure. The
    // ASSERT stops the test before the working directory or g_maxtext is changed.
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    fs::current_path(dir);
    fs::create_directory("lib");
    const size_t saved = g_maxtext;
    // With a bound of 64 characters, base64 of 48 bytes is 48/3·4 = 64 characters and fits, while
    // 49 bytes need 4·⌈49/3⌉ = 68 and are left out.
    g_maxtext = 64;
    for (const auto& [size, leftout] : {std::pair{0, 0}, std::pair{47, 0}, std::pair{48, 0}, std::pair{49, 1},
                                        std::pair{1000, 1}}) {
        // The temporary stream is flushed and closed at the end of the statement. So lib/f holds
        // exactly size bytes, rewritten each round, before kvdleaveout reads it.
        std::ofstream("lib/f", std::ios::binary) << std::string(size_t(size), 'x');
        NameTable t;
        t.set(intern("arg0"), newvar(mkstring("f")));
        // The intvalue of the result counts the files left out, which is 0 or 1 here.
        EXPECT_EQ(kvdleaveout(t).intvalue, leftout) << size << " bytes";
    }
    // EXPECT failures do not end the test, so the bound and the directory are still put back here.
    g_maxtext = saved;
    fs::current_path(home);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace morv
