// The index of a search's working list: the list of free segments that the
// region search cuts, walks and thins out, and a uniform grid over it that
// the search keeps up to date, so that each of its scans asks only for the
// segments near the place at hand instead of walking the whole list.
//
// The search changes its list in three ways only: a piece is pushed at the
// head (insert_piece), a segment is cut or turned round in place (refile),
// and a segment is unlinked and freed (remove_segment). Each slot of the
// index keeps its segment's place in the list as an order key: the first
// list is numbered from 0 at its head, and every piece pushed later takes a
// key below all others. Sorting candidates by key therefore gives them in
// list order, and the scans visit them in the order of the plain walk.
//
// A segment is filed under the cells of its box grown by twice its contact
// margin (the margin contact_possible allows for a pair with it), so that a
// query grown by the other segment's margin finds every segment that
// contact_possible admits; a segment with no finite margin, or shorter than
// axis_shortcut on both axes, is filed everywhere. A segment filed again
// after a cut keeps its old cells as well, which only adds candidates.
#pragma once

#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "geometry/pair_index.h"
#include "store/store.h"

struct WorkingIndex {
    PairGrid grid;
    std::vector<LDATA*> segments;   // per slot: its segment, null once unlinked
    std::vector<long long> order;   // per slot: the order key (smaller is nearer the head)
    std::vector<int> previous;      // per slot: the slot before it in the list, -1 at the head
    std::unordered_map<const LDATA*, int> slots;
    long long front = 0;   // the key of the last piece pushed at the head
    long long length = 0;  // segments in the list
    Extent extent{};       // holds every box filed under cells
    bool has_extent = false;
    // Slots whose segment may be free of marks, by order key: every segment
    // without marks is here (pick_outer_edge drops those it finds marked).
    std::set<std::pair<long long, int>> maybe_unmarked;
    std::vector<int> found;  // scratch of the queries
};

// The working list of a search: its head, and its index when it has one.
// Without an index every scan walks the list.
struct WorkingList {
    WorkingList(LDATA*& list, WorkingIndex* with = nullptr) : head(list), index(with) {}
    LDATA*& head;
    WorkingIndex* index;
};

// Files every segment of the list in a fresh index.
void build_working_index(WorkingIndex& index, LDATA* list);

// Pushes a copy of the segment at the head of the list, as insert_copy does,
// and files it; null when the copy is refused for zero length.
LDATA* insert_piece(WorkingList list, const LDATA* segment);

// Files the segment again after its ends have moved.
void refile(WorkingList list, LDATA* s);

// Unlinks the segment from the list and frees it, after taking it out of
// the index.
void remove_segment(WorkingList list, LDATA* s);

// Notes that the segment's marks have been cleared.
void note_unmarked(WorkingList list, LDATA* s);

// The segments whose filed boxes meet the box, in list order; false when the
// index cannot narrow the box down (then every segment is a candidate).
bool segments_near(WorkingIndex& index, const Extent& box, std::vector<LDATA*>& near);

// The segments for which contact_possible(s, query) may hold, in list
// order; false when every segment is a candidate.
bool contact_candidates(WorkingIndex& index, const LDATA* query, std::vector<LDATA*>& near);
