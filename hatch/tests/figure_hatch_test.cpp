// Figure placement and patterns: the scatter's generator and seed, and the
// refusal of loop steps that would never (or only after ages) cross the
// extent. Placement and pattern output is checked end to end (cases fig_*
// and pat_*).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "stages/output/figures.h"
#include "stages/output/hatch_area.h"
#include "stages/output/writer.h"
#include "base/run.h"
#include "model/settings.h"
#include "test_support.h"

namespace {

std::vector<int> draws(uint32_t seed, int count) {
    ScatterRandom random{seed};
    std::vector<int> v;
    for (int i = 0; i < count; ++i) v.push_back(draw_random(random));
    return v;
}

// state = state * 1103515245 + 12345 modulo 2^32; the draw is bits 16 to 30.
TEST(FigureRandom, SequenceOfTheSeed) {
    EXPECT_EQ(draws(0, 4), (std::vector<int>{0, 21468, 9988, 22117}));
    EXPECT_EQ(draws(200, 4), (std::vector<int>{25325, 25316, 2367, 19320}));
    EXPECT_EQ(draws(0xffffffffu, 4), (std::vector<int>{15929, 4409, 9862, 26718}));
}

// The scatter seeds from max x + max y, truncated toward zero; it makes two
// draws per attempt, so the next draw after it is the third of the sequence.
// Without regions and figure entities nothing is written.
TEST(FigureRandom, ScatterSeedsFromTheExtent) {
    struct Case {
        const char* name;
        double max_x, max_y;
        uint32_t seed;
    } cases[] = {
        {"whole sum", 100, 100, 200},
        {"fraction dropped", 100.9, 99.8, 200},
        {"negative sum toward zero", -100.2, -50.5, static_cast<uint32_t>(-150)},
        {"low 32 bits of a large sum", 1e10, 0.9, static_cast<uint32_t>(10000000000ULL)},
        {"beyond 64 bits held at the end", 1e30, 0, 0xffffffffu},
    };
    for (const Case& c : cases) {
        RunContext run;
        run.settings.random_count = 1;
        HatchArea area = make_hatch_area(run.drawing.pools, run.settings.tolerance, nullptr, nullptr, nullptr, 0, 0,
                                         RegionMode::all_regions);
        area.extent = Extent{c.max_x - 50, c.max_y - 50, c.max_x, c.max_y};
        ResultWriter w = make_writer(nullptr, run.settings, run.drawing.intake);
        const Figure no_figure{};
        ScatterRandom random{12345};
        scatter_figures(w, area, no_figure, random);
        EXPECT_EQ(draw_random(random), draws(c.seed, 3)[2]) << c.name;
    }
}

TEST(Step, UnusableStepsEndTheRun) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double step, low, high;
    } cases[] = {
        {"zero", 0, 0, 100},
        {"negative", -10, 0, 100},
        {"not a number", nan, 0, 100},
        {"infinite", inf, 0, 100},
        {"more than a million steps", 1e-5, 0, 100},
        {"lost in the rounding of far coordinates", 0.5, 1e12, 1e12 + 100},
    };
    RunContext run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failure_message(run, [&] { require_usable_step(c.step, c.low, c.high); }),
                  "ﾊｯﾁﾝｸﾞ範囲に対して間隔が小さすぎます。\r\n");
    }
}

// A step that is usable returns, so the run goes on.
TEST(Step, UsableStepsLetTheRunGoOn) {
    struct Case {
        const char* name;
        double step, low, high;
    } cases[] = {
        {"ten steps", 10, 0, 100},
        {"negative coordinates", 200, -1000, 1000},
        {"a hundred thousand steps", 1e-3, 0, 100},
        {"an extent without width", 1000, 50, 50},
        {"far out, still a step", 0.01, 1e6, 1e6 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(require_usable_step(c.step, c.low, c.high));
    }
}

}  // namespace
