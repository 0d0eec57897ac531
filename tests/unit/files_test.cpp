// The file-system built-ins, run in a fresh temporary directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <stdlib.h>

#include "builtins/builtins.h"
#include "values/varsys.h"

namespace morv {
namespace {

namespace fs = std::filesystem;

// Builds the argument table the built-ins take: the first value bound under "arg0", the second
// under "arg1". A one-value call still binds "arg1", to a default-constructed variable.
NameTable args(variable a0, variable a1 = variable()) {
    NameTable t;
    t.set(intern("arg0"), newvar(std::move(a0)));
    t.set(intern("arg1"), newvar(std::move(a1)));
    return t;
}
// A path goes in as its text, so the built-in sees the same string a script would pass.
NameTable args(const fs::path& p) { return args(mkstring(p.string())); }

// Each char is stored as a signed 8-bit value, so bytes above 0x7f come out negative (0xff becomes
// -1). Both sides of a byte comparison are built through here, so they match.
variable bytesof(const std::string& raw) {
    variable v;
    v.type = Tag::bytes;
    for (char c : raw) v.bytesvalue.push_back(static_cast<int8_t>(c));
    return v;
}

// Each test works in its own new folder under the system temporary directory. Some tests change
// the process's working directory, so it is saved here and restored in TearDown.
class Files : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX of the buffer in place, so it needs the writable data of `tmpl`.
    // A null result stops the test before any path under `dir_` is used.
    void SetUp() override {
        home_ = fs::current_path();
        std::string tmpl = (fs::temp_directory_path() / "morv_files_XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    // The working directory is restored before the folder is removed, because a test may have cd'd
    // into it.
    void TearDown() override {
        fs::current_path(home_);
        fs::remove_all(dir_);
    }

    fs::path at(const std::string& name) const { return dir_ / name; }
    // Writes in binary and replaces any earlier content, so one file name can be reused case after
    // case.
    void put(const std::string& name, const std::string& raw) const {
        std::ofstream(at(name), std::ios::binary) << raw;
    }
    std::string raw(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path home_;
    fs::path dir_;
};

// Only one final "\n" is dropped. "line\n\n" keeps one line end, and a "\r" before the "\n" stays.
TEST_F(Files, ReadfileDropsOneFinalLineEnd) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"\n", ""},
        {"line", "line"},
        {"line\n", "line"},
        {"line\n\n", "line\n"},
        {"a\n\nb", "a\n\nb"},
        {std::string("x\0y\n", 4), std::string("x\0y", 3)},
        {"crlf\r\n", "crlf\r"},  // no line-end translation on this platform
    };
    for (const auto& [content, expected] : cases) {
        put("f.txt", content);
        const variable v = readfile(args(at("f.txt")));
        EXPECT_EQ(v.type, Tag::string);
        EXPECT_EQ(v.stringvalue, expected);
    }
    // Nothing to read is silently the empty text.
    for (const fs::path& p : {at("missing"), dir_}) {
        // A missing file and a folder both read as the empty text, not as an error.
        const variable v = readfile(args(p));
        EXPECT_EQ(v.type, Tag::string);
        EXPECT_EQ(v.stringvalue, "");
    }
}

TEST_F(Files, WritefileWritesTheTextUnchanged) {
    writefile(args(mkstring(at("w.txt").string()), mkstring("a\nb\n")));
    EXPECT_EQ(raw("w.txt"), "a\nb\n");
    EXPECT_EQ(readfile(args(at("w.txt"))).stringvalue, "a\nb");

    writefile(args(mkstring(at("w.txt").string()), mkstring("short")));  // replaces, not appends
    EXPECT_EQ(raw("w.txt"), "short");

    // A bytes value is not text, so writefile empties the file but still creates it.
    writefile(args(mkstring(at("w.txt").string()), bytesof("xyz")));
    EXPECT_TRUE(fs::exists(at("w.txt")));
    EXPECT_EQ(raw("w.txt"), "");

    // An unwritable path writes nothing and says nothing.
    const variable r = writefile(args(mkstring(at("nofolder/w.txt").string()), mkstring("x")));
    EXPECT_EQ(r.type, Tag::unspecified);
    EXPECT_FALSE(fs::exists(at("nofolder")));
    // writebinfile is just as silent on a path whose folder is missing, and creates no folder
    // either.
    writebinfile(args(mkstring(at("nofolder/b").string()), bytesof("x")));
    EXPECT_FALSE(fs::exists(at("nofolder")));
}

TEST_F(Files, ByteFilesAreExact) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    writebinfile(args(mkstring(at("b.bin").string()), bytesof(all)));
    EXPECT_EQ(raw("b.bin"), all);

