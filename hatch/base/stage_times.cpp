// The stage clock of the benchmark build (see stage_times.h).
#include "base/stage_times.h"

#ifdef HATCH_STAGE_TIMES
#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

// Indexed by the Stage value, so the names must follow the enumerators' order.
const char* const stage_names[] = {"intake", "preparation", "region_search", "generation", "writing"};
double seconds[static_cast<int>(Stage::count)];
Stage current = Stage::intake;
Clock::time_point since = Clock::now();

}  // namespace

void enter_stage(Stage stage) {
    Clock::time_point now = Clock::now();
    // The time elapsed since the previous switch is charged to the stage that was current, not to
    // the one being entered.
    seconds[static_cast<int>(current)] += std::chrono::duration<double>(now - since).count();
    since = now;
    current = stage;
}

Stage current_stage() { return current; }

void report_stage_times() {
    // Entering the current stage again books its time so far before the totals are printed.
    enter_stage(current);
    for (int i = 0; i < static_cast<int>(Stage::count); i++)
        std::fprintf(stderr, "stage %s %.6f\n", stage_names[i], seconds[i]);
}
#endif
