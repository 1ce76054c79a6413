// The index of a search's working list: a uniform grid over the segments,
// kept up to date as pieces are pushed, segments cut and segments unlinked.
#include "regions/working_index.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "geometry/geometry.h"
#include "run/bounds.h"
#include "settings/settings.h"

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

// The box of the segment grown by margin on every side, as segment_box
// makes it.
Extent box_around(const LDATA* s, double margin) {
    return {smaller(s->x1, s->x2) - margin, smaller(s->y1, s->y2) - margin, larger(s->x1, s->x2) + margin,
            larger(s->y1, s->y2) + margin};
}

// The slot of a segment of the list: kept in the segment (see WorkingIndex).
int slot_of(const LDATA* s) { return s->work_slot; }

// --- the grid ---

constexpr double widest_cell_span = 256;    // a box over more cells is filed everywhere
constexpr double largest_cell_index = 2e9;  // cell coordinates are clamped to this
constexpr int64_t widest_query = 1 << 16;   // a query over more cells takes every segment
constexpr double widest_path = 1 << 16;     // a path over more blocks is not walked
constexpr double path_rounding = 1e-12;     // times the largest coordinate: rounding of a path's pieces
constexpr int block_shift = 6;              // a block is 64 by 64 cells
constexpr int64_t block_query = 256;        // a query over more cells looks at the blocks first
constexpr size_t few_found = 24;            // an answer up to this long is sorted by straight insertion

bool finite_box(const Extent& b) {
    return std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) && std::isfinite(b.max_y);
}

// Cell coordinate of v along an axis starting at origin; monotone in v, so
// that overlapping boxes always share a cell.
int64_t cell_of(double v, double origin, double cell) {
    double c = (v - origin) / cell;
    if (!(c >= 0)) return 0;
    if (c > largest_cell_index) return static_cast<int64_t>(largest_cell_index);
    return static_cast<int64_t>(c);  // rounds towards zero: the floor of a value not below 0
}

uint64_t cell_key(int64_t column, int64_t row) {
    return (static_cast<uint64_t>(column) << 32) | static_cast<uint64_t>(row);
}


// An empty grid with cells of the given side from the corner of bounds,
// with room for about `expected` cells, keeping spans below span_limit.
void reset_grid(WorkingGrid& grid, const Extent& bounds, double cell, size_t expected, int64_t span_limit) {
    grid = WorkingGrid{};
    grid.min_x = std::isfinite(bounds.min_x) ? bounds.min_x : 0;
    grid.min_y = std::isfinite(bounds.min_y) ? bounds.min_y : 0;
    double width = larger(bounds.max_x - bounds.min_x, bounds.max_y - bounds.min_y);
    // Not so small that the clamped cell coordinates stop telling boxes apart.
    double floor_cell = std::isfinite(width) ? width / largest_cell_index * 4 : 1;
    grid.cell = std::isfinite(cell) && cell > floor_cell ? cell : larger(floor_cell, 1e-300);
    if (!std::isfinite(grid.cell)) grid.cell = 1e300;
    grid.cells.reserve(expected);
    grid.blocks.reserve(expected / 16 + 1);
    grid.entries.reserve(4 * expected);
    grid.seen.reserve(expected + expected / 2 + 64);
    grid.seen.assign(expected, 0);
    grid.spans.limit = std::min<int64_t>(span_limit, INT32_MAX);
}

// Files the slot under the cell; a cell filed for the first time is noted
// in its block and in the spans.
void file_in_cell(WorkingGrid& grid, int64_t column, int64_t row, int slot) {
    bool added;
    int& last = grid.cells.find_or_add(cell_key(column, row), added);
    grid.entries.push_back({slot, last});
    last = static_cast<int>(grid.entries.size()) - 1;
    if (!added) return;
    grid.blocks.find_or_add(cell_key(column >> block_shift, row >> block_shift), added);
    if (grid.spans.limit > 0) widen_spans(grid.spans, column, row);
}

