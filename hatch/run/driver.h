// The run sequence of hatch, and the one place where a run ends.
//
// A stage never ends the process: where the run cannot go on it throws an
// EndOfRun (run/run.h), through fatal_error, the out-of-memory end or
// arm_interrupt. run_to_its_end alone catches it, writes the message record
// or the interruption record and returns the exit status; main returns it.
#pragma once

#include <functional>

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
// through the out-of-memory message, as a failed record allocation does:
// the memory held back for the message path is given back and the failure
// is thrown.
void end_run_on_failed_allocation();

// Runs body, a whole run or some of its stages, and ends it as a run ends:
// a body that returns gives its status; a body that the run's end leaves
// (a failure, an interruption, a failed allocation) has its record written
// here, and the status is that of the end: 1 for a failure, 0 for an
// interruption.
int run_to_its_end(const std::function<int()>& body);

// Runs hatch with its command line; returns the exit status.
int hatch_main(int argc, char** argv);
