// Region search: the region set with its crossing queries, the closed-loop
// tracer, and the searches that turn the prepared segments into regions.
//
// The region set is the drawing's regions (each region an outer loop with its islands)
// and text_box_loops (one loop per text). Loops are closed lists of LDATA
// copies in path order, counter-clockwise, the inside on the left.
#pragma once

#include <vector>

#include "kernel/geometry.h"
#include "stages/regions/working_index.h"
#include "base/bounds.h"
#include "model/store.h"

// --- outline material ---

// Cuts off the pieces of the list's segments that lie on no closed path:
// the bridges of the graph whose nodes are the places where segments meet
// (ends within the tolerance, and every contact the contact classification
// finds) and whose edges are the pieces between them. A segment left whole
// is not touched; one left in part keeps its record for its first remaining
// run, in its own direction, with a copy after it for each further run; one
// left with nothing is freed. With an index, a list whose segments' ends
// alone close every segment is known to keep all of it, and its contacts
// are not worked out. Returns whether anything was cut off: the
// list's index, made fresh for the list, is then stale and must be made
// again.
bool drop_open_pieces(WorkingList list);

// --- region set and crossing queries ---

// Where a query segment meets a boundary segment.
struct Crossing {
    double x, y;              // the crossing with the boundary segment
    double dist;              // distance from the query's start point: the sort key
    double exact_x, exact_y;  // x, y, or on the true arc when the boundary is a chord
    const LDATA* edge;        // the boundary segment met
    // The loop edge joined to `edge` across a gap within the tolerance,
    // where the query meets edge at that joint and would meet the other
    // within the tolerance beyond its end there; or null. A line through a
    // corner meets both edges of it; one by a loose joint may meet one
    // only, and the other then counts as met too.
    const LDATA* joined;
};

// The crossings of one query, ascending by dist: count entries, as many as
// the query has (crossing_entries gives them). The first crossings_held are
// kept in the record itself: most queries find a few, and hatch generation
// makes one after another. A query that finds more moves them all to the
// vector, which then grows with the query.
constexpr int crossings_held = 50;
struct CrossingTable {
    int count = 0;
    Crossing held[crossings_held];
    std::vector<Crossing> more;  // every entry, once they outgrow held
};

// The table's entries, 0 .. count - 1, in one array.
inline Crossing* crossing_entries(CrossingTable& table) {
    return table.more.empty() ? table.held : table.more.data();
}
inline const Crossing* crossing_entries(const CrossingTable& table) {
    return table.more.empty() ? table.held : table.more.data();
}

// Sorts the entries 0 .. count - 1 of a table ascending by dist. Entries of
// equal distance come in a fixed order: the distances are sorted on their
// own, then each place in turn swaps with the first entry from it on that
// has its distance (sort_crossings_plain, which the reference build runs).
void sort_crossings(Crossing* table, int count);
void sort_crossings_plain(Crossing* table, int count);

// Pushes a new region {number, loop, no islands} at the front of the drawing's regions.
GRP* add_region(Drawing& drawing, int number, LDATA* loop);

// Pushes the loop at the front of the region's islands.
void add_island(RecordPools& pools, GRP* region, LDATA* loop);

// Moves the drawing's text boxes into its text_box_loops, one loop per text (the sides that
// share a group number), and empties the text boxes.
void group_text_boxes(Drawing& drawing);

// Every contact of the query with a segment of the list (marks ignored),
// sorted by dist; entries of equal dist keep the order of the list.
CrossingTable collect_crossings(WorkingList list, const LDATA* query);

// All crossings of the query with every region outer loop, island and text
// box, ascending by dist; returns the number of valid entries. A contact
// beyond the end of a loop edge is left out where the edge joins the next
// (or previous) one and the query meets that one within its own ends.
CrossingTable collect_all_crossings(const GRP* regions, const IRP* text_boxes, const LDATA* query,
                                    double tolerance);

struct BoundaryIndex;

// What collect_all_crossings gives, asking only the edges that the index
// finds near the query.
CrossingTable collect_crossings_near(const BoundaryIndex& index, const LDATA* query);

// The same from the candidates edges_near_segment gave for the query (ids
// of index.edges, ascending); a caller that asks the index first can skip a
// query that has none, since its table would be empty.
CrossingTable collect_crossings_among(const BoundaryIndex& index, const LDATA* query,
                                      const std::vector<int>& near);

// Splits every arc of the list at every boundary of the regions (outer loops
// and islands) and at every text box, so that each part lies wholly inside or
// wholly outside.
void split_arcs_at_loops(RecordPools& pools, double tolerance, CDATA*& arcs, const GRP* regions, const IRP* text_boxes);

// The point halfway along the arc's angle range.
void arc_mid_point(const CDATA* arc, double& x, double& y);
// The point at the fraction of the arc's angle range from its start.
void arc_point_along(const CDATA* arc, double fraction, double& x, double& y);

