// The uniform grid that the quadratic stages ask for the elements near a
// given one, and the margins that make its answers safe.
#include "kernel/pair_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kernel/geometry.h"

namespace {

constexpr double widest_cell_span = 256;   // an element over more cells is filed everywhere
constexpr double largest_cell_index = 2e9;  // cell coordinates are clamped to this
constexpr int64_t widest_query = 1 << 16;   // a query over more cells takes every element
constexpr double widest_path = 1 << 16;     // a segment through more cells is filed everywhere
constexpr double path_rounding = 1e-12;     // times the largest coordinate: rounding of a path's pieces
constexpr int block_shift = 6;              // a block is 64 by 64 cells
constexpr int square_shift = 2 * block_shift;  // a square is 64 by 64 blocks
constexpr int group_shift = 2;              // a group of the active counts is 4 by 4 parts
constexpr int group_levels = square_shift / group_shift;  // from the groups of cells up to the squares
static_assert(group_levels * group_shift == square_shift, "the groups of the active counts make up a square");
constexpr int64_t block_query = 256;        // a query over more cells looks at the blocks first
constexpr int64_t narrow_query = 64;        // a query at most this many cells across is cut to the spans

// Cell coordinate of v along an axis starting at origin; monotone in v, so
// that overlapping boxes always share a cell.
// The floor is taken without a call: it is at least 0 exactly when the
// quotient is (a NaN goes to 0 either way), and above the clamp exactly
// when the quotient reaches the next whole number.
int64_t cell_of(double v, double origin, double cell) {
    const double q = (v - origin) / cell;
    if (!(q >= 0)) return 0;
    if (q >= largest_cell_index + 1) return static_cast<int64_t>(largest_cell_index);
    return static_cast<int64_t>(q);  // rounds towards zero: the floor of a value not below 0
}

uint64_t cell_key(int64_t column, int64_t row) {
    return (static_cast<uint64_t>(column) << 32) | static_cast<uint64_t>(row);
}

constexpr CellSpans::Span empty_span = {INT32_MAX, INT32_MIN};

// Widens the span at index i of the list to hold v.
void widen_span(std::vector<CellSpans::Span>& spans, int64_t i, int64_t v) {
    if (static_cast<size_t>(i) >= spans.size()) spans.resize(i + 1, empty_span);
    spans[i].low = std::min(spans[i].low, static_cast<int32_t>(v));
    spans[i].high = std::max(spans[i].high, static_cast<int32_t>(v));
}

// The key of the block that holds the cell of the given key.
uint64_t block_key(uint64_t key) {
    const int64_t column = static_cast<int64_t>(key >> 32), row = static_cast<int64_t>(key & 0xffffffffu);
    return cell_key(column >> block_shift, row >> block_shift);
}

// Adds count entries to the block of the cell of the given key.
void count_in_block(PairGrid& grid, uint64_t key, int count) {
    bool made;
    int& entries = grid.blocks.find_or_add(block_key(key), made);
    entries = made ? count : entries + count;
}

// Makes the blocks of the filed cells with their counts of entries, unless
// they are kept already.
void keep_blocks(PairGrid& grid) {
    if (grid.blocks_kept) return;
    grid.blocks_kept = true;
    grid.blocks.clear();
    grid.cells.for_each([&](uint64_t key, int head) {
        int count = 0;
        for (int e = head; e >= 0; e = grid.entries[e].next) count++;
        if (count > 0) count_in_block(grid, key, count);
    });
}

// Whether the block of the given key has entries.
bool block_holds(const PairGrid& grid, uint64_t block) { return grid.blocks.find(block) > 0; }

// Widens the record of where a position is filed to hold the cell.
void note_filed(PairGrid::Filed& f, int64_t column, int64_t row) {
    auto widen = [](int32_t& low, uint8_t& count, int64_t v) {
        if (count == 0) {
            low = static_cast<int32_t>(v);
            count = 1;
            return;
        }
        const int64_t high = std::max<int64_t>(low + int64_t{count} - 1, v);
        const int64_t from = std::min<int64_t>(low, v);
        low = static_cast<int32_t>(from);
        count = static_cast<uint8_t>(std::min<int64_t>(high - from + 1, UINT8_MAX));
    };
    widen(f.column, f.columns, column);
    widen(f.row, f.rows, row);
}

// Whether the cells count the position's entries as active: an active
// position always, a passive one only where its cells cannot be found
// again (no record of them kept, or more of them than the record holds).
bool counted_active(const PairGrid& grid, int position) {
    const size_t p = static_cast<size_t>(position);
    if (p >= grid.passive.size() || !grid.passive[p] || !grid.keep_filed) return true;
    if (p >= grid.filed.size()) return false;  // not filed yet
    return grid.filed[p].columns == UINT8_MAX || grid.filed[p].rows == UINT8_MAX;
}

// The bit of a part in its group, for the part's column and row counted
// at its own level.
int part_bit(int64_t column, int64_t row) { return static_cast<int>(((column & 3) << group_shift) | (row & 3)); }

// A new group of the active counts with no part held, at the given bit of
// the group above (-1: none).
int new_group(PairGrid& grid, int up) {
    grid.active_parts.emplace_back();
    grid.active_parts.back().fill(-1);
    grid.active_groups.push_back({0, up});
    return static_cast<int>(grid.active_groups.size()) - 1;
}

// The number of the cell of the given key in the active counts, found down
// the groups from its square; a cell new to them is given one, with a
// count of 0, and so are the groups above it that it is the first part of.
int active_cell(PairGrid& grid, uint64_t key) {
    PairGrid::LastGroups& last = grid.last_groups;
    const int64_t column = static_cast<int64_t>(key >> 32), row = static_cast<int64_t>(key & 0xffffffffu);
    const uint64_t cells = cell_key(column >> group_shift, row >> group_shift);
    if (cells != last.cells) {
        const uint64_t square_key = cell_key(column >> square_shift, row >> square_shift);
        if (square_key != last.square) {
            bool made;
            int& square = grid.active_squares.find_or_add(square_key, made);
            if (made) square = new_group(grid, -1);
            last.square = square_key;
            last.square_group = square;
        }
        int group = last.square_group;
        // Down from the square to the group of 4 by 4 cells that holds the cell.
        for (int level = group_levels - 1; level > 0; level--) {
            const int shift = level * group_shift;
            const int bit = part_bit(column >> shift, row >> shift);
            int part = grid.active_parts[group][bit];
            if (part < 0) {
                part = new_group(grid, group * 16 + bit);
                grid.active_parts[group][bit] = part;
            }
            group = part;
        }
        last.cells = cells;
        last.cells_group = group;
    }
    const int bit = part_bit(column, row);
    int& number = grid.active_parts[last.cells_group][bit];
    if (number < 0) {
        number = static_cast<int>(grid.active_counts.size());
        grid.active_counts.push_back({0, last.cells_group * 16 + bit});
    }
    return number;
}

// Adds count active entries to the cell of the given number; a count that
// becomes or stops being 0 sets or clears the cell's bit in its group, and
// so on up while a group's bits become or stop being all clear.
void add_active(PairGrid& grid, int number, int count) {
    PairGrid::ActiveCell& cell = grid.active_counts[number];
    const bool held = cell.count > 0;
    cell.count += count;
    if (held == (cell.count > 0)) return;
    for (int up = cell.up; up >= 0;) {
        PairGrid::ActiveGroup& group = grid.active_groups[up >> 4];
        const bool group_held = group.held != 0;
        group.held ^= uint32_t{1} << (up & 15);
        if (group_held == (group.held != 0)) return;
        up = group.up;
    }
}

// Makes the counts of active entries, and the numbers of the entries'
// cells, unless they are kept already.
void keep_active(PairGrid& grid) {
    if (grid.active_kept) return;
    grid.active_kept = true;
    grid.active_counts.clear();
    grid.active_groups.clear();
    grid.active_parts.clear();
    grid.active_squares.clear();
    grid.active_counts.reserve(grid.cells.filed_count());
    grid.entry_cell.assign(grid.entries.size(), -1);
    grid.last_groups = PairGrid::LastGroups();
    grid.cells.for_each([&](uint64_t key, int head) {
        const int number = active_cell(grid, key);
        int count = 0;
        for (int e = head; e >= 0; e = grid.entries[e].next) {
            grid.entry_cell[e] = number;
            count += counted_active(grid, grid.entries[e].position);
        }
        if (count > 0) add_active(grid, number, count);
    });
}

// Adds sign times the position's entries to the active counts of their
// cells; for a position whose record holds its cells, once the counts are
// kept.
void count_position_active(PairGrid& grid, int position, int sign) {
    if (static_cast<size_t>(position) >= grid.filed.size()) return;  // not filed yet
    for (int run = grid.filed[position].last_run; run >= 0; run = grid.runs[run].previous)
        for (int e = grid.runs[run].from; e < grid.runs[run].to; e++) add_active(grid, grid.entry_cell[e], sign);
}

// Notes the entry, the last one filed, among the runs of its position.
void note_run(PairGrid& grid, int position, int entry) {
    PairGrid::Filed& f = grid.filed[position];
    if (f.last_run >= 0 && grid.runs[f.last_run].to == entry) {
        grid.runs[f.last_run].to++;
        return;
    }
    grid.runs.push_back({entry, entry + 1, f.last_run});
    f.last_run = static_cast<int>(grid.runs.size()) - 1;
}

// Makes room for the position's stamp and record.
void note_position(PairGrid& grid, int position) {
    const size_t needed = static_cast<size_t>(position) + 1;
    if (needed > grid.seen.size()) grid.seen.resize(needed, 0);
    if (grid.keep_filed && needed > grid.filed.size()) grid.filed.resize(needed);
}

// Files the cell under its key; a cell filed for the first time is noted
// in the spans, and every entry in its block (once the blocks are kept).
void file_in_cell(PairGrid& grid, uint64_t key, int position) {
    const bool was_counted = grid.active_kept && counted_active(grid, position);
    bool made;
    int& head = grid.cells.find_or_add(key, made);
    grid.entries.push_back({position, head});
    const int entry = static_cast<int>(grid.entries.size()) - 1;
    head = entry;
    const int64_t column = static_cast<int64_t>(key >> 32), row = static_cast<int64_t>(key & 0xffffffffu);
    if (grid.keep_filed) {
        note_filed(grid.filed[position], column, row);
        note_run(grid, position, entry);
    }
    if (grid.blocks_kept) count_in_block(grid, key, 1);
    if (grid.active_kept) {
        const int number = active_cell(grid, key);
        grid.entry_cell.push_back(number);
        if (counted_active(grid, position)) {
            if (was_counted)
                add_active(grid, number, 1);
            else
                grid.active_kept = false;  // a passive position whose record has overflowed now: counted afresh
        }
    }
    if (!made) return;
    grid.low_column = std::min(grid.low_column, column);
    grid.high_column = std::max(grid.high_column, column);
    grid.low_row = std::min(grid.low_row, row);
    grid.high_row = std::max(grid.high_row, row);
    if (grid.spans.limit > 0) widen_spans(grid.spans, column, row);
}

// Files the position under every cell of columns c0 to c1 and rows r0 to r1.
void file_in_cells(PairGrid& grid, int position, int64_t c0, int64_t c1, int64_t r0, int64_t r1) {
    note_position(grid, position);
    for (int64_t c = c0; c <= c1; c++)
        for (int64_t r = r0; r <= r1; r++) file_in_cell(grid, cell_key(c, r), position);
}

// The union of the spans from index from to index to (empty beyond the list).
CellSpans::Span spans_over(const std::vector<CellSpans::Span>& spans, int64_t from, int64_t to) {
    CellSpans::Span u = empty_span;
    to = std::min(to, static_cast<int64_t>(spans.size()) - 1);
    for (int64_t i = from; i <= to; i++) {
        u.low = std::min(u.low, spans[i].low);
        u.high = std::max(u.high, spans[i].high);
    }
    return u;
}

// The bounds of the list (see list_bounds); the longest segment only when
// asked for, since it takes a square root a segment.
Extent bounds_of(const LDATA* list, double tolerance, double& magnitude, double* longest) {
    magnitude = 0;
    if (longest) *longest = 0;
    if (!list) return {0, 0, 0, 0};
    Extent e = {list->x1, list->y1, list->x1, list->y1};
    for (const LDATA* s = list; s; s = s->next) {
        // Both ends, the start first.
        e.min_x = smaller_keeping_first(e.min_x, s->x1);
        e.min_y = smaller_keeping_first(e.min_y, s->y1);
        e.max_x = larger_keeping_first(e.max_x, s->x1);
        e.max_y = larger_keeping_first(e.max_y, s->y1);
        e.min_x = smaller_keeping_first(e.min_x, s->x2);
        e.min_y = smaller_keeping_first(e.min_y, s->y2);
        e.max_x = larger_keeping_first(e.max_x, s->x2);
        e.max_y = larger_keeping_first(e.max_y, s->y2);
        magnitude = larger_keeping_first(
            magnitude, larger_keeping_first(larger_keeping_first(std::fabs(s->x1), std::fabs(s->y1)),
                                            larger_keeping_first(std::fabs(s->x2), std::fabs(s->y2))));
        if (longest) *longest = std::fmax(*longest, ldata_length(s, tolerance));
    }
    return e;
}

// Narrows the pieces first to last, of the count into which a walk cuts the
// segment's path, to those whose boxes grown by `grown` may touch a filed
// cell; false when none may. The part of the path that comes within grown
// of the filed cells' rectangle is found as a range of fractions, over the
// rectangle grown by a cell more on every side and then by a piece more at
// each end, so that the rounding of the fractions, of the points taken along
// the path and of the cells they fall into cannot leave out a piece that the
// walk cell by cell would have found something in. The pieces left out are
// all away from every filed cell.
bool filed_along(const PairGrid& grid, const LDATA* s, double grown, int count, int& first, int& last) {
    if (grid.low_column > grid.high_column) return false;  // nothing filed under cells
    const double margin = grown + grid.cell;
    double from = 0, to = 1;
    // Keeps the fractions f at which start + delta f lies from low to high.
    auto keep = [&](double start, double delta, double low, double high) {
        if (delta == 0) {
            if (start < low || start > high) to = -1;
            return;
        }
        double a = (low - start) / delta, b = (high - start) / delta;
        if (a > b) std::swap(a, b);
        from = std::fmax(from, a);
        to = std::fmin(to, b);
    };
    // The outermost cells also hold everything beyond them (cell_of clamps),
    // and a bound that does not come out finite is dropped: either only
    // widens the range.
    auto low_bound = [&](double origin, int64_t low) {
        const double v = origin + static_cast<double>(low) * grid.cell - margin;
        return low > 0 && std::isfinite(v) ? v : -INFINITY;
    };
    auto high_bound = [&](double origin, int64_t high) {
        const double v = origin + static_cast<double>(high + 1) * grid.cell + margin;
        return high < static_cast<int64_t>(largest_cell_index) && std::isfinite(v) ? v : INFINITY;
    };
    keep(s->x1, s->x2 - s->x1, low_bound(grid.min_x, grid.low_column), high_bound(grid.min_x, grid.high_column));
    keep(s->y1, s->y2 - s->y1, low_bound(grid.min_y, grid.low_row), high_bound(grid.min_y, grid.high_row));
    if (!(from <= to)) return false;
    first = std::max(0, static_cast<int>(std::fmax(from * count - 1, 0.0)));
    last = std::min(count - 1, static_cast<int>(std::fmin(to * count + 1, static_cast<double>(count - 1))));
    return first <= last;
}

}  // namespace

