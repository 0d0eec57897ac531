// Trial deletion over records and table layers (see cycles.h).
#include "cycles.h"

#include <cstdint>
#include <vector>

#include "tablenode.h"

namespace morv {

namespace {

constexpr uint8_t kColor = 3, kBlack = 0, kGray = 1, kWhite = 2, kPurple = 3;
constexpr uint8_t kBuffered = 4, kFreeing = 16, kDead = 32;
static_assert(NameTable::kTracked == 8, "collector flags overlap");

// A record, a table layer or a list's element array.
enum class Kind : uint8_t { var, node, list };
struct Obj {
    void* p;
    Kind kind;
    variable* var() const { return static_cast<variable*>(p); }
    NameTable::Node* table() const { return static_cast<NameTable::Node*>(p); }
    List::Body* list() const { return static_cast<List::Body*>(p); }
    uint32_t& refs() const {
        switch (kind) {
            case Kind::node: return table()->refs_;
            case Kind::list: return list()->refs_;
            default: return var()->refs_;
        }
    }
    uint8_t& flags() const {
        switch (kind) {
            case Kind::node: return table()->gc_;
            case Kind::list: return list()->gc_;
            default: return var()->gc_;
        }
    }
    uint8_t color() const { return flags() & kColor; }
    void paint(uint8_t c) const { flags() = uint8_t((flags() & ~kColor) | c); }
};

Obj of(variable* v) { return Obj{v, Kind::var}; }
Obj of(NameTable::NodeBase* n) { return Obj{static_cast<NameTable::Node*>(n), Kind::node}; }
Obj of(List::Body* b) { return Obj{b, Kind::list}; }

// Calls f on every record, layer or element array that `o` holds a counted
// reference to.
template <class F>
void children(const Obj& o, F&& f) {
    switch (o.kind) {
        case Kind::node: {
            NameTable::Node* n = o.table();
            if (n->parent.hasnode()) f(of(n->parent.rawnode()));
            for (uint32_t i = 0; i < n->cap; ++i)
                if (n->slots[i].name) f(of(n->slots[i].value.get()));
            return;
        }
        case Kind::list: {
            List::Body* b = o.list();
            for (size_t i = b->head; i < b->items.size(); ++i) f(of(b->items[i].get()));
            return;
        }
        case Kind::var: {
            variable* v = o.var();
            if (v->parent) f(of(v->parent.get()));
            if (List::Body* b = v->listvalue.body()) f(of(b));
            if (v->attributes.hasnode()) f(of(v->attributes.rawnode()));
            return;
        }
    }
}

// True when `o` holds no counted reference: painting it is all a walk does.
bool leaf(const Obj& o) {
    if (o.kind != Kind::var) return false;
    variable* v = o.var();
    return !v->parent && !v->listvalue.body() && !v->attributes.hasnode();
}

// The candidates. Never destroyed: records parked here stay reachable, and
// freeable, however the process ends.
std::vector<Obj>& g_roots = *new std::vector<Obj>;
bool g_collecting = false;

void remember(Obj o) {
    if (g_collecting || (o.flags() & kFreeing)) return;
    o.paint(kPurple);
    if (!(o.flags() & kBuffered)) {
        o.flags() |= kBuffered;
        g_roots.push_back(o);
        gc::g_candidates = g_roots.size();
    }
}

void release(Obj o) {
    switch (o.kind) {
        case Kind::node: delete o.table(); return;
        case Kind::list: delete o.list(); return;
        case Kind::var: delete o.var(); return;
    }
}

// Paints everything reachable from `root` in `color`, taking `delta` on the
// count of every record at the end of each reference met on the way: gray
// with -1 takes the references from inside away for the trial, black with +1
// gives them back to what turns out to be held from outside. A record that
// holds nothing is done once painted and never goes on the stack, so a
// long list of plain values needs no stack of its length.
// Returns the number of records and layers painted.
size_t paint(Obj root, uint8_t color, int delta, std::vector<Obj>& stack) {
    if (root.color() == color) return 0;
    root.paint(color);
    stack.push_back(root);
    size_t painted = 1;
    while (!stack.empty()) {
        Obj o = stack.back();
        stack.pop_back();
        children(o, [&](Obj t) {
            t.refs() += uint32_t(delta);
            if (t.color() != color) {
                t.paint(color);
                if (!leaf(t)) stack.push_back(t);
                ++painted;
            }
        });
    }
    return painted;
}

size_t markgray(Obj root, std::vector<Obj>& stack) { return paint(root, kGray, -1, stack); }

void scanblack(Obj root, std::vector<Obj>& stack) { paint(root, kBlack, +1, stack); }

void scan(Obj root, std::vector<Obj>& stack, std::vector<Obj>& blacks) {
    stack.push_back(root);
    while (!stack.empty()) {
        Obj o = stack.back();
        stack.pop_back();
        if (o.color() != kGray) continue;
        if (o.refs() > 0) {
            scanblack(o, blacks);
        } else {
            o.paint(kWhite);
            children(o, [&](Obj t) { stack.push_back(t); });
        }
    }
}

void collectwhite(Obj root, std::vector<Obj>& stack, std::vector<Obj>& whites) {
    stack.push_back(root);
    while (!stack.empty()) {
        Obj o = stack.back();
        stack.pop_back();
        if (o.color() != kWhite || (o.flags() & kBuffered)) continue;
        o.paint(kBlack);
        o.flags() |= kFreeing;
        whites.push_back(o);
        children(o, [&](Obj t) { stack.push_back(t); });
    }
}

// Lets go of every reference that `o` holds.
void letgo(Obj o) {
    switch (o.kind) {
        case Kind::node: {
            NameTable::Node* n = o.table();
            n->parent.clear();
            for (uint32_t i = 0; i < n->cap; ++i) n->slots[i].value.reset();
            return;
        }
        case Kind::list: {
            std::vector<varptr> items = std::move(o.list()->items);
            o.list()->items.clear();
            o.list()->head = 0;
            return;
        }
        case Kind::var: {
            variable* v = o.var();
            varptr parent = std::move(v->parent);
            List list = std::move(v->listvalue);
            NameTable attrs = std::move(v->attributes);
            v->attributes.clear();
            v->recheck();
            return;
        }
    }
}

// Lets go of everything a ring member holds, then frees the members. The
// trial left each member's count without the references from inside the
// ring; they are counted again first, and each member is held by the
// collector meanwhile, so that letting go frees none of them early.
void freering(std::vector<Obj>& whites) {
    for (Obj& w : whites) children(w, [](Obj t) { ++t.refs(); });
    for (Obj& w : whites) ++w.refs();
    for (Obj& w : whites) letgo(w);
    for (Obj& w : whites)
        if (--w.refs() == 0) release(w);
}

}  // namespace

void variable::possiblecycle(variable* v) noexcept { remember(of(v)); }
void NameTable::possiblecycle(NodeBase* n) noexcept { remember(of(n)); }
void gcpossiblecycle(List::Body* b) noexcept { remember(of(b)); }

namespace {

// Set while the collector lets go of what the candidates that nothing holds
// any more hold: a candidate whose last holder goes meanwhile joins them.
std::vector<Obj>* g_unheld = nullptr;

// A record or layer whose last holder let go while the collector still has
// it among its candidates stays until the collector frees it.
bool parked(Obj o) noexcept {
    if (!(o.flags() & kBuffered)) return false;
    if (g_unheld && !(o.flags() & kDead)) {
        o.flags() |= kDead;
        g_unheld->push_back(o);
    }
    return true;
}

}  // namespace

bool gcparked(variable* v) noexcept { return parked(of(v)); }
bool gcparked(NameTable::NodeBase* n) noexcept { return parked(of(n)); }
bool gcparked(List::Body* b) noexcept { return parked(of(b)); }

namespace gc {

size_t g_candidates = 0;
size_t g_made = 0;
std::atomic<size_t> g_batch{kBatch};
std::atomic<size_t> g_pause{0};
std::atomic<size_t> g_heapdue{kHeapFloor};

void heapgrown() noexcept {
    g_heapdue.store(SIZE_MAX, std::memory_order_relaxed);  // once until the next collection
    g_batch.store(1, std::memory_order_relaxed);
    g_pause.store(0, std::memory_order_relaxed);
}

size_t collect() {
    // Candidates that nothing holds any more are freed first. Letting go of
    // what they hold can leave further candidates unheld, which join them at
    // once, and can make new candidates, which join this collection; so when
    // the trial starts no record is waiting among the candidates: a waiting
    // record could otherwise outlive what it refers to. Each unheld one is
    // emptied first and freed only once it is off the candidate list, so a
    // chain of them, a list nested deep say, costs its length, not its
    // length times the candidates.
    std::vector<Obj> candidates = std::move(g_roots), unheld;
    g_roots.clear();
    for (Obj& o : candidates) {
        if (o.refs() == 0) {
            o.flags() |= kDead;
            unheld.push_back(o);
        }
    }
    g_unheld = &unheld;
    for (size_t i = 0; i < unheld.size(); ++i) letgo(unheld[i]);  // may add to `unheld` and to g_roots
    g_unheld = nullptr;
    candidates.insert(candidates.end(), g_roots.begin(), g_roots.end());
    g_roots.clear();
    size_t kept = 0;
    for (Obj& o : candidates)
        if (!(o.flags() & kDead)) candidates[kept++] = o;
    candidates.resize(kept);
    for (Obj& o : unheld) {
        o.flags() &= uint8_t(~(kBuffered | kDead));
        release(o);  // holds nothing now, so freeing it frees nothing else
    }
    std::vector<Obj> live;
    for (Obj& o : candidates) {
        o.flags() &= uint8_t(~kBuffered);
        if (o.color() == kPurple) live.push_back(o);
    }
    g_candidates = 0;
    g_collecting = true;
    // The walks' stacks keep their room from one collection to the next.
    static std::vector<Obj>& stack = *new std::vector<Obj>;
    static std::vector<Obj>& blacks = *new std::vector<Obj>;
    std::vector<Obj> whites;
    size_t walked = 0;
    for (Obj& o : live) walked += markgray(o, stack);
    for (Obj& o : live) scan(o, stack, blacks);
    for (Obj& o : live) collectwhite(o, stack, whites);
    g_collecting = false;
    g_made = 0;
    size_t stayed = walked > whites.size() ? walked - whites.size() : 0;  // what it kept
    freering(whites);
    size_t heap = g_heap.load(std::memory_order_relaxed);
    size_t keptbytes = heap + stayed * sizeof(variable);
    g_heapdue.store(heap + (keptbytes > kHeapFloor ? keptbytes : kHeapFloor), std::memory_order_relaxed);
    g_batch.store(kBatch, std::memory_order_relaxed);
    g_pause.store(stayed / 2, std::memory_order_relaxed);
    return walked;
}

}  // namespace gc

}  // namespace morv
