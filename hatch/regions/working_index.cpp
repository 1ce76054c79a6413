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

void file(WorkingIndex& index, int slot, const LDATA* s) {
    double margin = own_margin(s, false);
    Extent box = grown_box(s, margin);
    bool bounded = std::isfinite(margin) && std::isfinite(box.min_x) && std::isfinite(box.min_y) &&
                   std::isfinite(box.max_x) && std::isfinite(box.max_y);
    if (!bounded) {
        grid_insert_everywhere(index.grid, slot);
        return;
    }
    grid_insert(index.grid, slot, box);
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

int new_slot(WorkingIndex& index, LDATA* s, long long key, int previous) {
    int slot = static_cast<int>(index.segments.size());
    index.segments.push_back(s);
    index.order.push_back(key);
    index.previous.push_back(previous);
    index.slots[s] = slot;
    index.maybe_unmarked.insert({key, slot});
    file(index, slot, s);
    return slot;
}

}  // namespace

void build_working_index(WorkingIndex& index, LDATA* list) {
    index = WorkingIndex{};
    double magnitude, longest;
    const Extent bounds = list_bounds(list, magnitude, longest);
    std::vector<double> sizes;
    for (const LDATA* s = list; s; s = s->next)
        sizes.push_back(std::fmax(std::fabs(s->x2 - s->x1), std::fabs(s->y2 - s->y1)));
    grid_reset(index.grid, bounds, cell_side(sizes, 8 * end_contact));
    long long key = 0;
    int previous = -1;
    for (LDATA* s = list; s; s = s->next) previous = new_slot(index, s, key++, previous);
    index.length = key;
}

LDATA* insert_piece(WorkingList list, const LDATA* segment) {
    LDATA* copy = insert_copy(list.head, segment);
    if (!copy || !list.index) return copy;
    WorkingIndex& index = *list.index;
    int slot = new_slot(index, copy, --index.front, -1);
    if (copy->next) index.previous[index.slots.at(copy->next)] = slot;
    index.length++;
    return copy;
}

void refile(WorkingList list, LDATA* s) {
    if (!list.index) return;
    file(*list.index, list.index->slots.at(s), s);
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
    index.maybe_unmarked.erase({index.order[slot], slot});
    index.length--;
    // Unlinking from the link that holds s finds it at once.
    LDATA*& link = previous < 0 ? list.head : index.segments[previous]->next;
    unlink_segment(link, s);
}

void note_unmarked(WorkingList list, LDATA* s) {
    if (!list.index) return;
    int slot = list.index->slots.at(s);
    list.index->maybe_unmarked.insert({list.index->order[slot], slot});
}

bool segments_near(WorkingIndex& index, const Extent& box, std::vector<LDATA*>& near) {
    near.clear();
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
    if (!(std::isfinite(box.min_x) && std::isfinite(box.min_y) && std::isfinite(box.max_x) &&
          std::isfinite(box.max_y)))
        return false;
    if (meets) {
        if (!grid_query(index.grid, cut, found)) return false;
    } else {
        // Only the segments filed everywhere can be near.
        found = index.grid.everywhere;
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
    found.erase(std::remove_if(found.begin(), found.end(), [&](int slot) { return !index.segments[slot]; }),
                found.end());
    std::sort(found.begin(), found.end(), [&](int a, int b) { return index.order[a] < index.order[b]; });
    for (int slot : found) near.push_back(index.segments[slot]);
    return true;
}

bool contact_candidates(WorkingIndex& index, const LDATA* query, std::vector<LDATA*>& near) {
    double margin = own_margin(query, true);
    if (!std::isfinite(margin)) return false;
    return segments_near(index, grown_box(query, margin), near);
}