void widen_spans(CellSpans& spans, int64_t column, int64_t row) {
    if (column >= spans.limit || row >= spans.limit) {
        spans.limit = 0;
        std::vector<CellSpans::Span>().swap(spans.column_rows);
        std::vector<CellSpans::Span>().swap(spans.row_columns);
        return;
    }
    widen_span(spans.column_rows, column, row);
    widen_span(spans.row_columns, row, column);
}

void cut_to_spans(const CellSpans& spans, int64_t& c0, int64_t& c1, int64_t& r0, int64_t& r1) {
    if (spans.limit <= 0 || (c1 - c0 + 1) * (r1 - r0 + 1) <= block_query) return;
    if (c1 - c0 <= r1 - r0 && c1 - c0 < narrow_query) {
        const CellSpans::Span s = spans_over(spans.column_rows, c0, c1);
        r0 = std::max<int64_t>(r0, s.low);
        r1 = std::min<int64_t>(r1, s.high);
    } else if (r1 - r0 < c1 - c0 && r1 - r0 < narrow_query) {
        const CellSpans::Span s = spans_over(spans.row_columns, r0, r1);
        c0 = std::max<int64_t>(c0, s.low);
        c1 = std::min<int64_t>(c1, s.high);
    }
}

void CellTable::reserve(size_t cells) {
    size_t capacity = 16;
    while (capacity < 2 * cells) capacity *= 2;
    if (capacity > keys_.size()) grow_to(capacity);
}

