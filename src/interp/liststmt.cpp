// The statements that make and change lists and objects: list, add, index,
// where, remove, delete and class.
#include <stdexcept>

#include "frame.h"

namespace morv {

namespace {

// Carries out the list and object statements for a frame. runliststmt picks a handler by keyword,
// and each handler reads its parts with need, which throws when one is missing. Names are found or
// made through the frame, so an unbound name first becomes a new local record, and results are
// bound back with bind. Positions come from evaluating an expression and are checked against the
// list or text size before use; a bad one throws std::out_of_range.
[[noreturn]] void outofrange(const char* what, int64_t p, size_t n, const char* unit) {
    throw std::out_of_range(std::string(what) + ": position " + std::to_string(p) + " is out of range for " +
                            std::to_string(n) + " " + unit);
}

void index(Frame& f, const Stmt& s) {
    varptr target = f.lookupormake(s.need(1, "name"));
    const Token& expr = s.need(2, "position");
    if (target->type == Tag::list) {
        int64_t p = get_int(evalexpr(expr, f.env(), true));
        const Token& name = s.need(3, "target name");
        size_t n = target->listvalue.size();
        if (p < 0 || uint64_t(p) >= n) outofrange("index", p, n, "elements");
        // Binds the name to the element's own record rather than to a new one.
        f.bind(symof(name), target->listvalue[size_t(p)]);
        return;
    }
    int64_t p = get_int(evalexpr(expr, f.env(), true));
    const Token& name = s.need(3, "target name");
    static const std::string none;
    const std::string& text =
        target->type == Tag::string || target->type == Tag::func ? target->stringvalue : none;
    // A position equal to the text's length is allowed and reads as the character '\0': for "ab",
    // 2 gives "\0" and 3 throws. A value that is neither a string nor a func reads as empty text,
    // so only 0 passes.
    if (p < 0 || uint64_t(p) > text.size()) outofrange("index", p, text.size(), "characters");
    char c = uint64_t(p) == text.size() ? '\0' : text[size_t(p)];
    f.bind(symof(name), newvar(mkstring(std::string(1, c))));
}

void where(Frame& f, const Stmt& s) {
    varptr target = f.lookupormake(s.need(1, "name"));
    variable sought = evalexpr(s.need(2, "expression"), f.env(), true);
    const Token& name = s.need(3, "target name");
    const List items = target->listvalue;  // as it stands when the search starts
    int64_t count = 0;
    for (const varptr& e : items) {
        // count stops at the first equal element's position, or reaches the list's length when
        // none is equal: in [5, 7], 7 gives 1 and 9 gives 2.
        if (*e == sought) break;
        ++count;
    }
    f.bind(symof(name), newvar(mkint(count)));
}

void remove(Frame& f, const Stmt& s) {
    const Token& name = s.need(1, "name");
    varptr target = f.lookupormake(name);
    int64_t p = get_int(evalexpr(s.need(2, "position"), f.env(), true));
    if (target->type != Tag::list) throw std::runtime_error("remove: '" + std::string(name.text) + "' is not a list");
    size_t n = target->listvalue.size();
    if (p < 0 || uint64_t(p) >= n) outofrange("remove", p, n, "elements");
    target->listvalue.erase(size_t(p));
}

void defineclass(Frame& f, const Stmt& s) {
    const Sym* name = symof(s.need(1, "name"));
    std::string oblock = get_string(evalexpr(s.need(2, "block"), f.env(), false));
    // parseblock drops the first and last characters, so a block needs at least two.
    if (oblock.size() < 2) throw std::runtime_error("class: block '" + oblock + "' is too short");
    std::shared_ptr<const parsed> body = parseblock(oblock);
    NameTable outer, members;
    // The body runs in two new empty tables, not this frame's, and what it binds in the local one
    // becomes the members.
    execute(*body, &outer, &members);
    f.bind(name, makeobject(members, &oblock));
}

}  // namespace

void runliststmt(Frame& f, int keyword, const Stmt& s) {
    switch (keyword) {
        case kList: {
            variable l;
            l.type = Tag::list;
            // Binds a new empty list, replacing whatever the name held.
            f.bind(symof(s.need(1, "name")), newvar(std::move(l)));
            return;
        }
        case kAdd: {
            varptr target = f.lookupormake(s.need(1, "name"));
            varptr v = newvar(s.need(2, "expression"), f.env());
            target->listvalue.push_back(std::move(v));
            target->recheck();
            return;
        }
        case kIndex: index(f, s); return;
        case kWhere: where(f, s); return;
        case kRemove: remove(f, s); return;
        case kDelete: f.lookupormake(s.need(1, "name"))->clear(); return;
        case kClass: defineclass(f, s); return;
        default: return;
    }
}

}  // namespace morv
