// The run sequence of hatch, and the one place where a run ends.
//
// A stage never ends the process: where the run cannot go on it throws an
// EndOfRun (base/run.h), through fatal_error, the out-of-memory end or
// arm_interrupt. run_to_its_end alone catches it, writes the message record
// or the interruption record and returns the exit status; main returns it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>

#include "base/textfile.h"
#include "model/settings.h"
#include "model/store.h"

// Memory held back for the message path: writing the out-of-memory message
// allocates a little, so the run's end gives this back first.
constexpr size_t allocation_reserve_size = 256 * 1024;

// That memory, once end_run_on_failed_allocation has taken it; the run owns
// it, and it goes with the run.
struct AllocationReserve {
    void* block = nullptr;

    AllocationReserve() = default;
    AllocationReserve(const AllocationReserve&) = delete;
    AllocationReserve& operator=(const AllocationReserve&) = delete;
    ~AllocationReserve();

    // Frees the block for the message path.
    void give_back() {
        std::free(block);
        block = nullptr;
    }
};

// What a run reads, works on and writes, made by the driver and handed down
// to each stage in the parts it needs.
struct RunContext {
    Settings settings = default_settings();
    Drawing drawing;
    // The file currently open for the run: the log, the input or the output.
    // At most one of them is open at a time; the message path decides by it
    // where a failure message goes.
    TextFile* current_file = nullptr;
    AllocationReserve reserve;
};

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
RunPath choose_run_path(const Settings& settings);

// Makes a failed allocation of the working tables (operator new) end the run
// through the out-of-memory message, as a failed record allocation does: the
// failure is thrown, and the memory held back in the reserve (taken here)
// is given back where the run ends.
void end_run_on_failed_allocation(AllocationReserve& reserve);

// Runs body, a whole run or some of its stages, and ends it as a run ends:
// a body that returns gives its status; a body that the run's end leaves
// (a failure, an interruption, a failed allocation) has its record written
// here (into the run's open file), and the status is that of the end: 1 for
// a failure, 0 for an interruption.
int run_to_its_end(RunContext& run, const std::function<int()>& body);

// Runs hatch with its command line on the given context (fresh, or with a
// test seam set in its pools); returns the exit status.
int run_hatch(RunContext& run, int argc, char** argv);

// Runs hatch with its command line; returns the exit status.
int hatch_main(int argc, char** argv);
