// The course of a run as the driver works it out from the settings.
#include <gtest/gtest.h>

#include "program/driver.h"
#include "model/settings.h"
#include "test_support.h"

namespace {

// Each row sets the three settings choose_run_path reads and the path expected: in each row with
// the offset mode set the band wins, the break check wins over either region mode, and only with
// neither set does the region mode decide.
TEST(RunPath, BandWinsThenBreakCheckThenTheRegionMode) {
    struct Row {
        const char* name;
        bool offset_mode;
        bool break_check;
        RegionMode mode;
        RunPath path;
    };
    const Row rows[] = {
        {"no option, no point", false, false, RegionMode::all_regions, RunPath::automatic},
        {"an indicated point", false, false, RegionMode::by_points, RunPath::by_points},
        {"/e", false, true, RegionMode::all_regions, RunPath::break_check},
        {"/e with a point", false, true, RegionMode::by_points, RunPath::break_check},
        {"/o with a point", true, false, RegionMode::by_points, RunPath::band},
        {"/o without a point", true, false, RegionMode::all_regions, RunPath::band},
        {"/o and /e: the band is still built", true, true, RegionMode::by_points, RunPath::band},
    };
    for (const Row& row : rows) {
        // A fresh RunContext for each row, so no setting from an earlier row carries over.
        RunContext run;
        run.settings.offset_mode = row.offset_mode;
        run.settings.break_check = row.break_check;
        run.settings.region_mode = row.mode;
        // The row's name goes with a failure, since this loop has no SCOPED_TRACE.
        EXPECT_EQ(choose_run_path(run.settings), row.path) << row.name;
    }
}

}  // namespace
