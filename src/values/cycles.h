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
//
// Records are not all the memory a ring holds: a ring of a few records can
// hold a text of a megabyte. So a collection is also due, with any
// candidate at all, once the bytes held from the allocator (texts, byte
// strings, element arrays, table slots) have grown since the last
// collection by as much as that collection kept, and by at least
// kHeapFloor. What it kept is the bytes held after it plus the records it
// walked and kept, at their size: records come from pools that the count
// does not see. Dead rings then hold at most about as much memory as is
// live (or the floor), and a walk is followed by a wait of as many bytes
// allocated as the records it walked take.
#pragma once

#include <atomic>
#include <cstddef>

namespace morv::gc {

extern size_t g_candidates;  // records and layers remembered since the last collection
extern size_t g_made;        // records and layers made since the last collection

// What the next collection waits for: this many candidates, and this many
// records and layers made. Atomic because the allocator, on whatever thread
// it runs, lowers both to the least once the heap reaches g_heapdue.
extern std::atomic<size_t> g_batch;
extern std::atomic<size_t> g_pause;
constexpr size_t kBatch = 2048;

// Bytes held from the allocator through operator new (heapsize.cpp), and
// the count at which the next collection is due by bytes.
extern std::atomic<size_t> g_heap;
extern std::atomic<size_t> g_heapdue;
constexpr size_t kHeapFloor = size_t(16) << 20;

// Counts one record or table layer made.
inline void made() noexcept { ++g_made; }

// The allocator's cue: the heap has reached g_heapdue. The next collection
// waits for one candidate and nothing made.
void heapgrown() noexcept;

// True when enough candidates have gathered to be worth a collection, and
// enough has been made since the last one to pay for walking again what it
// kept, or the heap has grown by as much as the last collection kept and
// there is a candidate at all.
inline bool due() noexcept {
    return g_candidates >= g_batch.load(std::memory_order_relaxed) &&
           g_made >= g_pause.load(std::memory_order_relaxed);
}
// Frees the rings found among the candidates. Run only where no record is
// held by a plain pointer alone: between statements. Returns the number of
// records and layers the trial walked.
size_t collect();

}  // namespace morv::gc
