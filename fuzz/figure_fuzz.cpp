// Fuzz target: the figure-file reader.
//
// The input's first line holds option words (/s5 or /s6, /g, /a, ...; "/ffig"
// comes first, so the figure is fig.jwk unless a word names another); the
// rest of the input is the bytes of fig.jwk. The settings are taken as a run
// takes them, then the figure is read with the output open, as in a run.
//
// Reading must end (a refusal through the message path with status 1), and a
// figure that is taken must hold only finite numbers.
#include <cstring>

#include "child_run.h"
#include "program/driver.h"
#include "stages/output/figures.h"
#include "base/run.h"
#include "model/settings.h"
#include "program/options.h"
#include "model/store.h"

namespace {

const char* const holder = "the figure";

int read_and_check(RunContext& run, int argc, char** argv) {
    run.settings.hatch_kind = HatchKind::figures;
    parse_options(run.settings, argc, argv);
    check_settings(run.settings);
    prepare_angles(run.settings);
    if (!open_current_file(run.current_file, "jwc_temp.txt", "w")) return 2;
    const Figure figure = read_figure_file(run.drawing, run.settings);
    for (const ZDATA* z = figure.lines; z; z = z->next) require_finite_line(z, holder);
    for (const CDATA* c = figure.arcs; c; c = c->next) require_finite_arc(c, holder);
    for (const PDATA* p = figure.points; p; p = p->next) {
        require_finite(p->x, holder, "point x");
        require_finite(p->y, holder, "point y");
    }
    if (figure.lines) {
        require_finite(figure.extent.width, holder, "figure width");
        require_finite(figure.extent.height, holder, "figure height");
    }
    close_file(run.current_file);
    return 0;
}

// The option words of the input's first line, behind "/ffig".
std::vector<std::string> words_of(const uint8_t* data, size_t size, size_t& figure_start) {
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t line_end = text.find('\n');
    figure_start = line_end == std::string::npos ? size : line_end + 1;
    std::vector<std::string> words = {"/ffig"};
    for (const std::string& w : split_blank_words(text.substr(0, line_end))) words.push_back(w);
    return words;
}

int child_body(RunContext& run, const uint8_t* data, size_t size) {
    size_t figure_start;
    std::vector<std::string> words = words_of(data, size, figure_start);
    std::vector<char*> argv = argv_of(words);
    return read_and_check(run, static_cast<int>(argv.size()) - 1, argv.data());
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
    if (size > child_input_limit) return -1;
    size_t figure_start;
    if (words_of(data, size, figure_start).size() > 20) return -1;
    clear_scratch();
    std::string text(reinterpret_cast<const char*>(data), size);
    write_scratch_file("fig.jwk", text.substr(figure_start));
    RunEnd end = run_here(data, size);
    require_clean_end(end);
    if (end.status == 1) check_exchange_result(1);
    return 0;
}
