// The index of a search's working list: a uniform grid over the segments,
// kept up to date as pieces are pushed, segments cut and segments unlinked.
#include "regions/working_index.h"

#include <algorithm>
#include <cmath>

#include "geometry/geometry.h"
#include "run/bounds.h"

namespace {

// Relative allowance for the rounding of the grown boxes against the box
// test of contact_possible.
constexpr double box_rounding = 1e-9;

// A box wider or higher than this many cells is filed everywhere.
constexpr double widest_span = 14;

// Columns and rows of the grid, beyond two a segment, for which the spans
// of filed cells are kept.
constexpr int64_t span_allowance = 1024;

// Bound on the product of two lengths for junction_width: well below the
// inverse of the rounding unit times the parallel bound, so that the
// rounding of the determinant stays a small part of it.
constexpr double longest_product = 1e10;

// The contact margin that contact_possible allows for a pair in which s is
// the longer segment (infinite where it admits every pair); square_to_axes
// gives the margin of a pair in which s is level or upright.
double own_margin(const LDATA* s, bool square_to_axes) {
    double w = std::fabs(s->x2 - s->x1), h = std::fabs(s->y2 - s->y1);
    if (w < axis_shortcut && h < axis_shortcut) return INFINITY;
    double margin = 2 * end_contact;
    if (square_to_axes && (w == 0 || h == 0)) return margin;
    return std::fmax(margin, contact_margin(1.5 * std::fmax(w, h)));
}

// The segment's box grown by twice the margin, with room for rounding.
Extent grown_box(const LDATA* s, double margin) {
    double magnitude = std::fmax(std::fmax(std::fabs(s->x1), std::fabs(s->x2)),
                                 std::fmax(std::fabs(s->y1), std::fabs(s->y2)));
    return segment_box(s, 2 * margin * (1 + box_rounding) + box_rounding * (1 + magnitude));
}

bool finite(const Extent& b) {
    return std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) && std::isfinite(b.max_y);
}

bool holds(const Extent& outer, const Extent& inner) {
    return outer.min_x <= inner.min_x && outer.min_y <= inner.min_y && inner.max_x <= outer.max_x &&
           inner.max_y <= outer.max_y;
}

// Files the slot's segment under the cells of its grown box, or everywhere.
// A segment whose grown box lies within the one of before (its filed cells
// cover that) is not filed again.
void file(WorkingIndex& index, int slot, const LDATA* s, const LDATA* before) {
    if (index.everywhere[slot]) return;
    double margin = own_margin(s, false);
    Extent box = grown_box(s, margin);
    // A box over very many cells is filed everywhere (as grid_insert would);
    // noting it here files it there once.
    bool bounded = std::isfinite(margin) && finite(box) && (box.max_x - box.min_x) / index.grid.cell < widest_span &&
                   (box.max_y - box.min_y) / index.grid.cell < widest_span;
    if (!bounded) {
        grid_insert_everywhere(index.grid, slot);
        index.everywhere[slot] = 1;
        return;
    }
    if (before && holds(grown_box(before, own_margin(before, false)), box)) return;
    grid_insert(index.grid, slot, box);
    index.longest = std::fmax(index.longest, 1.5 * std::fmax(std::fabs(s->x2 - s->x1), std::fabs(s->y2 - s->y1)));
    if (!index.has_extent) {
        index.extent = box;
        index.has_extent = true;
        return;
    }
    index.extent.min_x = std::fmin(index.extent.min_x, box.min_x);
    index.extent.min_y = std::fmin(index.extent.min_y, box.min_y);
    index.extent.max_x = std::fmax(index.extent.max_x, box.max_x);
    index.extent.max_y = std::fmax(index.extent.max_y, box.max_y);
}

void set_maybe_unmarked(WorkingIndex& index, int slot) {
    size_t word = static_cast<size_t>(slot) / 64;
    if (word >= index.maybe_unmarked.size()) index.maybe_unmarked.resize(word + 1, 0);
    index.maybe_unmarked[word] |= uint64_t{1} << (slot % 64);
}

int new_slot(WorkingIndex& index, LDATA* s, int previous) {
    int slot = static_cast<int>(index.segments.size());
    index.segments.push_back(s);
    index.previous.push_back(previous);
    index.everywhere.push_back(0);
    index.slots[s] = slot;
    set_maybe_unmarked(index, slot);
    file(index, slot, s, nullptr);
    return slot;
}

