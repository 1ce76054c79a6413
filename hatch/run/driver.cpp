// The run sequence of hatch: settings, log, intake, preparation, region
// search or break check, and the result written into a new exchange file.
#include "run/driver.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "exchange/exchange.h"
#include "geometry/preparation.h"
#include "output/figures.h"
#include "output/hatch.h"
#include "output/writer.h"
#include "regions/band.h"
#include "regions/regions.h"
#include "run/message_texts.h"
#include "run/run.h"
#include "run/stage_times.h"
#include "settings/settings.h"
#include "store/store.h"

namespace {

// Memory held back for the message path: writing the out-of-memory message
// allocates a little, so a failed allocation first gives this back.
void* allocation_reserve = nullptr;
constexpr size_t allocation_reserve_size = 256 * 1024;

// The handler of a failed operator new: throws the out-of-memory end.
void on_failed_allocation() {
    // A second failure on the message path ends as an ordinary exception
    // instead of coming back here.
    std::set_new_handler(nullptr);
    std::free(allocation_reserve);
    allocation_reserve = nullptr;
    out_of_memory("");
}

// A run is short and its stages each build large tables that the next one
// no longer needs. By default the GNU C library maps every block of more
// than 128 KiB apart and hands it back to the system when it is freed, and
// hands back the top of the heap as well, so the next stage's tables are
// faulted in page by page again. Large blocks are taken from the heap here
// and freed memory is kept for reuse until the run ends.
void keep_freed_memory() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);  // the largest value the library takes
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
#endif
}

// Opens an input file into the slot or ends the run.
void open_input(const char* name) {
    if (!open_current_file(name, "r")) fatal_error(input_open_failed);
}

// Reads the exchange file, and before it the /m file when one is named.
void take_in_entities() {
    if (settings.second_input_name[0] != '\0') {
        open_input(settings.second_input_name);
        read_entities(current_file);
        close_file(current_file);
        open_input(exchange_file_name);
        read_entities(current_file);
    } else {
        open_input(exchange_file_name);
        prescan_text_type0(current_file);
        read_entities(current_file);
    }
}

// Finds the regions of the path: around the indicated points with their
// islands, or every closed figure; none for the break check alone. Returns
// the points that lie in no region (numbered in the order indicated).
std::vector<int> search_regions(RunPath path) {
    std::vector<int> without_region;
    switch (path) {
    case RunPath::by_points:
        without_region = search_by_points();
        mark_region_edges();
        search_islands();
        break;
    case RunPath::band:
    case RunPath::automatic:
        search_all_regions();
        break;
    case RunPath::break_check:
        break;
    }
    // A hatch run that finds nothing to hatch says so, rather than handing
    // the host an empty result as if all went well.
    if (path != RunPath::break_check && !region_list) fatal_error(no_region_found);
    return without_region;
}

}  // namespace

void end_run_on_failed_allocation() {
    if (!allocation_reserve) allocation_reserve = std::malloc(allocation_reserve_size);
    std::set_new_handler(on_failed_allocation);
}

RunPath choose_run_path() {
    if (settings.offset_mode) return RunPath::band;
    if (settings.break_check) return RunPath::break_check;
    return settings.region_mode == RegionMode::by_points ? RunPath::by_points : RunPath::automatic;
}

namespace {

// The stages of a run in their order; returns the exit status of a complete
// run, 0.
int run_stages(int argc, char** argv) {
    keep_freed_memory();
    end_run_on_failed_allocation();
    set_default_settings();
    reset_entity_store();
    reuse_previous_settings(argc, argv);
    parse_options(argc, argv);

    if (!open_current_file(log_file_name, "w")) fatal_error(log_open_failed);
    echo_settings(current_file);
    close_file(current_file);

    check_settings();

    take_in_entities();

    // The sizes are judged against the tolerance of the drawing they are
    // used on, which only the header layer group's scale gives.
    double header_scale = group_scale(intake.header.layer_group);
    settings.tolerance = drawing_tolerance(header_scale);
    const double size_factor = settings.scale_by_layer_group ? header_scale : 1.0;
    check_sizes(settings.tolerance, size_factor);
    prepare_angles(settings.tolerance, size_factor);
    if (settings.scale_by_layer_group) apply_layer_group_scale(header_scale);

    enter_stage(Stage::preparation);
    prepare_geometry();
    const RunPath path = choose_run_path();
    enter_stage(Stage::region_search);
    // The result of /e is the report of the free segment ends, also when /o
    // builds a band as well.
    const bool report_breaks = settings.break_check;
    if (report_breaks) check_breaks(line_list);

    if (!line_list && !arc_list && !text_box_list) fatal_error(no_input_data);

    close_file(current_file);
    std::remove(exchange_file_name);

    resolve_output_attrs(intake.header.layer, intake.header.line_type, intake.header.colour);

    // The band beside an open chain replaces the selected segments.
    if (path == RunPath::band) {
        BandSide side = chain_lines(line_list);
        build_band(line_list, side);
        merge_overlaps(line_list);
    }

    const std::vector<int> without_region = search_regions(path);
    group_text_boxes();

    enter_stage(Stage::generation);
    if (!open_current_file(exchange_file_name, "w")) fatal_error(output_open_failed);
    if (settings.reference_line_given) apply_reference_angle(settings.reference_angle);
    // The figure is read once the hatch angles have taken the reference line:
    // the upright copies of /s6 are turned back by the same first angle that
    // the writer turns every figure entity forward by, so that their lines and
    // arcs (whose own angles are never turned) stay together.
    Figure figure{FigureExtent{0, 0}, nullptr, nullptr, nullptr};
    if (settings.hatch_kind == HatchKind::figures) figure = read_figure_file();
    ResultWriter writer = make_writer(current_file);
    if (!without_region.empty()) write_points_without_region(writer, without_region);
    if (!report_breaks)
        generate_hatch(writer, region_list, text_box_loops, arc_list, settings.region_mode, figure);
    else
        write_break_report(writer, break_list);
    write_closing_attributes(writer);
    enter_stage(Stage::writing);
    close_file(current_file);
    report_stage_times();
    return 0;
}

}  // namespace

int run_to_its_end(const std::function<int()>& body) {
    try {
        return body();
    } catch (const EndOfRun& end) {
        if (end.kind == EndOfRun::Kind::interruption) return write_interruption_record();
        return write_message_record(end.message);
    } catch (const std::bad_alloc&) {
        // An allocation that asked for memory without the handler above
        // (std::nothrow, which a sort's temporary buffer uses, takes the
        // handler's end for "no buffer" and goes on with the handler gone)
        // fails later as a plain exception: the same end as the handler's.
        std::free(allocation_reserve);
        allocation_reserve = nullptr;
        ring_bell();
        return write_message_record(out_of_memory_message);
    }
}

int hatch_main(int argc, char** argv) {
    return run_to_its_end([argc, argv] { return run_stages(argc, argv); });
}