// Pushes a work cell for item at the front of the list; null (no message)
// when memory runs out.
work_cell* push_cell(RecordPools& pools, work_cell*& head, void* item);

// --- closed-loop tracer ---

// Turn rule of the tracer: left keeps the smallest face on the left of the
// path, right follows the outer contour.
enum class Turn { left, right };

// The free segments known not to lead back to the loop start, sorted, when
// known.
struct CutOff {
    bool known = false;
    std::vector<const LDATA*> segments;
};

// One trace of a closed loop, made by start_trace and handed to trace_loop:
// where it starts and must close, and what it keeps while it runs.
struct Trace {
    LDATA* start = nullptr;            // the segment it starts from
    double start_x = 0, start_y = 0;  // the loop start point, where the loop must close
    int depth = 0;                     // levels open
    int steps = 0;                     // candidates taken since the start
    // The segments that cannot lead back to the loop start: for the whole
    // trace, and for the path as it is now.
    CutOff whole_trace, for_path;
    // Segments visited by the scans of this trace and the number at the time
    // the cut-off segments were last worked out; the length of the list at
    // the last scan.
    long long visits = 0;
    long long visits_at_grouping = 0;
    long long list_length = 0;
};

// A trace from s, which begins at the loop start point (x, y): no level
// open, no step taken, nothing known to be cut off.
Trace start_trace(LDATA* s, double x, double y);

// Traces one closed loop from the trace's start segment through the list,
// cutting segments at crossings as it goes. On success pushes the loop's
// copies, start segment first, on loop and returns true; otherwise returns
// false with the marks restored and the cuts kept.
bool trace_loop(WorkingList list, Trace& trace, Turn turn, LDATA*& loop);

// Makes current end at its first contact with a free segment of the list and
// splits the segments crossed there; (ex, ey) is the new end point. Returns
// false, having changed nothing, when a work cell for a crossed segment
// cannot be allocated. Given the trace that current belongs to, the trace's
// start segment is not split where the new end point meets the loop start
// within the tolerance: the path closes there, and the start segment is
// the loop's first edge as a whole (split so near the start, it would keep
// a piece too short to be copied, and the loop would lose the rest).
bool cut_at_first_crossing(WorkingList list, LDATA* current, double& ex, double& ey,
                           const Trace* trace = nullptr);

// The candidate that continues the path after current by the turn rule, or
// null.
work_cell* choose_next_edge(work_cell* candidates, const LDATA* current, Turn turn);

// Where the rays of the search by points end: at x = 100000 (taken with the
// scale, so that it lies as far beyond a drawing at any scale), or, where
// the segments of the list reach that far (a drawing placed far from the
// origin, in site coordinates), as far again beyond the rightmost end, so
// that a point anywhere sees every segment to its right.
double ray_end_x(const LDATA* list, double tolerance);

// The nearest free segment crossed by the horizontal ray from (px, py) to
// x = end_x (ray_end_x), turned so that the point lies on its left; (hx, hy)
// the hit. A point beyond end_x looks back.
LDATA* ray_hit(WorkingList list, double px, double py, double end_x, double& hx, double& hy);

// Sets the loop start on s at its last contact before (hx, hy), splitting s
// there, and starts the trace from s there. Returns false when s has fewer
// than two contacts.
bool split_at_start(WorkingList list, LDATA* s, double hx, double hy, Trace& trace);

#ifdef HATCH_TEST_SEAMS
// Test seam: makes the nth allocation of the tracer's level storage from now
// on (counted from 1) fail; 0 switches the failure off. Each trace allocates
// its own storage, in blocks of 64 levels.
void fail_level_allocation(long nth);
#endif

// --- region search ---

// Point mode: one region per indicated point of the drawing. Returns the
// points that lie in no region, numbered from 1 in the order in which they
// were indicated (the reverse of the drawing's points), ascending.
std::vector<int> search_by_points(Drawing& drawing, double tolerance);

// Marks the segments of the drawing's lines that coincide with a region's outer loop.
void mark_region_edges(Drawing& drawing, double tolerance);

// The closed figures inside each region become its islands.
void search_islands(Drawing& drawing, double tolerance);
void search_islands_in(Drawing& drawing, double tolerance, GRP* region);

// Automatic mode: every figure of the drawing's lines yields its outer contour.
void search_all_regions(Drawing& drawing, double tolerance);

// A free segment with nothing on one side, turned so that side is on its
// right, or null.
LDATA* pick_outer_edge(WorkingList list);

// The probe from the segment's midpoint 100000 units along its right normal.
LDATA side_probe(const LDATA* e, double tolerance);

// Removes and frees the unmarked segments of the list whose midpoint lies
// inside the loop, all but `keep` (the search's start segment, which the
// search removes itself).
void drop_enclosed(const LDATA* loop, WorkingList list, const LDATA* keep = nullptr);
