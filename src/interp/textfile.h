// Reading a whole file as text, for the "also" statement and the built-in
// "_readfile".
#pragma once

#include <filesystem>
#include <string>

namespace morv {

// Every byte of the file at `path`, read into one text without copies on
// the way. A file that cannot be opened or read (a missing path, a folder)
// gives what could be read: normally nothing.
std::string readtextfile(const std::filesystem::path& path);

}  // namespace morv
