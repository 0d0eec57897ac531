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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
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

// A descriptor closed when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

  private:
    int fd_;
};

// Writes every byte, through short writes and interruptions. Gives 0, or
// the errno of the write that failed.
int writeall(int fd, std::string_view bytes) {
    constexpr size_t kPiece = size_t(1) << 30;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), std::min(bytes.size(), kPiece));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// Puts a folder's list of entries on disk. A file system that keeps no
// such list apart (it refuses with EINVAL) has nothing to put there.
int syncfolder(const std::string& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok()) return errno;
    return ::fsync(fd.get()) == 0 || errno == EINVAL ? 0 : errno;
}

// Writes the bytes as a new file at `path`. Whatever
// non-folder stands there is removed first, so a link, symbolic or hard, a
// pipe or a device is replaced, never written through. A folder in place is
// left alone when there is nothing to write, which is how the snapshot
// keeps a sub-folder. Gives 0, or the errno of what failed.
int writeentry(const std::string& path, std::string_view bytes) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return bytes.empty() ? 0 : EISDIR;
        if (::unlink(path.c_str()) != 0) return errno;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    const int err = writeall(fd, bytes);
    return ::close(fd) != 0 && !err ? errno : err;
}

// Puts everything written to the file system that holds `path` on disk,
// the entries of a folder included: one wait for the disk for all the
// entries of a restore, where an fsync of each would wait once per file.
int syncfilesystem(const std::string& path) {
    const Fd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.ok()) return errno;
    return ::syncfs(fd.get()) == 0 ? 0 : errno;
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
// file nor a folder (a pipe, a device, a socket, or a link to one), it is a
// file whose base64 text would be longer than the longest text, or it is a
// file that cannot be read. A folder passes: it is kept with an empty text.
std::string whynotsnapshotentry(const std::string& name) {
    std::string why = whynotsnapshotname(name);
    if (!why.empty()) return why;
    const std::string path = "lib/" + name;
    const auto unreadable = [] { return std::string("it cannot be read: ") + std::strerror(errno); };
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return unreadable();
    if (S_ISDIR(st.st_mode)) return "";
    if (!S_ISREG(st.st_mode)) return "it is neither a file nor a folder";
    // Base64 makes four characters of every three bytes, the last ones
    // padded. Decided before anything is read, so a file too large costs
    // nothing.
    const uintmax_t size = static_cast<uintmax_t>(st.st_size);
    if (size / 3 + (size % 3 != 0) > g_maxtext / 4) return "its base64 text would be longer than the longest text";
    // The file must open and give its first byte; "_readfile" would read a
    // file it cannot as an empty text.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok()) return unreadable();
    char first;
    if (::read(fd.get(), &first, 1) < 0) why = unreadable();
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

// Writes the snapshot's entries into the folder `dir`, one at a time, each
// text released once it is written, and then puts them on disk. Gives 0,
// or the errno of what failed with `failed` saying what it was.
int writeentries(Snapshot& s, const std::string& dir, std::string& failed) {
    for (size_t i = 0; i < s.names.size(); ++i) {
        const std::string& name = s.names[i];
        if (outsidelib(name)) {
            printline("skipped lib folder backup entry outside the lib folder: " + name);
            continue;
        }
        const int err = writeentry(dir + "/" + name, base64::from_base64(s.texts[i]));
        std::string().swap(s.texts[i]);
        if (err) {
            failed = entry(i, name) + " cannot be written";
            return err;
        }
    }
    const int err = syncfilesystem(dir);
    if (err) failed = "its entries cannot be put on disk";
    return err;
}

[[noreturn]] void notrestored(const std::string& failed, int err, const std::string& after) {
    throw std::runtime_error("lib folder backup KVD.BUF could not be restored: " + failed + ": " +
                             std::strerror(err) + after);
}

// A staging folder: where a save writes KVD.BUF's new text and a restore
// builds lib, in the working folder, before a rename puts the finished
// file or folder in place. Its name is hidden: a prefix, six random
// characters, "-" and six characters of a check of the random ones, so
// that it is recognisable from the moment it is made to the moment it is
// removed, and a folder that only has a name like it is never taken for
// one. The process keeps it locked (flock) while it works. A process that
// is stopped leaves its staging folder unlocked: the next save or restore
// removes it.
constexpr std::string_view kRestorePrefix = ".lib.restoring-";
constexpr std::string_view kSavePrefix = ".KVD.BUF.saving-";
constexpr size_t kRandom = 6;

// The check of a staging folder's random characters (FNV-1a, in base 36).
std::string stagingcheck(std::string_view prefix, std::string_view random) {
    uint64_t h = 14695981039346656037ull;
    for (const std::string_view part : {std::string_view("morv staging folder"), prefix, random}) {
        for (const char c : part) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
    }
    std::string check;
    for (size_t i = 0; i < kRandom; ++i, h /= 36) check += "0123456789abcdefghijklmnopqrstuvwxyz"[h % 36];
    return check;
}

// Whether `name` is a staging folder's name, of either prefix.
bool stagingname(const std::string& name) {
    for (const std::string_view prefix : {kRestorePrefix, kSavePrefix}) {
        if (name.size() == prefix.size() + 2 * kRandom + 1 && name.starts_with(prefix) &&
            name[prefix.size() + kRandom] == '-' &&
            name.substr(prefix.size() + kRandom + 1) == stagingcheck(prefix, name.substr(prefix.size(), kRandom)))
            return true;
    }
    return false;
}

class Staging {
  public:
    // Makes and locks a new staging folder; error() tells whether it could.
    explicit Staging(std::string_view prefix) {
        static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device device;
        for (int tries = 0; tries < 100 && dir_.empty(); ++tries) {
            std::string chars;
            for (size_t i = 0; i < kRandom; ++i) chars += kChars[device() % (sizeof kChars - 1)];
            const std::string name = std::string(prefix) + chars + "-" + stagingcheck(prefix, chars);
            // The folder is this process's own: usable by it whatever the
            // umask, from the start.
            const mode_t mask = ::umask(0);
            const int made = ::mkdir(name.c_str(), 0700);
            err_ = made == 0 ? 0 : errno;
            ::umask(mask);
            if (made == 0) dir_ = name;
            else if (err_ != EEXIST) return;
        }
        if (dir_.empty()) return;
        lock_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) err_ = errno;
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    // Whatever is still in it goes, also when an error passes through.
    ~Staging() {
        remove();
        if (lock_ >= 0) ::close(lock_);
    }

    // 0, or the errno of what failed as it was made.
    int error() const { return err_; }
    std::string path(const char* name) const { return dir_ + "/" + name; }

    // Removes it with everything in it. Gives what the report of a failed
    // save or restore adds about it: "" when it is gone.
    std::string remove() {
        if (dir_.empty()) return "";
        const std::string why = removestaging(dir_);
        if (why.empty()) return "";
        return "; its unfinished copy in " + dir_ + " could not be removed: " + why;
    }

    // Removes what stopped saves and restores left in the working folder:
    // each staging folder that nobody holds locked and that holds nothing
    // but the lib or KVD.BUF it was making. Whatever cannot be removed
    // stays; it is never taken for lib or KVD.BUF.
    static void removeleftovers() {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(".", ec), end; !ec && it != end; it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (stagingname(name)) names.push_back(std::move(name));
        }
        for (const std::string& name : names) {
            if (!fs::is_directory(fs::symlink_status(name, ec))) continue;
            bool ours = true;
            for (fs::directory_iterator it(name, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string part = it->path().filename().string();
                ours = ours && (part == "lib" || part == "KVD.BUF");
            }
            const Fd lock(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (ours && !ec && lock.ok() && ::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) removestaging(name);
        }
    }

  private:
    // Removes a staging folder: a lib in it is made searchable first when
    // this user owns it, since a umask may have left it without
    // permissions, then everything goes. Gives "" or why it could not.
    static std::string removestaging(const std::string& dir) {
        const std::string lib = dir + "/lib";
        struct stat st;
        if (::lstat(lib.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            ::chmod(lib.c_str(), 0700);
        std::error_code ec;
        fs::remove_all(dir, ec);
        return ec ? ec.message() : "";
    }

    std::string dir_;
    int lock_ = -1;
    int err_ = 0;
};

// Renames `from` to `to` unless something stands at `to` by then.
int renamenew(const std::string& from, const char* to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace rename: look first.
    struct stat st;
    if (::lstat(to, &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to) == 0 ? 0 : errno;
}

// Restores a lib that does not exist yet. Everything is written into a
// staging folder and put on disk, and only then renamed to lib, so a
// process stopped at any moment leaves either no lib or the whole of it.
// When a step fails, the staging folder is removed again and the report
// says so, or says that it could not be.
void restorebeside(Snapshot& s) {
    Staging::removeleftovers();
    Staging staging(kRestorePrefix);
    const std::string lib = staging.path("lib");
    std::string failed;
    int err = staging.error();
    if (err) {
        failed = "its staging folder cannot be made";
    } else if (::mkdir(lib.c_str(), 0777) != 0) {
        err = errno;
        failed = "lib cannot be made in its staging folder";
    } else if ((err = writeentries(s, lib, failed)) != 0) {
    } else if ((err = renamenew(lib, "lib")) != 0) {
        failed = "it cannot be renamed to lib";
    }
    if (err) {
        const std::string left = staging.remove();
        notrestored(failed, err, left.empty() ? "; lib is still missing" : left);
    }
    // lib is whole; its new name goes on disk with the working folder.
    syncfolder(".");
}

// The mode of the new KVD.BUF: that of the file it replaces, as a write
// into that file kept it, or else what the umask leaves of 0666.
mode_t savemode() {
    struct stat st;
    if (::lstat("KVD.BUF", &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Why KVD.BUF holds nothing to restore from, printed as the REPL prints
// it, with the bell.
void cannotrestore(const std::string& why) {
    doabeep(NameTable());
    printline("lib folder backup file " + why + ", incapable of restoring.");
    printline("Standard library unavailable.");
}

// Reads the whole of KVD.BUF into `text` when it is a plain file or a link
// to one. Gives "", or why there is nothing to read, for the report. A pipe
// is never read, since it would wait for a writer for ever, nor a device,
// which may never end; the file is opened without waiting and looked at
// again, in case something else took its place meanwhile.
std::string readkvd(std::string& text) {
    const auto unreadable = [] { return std::string("KVD.BUF cannot be read (") + std::strerror(errno) + ")"; };
    const char* const notplain = "KVD.BUF is not a plain file";
    struct stat st;
    if (::stat("KVD.BUF", &st) != 0) return errno == ENOENT || errno == ENOTDIR ? "missing" : unreadable();
    if (!S_ISREG(st.st_mode)) return notplain;
    const Fd fd(::open("KVD.BUF", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0) return unreadable();
    if (!S_ISREG(st.st_mode)) return notplain;
    // The snapshot never writes a text longer than the longest text (and
    // its line end), and a file that grows past it while it is read is no
    // snapshot either.
    const auto toolarge = [](uintmax_t bytes) {
        if (bytes > g_maxtext + 1)
            damaged("it holds more than " + std::to_string(g_maxtext + 1) + " bytes, more than any snapshot writes");
    };
    toolarge(static_cast<uintmax_t>(st.st_size));
    // Room for one byte more than its size, so the read that finds its end
    // needs no more.
    text.resize(static_cast<size_t>(st.st_size) + 1);
    size_t done = 0;
    for (;;) {
        if (done == text.size()) text.resize(2 * done);
        const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable();
        if (n == 0) break;
        done += static_cast<size_t>(n);
        toolarge(done);
    }
    text.resize(done);
    return "";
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
    struct stat st;
    if (::lstat("lib", &st) != 0 && errno == ENOENT) {
        restorebeside(s);
        return variable();
    }
    // Something stands at lib: a folder, or a link to one, is restored into
    // entry by entry; anything else ends the restore as "_mkdir" would.
    makedirectory("lib");
    std::string failed;
    if (const int err = writeentries(s, "lib", failed)) notrestored(failed, err, "");
    return variable();
}

variable kvdsave(NameTable vars) {
    std::string scratch;
    const std::string_view text = get_string(arg0(vars), scratch);
    Staging::removeleftovers();
    struct stat st;
    const bool before = ::lstat("KVD.BUF", &st) == 0;
    Staging staging(kSavePrefix);
    const std::string name = staging.path("KVD.BUF");
    const char* failed = nullptr;
    int err = staging.error();
    if (err) {
        failed = "its staging folder cannot be made";
    } else {
        const Fd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.ok()) ::fchmod(fd.get(), savemode());
        if (!fd.ok()) {
            err = errno;
            failed = "its new file cannot be made";
        } else if ((err = writeall(fd.get(), text)) != 0) {
            failed = "writing it failed";
        } else if (::fsync(fd.get()) != 0) {
            err = errno;
            failed = "putting it on disk failed";
        } else if (::rename(name.c_str(), "KVD.BUF") != 0) {
            err = errno;
            failed = "it cannot take the place of KVD.BUF";
        }
    }
    if (failed) {
        printline(std::string("lib folder backup not saved, ") + failed + ": " + std::strerror(err) +
                  (before ? "; KVD.BUF is kept as it was" : "") + staging.remove());
        return mkint(0);
    }
    syncfolder(".");
    return mkint(1);
}

variable kvdread(NameTable) {
    std::string text;
    std::string why = readkvd(text);
    // As "_readfile" reads it: one final line end dropped.
    if (why.empty() && !text.empty() && text.back() == '\n') text.pop_back();
    if (why.empty() && text.empty()) {
        printline("passed failed");
        why = "corrupted";
    }
    if (!why.empty()) {
        cannotrestore(why);
        text.clear();
    }
    return mkstring(std::move(text));
}

NameTable replnames() {
    NameTable t;
    for (const auto& [name, fn] : {std::pair{"kvdleaveout", &kvdleaveout}, std::pair{"kvdrestore", &kvdrestore},
                                   std::pair{"kvdsave", &kvdsave}, std::pair{"kvdread", &kvdread}}) {
        variable v;
        v.type = Tag::cfunc;
        v.cfunc = fn;
        t.set(intern(name), newvar(std::move(v)));
    }
    return t;
}

}  // namespace morv
