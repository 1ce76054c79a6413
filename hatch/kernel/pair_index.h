// Pair indexes of the quadratic stages, and the one switch that keeps their
// straightforward loops as the reference.
//
// A stage that compares every element of a list with every other one asks a
// uniform grid for the elements near the one at hand instead. The grid only
// filters: the candidates it returns are numbered by their position in the
// list and handed back in ascending position, so a stage visits them in the
// order in which its plain loop would, and every pair the grid leaves out is
// one whose comparison could not have changed anything. The result is the
// same, byte for byte; the differential test compares both paths on random
// drawings.
//
// The switch that keeps the plain loops as the reference: kernel/reference.h.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/bounds.h"
#include "kernel/extent.h"
#include "kernel/reference.h"
#include "model/store.h"

// Bounds of the contact margin (drawing units at the header layer-group scale
// 100, taken with the scale like the bounds of the contact classification).
constexpr double contact_reach = 1.0;          // covers the 0.1 end distance and the axis shortcut
constexpr double longest_indexed = 1.0e5;      // longer segments make the margin unbounded
constexpr double rounding_reach = 2.0e-11;     // times the cube of the longest segment
constexpr double shortest_indexed = 0.01;      // shorter segments are candidates everywhere

// How far apart two segments may lie while classify_junction can still
// report a contact between them, when neither segment is shorter
// than shortest_indexed and none longer than `longest`. The contact
// classification divides by a determinant that may be as small as the
// parallel bound; the rounding of its products then moves the computed
// crossing by at most about 1e-12 times the cube of the lengths involved.
// Infinite (every pair a candidate) beyond longest_indexed.
double contact_margin(double longest, double tolerance);

// The narrower margin of a pair of segments that only the contact
// classification of two segments (classify_junction, classify_crossing)
// will compare: half the distance their boxes may keep while it can still
// report a contact. A contact needs the crossing of the two lines, by its
// computed parameters, on the inside of each segment or within end_contact
// of an end along its measured length, which may leave out one axis: then
// within twice that. The exact crossing then lies within twice end_contact
// of each segment's box, the two boxes within four times end_contact (0.4
// at the scale 100) of each other, plus the rounding that rounding_reach
// allows for; junction_reach keeps above half of that. contact_margin, ten
// times end_contact, stays with the scans that compare more than this
// classification (the ends within the tolerance of the break check, the
// arcs).
constexpr double junction_reach = 0.25;
inline double junction_margin(double longest, double tolerance) {
    const double ratio = 1.0 * (tolerance / initial_tolerance);  // scaled_bound(1.0, tolerance)
    const double relative = longest / ratio;
    if (!(relative <= longest_indexed)) return INFINITY;
    return ratio * (junction_reach + rounding_reach * relative * relative * relative);
}

// contact_possible(a, query) for one query segment and many others a (and
// contact_possible itself, for one a): what it takes of the query alone is
// worked out once. Inline: a scan asks it of every candidate.
//
// Nearly parallel long segments can have their crossing moved far by
// rounding: the boxes then need the wider margin that allows for it (the
// diagonal of a box is at most 1.5 times its longer side). When one of
// them is level or upright, both parameters of the crossing come out to
// within a few roundings, and the contact band is enough.
class ContactQuery {
public:
    ContactQuery(const LDATA* query, double tolerance) : tolerance_(tolerance) {
        const double ratio = tolerance / initial_tolerance;
        const double w = std::fabs(query->x2 - query->x1), h = std::fabs(query->y2 - query->y1);
        shortcut_ = axis_shortcut * ratio;
        admits_all_ = w < shortcut_ && h < shortcut_;
        end_margin_ = 2 * (end_contact * ratio);
        square_to_axes_ = w == 0 || h == 0;
        longer_side_ = larger(w, h);
        x_lo_ = query->x1 < query->x2 ? query->x1 : query->x2;
        x_hi_ = query->x1 < query->x2 ? query->x2 : query->x1;
        y_lo_ = query->y1 < query->y2 ? query->y1 : query->y2;
        y_hi_ = query->y1 < query->y2 ? query->y2 : query->y1;
    }
    // contact_possible(a, query).
    bool admits(const LDATA* a) const {
        if (admits_all_) return true;
        const double aw = std::fabs(a->x2 - a->x1), ah = std::fabs(a->y2 - a->y1);
        if (aw < shortcut_ && ah < shortcut_) return true;
        double margin = end_margin_;
        if (!(aw == 0 || ah == 0 || square_to_axes_)) {
            const double longest = larger(larger(0.0, larger(aw, ah)), longer_side_);
            margin = larger(margin, junction_margin(1.5 * longest, tolerance_));
        }
        if (!std::isfinite(margin)) return true;
        const double grown = 2 * margin;
        const double ax_lo = a->x1 < a->x2 ? a->x1 : a->x2, ax_hi = a->x1 < a->x2 ? a->x2 : a->x1;
        if (ax_hi + grown < x_lo_ || x_hi_ + grown < ax_lo) return false;
        const double ay_lo = a->y1 < a->y2 ? a->y1 : a->y2, ay_hi = a->y1 < a->y2 ? a->y2 : a->y1;
        return !(ay_hi + grown < y_lo_ || y_hi_ + grown < ay_lo);
    }

private:
    double tolerance_;
    double shortcut_, end_margin_;  // contact_possible's bounds at the tolerance
    double longer_side_;            // the longer side of the query's box
    bool admits_all_;               // the query is shorter than the shortcut on both axes
    bool square_to_axes_;           // the query is level or upright
    double x_lo_, x_hi_, y_lo_, y_hi_;
};

