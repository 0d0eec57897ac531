// The value model: the one value record `variable`, its type tags, the
// clean-up of foreign fields, conversions between tags, arithmetic and
// comparison.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "list.h"
#include "nametable.h"
#include "ref.h"
#include "sym.h"

namespace morv {

struct variable;
using varptr = Ref<variable>;
using exfunc = variable (*)(NameTable vars);

// The type tags. The language sees them as the texts of `tagname`; the empty
// tag is the one of a record that `delete` or the end of a frame emptied.
enum class Tag : uint8_t { unspecified, integer, floating, string, list, bytes, func, cfunc, scaffold, empty };

std::string_view tagname(Tag t);
// The tag whose text is exactly `text`; false for any other text.
bool tagfromname(std::string_view text, Tag& out);

using argmap = std::shared_ptr<const std::vector<std::string>>;

struct variable {
    // Bookkeeping, invisible to the language; placed first, where the
    // alignment of the fields below leaves room for it anyway.
    uint32_t refs_ = 0;
    bool dirty_ = false;      // carries a field foreign to its tag
    uint8_t gc_ = 0;          // cycle collector state
    bool manynames_ = false;  // bound under more names than `name_`
    const Sym* name_ = nullptr;  // the first name a table bound it under

    bool classfunc = false;          // a method of a class or instance
    varptr parent;                   // the class or instance a method belongs to
    std::vector<int8_t> bytesvalue;  // payload of "bytes"
    std::string stringvalue;         // payload of "string"; block text of "func"
    argmap funcargmap;               // parameter names; null means none
    int64_t intvalue = 0;            // payload of "integer"
    long double floatvalue = 0;      // payload of "float"
    List listvalue;                  // elements of "list"
    NameTable attributes;            // members of "scaffold"
    exfunc cfunc = nullptr;          // host function of "cfunc"
    Tag type = Tag::unspecified;

    variable() = default;
    variable(const variable& o);
    variable& operator=(const variable& o);
    variable(variable&& o) noexcept;
    variable& operator=(variable&& o) noexcept;
    ~variable();

    // Empties the record in place, as a destroyed record reads: tag "" and
    // every field empty. The record stays valid for every holder.
    void clear();

    // Must be called after changing a payload field or `type` of a record in
    // place, so that the executor knows whether any record carries fields
    // foreign to its tag.
    void recheck() noexcept;

    // Notes that a table binds this record under `name`. The clean-up before
    // a statement finds the records it must clean through the names they
    // were bound under (see stalenames).
    void boundas(const Sym* name) {
        if (name == name_) return;
        if (!name_ && !dirty_) {
            name_ = name;
            holdsym(name);
        } else {
            addname(name);
        }
    }
    void addname(const Sym* name);
    // Calls f(name) for every name the record was bound under.
    template <class F>
    void foreachname(F&& f) const;

    bool operator==(const variable& lhs) const;
    bool operator!=(const variable& lhs) const { return !(*this == lhs); }
    bool operator<(const variable& lhs) const;
    bool operator>(const variable& lhs) const;
    bool operator<=(const variable& lhs) const;
    bool operator>=(const variable& lhs) const;
    variable operator+(const variable& lhs) const;
    variable operator-(const variable& lhs) const;
    variable operator*(const variable& lhs) const;
    variable operator/(const variable& lhs) const;

    static void destroy(variable* v);
    // A holder let go and others remain: a method, an object or a list may
    // now be kept alive only by a cycle of references (a list can come to
    // hold itself through an element bound to a name).
    static void decremented(variable* v) noexcept {
        if (v->parent || v->attributes.hasnode() || !v->listvalue.empty()) possiblecycle(v);
    }
    static void possiblecycle(variable* v) noexcept;
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size) noexcept;
};

// A record holding nothing but its tag and that tag's payload, as every
// result of arithmetic does: writing such a result over it changes only the
// payload and the tag.
inline bool isplain(const variable& v) {
    return !v.classfunc && !v.parent && v.bytesvalue.empty() && !v.funcargmap && v.listvalue.empty() &&
           (!v.attributes.hasnode() || v.attributes.empty()) && !v.cfunc &&
           (v.type == Tag::string || v.stringvalue.empty()) && (v.type == Tag::integer || v.intvalue == 0) &&
           (v.type == Tag::floating || v.floatvalue == 0);
}

