// The region set: regions with their islands, the text box loops, and the
// crossing queries that hatch generation and the tracer ask of them.
//
// A crossing query runs in two separable stages: gathering the contacts of
// the query with the segments of one loop into the query's table, and
// sorting the table along the query. Neither allocates anything for a query
// whose contacts fit the table's record, so they can run in the inner loops
// of hatch generation.
#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/reference.h"
#include "stages/preparation/preparation.h"
#include "stages/regions/boundary_index.h"
#include "stages/regions/regions.h"
#include "stages/regions/working_index.h"


namespace {

// Which side of the chord's line the point lies on: the sign of the cross
// product of the chord's direction and the point seen from its start.
double side_of_chord(const LDATA* chord, double x, double y) {
    return (chord->x2 - chord->x1) * (y - chord->y1) - (chord->y2 - chord->y1) * (x - chord->x1);
}

// Whether the point lies in the cap that the chord cuts off the ellipse: on
// the other side of the chord's line than the centre. A line that crosses a
// chord leaves the cap through the chord's own piece of the arc, so of the
// line's two points on the ellipse, the one in the cap is that piece's.
bool in_chord_cap(const LDATA* chord, const CDATA* a, double x, double y) {
    const double centre = side_of_chord(chord, a->cx, a->cy);
    const double point = side_of_chord(chord, x, y);
    return (centre > 0 && point < 0) || (centre < 0 && point > 0);
}

// The crossing of q's line with the chord n's piece of the true arc: of the
// line's two points on the ellipse (which come out even when the line misses
// it), the one in the chord's cap when exactly one lies there, else the one
// nearer to the chord crossing (cx0, cy0). The nearer point alone can belong
// to a neighbouring chord's piece: a long flat arc bulges far from its
// chords, and a line across it may meet one chord nearer to the arc's other
// crossing than to its own. The two points of the line and ellipse asked for
// last are kept in meeting.
void exact_arc_crossing(double cx0, double cy0, const LDATA* q, const LDATA* n, const CDATA* a, double tolerance,
                        EllipseMeeting& meeting, double& ex, double& ey) {
    LDATA local;
    line_ellipse_points_in_drawing(q, a, meeting, local);
    const bool cap1 = in_chord_cap(n, a, local.x1, local.y1);
    const bool cap2 = in_chord_cap(n, a, local.x2, local.y2);
    if (cap1 != cap2) {
        ex = cap1 ? local.x1 : local.x2;
        ey = cap1 ? local.y1 : local.y2;
    } else if (distance(cx0, cy0, local.x1, local.y1, tolerance) < distance(cx0, cy0, local.x2, local.y2, tolerance)) {
        ex = local.x1;
        ey = local.y1;
    } else {
        ex = local.x2;
        ey = local.y2;
    }
    // A flat ellipse (flatness 0, or so small that the equation overflows) is
    // a straight segment, and its chords lie on it: the chord's crossing is
    // the exact point there, where the equation divides by zero.
    if (!std::isfinite(ex) || !std::isfinite(ey)) {
        ex = cx0;
        ey = cy0;
    }
}

// A new entry at the end of the table: in the record while there is room,
// else in the vector, which takes the record's entries first.
Crossing& new_entry(CrossingTable& table) {
    if (table.count < crossings_held) return table.held[table.count++];
    if (table.more.empty()) table.more.assign(table.held, table.held + crossings_held);
    table.more.emplace_back();
    table.count++;
    return table.more.back();
}

// A new entry at the end of the table for the contact (x, y) of q with n,
// met at that very point: a gap's passage (gap_passage) names the edge
// before the gap.
Crossing& entry_at(CrossingTable& table, const LDATA* q, const LDATA* n, double x, double y, double tolerance) {
    Crossing& e = new_entry(table);
    e.x = e.exact_x = x;
    e.y = e.exact_y = y;
    e.dist = distance(q->x1, q->y1, e.x, e.y, tolerance);
    e.edge = n;
    e.joined = nullptr;
    return e;
}

// Adds the entry for the contact (x, y) that classify_junction found between
// q and the boundary segment n; meeting keeps the points of q's line on the
// ellipse of a chord for the next chord of that ellipse.
void record_crossing(CrossingTable& table, const LDATA* q, const LDATA* n, double x, double y,
                     double tolerance, EllipseMeeting& meeting) {
    Crossing& e = entry_at(table, q, n, x, y, tolerance);
    if (n->arc) exact_arc_crossing(e.x, e.y, q, n, n->arc, tolerance, meeting, e.exact_x, e.exact_y);
}

// The general steps of sort_crossings_plain, with room for count distances
// in sorted. Finding each place's entry walks the later entries: the count
// squared.
void place_by_distances(Crossing* table, int count, double* sorted) {
    for (int i = 0; i < count; i++) sorted[i] = table[i].dist;
    sort_values(sorted, count);
    for (int i = 0; i < count; i++) {
        for (int j = i; j < count; j++) {
            if (table[j].dist != sorted[i]) continue;
            Crossing swapped = table[i];
            table[i] = table[j];
            table[j] = swapped;
            break;
        }
    }
}

// place_by_distances for more entries than a table's record holds, with the
// distances in a vector; kept out of line, so that the short paths of
// sort_crossings_plain need no frame for the vector.
[[gnu::noinline]] void place_many_by_distances(Crossing* table, int count) {
    std::vector<double> sorted(count);
    place_by_distances(table, count, sorted.data());
}

void swap_entries(Crossing& a, Crossing& b) {
    Crossing swapped = a;
    a = b;
    b = swapped;
}

// What place_by_distances does, told without the sorted copy. Where no
// distance is NaN, the distances not placed yet are those of the entries at
// the place and after it, so the distance each place looks for is the least
// of them, and the entry it takes is the first of that distance at or after
// the place: each place swaps with the first least entry from it on. Below
// are three ways of finding that entry, for three shapes of table.

// Every place in turn finds its first least entry by a walk of the rest:
// the count squared, for few entries.
void select_by_walks(Crossing* table, int count) {
    for (int i = 0; i + 1 < count; i++) {
        int least = i;
        for (int j = i + 1; j < count; j++)
            if (table[j].dist < table[least].dist) least = j;
        if (least != i) swap_entries(table[i], table[least]);
    }
}

// The first least of the entries [0, count).
int first_least(const Crossing* table, int count) {
    int least = 0;
    for (int j = 1; j < count; j++)
        if (table[j].dist < table[least].dist) least = j;
    return least;
}

// Entries [0, sorted) ascending by dist, followed by a few more in any
// order (a loop's crossings added to a sorted table). A place of the sorted
// part holds the least of that part from it on, so it keeps its entry unless
// the least of the added ones is smaller still; then it takes that one (the
// first of it among the added places), and its own entry goes to that added
// place. The places up to the first whose distance exceeds the least added
// one keep their entries. Once the sorted part is placed, the added places
// are placed among themselves.
void merge_added(Crossing* table, int sorted, int count) {
    Crossing* added = table + sorted;
    const int added_count = count - sorted;
    int least = first_least(added, added_count);
    const double least_dist = added[least].dist;
    int i = static_cast<int>(std::upper_bound(table, table + sorted, least_dist,
                                              [](double d, const Crossing& c) { return d < c.dist; }) -
                             table);
    for (; i < sorted; i++) {
        if (!(added[least].dist < table[i].dist)) continue;
        swap_entries(table[i], added[least]);
        least = first_least(added, added_count);
    }
    select_by_walks(added, added_count);
}

// The same for any table: the places from the current one on are kept in a
// heap ordered by distance, then by place, whose top is the first least
// entry. The entry a place gives away goes to the place of the one it takes,
// where it is filed again; its old filing names a place already passed and
// is dropped when it comes to the top.
void select_by_heap(Crossing* table, int count) {
    struct Filing {
        double dist;
        int place;
    };
    // The order of a max-heap that has the least (dist, place) on top.
    auto later = [](const Filing& a, const Filing& b) {
        return b.dist < a.dist || (!(a.dist < b.dist) && b.place < a.place);
    };
    std::vector<Filing> heap;
    heap.reserve(2 * static_cast<size_t>(count));
    for (int j = 0; j < count; j++) heap.push_back(Filing{table[j].dist, j});
    std::make_heap(heap.begin(), heap.end(), later);
    for (int i = 0; i + 1 < count; i++) {
        Filing top;
        do {
            std::pop_heap(heap.begin(), heap.end(), later);
            top = heap.back();
            heap.pop_back();
        } while (top.place < i);
        if (top.place == i) continue;
        swap_entries(table[i], table[top.place]);
        heap.push_back(Filing{table[top.place].dist, top.place});
        std::push_heap(heap.begin(), heap.end(), later);
    }
}

// Tables up to this count are placed by walks when they have no sorted
// part to merge with.
constexpr int least_heap_count = 16;

// Added entries up to this count are merged with a sorted part by walks of
// the added ones.
constexpr int most_merged = 8;

// The fast form of sort_crossings: the order of sort_crossings_plain in
// about count log count steps, or in one pass for a few entries added to
// sorted ones. A table with a NaN distance takes the plain form: there no
// place takes an entry for a NaN of the sorted copy, which the choices above
// do not follow.
void sort_crossings_fast(Crossing* table, int count) {
    // Two entries (a line across one loop), as sort_crossings_plain takes them.
    if (count == 2 && table[0].dist == table[0].dist && table[1].dist == table[1].dist) {
        if (table[1].dist < table[0].dist) swap_entries(table[0], table[1]);
        return;
    }
    for (int i = 0; i < count; i++) {
        if (table[i].dist != table[i].dist) {
            sort_crossings_plain(table, count);
            return;
        }
    }
    // A table already in order keeps every entry in its place.
    int sorted = 1;
    while (sorted < count && !(table[sorted].dist < table[sorted - 1].dist)) sorted++;
    if (sorted == count) return;
    if (count - sorted <= most_merged)
        merge_added(table, sorted, count);
    else if (count <= least_heap_count)
        select_by_walks(table, count);
    else
        select_by_heap(table, count);
}

// The parameter of the point (x, y) projected on n as its two terms: the
// projection on n's direction and n's squared length.
struct Projection {
    double along, squared;
};

Projection projection_on(const LDATA* n, double x, double y) {
    double dx = n->x2 - n->x1, dy = n->y2 - n->y1;
    return {(x - n->x1) * dx + (y - n->y1) * dy, dx * dx + dy * dy};
}

// Parameter of the point (x, y) projected on n: 0 at its start, 1 at its end.
double parameter_on(const LDATA* n, double x, double y) {
    const Projection p = projection_on(n, x, y);
    return p.along / p.squared;
}

// Whether the query meets n between n's own ends (ends included).
bool meets_within(const LDATA* q, const LDATA* n, double tolerance) {
    const Contact<JunctionKind> contact = classify_junction(q, n, tolerance);
    if (contact.kind == JunctionKind::none) return false;
    double u = parameter_on(n, contact.x, contact.y);
    return 0 <= u && u <= 1;
}

// Whether the contact (x, y) of the query with the loop edge n lies beyond an
// end of n (classify_junction takes contacts up to the end distance beyond an
// end) where n joins its neighbour in the loop, and the query meets that
// neighbour within its own ends: the neighbour then counts the boundary
// there, and this second entry, up to that distance away from the first,
// would let a piece end short or
// split it. Beyond an end that joins nothing the contact bridges the gap.
bool beyond_joined_end(const LDATA* q, const LDATA* n, const LDATA* before, const LDATA* after,
                       double x, double y, double tolerance) {
    // A projection between 0 and the squared length gives a quotient between
    // 0 and 1 (rounding keeps a quotient of a number by a larger one at most
    // 1), so the contact lies within n: no division is needed to say so.
    const Projection p = projection_on(n, x, y);
    if (p.squared > 0 && 0 <= p.along && p.along <= p.squared) return false;
    double u = p.along / p.squared;
    if (u < 0)
        return points_equal(before->x2, n->x1, before->y2, n->y1, tolerance) && meets_within(q, before, tolerance);
    if (u > 1) return points_equal(n->x2, after->x1, n->y2, after->y1, tolerance) && meets_within(q, after, tolerance);
    return false;
}

// Whether the query's contact with the loop edge n, when it has one that
// counts (not left out beyond a joined end), lies at the joint (jx, jy): on
// the far side of n's end there (at_end) or of its start, or within the end
// distance of it.
bool counted_at_joint(const LDATA* q, const LDATA* n, const LDATA* before, const LDATA* after, double jx,
                      double jy, bool at_end, double tolerance) {
    const Contact<JunctionKind> contact = classify_junction(q, n, tolerance);
    if (contact.kind == JunctionKind::none) return false;
    if (beyond_joined_end(q, n, before, after, contact.x, contact.y, tolerance)) return false;
    const Projection p = projection_on(n, contact.x, contact.y);
    if (at_end ? p.along > p.squared : p.along < 0) return true;
    return distance(contact.x, contact.y, jx, jy, tolerance) <= scaled_bound(end_contact, tolerance);
}

// Whether the edge after n starts anywhere but at n's end: asked of every
// edge before gap_passage, which most loops, closed exactly, never need.
inline bool leaves_gap(const LDATA* n, const LDATA* after) { return n->x2 != after->x1 || n->y2 != after->y1; }

// A loop traced back to its start within the tolerance, or whose edges
// were taken as joined within it, can leave a gap between the end of an
// edge n and the start of the edge after it, up to the tolerance wide, while
// a contact counts only up to the end distance beyond an edge's end. A query
// that runs through the gap crosses the boundary there all the same: the
// stretches on either side lie on different sides of it, and the inside test
// closes the gap by a segment of its own. Gives that crossing (x, y) when the
// ends are joined (equal within the tolerance: a list whose next edge starts
// elsewhere is no path there), the query crosses the gap's segment strictly
// between them, and no contact with n or the edge after it already counts
// the passage at the joint.
bool gap_passage(const LDATA* q, const LDATA* before, const LDATA* n, const LDATA* after, const LDATA* beyond,
                 double tolerance, double& x, double& y) {
    LDATA across;
    if (!joined_gap(n, after, tolerance, across)) return false;
    const double rx = q->x2 - q->x1, ry = q->y2 - q->y1;
    const double ex = across.x2 - across.x1, ey = across.y2 - across.y1;
    const double d = rx * ey - ry * ex;
    if (!(d != 0)) return false;
    const double cx = across.x1 - q->x1, cy = across.y1 - q->y1;
    const double t = (cx * ey - cy * ex) / d;  // along the query
    const double s = (cx * ry - cy * rx) / d;  // along the gap
    if (!(0 <= t && t <= 1 && 0 < s && s < 1)) return false;
    if (counted_at_joint(q, n, before, after, across.x1, across.y1, true, tolerance) ||
        counted_at_joint(q, after, n, beyond, across.x2, across.y2, false, tolerance))
        return false;
    x = across.x1 + s * ex;
    y = across.y1 + s * ey;
    return true;
}

// Whether the query's line meets the line of m at most the tolerance beyond
// m's end (at_end) or start, or on m within the end distance of it.
bool meets_line_by_end(const LDATA* q, const LDATA* m, bool at_end, double tolerance) {
    const double rx = q->x2 - q->x1, ry = q->y2 - q->y1;
    const double mx = m->x2 - m->x1, my = m->y2 - m->y1;
    const double d = rx * my - ry * mx;
    if (!(d != 0)) return false;  // parallel: the query runs along m, if anywhere
    const double u = ((m->x1 - q->x1) * ry - (m->y1 - q->y1) * rx) / d;  // along m
    const double x = m->x1 + u * mx, y = m->y1 + u * my;
    const double ex = at_end ? m->x2 : m->x1, ey = at_end ? m->y2 : m->y1;
    return distance(x, y, ex, ey, tolerance) <= tolerance;
}

// The edge joined to the loop edge n across a gap (ends apart, but equal
// within the tolerance) at the end of n where the contact (x, y) lies (on
// the far side of that end or within the end distance of it), when the
// query's line passes that edge's end within the tolerance as well; else
// null.
const LDATA* loose_joint_neighbour(const LDATA* q, const LDATA* n, const LDATA* before, const LDATA* after,
                                   double x, double y, double tolerance) {
    const double end = scaled_bound(end_contact, tolerance);
    // Within the end distance of an end: its box first, which passes most
    // contacts by without a root.
    auto by_end = [&](double ex, double ey) {
        return std::fabs(x - ex) <= end && std::fabs(y - ey) <= end && distance(x, y, ex, ey, tolerance) <= end;
    };
    LDATA across;
    const Projection p = projection_on(n, x, y);
    if ((p.along > p.squared || by_end(n->x2, n->y2)) && joined_gap(n, after, tolerance, across) &&
        meets_line_by_end(q, after, false, tolerance))
        return after;
    if ((p.along < 0 || by_end(n->x1, n->y1)) && joined_gap(before, n, tolerance, across) &&
        meets_line_by_end(q, before, true, tolerance))
        return before;
    return nullptr;
}

// The contacts of the query with the segments of the list, added to the
// table and sorted with the earlier entries; the list is a closed loop when
// closed is set (the last segment joins the first). meeting keeps the last
// points of the query's line on an ellipse.
void gather_crossings(CrossingTable& table, const LDATA* list, const LDATA* query, bool closed,
                      double tolerance, EllipseMeeting& meeting) {
    const int start = table.count;
    const LDATA* last = list;
    while (last && last->next) last = last->next;
    const LDATA* before = last;
    for (const LDATA* n = list; n; before = n, n = n->next) {
        const LDATA* after = n->next ? n->next : list;
        const Contact<JunctionKind> contact = classify_junction(query, n, tolerance);
        if (contact.kind != JunctionKind::none &&
            !(closed && beyond_joined_end(query, n, before, after, contact.x, contact.y, tolerance))) {
            record_crossing(table, query, n, contact.x, contact.y, tolerance, meeting);
            if (closed)
                crossing_entries(table)[table.count - 1].joined =
                    loose_joint_neighbour(query, n, before, after, contact.x, contact.y, tolerance);
        }
        double x, y;
        if (closed && leaves_gap(n, after) &&
            gap_passage(query, before, n, after, after->next ? after->next : list, tolerance, x, y))
            entry_at(table, query, n, x, y, tolerance);
    }
    if (table.count > start) sort_crossings(crossing_entries(table), table.count);
}

}  // namespace