void CellTable::clear() {
    if (count_ == 0) return;
    for (uint64_t& key : keys_) key = no_key;
    count_ = 0;
}

// Moves every key into a table of the given capacity, a power of two.
void CellTable::grow_to(size_t capacity) {
    std::vector<uint64_t> old_keys(capacity, no_key);
    old_keys.swap(keys_);
    // Left unset on purpose (new int[], not new int[]()): see the class.
    std::unique_ptr<int[]> old_values(new int[capacity]);
    old_values.swap(values_);
    mask_ = capacity - 1;
    shift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1) shift_--;
    for (size_t j = 0; j < old_keys.size(); j++) {
        if (old_keys[j] == no_key) continue;
        size_t i = home(old_keys[j]);
        while (keys_[i] != no_key) i = (i + 1) & mask_;
        keys_[i] = old_keys[j];
        values_[i] = old_values[j];
    }
}

double contact_margin(double longest, double tolerance) {
    // Every length of the bound is taken with the scale, as the end distance
    // and the parallel bound of the classification are.
    const double ratio = scaled_bound(1.0, tolerance);
    const double relative = longest / ratio;
    if (!(relative <= longest_indexed)) return INFINITY;
    return ratio * (contact_reach + rounding_reach * relative * relative * relative);
}

double cell_side(std::vector<double>& sizes, double margin) {
    double side = 0;
    if (!sizes.empty()) {
        auto middle = sizes.begin() + sizes.size() / 2;
        std::nth_element(sizes.begin(), middle, sizes.end());
        side = *middle;
    }
    return std::isfinite(side) && side > margin ? side : margin;
}

