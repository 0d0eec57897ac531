// The REPL's own host functions for its library snapshot KVD.BUF, bound in
// the stored script's top frame (not in `cvars`): the snapshot is data, so it
// is written and read back without the list text reader's running of code,
// and a restore either completes or leaves no half-built lib behind.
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

// "kvdleaveout": arg0 the name of a lib entry. Gives 0 when the snapshot
// keeps the entry; otherwise prints which entry it leaves out and why, and
// gives 1.
variable kvdleaveout(NameTable vars);
// "kvdrestore": arg0 a snapshot text. Rebuilds lib from it: every entry is
// checked first, an entry whose name would lead outside lib is skipped with
// a message, and no entry is written through a link. When a write fails,
// lib is removed again if this restore made it, and the run ends with a
// report naming the entry.
variable kvdrestore(NameTable vars);

// The table the stored script's top frame starts from: "kvdleaveout" and
// "kvdrestore".
NameTable replnames();

}  // namespace morv
