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

// One allocation of a pool; null when it fails (really or through the seam).
void* allocate(const char* pool, size_t size, bool zeroed) {
#ifdef HATCH_TEST_SEAMS
    if (failing_pool && pool && std::strcmp(pool, failing_pool) == 0) {
        if (--allocations_until_failure == 0) {
            failing_pool = nullptr;
            return nullptr;
        }
    }
#else
    (void)pool;
#endif
    return zeroed ? std::calloc(1, size) : std::malloc(size);
}

template <typename T>
T* allocate_or_end(const char* pool, bool zeroed = false) {
    T* record = static_cast<T*>(allocate(pool, sizeof(T), zeroed));
    if (!record) out_of_memory(pool);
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

LDATA* new_ldata() { return allocate_or_end<LDATA>("LDATA", true); }

CDATA* new_cdata() {
    CDATA* c = allocate_or_end<CDATA>("CDATA");
    c->start = 0.0;
    c->end = 360.0;
    c->flatness = 1.0;
    c->tilt = 0.0;
    return c;
}

MDATA* new_mdata() { return allocate_or_end<MDATA>("MDATA"); }

PDATA* new_pdata() {
    PDATA* p = allocate_or_end<PDATA>("PDATA");
    p->x = 0.0;
    p->y = 0.0;
    return p;
}

ZDATA* new_zdata() {
    ZDATA* z = allocate_or_end<ZDATA>("ZDATA");
    z->x1 = z->y1 = z->x2 = z->y2 = 0.0;
    z->attrs = 0;
    return z;
}

IRP* new_irp() {
    IRP* i = allocate_or_end<IRP>("IRP");
    i->loop = nullptr;
    return i;
}

GRP* new_grp() {
    GRP* g = allocate_or_end<GRP>("GRP");
    g->number = 0;
    g->outer = nullptr;
    g->islands = nullptr;
    return g;
}

work_cell* new_work_cell() {
    work_cell* w = static_cast<work_cell*>(allocate("work_cell", sizeof(work_cell), false));
    if (w) w->item = nullptr;
    return w;
}

void free_record(void* record) { std::free(record); }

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
