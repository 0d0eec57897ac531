// The REPL's own host functions for its library snapshot KVD.BUF, bound in
// the stored script's top frame (not in `cvars`): the snapshot is data, so it
// is written and read back without the list text reader's running of code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "values/varsys.h"

namespace morv {

// The names and texts a snapshot text holds. Accepts only what the snapshot
// writer makes: a list text of two lists of quoted texts, as many texts as
// names, on one line. Anything else throws std::runtime_error naming
// KVD.BUF and what is wrong with it. Nothing in the text is run.
struct Snapshot {
    std::vector<std::string> names;
    std::vector<std::string> texts;
};
Snapshot readsnapshot(std::string text);

// Why a snapshot cannot carry the name of a lib entry back unchanged, or ""
// when it can. A name passes when the snapshot reader, and so the list text
// reader, gives it back exactly as written.
std::string whynotsnapshotname(std::string_view name);

// "kvdread": arg0 the snapshot text; gives the list of the list of names and
// the list of their texts (see readsnapshot).
variable kvdread(NameTable vars);
// "kvdname": arg0 a lib entry's name; gives whynotsnapshotname of it.
variable kvdname(NameTable vars);

// The table the stored script's top frame starts from: "kvdread" and
// "kvdname".
NameTable replnames();

}  // namespace morv