void grid_reset(PairGrid& grid, const Extent& bounds, double cell) {
    double width = std::fmax(bounds.max_x - bounds.min_x, bounds.max_y - bounds.min_y);
    // Not so small that the clamped cell coordinates stop telling boxes apart.
    double floor_cell = std::isfinite(width) ? width / largest_cell_index * 4 : 1;
    grid.cell = std::isfinite(cell) && cell > floor_cell ? cell : std::fmax(floor_cell, 1e-300);
    if (!std::isfinite(grid.cell)) grid.cell = 1e300;
    // Drawings place their figures on round coordinates, often whole steps
    // of the common segment length from their lowest corner: cell lines
    // through that corner would run along the figures' sides and through
    // their corners, and each box grown by a margin would spill over into
    // the next row or column of cells (a query about a side of a small
    // square would look into four cells instead of one). The cells are laid
    // from a quarter of a cell below and left of the corner instead; any
    // corner files and finds the boxes alike.
    const double offset = grid.cell / 4;
    grid.min_x = std::isfinite(bounds.min_x - offset) ? bounds.min_x - offset : 0;
    grid.min_y = std::isfinite(bounds.min_y - offset) ? bounds.min_y - offset : 0;
    grid.cells.clear();
    grid.entries.clear();
    grid.blocks.clear();
    grid.blocks_kept = false;
    grid.filed.clear();
    grid.runs.clear();
    grid.keep_filed = false;
    grid.passive.clear();
    grid.active_counts.clear();
    grid.active_groups.clear();
    grid.active_parts.clear();
    grid.active_squares.clear();
    grid.last_groups = PairGrid::LastGroups();
    grid.entry_cell.clear();
    grid.active_kept = false;
    grid.low_column = grid.low_row = INT64_MAX;
    grid.high_column = grid.high_row = INT64_MIN;
    grid.spans.column_rows.clear();
    grid.spans.row_columns.clear();
    grid.spans.limit = 0;
    grid.everywhere.clear();
    grid.seen.clear();
    grid.query_count = 0;
}

void grid_reserve(PairGrid& grid, size_t positions, size_t cells, size_t entries, size_t room) {
    // Room first, so that each list is made once.
    grid.seen.reserve(std::max(room, positions));
    if (grid.keep_filed) grid.filed.reserve(std::max(room, positions));
    // A position not filed yet is never looked at; a stamp of 0 is no query's.
    if (grid.seen.size() < positions) grid.seen.resize(positions, 0);
    if (grid.keep_filed && grid.filed.size() < positions) grid.filed.resize(positions);
    grid.cells.reserve(cells);
    grid.entries.reserve(entries);
}

void grid_keep_removals(PairGrid& grid) {
    grid.keep_filed = grid.cells.empty() && grid.everywhere.empty();
    if (grid.keep_filed) grid.filed.resize(grid.seen.size());
}

void grid_remove(PairGrid& grid, int position) {
    if (!grid.keep_filed || position < 0 || static_cast<size_t>(position) >= grid.filed.size()) return;
    PairGrid::Filed& f = grid.filed[position];
    if (f.everywhere) {
        grid.everywhere.erase(std::find(grid.everywhere.begin(), grid.everywhere.end(), position));
        f.everywhere = false;
    }
    if (f.columns == UINT8_MAX || f.rows == UINT8_MAX) return;  // beyond the record: left in its cells
    const bool active = grid.active_kept && counted_active(grid, position);
    for (int64_t c = f.column; c < int64_t{f.column} + f.columns; c++) {
        for (int64_t r = f.row; r < int64_t{f.row} + f.rows; r++) {
            const uint64_t key = cell_key(c, r);
            int* link = grid.cells.find_number(key);
            if (!link) continue;
            int taken = 0;
            while (*link >= 0) {
                PairGrid::Entry& e = grid.entries[*link];
                if (e.position == position) {
                    if (active) add_active(grid, grid.entry_cell[*link], -1);
                    *link = e.next;
                    taken++;
                } else {
                    link = &e.next;
                }
            }
            if (taken > 0 && grid.blocks_kept) count_in_block(grid, key, -taken);
        }
    }
    f.columns = f.rows = 0;
    f.last_run = -1;
}

void grid_set_passive(PairGrid& grid, int position, bool passive) {
    if (position < 0) return;
    const size_t p = static_cast<size_t>(position);
    if (p >= grid.passive.size()) {
        if (!passive) return;
        grid.passive.resize(p + 1, 0);
    }
    if (static_cast<bool>(grid.passive[p]) == passive) return;
    const bool was_counted = counted_active(grid, position);
    grid.passive[p] = passive;
    const bool counted = counted_active(grid, position);
    // The two differ only for a position whose record holds its cells.
    if (grid.active_kept && counted != was_counted) count_position_active(grid, position, counted ? 1 : -1);
}

