// The host functions behind the language's built-ins. Each takes its call
// table by value and returns one new value; it reads its arguments under
// "arg0" and "arg1" through copies and changes none of the caller's values.
#pragma once

#include <filesystem>

#include "../values/varsys.h"

namespace morv {

// The argument under "arg0" / "arg1", or the "unspecified" value when the
// call table does not hold that name. Read where it stands: a built-in
// copies what it converts or keeps, and changes nothing through these.
const variable& arg0(const NameTable& vars);
const variable& arg1(const NameTable& vars);
bool hasarg1(const NameTable& vars);

// Console, sizes, types and conversions.
variable print(NameTable vars);
variable input(NameTable vars);
variable cgetchar(NameTable vars);
variable getsize(NameTable vars);
variable turn(NameTable vars);
variable tstr(NameTable vars);
variable tinteger(NameTable vars);
variable tfloat(NameTable vars);
variable tfunc(NameTable vars);
variable tlist(NameTable vars);
variable tbytes(NameTable vars);
variable typeof_(NameTable vars);  // the built-in "typeof"
variable setfuncmap(NameTable vars);
variable tribute(NameTable vars);
variable doabeep(NameTable vars);

// List and byte text forms.
variable tencodelist(NameTable vars);
variable tdecodelist(NameTable vars);
variable tencodebytes(NameTable vars);
variable tdecodebytes(NameTable vars);
std::string encodelist(const List& target);
std::vector<varptr> decodelist(std::string target);
std::vector<std::string> spliteach(const std::string& str, int32_t splitLength);

// Files and directories.
variable readfile(NameTable vars);
variable writefile(NameTable vars);
variable readbinfile(NameTable vars);
variable writebinfile(NameTable vars);
variable mkdir(NameTable vars);
variable rm(NameTable vars);  // ends the process for the root directory, removing nothing
variable listdir(NameTable vars);
variable exists(NameTable vars);
variable cd(NameTable vars);
variable isdir(NameTable vars);
variable whereami(NameTable vars);
// What "_mkdir" does: creates the one directory, or finds one in place, and
// throws std::filesystem::filesystem_error when neither. True when it made it.
bool makedirectory(const std::filesystem::path& path);
// True when the path names the root directory "/" itself; a link to it is
// no root, and neither is a path that cannot be looked up.
bool namesroot(const std::string& path);
// True when the path's last part, trailing "/" dropped, is "." or "..".
bool endsindots(std::string_view path);

// Base64.
variable base64encode(NameTable vars);
variable base64decode(NameTable vars);

// True once "input" has met the end of standard input.
extern bool g_inputeof;

}  // namespace morv
