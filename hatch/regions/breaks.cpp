// The break check: finds the segment ends of a selection that touch no other
// segment, the places where a figure meant to be closed is open.
#include "geometry/geometry.h"
#include "regions/band.h"

PDATA* add_break_point(PDATA*& head, double x, double y) {
    PDATA* p = new_pdata();
    p->flags = 0;
    p->x = x;
    p->y = y;
    p->next = head;
    head = p;
    return p;
}

// An end is joined when it lies within the contact distance of the contact
// classification on another segment: on its inside, its start or its end.
// A proper crossing, another segment's end on this one's inside, and
// parallel segments (even collinear ones meeting end to end) join nothing.
void check_breaks(const LDATA* list) {
    for (const LDATA* a = list; a; a = a->next) {
        bool start_joined = false;
        bool end_joined = false;
        for (const LDATA* b = list; b && !(start_joined && end_joined); b = b->next) {
            if (b == a) continue;
            switch (classify_junction(a, b)) {
            case 2:  // start of a on the inside of b
            case 6:  // start of a at the start of b
            case 8:  // start of a at the end of b
                start_joined = true;
                break;
            case 3:  // end of a on the inside of b
            case 7:  // end of a at the start of b
            case 9:  // end of a at the end of b
                end_joined = true;
                break;
            default:
                break;
            }
        }
        if (!start_joined) add_break_point(break_list, a->x1, a->y1);
        if (!end_joined) add_break_point(break_list, a->x2, a->y2);
    }
}