// Makes room for the slot's stamp, growing the stamps by half at least.
void note_slot(WorkingGrid& grid, int slot) {
    const size_t needed = static_cast<size_t>(slot) + 1;
    if (needed > grid.seen.size()) grid.seen.resize(std::max(needed, grid.seen.size() + grid.seen.size() / 2), 0);
}

// Files the slot so that every query returns it.
void grid_file_everywhere(WorkingGrid& grid, int slot) {
    note_slot(grid, slot);
    grid.everywhere.push_back(slot);
}

// Files the slot under every cell that the box touches; a box over very
// many cells, or not finite, everywhere.
void grid_file(WorkingGrid& grid, int slot, const Extent& box) {
    if (!finite_box(box)) {
        grid_file_everywhere(grid, slot);
        return;
    }
    note_slot(grid, slot);
    int64_t c0 = cell_of(box.min_x, grid.min_x, grid.cell), c1 = cell_of(box.max_x, grid.min_x, grid.cell);
    int64_t r0 = cell_of(box.min_y, grid.min_y, grid.cell), r1 = cell_of(box.max_y, grid.min_y, grid.cell);
    if (static_cast<double>(c1 - c0 + 1) * static_cast<double>(r1 - r0 + 1) > widest_cell_span) {
        grid.everywhere.push_back(slot);
        return;
    }
    for (int64_t c = c0; c <= c1; c++)
        for (int64_t r = r0; r <= r1; r++) file_in_cell(grid, c, r, slot);
}

// Starts a query: a new stamp for the slots it takes.
void new_query(WorkingGrid& grid) {
    if (++grid.query_count == 0) {  // the stamps wrapped round: start them again
        std::fill(grid.seen.begin(), grid.seen.end(), 0);
        grid.query_count = 1;
    }
}

// The slots filed under a cell that the box touches, and those filed
// everywhere, each once, in no particular order (replacing what found
// held). False, with found empty, when the box is not finite or spans too
// many cells: then every segment is a candidate.
bool grid_query(WorkingGrid& grid, const Extent& box, std::vector<int>& found) {
    found.clear();
    if (!finite_box(box)) return false;
    int64_t c0 = cell_of(box.min_x, grid.min_x, grid.cell), c1 = cell_of(box.max_x, grid.min_x, grid.cell);
    int64_t r0 = cell_of(box.min_y, grid.min_y, grid.cell), r1 = cell_of(box.max_y, grid.min_y, grid.cell);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > widest_query) return false;
    new_query(grid);
    const unsigned stamp = grid.query_count;
    auto take = [&](int s) {
        if (grid.seen[s] == stamp) return;
        grid.seen[s] = stamp;
        found.push_back(s);
    };
    // A long and narrow query (a probe or a ray) is cut to the spans; one
    // over few cells is never cut.
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > block_query) cut_to_spans(grid.spans, c0, c1, r0, r1);
    auto take_cells = [&](int64_t from_c, int64_t to_c, int64_t from_r, int64_t to_r) {
        for (int64_t c = from_c; c <= to_c; c++) {
            for (int64_t r = from_r; r <= to_r; r++) {
                for (int e = grid.cells.find(cell_key(c, r)); e >= 0; e = grid.entries[e].next)
                    take(grid.entries[e].slot);
            }
        }
    };
    if (c0 > c1 || r0 > r1) {
        // nothing filed under the query's cells
    } else if ((c1 - c0 + 1) * (r1 - r0 + 1) <= block_query) {
        take_cells(c0, c1, r0, r1);
    } else {
        // Only the blocks that hold a filed cell are looked into.
        for (int64_t bc = c0 >> block_shift; bc <= c1 >> block_shift; bc++) {
            for (int64_t br = r0 >> block_shift; br <= r1 >> block_shift; br++) {
                if (!grid.blocks.contains(cell_key(bc, br))) continue;
                take_cells(std::max(c0, bc << block_shift), std::min(c1, ((bc + 1) << block_shift) - 1),
                           std::max(r0, br << block_shift), std::min(r1, ((br + 1) << block_shift) - 1));
            }
        }
    }
    for (int s : grid.everywhere) take(s);
    return true;
}

