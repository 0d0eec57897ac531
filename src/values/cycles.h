// The cycle collector. Reference counting frees every record that nothing
// refers to, except records that refer to each other in a ring: an object and
// its methods (each method names its object), a class and its methods, a list
// that holds itself. When a holder lets go of an object, a member table or a
// method while others still hold it, the record is remembered; now and then
// the remembered records are examined by trial deletion (subtract the
// references from inside the group; whatever is left at zero is referred to
// only from inside) and such rings are freed.
//
// A collection walks everything the candidates reach, which can be most of
// the live heap (a long list that is itself a candidate again and again).
// So a collection waits, besides for its batch of candidates, until the
// program has made half as many records and table layers as the last
// collection walked and kept. Over a whole run the walks then take a bounded
// number of steps per record made, and rings that nothing holds any more
// wait for no more than that many records made (or the batch): in a long
// loop memory stays within a fixed factor of what is live.
#pragma once

#include <cstddef>

namespace morv::gc {

extern size_t g_candidates;  // records and layers remembered since the last collection
extern size_t g_made;        // records and layers made since the last collection
extern size_t g_pause;       // how many must be made before the next one

// Counts one record or table layer made.
inline void made() noexcept { ++g_made; }

// True when enough candidates have gathered to be worth a collection, and
// enough has been made since the last one to pay for walking again what it
// kept.
inline bool due() noexcept { return g_candidates >= 2048 && g_made >= g_pause; }
// Frees the rings found among the candidates. Run only where no record is
// held by a plain pointer alone: between statements. Returns the number of
// records and layers the trial walked.
size_t collect();

}  // namespace morv::gc
