// Fuzz target: the intake of an exchange file, and of a /m file before it.
//
// The input is the exchange file; from a line "@@m" on, the rest is a second
// file that is read first, as /m reads it. Intake must take any bytes without
// a fault, end (a failure ends through the message path with status 1), and
// store no coordinate, radius or angle that is not a finite number.
#include <cmath>

#include "child_run.h"
#include "exchange/exchange.h"
#include "run/run.h"
#include "settings/settings.h"
#include "store/store.h"

namespace {

void require_finite(double value, const char* what) {
    if (!std::isfinite(value)) finding(std::string("intake stored a value that is not finite: ") + what);
}

// Every value of the stored entities and of the drawing context.
int check_stored() {
    for (const LDATA* s : {line_list, text_box_list})
        for (; s; s = s->next) {
            require_finite(s->x1, "line x1");
            require_finite(s->y1, "line y1");
            require_finite(s->x2, "line x2");
            require_finite(s->y2, "line y2");
        }
    for (const CDATA* c = arc_list; c; c = c->next) {
        require_finite(c->cx, "arc centre x");
        require_finite(c->cy, "arc centre y");
        require_finite(c->r, "arc radius");
        require_finite(c->start, "arc start");
        require_finite(c->end, "arc end");
        require_finite(c->flatness, "arc flatness");
        require_finite(c->tilt, "arc tilt");
    }
    for (const MDATA* m = point_list; m; m = m->next) {
        require_finite(m->x, "indicated point x");
        require_finite(m->y, "indicated point y");
    }
    for (double scale : intake.layer_group_scales) require_finite(scale, "layer-group scale");
    require_finite(intake.base_point_x, "base point x");
    require_finite(intake.base_point_y, "base point y");
    require_finite(settings.reference_angle, "reference angle");
    require_finite(settings.tolerance, "tolerance");
    return 0;
}

// In the child: the intake as the driver runs it, then the checks.
int child_main(const uint8_t* data, size_t size) {
    bool second = split_sections(data, size).count("m") != 0;
    set_default_settings();
    reset_entity_store();
    if (second) {
        if (!open_current_file("m.txt", "r")) return 2;
        read_entities(current_file);
        close_file(current_file);
        if (!open_current_file("jwc_temp.txt", "r")) return 2;
        read_entities(current_file);
    } else {
        if (!open_current_file("jwc_temp.txt", "r")) return 2;
        prescan_text_type0(current_file);
        read_entities(current_file);
    }
    close_file(current_file);
    return check_stored();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    start_child_server(child_main);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > child_input_limit) return -1;
    std::map<std::string, std::string> sections = split_sections(data, size);
    clear_scratch();
    write_scratch_file("jwc_temp.txt", sections[""]);
    if (sections.count("m")) write_scratch_file("m.txt", sections["m"]);
    RunEnd end = run_in_child(data, size);
    require_clean_end(end);
    if (end.status == 1) check_exchange_result(1);
    return 0;
}