// Hands each slot filed under a cell that the segment's path grown by width
// on every side touches, and each one filed everywhere, once to visit, from
// the start of the path on, until visit returns true (stopped). Empty
// blocks of cells are passed by a block at a time. not_narrowed, having
// visited nothing, when the path is not finite or too long for the cells.
template <typename Visit>
PathWalk grid_walk_path(WorkingGrid& grid, const LDATA* s, double width, const Visit& visit) {
    const Extent box = box_around(s, width);
    if (!finite_box(box) || !std::isfinite(width)) return PathWalk::not_narrowed;
    const double dx = s->x2 - s->x1, dy = s->y2 - s->y1;
    const double block = grid.cell * (int64_t{1} << block_shift);
    const double block_steps = std::ceil(larger(std::fabs(dx), std::fabs(dy)) / block);
    if (!(block_steps <= widest_path)) return PathWalk::not_narrowed;
    new_query(grid);
    // Whether visit stops at p, seen for the first time.
    auto take = [&](int p) {
        if (grid.seen[p] == grid.query_count) return false;
        grid.seen[p] = grid.query_count;
        return visit(p);
    };
    for (int p : grid.everywhere)
        if (take(p)) return PathWalk::stopped;
    const double slack = path_rounding * larger(larger(std::fabs(box.min_x), std::fabs(box.max_x)),
                                                   larger(std::fabs(box.min_y), std::fabs(box.max_y)));
    const double grown = width + slack;
    // The point at fraction f of the path; the last one is the end itself.
    auto at = [&](double f, double& x, double& y) {
        x = f >= 1 ? s->x2 : s->x1 + dx * f;
        y = f >= 1 ? s->y2 : s->y1 + dy * f;
    };
    // The cells under the box of the piece from fraction f0 to f1 grown on
    // every side.
    auto span = [&](double f0, double f1, int64_t& c0, int64_t& c1, int64_t& r0, int64_t& r1) {
        double x0, y0, x1, y1;
        at(f0, x0, y0);
        at(f1, x1, y1);
        c0 = cell_of(smaller(x0, x1) - grown, grid.min_x, grid.cell);
        c1 = cell_of(larger(x0, x1) + grown, grid.min_x, grid.cell);
        r0 = cell_of(smaller(y0, y1) - grown, grid.min_y, grid.cell);
        r1 = cell_of(larger(y0, y1) + grown, grid.min_y, grid.cell);
    };
    const int count = std::max(1, static_cast<int>(block_steps));
    const int cells_a_block = 1 << block_shift;
    for (int i = 0; i < count; i++) {
        const double f0 = static_cast<double>(i) / count, f1 = static_cast<double>(i + 1) / count;
        // Blocks are counted from the grid's corner as cells are, so the
        // block of a cell is its column and row shifted.
        int64_t c0, c1, r0, r1;
        span(f0, f1, c0, c1, r0, r1);
        bool occupied = false;
        for (int64_t bc = c0 >> block_shift; bc <= c1 >> block_shift && !occupied; bc++)
            for (int64_t br = r0 >> block_shift; br <= r1 >> block_shift && !occupied; br++)
                occupied = grid.blocks.contains(cell_key(bc, br));
        if (!occupied) continue;
        // The piece cell by cell.
        for (int j = 0; j < cells_a_block; j++) {
            const double g0 = f0 + (f1 - f0) * j / cells_a_block;
            const double g1 = j + 1 == cells_a_block ? f1 : f0 + (f1 - f0) * (j + 1) / cells_a_block;
            span(g0, g1, c0, c1, r0, r1);
            for (int64_t c = c0; c <= c1; c++) {
                for (int64_t r = r0; r <= r1; r++) {
                    for (int e = grid.cells.find(cell_key(c, r)); e >= 0; e = grid.entries[e].next)
                        if (take(grid.entries[e].slot)) return PathWalk::stopped;
                }
            }
        }
    }
    return PathWalk::finished;
}