// The filed cells of a grid by key: an open-addressing table (linear
// probing, at most half full) that maps a cell's key to a number, the last
// entry filed under the cell. No allocation per cell, and the keys of a
// lookup's neighbours lie next to it in memory.
//
// Keys and numbers are kept in two arrays: a probe compares keys only, so
// a run of slots takes half the lines of the cache it would take with the
// number beside each key, and only the keys are set when the table is
// made. A number is read only where its key has been stored, so the
// numbers are left unset until then: the pages of a large table that no
// key reaches are never touched.
class CellTable {
public:
    // Room for `cells` keys without growing.
    void reserve(size_t cells);
    // Drops every key; the room stays.
    void clear();
    bool empty() const { return count_ == 0; }
    size_t filed_count() const { return count_; }
    // The number kept under the key, or -1 when the key is not in the table.
    int find(uint64_t key) const {
        const size_t i = slot_of(key);
        return i == absent ? -1 : values_[i];
    }
    bool contains(uint64_t key) const { return slot_of(key) != absent; }
    // The number kept under the key, to be changed in place; null when the
    // key is not in the table. The pointer holds until the next key is added.
    int* find_number(uint64_t key) {
        const size_t i = slot_of(key);
        return i == absent ? nullptr : &values_[i];
    }
    // The number kept under the key, made -1 when the key is new (`made`
    // then true). The reference holds until the next key is added. Inline:
    // every cell a segment is filed under asks once.
    int& find_or_add(uint64_t key, bool& made) {
        if (2 * (count_ + 1) > keys_.size()) grow_to(keys_.empty() ? 16 : 2 * keys_.size());
        size_t i = home(key);
        for (; keys_[i] != no_key; i = (i + 1) & mask_) {
            if (keys_[i] == key) {
                made = false;
                return values_[i];
            }
        }
        keys_[i] = key;
        values_[i] = -1;
        count_++;
        made = true;
        return values_[i];
    }
    // Hands every key in the table and its number to visit, in no
    // particular order.
    template <typename Visit>
    void for_each(Visit visit) const {
        if (count_ == 0) return;
        for (size_t i = 0; i < keys_.size(); i++)
            if (keys_[i] != no_key) visit(keys_[i], values_[i]);
    }

private:
    static constexpr uint64_t no_key = ~uint64_t{0};  // no cell has it: columns and rows stay below 2^31
    static constexpr size_t absent = ~size_t{0};
    // The slot that holds the key, or absent.
    size_t slot_of(uint64_t key) const {
        if (count_ == 0) return absent;
        for (size_t i = home(key);; i = (i + 1) & mask_) {
            if (keys_[i] == key) return i;
            if (keys_[i] == no_key) return absent;
        }
    }
    // The cells of a block of 2 by 2 share a stretch of 4 slots, placed
    // by a hash of the block: neighbouring cells, which a query or a
    // segment asks for together, lie in one or two lines of the cache.
    size_t home(uint64_t key) const {
        const uint64_t block = (key >> 1) & 0x7fffffff7fffffffull;
        const size_t within = static_cast<size_t>(((key >> 31) & 2) | (key & 1));
        return (static_cast<size_t>((block * 0x9E3779B97F4A7C15ull) >> shift_) & ~size_t{3}) | within;
    }
    void grow_to(size_t capacity);
    std::vector<uint64_t> keys_;
    std::unique_ptr<int[]> values_;  // per slot; unset while its key is no_key
    size_t mask_ = 0;  // capacity - 1
    int shift_ = 64;   // 64 - log2(capacity)
    size_t count_ = 0;
};

// Per column of a grid the lowest and highest row of a filed cell, and per
// row the lowest and highest column, kept for the columns and rows below
// `limit` (0: none kept), so that a long and narrow query looks only at the
// stretch that holds cells. Cells are never taken out, so the spans only
// grow.
struct CellSpans {
    struct Span {
        int32_t low, high;  // empty while low > high
    };
    std::vector<Span> column_rows, row_columns;
    int64_t limit = 0;
};