// Sorts entries 0 .. count - 1 by dist: the distances are sorted on their
// own, then each place takes the first later entry with its distance, so
// that entries of equal distance keep a fixed order.
void sort_crossings_plain(Crossing* table, int count) {
    if (count < 2) return;
    // Two entries (a line across one loop): the sorted distances are the
    // lesser then the greater, so the first place takes the second entry
    // exactly when its distance is the smaller; equal distances stay. With a
    // NaN the general steps below decide.
    if (count == 2 && table[0].dist == table[0].dist && table[1].dist == table[1].dist) {
        if (table[1].dist < table[0].dist) {
            Crossing swapped = table[0];
            table[0] = table[1];
            table[1] = swapped;
        }
        return;
    }
    if (count > crossings_held) {
        place_many_by_distances(table, count);
        return;
    }
    double sorted[crossings_held];
    place_by_distances(table, count, sorted);
}

// The reference build sorts as it always did; the fast form gives the same
// order (the tests compare the two on tables full of equal distances).
void sort_crossings(Crossing* table, int count) {
    if (count < 2) return;
    with_shortcut([&] { sort_crossings_fast(table, count); }, [&] { sort_crossings_plain(table, count); });
}

GRP* add_region(Drawing& drawing, int number, LDATA* loop) {
    GRP* g = new_grp(drawing.pools);
    g->number = number;
    g->outer = loop;
    g->islands = nullptr;
    g->next = drawing.regions;
    drawing.regions = g;
    return g;
}

