// The library snapshot KVD.BUF as data.
//
// The snapshot is the list text of two lists, the names of the entries of
// lib and the base64 of their texts, each element a double-quoted text. The
// list text reader ("decodelist") would run a block or a call found among
// the elements; this reader cuts the text exactly as that reader does, with
// the source parser, but takes only quoted texts and refuses everything
// else, so a snapshot never runs code and reads back as the list text reader
// would read it.
#include "snapshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "builtins/base64.h"
#include "builtins/builtins.h"
#include "parser/parser.h"

namespace morv {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void damaged(const std::string& what) {
    throw std::runtime_error("lib folder backup KVD.BUF is damaged: " + what);
}

// A piece of the text for a report: long ones are cut short, and a NUL
// byte, which would end the report, is shown as "\0".
std::string shown(std::string_view text) {
    constexpr size_t kShown = 60;
    std::string out;
    for (const char c : text.substr(0, kShown)) {
        if (c == '\0') out += "\\0";
        else out += c;
    }
    if (text.size() > kShown) out += "...";
    return out;
}

// The elements of the list text `t`: the one line of tokens inside its
// parentheses, none for "()".
const std::vector<Token>& insideof(const Token& t, parsed& holder, const std::string& what) {
    if (t.text.size() < 2 || t.text.front() != '(' || t.text.back() != ')')
        damaged(what + " is not a list in parentheses: " + shown(t.text));
    try {
        holder = parseinside(t);
    } catch (const ParseError&) {
        damaged(what + " ends inside a quoted text, block or group");
    }
    if (holder.size() > 1) damaged(what + " holds more than one line");
    std::vector<Token>& tokens = holder.front().tokens;
    if (tokens.size() == 1 && tokens.front().text.empty()) tokens.clear();
    return tokens;
}

// The texts of a list of quoted texts.
std::vector<std::string> textsof(const Token& list, const std::string& what, const char* element) {
    parsed holder;
    const std::vector<Token>& tokens = insideof(list, holder, what);
    std::vector<std::string> texts;
    texts.reserve(tokens.size());
    for (const Token& t : tokens) {
        // A token that begins with a double quote is a text literal to the
        // list text reader: what lies between its first and last character.
        if (t.text.size() < 2 || t.text.front() != '"' || t.text.back() != '"')
            damaged(std::string(element) + " " + std::to_string(texts.size() + 1) + " of " + what +
                    " is not a quoted text: " + shown(t.text));
        texts.emplace_back(t.text.substr(1, t.text.size() - 2));
    }
    return texts;
}

std::string plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

Snapshot readsnapshot(std::string text) {
    const Token whole(std::move(text));
    parsed holder;
    const std::vector<Token>& lists = insideof(whole, holder, "it");
    if (lists.size() != 2)
        damaged("it holds " + plural(lists.size(), "element", "elements") +
                ", not a list of names and a list of their texts");
    Snapshot s;
    s.names = textsof(lists[0], "its list of names", "name");
    s.texts = textsof(lists[1], "its list of texts", "text");
    if (s.names.size() != s.texts.size())
        damaged("it holds " + plural(s.names.size(), "name", "names") + " and " +
                plural(s.texts.size(), "text", "texts"));
    return s;
}

std::string whynotsnapshotname(std::string_view name) {
    // Inside the list of names only parentheses count, so they must pair up
    // within the name for the list to end where the writer ended it.
    long depth = 0;
    for (const char c : name) {
        if (c == '(') ++depth;
        if (c == ')' && --depth < 0) break;
    }
    if (depth != 0) return "its parentheses do not pair up";
    // The rest is whatever the reader makes of the quoted name: a double
    // quote inside it ends the quoted text, and what follows may split it
    // or open something else.
    std::string text = "((\"";
    text += name;
    text += "\") (\"\"))";
    try {
        const Snapshot s = readsnapshot(std::move(text));
        if (s.names.size() == 1 && s.names.front() == name) return "";
    } catch (const std::runtime_error&) {
    }
    return "its double quotes do not read back";
}

namespace {

// A decoder output that keeps nothing: decoding into it only checks a text.
struct Discard {
    Discard() = default;
    Discard(size_t, char) {}
    char& operator[](size_t) { return sink; }
    char sink = 0;
};

// A name that would lead outside lib, or to lib itself.
bool outsidelib(std::string_view name) {
    return name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos;
}

// Writes the bytes to the file at `path` in place of whatever non-folder
// stands there: a link is replaced, never written through, and so are a
// pipe or a device, which would hang or leave lib. An existing file is
// emptied and written. A folder in place is left alone when there is
// nothing to write, which is how the snapshot keeps a sub-folder. Gives 0,
// or the errno of what failed.
int writeentry(const std::string& path, std::string_view bytes) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return bytes.empty() ? 0 : EISDIR;
        if (!S_ISREG(st.st_mode) && ::unlink(path.c_str()) != 0) return errno;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::close(fd);
            return err;
        }
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 ? 0 : errno;
}

