// The cycle collector: rings of objects, methods, member tables and lists
// that nothing outside holds any more are freed, whatever order their
// holders let go in.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace morv
