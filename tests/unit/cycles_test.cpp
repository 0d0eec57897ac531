// The cycle collector: rings of objects, methods, member tables and lists
// that nothing outside holds any more are freed, whatever order their
// holders let go in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "interp/interp.h"
#include "values/cycles.h"
#include "values/varsys.h"

namespace morv {
namespace {

varptr method() {
    variable f;
    f.type = Tag::func;
    f.stringvalue = "{ end 1 }";
    return newvar(std::move(f));
}

// `probe` is held by the test and by the ring; once the ring is freed the
// test's is its only holder.
bool freed(const varptr& probe) { return probe.unique(); }

// An object with a method (which names the object: a ring) and `probe`.
varptr objectholding(const varptr& probe) {
    NameTable members;
    members.set(intern("m"), method());
    members.set(intern("p"), probe);
    return makeobject(members);
}

TEST(Cycles, ObjectAndMethodRing) {
    varptr probe = newvar(mkint(7));
    objectholding(probe);
    gc::collect();
    EXPECT_TRUE(freed(probe));
}

// A member bound while the members are shared puts a new layer over them;
// the ring is freed even when that layer is the last part of it let go of.
TEST(Cycles, RingLetGoOfThroughARebindingsLayer) {
    varptr probe = newvar(mkint(7));
    {
        varptr object = objectholding(probe);
        NameTable before = object->attributes;                  // shared
        object->attributes.set(intern("q"), newvar(mkint(1)));  // a layer over them
        NameTable after = object->attributes;
        object.reset();
        before.clear();
        gc::collect();  // the ring is still held through `after`
        EXPECT_FALSE(freed(probe));
    }
    gc::collect();
    EXPECT_TRUE(freed(probe));
}

// The members were bound in layers before they became an object's; the ring
// is freed even when a lower layer is the last part of it let go of.
TEST(Cycles, RingLetGoOfThroughALowerLayer) {
    varptr probe = newvar(mkint(7));
    {
        NameTable base;
        base.set(intern("m"), method());
        NameTable lower = base;  // shares the layer holding the method
        NameTable members = base;
        base.clear();
        members.set(intern("p"), probe);  // a layer over it
        varptr object = makeobject(members);
        members.clear();
        object.reset();
        gc::collect();  // the ring is still held through `lower`
        EXPECT_FALSE(freed(probe));
    }
    gc::collect();
    EXPECT_TRUE(freed(probe));
}

// A list made to hold itself through an element.
TEST(Cycles, ListHoldingItself) {
    varptr probe = newvar(mkint(7));
    {
        varptr element = newvar(mkint(1));
        variable l;
        l.type = Tag::list;
        l.listvalue = {element, probe};
        varptr list = newvar(std::move(l));
        *element = *list;  // the element now holds a list holding the element
    }
    gc::collect();
    EXPECT_TRUE(freed(probe));
}

varptr listof(std::vector<varptr> elements) {
    variable l;
    l.type = Tag::list;
    l.listvalue = std::move(elements);
    return newvar(std::move(l));
}

// A list that grows by a small list every round, and that a second holder
// lets go of every round, as happens to a list kept through a loop: it is a
// candidate at every collection, and so is each small list. Run when due, as
// the executor runs them, the collections walk a few records per record
// made over the whole run, not the whole list at every batch of candidates;
// and the rings made meanwhile are freed along the way.
TEST(Cycles, WalksStayInProportionToTheRecordsMade) {
    gc::collect();
    varptr probe = newvar(mkint(7));
    varptr big = listof({});
    const uint32_t rounds = 200000, rings = rounds / 16;
    size_t made = 0, walked = 0;  // over the collections run when due
    for (uint32_t i = 0; i < rounds; ++i) {
        varptr small = listof({newvar(mkint(i))});
        big->listvalue.push_back(small);
        varptr second = big;
        second.reset();
        small.reset();
        if (i % 16 == 0) objectholding(probe);
        if (gc::due()) {
            made += gc::g_made;
            walked += gc::collect();
        }
    }
    EXPECT_LE(walked, 4 * made) << made << " made";
    EXPECT_LT(probe->refs_ - 1, rings / 2);  // rings waiting still
    gc::collect();
    EXPECT_TRUE(freed(probe));
}

// Rings a few records each, every one holding a text of 1 MiB: far too few
// records, and candidates, for the records made to make a collection due.
// The bytes they hold do, once the heap has grown by as much as the last
// collection kept (here the floor of 16 MiB), so only so many such rings
// wait at a time, and a long run of them holds steady memory.
TEST(Cycles, RingsHoldingLargeTextsAreFreedByTheBytesTheyHold) {
    gc::collect();
    varptr probe = newvar(mkint(7));
    const std::string text(size_t(1) << 20, 'x');
    uint32_t most = 0;  // rings waiting at a time
    for (int i = 0; i < 100 && most <= 40; ++i) {
        varptr object = objectholding(probe);
        object->attributes.set(intern("t"), newvar(mkstring(text)));
        object.reset();
        if (gc::due()) gc::collect();
        most = std::max(most, probe->refs_ - 1);
    }
    EXPECT_LE(most, 40u);
    gc::collect();
    EXPECT_TRUE(freed(probe));
}

}  // namespace
}  // namespace morv
