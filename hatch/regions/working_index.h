// The index of a search's working list: the list of free segments that the
// region search cuts, walks and thins out, and a uniform grid over it that
// the search keeps up to date, so that each of its scans asks only for the
// segments near the place at hand instead of walking the whole list.
//
// The search changes its list in three ways only: a piece is pushed at the
// head (insert_piece), a segment is cut or turned round in place (refile),
// and a segment is unlinked and freed (remove_segment). Unlinking keeps the
// order of the others, so a segment's place in the list follows from its
// slot (see WorkingIndex), and candidates sorted by it come in list order:
// the scans visit them in the order of the plain walk.
//
// A segment is filed under the cells of its box grown by twice its contact
// margin (the margin contact_possible allows for a pair with it), so that a
// query grown by the other segment's margin finds every segment that
// contact_possible admits; a segment with no finite margin, or shorter than
// axis_shortcut on both axes, is filed everywhere. A segment cut keeps its
// old cells, which only adds candidates, and is filed again where its new
// box goes beyond its old one.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/pair_index.h"
#include "store/store.h"

// The larger and the smaller of two values, as std::fmax and std::fmin give
// them (a NaN gives way to the other value; of two equal values the second),
// without a call into the maths library: the scans ask for them per segment.
inline double larger(double a, double b) { return a > b || b != b ? a : b; }
inline double smaller(double a, double b) { return a < b || b != b ? a : b; }

// Slots are numbered as segments are filed: the first list from 0 at its
// head, then each piece pushed. List order is therefore the pieces from the
// last pushed to the first, then the first list's segments in slot order.
//
// A segment's slot is kept in the segment itself (LDATA::work_slot). That
// is sound because a segment lies in one list at a time, and no list of
// the search is indexed twice at once: automatic search and point search
// index line_list one after the other, each with an index that ends with
// it, and the island search indexes copies of its own, made after the
// region search has ended.
struct WorkingIndex {
    PairGrid grid;  // the slots' grown boxes (see the top of this file)
    int first_count = 0;            // slots of the first list
    std::vector<LDATA*> segments;   // per slot: its segment, null once unlinked
    std::vector<int> previous;      // per slot: the slot before it in the list, -1 at the head
    std::vector<char> everywhere;   // per slot: filed so that every query returns it
    double tolerance = 0;  // the coincidence tolerance the contact queries reach by
    long long length = 0;  // segments in the list
    Extent bounds{};       // the smallest extent that holds the first list's segments
    Extent extent{};       // holds every box filed under cells
    double longest = 0;    // 1.5 times the longer side of any box filed under cells
    bool has_extent = false;
    // Per slot, a bit set while its segment may be free of marks: every
    // segment without marks has it (pick_outer_edge clears those it finds
    // marked).
    std::vector<uint64_t> maybe_unmarked;
    // The words of maybe_unmarked below lowest_word and above highest_word
    // hold no set bit, so that a walk from the head does not look at the
    // words emptied by the searches before it again.
    int lowest_word = 0, highest_word = -1;
    std::vector<int> found;  // scratch of the queries
    // Counts the changes of the list and its grid (a segment filed, filed
    // again or unlinked): an answer made at the same count is still the
    // answer.
    unsigned long long changes = 0;
    // The answer to the last contact query about a segment of the list,
    // asked for the cells around its box: a scan often asks about the same
    // segment again, unchanged (cutting it, collecting its crossings, the
    // first level of a trace from it), or about another one within the same
    // cells (the next side of a small loop).
    struct LastContact {
        bool kept = false;
        const LDATA* query = nullptr;  // the segment of the list asked about, if one was
        Extent box{};                  // the box asked for
        unsigned long long changes = 0;
        std::vector<LDATA*> answer;
    };
    LastContact last_contact;
    // The answer for the whole line through the last probe, for the probe
    // the other way from the same point (see probe_candidates).
    struct LastLine {
        bool kept = false;
        Extent box{};
        unsigned long long changes = 0;
        std::vector<LDATA*> answer;
    };
    LastLine last_line;
    // The answer of a scan's query, kept from one scan to the next so that
    // a scan does not make a vector of its own; a scan holds it only while
    // it asks nothing else of the index.
    std::vector<LDATA*> answer;
};

// The working list of a search: its head, and its index when it has one.
// Without an index every scan walks the list.
struct WorkingList {
    WorkingList(LDATA*& list, RecordPools& record_pools, double coincidence, WorkingIndex* with = nullptr)
        : head(list), pools(record_pools), tolerance(coincidence), index(with) {}
    LDATA*& head;
    RecordPools& pools;  // where pieces and copies are made and freed ones go
    double tolerance;    // the coincidence tolerance of the drawing
    WorkingIndex* index;
};

// Files every segment of the list in a fresh index, whose contact queries
// reach as far as the coincidence tolerance asks.
void build_working_index(WorkingIndex& index, LDATA* list, double tolerance);

// Pushes a copy of the segment at the head of the list, as insert_copy does,
// and files it; null when the copy is refused for zero length.
LDATA* insert_piece(WorkingList list, const LDATA* segment);

// Files the segment again after its ends have moved; before is the segment
// as it was.
void refile(WorkingList list, LDATA* s, const LDATA& before);

// Unlinks the segment from the list and frees it, after taking it out of
// the index.
void remove_segment(WorkingList list, LDATA* s);

// Notes that the segment's marks have been cleared.
void note_unmarked(WorkingList list, LDATA* s);

// The slot of the first segment in list order after the one in slot
// `after` (-1: from the head) that may be free of marks, or -1; the
// segments passed over have marks.
int next_maybe_unmarked(WorkingIndex& index, int after);

// Drops the slot from the segments that may be free of marks.
void clear_maybe_unmarked(WorkingIndex& index, int slot);

// The segments whose filed boxes meet the box, in list order; false when the
// index cannot narrow the box down (then every segment is a candidate).
bool segments_near(WorkingIndex& index, const Extent& box, std::vector<LDATA*>& near);

// The segments for which contact_possible(s, query) may hold, in list
// order, and every segment within twice the tolerance of the query (which a
// trace's level needs; see gather_candidates); false when every segment is
// a candidate. The box asked about goes to asked when given: the answer
// holds every segment whose filed box meets it.
bool contact_candidates(WorkingIndex& index, const LDATA* query, std::vector<LDATA*>& near,
                        Extent* asked = nullptr);

// contact_candidates for a probe of pick_outer_edge, but the answer may
// hold other segments as well: those near the probe the other way from its
// start, which is asked about next when this one is blocked, and found then
// in the kept answer while nothing has changed. For a scan whose outcome the
// other segments cannot change (it tests each candidate exactly, and in no
// particular order).
bool probe_candidates(WorkingIndex& index, const LDATA* probe, std::vector<LDATA*>& near);

// Hands the segments s for which classify_junction(s, query) can find a
// contact to meets, in no particular order, until it returns true; for a
// query so long that contact_possible admits every segment (the probes of
// pick_outer_edge). not_narrowed, having handed over nothing, when every
// segment is a candidate.
PathWalk find_junction(WorkingIndex& index, const LDATA* query, const std::function<bool(const LDATA*)>& meets);
