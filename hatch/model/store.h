// Entity store: the record kinds every stage shares, the pools they are made
// from, and the drawing of a run: the lists and intake state that stages
// hand to each other.
//
// Every collection is a singly linked list threaded through `next`, pushed at
// its head, so a list read from the head runs from the newest record to the
// oldest. Records live as long as the pools they were taken from unless a
// list operation of the geometry module gives them back.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bounds.h"

struct CDATA;

// A straight segment: a line record, a chord of an arc, a side of a text box,
// an edge of a loop or band.
struct LDATA {
    int32_t id;            // intake sequence number; chords carry their arc's id
    unsigned mark_lo : 4;  // 1: belongs to a found loop or a region's outer loop
    unsigned mark_hi : 4;  // 1: on the current trace path, or abandoned for the current point
    int32_t group;         // text-box sides: number of their text's box, from 1, the same
                           // for all sides of one text (a box may have fewer than four
                           // sides); 0 on every other segment. Set by intake on the
                           // records of Drawing::text_boxes; insert_copy does not carry it.
    int32_t work_slot;     // its slot in the working index of the region search whose
                           // list holds it (stages/regions/working_index.h), set when the
                           // index files it; meaningless outside such a list. It fills
                           // the room before the doubles, so the record keeps its size.
    double x1, y1;         // start point
    double x2, y2;         // end point
    CDATA* arc;            // the arc this segment is a chord of, or null
    LDATA* next;
};
static_assert(sizeof(LDATA) == 4 * sizeof(int32_t) + 4 * sizeof(double) + 2 * sizeof(void*),
              "a segment record has no room to spare: thousands are made per drawing");

// A circle, circular arc or elliptic arc.
struct CDATA {
    int32_t id;
    uint32_t attrs;                       // bits 0-3 layer, 4-7 line type, 8-11 colour
    double cx, cy;                        // centre
    double r;                             // first semi-axis
    double start, end;                    // radians, counter-clockwise from start to end
    double flatness;                      // second axis / r (1 = circle)
    double tilt;                          // rotation of the axes, radians
    double start_deg, end_deg, tilt_deg;  // the same angles in degrees
    CDATA* next;
};

// An indicated point.
struct MDATA {
    double x, y;
    MDATA* next;
};

// A point: a break point, or a point of a figure.
struct PDATA {
    uint32_t flags;  // figure points: bits 0-3 layer, 4-7 pen; 0 for break points
    double x, y;
    PDATA* next;
};

// A segment of a figure read from a figure file.
struct ZDATA {
    uint32_t attrs;  // bits 0-3 layer, 4-7 line type, 8-11 colour
    double x1, y1, x2, y2;
    ZDATA* next;
};

// A reference to one closed loop (a list of LDATA in traversal order).
struct IRP {
    LDATA* loop;
    IRP* next;
};

// A found region: its outer loop and its islands.
struct GRP {
    int32_t number;  // from 0 in order of discovery
    LDATA* outer;
    IRP* islands;
    GRP* next;
};

// An entry of a candidate list of the region search.
struct work_cell {
    void* item;
    double dist;
    work_cell* next;
};

// Attribute values of the exchange file (header or current).
struct Attributes {
    int colour;
    int line_type;
    int layer;
    int layer_group;
    int pen;
    int text_type;
};

// Packed attributes, 4 bits each (the low 4 bits of each value): layer in
// bits 0-3, line type 4-7 and colour 8-11 for lines and arcs (CDATA::attrs,
// ZDATA::attrs); layer 0-3 and pen 4-7 for figure points (PDATA::flags).
inline uint32_t pack_attributes(int layer, int line_type, int colour) {
    return (static_cast<uint32_t>(layer) & 0xf) | (static_cast<uint32_t>(line_type) & 0xf) << 4 |
           (static_cast<uint32_t>(colour) & 0xf) << 8;
}
inline uint32_t pack_point_flags(int layer, int pen) {
    return (static_cast<uint32_t>(layer) & 0xf) | (static_cast<uint32_t>(pen) & 0xf) << 4;
}
inline int packed_layer(uint32_t packed) { return packed & 0xf; }
inline int packed_line_type(uint32_t attrs) { return (attrs >> 4) & 0xf; }
inline int packed_colour(uint32_t attrs) { return (attrs >> 8) & 0xf; }
inline int packed_pen(uint32_t flags) { return (flags >> 4) & 0xf; }

// A box: the least and the greatest x and y. The stages make and compare
// it in doubles (Extent: reset by each user before use, widened by
// grow_extent); a table of very many keeps it in floats (FiledBox of the
// boundary index). Its helpers are in kernel/extent.h.
template <typename T>
struct BoxOf {
    T min_x, min_y, max_x, max_y;
};
using Extent = BoxOf<double>;

// The extent that holds nothing yet, inside out: its minimum lies beyond any
// drawing and its maximum as far below, so that the first segment taken in
// sets both. (A figure without lines keeps it as its extent.)
inline Extent empty_extent() {
    return Extent{beyond_drawing, beyond_drawing, -beyond_drawing, -beyond_drawing};
}

// The same with no bound at all: the extent of the segments taken in,
// wherever they lie and at whatever scale; it stays inside out (empty)
// until the first one.
inline Extent unbounded_empty_extent() {
    return Extent{INFINITY, INFINITY, -INFINITY, -INFINITY};
}