// Notes a cell filed for the first time; a cell beyond the limit drops
// every span (a query is then never cut).
void widen_spans(CellSpans& spans, int64_t column, int64_t row);

// Cuts a long and narrow query over columns c0 to c1 and rows r0 to r1 to
// the rows that hold a cell in its columns, or to the columns that do in its
// rows: the cells cut off hold nothing. Queries over few cells stay as they
// are.
void cut_to_spans(const CellSpans& spans, int64_t& c0, int64_t& c1, int64_t& r0, int64_t& r1);

// A uniform grid over a list's elements. Elements are known by a number:
// their position in the list (0 at the head), or their slot in the region
// search's working index. An element whose box is not finite,
// or a segment that passes through very many cells, is kept on a list of
// its own that every query returns.
struct PairGrid {
    double min_x = 0, min_y = 0;  // corner of cell (0, 0)
    double cell = 1;              // side of a cell
    // The positions filed under each cell, by column and row: a chain of
    // entries from the last one filed there (-1 ends it).
    CellTable cells;
    struct Entry {
        int position;
        int next;
    };
    std::vector<Entry> entries;
    // The blocks of 64 by 64 cells that hold a filed cell, with the count of
    // entries filed in each (less those taken out by grid_remove), so that a
    // long query passes empty stretches by block. Made at the first query or
    // walk that needs them (most grids only ever answer short queries) and
    // kept from then on.
    CellTable blocks;
    bool blocks_kept = false;
    // The columns and rows of the filed cells lie within these (none filed
    // while low > high): a path walk passes over the rest of its length.
    int64_t low_column = INT64_MAX, high_column = INT64_MIN, low_row = INT64_MAX, high_row = INT64_MIN;
    // Per position, kept from grid_keep_removals on: the columns and rows of
    // every cell it has been filed under (columns from column, `columns` of
    // them; none while 0; 255 for as many or more), and whether it is filed
    // everywhere.
    // The entries filed for it are kept as runs of consecutive entries
    // (last_run the latest, -1 for none), so that its entries can be found
    // without walking the chains of its cells.
    struct Filed {
        int32_t column = 0, row = 0;
        uint8_t columns = 0, rows = 0;
        bool everywhere = false;
        int32_t last_run = -1;
    };
    std::vector<Filed> filed;
    // Per run: entries from `from` to before `to`, and the run filed for the
    // same position before it (-1 for none).
    struct Run {
        int from, to, previous;
    };
    std::vector<Run> runs;
    bool keep_filed = false;
    // Per position, set while it is passive (grid_set_passive; positions
    // beyond the list are active).
    std::vector<uint8_t> passive;
    // The counts of entries whose positions are counted as active (see
    // grid_set_passive), so that a walk for the active positions passes the
    // rest by. Made at the first such walk and kept from then on.
    //
    // Above the cells lies a tree of groups of 4 by 4 parts: groups of
    // cells, groups of those, and so on up to the squares of 4096 by 4096
    // cells (active_squares holds a square's group by its key). A group
    // knows its parts by number (in active_parts; -1 for a part that has
    // held no filed cell), and has a bit per part (held) that is set while
    // the part holds an active entry. Each filed cell has a number, found
    // down the groups from its square, and a count (in active_counts). A
    // cell and a group know their bit in the group above (up: 16 times the
    // group's number and the bit; -1 for a square). A count that becomes
    // or stops being 0 sets or clears its bit, and a group whose bits
    // become or stop being all clear its bit above: the rest of the tree
    // stays as it is.
    struct ActiveCell {
        int count;
        int up;
    };
    struct ActiveGroup {
        uint32_t held;
        int up;
    };
    std::vector<ActiveCell> active_counts;
    std::vector<ActiveGroup> active_groups;
    std::vector<std::array<int, 16>> active_parts;
    CellTable active_squares;
    // The square and the group of cells that the cell last given its number
    // lay in (keys, none at first) with their groups: the cells of a box,
    // and neighbouring cells in the table of filed cells, come one after
    // the other.
    struct LastGroups {
        uint64_t square = ~uint64_t{0}, cells = ~uint64_t{0};
        int square_group = -1, cells_group = -1;
    };
    LastGroups last_groups;
    // Per entry, the number of its cell (of those not taken out).
    std::vector<int> entry_cell;
    bool active_kept = false;
    CellSpans spans;                      // kept when grid_keep_spans asks for them
    std::vector<int> everywhere;          // positions returned by every query
    std::vector<unsigned> seen;           // per position: the query that last took it
    unsigned query_count = 0;
};

// An empty grid with cells of the given side, counted from a quarter of a
// cell below and left of the corner of `bounds` (boxes beyond the bounds
// fall into the outermost cells).
void grid_reset(PairGrid& grid, const Extent& bounds, double cell);