void grid_keep_spans(PairGrid& grid, int64_t limit) {
    grid.spans.limit = grid.cells.empty() ? std::min<int64_t>(limit, INT32_MAX) : 0;
}

void grid_insert(PairGrid& grid, int position, const Extent& box) {
    if (!finite_box(box)) {
        grid_insert_everywhere(grid, position);
        return;
    }
    int64_t c0 = cell_of(box.min_x, grid.min_x, grid.cell), c1 = cell_of(box.max_x, grid.min_x, grid.cell);
    int64_t r0 = cell_of(box.min_y, grid.min_y, grid.cell), r1 = cell_of(box.max_y, grid.min_y, grid.cell);
    if (static_cast<double>(c1 - c0 + 1) * static_cast<double>(r1 - r0 + 1) > widest_cell_span) {
        grid_insert_everywhere(grid, position);
        return;
    }
    file_in_cells(grid, position, c0, c1, r0, r1);
}

void grid_insert_segment(PairGrid& grid, int position, const LDATA* s) {
    const Extent box = segment_box(s, 0);
    if (!finite_box(box)) {
        grid_insert_everywhere(grid, position);
        return;
    }
    int64_t c0 = cell_of(box.min_x, grid.min_x, grid.cell), c1 = cell_of(box.max_x, grid.min_x, grid.cell);
    int64_t r0 = cell_of(box.min_y, grid.min_y, grid.cell), r1 = cell_of(box.max_y, grid.min_y, grid.cell);
    if (static_cast<double>(c1 - c0 + 1) * static_cast<double>(r1 - r0 + 1) <= widest_cell_span) {
        file_in_cells(grid, position, c0, c1, r0, r1);  // as grid_insert files the box
        return;
    }
    // Pieces no longer than a cell along either axis, each filed by its box
    // (at most two by two cells), grown by the rounding of the division.
    const double dx = s->x2 - s->x1, dy = s->y2 - s->y1;
    const double steps = std::ceil(std::fmax(std::fabs(dx), std::fabs(dy)) / grid.cell);
    if (!(steps <= widest_path)) {
        grid_insert_everywhere(grid, position);
        return;
    }
    const double slack = path_rounding * std::fmax(std::fmax(std::fabs(box.min_x), std::fabs(box.max_x)),
                                                   std::fmax(std::fabs(box.min_y), std::fabs(box.max_y)));
    std::vector<uint64_t> keys;
    const int count = static_cast<int>(steps);
    double x0 = s->x1, y0 = s->y1;
    for (int i = 1; i <= count; i++) {
        double x1 = i == count ? s->x2 : s->x1 + dx * i / count;
        double y1 = i == count ? s->y2 : s->y1 + dy * i / count;
        int64_t a0 = cell_of(smaller_keeping_first(x0, x1) - slack, grid.min_x, grid.cell);
        int64_t a1 = cell_of(larger_keeping_first(x0, x1) + slack, grid.min_x, grid.cell);
        int64_t b0 = cell_of(smaller_keeping_first(y0, y1) - slack, grid.min_y, grid.cell);
        int64_t b1 = cell_of(larger_keeping_first(y0, y1) + slack, grid.min_y, grid.cell);
        for (int64_t c = a0; c <= a1; c++)
            for (int64_t r = b0; r <= b1; r++) keys.push_back(cell_key(c, r));
        x0 = x1;
        y0 = y1;
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    note_position(grid, position);
    for (uint64_t key : keys) file_in_cell(grid, key, position);
}

void grid_insert_everywhere(PairGrid& grid, int position) {
    note_position(grid, position);
    if (grid.keep_filed) {
        if (grid.filed[position].everywhere) return;  // once is enough: it is returned by every query
        grid.filed[position].everywhere = true;
    }
    grid.everywhere.push_back(position);
}

bool grid_query(PairGrid& grid, const Extent& box, std::vector<int>& found) {
    if (!grid_query_unordered(grid, box, found)) return false;
    std::sort(found.begin(), found.end());
    return true;
}

namespace {

// What grid_query_unordered hands over, and with above what
// grid_query_above does; made twice, so that the plain query does not
// test each entry against a bound.
template <bool above>
bool query_found(PairGrid& grid, const Extent& box, int after, std::vector<int>& found) {
    found.clear();
    // The reference build takes every element as a candidate.
    if (reference_loops || !finite_box(box)) return false;
    int64_t c0 = cell_of(box.min_x, grid.min_x, grid.cell), c1 = cell_of(box.max_x, grid.min_x, grid.cell);
    int64_t r0 = cell_of(box.min_y, grid.min_y, grid.cell), r1 = cell_of(box.max_y, grid.min_y, grid.cell);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > widest_query) return false;
    if (++grid.query_count == 0) {  // the stamps wrapped round: start them again
        std::fill(grid.seen.begin(), grid.seen.end(), 0);
        grid.query_count = 1;
    }
    auto take = [&](int p) {
        if (grid.seen[p] == grid.query_count) return;
        grid.seen[p] = grid.query_count;
        found.push_back(p);
    };
    // A long and narrow query (a probe or a ray) is cut to the spans.
    if (grid.spans.limit > 0) cut_to_spans(grid.spans, c0, c1, r0, r1);
    auto take_cells = [&](int64_t from_c, int64_t to_c, int64_t from_r, int64_t to_r) {
        for (int64_t c = from_c; c <= to_c; c++) {
            for (int64_t r = from_r; r <= to_r; r++) {
                // (A chain runs from the position filed last down.)
                for (int e = grid.cells.find(cell_key(c, r)); e >= 0 && (!above || grid.entries[e].position > after);
                     e = grid.entries[e].next)
                    take(grid.entries[e].position);
            }
        }
    };
    if (c0 > c1 || r0 > r1) {
        // nothing filed under the query's cells
    } else if ((c1 - c0 + 1) * (r1 - r0 + 1) <= block_query) {
        take_cells(c0, c1, r0, r1);
    } else {
        // Only the blocks that hold a filed cell are looked into.
        keep_blocks(grid);
        for (int64_t bc = c0 >> block_shift; bc <= c1 >> block_shift; bc++) {
            for (int64_t br = r0 >> block_shift; br <= r1 >> block_shift; br++) {
                if (!block_holds(grid, cell_key(bc, br))) continue;
                take_cells(std::max(c0, bc << block_shift), std::min(c1, ((bc + 1) << block_shift) - 1),
                           std::max(r0, br << block_shift), std::min(r1, ((br + 1) << block_shift) - 1));
            }
        }
    }
    for (int p : grid.everywhere)
        if (!above || p > after) take(p);
    return true;
}

}  // namespace

