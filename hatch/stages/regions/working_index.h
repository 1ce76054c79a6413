// The index of a search's working list: the list of free segments that the
// region search cuts, walks and thins out, and a uniform grid over it that
// the search keeps up to date, so that each of its scans asks only for the
// segments near the place at hand instead of walking the whole list. The
// search asks the list (segments_near, segments_that_may_touch and the
// others below WorkingList), never the index: the list decides whether the
// index answers or the list is walked, and keeps the index's marks of the
// segments that may be free as it marks and frees them (set_marks).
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

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/pair_index.h"
#include "stages/regions/near_segments.h"
#include "model/store.h"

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
    // Per slot: the grown box it was last filed by, which holds the grown box
    // of the segment as it is now; unbounded for a segment filed everywhere.
    std::vector<Extent> filed;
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
    // What answer holds after a contact scan: every segment filed then whose
    // filed box meets `box`, in list order, when there were `slots` slots.
    // It stays true while segments are only pushed (the pieces filed since
    // come first in the list) or cut short (their filed cells stay), so a
    // scan near a place within the box is answered from it (see
    // segments_near_place); any other scan, and a segment unlinked or filed
    // beyond its old box, ends it.
    struct AnswerHeld {
        bool valid = false;
        Extent box{};
        size_t slots = 0;
    };
    AnswerHeld held;
    // The box the last contact scan asked for, while it holds for the
    // segments handed over (see filed_near).
    bool touch_asked = false;
    Extent touch_box{};
};

// The working list of a search: its head, and its index when it has one.
// Without an index every scan walks the list. The scans below are how the
// search asks the list for segments: they decide whether the index answers
// or the list is walked, and either way hand the segments over in list
// order.
struct WorkingList {
    WorkingList(LDATA*& list, RecordPools& record_pools, double coincidence, WorkingIndex* with = nullptr)
        : head(list), pools(record_pools), tolerance(coincidence), index(with) {}
    LDATA*& head;
    RecordPools& pools;  // where pieces and copies are made and freed ones go
    double tolerance;    // the coincidence tolerance of the drawing
    WorkingIndex* index;
};

// Makes the working list of a search over the list: indexed in `index`,
// which the list then uses, or (in the reference build) walked by every
// scan.
WorkingList working_list(LDATA*& list, RecordPools& pools, double tolerance, WorkingIndex& index);

// Files the list afresh in its index, if it has one, after the list has
// been changed other than through the operations below.
void renew_index(WorkingList list);

// The number of segments in the list.
long long list_length(WorkingList list);

// The smallest extent that holds the segments of the list as it was made.
Extent list_extent(WorkingList list);

// The segments whose box, grown by the index's margins, may meet the box:
// at least every segment that has a point in it.
NearSegments segments_near(WorkingList list, const Extent& box);

// The same for the box around a place, which may take in more segments:
// after a contact scan about a segment, a place within that scan's box is
// answered from its answer and the pieces pushed since.
NearSegments segments_near_place(WorkingList list, const Extent& box);

// The segments s for which contact_possible(s, query) may hold, and every
// segment within twice the tolerance of the query (which a trace's level
// needs; see gather_candidates).
NearSegments segments_that_may_touch(WorkingList list, const LDATA* query);

// Whether the segment, handed over by the last segments_that_may_touch,
// may meet its query: false only when the segment's filed box misses the
// box asked for. The two boxes are grown by the margins of their segments
// (see the top of this file), so a segment that comes within the margin
// contact_possible allows for the pair, or within twice the tolerance,
// meets it; the cells only answered for the boxes more coarsely. True
// without an index, and when the scan walked the list.
inline bool filed_near(WorkingList list, const LDATA* s) {
    if (!list.index || !list.index->touch_asked) return true;
    const Extent& f = list.index->filed[s->work_slot];
    const Extent& b = list.index->touch_box;
    return !(f.max_x < b.min_x || b.max_x < f.min_x || f.max_y < b.min_y || b.max_y < f.min_y);
}

// Whether a scan should work out the contact of the two segments: whether
// contact_possible admits them, in the reference build always.
inline bool worth_classifying(const LDATA* a, const LDATA* b, double tolerance) {
    return reference_loops || contact_possible(a, b, tolerance);
}

// The segments a probe of pick_outer_edge may touch, and perhaps others,
// in no particular order, from the index's answer; false when the index has
// no answer to give, or, with few_cells_only, when the answer would take
// the segments of many cells along the probe's line.
bool probe_answer(WorkingList list, const LDATA* probe, NearSegments& near, bool few_cells_only);

// Hands the segments along the probe's path that classify_junction may
// find a contact with, less those on a found loop, to meets, until it
// returns true; not_narrowed when the index cannot walk the path (see
// find_junction).
PathWalk probe_path(WorkingList list, const LDATA* probe, const std::function<bool(const LDATA*)>& meets);