// The contact margin that contact_possible allows for a pair in which s is
// the longer segment (infinite where it admits every pair); square_to_axes
// gives the margin of a pair in which s is level or upright.
double own_margin(const LDATA* s, bool square_to_axes) {
    double w = std::fabs(s->x2 - s->x1), h = std::fabs(s->y2 - s->y1);
    if (w < axis_shortcut && h < axis_shortcut) return INFINITY;
    double margin = 2 * end_contact;
    if (square_to_axes && (w == 0 || h == 0)) return margin;
    return larger(margin, contact_margin(1.5 * larger(w, h)));
}

// The segment's box grown by twice the margin, with room for rounding.
// Inline: every contact query and every filing of a segment asks for it.
inline Extent grown_box(const LDATA* s, double margin) {
    double magnitude = larger(larger(std::fabs(s->x1), std::fabs(s->x2)),
                                 larger(std::fabs(s->y1), std::fabs(s->y2)));
    return box_around(s, 2 * margin * (1 + box_rounding) + box_rounding * (1 + magnitude));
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
    // A box over very many cells is filed everywhere (as grid_file would);
    // noting it here files it there once.
    bool bounded = std::isfinite(margin) && finite_box(box) && (box.max_x - box.min_x) / index.grid.cell < widest_span &&
                   (box.max_y - box.min_y) / index.grid.cell < widest_span;
    if (!bounded) {
        grid_file_everywhere(index.grid, slot);
        index.everywhere[slot] = 1;
        return;
    }
    if (before && holds(grown_box(before, own_margin(before, false)), box)) return;
    grid_file(index.grid, slot, box);
    index.longest = larger(index.longest, 1.5 * larger(std::fabs(s->x2 - s->x1), std::fabs(s->y2 - s->y1)));
    if (!index.has_extent) {
        index.extent = box;
        index.has_extent = true;
        return;
    }
    index.extent.min_x = smaller(index.extent.min_x, box.min_x);
    index.extent.min_y = smaller(index.extent.min_y, box.min_y);
    index.extent.max_x = larger(index.extent.max_x, box.max_x);
    index.extent.max_y = larger(index.extent.max_y, box.max_y);
}

void set_maybe_unmarked(WorkingIndex& index, int slot) {
    size_t word = static_cast<size_t>(slot) / 64;
    if (word >= index.maybe_unmarked.size()) index.maybe_unmarked.resize(word + 1, 0);
    index.maybe_unmarked[word] |= uint64_t{1} << (slot % 64);
    index.lowest_word = std::min(index.lowest_word, static_cast<int>(word));
    index.highest_word = std::max(index.highest_word, static_cast<int>(word));
}

