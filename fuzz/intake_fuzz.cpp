// Fuzz target: the intake of an exchange file, and of a /m file before it.
//
// The input is the exchange file; from a line "@@m" on, the rest is a second
// file that is read first, as /m reads it. Intake must take any bytes without
// a fault, end (a failure ends through the message path with status 1), and
// store no coordinate, radius or angle that is not a finite number.
#include "child_run.h"
#include "program/driver.h"
#include "program/exchange.h"
#include "base/run.h"
#include "model/settings.h"
#include "model/store.h"

namespace {

const char* const holder = "the entity store";

// Every value of the stored entities and of the drawing context.
int check_stored(const Drawing& drawing, const Settings& settings) {
    const IntakeState& intake = drawing.intake;
    for (const LDATA* s : {drawing.lines, drawing.text_boxes})
        for (; s; s = s->next) require_finite_line(s, holder);
    for (const CDATA* c = drawing.arcs; c; c = c->next) require_finite_arc(c, holder);
    for (const MDATA* m = drawing.points; m; m = m->next) {
        require_finite(m->x, holder, "indicated point x");
        require_finite(m->y, holder, "indicated point y");
    }
    for (double scale : intake.layer_group_scales) require_finite(scale, holder, "layer-group scale");
    require_finite(intake.base_point_x, holder, "base point x");
    require_finite(intake.base_point_y, holder, "base point y");
    require_finite(settings.reference_angle, holder, "reference angle");
    require_finite(settings.tolerance, holder, "tolerance");
    return 0;
}

// One run: the intake as the driver runs it, then the checks.
int child_body(RunContext& run, const uint8_t* data, size_t size) {
    bool second = split_sections(data, size).count("m") != 0;
    TextFile*& file = run.current_file;
    if (second) {
        if (!open_current_file(file, "m.txt", "r")) return 2;
        read_entities(file, run.drawing, run.settings);
        close_file(file);
        if (!open_current_file(file, "jwc_temp.txt", "r")) return 2;
        read_entities(file, run.drawing, run.settings);
    } else {
        if (!open_current_file(file, "jwc_temp.txt", "r")) return 2;
        prescan_text_type0(file, run.drawing.intake);
        read_entities(file, run.drawing, run.settings);
    }
    close_file(file);
    return check_stored(run.drawing, run.settings);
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
    std::map<std::string, std::string> sections = split_sections(data, size);
    clear_scratch();
    write_scratch_file("jwc_temp.txt", sections[""]);
    if (sections.count("m")) write_scratch_file("m.txt", sections["m"]);
    RunEnd end = run_here(data, size);
    require_clean_end(end);
    if (end.status == 1) check_exchange_result(1);
    return 0;
}
