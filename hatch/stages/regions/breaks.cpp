// The break check: finds the segment ends of a selection that touch no other
// segment, the places where a figure meant to be closed is open.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "kernel/geometry.h"
#include "kernel/pair_index.h"
#include "stages/regions/band.h"

PDATA* add_break_point(RecordPools& pools, PDATA*& head, double x, double y) {
    PDATA* p = new_pdata(pools);
    p->flags = 0;
    p->x = x;
    p->y = y;
    p->next = head;
    head = p;
    return p;
}

namespace {

// Notes which ends of a are joined by b. An end is joined when it lies
// within the contact distance of the contact classification on b: on its
// inside, its start or its end. A proper crossing and b's end on a's inside
// join nothing; parallel segments, which the classification finds nothing
// between, join where an end of one lies within the end distance of an end
// of the other (below).
void join_ends(const LDATA* a, const LDATA* b, double tolerance, bool& start_joined, bool& end_joined) {
    const Contact<JunctionKind> contact = classify_junction(a, b, tolerance);
    switch (contact.kind) {
    case JunctionKind::a_start_on_b:
    case JunctionKind::starts_meet:
    case JunctionKind::a_start_at_b_end:
        start_joined = true;
        break;
    case JunctionKind::a_end_on_b:
    case JunctionKind::a_end_at_b_start:
    case JunctionKind::ends_meet:
        end_joined = true;
        break;
    default:
        break;
    }
    // Segments in line with each other, end to end: a side drawn in two
    // pieces that the merge before the check left apart (their directions
    // differ by a little, as where one of them was merged with the chord of
    // a small arc first), or a chord in line with a side (a half circle of a
    // few tolerances closing a gap in a side is one chord, along the side).
    const bool parallel = std::isnan(contact.x);
    if (parallel) {
        const double end = scaled_bound(end_contact, tolerance);
        auto touches_b = [&](double x, double y) {
            return distance(x, y, b->x1, b->y1, tolerance) <= end || distance(x, y, b->x2, b->y2, tolerance) <= end;
        };
        if (!start_joined && touches_b(a->x1, a->y1)) start_joined = true;
        if (!end_joined && touches_b(a->x2, a->y2)) end_joined = true;
    }
}

// Where the free ends go.
struct BreakReport {
    RecordPools& pools;
    PDATA*& breaks;
    double tolerance;  // the coincidence tolerance of the drawing
};

void report_free_ends(BreakReport& report, const LDATA* a, bool start_joined, bool end_joined) {
    if (!start_joined) add_break_point(report.pools, report.breaks, a->x1, a->y1);
    if (!end_joined) add_break_point(report.pools, report.breaks, a->x2, a->y2);
}

// Only a segment whose box comes within the contact margin of an end of a
// can join that end. A segment too short for the margin's bound may join an
// end anywhere on its line: it is a candidate of every end, and the ends of
// such a segment are tried against every segment.
void check_breaks_indexed(BreakReport& report, const LDATA* list) {
    const double tolerance = report.tolerance;
    std::vector<const LDATA*> order;
    for (const LDATA* s = list; s; s = s->next) order.push_back(s);
    double magnitude, longest;
    Extent bounds = list_bounds(list, tolerance, magnitude, longest);
    const double margin = contact_margin(longest, tolerance);
    std::vector<double> sizes;
    for (const LDATA* s : order) {
        double size = std::fmax(std::fabs(s->x2 - s->x1), std::fabs(s->y2 - s->y1));
        if (std::isfinite(size)) sizes.push_back(size);
    }
    PairGrid grid;
    grid_reset(grid, bounds, cell_side(sizes, std::isfinite(margin) ? margin : scaled_bound(contact_reach, tolerance)));
    std::vector<bool> short_one(order.size());
    const double shortest = scaled_bound(shortest_indexed, tolerance);
    for (size_t p = 0; p < order.size(); p++) {
        short_one[p] = ldata_length(order[p], tolerance) < shortest;
        if (short_one[p])
            grid_insert_everywhere(grid, static_cast<int>(p));
        else
            grid_insert_segment(grid, static_cast<int>(p), order[p]);
    }

    std::vector<int> at_start, at_end, found;
    for (size_t p = 0; p < order.size(); p++) {
        const LDATA* a = order[p];
        bool start_joined = false;
        bool end_joined = false;
        bool indexed = !short_one[p] && grid_query(grid, point_box(a->x1, a->y1, margin), at_start) &&
                       grid_query(grid, point_box(a->x2, a->y2, margin), at_end);
        if (indexed) {
            found.clear();
            std::set_union(at_start.begin(), at_start.end(), at_end.begin(), at_end.end(),
                           std::back_inserter(found));
            for (size_t i = 0; i < found.size() && !(start_joined && end_joined); i++)
                if (found[i] != static_cast<int>(p)) join_ends(a, order[found[i]], tolerance, start_joined, end_joined);
        } else {
            for (const LDATA* b = list; b && !(start_joined && end_joined); b = b->next)
                if (b != a) join_ends(a, b, tolerance, start_joined, end_joined);
        }
        report_free_ends(report, a, start_joined, end_joined);
    }
}

}  // namespace

void check_breaks(RecordPools& pools, double tolerance, const LDATA* list, PDATA*& breaks) {
    BreakReport report{pools, breaks, tolerance};
    with_shortcut([&] { check_breaks_indexed(report, list); },
                  [&] {
                      for (const LDATA* a = list; a; a = a->next) {
                          bool start_joined = false;
                          bool end_joined = false;
                          for (const LDATA* b = list; b && !(start_joined && end_joined); b = b->next)
                              if (b != a) join_ends(a, b, tolerance, start_joined, end_joined);
                          report_free_ends(report, a, start_joined, end_joined);
                      }
                  });
}