// The place of the slot in list order: pieces pushed later come first.
long long order_of(const WorkingIndex& index, int slot) {
    return slot < index.first_count ? slot : index.first_count - 1LL - slot;
}

// The highest set bit at or below slot `from` and at or above `low`, or -1.
int highest_set(const std::vector<uint64_t>& bits, int from, int low) {
    if (from < low) return -1;
    int word = from / 64;
    if (word >= static_cast<int>(bits.size())) {
        word = static_cast<int>(bits.size()) - 1;
        from = word * 64 + 63;
    }
    for (; word >= 0 && word * 64 + 63 >= low; word--) {
        uint64_t w = bits[word];
        int top = from - word * 64;
        if (top < 63) w &= (uint64_t{2} << top) - 1;
        from = word * 64 - 1;
        if (!w) continue;
        int found = word * 64 + 63 - __builtin_clzll(w);
        return found >= low ? found : -1;
    }
    return -1;
}

// The lowest set bit at or above slot `from` and below `high`, or -1.
int lowest_set(const std::vector<uint64_t>& bits, int from, int high) {
    for (int word = from / 64; word < static_cast<int>(bits.size()) && word * 64 < high; word++) {
        uint64_t w = bits[word];
        if (from > word * 64) w &= ~uint64_t{0} << (from - word * 64);
        if (!w) continue;
        int found = word * 64 + __builtin_ctzll(w);
        return found < high ? found : -1;
    }
    return -1;
}

// How far from a query of length lq (1.5 times its longer side, at least
// its true length) a segment of length at most ln can lie while
// classify_junction still finds a contact between them.
//
// A contact needs the computed parameters t (on the segment) and u (on the
// query) each within the segment's own range, or within end_contact beyond
// an end along its measured length (which may leave out one axis: then
// within twice that). The determinant is at least parallel_bound; the two
// products in each of the determinant and the numerators are off by a few
// rounding units of their size, |a||b| and |a||e| or |b||e|, where e joins
// the two start points and is at most about 1.2 (|a| + |b|) when t and u are
// near their ranges. Each parameter, times its segment's length, is then off
// by at most about 1.6e-12 |a| |b| (|a| + |b|) along the segment, and the
// exact crossing lies within end_contact plus that of both segments, whose
// distance is at most twice as much. contact_margin's constants cover this
// many times over, as they do for its cube of the longer length.
double junction_width(double lq, double ln) {
    if (!(lq * ln <= longest_product)) return INFINITY;
    return contact_reach + rounding_reach * lq * ln * (lq + ln);
}


}  // namespace

void build_working_index(WorkingIndex& index, LDATA* list) {
    index = WorkingIndex{};
    double magnitude, longest;
    const Extent bounds = list_bounds(list, magnitude, longest);
    std::vector<double> sizes;
    for (const LDATA* s = list; s; s = s->next)
        sizes.push_back(std::fmax(std::fabs(s->x2 - s->x1), std::fabs(s->y2 - s->y1)));
    index.slots.reserve(2 * sizes.size());
    index.segments.reserve(sizes.size());
    index.previous.reserve(sizes.size());
    index.everywhere.reserve(sizes.size());
    // Cells twice the common segment size: few cells, and still few
    // segments a cell.
    grid_reset(index.grid, bounds, 2 * cell_side(sizes, 4 * end_contact));
    // Room for the common case, a few cells a segment, made at once rather
    // than by growing as the segments are filed.
    index.grid.cells.reserve(sizes.size());
    index.grid.entries.reserve(4 * sizes.size());
    // The long probes and rays ask for narrow boxes across the whole
    // drawing; the spans of filed cells cut them short. The spans take two
    // entries a column and a row, as many as the cells of a drawing whose
    // segments are spread out along a line (a column or a row a segment).
    grid_keep_spans(index.grid, 2 * static_cast<int64_t>(sizes.size()) + span_allowance);
    int previous = -1;
    for (LDATA* s = list; s; s = s->next) previous = new_slot(index, s, previous);
    index.first_count = static_cast<int>(index.segments.size());
    index.length = index.first_count;
}