// Whether meets holds for some segment of the list that a probe of
// pick_outer_edge may touch; segments are asked in no particular order, as
// many as it takes. Segments on a found loop (mark_lo) may be left out:
// meets must not hold for them, as they block no probe.
template <typename Meets>
bool probe_meets_any(WorkingList list, const LDATA* probe, Meets meets) {
    NearSegments near(list.head);
    // The segments under the few cells along the probe's line at once; for
    // a line across many cells, or a slanted probe (contact_possible admits
    // every segment then), a walk along its path past the segments on found
    // loops and the stretches that hold no others.
    if (probe_answer(list, probe, near, true)) return std::any_of(near.begin(), near.end(), meets);
    const PathWalk walk = probe_path(list, probe, meets);
    if (walk != PathWalk::not_narrowed) return walk == PathWalk::stopped;
    if (probe_answer(list, probe, near, false)) return std::any_of(near.begin(), near.end(), meets);
    const NearSegments all(list.head);
    return std::any_of(all.begin(), all.end(), meets);
}

// The next segment free of marks after `after` (null: from the head), in
// list order, or null. Pieces pushed meanwhile go in at the head, before
// the walk, and are not visited.
LDATA* next_free_segment(WorkingList list, const LDATA* after);

// The first segment free of marks, in list order, for which wanted holds;
// null when none does.
template <typename Wanted>
LDATA* first_free_segment(WorkingList list, Wanted wanted) {
    for (LDATA* e = next_free_segment(list, nullptr); e; e = next_free_segment(list, e))
        if (wanted(e)) return e;
    return nullptr;
}

// Notes that the segment has been freed of its marks (see set_marks).
void note_free(WorkingIndex& index, const LDATA* s);

// Notes that the segment has come onto a found loop (mark_lo set), or has
// left it: the walks of the probes pass by the segments on found loops.
void note_on_loop(WorkingIndex& index, const LDATA* s, bool on_loop);

// Gives the segment the marks; those of a segment freed of them are noted
// for next_free_segment, and those that come onto a found loop or leave it
// for the probes. Inline: a trace sets and clears marks at every step.
inline void set_marks(WorkingList list, LDATA* s, unsigned lo, unsigned hi) {
    if (list.index && (lo != 0) != (s->mark_lo != 0)) note_on_loop(*list.index, s, lo != 0);
    s->mark_lo = lo;
    s->mark_hi = hi;
    // A segment marked keeps its bit: next_free_segment drops it there.
    if (list.index && !lo && !hi) note_free(*list.index, s);
}

// Frees the segment of both marks.
inline void clear_marks(WorkingList list, LDATA* s) { set_marks(list, s, 0, 0); }

// What a walk over the pairs of a list that may touch keeps from one
// segment to the next.
struct TouchingPairs {
    std::vector<int> later;     // the places of the last answer
    std::vector<double> reach;  // per place: see later_places_that_may_touch
};

// The places after a of the segments that may touch the one at place a,
// ascending, to pairs.later; false, with it empty, when every later
// segment is one. With an index, those among the contact candidates of the
// segment (they hold every segment with which the classification can find
// a contact, and every one within twice the tolerance) for which
// contact_possible holds or whose box comes within twice the tolerance of
// its box: the others can neither meet it nor have an end at one of its
// ends. segments holds the list in order, and the index (if any) is fresh,
// so that a slot is a place. Lets an interruption in first.
bool later_places_that_may_touch(WorkingList list, const std::vector<const LDATA*>& segments, int a,
                                 TouchingPairs& pairs);

// Hands every pair (a, b) of the list's segments, a before b, that may
// touch to visit, each once, as their places in the list, in ascending
// order of a and then b: with an index, those of
// later_places_that_may_touch; without one, every pair.
template <typename Visit>
void visit_pairs_that_may_touch(WorkingList list, const std::vector<const LDATA*>& segments, Visit visit) {
    const int count = static_cast<int>(segments.size());
    TouchingPairs pairs;
    for (int a = 0; a < count; a++) {
        if (later_places_that_may_touch(list, segments, a, pairs)) {
            for (int b : pairs.later) visit(a, b);
            continue;
        }
        for (int b = a + 1; b < count; b++) visit(a, b);
    }
}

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

// --- the index itself, which the scans above ask ---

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
// in the kept answer while nothing has changed. In no particular order, for
// a scan whose outcome neither the other segments nor the order can change
// (it tests each candidate exactly, and asks whether any one blocks).
bool probe_candidates(WorkingIndex& index, const LDATA* probe, std::vector<LDATA*>& near,
                      bool few_cells_only = false);

// Hands the segments s for which classify_junction(s, query) can find a
// contact to meets, in no particular order, until it returns true; for a
// query so long that contact_possible admits every segment (the probes of
// pick_outer_edge). Segments on a found loop (mark_lo) are left out, and
// so are the unlinked ones. not_narrowed, having handed over nothing, when
// every segment is a candidate.
PathWalk find_junction(WorkingIndex& index, const LDATA* query, const std::function<bool(const LDATA*)>& meets);
