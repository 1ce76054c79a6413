// Fuzz target: the option words, the command file and hatchlog.txt.
//
// The input is the command line (words separated by blanks), then files of
// the folder after lines "@@name": a command file (named by a word), and
// hatchlog.txt (read back by /i). The settings stages of a run follow: the
// remembered settings, the options, the echo into hatchlog.txt, the checks
// and the conversion of the angles.
//
// They must end (a refusal through the message path with status 1), and a
// run that goes on must hold no setting that is not a finite number. The log
// it wrote is then read back with /i, as the next run would, under the same
// rules (values come back with one decimal, so a refusal is allowed there).
#include <cmath>
#include <cstring>

#include "child_run.h"
#include "program/driver.h"
#include "base/run.h"
#include "model/settings.h"
#include "program/options.h"
#include "model/store.h"

namespace {

bool usable_name(const std::string& name) {
    if (name.empty() || name.size() > 40 || name == "." || name == ".." || name == "jwc_temp.txt") return false;
    for (char c : name)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

void require_finite(double value, const char* what) {
    if (!std::isfinite(value)) finding(std::string("a setting is not finite: ") + what);
}

int check_settings_finite(const Settings& s) {
    for (int i = 0; i < 4; ++i) {
        require_finite(s.hatch_angles[i], "hatch angle");
        require_finite(s.hatch_pitches[i], "hatch pitch");
    }
    require_finite(s.line_gap, "line gap (/w)");
    require_finite(s.brick_length, "brick length (/t)");
    require_finite(s.brick_height, "brick height (/t)");
    require_finite(s.figure_scale, "figure scale (/g)");
    require_finite(s.offset_distance, "offset distance (/o)");
    require_finite(s.base_shift_x, "base shift x (/k)");
    require_finite(s.base_shift_y, "base shift y (/k)");
    require_finite(s.tolerance, "tolerance");
    if (std::memchr(s.figure_file_name, '\0', sizeof s.figure_file_name) == nullptr ||
        std::memchr(s.second_input_name, '\0', sizeof s.second_input_name) == nullptr ||
        std::memchr(s.command_file_name, '\0', sizeof s.command_file_name) == nullptr)
        finding("a name field is not terminated");
    return 0;
}

// The settings stages of a run, as the driver runs them.
int settings_stages(RunContext& run, int argc, char** argv) {
    Settings& settings = run.settings;
    reuse_previous_settings(settings, run.current_file, argc, argv);
    parse_options(settings, argc, argv);
    if (!open_current_file(run.current_file, "hatchlog.txt", "w")) return 2;
    echo_settings(settings, run.current_file);
    close_file(run.current_file);
    check_settings(settings);
    prepare_angles(settings);
    return check_settings_finite(settings);
}

// One run: the settings stages on the words of the input's first part.
int child_body(RunContext& run, const uint8_t* data, size_t size) {
    std::vector<std::string> words = split_blank_words(split_sections(data, size)[""]);
    std::vector<char*> argv = argv_of(words);
    return settings_stages(run, static_cast<int>(argv.size()) - 1, argv.data());
}

// The body run as the program runs a whole run: a refusal ends it through
// the driver's end of run, with its message record and status.
int child_main(const uint8_t* data, size_t size) {
    RunContext run;
    return run_to_its_end(run, [&] { return child_body(run, data, size); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepare_runs(child_main);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return -1;
    std::map<std::string, std::string> sections = split_sections(data, size);
    if (split_blank_words(sections[""]).size() > 40) return -1;
    clear_scratch();
    for (const auto& [name, bytes] : sections)
        if (usable_name(name)) write_scratch_file(name, bytes);
    RunEnd end = run_here(data, size);
    require_clean_end(end);
    if (end.status == 1) {
        check_exchange_result(1);
        return 0;
    }
    // The log of a run that went on is read back by the next run's /i.
    std::string log;
    if (!read_scratch_file("hatchlog.txt", log)) finding("no hatchlog.txt after the settings");
    clear_scratch();
    write_scratch_file("hatchlog.txt", log);
    static const uint8_t reuse[] = {'/', 'i'};
    RunEnd reread = run_here(reuse, sizeof reuse);
    require_clean_end(reread);
    if (reread.status == 1) check_exchange_result(1);
    return 0;
}
