// The run sequence of hatch: settings, log, intake, preparation, region
// search or break check, and the result written into a new exchange file.
#include "program/driver.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "program/exchange.h"
#include "stages/preparation/preparation.h"
#include "stages/output/figures.h"
#include "stages/output/hatch.h"
#include "stages/output/writer.h"
#include "stages/regions/band.h"
#include "stages/regions/regions.h"
#include "base/message_texts.h"
#include "base/run.h"
#include "base/stage_times.h"
#include "model/settings.h"
#include "program/options.h"
#include "model/store.h"

namespace {

// The handler of a failed operator new: throws the out-of-memory end. The
// memory held back for the message path is given back where the end is
// caught, by run_to_its_end.
void on_failed_allocation() {
    // A second failure on the message path ends as an ordinary exception
    // instead of coming back here.
    std::set_new_handler(nullptr);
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

// Opens an input file into the run's file slot or ends the run.
void open_input(TextFile*& slot, const char* name) {
    if (!open_current_file(slot, name, "r")) fatal_error(input_open_failed);
}

// Reads the exchange file, and before it the /m file when one is named.
void take_in_entities(RunContext& run) {
    Settings& settings = run.settings;
    Drawing& drawing = run.drawing;
    TextFile*& file = run.current_file;
    if (settings.second_input_name[0] != '\0') {
        open_input(file, settings.second_input_name);
        read_entities(file, drawing, settings);
        close_file(file);
        open_input(file, exchange_file_name);
        read_entities(file, drawing, settings);
    } else {
        open_input(file, exchange_file_name);
        prescan_text_type0(file, drawing.intake);
        read_entities(file, drawing, settings);
    }
}

// Finds the regions of the path: around the indicated points with their
// islands, or every closed figure; none for the break check alone. Returns
// the points that lie in no region (numbered in the order indicated).
std::vector<int> search_regions(Drawing& drawing, double tolerance, RunPath path) {
    std::vector<int> without_region;
    switch (path) {
    case RunPath::by_points:
        without_region = search_by_points(drawing, tolerance);
        mark_region_edges(drawing, tolerance);
        search_islands(drawing, tolerance);
        break;
    case RunPath::band:
    case RunPath::automatic:
        search_all_regions(drawing, tolerance);
        break;
    case RunPath::break_check:
        break;
    }
    // A hatch run that finds nothing to hatch says so, rather than handing
    // the host an empty result as if all went well.
    if (path != RunPath::break_check && !drawing.regions) fatal_error(no_region_found);
    return without_region;
}

}  // namespace

AllocationReserve::~AllocationReserve() { std::free(block); }

void end_run_on_failed_allocation(AllocationReserve& reserve) {
    if (!reserve.block) reserve.block = std::malloc(allocation_reserve_size);
    std::set_new_handler(on_failed_allocation);
}

RunPath choose_run_path(const Settings& settings) {
    if (settings.offset_mode) return RunPath::band;
    if (settings.break_check) return RunPath::break_check;
    return settings.region_mode == RegionMode::by_points ? RunPath::by_points : RunPath::automatic;
}

namespace {

// The stages of a run in their order; returns the exit status of a complete
// run, 0.
int run_stages(RunContext& run, int argc, char** argv) {
    Settings& settings = run.settings;
    Drawing& drawing = run.drawing;
    TextFile*& file = run.current_file;
    keep_freed_memory();
    end_run_on_failed_allocation(run.reserve);
    reuse_previous_settings(settings, file, argc, argv);
    parse_options(settings, argc, argv);

    if (!open_current_file(file, log_file_name, "w")) fatal_error(log_open_failed);
    echo_settings(settings, file);
    close_file(file);

    check_settings(settings);

    take_in_entities(run);

    // The sizes are judged against the tolerance of the drawing they are
    // used on, which only the header layer group's scale gives.
    double header_scale = group_scale(drawing.intake, drawing.intake.header.layer_group);
    settings.tolerance = drawing_tolerance(header_scale);
    const double size_factor = settings.scale_by_layer_group ? header_scale : 1.0;
    check_sizes(settings, settings.tolerance, size_factor);
    prepare_angles(settings, settings.tolerance, size_factor);
    if (settings.scale_by_layer_group) apply_layer_group_scale(settings, header_scale);

    enter_stage(Stage::preparation);
    prepare_geometry(drawing, settings);
    const RunPath path = choose_run_path(settings);
    enter_stage(Stage::region_search);
    // The result of /e is the report of the free segment ends, also when /o
    // builds a band as well.
    const bool report_breaks = settings.break_check;
    if (report_breaks) check_breaks(drawing.pools, settings.tolerance, drawing.lines, drawing.breaks);

    if (!drawing.lines && !drawing.arcs && !drawing.text_boxes) fatal_error(no_input_data);

    close_file(file);
    std::remove(exchange_file_name);

    const Attributes& header = drawing.intake.header;
    resolve_output_attrs(settings, header.layer, header.line_type, header.colour);

    // The band beside an open chain replaces the selected segments.
    if (path == RunPath::band) {
        BandSide side = chain_lines(drawing, settings.tolerance);
        build_band(drawing.pools, settings.tolerance, drawing.lines, side, settings.offset_distance);
        merge_overlaps(drawing.pools, settings.tolerance, drawing.lines);
    }

    const std::vector<int> without_region = search_regions(drawing, settings.tolerance, path);
    group_text_boxes(drawing);

    enter_stage(Stage::generation);
    if (!open_current_file(file, exchange_file_name, "w")) fatal_error(output_open_failed);
    if (settings.reference_line_given) apply_reference_angle(settings, settings.reference_angle);
    // The figure is read once the hatch angles have taken the reference line:
    // the upright copies of /s6 are turned back by the same first angle that
    // the writer turns every figure entity forward by, so that their lines and
    // arcs (whose own angles are never turned) stay together.
    Figure figure{FigureExtent{0, 0}, nullptr, nullptr, nullptr};
    if (settings.hatch_kind == HatchKind::figures) figure = read_figure_file(drawing, settings);
    ResultWriter writer = make_writer(file, settings, drawing.intake);
    if (!without_region.empty()) write_points_without_region(writer, without_region);
    if (!report_breaks) {
        // Nothing drawn in the regions found is no result: the message alone
        // takes the exchange file's place.
        if (generate_hatch(writer, drawing.pools, drawing.regions, drawing.text_box_loops, drawing.arcs,
                           settings.region_mode, figure) == 0) {
            close_file(file);
            fatal_error(step_too_large);
        }
    } else {
        write_break_report(writer, drawing.breaks);
    }
    write_closing_attributes(writer);
    enter_stage(Stage::writing);
    close_file(file);
    report_stage_times();
    return 0;
}

}  // namespace

int run_to_its_end(RunContext& run, const std::function<int()>& body) {
    try {
        return body();
    } catch (const EndOfRun& end) {
        run.reserve.give_back();
        if (end.kind == EndOfRun::Kind::interruption) return write_interruption_record(run.current_file);
        return write_message_record(run.current_file, end.message);
    } catch (const std::bad_alloc&) {
        // An allocation that failed where writing the out-of-memory end
        // itself asked for memory, or that asked without the handler above
        // (std::nothrow, which a sort's temporary buffer uses, takes the
        // handler's end for "no buffer" and goes on with the handler gone),
        // fails as a plain exception: the same end as the handler's.
        run.reserve.give_back();
        ring_bell();
        return write_message_record(run.current_file, out_of_memory_message);
    }
}

int run_hatch(RunContext& run, int argc, char** argv) {
    return run_to_its_end(run, [&run, argc, argv] { return run_stages(run, argc, argv); });
}

int hatch_main(int argc, char** argv) {
    RunContext run;
    return run_hatch(run, argc, argv);
}