// Drawing context read from the exchange file.
struct IntakeState {
    Attributes header;                 // values read before the first "#" record
    Attributes current;                // values of the latest attribute records
    double layer_group_scales[layer_group_count];  // "hs" record; 1 until read, always from
                                                   // smallest_scale to largest_scale (a value
                                                   // outside, 0, negative or not finite, is taken as 1)
    double text_heights[text_type_count];          // by text type
    double scaled_text_heights[text_type_count];   // text_heights x header scale, from each "#" record
    int text_type_codes[text_type_count];          // by text type
    double first_point_x, first_point_y;  // "hp1 " point
    bool first_point_given;               // an "hp1 " record was read
    double base_point_x, base_point_y;    // "hp2 " point plus the /k shift
    int entity_counter;                   // next id for intake's LDATA and CDATA
    Extent extent;                        // grown by every stored line
    bool next_line_is_reference;          // set by "hhp1ln"/"hhp2ln"
    bool scales_given;                    // an "hs" record was read
    int text_box_count;                   // boxes made so far: the last text-box group number
};

// The intake state of a run before the first record is read: extent min
// beyond_drawing, max 0, base point (0, 0), every layer-group scale 1.
IntakeState fresh_intake();

// Scale of a layer group (0 to f; higher bits of a bad value are ignored).
inline double group_scale(const IntakeState& intake, int group) {
    return intake.layer_group_scales[group & 0xf];
}

// Records of one kind. They are carved from blocks taken from the C library
// (the first of first_block_records records, each further one twice as large
// up to last_block_records), and a record given back is kept for the next
// request of its kind, so that making and freeing a record costs no call of
// the C library. The blocks are given back when the pool goes.
template <typename T>
struct RecordPool {
    static constexpr size_t first_block_records = 64;
    static constexpr size_t last_block_records = 8192;

    // A record given back: its first bytes link it to the next one.
    struct Given {
        Given* next;
    };
    static_assert(sizeof(T) >= sizeof(Given), "a record must hold the link of a given-back one");

    const char* name;
    bool zeroed;          // every record handed out is zero-filled
    T* unused = nullptr;  // the block's records not yet handed out, up to end
    T* end = nullptr;
    size_t next_block = first_block_records;
    Given* given_back = nullptr;
    std::vector<void*> blocks;  // every block taken (one per record under AddressSanitizer)

    RecordPool(const char* pool, bool zero_filled) : name(pool), zeroed(zero_filled) {}
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;
    ~RecordPool();

    // One record, its contents undefined unless the pool is zeroed. Null
    // when memory runs out.
    T* take();
    // Gives a record back for reuse (null: nothing).
    void give_back(T* record);
};

// The pools of every record kind of a run.
struct RecordPools {
    RecordPool<LDATA> ldata{"LDATA", true};  // zero-filled, as calloc gave them
    RecordPool<CDATA> cdata{"CDATA", false};
    RecordPool<MDATA> mdata{"MDATA", false};
    RecordPool<PDATA> pdata{"PDATA", false};
    RecordPool<ZDATA> zdata{"ZDATA", false};
    RecordPool<IRP> irp{"IRP", false};
    RecordPool<GRP> grp{"GRP", false};
    RecordPool<work_cell> work_cells{"work_cell", false};
#ifdef HATCH_TEST_SEAMS
    // Allocation failure seam: the pool whose request fails, and how many
    // of its requests are still to come until then.
    const char* failing_pool = nullptr;
    long allocations_until_failure = 0;
#endif
};

// What a run reads in and hands from stage to stage: the intake state, the
// lists, and the pools their records come from.
struct Drawing {
    IntakeState intake = fresh_intake();
    LDATA* lines = nullptr;           // lines; later also chords, rectangle and band sides
    CDATA* arcs = nullptr;            // circles and arcs
    LDATA* text_boxes = nullptr;      // sides of the text boxes, each text's sides together
    MDATA* points = nullptr;          // indicated points
    GRP* regions = nullptr;           // found regions
    IRP* text_box_loops = nullptr;    // one closed loop per text box
    PDATA* breaks = nullptr;          // free segment ends of the break check
    RecordPools pools;
};

// Creation. Each takes one record from the pool of its kind (records are
// allocated in blocks, and freed records reused) and sets the initial values
// that the record kind guarantees; when memory runs out the run ends with
// the out-of-memory message naming the pool (new_work_cell returns null
// instead).
LDATA* new_ldata(RecordPools& pools);     // zero-filled
CDATA* new_cdata(RecordPools& pools);     // start 0, end 360, flatness 1, tilt 0
MDATA* new_mdata(RecordPools& pools);     // caller sets every field
PDATA* new_pdata(RecordPools& pools);     // x = y = 0
ZDATA* new_zdata(RecordPools& pools);     // coordinates and attrs 0
IRP* new_irp(RecordPools& pools);         // loop null
GRP* new_grp(RecordPools& pools);         // number 0, outer and islands null
work_cell* new_work_cell(RecordPools& pools);  // item null; null when memory runs out

// Gives one record made by the creation operations above back to its pool
// (null: nothing).
void free_record(RecordPools& pools, LDATA* record);
void free_record(RecordPools& pools, CDATA* record);
void free_record(RecordPools& pools, MDATA* record);
void free_record(RecordPools& pools, PDATA* record);
void free_record(RecordPools& pools, ZDATA* record);
void free_record(RecordPools& pools, IRP* record);
void free_record(RecordPools& pools, GRP* record);
void free_record(RecordPools& pools, work_cell* record);

// Ends the run through fatal_error with "メモリが確保できません！！" followed by
// the pool name.
[[noreturn]] void out_of_memory(const char* pool);

#ifdef HATCH_TEST_SEAMS
// Test seam: makes the nth record request (counted from 1, from now on) of
// the named pool fail, whether or not it would take a new block. A null
// pool switches the seam off.
void fail_nth_allocation(RecordPools& pools, const char* pool, long nth);
#endif
