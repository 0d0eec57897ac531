// The cycle collector. Reference counting frees every record that nothing
// refers to, except records that refer to each other in a ring: an object and
// its methods (each method names its object), a class and its methods, a list
// that holds itself. When a holder lets go of an object, a member table or a
// method while others still hold it, the record is remembered; now and then
// the remembered records are examined by trial deletion (subtract the
// references from inside the group; whatever is left at zero is referred to
// only from inside) and such rings are freed.
#pragma once

#include <cstddef>

namespace morv::gc {

extern size_t g_candidates;

// True when enough candidates have gathered to be worth a collection.
inline bool due() noexcept { return g_candidates >= 2048; }
// Frees the rings found among the candidates. Run only where no record is
// held by a plain pointer alone: between statements.
void collect();

}  // namespace morv::gc