LDATA* insert_piece(WorkingList list, const LDATA* segment) {
    LDATA* copy = insert_copy(list.head, segment);
    if (!copy || !list.index) return copy;
    WorkingIndex& index = *list.index;
    int slot = new_slot(index, copy, -1);
    if (copy->next) index.previous[index.slots.at(copy->next)] = slot;
    index.length++;
    return copy;
}

void refile(WorkingList list, LDATA* s, const LDATA& before) {
    if (!list.index) return;
    file(*list.index, list.index->slots.at(s), s, &before);
}

void remove_segment(WorkingList list, LDATA* s) {
    if (!list.index) {
        unlink_segment(list.head, s);
        return;
    }
    WorkingIndex& index = *list.index;
    int slot = index.slots.at(s);
    int previous = index.previous[slot];
    if (s->next) index.previous[index.slots.at(s->next)] = previous;
    index.segments[slot] = nullptr;
    index.slots.erase(s);
    clear_maybe_unmarked(index, slot);
    index.length--;
    // Unlinking from the link that holds s finds it at once.
    LDATA*& link = previous < 0 ? list.head : index.segments[previous]->next;
    unlink_segment(link, s);
}

void note_unmarked(WorkingList list, LDATA* s) {
    if (list.index) set_maybe_unmarked(*list.index, list.index->slots.at(s));
}

void clear_maybe_unmarked(WorkingIndex& index, int slot) {
    index.maybe_unmarked[slot / 64] &= ~(uint64_t{1} << (slot % 64));
}

int next_maybe_unmarked(WorkingIndex& index, int after) {
    const int first = index.first_count;
    const int top = static_cast<int>(index.segments.size()) - 1;
    // The pieces, from the last pushed down, then the first list upwards.
    if (after < 0 || after >= first) {
        int found = highest_set(index.maybe_unmarked, after < 0 ? top : after - 1, first);
        if (found >= 0) return found;
        return lowest_set(index.maybe_unmarked, 0, first);
    }
    return lowest_set(index.maybe_unmarked, after + 1, first);
}

bool segments_near(WorkingIndex& index, const Extent& box, std::vector<LDATA*>& near) {
    near.clear();
    if (!finite(box)) return false;
    std::vector<int>& found = index.found;
    // Cells beyond the extent of the filed boxes hold nothing: the query is
    // cut down to it, which keeps long rays and probes cheap.
    Extent cut = box;
    bool meets = index.has_extent;
    if (meets) {
        cut.min_x = std::fmax(cut.min_x, index.extent.min_x);
        cut.min_y = std::fmax(cut.min_y, index.extent.min_y);
        cut.max_x = std::fmin(cut.max_x, index.extent.max_x);
        cut.max_y = std::fmin(cut.max_y, index.extent.max_y);
        meets = cut.min_x <= cut.max_x && cut.min_y <= cut.max_y;
    }
    if (meets) {
        if (!grid_query(index.grid, cut, found)) return false;
    } else {
        // Only the segments filed everywhere can be near; each is filed there once.
        found = index.grid.everywhere;
    }
    found.erase(std::remove_if(found.begin(), found.end(), [&](int slot) { return !index.segments[slot]; }),
                found.end());
    std::sort(found.begin(), found.end(),
              [&](int a, int b) { return order_of(index, a) < order_of(index, b); });
    near.reserve(found.size());
    for (int slot : found) near.push_back(index.segments[slot]);
    return true;
}

PathWalk find_junction(WorkingIndex& index, const LDATA* query, const std::function<bool(const LDATA*)>& meets) {
    double lq = 1.5 * std::fmax(std::fabs(query->x2 - query->x1), std::fabs(query->y2 - query->y1));
    double width = junction_width(lq, index.longest);
    // Segments filed everywhere come with every walk; the others are filed
    // under every cell their grown box touches, which holds the segment.
    double magnitude = std::fmax(std::fmax(std::fabs(query->x1), std::fabs(query->x2)),
                                 std::fmax(std::fabs(query->y1), std::fabs(query->y2)));
    width = width * (1 + box_rounding) + box_rounding * (1 + magnitude);
    return grid_walk_path(index.grid, query, width, [&](int slot) {
        const LDATA* s = index.segments[slot];
        return s && meets(s);
    });
}

bool contact_candidates(WorkingIndex& index, const LDATA* query, std::vector<LDATA*>& near) {
    double margin = own_margin(query, true);
    if (!std::isfinite(margin)) return false;
    return segments_near(index, grown_box(query, margin), near);
}
