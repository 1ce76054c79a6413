// The index of a search's working list: a uniform grid over the segments,
// kept up to date as pieces are pushed, segments cut and segments unlinked.
#include "stages/regions/working_index.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "kernel/geometry.h"
#include "base/bounds.h"
#include "base/run.h"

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

// The slot of a segment of the list: kept in the segment (see WorkingIndex).
int filed_slot(const LDATA* s) { return s->work_slot; }

// A kept contact answer no longer than this serves every query within its
// box, that of a line not of the list included.
constexpr size_t few_kept = 16;

// A probe whose line crosses more cells than this walks along its path
// instead of asking for the segments under them all: the walk passes the
// segments on found loops by, which fill the rows of a tiled floor.
constexpr int64_t few_probe_cells = 16;

// An answer up to this long is sorted by straight insertion.
constexpr size_t few_found = 24;

// An answer whose slots lie within this many words of 64 slots is put in
// order by the words' bits.
constexpr int few_words = 8;

// The contact margin that contact_possible allows for a pair in which s is
// the longer segment (infinite where it admits every pair); square_to_axes
// gives the margin of a pair in which s is level or upright.
inline double own_margin(const LDATA* s, bool square_to_axes, double tolerance) {
    double w = std::fabs(s->x2 - s->x1), h = std::fabs(s->y2 - s->y1);
    const double shortcut = scaled_bound(axis_shortcut, tolerance);
    if (w < shortcut && h < shortcut) return INFINITY;
    double margin = 2 * scaled_bound(end_contact, tolerance);
    if (square_to_axes && (w == 0 || h == 0)) return margin;
    return larger(margin, junction_margin(1.5 * larger(w, h), tolerance));
}

// The segment's box grown by twice the margin, with room for rounding.
// Inline: every contact query and every filing of a segment asks for it.
inline Extent grown_box(const LDATA* s, double margin) {
    double magnitude = larger(larger(std::fabs(s->x1), std::fabs(s->x2)),
                                 larger(std::fabs(s->y1), std::fabs(s->y2)));
    return segment_box(s, 2 * margin * (1 + box_rounding) + box_rounding * (1 + magnitude));
}

// Files the slot's segment under the cells of its grown box, or everywhere.
// A segment whose grown box lies within the one of before (its filed cells
// cover that) is not filed again.
void file_segment(WorkingIndex& index, int slot, const LDATA* s, const LDATA* before) {
    if (index.everywhere[slot]) return;
    double margin = own_margin(s, false, index.tolerance);
    Extent box = grown_box(s, margin);
    // A box over very many cells is filed everywhere (as grid_insert would);
    // noting it here files it there once.
    bool bounded = std::isfinite(margin) && finite_box(box) && (box.max_x - box.min_x) / index.grid.cell < widest_span &&
                   (box.max_y - box.min_y) / index.grid.cell < widest_span;
    if (!bounded) {
        if (before) index.held.valid = false;
        grid_insert_everywhere(index.grid, slot);
        index.everywhere[slot] = 1;
        index.filed[slot] = {-INFINITY, -INFINITY, INFINITY, INFINITY};
        return;
    }
    if (before && box_holds_box(grown_box(before, own_margin(before, false, index.tolerance)), box)) return;
    if (before) index.held.valid = false;  // filed beyond its old cells
    grid_insert(index.grid, slot, box);
    index.filed[slot] = box;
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
    index.filed.push_back(Extent{});
    s->work_slot = slot;
    set_maybe_unmarked(index, slot);
    if (s->mark_lo) grid_set_passive(index.grid, slot, true);  // on a found loop: blocks no probe
    file_segment(index, slot, s, nullptr);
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
// distance is at most twice as much. junction_margin's constants cover this
// many times over, as they do for its cube of the longer length.
double junction_width(double lq, double ln, double tolerance) {
    // Every length taken with the scale, as in junction_margin.
    const double ratio = scaled_bound(1.0, tolerance);
    const double q = lq / ratio, n = ln / ratio;
    if (!(q * n <= longest_product)) return INFINITY;
    return ratio * (junction_reach + rounding_reach * q * n * (q + n));
}



}  // namespace