void add_island(RecordPools& pools, GRP* region, LDATA* loop) {
    IRP* i = new_irp(pools);
    i->loop = loop;
    i->next = region->islands;
    region->islands = i;
}

// Each text's sides carry the group number of their box and lie together in
// the list, so a loop ends where the number changes: a box that lost a side
// of zero length never takes a side of its neighbour. Sides without a number
// are taken four at a time.
void group_text_boxes(Drawing& drawing) {
    LDATA* s = drawing.text_boxes;
    while (s) {
        LDATA* first = s;
        int taken = 1;
        while (s->next &&
               (first->group != 0 ? s->next->group == first->group : taken < 4)) {
            s = s->next;
            taken++;
        }
        LDATA* following = s->next;
        s->next = nullptr;
        IRP* i = new_irp(drawing.pools);
        i->loop = first;
        i->next = drawing.text_box_loops;
        drawing.text_box_loops = i;
        s = following;
    }
    drawing.text_boxes = nullptr;
}

CrossingTable collect_crossings(WorkingList list, const LDATA* query) {
    CrossingTable table;
    EllipseMeeting meeting;
    // The segments for which a contact is possible, in list order: the
    // others add nothing.
    for (const LDATA* n : segments_that_may_touch(list, query)) {
        if (!worth_classifying(query, n, list.tolerance)) continue;
        const Contact<JunctionKind> contact = classify_junction(query, n, list.tolerance);
        if (contact.kind == JunctionKind::none) continue;
        record_crossing(table, query, n, contact.x, contact.y, list.tolerance, meeting);
    }
    sort_crossings(crossing_entries(table), table.count);
    return table;
}

