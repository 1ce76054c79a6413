// The run sequence of hatch.
#pragma once

// The course of a run after the preparation: which regions are searched and
// how.
enum class RunPath {
    break_check,  // /e: only the free segment ends are reported, no region is searched
    band,         // /o: the band beside an open chain is built and found as a region
    by_points,    // the regions around the indicated points, with their islands
    automatic,    // every closed region
};

// The path of the run that the settings describe once intake and preparation
// are done: /o takes the band whether or not /e is given (the report of /e
// is then still the result); otherwise /e, then the region mode decide.
RunPath choose_run_path();

// Makes a failed allocation of the working tables (operator new) end the run
// through the out-of-memory message, as a failed record allocation does,
// instead of leaving it as an exception nothing catches.
void end_run_on_failed_allocation();

// Runs hatch with its command line; returns the exit status of a complete run
// (failures and interruptions end the process on their own).
int hatch_main(int argc, char** argv);
