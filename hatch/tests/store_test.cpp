// Entity store: records taken from their pools, given back and taken again.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "program/driver.h"
#include "base/message_texts.h"
#include "scratch_folder.h"
#include "model/store.h"

namespace {

class Store : public ScratchFolderTest {
protected:
    RunContext run;
    RecordPools& pools = run.drawing.pools;
};

TEST_F(Store, ReusedRecordsStartWithTheValuesOfTheirKind) {
    // Each record is filled with other values and given back; the next one
    // of its kind is that record again and must start as a fresh one.
    LDATA* s = new_ldata(pools);
    *s = LDATA{7, 1, 1, 4, 9, 1.5, 2.5, 3.5, 4.5, reinterpret_cast<CDATA*>(s), s};
    free_record(pools, s);
    LDATA* again = new_ldata(pools);
    EXPECT_EQ(again->id, 0);
    EXPECT_EQ(again->mark_lo, 0u);
    EXPECT_EQ(again->mark_hi, 0u);
    EXPECT_EQ(again->group, 0);
    EXPECT_EQ(again->work_slot, 0);
    EXPECT_EQ(again->x1, 0.0);
    EXPECT_EQ(again->y2, 0.0);
    EXPECT_EQ(again->arc, nullptr);
    EXPECT_EQ(again->next, nullptr);

    CDATA* c = new_cdata(pools);
    c->start = c->end = c->flatness = c->tilt = 9.0;
    free_record(pools, c);
    c = new_cdata(pools);
    EXPECT_EQ(c->start, 0.0);
    EXPECT_EQ(c->end, 360.0);
    EXPECT_EQ(c->flatness, 1.0);
    EXPECT_EQ(c->tilt, 0.0);

    PDATA* p = new_pdata(pools);
    p->x = p->y = 9.0;
    free_record(pools, p);
    p = new_pdata(pools);
    EXPECT_EQ(p->x, 0.0);
    EXPECT_EQ(p->y, 0.0);

    ZDATA* z = new_zdata(pools);
    *z = ZDATA{5, 1, 2, 3, 4, nullptr};
    free_record(pools, z);
    z = new_zdata(pools);
    EXPECT_EQ(z->attrs, 0u);
    EXPECT_EQ(z->x1, 0.0);
    EXPECT_EQ(z->y2, 0.0);

    IRP* i = new_irp(pools);
    i->loop = again;
    free_record(pools, i);
    EXPECT_EQ(new_irp(pools)->loop, nullptr);

    GRP* g = new_grp(pools);
    *g = GRP{3, again, i, g};
    free_record(pools, g);
    g = new_grp(pools);
    EXPECT_EQ(g->number, 0);
    EXPECT_EQ(g->outer, nullptr);
    EXPECT_EQ(g->islands, nullptr);

    work_cell* w = new_work_cell(pools);
    w->item = g;
    free_record(pools, w);
    EXPECT_EQ(new_work_cell(pools)->item, nullptr);
}

TEST_F(Store, RecordsOfManyBlocksAreDistinctAndKeepTheirValues) {
    // Enough records for several blocks, with some given back on the way:
    // no two live records share memory, and none is disturbed by the others.
    std::vector<LDATA*> live;
    for (int i = 0; i < 40000; ++i) {
        LDATA* s = new_ldata(pools);
        ASSERT_EQ(s->x1, 0.0);
        s->id = i;
        s->x1 = i;
        live.push_back(s);
        if (i % 7 == 3) {  // give one back now and then; the next request reuses it
            LDATA* back = live[live.size() / 2];
            live.erase(live.begin() + static_cast<long>(live.size() / 2));
            free_record(pools, back);
        }
    }
    std::set<LDATA*> distinct(live.begin(), live.end());
    EXPECT_EQ(distinct.size(), live.size());
    for (const LDATA* s : live) {
        ASSERT_EQ(s->x1, s->id);
        ASSERT_EQ(s->y1, 0.0);
    }
}

TEST_F(Store, SeamFailsTheNthRequestOfItsPoolOnly) {
    // Counted per record, whether or not the record comes from a new block.
    work_cell* freed = new_work_cell(pools);
    free_record(pools, freed);
    fail_nth_allocation(pools, "work_cell", 3);
    EXPECT_NE(new_ldata(pools), nullptr);  // another pool does not count
    EXPECT_NE(new_work_cell(pools), nullptr);  // the record given back
    EXPECT_NE(new_work_cell(pools), nullptr);
    EXPECT_EQ(new_work_cell(pools), nullptr);
    EXPECT_NE(new_work_cell(pools), nullptr);  // the seam fails once

    // A failing record of the other pools ends the run with the message
    // naming the pool.
    fail_nth_allocation(pools, "LDATA", 2);
    new_ldata(pools);
    EXPECT_EQ(failure_message(run, [&] { new_ldata(pools); }), std::string(out_of_memory_message) + "LDATA");
}

// Two runs in one process share nothing: a seam set on one run's pools, the
// records one run makes and gives back, and the lists and intake state of
// its drawing leave the other run as it was.
TEST_F(Store, RunsInOneProcessShareNothing) {
    RunContext other;
    fail_nth_allocation(pools, "LDATA", 1);
    LDATA* theirs = new_ldata(other.drawing.pools);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(failure_message(run, [&] { new_ldata(pools); }), std::string(out_of_memory_message) + "LDATA");

    // A record given back to one run's pool is not handed out by the other's.
    free_record(other.drawing.pools, theirs);
    LDATA* ours = new_ldata(pools);
    EXPECT_NE(ours, theirs);

    run.drawing.lines = ours;
    run.drawing.intake.layer_group_scales[3] = 50;
    run.settings.tolerance = 0.25;
    EXPECT_EQ(other.drawing.lines, nullptr);
    EXPECT_EQ(other.drawing.intake.layer_group_scales[3], 1.0);
    EXPECT_EQ(other.settings.tolerance, initial_tolerance);
}

}  // namespace