// Every loop of the region set is closed: a contact beyond the joint of two
// of its edges is counted once.
CrossingTable collect_all_crossings(const GRP* regions, const IRP* text_boxes, const LDATA* query,
                                    double tolerance) {
    CrossingTable table;
    EllipseMeeting meeting;
    for (const GRP* r = regions; r; r = r->next) {
        gather_crossings(table, r->outer, query, true, tolerance, meeting);
        for (const IRP* i = r->islands; i; i = i->next) gather_crossings(table, i->loop, query, true, tolerance, meeting);
    }
    for (const IRP* t = text_boxes; t; t = t->next) gather_crossings(table, t->loop, query, true, tolerance, meeting);
    return table;
}

namespace {

// The sorts that a crossing query makes after each loop that adds entries,
// held back: when the distances of the table are all different, each sort
// leaves the one ascending order of what it sorts, whatever order it was
// given, so the last sort alone gives the table of all of them; else they
// are made in turn afterwards. The entries a sort covers are those of the
// loops up to its own, and later loops only add entries behind them, so
// sorts made afterwards see what they would have seen in turn.
struct HeldSorts {
    int ends[crossings_held];  // the counts of entries each sort covers, rising
    int count = 0;
    bool holding = true;       // false once the table outgrew its record
};

// The sort that the query makes once the table has count entries: held, or
// made now (with those held before it) when the table no longer fits its
// record.
void sort_after_loop(CrossingTable& table, HeldSorts& held) {
    if (held.holding && table.count <= crossings_held) {
        held.ends[held.count++] = table.count;
        return;
    }
    if (held.holding) {
        for (int i = 0; i < held.count; i++) sort_crossings(crossing_entries(table), held.ends[i]);
        held.holding = false;
    }
    sort_crossings(crossing_entries(table), table.count);
}

// Tables of up to this many entries are sorted loop by loop even when one
// sort would do: merging a loop's entries into a short table costs less than
// telling whether the distances differ.
constexpr int few_to_sort_once = 12;

// Sorts the entries ascending by dist when no two distances are equal and
// none is NaN (the one order every sort gives them); false, with the table
// as it was, otherwise.
bool sort_once(Crossing* entries, int count) {
    struct Key {
        double dist;
        int place;
    };
    Key keys[crossings_held];
    for (int i = 0; i < count; i++) {
        if (entries[i].dist != entries[i].dist) return false;
        keys[i] = Key{entries[i].dist, i};
    }
    // The loops of a line come in the order of the region set, which mostly
    // runs along the line one way or the other: turned round when it mostly
    // runs backwards, the keys are nearly in order, and inserting each in
    // its place costs little.
    int falling = 0;
    for (int i = 1; i < count; i++)
        if (keys[i].dist < keys[i - 1].dist) falling++;
    if (2 * falling > count) std::reverse(keys, keys + count);
    for (int i = 1; i < count; i++) {
        const Key key = keys[i];
        int j = i;
        for (; j > 0 && key.dist < keys[j - 1].dist; j--) keys[j] = keys[j - 1];
        keys[j] = key;
    }
    for (int i = 1; i < count; i++)
        if (keys[i - 1].dist == keys[i].dist) return false;
    Crossing given[crossings_held];
    for (int i = 0; i < count; i++) given[i] = entries[i];
    for (int i = 0; i < count; i++) entries[i] = given[keys[i].place];
    return true;
}

// The held sorts made at the end of the query: on a table of more than a few
// entries the last alone when every distance differs from the others (and
// none is NaN), else all in turn.
void make_held_sorts(CrossingTable& table, const HeldSorts& held) {
    if (!held.holding || held.count == 0) return;
    Crossing* entries = crossing_entries(table);
    const int count = table.count;  // the last end: the table fits its record
    if (held.count > 1) {
        if (count > few_to_sort_once && sort_once(entries, count)) return;
        for (int i = 0; i + 1 < held.count; i++) sort_crossings(entries, held.ends[i]);
    }
    sort_crossings(entries, count);
}

}  // namespace