int new_slot(WorkingIndex& index, LDATA* s, int previous) {
    index.changes++;
    int slot = static_cast<int>(index.segments.size());
    index.segments.push_back(s);
    index.previous.push_back(previous);
    index.everywhere.push_back(0);
    s->work_slot = slot;
    set_maybe_unmarked(index, slot);
    file(index, slot, s, nullptr);
    return slot;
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
    double magnitude;
    const Extent bounds = list_bounds(list, magnitude);  // (without the longest: a square root a segment)
    index.bounds = bounds;
    std::vector<double> sizes;
    for (const LDATA* s = list; s; s = s->next)
        sizes.push_back(larger(std::fabs(s->x2 - s->x1), std::fabs(s->y2 - s->y1)));
    // Room for the pieces that the search pushes as well (a trace cuts its
    // start segment, and the segments at crossings): growing these by
    // copying would touch every page again. Room not taken is never touched.
    const size_t room = sizes.size() + sizes.size() / 2 + 64;
    index.segments.reserve(room);
    index.previous.reserve(room);
    index.everywhere.reserve(room);
    index.maybe_unmarked.reserve(room / 64 + 1);
    // Cells twice the common segment size: few cells, and still few
    // segments a cell; room for the common case, a few cells a segment,
    // made at once rather than by growing as the segments are filed. The
    // long probes and rays ask for narrow boxes across the whole drawing;
    // the spans of filed cells cut them short. The spans take two entries a
    // column and a row, as many as the cells of a drawing whose segments
    // are spread out along a line (a column or a row a segment).
    const double cell = 2 * cell_side(sizes, 4 * end_contact);
    // The cells are laid from a corner a quarter of a cell below and left of
    // the bounds' corner. Drawings place their figures on round
    // coordinates, often whole steps of the common segment length from
    // their lowest corner: cell lines through that corner would run along
    // the figures' sides and through their corners, and each segment's
    // grown box would spill over into the next row or column of cells
    // (three cells a side instead of one for a row of separate squares).
    // Any corner files and finds the segments alike.
    Extent laid = bounds;
    if (std::isfinite(cell / 4)) {
        laid.min_x -= cell / 4;
        laid.min_y -= cell / 4;
    }
    reset_grid(index.grid, laid, cell, sizes.size(), 2 * static_cast<int64_t>(sizes.size()) + span_allowance);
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
    if (copy->next) index.previous[slot_of(copy->next)] = slot;
    index.length++;
    return copy;
}

void refile(WorkingList list, LDATA* s, const LDATA& before) {
    if (!list.index) return;
    list.index->changes++;
    file(*list.index, slot_of(s), s, &before);
}

void remove_segment(WorkingList list, LDATA* s) {
    if (!list.index) {
        unlink_segment(list.head, s);
        return;
    }
    WorkingIndex& index = *list.index;
    index.changes++;
    int slot = slot_of(s);
    int previous = index.previous[slot];
    if (s->next) index.previous[slot_of(s->next)] = previous;
    index.segments[slot] = nullptr;
    clear_maybe_unmarked(index, slot);
    index.length--;
    // Unlinking from the link that holds s finds it at once.
    LDATA*& link = previous < 0 ? list.head : index.segments[previous]->next;
    unlink_segment(link, s);
}

void note_unmarked(WorkingList list, LDATA* s) {
    if (list.index) set_maybe_unmarked(*list.index, slot_of(s));
}

void clear_maybe_unmarked(WorkingIndex& index, int slot) {
    index.maybe_unmarked[slot / 64] &= ~(uint64_t{1} << (slot % 64));
}

int next_maybe_unmarked(WorkingIndex& index, int after) {
    const int first = index.first_count;
    const int top = static_cast<int>(index.segments.size()) - 1;
    // The pieces, from the last pushed down, then the first list upwards.
    if (after < 0 || after >= first) {
        int from = std::min(after < 0 ? top : after - 1, index.highest_word * 64 + 63);
        int found = highest_set(index.maybe_unmarked, from, first);
        // From the head, every piece above found has been looked at: none
        // has its bit, and the first list's bits lie below the pieces.
        if (after < 0) {
            int below = found >= 0 ? found / 64 : first > 0 ? (first - 1) / 64 : -1;
            index.highest_word = std::min(index.highest_word, below);
        }
        if (found >= 0) return found;
        found = lowest_set(index.maybe_unmarked, std::max(0, index.lowest_word * 64), first);
        // Nothing before found in the first list has its bit, and the
        // pieces lie beyond it.
        index.lowest_word = std::max(index.lowest_word, found >= 0 ? found / 64 : first / 64);
        return found;
    }
    return lowest_set(index.maybe_unmarked, after + 1, first);
}

