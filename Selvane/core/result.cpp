// The dialog and what becomes of the user's choice: the result forms, the
// remembered path, the printed line and the exit code.
#include "core/selvane.h"

namespace {

// Shown after "ファイル:" and the chosen path when the ANSI code page lacks
// one of its characters.
const char* const outside_code_page_text = " のパスには、この環境の文字コードで表せない文字が含まれています。";

// True when base is file itself or one of the folders that lead to it.
bool leads_to(const std::string& base, const std::string& file) {
    if (file.compare(0, base.size(), base) != 0) return false;
    return file.size() == base.size() || file[base.size()] == '\\';
}

// Length of the part of a path that ".." cannot climb above: the drive
// ("C:") or the network share ("\\server\share").
size_t root_length(const std::string& path) {
    if (path.compare(0, 2, "\\\\") == 0) {
        size_t server_end = path.find('\\', 2);
        if (server_end == std::string::npos) return path.size();
        size_t share_end = path.find('\\', server_end + 1);
        return share_end == std::string::npos ? path.size() : share_end;
    }
    size_t first = path.find('\\');
    return first == std::string::npos ? path.size() : first;
}

}  // namespace

std::string folder_part(const std::string& path) {
    size_t cut = path.rfind('\\');
    return cut == std::string::npos ? "." : path.substr(0, cut);
}

std::string name_part(const std::string& path) {
    size_t cut = path.rfind('\\');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string relative_path(const std::string& program_folder, const std::string& file) {
    const size_t root = root_length(program_folder);
    std::string base = program_folder;
    std::string climb;
    while (!leads_to(base, file)) {
        size_t cut = base.rfind('\\');
        // Another drive or share: no relative form leads there, the full path does.
        if (cut == std::string::npos || cut < root) return file;
        climb += climb.empty() ? ".." : "\\..";
        base.erase(cut);
    }
    const std::string tail = file.size() > base.size() ? file.substr(base.size() + 1) : "";
    if (climb.empty()) return tail.empty() ? program_folder : tail;
    return climb + "\\" + tail;
}

void run_selection(Selection& selection, const Platform& platform) {
    const DialogReply reply = platform.show_dialog(selection);
    bool chosen = reply.outcome == DialogOutcome::ok;
    if (chosen && !platform.fits_code_page(reply.path)) {
        // Written in the ANSI code page the path would name another file
        // (café.txt as cafe.txt), so the batch file would work on that one.
        platform.message_box("ファイル:" + reply.path + outside_code_page_text);
        chosen = false;
    }
    if (!chosen) {
        // Cancel, a failed dialog and a refused path all choose nothing: an
        // empty line and exit code 1, so that no batch file takes the empty
        // line for a choice; nothing is written or remembered.
        selection.exit_code = 1;
        selection.result_path.clear();
        platform.print_line(selection.result_path);
        return;
    }
    selection.exit_code = 0;
    selection.result_path = selection.full_path
        ? reply.path : relative_path(selection.program_folder, reply.path);
    if (selection.strip_extension) {
        // Only the file name's own extension: a dot in a folder name
        // (C:\my.dir\readme, ..\data\b) is no extension.
        size_t dot = selection.result_path.rfind('.');
        size_t slash = selection.result_path.rfind('\\');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            selection.result_path.erase(dot);
    }
    size_t cut = selection.result_path.rfind('\\');
    if (cut == std::string::npos || cut == 0) {
        selection.result_name = selection.result_path;
        selection.result_folder = ".";
    } else {
        selection.result_name = selection.result_path.substr(cut + 1);
        selection.result_folder = selection.result_path.substr(0, cut);
    }
    if (!selection.output_name.empty() && !selection.template_name.empty())
        write_template_output(selection, platform);
    // always the full path with its extension, whatever was printed
    if (!selection.remember_key.empty())
        platform.write_profile(settings_section, selection.remember_key, reply.path);
    platform.print_line(selection.result_path);
}