// The edges come loop by loop in the order of the plain walk; a loop that
// adds entries sorts the table as gather_crossings does (its sort held back
// while that gives the same table).
CrossingTable collect_crossings_among(const BoundaryIndex& index, const LDATA* query,
                                      const std::vector<int>& near) {
    CrossingTable table;
    HeldSorts held;
    const int& k = table.count;
    int start = 0, loop = -1;
    for (int id : near) {
        const IndexedEdge& e = index.edges[id];
        if (e.loop != loop) {
            if (k > start) sort_after_loop(table, held);
            start = k;
            loop = e.loop;
        }
        double x, y;
        const LDATA* after = edge_after(index, id);
        const bool gapped = index.loops[e.loop].gapped;
        if (junction_contact(query, e.edge, index.tolerance, x, y) &&
            !beyond_joined_end(query, e.edge, edge_before(index, id), after, x, y, index.tolerance)) {
            record_crossing(table, query, e.edge, x, y, index.tolerance, index.last_ellipse);
            if (gapped)
                crossing_entries(table)[k - 1].joined =
                    loose_joint_neighbour(query, e.edge, edge_before(index, id), after, x, y, index.tolerance);
        }
        if (gapped && leaves_gap(e.edge, after) &&
            gap_passage(query, edge_before(index, id), e.edge, after,
                        after->next ? after->next : index.loops[e.loop].loop, index.tolerance, x, y))
            entry_at(table, query, e.edge, x, y, index.tolerance);
    }
    if (k > start) sort_after_loop(table, held);
    make_held_sorts(table, held);
    return table;
}

