// Start-up of a run: the command line, the options and the lookups that
// choose the folder the dialog starts in.
#include "core/selvane.h"

const char* const default_filter = "全てのファイル(*.*)|*.*||";
const char* const settings_section = "Selvane";
const char* const out_of_memory_text = "メモリ不足エラーです。";

namespace {

const char* const missing_exchange_text = "ファイル: jwc_temp.txt が見つかりません。";

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// puts one file type in front of the filter list, so the pair given last
// stands first in the dialog
void add_filter_entry(Selection& s, const std::string& caption, const std::string& extension) {
    s.filter_text = caption + "(*." + extension + ")|*." + extension + "|" + s.filter_text;
    s.pending_type.clear();
    s.pending_extension.clear();
}

void take_type(Selection& s, const std::string& value) {
    if (s.pending_extension.empty())
        s.pending_type = value;
    else
        add_filter_entry(s, value, s.pending_extension);
}

void take_extension(Selection& s, const std::string& value) {
    s.default_extension = value;
    if (s.pending_type.empty())
        s.pending_extension = value;
    else
        add_filter_entry(s, s.pending_type, value);
}

// Flag options look at the one character after the "=" only; an empty value
// reads as the string's terminating null.
void take_full(Selection& s, const std::string& v) { if (v[0] == '0') s.full_path = false; }
void take_noext(Selection& s, const std::string& v) { if (v[0] == '1') s.strip_extension = true; }
void take_jww(Selection& s, const std::string& v) { if (v[0] == '1') s.use_drawing_folder = true; }
void take_save(Selection& s, const std::string& v) { if (v[0] == '1') s.open_mode = false; }
void take_overwrite(Selection& s, const std::string& v) { if (v[0] == '1') s.overwrite_prompt = false; }
void take_restorename(Selection& s, const std::string& v) { if (v[0] == '1') s.restore_name = true; }

void take_default(Selection& s, const std::string& v) { s.initial_folder += "\\" + v; }
void take_template(Selection& s, const std::string& v) { s.template_name = v; }
void take_output(Selection& s, const std::string& v) { s.output_name = v; }
void take_key(Selection& s, const std::string& v) { s.path_key = v; }
void take_namekey(Selection& s, const std::string& v) { s.name_key = v; }
void take_folderkey(Selection& s, const std::string& v) { s.folder_key = v; }
void take_restore(Selection& s, const std::string& v) { s.remember_key = v; }
void take_savename(Selection& s, const std::string& v) { s.initial_file_name = v; }

struct OptionRule {
    const char* name;  // leading characters of the argument, "=" included
    void (*take)(Selection&, const std::string& value);
};

// Tried in this order; the first whose name begins the argument wins.
const OptionRule option_rules[] = {
    {"-type=", take_type},
    {"-ext=", take_extension},
    {"-full=", take_full},
    {"-template=", take_template},
    {"-output=", take_output},
    {"-default=", take_default},
    {"-noext=", take_noext},
    {"-key=", take_key},
    {"-namekey=", take_namekey},
    {"-folderkey=", take_folderkey},
    {"-restore=", take_restore},
    {"-jww=", take_jww},
    {"-save=", take_save},
    {"-overwrite=", take_overwrite},
    {"-savename=", take_savename},
    {"-restorename=", take_restorename},
};

}  // namespace

std::string command_line_tail(const std::string& command_line) {
    size_t at = 0;
    if (!command_line.empty() && command_line[0] == '"') {
        size_t close = command_line.find('"', 1);
        at = close == std::string::npos ? command_line.size() : close + 1;
    } else {
        while (at < command_line.size() && !is_blank_or_tab(command_line[at])) ++at;
    }
    while (at < command_line.size() && is_blank_or_tab(command_line[at])) ++at;
    return command_line.substr(at);
}

std::vector<std::string> split_arguments(const std::string& text) {
    std::vector<std::string> arguments;
    size_t start = 0;
    while (start <= text.size()) {
        size_t blank = text.find(' ', start);
        if (blank == std::string::npos) blank = text.size();
        if (blank > start) arguments.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    return arguments;
}

Selection initial_selection(const std::string& program_folder) {
    Selection s;
    s.program_folder = program_folder;
    s.settings_file = program_folder + "\\Selvane.ini";
    s.initial_folder = program_folder;
    return s;
}

void parse_options(Selection& selection, const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        for (const OptionRule& rule : option_rules) {
            const std::string name = rule.name;
            if (argument.compare(0, name.size(), name) == 0) {
                rule.take(selection, argument.substr(name.size()));
                break;
            }
        }
    }
}

void restore_remembered_folder(Selection& selection, const Platform& platform) {
    if (selection.remember_key.empty()) return;
    // Without an entry the program folder stands in, so the dialog starts in
    // the folder that holds it.
    const std::string remembered = platform.read_profile(settings_section, selection.remember_key,
                                                         selection.program_folder);
    if (selection.restore_name) selection.initial_file_name = name_part(remembered);
    selection.initial_folder = folder_part(remembered);
}

void apply_drawing_folder(Selection& selection, const Platform& platform) {
    if (!selection.use_drawing_folder) return;
    const std::string exchange_file = selection.program_folder + "\\jwc_temp.txt";
    if (!platform.file_exists(exchange_file)) {
        platform.message_box(missing_exchange_text);
        selection.exit_code = 1;  // a confirmed choice clears it again
        return;
    }
    const std::string tag = "file=";
    std::string drawing;
    platform.read_lines(exchange_file, [&](const std::string& line) {
        if (line.compare(0, tag.size(), tag) != 0) return true;
        drawing = line.substr(tag.size());
        return false;  // the first such line counts
    });
    if (!drawing.empty()) selection.initial_folder = folder_part(drawing);
}

int run_selvane(const std::string& executable_path, const std::string& command_tail,
                const Platform& platform) {
    const std::string program_folder = executable_path.substr(0, executable_path.rfind('\\'));
    Selection selection = initial_selection(program_folder);
    if (!platform.set_profile_file(selection.settings_file)) {
        platform.message_box(out_of_memory_text);
        return 1;
    }
    parse_options(selection, split_arguments(command_tail));
    restore_remembered_folder(selection, platform);
    apply_drawing_folder(selection, platform);
    run_selection(selection, platform);
    return selection.exit_code;
}
