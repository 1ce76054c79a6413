// Fuzz target: one whole run of hatch on a small input, options included.
//
// The input is the command line (words separated by blanks) followed by the
// files of the run's folder, each after a line "@@name" (see the seeds):
// jwc_temp.txt, a command file, hatchlog.txt, a /m file, a figure file. A
// part "@@interrupt" holding a number n interrupts the run at the nth call
// of arm_interrupt, as a Ctrl+C there would.
//
// The run must end through its own exit with status 0 or 1, leave an
// exchange file that holds the complete result, the interruption record or
// a message, and write no number that is not finite.
//
// A part "@@shapes" holds no file: its bytes are decoded into jwc_temp.txt
// (in place of a part of that name) and option words added to the command
// line (see shapes.h), a drawing of pieces that meet or miss each other at
// the coincidence tolerance.
#include <cstdlib>

#include "child_run.h"
#include "program/driver.h"
#include "base/run.h"
#include "shapes.h"

namespace {

constexpr size_t input_limit = 16384;
constexpr size_t word_limit = 40;

// A file name the input may give: short, of letters, digits, '.', '_', '-'.
bool usable_name(const std::string& name) {
    if (name.empty() || name.size() > 40 || name == "." || name == "..") return false;
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

// One run: the run, as the program's main runs it.
int child_main(const uint8_t* data, size_t size) {
    std::map<std::string, std::string> sections = split_sections(data, size);
    std::vector<std::string> words = split_blank_words(sections[""]);
    if (sections.count("shapes")) {
        ShapesRun shapes = decode_shapes(sections["shapes"]);
        words.insert(words.end(), shapes.words.begin(), shapes.words.end());
    }
    std::vector<char*> argv = argv_of(words);
    if (sections.count("interrupt")) raise_interrupt_at(std::atol(sections["interrupt"].c_str()));
    return hatch_main(static_cast<int>(argv.size()) - 1, argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_runs(child_main);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > input_limit) return -1;
    std::map<std::string, std::string> sections = split_sections(data, size);
    if (split_blank_words(sections[""]).size() > word_limit) return -1;
    clear_scratch();
    for (const auto& [name, bytes] : sections)
        if (name != "interrupt" && name != "shapes" && usable_name(name)) write_scratch_file(name, bytes);
    if (sections.count("shapes")) write_scratch_file("jwc_temp.txt", decode_shapes(sections["shapes"]).exchange);
    RunEnd end = run_here(data, size);
    require_clean_end(end);
    check_exchange_result(end.status);
    return 0;
}
