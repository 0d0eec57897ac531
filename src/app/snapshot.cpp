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

#include <stdexcept>
#include <utility>

#include "builtins/builtins.h"
#include "parser/parser.h"

namespace morv {

namespace {

[[noreturn]] void damaged(const std::string& what) {
    throw std::runtime_error("lib folder backup KVD.BUF is damaged: " + what);
}

// A piece of the text for a report: long ones are cut short.
std::string shown(std::string_view text) {
    constexpr size_t kShown = 60;
    if (text.size() <= kShown) return std::string(text);
    return std::string(text.substr(0, kShown)) + "...";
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

variable kvdread(NameTable vars) {
    Snapshot s = readsnapshot(get_string(arg0(vars)));
    variable names, texts, result;
    names.type = texts.type = result.type = Tag::list;
    for (std::string& n : s.names) names.listvalue.push_back(newvar(mkstring(std::move(n))));
    for (std::string& t : s.texts) texts.listvalue.push_back(newvar(mkstring(std::move(t))));
    names.recheck();
    texts.recheck();
    result.listvalue.push_back(newvar(std::move(names)));
    result.listvalue.push_back(newvar(std::move(texts)));
    result.recheck();
    return result;
}

variable kvdname(NameTable vars) {
    std::string scratch;
    return mkstring(whynotsnapshotname(get_string(arg0(vars), scratch)));
}

NameTable replnames() {
    NameTable t;
    for (const auto& [name, fn] : {std::pair{"kvdread", &kvdread}, std::pair{"kvdname", &kvdname}}) {
        variable v;
        v.type = Tag::cfunc;
        v.cfunc = fn;
        t.set(intern(name), newvar(std::move(v)));
    }
    return t;
}

}  // namespace morv