void build_working_index(WorkingIndex& index, LDATA* list, double tolerance) {
    index = WorkingIndex{};
    index.tolerance = tolerance;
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
    index.filed.reserve(room);
    index.maybe_unmarked.reserve(room / 64 + 1);
    // Cells twice the common segment size: few cells, and still few
    // segments a cell. A segment is filed by its box grown by twice its
    // margin on every side, four margins in all, which for short segments
    // (the chords of small circles) is far more than the segment itself:
    // the cells are then made twice that growth, so that such a segment is
    // still filed under a few cells, not under a block of nine or more, and
    // a probe across the drawing walks through fewer cells.
    //
    // Room is made at once for the common case, two filings a segment and
    // a cell for every two segments (a small closed figure lies within one
    // cell; a cell of a long row of segments holds a pair of them); a
    // drawing that needs more grows the grid as it goes. Room reserved and
    // never taken is not touched, but it moves the tables made after it
    // onto fresh pages.
    //
    // The long probes and rays ask for narrow boxes across the whole
    // drawing; the spans of filed cells cut them short. The spans take two
    // entries a column and a row, as many as the cells of a drawing whose
    // segments are spread out along a line (a column or a row a segment).
    // (The grid lays its cells off the bounds' corner, so that figures on
    // whole steps of the common length lie within cells, not along their
    // lines: one cell a side of a row of separate squares instead of three.)
    const double side = cell_side(sizes, 4 * scaled_bound(end_contact, tolerance));
    const double growth = 8 * contact_margin(1.5 * side, tolerance);
    grid_reset(index.grid, bounds, std::isfinite(growth) && growth > 2 * side ? growth : 2 * side);
    // Segments unlinked are taken out of the grid as well: a probe that
    // crosses the stretches the search has emptied passes them by block.
    grid_keep_removals(index.grid);
    grid_reserve(index.grid, sizes.size(), sizes.size() / 2, 2 * sizes.size(), room);
    grid_keep_spans(index.grid, 2 * static_cast<int64_t>(sizes.size()) + span_allowance);
    int previous = -1;
    for (LDATA* s = list; s; s = s->next) previous = new_slot(index, s, previous);
    index.first_count = static_cast<int>(index.segments.size());
    index.length = index.first_count;
}

LDATA* insert_piece(WorkingList list, const LDATA* segment) {
    LDATA* copy = insert_copy(list.pools, list.head, segment, list.tolerance);
    if (!copy || !list.index) return copy;
    WorkingIndex& index = *list.index;
    int slot = new_slot(index, copy, -1);
    if (copy->next) index.previous[filed_slot(copy->next)] = slot;
    index.length++;
    return copy;
}

void refile(WorkingList list, LDATA* s, const LDATA& before) {
    if (!list.index) return;
    list.index->changes++;
    file_segment(*list.index, filed_slot(s), s, &before);
}

void remove_segment(WorkingList list, LDATA* s) {
    if (!list.index) {
        unlink_segment(list.pools, list.head, s);
        return;
    }
    WorkingIndex& index = *list.index;
    index.changes++;
    index.held.valid = false;
    int slot = filed_slot(s);
    int previous = index.previous[slot];
    if (s->next) index.previous[filed_slot(s->next)] = previous;
    index.segments[slot] = nullptr;
    grid_remove(index.grid, slot);
    clear_maybe_unmarked(index, slot);
    index.length--;
    // Unlinking from the link that holds s finds it at once.
    LDATA*& link = previous < 0 ? list.head : index.segments[previous]->next;
    unlink_segment(list.pools, link, s);
}

void note_free(WorkingIndex& index, const LDATA* s) { set_maybe_unmarked(index, filed_slot(s)); }

void note_on_loop(WorkingIndex& index, const LDATA* s, bool on_loop) {
    grid_set_passive(index.grid, filed_slot(s), on_loop);
}

