// Reading a whole file as text.
#include "textfile.h"

#include <fstream>
#include <system_error>

namespace morv {

std::string readtextfile(const std::filesystem::path& path) {
    std::string text;
    std::ifstream in(path);
    if (!in) return text;
    // Read straight into a text of the file's size, then whatever more the
    // file turns out to hold.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec && size > 0 && size < text.max_size()) {
        text.resize(static_cast<size_t>(size));
        in.read(text.data(), static_cast<std::streamsize>(size));
        text.resize(static_cast<size_t>(in.gcount()));
        if (!in) return text;
    }
    char buf[1 << 16];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) text.append(buf, static_cast<size_t>(in.gcount()));
    return text;
}

}  // namespace morv