bool grid_query_unordered(PairGrid& grid, const Extent& box, std::vector<int>& found) {
    return query_found<false>(grid, box, -1, found);
}

bool grid_query_above(PairGrid& grid, const Extent& box, int after, std::vector<int>& found) {
    return query_found<true>(grid, box, after, found);
}

namespace {

// Whether take_cell stops at a position of a cell that holds an active
// entry and whose box, grown by `grown` and an allowance for the rounding
// of the box's sides, the path s touches; the cells are found down the
// groups of the active counts from the squares along the path, and only
// groups that hold an active entry and whose grown boxes the path touches
// are looked into.
//
// A position filed under a cell that the path grown by `grown` touches is
// therefore handed over: the box of a cell here holds every point that
// cell_of puts in the cell, within the rounding of the division, which the
// allowance (a millionth of a millionth of the largest coordinate of the
// box) covers many times over; the outermost cells reach to infinity, as
// they hold everything beyond them. The test of the path against a box
// can only err on the side of touching: rounding moves its terms by far
// less than the allowance grows them, and a term that does not come out
// as a number counts as touching.
template <typename TakeCell>
bool walk_active_cells(PairGrid& grid, const LDATA* s, double grown, TakeCell take_cell) {
    keep_active(grid);
    if (grid.active_squares.empty()) return false;
    const double dx = s->x2 - s->x1, dy = s->y2 - s->y1;
    const double across_x = std::fabs(dy), across_y = std::fabs(dx);
    const double path_low_x = smaller_keeping_first(s->x1, s->x2), path_high_x = larger_keeping_first(s->x1, s->x2);
    const double path_low_y = smaller_keeping_first(s->y1, s->y2), path_high_y = larger_keeping_first(s->y1, s->y2);
    const int64_t last_cell = static_cast<int64_t>(largest_cell_index);
    auto larger_of = [](double a, double b) { return a < b ? b : a; };
    // The sides along one axis of the four parts from part `first` on,
    // counted at the level of parts of 2^shift cells a side: part i lies
    // from low[i] to high[i], and an outermost one reaches to infinity. The
    // largest magnitude of a finite side goes into magnitude.
    auto sides = [&](int64_t first, int shift, double origin, double* low, double* high, double& magnitude) {
        for (int i = 0; i <= 4; i++) {
            const int64_t border = (first + i) << shift;
            const double v = origin + static_cast<double>(border) * grid.cell;
            if (i < 4) low[i] = border == 0 ? -INFINITY : v;
            if (i > 0) high[i - 1] = border - 1 >= last_cell ? INFINITY : v;
            if (i == 0 || i == 4) magnitude = larger_of(magnitude, std::fabs(v));
        }
    };
    // The path is cut into strips square to its longer axis (the major
    // one): the part of the path within a strip is found by the fractions
    // at which it enters and leaves the strip, and its extent along the
    // other axis is what the parts of that strip must meet. A segment
    // touches a box exactly when its part within the box's strip meets
    // the box's extent along the other axis; the rounding of the fractions
    // and of the points at them moves that extent by far less than the
    // allowance of the walk's margin.
    const bool x_major = across_y >= across_x;
    const double major_start = x_major ? s->x1 : s->y1, major_delta = x_major ? dx : dy;
    const double minor_start = x_major ? s->y1 : s->x1, minor_end = x_major ? s->y2 : s->x2;
    const double minor_delta = x_major ? dy : dx;
    // Whether take_cell stops at a position under the group, whose parts
    // lie at the given level (0: cells), found at column c and row r
    // counted at the group's own level. A part is looked into when it
    // holds an active entry and the path touches its box grown by `grown`
    // and the allowance for the rounding of the group's sides.
    auto down = [&](auto& self, int group, int level, int64_t c, int64_t r) -> bool {
        const int shift = level * group_shift;
        double x_low[4], x_high[4], y_low[4], y_high[4], magnitude = 0;
        sides(c << group_shift, shift, grid.min_x, x_low, x_high, magnitude);
        sides(r << group_shift, shift, grid.min_y, y_low, y_high, magnitude);
        const double reach = grown + path_rounding * magnitude;
        const uint32_t held = grid.active_groups[group].held;
        const double* strip_low = x_major ? x_low : y_low;
        const double* strip_high = x_major ? x_high : y_high;
        const double* cross_low = x_major ? y_low : x_low;
        const double* cross_high = x_major ? y_high : x_high;
        // Bit 4 i + j of a group is its part in column i and row j.
        uint32_t near = 0;
        for (int a = 0; a < 4; a++) {
            const uint32_t strip = x_major ? 0xfu << (4 * a) : 0x1111u << a;
            if (!(held & strip)) continue;
            const double from = strip_low[a] - reach, to = strip_high[a] + reach;
            double t0 = 0, t1 = 1;
            if (major_delta == 0) {
                if (major_start < from || major_start > to) continue;
            } else {
                t0 = (from - major_start) / major_delta;
                t1 = (to - major_start) / major_delta;
                if (t0 > t1) std::swap(t0, t1);
                t0 = t0 > 0 ? t0 : 0;
                t1 = t1 < 1 ? t1 : 1;
                if (!(t0 <= t1)) continue;
            }
            const double v0 = t0 <= 0 ? minor_start : minor_start + minor_delta * t0;
            const double v1 = t1 >= 1 ? minor_end : minor_start + minor_delta * t1;
            const double low = v0 < v1 ? v0 : v1, high = v0 < v1 ? v1 : v0;
            for (int b = 0; b < 4; b++)
                if (!(cross_high[b] + reach < low || cross_low[b] - reach > high))
                    near |= x_major ? 1u << (4 * a + b) : 1u << (4 * b + a);
        }
        for (uint32_t parts = held & near; parts; parts &= parts - 1) {
            const int bit = __builtin_ctz(parts);
            const int64_t pc = (c << group_shift) | (bit >> group_shift), pr = (r << group_shift) | (bit & 3);
            if (level == 0 ? take_cell(pc, pr) : self(self, grid.active_parts[group][bit], level - 1, pc, pr))
                return true;
        }
        return false;
    };
    // Whether the path touches the grown box of a square.
    auto touches_square = [&](int64_t sc, int64_t sr) {
        double x_low[4], x_high[4], y_low[4], y_high[4], magnitude = 0;
        sides(sc, square_shift, grid.min_x, x_low, x_high, magnitude);
        sides(sr, square_shift, grid.min_y, y_low, y_high, magnitude);
        const double reach = grown + path_rounding * magnitude;
        if (x_high[0] + reach < path_low_x || x_low[0] - reach > path_high_x || y_high[0] + reach < path_low_y ||
            y_low[0] - reach > path_high_y)
            return false;
        const double across = ((x_low[0] + x_high[0]) / 2 - s->x1) * dy - ((y_low[0] + y_high[0]) / 2 - s->y1) * dx;
        return !(std::fabs(across) > ((x_high[0] - x_low[0]) / 2 + reach) * across_x +
                                         ((y_high[0] - y_low[0]) / 2 + reach) * across_y);
    };
    // The squares along the path, a square's side of it at a time: those
    // under the piece's box grown by a cell more than the walk's margin.
    const double square = grid.cell * static_cast<double>(int64_t{1} << square_shift);
    const int count = std::max(1, static_cast<int>(std::ceil(std::fmax(std::fabs(dx), std::fabs(dy)) / square)));
    int first = 0, last = count - 1;
    if (!filed_along(grid, s, grown, count, first, last)) return false;
    const double reach = grown + grid.cell;
    auto at = [&](double f, double& x, double& y) {
        x = f >= 1 ? s->x2 : s->x1 + dx * f;
        y = f >= 1 ? s->y2 : s->y1 + dy * f;
    };
    // The squares of the piece looked into last (none while p0 > p1): those
    // of neighbouring pieces overlap.
    int64_t p0 = 1, p1 = 0, q0 = 1, q1 = 0;
    for (int i = first; i <= last; i++) {
        double x0, y0, x1, y1;
        at(static_cast<double>(i) / count, x0, y0);
        at(static_cast<double>(i + 1) / count, x1, y1);
        const int64_t c0 = cell_of(smaller_keeping_first(x0, x1) - reach, grid.min_x, grid.cell) >> square_shift;
        const int64_t c1 = cell_of(larger_keeping_first(x0, x1) + reach, grid.min_x, grid.cell) >> square_shift;
        const int64_t r0 = cell_of(smaller_keeping_first(y0, y1) - reach, grid.min_y, grid.cell) >> square_shift;
        const int64_t r1 = cell_of(larger_keeping_first(y0, y1) + reach, grid.min_y, grid.cell) >> square_shift;
        for (int64_t sc = c0; sc <= c1; sc++) {
            for (int64_t sr = r0; sr <= r1; sr++) {
                if (p0 <= sc && sc <= p1 && q0 <= sr && sr <= q1) continue;
                const int top = grid.active_squares.find(cell_key(sc, sr));
                if (top < 0 || grid.active_groups[top].held == 0 || !touches_square(sc, sr)) continue;
                if (down(down, top, group_levels - 1, sc, sr)) return true;
            }
        }
        p0 = c0;
        p1 = c1;
        q0 = r0;
        q1 = r1;
    }
    return false;
}

}  // namespace