std::string entry(size_t i, const std::string& name) {
    return "entry " + std::to_string(i + 1) + ", \"" + shown(name) + "\",";
}

void printline(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Why a snapshot cannot carry the lib entry of this name back faithfully,
// or "": its name does not read back (whynotsnapshotname), it is neither a
// file nor a folder (a pipe, a device, a socket, or a link to one), or it is
// a file that cannot be read. A folder passes: it is kept with an empty text.
std::string whynotsnapshotentry(const std::string& name) {
    std::string why = whynotsnapshotname(name);
    if (!why.empty()) return why;
    const std::string path = "lib/" + name;
    const auto unreadable = [] { return std::string("it cannot be read: ") + std::strerror(errno); };
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return unreadable();
    if (S_ISDIR(st.st_mode)) return "";
    if (!S_ISREG(st.st_mode)) return "it is neither a file nor a folder";
    // The file must open and give its first byte; "_readfile" would read a
    // file it cannot as an empty text.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return unreadable();
    char first;
    if (::read(fd, &first, 1) < 0) why = unreadable();
    ::close(fd);
    return why;
}

// Checks a snapshot's entries before anything is written: a name holding a
// NUL byte or standing twice, or a text that is not base64, is damage.
void checkentries(const Snapshot& snapshot) {
    std::unordered_set<std::string_view> seen;
    for (size_t i = 0; i < snapshot.names.size(); ++i) {
        const std::string& name = snapshot.names[i];
        if (name.find('\0') != std::string::npos) damaged(entry(i, name) + " has a NUL byte in its name");
        if (!seen.insert(name).second) damaged(entry(i, name) + " has the name of an earlier entry");
        try {
            base64::decode_into<Discard>(snapshot.texts[i]);
        } catch (const std::runtime_error& e) {
            damaged(entry(i, name) + " has a text that is not base64: " + e.what());
        }
    }
}

}  // namespace

variable kvdleaveout(NameTable vars) {
    const std::string name = get_string(arg0(vars));
    const std::string why = whynotsnapshotentry(name);
    if (!why.empty()) printline("left out of the lib folder backup, " + why + ": " + name);
    return mkint(why.empty() ? 0 : 1);
}

variable kvdrestore(NameTable vars) {
    Snapshot s = readsnapshot(get_string(arg0(vars)));
    checkentries(s);
    const bool made = makedirectory("lib");
    for (size_t i = 0; i < s.names.size(); ++i) {
        const std::string& name = s.names[i];
        if (outsidelib(name)) {
            printline("skipped lib folder backup entry outside the lib folder: " + name);
            continue;
        }
        const int err = writeentry("lib/" + name, base64::from_base64(s.texts[i]));
        std::string().swap(s.texts[i]);  // its bytes are on disk now
        if (err) {
            std::error_code ec;
            if (made) fs::remove_all("lib", ec);
            throw std::runtime_error("lib folder backup KVD.BUF could not be restored: " + entry(i, name) +
                                     " cannot be written: " + std::strerror(err) +
                                     (made ? "; the lib folder it made is removed again" : ""));
        }
    }
    return variable();
}

NameTable replnames() {
    NameTable t;
    for (const auto& [name, fn] :
         {std::pair{"kvdleaveout", &kvdleaveout}, std::pair{"kvdrestore", &kvdrestore}}) {
        variable v;
        v.type = Tag::cfunc;
        v.cfunc = fn;
        t.set(intern(name), newvar(std::move(v)));
    }
    return t;
}

}  // namespace morv
