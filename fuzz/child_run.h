// The harness of hatch's fuzz targets: each input is a run of hatch in this
// process, made and ended the way the program makes and ends one. A run
// keeps everything it reads and makes in its own run record, and ends
// through the driver's end of run, so one run leaves nothing behind for the
// next and libFuzzer sees the coverage of each at first hand. The runs work
// in a scratch folder of their own, with their files limited in size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sections.h"
#include "model/store.h"

// The folder in which the runs work (made once, emptied by clear_scratch).
const std::string& scratch_folder();
void clear_scratch();
void write_scratch_file(const std::string& name, const std::string& bytes);
// False when the file does not exist.
bool read_scratch_file(const std::string& name, std::string& bytes);

// How a run ended: with its exit status (a fault that would end it
// otherwise ends the fuzzer with a report instead).
struct RunEnd {
    bool ended;
    int status;
    std::string how;
};

// Largest file a run may write; a run that would write more is cut short
// there, as on a full disk (a huge result of a tiny input is no fault of its
// own).
constexpr long child_file_limit = 32L << 20;

// The part of a target that makes one run: gets the bytes handed to
// run_here, returns the exit status.
using RunMain = int (*)(const uint8_t* data, size_t size);

// Makes the scratch folder, limits the size of written files and sends
// standard output to /dev/null; call from LLVMFuzzerInitialize.
void prepare_runs(RunMain run_main);

// Largest input a run takes.
constexpr size_t child_input_limit = 1 << 16;

// Runs run_main on data in the scratch folder and comes back to the
// fuzzer's folder.
RunEnd run_here(const uint8_t* data, size_t size);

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
