// Conversions between type tags and the readings and texts of numbers.
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "varsys.h"

namespace morv {

namespace {

std::string textof(const variable& v, bool asfunc);

int64_t floattoint(long double f) {
    if (std::isnan(f) || f >= 2147483648.0L || f <= -2147483649.0L) return INT32_MIN;
    return static_cast<int32_t>(f);
}

long double inttofloat(int64_t i) { return static_cast<long double>(static_cast<float>(i)); }

// Appends the display text of a list to `out`: its elements between "[" and
// "]", joined by ", ", texts in double quotes, nested lists shown the same
// way. One text is written for the whole list, so that writing out a list
// costs as much as its text is long, however the elements are shared. The
// levels are walked with a stack of their own, as deep as list texts go; a
// list that holds itself has no end and meets that bound.
void showlist(const List& items, std::string& out) {
    struct Level {
        const List* items;
        size_t next;
    };
    std::vector<Level> stack{Level{&items, 0}};
    out += '[';
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.items->size()) {
            out += ']';
            stack.pop_back();
            continue;
        }
        if (level.next) out += ", ";
        const variable& e = *(*level.items)[level.next++];
        if (e.type == Tag::string) {
            out += '"';
            out += e.stringvalue;
            out += '"';
        } else if (e.type == Tag::list) {
            if (stack.size() >= kMaxListDepth) listtoodeep("list text", ", or holding itself");
            out += '[';
            stack.push_back(Level{&e.listvalue, 0});  // `level` is not used after this
        } else {
            out += textof(e, false);
        }
        checktext(out.size(), "list text");
    }
}

std::string displaytext(const List& items) {
    std::string out;
    showlist(items, out);
    return out;
}

// The text of a list read as a function: the elements' texts joined by " ,"
// (nested lists in their display text).
std::string functiontext(const List& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += " ,";
        const variable& e = *items[i];
        if (e.type == Tag::list) showlist(e.listvalue, out);
        else out += textof(e, false);
        checktext(out.size(), "list text");
    }
    out += ']';
    return out;
}

std::string textof(const variable& v, bool asfunc) {
    switch (v.type) {
        case Tag::string:
        case Tag::func: return v.stringvalue;
        case Tag::integer: return inttext(v.intvalue);
        case Tag::floating: return floattext(v.floatvalue);
        case Tag::list: return asfunc ? functiontext(v.listvalue) : displaytext(v.listvalue);
        default: return std::string();
    }
}

}  // namespace

void listtoodeep(const char* what, const char* more) {
    throw std::runtime_error(std::string(what) + ": list nested more than " + std::to_string(kMaxListDepth) +
                             " levels deep" + more);
}

int32_t readint(const std::string& text) { return std::stoi(text); }

float readfloat(const std::string& text) { return std::stof(text); }

std::string inttext(int64_t i) { return std::to_string(i); }

std::string floattext(long double f) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%Lf", f);
    if (n >= 0 && static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%Lf", f);
    big.resize(static_cast<size_t>(n));
    return big;
}

variable varconv(variable target, std::string_view type) {
    Tag t;
    if (!tagfromname(type, t)) return target;
    return varconv(std::move(target), t);
}

variable varconv(variable target, Tag type) {
    if (target.type == type) return target;
    switch (type) {
        case Tag::string:
        case Tag::func:
            target.stringvalue = textof(target, type == Tag::func);
            break;
        case Tag::integer:
            target.intvalue = get_int(target);
            break;
        case Tag::floating:
            target.floatvalue = get_float(target);
            break;
        case Tag::bytes:
            target.bytesvalue.clear();
            break;
        default:
            return target;
    }
    target.type = type;
    target.recheck();
    return target;
}

int64_t get_int(const variable& target) {
    switch (target.type) {
        case Tag::integer: return target.intvalue;
        case Tag::floating: return floattoint(target.floatvalue);
        case Tag::string: return readint(target.stringvalue);
        default: return 0;
    }
}

long double get_float(const variable& target) {
    switch (target.type) {
        case Tag::floating: return target.floatvalue;
        case Tag::integer: return inttofloat(target.intvalue);
        case Tag::string: return readfloat(target.stringvalue);
        default: return 0;
    }
}

std::string get_string(const variable& target) { return textof(target, false); }

std::string get_string(variable&& target) {
    if (target.type == Tag::string || target.type == Tag::func) return std::move(target.stringvalue);
    return textof(target, false);
}

std::string_view get_string(const variable& target, std::string& scratch) {
    if (target.type == Tag::string || target.type == Tag::func) return target.stringvalue;
    scratch = textof(target, false);
    return scratch;
}

List get_list(const variable& target) { return target.listvalue; }

std::vector<int8_t> get_bytes(const variable& target) {
    return target.type == Tag::bytes ? target.bytesvalue : std::vector<int8_t>();
}

}  // namespace morv
