// The file-system built-ins: text and byte files, directories, and the
// working directory.
//
// Paths are the script's text handed to the platform unchanged, so relative
// paths resolve against the current working directory. The four stream
// built-ins never report a failure: a file that cannot be opened reads as
// empty and a write that cannot happen writes nothing. Every other failing
// file-system operation throws std::filesystem::filesystem_error, which
// nothing catches, so it ends the run.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "../interp/textfile.h"
#include "builtins.h"

namespace morv {

namespace fs = std::filesystem;

namespace {

fs::path argpath(const NameTable& vars) { return fs::path(get_string(arg0(vars))); }

}  // namespace

// The file's text with one final line end dropped: a file whose last line
// ends with "\n" reads the same as one whose last line does not. A file that
// cannot be opened or read (a directory, say) reads as "". Every other byte
// passes unchanged.
variable readfile(NameTable vars) {
    std::string text = readtextfile(argpath(vars));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return mkstring(std::move(text));
}

variable writefile(NameTable vars) {
    const fs::path path = argpath(vars);
    std::string scratch;
    const std::string_view text = get_string(arg1(vars), scratch);
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    out << text;
    return variable();
}

// The file's bytes exactly, so an empty file gives no bytes and a copy made
// with "_writebinfile" matches the file. A path that names no regular file
// ends the run (through the size query); a file that exists but cannot be
// read gives as many zero bytes as it is long.
variable readbinfile(NameTable vars) {
    const fs::path path = argpath(vars);
    variable result;
    result.type = Tag::bytes;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    const uintmax_t size = fs::file_size(path);
    if (size > 0) {
        if (size > result.bytesvalue.max_size()) throw std::length_error("_readbinfile: file too large");
        result.bytesvalue.assign(static_cast<size_t>(size), 0);
        in.read(reinterpret_cast<char*>(result.bytesvalue.data()), static_cast<std::streamsize>(size));
    }
    return result;
}

// Writes the bytes of a "bytes" value exactly; any other value writes nothing
// but still empties or creates the file.
variable writebinfile(NameTable vars) {
    const fs::path path = argpath(vars);
    const std::vector<int8_t> bytes = get_bytes(arg1(vars));
    std::ofstream out(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!bytes.empty())
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return variable();
}

bool makedirectory(const fs::path& path) {
    std::error_code ec;
    const bool made = fs::create_directory(path, ec);
    if (!made && !ec && !fs::is_directory(path))
        ec = std::make_error_code(std::errc::file_exists);  // something else of that name is in the way
    if (ec) throw fs::filesystem_error("cannot create directory", path, ec);
    return made;
}

// Creates the one directory; nothing happens when it is already a directory.
variable mkdir(NameTable vars) {
    makedirectory(argpath(vars));
    return variable();
}

// Compares the device and inode of what the path names with those of "/",
// so every spelling of the root counts ("//", "/tmp/..", enough ".." from the
// working directory) and no text rule is needed. lstat does not follow a link
// at the end of the path, which is what a removal takes away; a trailing "/"
// makes it resolve the link, and so does the removal.
bool namesroot(const std::string& path) {
    struct stat target;
    struct stat root;
    return ::lstat(path.c_str(), &target) == 0 && ::stat("/", &root) == 0 && target.st_dev == root.st_dev &&
           target.st_ino == root.st_ino;
}

// True when the last part of the path, trailing "/" aside, is "." or "..":
// such a path names a folder through itself or its parent, so removing it
// would empty that folder and then fail, or take away a folder the path
// does not spell.
bool endsindots(std::string_view path) {
    const size_t end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return false;
    const size_t slash = path.find_last_of('/', end);
    const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view last = path.substr(start, end + 1 - start);
    return last == "." || last == "..";
}

// Removes the path, a directory with everything below it; a missing path is
// no error. The root directory, and a path ending in "." or "..", are
// refused before anything is removed: the first would run on through the
// whole machine up to the first failure, the second empties a folder and
// then fails or reports success.
variable rm(NameTable vars) {
    const std::string path = get_string(arg0(vars));
    if (namesroot(path))
        throw fs::filesystem_error("refusing to remove the root directory \"/\"", path,
                                   std::make_error_code(std::errc::operation_not_permitted));
    if (endsindots(path))
        throw fs::filesystem_error("refusing to remove a path whose last part is \".\" or \"..\"", path,
                                   std::make_error_code(std::errc::invalid_argument));
    fs::remove_all(path);
    return variable();
}

// The names of the directory's entries, in the platform's order.
variable listdir(NameTable vars) {
    variable result;
    result.type = Tag::list;
    for (const fs::directory_entry& entry : fs::directory_iterator(argpath(vars)))
        result.listvalue.push_back(newvar(mkstring(entry.path().filename().string())));
    result.recheck();
    return result;
}

variable exists(NameTable vars) { return mkint(fs::exists(argpath(vars)) ? 1 : 0); }

variable isdir(NameTable vars) { return mkint(fs::is_directory(argpath(vars)) ? 1 : 0); }

variable cd(NameTable vars) {
    fs::current_path(argpath(vars));
    return variable();
}

variable whereami(NameTable) { return mkstring(fs::current_path().string()); }

}  // namespace morv
