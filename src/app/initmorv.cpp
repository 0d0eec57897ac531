// Registration of the built-in functions in `cvars`.
#include "initmorv.h"

#include "builtins/builtins.h"
#include "interp/interp.h"

namespace morv {

// Called once at start-up by run in main.cpp, before the stored script is parsed or executed, so
// that every name in the table is bound by then.
void initMORV() {
    static const struct {
        const char* name;
        exfunc fn;
    } table[] = {
        {"print", print},
        {"input", input},
        {"getchar", cgetchar},
        {"size", getsize},
        {"turn", turn},
        {"str", tstr},
        {"int", tinteger},
        {"float", tfloat},
        {"func", tfunc},
        {"list", tlist},
        {"werhatdasgemacht", tribute},
        {"encodelist", tencodelist},
        {"decodelist", tdecodelist},
        {"typeof", typeof_},
        {"setargmap", setfuncmap},
        {"bytes", tbytes},
        {"encodebytes", tencodebytes},
        {"decodebytes", tdecodebytes},
        {"_beep", doabeep},
        {"_readfile", readfile},
        {"_writefile", writefile},
        {"_readbinfile", readbinfile},
        {"_writebinfile", writebinfile},
        {"_mkdir", mkdir},
        {"_rm", rm},
        {"_listdir", listdir},
        {"_exists", exists},
        {"_cd", cd},
        {"_isdir", isdir},
        {"_base64encode", base64encode},
        {"_base64decode", base64decode},
        {"_whereami", whereami},
    };
    for (const auto& row : table) {
        varptr v = newvar();
        v->type = Tag::cfunc;
        v->cfunc = row.fn;
        // intern gives a const Sym*, so the cast is needed to write its builtin field.
        Sym* name = const_cast<Sym*>(intern(row.name));
        // The symbol gets a plain pointer to the same variable that cvars is given on the next
        // line.
        name->builtin = v.get();
        cvars.set(name, v);
    }
    // The count comes from the table's size, so it follows added or removed rows; with the rows
    // above it is 32.
    NameTable::setbuiltincount(int(sizeof table / sizeof table[0]));
}

}  // namespace morv