// Makes room at once for elements at positions below `positions`, for
// `cells` filed cells and for `entries` filings, and the room, not yet
// touched, for positions up to `room` filed later; the grid grows past them
// as it needs.
void grid_reserve(PairGrid& grid, size_t positions, size_t cells, size_t entries, size_t room = 0);

// Keeps the spans of filed cells for columns and rows below limit, from
// now until the grid is reset; they are dropped, and queries go without
// them, once a cell is filed beyond the limit. Called on an empty grid.
void grid_keep_spans(PairGrid& grid, int64_t limit);

// Keeps from now until the grid is reset where each position is filed, so
// that grid_remove can take it out again. Called on an empty grid.
void grid_keep_removals(PairGrid& grid);

// Takes the position out of the cells it is filed under and off the list of
// those filed everywhere: queries and walks no longer hand it over, and a
// block left without entries is passed by as an empty one. A position filed
// under more cells than its record can hold stays where it is, and is still
// handed over. For a grid that keeps removals; a position is removed once.
void grid_remove(PairGrid& grid, int position);

// Makes the position passive, or active again (every position starts
// active). A passive position stays filed: queries, and walks not limited
// to the active positions, hand it over as before; a walk for the active
// positions alone passes it by, and passes at once over the cells and
// blocks that hold no active position. Only a grid that keeps removals
// knows a position's cells: in any other, and for a position filed under
// more cells than its record holds, the cells go on counting it.
void grid_set_passive(PairGrid& grid, int position, bool passive);

// A cell side for elements of the given sizes: their median, but not below
// the margin by which the queries are grown. The sizes are reordered.
double cell_side(std::vector<double>& sizes, double margin);

// Files the position under every cell that the box touches. A position may
// be filed again with a new box; the old cells keep it as well, which only
// adds candidates.
void grid_insert(PairGrid& grid, int position, const Extent& box);

// Files the segment under every cell that the segment itself passes through:
// a long segment is not filed over the whole of its box. A query box that
// holds a point of the segment therefore finds it.
void grid_insert_segment(PairGrid& grid, int position, const LDATA* s);

// Files the position so that every query returns it.
void grid_insert_everywhere(PairGrid& grid, int position);

// The positions filed under a cell that the box touches, and those filed
// everywhere, each once, in ascending order (replacing what `found` held).
// False, with `found` empty, when the box is not finite: then every element
// is a candidate.
bool grid_query(PairGrid& grid, const Extent& box, std::vector<int>& found);

// The same positions in no particular order, for a caller that keeps few of
// them and sorts only those.
bool grid_query_unordered(PairGrid& grid, const Extent& box, std::vector<int>& found);

// How many cells a query over the box looks into, once a long and narrow one
// is cut to the spans of filed cells; -1 when the box is not finite.
int64_t grid_query_cells(const PairGrid& grid, const Extent& box);

// The positions above `after` among those, in no particular order, for a
// grid whose positions were each filed once, in ascending order: the chain
// of a cell then runs from its highest position down, and is left at the
// first one not above after.
bool grid_query_above(PairGrid& grid, const Extent& box, int after, std::vector<int>& found);

// The box widened on each side to near the border of the cell that its side
// lies in, a hundred-thousandth of a cell short of it, so that it meets the
// same cells as the box. Only a side that lies within a cell proper is
// widened (a side below the grid's corner lies in the first cell, which
// also holds everything below it). The widened box always holds the box;
// should rounding carry a side into the next cell, a query with it only
// looks into one more cell. A query's answer for it therefore serves every
// later query within it.
Extent grid_cells_box(const PairGrid& grid, const Extent& box);

// What a walk along a path comes to.
enum class PathWalk { not_narrowed, stopped, finished };

// Hands each position filed under a cell that the segment's path grown by
// width on every side touches, and each one filed everywhere, once to
// visit, from the start of the path on, until visit returns true
// (stopped). The parts of the path away from every filed cell are passed
// over at once, and empty blocks of cells a block at a time, so a long path
// through an empty stretch costs little. With active_only, passive
// positions are not handed over, and only the cells that hold an active
// position and whose boxes, grown by the width and an allowance for
// rounding, the path touches are looked into (found down the tree of
// groups of the active counts); the positions then come in no particular
// order. not_narrowed, having visited nothing, when the path is not
// finite or too long for the cells.
PathWalk grid_walk_path(PairGrid& grid, const LDATA* s, double width, const std::function<bool(int)>& visit,
                        bool active_only = false);

// The smallest extent holding every box of the segment list (all zero for
// an empty list); the largest magnitude of a coordinate goes to `magnitude`
// and the longest segment (by ldata_length at the tolerance) to `longest`.
Extent list_bounds(const LDATA* list, double tolerance, double& magnitude, double& longest);

// The same without the longest segment.
Extent list_bounds(const LDATA* list, double& magnitude);
