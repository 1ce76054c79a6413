// Stage times of the benchmark build: with HATCH_STAGE_TIMES defined the run
// is split into its stages and the time spent in each is written to standard
// error at the end. The shipped program keeps no clock; the calls are empty.
#pragma once

enum class Stage { intake, preparation, region_search, generation, writing, count };

#ifdef HATCH_STAGE_TIMES
// The time since the previous call goes to the stage then current.
void enter_stage(Stage stage);
Stage current_stage();
// One line "stage NAME SECONDS" per stage, on standard error.
void report_stage_times();
#else
inline void enter_stage(Stage) {}
inline Stage current_stage() { return Stage::intake; }
inline void report_stage_times() {}
#endif

// Puts the time of a scope on a stage and goes back to the previous one.
struct StageScope {
    Stage previous;
    explicit StageScope(Stage stage) : previous(current_stage()) { enter_stage(stage); }
    ~StageScope() { enter_stage(previous); }
    StageScope(const StageScope&) = delete;
    StageScope& operator=(const StageScope&) = delete;
};
