// Entity store: the record pools, record creation with its failure message,
// and the intake state a run starts from.
#include "model/store.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/bounds.h"
#include "base/message_texts.h"
#include "base/run.h"

namespace {

// Under AddressSanitizer every record is an allocation of its own, so that
// a record used after it was freed is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define HATCH_RECORDS_ONE_BY_ONE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HATCH_RECORDS_ONE_BY_ONE 1
#endif
#endif

#ifdef HATCH_RECORDS_ONE_BY_ONE
// The room before a record of its own for its place among the pool's
// allocations, as large as the strictest alignment.
constexpr size_t record_header = alignof(std::max_align_t);
#endif

// Whether the seam makes this allocation of the pool fail.
bool seam_fails(RecordPools& pools, const char* pool) {
#ifdef HATCH_TEST_SEAMS
    if (pools.failing_pool && std::strcmp(pool, pools.failing_pool) == 0) {
        if (--pools.allocations_until_failure == 0) {
            pools.failing_pool = nullptr;
            return true;
        }
    }
#else
    (void)pools;
    (void)pool;
#endif
    return false;
}

// One record of the pool, or the out-of-memory end naming it.
template <typename T>
T* take_or_end(RecordPools& pools, RecordPool<T>& pool) {
    T* record = seam_fails(pools, pool.name) ? nullptr : pool.take();
    if (!record) out_of_memory(pool.name);
    return record;
}

}  // namespace

template <typename T>
RecordPool<T>::~RecordPool() {
    for (void* block : blocks) std::free(block);
}

template <typename T>
T* RecordPool<T>::take() {
#ifdef HATCH_RECORDS_ONE_BY_ONE
    // A record given back is freed at once, so that a use after it is
    // caught; the pool keeps the ones still out, to free them when it goes.
    // Before each record lies its place in blocks.
    void* block = zeroed ? std::calloc(1, record_header + sizeof(T)) : std::malloc(record_header + sizeof(T));
    if (!block) return nullptr;
    *static_cast<size_t*>(block) = blocks.size();
    blocks.push_back(block);
    return reinterpret_cast<T*>(static_cast<char*>(block) + record_header);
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
        blocks.push_back(block);
        unused = block;
        end = block + next_block;
        if (next_block < last_block_records) next_block *= 2;
    }
    return unused++;
#endif
}

template <typename T>
void RecordPool<T>::give_back(T* record) {
    if (!record) return;
#ifdef HATCH_RECORDS_ONE_BY_ONE
    void* block = reinterpret_cast<char*>(record) - record_header;
    const size_t place = *static_cast<size_t*>(block);
    blocks[place] = blocks.back();
    *static_cast<size_t*>(blocks[place]) = place;
    blocks.pop_back();
    std::free(block);
#else
    Given* given = reinterpret_cast<Given*>(record);
    given->next = given_back;
    given_back = given;
#endif
}

template struct RecordPool<LDATA>;
template struct RecordPool<CDATA>;
template struct RecordPool<MDATA>;
template struct RecordPool<PDATA>;
template struct RecordPool<ZDATA>;
template struct RecordPool<IRP>;
template struct RecordPool<GRP>;
template struct RecordPool<work_cell>;

#ifdef HATCH_TEST_SEAMS
void fail_nth_allocation(RecordPools& pools, const char* pool, long nth) {
    pools.failing_pool = pool;
    pools.allocations_until_failure = nth;
}
#endif

IntakeState fresh_intake() {
    IntakeState intake{};
    intake.extent = Extent{beyond_drawing, beyond_drawing, 0.0, 0.0};
    intake.base_point_x = 0.0;
    intake.base_point_y = 0.0;
    // A scale of 1 until an "hs" record gives one, so that an input without
    // it neither divides by zero nor scales everything to nothing.
    for (double& scale : intake.layer_group_scales) scale = 1.0;
    return intake;
}

void out_of_memory(const char* pool) {
    std::string message = out_of_memory_message;
    message += pool;
    fatal_error(message.c_str());
}

LDATA* new_ldata(RecordPools& pools) { return take_or_end(pools, pools.ldata); }

CDATA* new_cdata(RecordPools& pools) {
    CDATA* c = take_or_end(pools, pools.cdata);
    c->start = 0.0;
    c->end = 360.0;
    c->flatness = 1.0;
    c->tilt = 0.0;
    return c;
}

MDATA* new_mdata(RecordPools& pools) { return take_or_end(pools, pools.mdata); }

PDATA* new_pdata(RecordPools& pools) {
    PDATA* p = take_or_end(pools, pools.pdata);
    p->x = 0.0;
    p->y = 0.0;
    return p;
}

ZDATA* new_zdata(RecordPools& pools) {
    ZDATA* z = take_or_end(pools, pools.zdata);
    z->x1 = z->y1 = z->x2 = z->y2 = 0.0;
    z->attrs = 0;
    return z;
}

IRP* new_irp(RecordPools& pools) {
    IRP* i = take_or_end(pools, pools.irp);
    i->loop = nullptr;
    return i;
}

GRP* new_grp(RecordPools& pools) {
    GRP* g = take_or_end(pools, pools.grp);
    g->number = 0;
    g->outer = nullptr;
    g->islands = nullptr;
    return g;
}

work_cell* new_work_cell(RecordPools& pools) {
    work_cell* w = seam_fails(pools, pools.work_cells.name) ? nullptr : pools.work_cells.take();
    if (w) w->item = nullptr;
    return w;
}

void free_record(RecordPools& pools, LDATA* record) { pools.ldata.give_back(record); }
void free_record(RecordPools& pools, CDATA* record) { pools.cdata.give_back(record); }
void free_record(RecordPools& pools, MDATA* record) { pools.mdata.give_back(record); }
void free_record(RecordPools& pools, PDATA* record) { pools.pdata.give_back(record); }
void free_record(RecordPools& pools, ZDATA* record) { pools.zdata.give_back(record); }
void free_record(RecordPools& pools, IRP* record) { pools.irp.give_back(record); }
void free_record(RecordPools& pools, GRP* record) { pools.grp.give_back(record); }
void free_record(RecordPools& pools, work_cell* record) { pools.work_cells.give_back(record); }
