// Entity store: record creation with its failure message, and the lists.
#include "store/store.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "run/bounds.h"
#include "run/message_texts.h"
#include "run/run.h"

IntakeState intake;

LDATA* line_list = nullptr;
CDATA* arc_list = nullptr;
LDATA* text_box_list = nullptr;
MDATA* point_list = nullptr;
GRP* region_list = nullptr;
IRP* text_box_loops = nullptr;
PDATA* break_list = nullptr;

namespace {

#ifdef HATCH_TEST_SEAMS
// Allocation failure seam for tests.
const char* failing_pool = nullptr;
long allocations_until_failure = 0;
#endif

// Whether the seam makes this allocation of the pool fail.
bool seam_fails(const char* pool) {
#ifdef HATCH_TEST_SEAMS
    if (failing_pool && std::strcmp(pool, failing_pool) == 0) {
        if (--allocations_until_failure == 0) {
            failing_pool = nullptr;
            return true;
        }
    }
#else
    (void)pool;
#endif
    return false;
}

// Under AddressSanitizer every record is an allocation of its own, so that
// a record used after it was freed is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define HATCH_RECORDS_ONE_BY_ONE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HATCH_RECORDS_ONE_BY_ONE 1
#endif
#endif

// Records of one kind. They are carved from blocks taken from the C library
// (the first of first_block_records records, each further one twice as large
// up to last_block_records), and a record given back is kept for the next
// request of its kind, so that making and freeing a record costs no call of
// the C library. Blocks are never given back: records live until the process
// ends unless freed, and freed ones are reused.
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

    constexpr RecordPool(const char* pool, bool zero_filled) : name(pool), zeroed(zero_filled) {}

    // One record, its contents undefined unless the pool is zeroed. Null
    // when memory runs out (really or through the seam).
    T* take() {
        if (seam_fails(name)) return nullptr;
#ifdef HATCH_RECORDS_ONE_BY_ONE
        return static_cast<T*>(zeroed ? std::calloc(1, sizeof(T)) : std::malloc(sizeof(T)));
#else
        if (given_back) {
            T* record = reinterpret_cast<T*>(given_back);
            given_back = given_back->next;
            if (zeroed) std::memset(static_cast<void*>(record), 0, sizeof(T));
            return record;
        }
        if (unused == end) {
            // A zeroed pool's block comes from calloc, so that a record from
            // it needs no clearing (a large block comes zeroed from the
            // system at no cost); the others' from malloc, whose memory a
            // memory checker still knows to be unset.
            T* block = static_cast<T*>(zeroed ? std::calloc(next_block, sizeof(T))
                                              : std::malloc(next_block * sizeof(T)));
            if (!block) return nullptr;
            unused = block;
            end = block + next_block;
            if (next_block < last_block_records) next_block *= 2;
        }
        return unused++;
#endif
    }

    // Gives a record back for reuse.
    void give_back(T* record) {
#ifdef HATCH_RECORDS_ONE_BY_ONE
        std::free(record);
#else
        if (!record) return;
        Given* given = reinterpret_cast<Given*>(record);
        given->next = given_back;
        given_back = given;
#endif
    }
};

RecordPool<LDATA> ldata_pool("LDATA", true);  // zero-filled, as calloc gave them
RecordPool<CDATA> cdata_pool("CDATA", false);
RecordPool<MDATA> mdata_pool("MDATA", false);
RecordPool<PDATA> pdata_pool("PDATA", false);
RecordPool<ZDATA> zdata_pool("ZDATA", false);
RecordPool<IRP> irp_pool("IRP", false);
RecordPool<GRP> grp_pool("GRP", false);
RecordPool<work_cell> work_cell_pool("work_cell", false);

// One record of the pool, or the out-of-memory end naming it.
template <typename T>
T* take_or_end(RecordPool<T>& pool) {
    T* record = pool.take();
    if (!record) out_of_memory(pool.name);
    return record;
}

}  // namespace

#ifdef HATCH_TEST_SEAMS
void fail_nth_allocation(const char* pool, long nth) {
    failing_pool = pool;
    allocations_until_failure = nth;
}
#endif

void out_of_memory(const char* pool) {
    std::string message = out_of_memory_message;
    message += pool;
    fatal_error(message.c_str());
}

LDATA* new_ldata() { return take_or_end(ldata_pool); }

CDATA* new_cdata() {
    CDATA* c = take_or_end(cdata_pool);
    c->start = 0.0;
    c->end = 360.0;
    c->flatness = 1.0;
    c->tilt = 0.0;
    return c;
}

MDATA* new_mdata() { return take_or_end(mdata_pool); }

PDATA* new_pdata() {
    PDATA* p = take_or_end(pdata_pool);
    p->x = 0.0;
    p->y = 0.0;
    return p;
}

ZDATA* new_zdata() {
    ZDATA* z = take_or_end(zdata_pool);
    z->x1 = z->y1 = z->x2 = z->y2 = 0.0;
    z->attrs = 0;
    return z;
}

IRP* new_irp() {
    IRP* i = take_or_end(irp_pool);
    i->loop = nullptr;
    return i;
}

GRP* new_grp() {
    GRP* g = take_or_end(grp_pool);
    g->number = 0;
    g->outer = nullptr;
    g->islands = nullptr;
    return g;
}

work_cell* new_work_cell() {
    work_cell* w = work_cell_pool.take();
    if (w) w->item = nullptr;
    return w;
}

void free_record(LDATA* record) { ldata_pool.give_back(record); }
void free_record(CDATA* record) { cdata_pool.give_back(record); }
void free_record(MDATA* record) { mdata_pool.give_back(record); }
void free_record(PDATA* record) { pdata_pool.give_back(record); }
void free_record(ZDATA* record) { zdata_pool.give_back(record); }
void free_record(IRP* record) { irp_pool.give_back(record); }
void free_record(GRP* record) { grp_pool.give_back(record); }
void free_record(work_cell* record) { work_cell_pool.give_back(record); }

void reset_entity_store() {
    line_list = nullptr;
    arc_list = nullptr;
    text_box_list = nullptr;
    point_list = nullptr;
    region_list = nullptr;
    text_box_loops = nullptr;
    break_list = nullptr;
    intake = IntakeState{};
    intake.extent = Extent{beyond_drawing, beyond_drawing, 0.0, 0.0};
    intake.base_point_x = 0.0;
    intake.base_point_y = 0.0;
    // A scale of 1 until an "hs" record gives one, so that an input without
    // it neither divides by zero nor scales everything to nothing.
    for (double& scale : intake.layer_group_scales) scale = 1.0;
}