bool segments_near(WorkingIndex& index, const Extent& box, std::vector<LDATA*>& near) {
    near.clear();
    if (!finite_box(box)) return false;
    std::vector<int>& found = index.found;
    // Cells beyond the extent of the filed boxes hold nothing: the query is
    // cut down to it, which keeps long rays and probes cheap.
    Extent cut = box;
    bool meets = index.has_extent;
    if (meets) {
        cut.min_x = larger(cut.min_x, index.extent.min_x);
        cut.min_y = larger(cut.min_y, index.extent.min_y);
        cut.max_x = smaller(cut.max_x, index.extent.max_x);
        cut.max_y = smaller(cut.max_y, index.extent.max_y);
        meets = cut.min_x <= cut.max_x && cut.min_y <= cut.max_y;
    }
    if (meets) {
        if (!grid_query(index.grid, cut, found)) return false;
    } else {
        // Only the segments filed everywhere can be near; each is filed there once.
        found = index.grid.everywhere;
    }
    // List order: the pieces from the last pushed down, then the first
    // list's segments upwards.
    const int first = index.first_count;
    near.reserve(found.size());
    auto take = [&](int slot) {
        if (LDATA* s = index.segments[slot]) near.push_back(s);  // null: unlinked
    };
    // Most answers are the few segments around one place, whose slots lie
    // close together: the pieces near each other, the first list's
    // segments near each other. Slots within 64 of each other are put in
    // order by the bits of a word, one a slot, without sorting; the pieces
    // are the bits from first on.
    int lowest = INT_MAX, highest = -1;
    for (int slot : found) {
        lowest = std::min(lowest, slot);
        highest = std::max(highest, slot);
    }
    if (highest - lowest < 64) {  // (none found: highest - lowest < 0)
        uint64_t bits = 0;
        for (int slot : found) bits |= uint64_t{1} << (slot - lowest);
        const int split = first - lowest;  // the bit of slot first
        const uint64_t pieces = split <= 0 ? bits : split >= 64 ? 0 : bits & (~uint64_t{0} << split);
        for (uint64_t b = pieces; b;) {
            const int top = 63 - __builtin_clzll(b);
            b &= ~(uint64_t{1} << top);
            take(lowest + top);
        }
        for (uint64_t b = bits & ~pieces; b; b &= b - 1) take(lowest + __builtin_ctzll(b));
        return true;
    }
    // The same per part, when each part lies within 64 slots.
    int low[2] = {INT_MAX, INT_MAX}, high[2] = {-1, -1};  // per part: [0] the first list, [1] the pieces
    for (int slot : found) {
        const int part = slot >= first;
        low[part] = std::min(low[part], slot);
        high[part] = std::max(high[part], slot);
    }
    if (high[0] - low[0] < 64 && high[1] - low[1] < 64) {  // (an empty part: high - low < 0)
        uint64_t bits[2] = {0, 0};
        for (int slot : found) {
            const int part = slot >= first;
            bits[part] |= uint64_t{1} << (slot - low[part]);
        }
        for (uint64_t b = bits[1]; b;) {
            const int top = 63 - __builtin_clzll(b);
            b &= ~(uint64_t{1} << top);
            take(low[1] + top);
        }
        for (uint64_t b = bits[0]; b; b &= b - 1) take(low[0] + __builtin_ctzll(b));
        return true;
    }
    // A cell's chain runs from the last slot filed there down, so the
    // slots often come in descending order already.
    if (std::is_sorted(found.rbegin(), found.rend())) {
        std::reverse(found.begin(), found.end());
    } else if (found.size() <= few_found) {
        // Straight insertion: the answers are short.
        for (size_t i = 1; i < found.size(); i++) {
            int slot = found[i];
            size_t j = i;
            for (; j > 0 && found[j - 1] > slot; j--) found[j] = found[j - 1];
            found[j] = slot;
        }
    } else {
        std::sort(found.begin(), found.end());
    }
    const auto pieces = std::lower_bound(found.begin(), found.end(), first);
    for (auto i = found.end(); i != pieces;) take(*--i);
    for (auto i = found.begin(); i != pieces; ++i) take(*i);
    return true;
}

