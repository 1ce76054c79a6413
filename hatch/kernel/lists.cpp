// List operations on the entity store's lists: copies, insertion, unlinking,
// appending and freeing, the extent of a segment list, and a sort of doubles.
//
// These are the only operations that free records.
#include "kernel/geometry.h"

#include <utility>

// A segment from (x1, y1) to (x2, y2) that belongs to no entity and no list:
// id 0, no arc, marks and link cleared.
LDATA make_segment(double x1, double y1, double x2, double y2) {
    LDATA s{};
    s.x1 = x1;
    s.y1 = y1;
    s.x2 = x2;
    s.y2 = y2;
    return s;
}

// Copies every field of a segment, the list link included.
void copy_segment(const LDATA* source, LDATA* destination) {
    destination->id = source->id;
    destination->mark_lo = source->mark_lo;
    destination->mark_hi = source->mark_hi;
    destination->x1 = source->x1;
    destination->y1 = source->y1;
    destination->x2 = source->x2;
    destination->y2 = source->y2;
    destination->arc = source->arc;
    destination->next = source->next;
}

// Pushes a copy of every source segment onto the destination; the copies
// end up in reverse order in front of what the destination held.
void copy_segment_list(RecordPools& pools, const LDATA* source, LDATA*& destination) {
    for (const LDATA* s = source; s; s = s->next) {
        LDATA* copy = new_ldata(pools);
        copy_segment(s, copy);
        copy->next = destination;
        destination = copy;
    }
}

// Pushes a fresh copy of the segment (id, ends and arc; marks cleared) and
// returns it. A segment whose ends coincide within the tolerance is refused:
// null, nothing added.
LDATA* insert_copy(RecordPools& pools, LDATA*& head, const LDATA* segment, double tolerance) {
    if (std::fabs(segment->x1 - segment->x2) <= tolerance && std::fabs(segment->y1 - segment->y2) <= tolerance)
        return nullptr;
    LDATA* copy = new_ldata(pools);
    copy->id = segment->id;
    copy->x1 = segment->x1;
    copy->y1 = segment->y1;
    copy->x2 = segment->x2;
    copy->y2 = segment->y2;
    copy->arc = segment->arc;
    copy->mark_lo = 0;
    copy->mark_hi = 0;
    copy->next = head;
    head = copy;
    return copy;
}

namespace {

// Removes the node (found by identity) from the list, frees it and returns
// its successor; a node not in the list is left alone and null returned.
template <typename T>
T* unlink_node(RecordPools& pools, T*& head, T* node) {
    for (T** link = &head; *link; link = &(*link)->next) {
        if (*link != node) continue;
        T* following = node->next;
        *link = following;
        free_record(pools, node);
        return following;
    }
    return nullptr;
}

// Links list after the last node of head; an empty head takes the list.
template <typename T>
void append_list(T*& head, T* list) {
    T** link = &head;
    while (*link) link = &(*link)->next;
    *link = list;
}

// Frees every node, reading each successor before its node goes.
template <typename T>
void free_list(RecordPools& pools, T*& head) {
    T* node = head;
    while (node) {
        T* following = node->next;
        free_record(pools, node);
        node = following;
    }
    head = nullptr;
}

// Ascending quicksort of values[lo..hi] around the middle element.
void quicksort(double* values, int lo, int hi) {
    while (lo < hi) {
        double pivot = values[(lo + hi) / 2];
        int i = lo, j = hi;
        while (i <= j) {
            while (values[i] < pivot) i++;
            while (values[j] > pivot) j--;
            if (i <= j) {
                std::swap(values[i], values[j]);
                i++;
                j--;
            }
        }
        // Recurse into the smaller part, loop on the larger one.
        if (j - lo < hi - i) {
            quicksort(values, lo, j);
            lo = i;
        } else {
            quicksort(values, i, hi);
            hi = j;
        }
    }
}

}  // namespace

LDATA* unlink_segment(RecordPools& pools, LDATA*& head, LDATA* node) { return unlink_node(pools, head, node); }

work_cell* unlink_cell(RecordPools& pools, work_cell*& head, work_cell* cell) {
    return unlink_node(pools, head, cell);
}

void append_segments(LDATA*& head, LDATA* list) { append_list(head, list); }

void append_arcs(CDATA*& head, CDATA* list) { append_list(head, list); }

void free_segment_list(RecordPools& pools, LDATA*& head) { free_list(pools, head); }

void free_point_list(RecordPools& pools, PDATA*& head) { free_list(pools, head); }

void free_cell_list(RecordPools& pools, work_cell*& head) { free_list(pools, head); }

// Widens the extent to every end point of the list's segments.
void grow_extent(const LDATA* list, Extent& extent) {
    for (const LDATA* s = list; s; s = s->next) grow_extent_by_segment(s, extent);
}

// Sorts count doubles into ascending order in place.
void sort_values(double* values, int count) {
    if (count > 1) quicksort(values, 0, count - 1);
}
