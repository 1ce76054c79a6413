// Output file filled from a template: the chosen path, name and folder put
// in place of their placeholders, line by line.
#include "core/selvane.h"

namespace {

std::string placeholder_for(const std::string& key) { return "%%" + key + "%%"; }

// Messages after "ファイル:" and the name given on the command line.
const char* const missing_template_text = " が見つかりません。";
const char* const unreadable_template_text = " を読み込めません。";
const char* const unwritable_output_text = " に書き込めません。";

}  // namespace

std::string replace_placeholder(const std::string& line, const std::string& placeholder,
                                const std::string& replacement) {
    std::string out;
    size_t from = 0;
    for (size_t at; (at = line.find(placeholder, from)) != std::string::npos;
         from = at + placeholder.size()) {
        out.append(line, from, at - from);
        out += replacement;
    }
    out.append(line, from, std::string::npos);
    return out;
}

std::string fill_template_line(const std::string& line, const Selection& selection) {
    // In this order, so a path that holds the name or folder placeholder has
    // it replaced as well.
    std::string out = replace_placeholder(line, placeholder_for(selection.path_key), selection.result_path);
    out = replace_placeholder(out, placeholder_for(selection.name_key), selection.result_name);
    return replace_placeholder(out, placeholder_for(selection.folder_key), selection.result_folder);
}

void write_template_output(Selection& selection, const Platform& platform) {
    const std::string template_file = selection.program_folder + "\\" + selection.template_name;
    if (!platform.file_exists(template_file)) {
        platform.message_box("ファイル:" + selection.template_name + missing_template_text);
        selection.exit_code = 1;
        return;
    }
    // A template that cannot be read or an output that cannot be written
    // leaves an older output file in place: the exit code must say so, or the
    // batch file would go on and call that stale file.
    std::vector<std::string> lines;
    const bool opened = platform.read_lines(template_file, [&](const std::string& line) {
        lines.push_back(fill_template_line(line, selection));
        return true;
    });
    if (!opened) {
        platform.message_box("ファイル:" + selection.template_name + unreadable_template_text);
        selection.exit_code = 1;
        return;
    }
    if (!platform.write_lines(selection.program_folder + "\\" + selection.output_name, lines)) {
        platform.message_box("ファイル:" + selection.output_name + unwritable_output_text);
        selection.exit_code = 1;
    }
}