PathWalk find_junction(WorkingIndex& index, const LDATA* query, const std::function<bool(const LDATA*)>& meets) {
    double lq = 1.5 * larger(std::fabs(query->x2 - query->x1), std::fabs(query->y2 - query->y1));
    double width = junction_width(lq, index.longest);
    // Segments filed everywhere come with every walk; the others are filed
    // under every cell their grown box touches, which holds the segment.
    double magnitude = larger(larger(std::fabs(query->x1), std::fabs(query->x2)),
                                 larger(std::fabs(query->y1), std::fabs(query->y2)));
    width = width * (1 + box_rounding) + box_rounding * (1 + magnitude);
    return grid_walk_path(index.grid, query, width, [&](int slot) {
        const LDATA* s = index.segments[slot];
        return s && meets(s);
    });
}

namespace {

// The box that a contact query about the segment asks for; false when
// contact_possible admits every segment.
bool contact_box(const LDATA* query, Extent& box) {
    double margin = own_margin(query, true);
    if (!std::isfinite(margin)) return false;
    box = grown_box(query, margin);
    // Every contact query of a segment asks for the same box, whoever asks,
    // so that the answer kept by contact_candidates serves them all.
    const double reach = 2 * settings.tolerance;
    if (reach > 0) {
        const Extent around = box_around(query, reach);
        box = {smaller(box.min_x, around.min_x), smaller(box.min_y, around.min_y), larger(box.max_x, around.max_x),
               larger(box.max_y, around.max_y)};
    }
    return true;
}

}  // namespace

bool probe_candidates(WorkingIndex& index, const LDATA* probe, std::vector<LDATA*>& near) {
    Extent box;
    if (!contact_box(probe, box)) return false;
    WorkingIndex::LastLine& last = index.last_line;
    if (last.kept && last.changes == index.changes && holds(last.box, box)) {
        near = last.answer;
        return true;
    }
    last.kept = false;
    // The line through the probe both ways from its start: its box holds
    // the probe's (the same margin, as the line lies square to the axes
    // when the probe does, and no smaller a rounding allowance).
    LDATA line = *probe;
    line.x1 = probe->x1 - (probe->x2 - probe->x1);
    line.y1 = probe->y1 - (probe->y2 - probe->y1);
    Extent line_box;
    if (!contact_box(&line, line_box) || !holds(line_box, box) || !segments_near(index, line_box, near))
        return segments_near(index, box, near);
    last.kept = true;
    last.box = line_box;
    last.changes = index.changes;
    last.answer = near;
    return true;
}

bool contact_candidates(WorkingIndex& index, const LDATA* query, std::vector<LDATA*>& near, Extent* asked) {
    Extent box;
    if (!contact_box(query, box)) return false;
    if (asked) *asked = box;
    // The same question about the same segment, with nothing changed since:
    // the same answer.
    WorkingIndex::LastContact& last = index.last_contact;
    if (last.query == query && last.changes == index.changes && last.box.min_x == box.min_x &&
        last.box.min_y == box.min_y && last.box.max_x == box.max_x && last.box.max_y == box.max_y) {
        near = last.answer;
        return true;
    }
    if (!segments_near(index, box, near)) return false;
    // Kept only for a segment of the list: a probe or a ray is asked about
    // once, and a record of the caller's may be reused for another line.
    const int slot = query->work_slot;
    if (slot >= 0 && static_cast<size_t>(slot) < index.segments.size() && index.segments[slot] == query) {
        last.query = query;
        last.box = box;
        last.changes = index.changes;
        last.answer = near;
    }
    return true;
}