int64_t grid_query_cells(const PairGrid& grid, const Extent& box) {
    if (!finite_box(box)) return -1;
    int64_t c0 = cell_of(box.min_x, grid.min_x, grid.cell), c1 = cell_of(box.max_x, grid.min_x, grid.cell);
    int64_t r0 = cell_of(box.min_y, grid.min_y, grid.cell), r1 = cell_of(box.max_y, grid.min_y, grid.cell);
    if (grid.spans.limit > 0) cut_to_spans(grid.spans, c0, c1, r0, r1);
    if (c0 > c1 || r0 > r1) return 0;
    return (c1 - c0 + 1) * (r1 - r0 + 1);
}

PathWalk grid_walk_path(PairGrid& grid, const LDATA* s, double width, const std::function<bool(int)>& visit,
                        bool active_only) {
    const Extent box = segment_box(s, width);
    if (!finite_box(box) || !std::isfinite(width)) return PathWalk::not_narrowed;
    const double dx = s->x2 - s->x1, dy = s->y2 - s->y1;
    const double block = grid.cell * (int64_t{1} << block_shift);
    const double block_steps = std::ceil(std::fmax(std::fabs(dx), std::fabs(dy)) / block);
    if (!(block_steps <= widest_path)) return PathWalk::not_narrowed;
    if (++grid.query_count == 0) {  // the stamps wrapped round: start them again
        std::fill(grid.seen.begin(), grid.seen.end(), 0);
        grid.query_count = 1;
    }
    // Whether visit stops at p, seen for the first time; with active_only,
    // a passive position is passed by.
    auto take = [&](int p) {
        if (active_only && static_cast<size_t>(p) < grid.passive.size() && grid.passive[p]) return false;
        if (grid.seen[p] == grid.query_count) return false;
        grid.seen[p] = grid.query_count;
        return visit(p);
    };
    for (int p : grid.everywhere)
        if (take(p)) return PathWalk::stopped;
    // Whether visit stops at a position filed under the cell.
    auto take_cell = [&](int64_t c, int64_t r) {
        for (int e = grid.cells.find(cell_key(c, r)); e >= 0; e = grid.entries[e].next)
            if (take(grid.entries[e].position)) return true;
        return false;
    };
    const double slack = path_rounding * std::fmax(std::fmax(std::fabs(box.min_x), std::fabs(box.max_x)),
                                                   std::fmax(std::fabs(box.min_y), std::fabs(box.max_y)));
    const double grown = width + slack;
    if (active_only) return walk_active_cells(grid, s, grown, take_cell) ? PathWalk::stopped : PathWalk::finished;
    // Whether visit stops at a position filed under a cell of column c from
    // row r0 to row r1.
    auto take_rows = [&](int64_t c, int64_t r0, int64_t r1) {
        for (int64_t r = r0; r <= r1; r++)
            if (take_cell(c, r)) return true;
        return false;
    };
    keep_blocks(grid);
    // The point at fraction f of the path; the last one is the end itself.
    auto at = [&](double f, double& x, double& y) {
        x = f >= 1 ? s->x2 : s->x1 + dx * f;
        y = f >= 1 ? s->y2 : s->y1 + dy * f;
    };
    // The cells or blocks under the box of the piece from fraction f0 to f1
    // grown on every side, for cells of the given side.
    auto span = [&](double f0, double f1, double side, int64_t& c0, int64_t& c1, int64_t& r0, int64_t& r1) {
        double x0, y0, x1, y1;
        at(f0, x0, y0);
        at(f1, x1, y1);
        c0 = cell_of(smaller_keeping_first(x0, x1) - grown, grid.min_x, side);
        c1 = cell_of(larger_keeping_first(x0, x1) + grown, grid.min_x, side);
        r0 = cell_of(smaller_keeping_first(y0, y1) - grown, grid.min_y, side);
        r1 = cell_of(larger_keeping_first(y0, y1) + grown, grid.min_y, side);
    };
    const int count = std::max(1, static_cast<int>(block_steps));
    int first = 0, last = count - 1;
    if (!filed_along(grid, s, grown, count, first, last)) return PathWalk::finished;
    const int cells_a_block = 1 << block_shift;
    // The cells of the piece looked into last (none while p0 > p1): the
    // boxes of neighbouring pieces overlap, and a cell already looked into
    // has handed over all it holds.
    int64_t p0 = 1, p1 = 0, q0 = 1, q1 = 0;
    for (int i = first; i <= last; i++) {
        const double f0 = static_cast<double>(i) / count, f1 = static_cast<double>(i + 1) / count;
        // Blocks are counted from the grid's corner as cells are, so the
        // block of a cell is its column and row shifted.
        int64_t c0, c1, r0, r1;
        span(f0, f1, grid.cell, c0, c1, r0, r1);
        bool occupied = false;
        for (int64_t bc = c0 >> block_shift; bc <= c1 >> block_shift && !occupied; bc++)
            for (int64_t br = r0 >> block_shift; br <= r1 >> block_shift && !occupied; br++)
                occupied = block_holds(grid, cell_key(bc, br));
        if (!occupied) {
            p0 = q0 = 1;
            p1 = q1 = 0;
            continue;
        }
        // The piece cell by cell.
        for (int j = 0; j < cells_a_block; j++) {
            const double g0 = f0 + (f1 - f0) * j / cells_a_block;
            const double g1 = j + 1 == cells_a_block ? f1 : f0 + (f1 - f0) * (j + 1) / cells_a_block;
            span(g0, g1, grid.cell, c0, c1, r0, r1);
            // Per column, the rows of the span less those looked into last:
            // at most a stretch below them and one above.
            for (int64_t c = c0; c <= c1; c++) {
                const bool column_seen = p0 <= c && c <= p1 && q0 <= q1;
                const int64_t below_to = column_seen ? std::min(r1, q0 - 1) : r1;
                const int64_t above_from = column_seen ? std::max(r0, q1 + 1) : r1 + 1;
                if (take_rows(c, r0, below_to)) return PathWalk::stopped;
                if (take_rows(c, above_from, r1)) return PathWalk::stopped;
            }
            p0 = c0;
            p1 = c1;
            q0 = r0;
            q1 = r1;
        }
    }
    return PathWalk::finished;
}

Extent grid_cells_box(const PairGrid& grid, const Extent& box) {
    constexpr double hair = 1e-5;
    auto low = [&](double v, double origin) {
        const double q = (v - origin) / grid.cell;
        if (!(q >= 1 && q < 1e15)) return v;
        return smaller_keeping_first(v, origin + (std::floor(q) + hair) * grid.cell);
    };
    auto high = [&](double v, double origin) {
        const double q = (v - origin) / grid.cell;
        if (!(q >= 0 && q < 1e15)) return v;
        return larger_keeping_first(v, origin + (std::floor(q) + 1 - hair) * grid.cell);
    };
    return {low(box.min_x, grid.min_x), low(box.min_y, grid.min_y), high(box.max_x, grid.min_x),
            high(box.max_y, grid.min_y)};
}


Extent list_bounds(const LDATA* list, double tolerance, double& magnitude, double& longest) {
    return bounds_of(list, tolerance, magnitude, &longest);
}

Extent list_bounds(const LDATA* list, double& magnitude) { return bounds_of(list, 0, magnitude, nullptr); }