// Both answers are made in the caller's table: the table is large, and a
// copy of it for every hatch line would cost more than the query.
CrossingTable collect_crossings_near(const BoundaryIndex& index, const LDATA* query) {
    if (!edges_near_segment(index, *query, index.near_edges))
        return collect_all_crossings(index.regions, index.text_boxes, query, index.tolerance);
    return collect_crossings_among(index, query, index.near_edges);
}

void split_arcs_at_loops(RecordPools& pools, double tolerance, CDATA*& arcs, const GRP* regions,
                         const IRP* text_boxes) {
    for (const GRP* r = regions; r; r = r->next) {
        split_arcs_by_segments(pools, tolerance, arcs, r->outer);
        for (const IRP* i = r->islands; i; i = i->next) split_arcs_by_segments(pools, tolerance, arcs, i->loop);
    }
    for (const IRP* t = text_boxes; t; t = t->next) split_arcs_by_segments(pools, tolerance, arcs, t->loop);
}

namespace {

// The arc's start and end angles within one turn, a whole circle from 0 to
// a full turn.
void turn_angles(const CDATA* arc, double& a1, double& a2) {
    const double full = 2 * pi;
    a1 = std::fmod(arc->start + full, full);
    a2 = std::fmod(arc->end + full, full);
    if (arc->start == 0 && arc->end == full) {
        a1 = 0;
        a2 = full;
    }
}

void point_at_angle(const CDATA* arc, double m, double& x, double& y) {
    LDATA point{};
    point.x1 = point.x2 = arc->cx + arc->r * std::cos(m);
    point.y1 = point.y2 = arc->cy + arc->r * std::sin(m);
    ellipse_map_segment(arc, &point);
    x = point.x1;
    y = point.y1;
}

}  // namespace

void arc_mid_point(const CDATA* arc, double& x, double& y) {
    const double full = 2 * pi;
    double a1, a2;
    turn_angles(arc, a1, a2);
    // An arc that runs across angle 0 has its middle half way round from a1.
    double m = a1 < a2 ? (a1 + a2) * 0.5 : (a1 - full + a2) * 0.5;
    point_at_angle(arc, m, x, y);
}

void arc_point_along(const CDATA* arc, double fraction, double& x, double& y) {
    double a1, a2;
    turn_angles(arc, a1, a2);
    if (!(a1 < a2)) a1 = a1 - 2 * pi;  // across angle 0
    point_at_angle(arc, a1 + (a2 - a1) * fraction, x, y);
}

work_cell* push_cell(RecordPools& pools, work_cell*& head, void* item) {
    work_cell* cell = new_work_cell(pools);
    if (!cell) return nullptr;
    cell->item = item;
    cell->dist = 0;
    cell->next = head;
    head = cell;
    return cell;
}