// A plain number, or a plain "unspecified" record: a number written over it
// changes nothing but its tag and its numbers.
inline bool plainnumber(const variable& v) {
    return (v.type == Tag::integer || v.type == Tag::floating || v.type == Tag::unspecified) && isplain(v);
}

// Writes the number of `v` (a plain "integer" or "float") over a plain
// number; false, touching nothing, for any other pair. The same effect as
// assigning `v` whole.
inline bool setnumber(variable& target, const variable& v) {
    if (v.type == Tag::unspecified || !plainnumber(v) || !plainnumber(target)) return false;
    target.type = v.type;
    target.intvalue = v.intvalue;
    target.floatvalue = v.floatvalue;
    return true;
}

// The same for the integer `i`.
inline bool setint(variable& target, int64_t i) {
    if (!plainnumber(target)) return false;
    target.type = Tag::integer;
    target.intvalue = i;
    target.floatvalue = 0;
    return true;
}

// A new shared record holding a copy of `v` (or a default record).
varptr newvar();
varptr newvar(const variable& v);
varptr newvar(variable&& v);

// Small constructors for results.
variable mkint(int64_t i);
variable mkfloat(long double f);
variable mkstring(std::string s);

// The names under which records that carry fields foreign to their tag have
// been bound, each with the number of such records: the clean-up before a
// statement cleans the records that the frame's names among these stand for,
// and has nothing to do while there are none. A record that no table ever
// bound is no name's value, so the clean-up never reaches it.
using StaleNames = std::unordered_map<const Sym*, uint32_t>;
extern StaleNames& g_stalenames;
inline const StaleNames& stalenames() { return g_stalenames; }
// The extra names of records bound under more than one.
const std::vector<const Sym*>& morenames(const variable& v);

template <class F>
void variable::foreachname(F&& f) const {
    if (name_) f(name_);
    if (manynames_)
        for (const Sym* s : morenames(*this)) f(s);
}

void cleanvar(variable* target);
bool isnum(const variable& v);
void tse(uint32_t code);
NameTable mergevarsref(NameTable temp, NameTable vars2);

// Conversions.
variable varconv(variable target, std::string_view type);
variable varconv(variable target, Tag type);
int64_t get_int(const variable& target);
long double get_float(const variable& target);
std::string get_string(const variable& target);
// The same for a value about to go: its text is taken, not copied.
std::string get_string(variable&& target);
// The same, read in place when the value holds its text already; `scratch`
// holds the text made for any other value.
std::string_view get_string(const variable& target, std::string& scratch);
List get_list(const variable& target);
std::vector<int8_t> get_bytes(const variable& target);

// The two readings of numbers from text (prefix rule, leading white space
// skipped). They throw std::invalid_argument / std::out_of_range with the
// messages "stoi" and "stof".
int32_t readint(const std::string& text);
float readfloat(const std::string& text);
// Texts of numbers: decimal integer, and the six-decimal float text.
std::string inttext(int64_t i);
std::string floattext(long double f);

// Arithmetic behind the operators.
variable addvars(const variable& a, const variable& b);
variable subvars(const variable& a, const variable& b);
variable mulvars(const variable& a, const variable& b);
variable divvars(const variable& a, const variable& b);
// Repetition of a text; a count whose result cannot be held throws
// std::length_error.
std::string operator*(const std::string& a, uint32_t b);

// The longest text the interpreter makes (1 GiB). Joining, repeating or
// writing out values into a longer text ends the run with std::length_error
// naming `what`, before memory runs out. A host may set a lower bound.
extern size_t g_maxtext;
inline void checktext(size_t size, const char* what) {
    if (size > g_maxtext) [[unlikely]]
        throw std::length_error(std::string(what) + ": result too long");
}

// Deepest list nesting that is shown as text, written as a list text and read
// back from one, the outermost list counting as one level. Every walk of the
// levels keeps a stack of its own, so this bounds the memory a runaway list
// or text may take, not the machine stack. A list one level deeper, or one
// that holds itself, ends the run with std::runtime_error from `listtoodeep`,
// "WHAT: list nested more than 100000 levels deep" followed by `more`.
constexpr size_t kMaxListDepth = 100000;
[[noreturn]] void listtoodeep(const char* what, const char* more = "");

}  // namespace morv
