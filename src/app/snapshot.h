// The REPL's own host functions for its library snapshot KVD.BUF, bound in
// the stored script's top frame (not in `cvars`): the snapshot is data, so it
// is written and read back without the list text reader's running of code;
// a restore either completes or leaves no half-built lib behind, and a save
// either completes or leaves KVD.BUF as it was.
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
// a message, and no entry is written through a link: whatever non-folder
// stands at an entry's name is replaced. When there is no lib, it is built
// in a staging folder beside it and renamed to lib once every entry is on
// disk, so a process stopped at any moment leaves no half-built lib. When a
// write fails, the run ends with a report naming the entry and saying what
// became of the staging folder.
variable kvdrestore(NameTable vars);
// "kvdsave": arg0 a snapshot text. Writes it into a new file beside
// KVD.BUF, puts it on disk and renames it over KVD.BUF; gives 1. When a
// step fails, removes its new file, prints a line saying that the backup
// was not saved and why, and gives 0: KVD.BUF keeps what it held.
variable kvdsave(NameTable vars);
// "kvdread": gives the text of KVD.BUF, as "_readfile" reads it, when it is
// a plain file or a link to one. When KVD.BUF is missing, is something
// else (a pipe, a device, a folder), cannot be read or holds nothing, it
// prints why the restore cannot be done and gives the empty text.
variable kvdread(NameTable vars);

// The table the stored script's top frame starts from: "kvdleaveout",
// "kvdrestore", "kvdsave" and "kvdread".
NameTable replnames();

}  // namespace morv