LDATA* next_free_segment(WorkingList list, const LDATA* after) {
    if (!list.index) {
        for (LDATA* e = after ? after->next : list.head; e; e = e->next)
            if (!e->mark_lo && !e->mark_hi) return e;
        return nullptr;
    }
    // The segments that may be free of marks, in list order: every free one
    // is among them, so the walk visits the free segments as the plain walk
    // does.
    WorkingIndex& index = *list.index;
    for (int slot = next_maybe_unmarked(index, after ? filed_slot(after) : -1); slot >= 0;
         slot = next_maybe_unmarked(index, slot)) {
        LDATA* e = index.segments[slot];
        if (!e->mark_lo && !e->mark_hi) return e;
        clear_maybe_unmarked(index, slot);
    }
    return nullptr;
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

namespace {

// The slots of the segments whose filed boxes may meet the box, in no
// particular order, each once, into index.found; false when the index has
// no answer to give. Cells beyond the extent of the filed boxes hold
// nothing: the query is cut down to it, which keeps long rays and probes
// cheap.
// The box cut to the extent of the filed boxes, beyond which cells hold
// nothing; empty (a low side above its high side) when it lies beyond.
Extent cut_to_extent(const WorkingIndex& index, const Extent& box) {
    if (!index.has_extent) return {1, 1, 0, 0};
    return {larger(box.min_x, index.extent.min_x), larger(box.min_y, index.extent.min_y),
            smaller(box.max_x, index.extent.max_x), smaller(box.max_y, index.extent.max_y)};
}

bool slots_near(WorkingIndex& index, const Extent& box) {
    if (!finite_box(box)) return false;
    const Extent cut = cut_to_extent(index, box);
    if (!(cut.min_x <= cut.max_x && cut.min_y <= cut.max_y)) {
        // Only the segments filed everywhere can be near; each is filed there once.
        index.found = index.grid.everywhere;
        return true;
    }
    return grid_query_unordered(index.grid, cut, index.found);
}

}  // namespace

bool segments_near(WorkingIndex& index, const Extent& box, std::vector<LDATA*>& near) {
    near.clear();
    if (!slots_near(index, box)) return false;
    std::vector<int>& found = index.found;
    // List order: the pieces from the last pushed down, then the first
    // list's segments upwards.
    const int first = index.first_count;
    near.reserve(found.size());
    auto hand_over = [&](int slot) {
        if (LDATA* s = index.segments[slot]) near.push_back(s);  // null: unlinked
    };
    // Most answers are the few segments around one place, whose slots lie
    // in a few stretches: the pieces near each other, the first list's
    // segments near each other, an arc's chords apart from the lines they
    // meet. When the slots lie within few_words words of 64 slots, each
    // word's bits, one a slot, put its slots in order without sorting; the
    // pieces are the bits from first on.
    uint64_t bits[few_words];
    int words[few_words];
    int used = 0;
    bool fits = true;
    int last = 0;  // the word of the slot before: a cell's slots often share one
    for (int slot : found) {
        const int word = slot >> 6;
        int i = last;
        if (i >= used || words[i] != word)
            for (i = 0; i < used && words[i] != word;) i++;
        last = i;
        if (i == used) {
            if (used == few_words) {
                fits = false;
                break;
            }
            words[used] = word;
            bits[used++] = 0;
        }
        bits[i] |= uint64_t{1} << (slot & 63);
    }
    if (fits) {
        for (int i = 1; i < used; i++)  // the words in ascending order
            for (int j = i; j > 0 && words[j - 1] > words[j]; j--) {
                std::swap(words[j - 1], words[j]);
                std::swap(bits[j - 1], bits[j]);
            }
        // The bits of slots at or above first within the word.
        auto pieces_of = [&](int i) {
            const int split = first - words[i] * 64;
            return split <= 0 ? bits[i] : split >= 64 ? 0 : bits[i] & (~uint64_t{0} << split);
        };
        for (int i = used; i-- > 0;)
            for (uint64_t b = pieces_of(i); b;) {
                const int top = 63 - __builtin_clzll(b);
                b &= ~(uint64_t{1} << top);
                hand_over(words[i] * 64 + top);
            }
        for (int i = 0; i < used; i++)
            for (uint64_t b = bits[i] & ~pieces_of(i); b; b &= b - 1) hand_over(words[i] * 64 + __builtin_ctzll(b));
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
    for (auto i = found.end(); i != pieces;) hand_over(*--i);
    for (auto i = found.begin(); i != pieces; ++i) hand_over(*i);
    return true;
}

namespace {

// The segments whose filed boxes may meet the box, as segments_near finds
// them but in no particular order, each once; false when the index has no
// answer to give. A probe asks whether any of them blocks it, which does not
// depend on the order.
bool segments_near_any_order(WorkingIndex& index, const Extent& box, std::vector<LDATA*>& near) {
    near.clear();
    if (!slots_near(index, box)) return false;
    near.reserve(index.found.size());
    for (int slot : index.found)
        if (LDATA* s = index.segments[slot]) near.push_back(s);  // null: unlinked
    return true;
}

}  // namespace

PathWalk find_junction(WorkingIndex& index, const LDATA* query, const std::function<bool(const LDATA*)>& meets) {
    double lq = 1.5 * larger(std::fabs(query->x2 - query->x1), std::fabs(query->y2 - query->y1));
    double width = junction_width(lq, index.longest, index.tolerance);
    // Segments filed everywhere come with every walk; the others are filed
    // under every cell their grown box touches, which holds the segment.
    double magnitude = larger(larger(std::fabs(query->x1), std::fabs(query->x2)),
                                 larger(std::fabs(query->y1), std::fabs(query->y2)));
    width = width * (1 + box_rounding) + box_rounding * (1 + magnitude);
    // The slots of segments on a found loop are passive: the walk passes
    // them by, and the stretches that hold nothing else.
    return grid_walk_path(
        index.grid, query, width,
        [&](int slot) {
            const LDATA* s = index.segments[slot];
            return s && meets(s);
        },
        true);
}

namespace {

// The box that a contact query about the segment asks for; false when
// contact_possible admits every segment.
bool contact_box(const LDATA* query, double tolerance, Extent& box) {
    double margin = own_margin(query, true, tolerance);
    if (!std::isfinite(margin)) return false;
    box = grown_box(query, margin);
    // Every contact query of a segment asks for the same box, whoever asks,
    // so that the answer kept by contact_candidates serves them all.
    const double reach = 2 * tolerance;
    if (reach > 0) {
        const Extent around = segment_box(query, reach);
        box = {smaller(box.min_x, around.min_x), smaller(box.min_y, around.min_y), larger(box.max_x, around.max_x),
               larger(box.max_y, around.max_y)};
    }
    return true;
}

}  // namespace

bool probe_candidates(WorkingIndex& index, const LDATA* probe, std::vector<LDATA*>& near, bool few_cells_only) {
    Extent box;
    if (!contact_box(probe, index.tolerance, box)) return false;
    WorkingIndex::LastLine& last = index.last_line;
    if (last.kept && last.changes == index.changes && box_holds_box(last.box, box)) {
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
    const bool line_holds = contact_box(&line, index.tolerance, line_box) && box_holds_box(line_box, box);
    if (few_cells_only) {
        const int64_t cells = grid_query_cells(index.grid, cut_to_extent(index, line_holds ? line_box : box));
        if (cells < 0 || cells > few_probe_cells) return false;
    }
    if (!line_holds || !segments_near_any_order(index, line_box, near))
        return segments_near_any_order(index, box, near);
    last.kept = true;
    last.box = line_box;
    last.changes = index.changes;
    last.answer = near;
    return true;
}

bool contact_candidates(WorkingIndex& index, const LDATA* query, std::vector<LDATA*>& near, Extent* asked) {
    Extent box;
    if (!contact_box(query, index.tolerance, box)) return false;
    if (asked) *asked = box;
    // A box within the one of the kept answer, with nothing changed since:
    // the kept answer holds every segment this one would (its cells are
    // among the kept box's), in list order. The segments it holds beyond
    // them are ones for which contact_possible fails, or that lie farther
    // than twice the tolerance, and every scan tests each candidate
    // exactly, so they change no outcome; they would be passed by as the
    // plain walk passes by the whole list. A long answer serves only the
    // segment it was asked about: a short segment within the row of cells
    // of a long one would otherwise be handed the whole row.
    WorkingIndex::LastContact& last = index.last_contact;
    if (last.kept && last.changes == index.changes && box_holds_box(last.box, box) &&
        (last.query == query || last.answer.size() <= few_kept)) {
        near = last.answer;
        return true;
    }
    // The box is asked for as the cells the grid looks into for it: the
    // same cells, the same answer, and it then serves every later query
    // about a segment within those cells, such as the other sides of a
    // small loop that a trace walks round.
    const Extent cells = grid_cells_box(index.grid, box);
    if (!segments_near(index, cells, near)) return false;
    // Kept for a segment of the list, and for a line of the caller's (a
    // ray, a probe) only when its answer is short: a long line's answer may
    // hold a whole row of segments, which every query within its box would
    // then be handed. The short answer of a point's ray serves the queries
    // about the segment it hits, which lies in the ray's row of cells.
    const int slot = query->work_slot;
    const bool of_list = slot >= 0 && static_cast<size_t>(slot) < index.segments.size() && index.segments[slot] == query;
    if (of_list || near.size() <= few_kept) {
        last.kept = true;
        last.query = of_list ? query : nullptr;
        last.box = cells;
        last.changes = index.changes;
        last.answer = near;
    }
    return true;
}

WorkingList working_list(LDATA*& list, RecordPools& pools, double tolerance, WorkingIndex& index) {
    if (reference_loops) return WorkingList(list, pools, tolerance);
    build_working_index(index, list, tolerance);
    return WorkingList(list, pools, tolerance, &index);
}

void renew_index(WorkingList list) {
    if (list.index) build_working_index(*list.index, list.head, list.tolerance);
}

long long list_length(WorkingList list) {
    if (list.index) return list.index->length;
    long long length = 0;
    for (const LDATA* n = list.head; n; n = n->next) length++;
    return length;
}

Extent list_extent(WorkingList list) {
    if (list.index) return list.index->bounds;
    double magnitude, longest;
    return list_bounds(list.head, list.tolerance, magnitude, longest);
}

NearSegments segments_near(WorkingList list, const Extent& box) {
    if (!list.index) return NearSegments(list.head);
    WorkingIndex& index = *list.index;
    index.held.valid = false;
    if (!segments_near(index, box, index.answer)) return NearSegments(list.head);
    return NearSegments(index.answer);
}

NearSegments segments_near_place(WorkingList list, const Extent& box) {
    if (!list.index || !list.index->held.valid || !box_holds_box(list.index->held.box, box))
        return segments_near(list, box);
    // The answer held, the pieces filed since in front: those lie at the
    // head of the list, the last pushed first. Nothing has been unlinked.
    WorkingIndex& index = *list.index;
    std::vector<LDATA*>& answer = index.answer;
    const size_t held = answer.size();
    for (size_t slot = index.segments.size(); slot-- > index.held.slots;)
        if (index.segments[slot]) answer.push_back(index.segments[slot]);
    std::rotate(answer.begin(), answer.begin() + held, answer.end());
    index.held.slots = index.segments.size();
    return NearSegments(answer);
}

NearSegments segments_that_may_touch(WorkingList list, const LDATA* query) {
    if (!list.index) return NearSegments(list.head);
    WorkingIndex& index = *list.index;
    Extent box;
    index.held.valid = false;
    index.touch_asked = false;
    if (!contact_candidates(index, query, index.answer, &box)) return NearSegments(list.head);
    index.held = WorkingIndex::AnswerHeld{true, box, index.segments.size()};
    index.touch_asked = true;
    index.touch_box = box;
    return NearSegments(index.answer);
}

bool later_places_that_may_touch(WorkingList list, const std::vector<const LDATA*>& segments, int a,
                                 TouchingPairs& pairs) {
    arm_interrupt();
    std::vector<int>& later = pairs.later;
    later.clear();
    if (!list.index) return false;
    WorkingIndex& index = *list.index;
    const double tolerance = index.tolerance;
    const LDATA* query = segments[a];
    Extent box;
    if (!contact_box(query, tolerance, box)) return false;
    // The index is fresh: every slot has been filed once, in list order, so
    // the grid can leave each cell's chain at the first slot not after a.
    if (!grid_query_above(index.grid, box, a, later)) return false;
    // Per place, the larger of its own margin (infinite for a segment that
    // contact_possible pairs with every other) and the tolerance. The
    // margin of contact_possible for a pair is no larger than the larger
    // of the two own margins, as contact_margin grows with the length: a
    // pair whose boxes lie farther apart than that passes neither test,
    // and most pairs are told so by the boxes alone.
    std::vector<double>& reach = pairs.reach;
    if (reach.size() != segments.size()) {
        reach.resize(segments.size());
        for (size_t i = 0; i < segments.size(); i++)
            reach[i] = larger(own_margin(segments[i], false, tolerance), tolerance);
    }
    size_t kept = 0;
    for (int b : later) {
        const LDATA* other = segments[b];
        if (!boxes_meet(query, other, larger(reach[a], reach[b]))) continue;
        if (contact_possible(query, other, tolerance) || boxes_meet(query, other, tolerance)) later[kept++] = b;
    }
    later.resize(kept);
    if (later.size() > few_found) {
        std::sort(later.begin(), later.end());
        return true;
    }
    // Straight insertion: the answers are short.
    for (size_t i = 1; i < later.size(); i++) {
        const int place = later[i];
        size_t j = i;
        for (; j > 0 && later[j - 1] > place; j--) later[j] = later[j - 1];
        later[j] = place;
    }
    return true;
}

bool probe_answer(WorkingList list, const LDATA* probe, NearSegments& near, bool few_cells_only) {
    if (!list.index) return false;
    WorkingIndex& index = *list.index;
    index.held.valid = false;
    if (!probe_candidates(index, probe, index.answer, few_cells_only)) return false;
    near = NearSegments(index.answer);
    return true;
}

PathWalk probe_path(WorkingList list, const LDATA* probe, const std::function<bool(const LDATA*)>& meets) {
    if (!list.index) return PathWalk::not_narrowed;
    return find_junction(*list.index, probe, meets);
}
