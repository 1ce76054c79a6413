// The harness of hatch's fuzz targets: each input is run in a child process,
// the way the program runs. hatch ends through exit() from deep inside
// (fatal_error, the interrupt) and keeps its records and state in globals for
// the life of the process; a child forked from a process that never runs any
// of hatch starts from the same untouched state as the program, ends the way
// the program ends, and leaves nothing behind for the next input. The child's
// coverage is copied back into the fuzzer, so libFuzzer is guided by it.
//
// The children are forked by a small server process that is itself forked
// once at start-up, before libFuzzer has grown: forking the fuzzer for every
// input would copy its ever larger memory each time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sections.h"
#include "model/store.h"

// The folder in which the child runs (made once, emptied by clear_scratch).
const std::string& scratch_folder();
void clear_scratch();
void write_scratch_file(const std::string& name, const std::string& bytes);
// False when the file does not exist.
bool read_scratch_file(const std::string& name, std::string& bytes);

// How a child run ended: through exit() or a return from the body (ended,
// with its status), or otherwise (how says what happened: a sanitizer
// report, a signal, the time limit).
struct RunEnd {
    bool ended;
    int status;
    std::string how;
};

// Largest file the child may write; a run that would write more is cut
// short there (a huge result of a tiny input is no fault of its own).
constexpr long child_file_limit = 32L << 20;

// The part of a target that runs in the child: gets the bytes handed to
// run_in_child, returns the exit status (or ends through exit()).
using ChildMain = int (*)(const uint8_t* data, size_t size);

// Starts the server that forks the children; call from LLVMFuzzerInitialize.
void start_child_server(ChildMain child_main);

// Largest input a child takes.
constexpr size_t child_input_limit = 1 << 16;

// Runs child_main on data in a child process in the scratch folder with
// standard output discarded. The child is killed after
// HATCH_FUZZ_CHILD_SECONDS (120 by default: a small drawing can still
// ask for a million bricks, which takes a minute under the sanitizers).
RunEnd run_in_child(const uint8_t* data, size_t size);

// Reports a finding and aborts, so that libFuzzer keeps the input.
[[noreturn]] void finding(const std::string& what);

// A run of hatch must end through its own exit with status 0 or 1.
void require_clean_end(const RunEnd& end);

// The checks on an exchange file that a run left behind: it exists; after
// status 1 its last record is a message ("h#"); after status 0 it ends with
// the closing attribute group ("lt" last) or the interruption record; no
// record but a message holds "nan" or "inf". A file cut at the size limit
// is only checked for the numbers.
void check_exchange_result(int status);

// Whether the text holds a number that is not finite as printed ("nan",
// "inf", in any case).
bool holds_non_finite(const std::string& text);

// Reports a finding unless value is a finite number: "<holder> holds a value
// that is not finite: <what>".
void require_finite(double value, const char* holder, const char* what);

// require_finite on every number of an arc: centre, radius, start and end
// angles, flatness and tilt.
void require_finite_arc(const CDATA* arc, const char* holder);

// require_finite on both ends of a line (an LDATA or a figure's ZDATA).
template <typename Line>
void require_finite_line(const Line* line, const char* holder) {
    require_finite(line->x1, holder, "line x1");
    require_finite(line->y1, holder, "line y1");
    require_finite(line->x2, holder, "line x2");
    require_finite(line->y2, holder, "line y2");
}

// argv for hatch_main: "hatch" and the words; the strings live in the vector.
std::vector<char*> argv_of(std::vector<std::string>& words);
