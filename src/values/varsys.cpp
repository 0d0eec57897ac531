// The value record: construction, copying, emptying, the clean-up of foreign
// fields and the union of name tables.
#include "varsys.h"

#include <utility>

#include "cycles.h"
#include "pool.h"

namespace morv {

namespace {

// The extra names of records bound under more than one, keyed by record address. It is allocated
// with new and never deleted, so destructors that run while the process exits still find it. A
// record's entry is erased in its destructor.
std::unordered_map<const variable*, std::vector<const Sym*>>& g_morenames =
    *new std::unordered_map<const variable*, std::vector<const Sym*>>;

// Only the sign of `delta` matters: a positive value adds one to the name's count, any other value
// takes one away.
void countstale(const Sym* name, int delta) {
    if (delta > 0) {
        ++g_stalenames[name];
    } else {
        auto it = g_stalenames.find(name);
        // A count that reaches zero is erased rather than kept at zero, so an empty g_stalenames
        // means no bound record is dirty. A name that is absent is left alone.
        if (it != g_stalenames.end() && --it->second == 0) g_stalenames.erase(it);
    }
}

// Records whose last holder went away wait here and are freed one after the
// other, so that releasing a long chain of nested lists never recurses.
// Never destroyed, so that records let go of while the process exits still
// find it.
std::vector<variable*>& g_pending = *new std::vector<variable*>;
// True while the loop in destroy runs. A destroy reached during that loop, such as one caused by
// deleting a record, only queues its record and returns.
bool g_draining = false;

// A record carries a field foreign to its tag: what the executor's clean-up
// before each line would empty.
bool computedirty(const variable& v) {
    // For example, an integer record whose floatvalue is 2.5 is dirty. A func record with block
    // text in stringvalue is not, and attributes count only when the table has a node and is not
    // empty.
    Tag t = v.type;
    return (t != Tag::integer && v.intvalue != 0) || (t != Tag::floating && v.floatvalue != 0) ||
           (t != Tag::string && t != Tag::func && !v.stringvalue.empty()) ||
           (t != Tag::bytes && !v.bytesvalue.empty()) || (t != Tag::list && !v.listvalue.empty()) ||
           (t != Tag::scaffold && v.attributes.hasnode() && !v.attributes.empty());
}

}  // namespace

// Tag::empty reads as the empty text. The return after the switch covers values outside the
// enumerators.
std::string_view tagname(Tag t) {
    switch (t) {
        case Tag::unspecified: return "unspecified";
        case Tag::integer: return "integer";
        case Tag::floating: return "float";
        case Tag::string: return "string";
        case Tag::list: return "list";
        case Tag::bytes: return "bytes";
        case Tag::func: return "func";
        case Tag::cfunc: return "cfunc";
        case Tag::scaffold: return "scaffold";
        case Tag::empty: return "";
    }
    return "";
}

// Compares `text` against every tag's text in order, so the empty text yields Tag::empty.
bool tagfromname(std::string_view text, Tag& out) {
    static const Tag all[] = {Tag::unspecified, Tag::integer, Tag::floating, Tag::string, Tag::list,
                              Tag::bytes,       Tag::func,    Tag::cfunc,    Tag::scaffold, Tag::empty};
    for (Tag t : all)
        if (tagname(t) == text) {
            out = t;
            return true;
        }
    return false;
}

// Never destroyed, so that records let go of while the process exits still
// find it.
StaleNames& g_stalenames = *new StaleNames;

// Gives a shared static empty vector for records with no extra names. The reference to an entry
// stays good only until g_morenames changes.
const std::vector<const Sym*>& morenames(const variable& v) {
    static const std::vector<const Sym*> none;
    auto it = g_morenames.find(&v);
    return it == g_morenames.end() ? none : it->second;
}

// The first name goes into name_; later ones go into the record's g_morenames entry without
// duplicates. Each kept name is held once with holdsym, and a duplicate returns before it is held
// or counted.
void variable::addname(const Sym* name) {
    if (!name_) {
        name_ = name;
        holdsym(name);
    } else {
        std::vector<const Sym*>& more = g_morenames[this];
        for (const Sym* s : more)
            if (s == name) return;
        more.push_back(name);
        holdsym(name);
        manynames_ = true;
    }
    // A new name on a dirty record counts as stale at once, matching what recheck would have
    // counted for it.
    if (dirty_) countstale(name, +1);
}

// Counts change only when the dirty flag flips, and then by one for each name. In this way each
// name's count stays equal to the number of dirty records bound under it.
void variable::recheck() noexcept {
    bool d = computedirty(*this);
    if (d != dirty_) {
        dirty_ = d;
        foreachname([d](const Sym* s) { countstale(s, d ? 1 : -1); });
    }
}

// refs_, gc_ and the names are not copied: the copy starts unheld and unnamed, so copying dirty_
// changes no stale counts.
variable::variable(const variable& o)
    : classfunc(o.classfunc),
      parent(o.parent),
      bytesvalue(o.bytesvalue),
      stringvalue(o.stringvalue),
      funcargmap(o.funcargmap),
      intvalue(o.intvalue),
      floatvalue(o.floatvalue),
      listvalue(o.listvalue),
      attributes(o.attributes),
      cfunc(o.cfunc),
      type(o.type) {
    dirty_ = o.dirty_;  // a new record: bound under no name yet
}

variable::variable(variable&& o) noexcept
    : classfunc(o.classfunc),
      parent(std::move(o.parent)),
      bytesvalue(std::move(o.bytesvalue)),
      stringvalue(std::move(o.stringvalue)),
      funcargmap(std::move(o.funcargmap)),
      intvalue(o.intvalue),
      floatvalue(o.floatvalue),
      listvalue(std::move(o.listvalue)),
      attributes(std::move(o.attributes)),
      cfunc(o.cfunc),
      type(o.type) {
    // The source is left with an empty table whatever the move left in it. A source that was dirty
    // is rechecked, since its foreign fields may have gone with the move.
    o.attributes.clear();
    dirty_ = o.dirty_;  // a new record: bound under no name yet
    if (o.dirty_) o.recheck();
}

variable& variable::operator=(const variable& o) {
    // Self-assignment would otherwise move this record's own parts into the keep locals and then
    // copy from emptied fields.
    if (this == &o) return *this;
    // Keep the source's shared parts alive while this record lets go of its
    // own: the source may be reachable only through this record.
    varptr keepparent = std::move(parent);
    List keeplist = std::move(listvalue);
    NameTable keepattrs = std::move(attributes);
    classfunc = o.classfunc;
    parent = o.parent;
    bytesvalue = o.bytesvalue;
    stringvalue = o.stringvalue;
    funcargmap = o.funcargmap;
    intvalue = o.intvalue;
    floatvalue = o.floatvalue;
    listvalue = o.listvalue;
    attributes = o.attributes;
    cfunc = o.cfunc;
    type = o.type;
    // The keep locals are destroyed only at return, so the old parts are released after this
    // record already holds its new state.
    recheck();
    return *this;
}

variable& variable::operator=(variable&& o) noexcept {
    if (this == &o) return *this;
    // With no parent, list or attribute node on either side, nothing can be released during the
    // assignment, so the keep locals are skipped.
    if (!parent && listvalue.empty() && !attributes.hasnode() && !o.parent && o.listvalue.empty() &&
        !o.attributes.hasnode()) {
        // Neither side holds other records: nothing can be freed under us.
        classfunc = o.classfunc;
        // Assigning is skipped when both byte vectors are empty, and the same holds for funcargmap
        // when both are null.
        if (!bytesvalue.empty() || !o.bytesvalue.empty()) bytesvalue = std::move(o.bytesvalue);
        stringvalue = std::move(o.stringvalue);
        if (funcargmap || o.funcargmap) funcargmap = std::move(o.funcargmap);
        intvalue = o.intvalue;
        floatvalue = o.floatvalue;
        cfunc = o.cfunc;
        type = o.type;
        o.recheck();
        recheck();
        return *this;
    }
    varptr keepparent = std::move(parent);
    List keeplist = std::move(listvalue);
    NameTable keepattrs = std::move(attributes);
    classfunc = o.classfunc;
    parent = std::move(o.parent);
    bytesvalue = std::move(o.bytesvalue);
    stringvalue = std::move(o.stringvalue);
    funcargmap = std::move(o.funcargmap);
    intvalue = o.intvalue;
    floatvalue = o.floatvalue;
    listvalue = std::move(o.listvalue);
    // The clears leave the source holding no elements or members whatever the moves left behind,
    // so o.recheck sees those fields as empty.
    o.listvalue.clear();
    attributes = std::move(o.attributes);
    o.attributes.clear();
    cfunc = o.cfunc;
    type = o.type;
    o.recheck();
    recheck();
    return *this;
}

variable::~variable() {
    // Every stale count this record added is taken back before its names are let go of.
    if (dirty_) foreachname([](const Sym* s) { countstale(s, -1); });
    if (name_) letgosym(name_);
    // manynames_ is set only after addname has created the record's g_morenames entry, so find
    // succeeds here.
    if (manynames_) {
        auto it = g_morenames.find(this);
        for (const Sym* s : it->second) letgosym(s);
        g_morenames.erase(it);
    }
}

void variable::clear() {
    // The old parts are released only at function exit, after every field is already empty.
    varptr keepparent = std::move(parent);
    List keeplist = std::move(listvalue);
    NameTable keepattrs = std::move(attributes);
    type = Tag::empty;
    stringvalue.clear();
    intvalue = 0;
    floatvalue = 0;
    listvalue.clear();
    attributes.clear();
    bytesvalue.clear();
    funcargmap.reset();
    classfunc = false;
    parent.reset();
    cfunc = nullptr;
    recheck();
}

bool gcparked(variable* v) noexcept;

void variable::destroy(variable* v) {
    // Records for which gcparked is true are neither queued nor deleted here.
    if (gcparked(v)) return;
    g_pending.push_back(v);
    if (g_draining) return;
    g_draining = true;
    while (!g_pending.empty()) {
        variable* p = g_pending.back();
        g_pending.pop_back();
        // Taking from the back while deletes may push more keeps the depth of recursion at one,
        // however long a chain of records the deletes release.
        delete p;
    }
    g_draining = false;
}

void* variable::operator new(size_t size) {
    // Sizes other than sizeof(variable) bypass the pool, and operator delete routes by the same
    // size test so each block returns to its source.
    gc::made();
    return size == sizeof(variable) ? Pool<sizeof(variable)>::get() : ::operator new(size);
}

void variable::operator delete(void* p, size_t size) noexcept {
    if (size == sizeof(variable)) Pool<sizeof(variable)>::put(p);
    else ::operator delete(p);
}

varptr newvar() { return varptr(new variable()); }
varptr newvar(const variable& v) { return varptr(new variable(v)); }
varptr newvar(variable&& v) { return varptr(new variable(std::move(v))); }

variable mkint(int64_t i) {
    variable v;
    v.type = Tag::integer;
    v.intvalue = i;
    return v;
}

variable mkfloat(long double f) {
    variable v;
    v.type = Tag::floating;
    v.floatvalue = f;
    return v;
}

variable mkstring(std::string s) {
    variable v;
    v.type = Tag::string;
    v.stringvalue = std::move(s);
    return v;
}

void cleanvar(variable* target) {
    Tag t = target->type;
    if (t != Tag::bytes) target->bytesvalue.clear();
    if (t != Tag::string && t != Tag::func) target->stringvalue.clear();
    if (t != Tag::integer) target->intvalue = 0;
    if (t != Tag::floating) target->floatvalue = 0;
    // Moving the list into `keep` releases the elements when the block ends, after the field is
    // already empty.
    if (t != Tag::list && !target->listvalue.empty()) {
        List keep = std::move(target->listvalue);
        target->listvalue.clear();
    }
    if (t != Tag::scaffold && !target->attributes.empty()) {
        NameTable keep = std::move(target->attributes);
        target->attributes.clear();
    }
    // cleanvar leaves parent, funcargmap, cfunc and classfunc untouched; computedirty does not
    // look at them either.
    target->recheck();
}

bool isnum(const variable& v) { return v.type == Tag::integer || v.type == Tag::floating; }

void tse(uint32_t) {}

// On a name held by both tables, temp's binding wins. For example, temp {a:1} merged with vars2
// {a:2, b:3} gives {a:1, b:3}. An empty temp returns vars2 itself.
NameTable mergevarsref(NameTable temp, NameTable vars2) {
    if (vars2.empty() || temp.sameas(vars2)) return temp;
    if (temp.empty()) return vars2;
    for (auto& e : vars2.entries())
        if (!temp.has(e.name)) temp.set(e.name, e.value);
    return temp;
}

}  // namespace morv