    const variable back = readbinfile(args(at("b.bin")));
    EXPECT_EQ(back.type, Tag::bytes);
    EXPECT_EQ(back.bytesvalue, bytesof(all).bytesvalue);

    // Copying through a read and a write keeps the file, an empty one included.
    put("empty", "");
    const variable none = readbinfile(args(at("empty")));
    EXPECT_EQ(none.type, Tag::bytes);
    EXPECT_TRUE(none.bytesvalue.empty());
    writebinfile(args(mkstring(at("copy").string()), none));
    EXPECT_TRUE(fs::exists(at("copy")));
    EXPECT_EQ(fs::file_size(at("copy")), 0u);

    // Only a "bytes" value has bytes to write.
    writebinfile(args(mkstring(at("b.bin").string()), mkstring("text")));
    // Given a string, writebinfile still truncates the existing file to nothing.
    EXPECT_EQ(raw("b.bin"), "");

    // Unlike readfile, readbinfile lets the filesystem error escape on a missing path or a folder.
    EXPECT_THROW(readbinfile(args(at("missing"))), fs::filesystem_error);
    EXPECT_THROW(readbinfile(args(dir_)), fs::filesystem_error);
}

TEST_F(Files, Directories) {
    const fs::path sub = at("sub");
    mkdir(args(sub));
    EXPECT_EQ(isdir(args(sub)).intvalue, 1);
    // mkdir accepts a folder that is already there. It throws when the parent is missing or when
    // the name is a file.
    EXPECT_NO_THROW(mkdir(args(sub)));  // already there
    EXPECT_THROW(mkdir(args(at("none/sub"))), fs::filesystem_error);
    put("file", "x");
    EXPECT_THROW(mkdir(args(at("file"))), fs::filesystem_error);

    const variable empty = listdir(args(sub));
    EXPECT_EQ(empty.type, Tag::list);
    EXPECT_TRUE(empty.listvalue.empty());

    put("sub/a", "1");
    put("sub/.hidden", "2");
    fs::create_directory(at("sub/inner"));
    put("sub/inner/deep", "3");
    // Only direct entries are listed, hidden ones included, by name alone. "inner/deep" does not
    // appear. The order is not fixed, hence the sort before comparing.
    const variable listed = listdir(args(sub));
    std::vector<std::string> names;
    for (const varptr& e : listed.listvalue) {
        EXPECT_EQ(e->type, Tag::string);
        names.push_back(e->stringvalue);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a", "inner"}));
    EXPECT_THROW(listdir(args(at("file"))), fs::filesystem_error);
    EXPECT_THROW(listdir(args(at("missing"))), fs::filesystem_error);

    // `sub` still holds files and a folder, so rm removes recursively. A second rm on the gone
    // path does not throw.
    rm(args(sub));
    EXPECT_EQ(exists(args(sub)).intvalue, 0);
    EXPECT_NO_THROW(rm(args(sub)));
}

TEST_F(Files, ExistsAndIsdir) {
    put("file", "x");
    // path, exists, isdir
    const std::vector<std::tuple<std::string, int64_t, int64_t>> cases = {
        {dir_.string(), 1, 1},
        {at("file").string(), 1, 0},
        {at("missing").string(), 0, 0},
        {at("missing/deeper").string(), 0, 0},
        {at("file/through").string(), 0, 0},
        {"", 0, 0},
    };
    for (const auto& [path, ex, dir] : cases) {
        const variable e = exists(args(mkstring(path)));
        EXPECT_EQ(e.type, Tag::integer);
        EXPECT_EQ(e.intvalue, ex) << path;
        EXPECT_EQ(isdir(args(mkstring(path))).intvalue, dir) << path;
    }
}

// Only looks paths up: nothing here removes anything.
TEST_F(Files, NamesrootKnowsEverySpellingOfTheRoot) {
    // The link to "/" lets root be spelled through a symlink. The cd makes relative spellings such
    // as `up` and "rootlink/" resolve from `dir_`.
    put("file", "x");
    fs::create_symlink("/", at("rootlink"));
    cd(args(dir_));
    // canonical resolves any link in the temporary path, and relative_path drops the leading "/".
    // Its parts count the ".." steps to the root: for /tmp/morv_files_ab12, two parts give
    // "../../".
    const fs::path below = fs::canonical(dir_).relative_path();
    std::string up;  // one ".." per folder between here and the root
    for (auto i = std::distance(below.begin(), below.end()); i > 0; --i) up += "../";
    const std::vector<std::string> roots = {
        "/", "//", "///", "/.", "/./", "/tmp/..", "/usr/../", up, up + "..", up + "../.", "rootlink/", "rootlink/.",
        (dir_ / "rootlink/").string(),
    };
    for (const std::string& path : roots) EXPECT_TRUE(namesroot(path)) << path;

    // "rootlink" without a trailing slash names the link itself, not the root it points to, so it
    // is not the root.
    const std::vector<std::string> others = {
        dir_.string(), at("file").string(), at("missing").string(), "rootlink", at("rootlink").string(),
        "", ".", "/tmp", up + "tmp",
    };
    for (const std::string& path : others) EXPECT_FALSE(namesroot(path)) << path;
    EXPECT_TRUE(fs::is_symlink(at("rootlink")));
}

// Only reads texts: nothing here removes anything.
TEST(FilesRm, EndsindotsKnowsALastPartOfDots) {
    for (const char* path : {".", "./", ".//", "..", "../", "/.", "/..", "d/.", "d/sub/..", "d/sub/..//", "../..", "ln/sub/../"})
        EXPECT_TRUE(endsindots(path)) << path;
    for (const char* path : {"", "/", "//", "d", "d/", "./d", "../d", ".d", "d.", "...", "d/..x", "d/.x/", "d/x."})
        EXPECT_FALSE(endsindots(path)) << path;
}

// Relative paths in the built-ins resolve from the directory cd set.
TEST_F(Files, WorkingDirectory) {
    fs::create_directory(at("sub"));
    put("sub/here.txt", "inside\n");
    cd(args(dir_));
    cd(args(mkstring("sub")));
    const variable where = whereami(NameTable());
    EXPECT_EQ(where.type, Tag::string);
    // whereami gives the canonical absolute path, so it is compared with the canonical form of
    // `sub`.
    EXPECT_EQ(fs::path(where.stringvalue), fs::canonical(at("sub")));
    EXPECT_EQ(readfile(args(mkstring("here.txt"))).stringvalue, "inside");

    // A path given as an integer is its decimal text.
    writefile(args(mkint(12), mkstring("n")));
    // The integer 12 became the file name "12", written inside `sub` because that is the working
    // directory.
    EXPECT_EQ(raw("sub/12"), "n");

    cd(args(mkstring("..")));
    EXPECT_EQ(fs::path(whereami(NameTable()).stringvalue), fs::canonical(dir_));
    // A failed cd throws and leaves the working directory where it was.
    EXPECT_THROW(cd(args(mkstring("missing"))), fs::filesystem_error);
    EXPECT_EQ(fs::path(whereami(NameTable()).stringvalue), fs::canonical(dir_));
}

}  // namespace
}  // namespace morv
