// The calling convention's argument readers and the built-ins for the
// console, sizes, type names, conversions, parameter names, the bell and the
// credits display.
#include <cstdio>

#include "builtins.h"

namespace morv {

// Set by "input" when standard input ends; from then on "input" returns "" without reading, and
// the call code checks it to end the REPL.
bool g_inputeof = false;

namespace {

// Interned on the first call only; later calls reuse the same symbol pointer.
const Sym* arg0sym() {
    static const Sym* s = intern("arg0");
    return s;
}
const Sym* arg1sym() {
    static const Sym* s = intern("arg1");
    return s;
}

// Writes the bytes exactly as they are, so a NUL byte inside a text still reaches the output and
// no line end is added.
void write(std::string_view s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// The credits picture: 23 lines, each ended by a line end.
const char* const kPicture =
    "                             .-~~~~~~~~~-.\n"
    "                         .-~   ~ MORV ~   ~-.\n"
    "                      .-~    _..-----.._    ~-.\n"
    "                    .~    .-~  .-~~~-.  ~-.    ~.\n"
    "                   /    .~   .~  ___  ~.   ~.    \\\n"
    "                  /    /    /  .~   ~.  \\    \\    \\\n"
    "                 |    |    |  |  (*)  |  |    |    |\n"
    "                 |    |    |  |   |   |  |    |    |\n"
    "                  \\    \\    \\  ~.___.~  /    /    /\n"
    "                  \\    ~.   ~.       .~   .~    /\n"
    "                   ~.    ~-.  ~-...-~  .-~    .~\n"
    "                     ~-.    ~~-.....-~~    .-~\n"
    "        .--------------~-.._____________..-~--------------.\n"
    "        |   one line in, one value out, left to right     |\n"
    "        |   lists, texts, bytes, blocks and scaffolds     |\n"
    "        |   a prompt that is a script, a script that is   |\n"
    "        |   a prompt: compare, each, until, end, exec     |\n"
    "        '-----------------------------------------------.-'\n"
    "           \\\\  //   \\\\  //   \\\\  //   \\\\  //   \\\\  //  |\n"
    "            \\\\//     \\\\//     \\\\//     \\\\//     \\\\//   |\n"
    "             ~~       ~~       ~~       ~~       ~~    |\n"
    "        ...............................................'\n"
    "        :::::::::::::::  thank you for typing  ::::::::::\n";

}  // namespace

// Allocated with new and never deleted, so the returned reference stays valid even while static
// objects are being destroyed.
const variable& unspecified() {
    static const variable* none = new variable();
    return *none;
}

// A reference into the call table: it stays valid only while that table lives.
const variable& arg0(const NameTable& vars) {
    variable* v = vars.find(arg0sym());
    return v ? *v : unspecified();
}

const variable& arg1(const NameTable& vars) {
    variable* v = vars.find(arg1sym());
    return v ? *v : unspecified();
}

bool hasarg1(const NameTable& vars) { return vars.has(arg1sym()); }

variable print(NameTable vars) {
    std::string scratch;
    write(get_string(arg0(vars), scratch));
    // With no second argument, "print" ends the line and flushes. "n" does the same, and "r"
    // returns the carriage without flushing. Any other selector writes nothing after the text.
    if (!hasarg1(vars)) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        return variable();
    }
    std::string sel = get_string(arg1(vars));
    if (sel == "n") {
        std::fputc('\n', stdout);
        std::fflush(stdout);
    } else if (sel == "r") {
        std::fputc('\r', stdout);
    }
    return variable();
}

variable input(NameTable) {
    std::string line;
    // Once the end has been met, standard input is not read again and every later call gives "".
    if (g_inputeof) return mkstring(line);
    // Flushed first so that a prompt printed without a line end shows before the read blocks.
    std::fflush(stdout);
    for (;;) {
        int c = std::getchar();
        // A partial last line is still returned; only the next call sees the end flag.
        if (c == EOF) {
            g_inputeof = true;
            break;
        }
        // Only "\n" is dropped, so a line ending in "\r\n" keeps its "\r".
        if (c == '\n') break;
        line += char(c);
    }
    return mkstring(std::move(line));
}

// Like "input", it shows what was printed before it waits for the key.
variable cgetchar(NameTable) {
    std::fflush(stdout);
    // EOF is not told apart: it becomes the one-character text char(EOF), and g_inputeof stays
    // unset.
    int c = std::getchar();
    return mkstring(std::string(1, char(c)));
}

variable getsize(NameTable vars) {
    const variable& v = arg0(vars);
    // Any value that is not a string is measured by its list elements.
    int32_t n = v.type == Tag::string ? int32_t(v.stringvalue.size()) : int32_t(v.listvalue.size());
    return mkint(n);
}

variable turn(NameTable vars) {
    // The target type is named by the text of the second argument.
    return varconv(arg0(vars), get_string(arg1(vars)));
}

variable tstr(NameTable vars) { return varconv(arg0(vars), Tag::string); }
variable tinteger(NameTable vars) { return varconv(arg0(vars), Tag::integer); }
variable tfloat(NameTable vars) { return varconv(arg0(vars), Tag::floating); }
variable tfunc(NameTable vars) { return varconv(arg0(vars), Tag::func); }
variable tlist(NameTable vars) { return varconv(arg0(vars), Tag::list); }
variable tbytes(NameTable vars) { return varconv(arg0(vars), Tag::bytes); }

variable typeof_(NameTable vars) { return mkstring(std::string(tagname(arg0(vars).type))); }

// Writes the names into the record held under "arg0" itself, then returns a copy of it. With no
// "arg0" it returns the empty value. For example, a list ("a" "b") makes the call code bind the
// first argument under "a" and the second under "b".
variable setfuncmap(NameTable vars) {
    varptr target = vars.findref(arg0sym());
    if (!target) return variable();
    auto names = std::make_shared<std::vector<std::string>>();
    for (const varptr& e : get_list(arg1(vars))) names->push_back(get_string(*e));
    target->funcargmap = std::move(names);
    return *target;
}

// Flushes after the picture and again after the closing line.
variable tribute(NameTable) {
    write("\n\n\n");
    write(kPicture);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    write("-----MORV made by Brenkel, interpreter of 2026-----");
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return variable();
}

variable doabeep(NameTable) {
    // Not flushed, so the bell sounds only when standard output is next flushed.
    std::fputc('\a', stdout);
    return variable();
}

}  // namespace morv
