// Fuzz target: Selvane's portable core, a whole run against a platform made
// of the input: the command line, Selvane.ini, jwc_temp.txt with its file=
// lines, template files and the user's answer in the dialog.
//
// The input's first part is the full command line (the program name first);
// then parts after lines "@@name":
//   @@exe       the executable's full path (default C:\jww\Selvane.exe)
//   @@ini       key=value lines of Selvane.ini's section
//   @@dialog    "ok", "cancel" or anything else (the dialog fails) on the
//               first line, the chosen full path on the second
//   @@NAME      any other name: a file NAME in the program folder
//               (jwc_temp.txt, templates)
//
// A run must end with exit code 0 or 1 and print one line, an empty one
// unless a file was chosen; an output file has one line for each template
// line. Replacing a placeholder by itself changes nothing.
#include <map>

#include "core/selvane.h"

namespace {

[[noreturn]] void finding(const std::string& what) {
    fprintf(stderr, "\n==== FINDING: %s\n", what.c_str());
    abort();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The parts of the input, as in hatch's targets: "" before the first marker.
std::map<std::string, std::string> sections_of(const std::string& text) {
    std::map<std::string, std::string> sections;
    std::string name;
    for (const std::string& line : lines_of(text)) {
        if (line.compare(0, 2, "@@") == 0) {
            name = line.substr(2);
            sections[name];
            continue;
        }
        std::string& part = sections[name];
        if (!part.empty()) part += '\n';
        part += line;
    }
    return sections;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return -1;
    std::map<std::string, std::string> sections =
        sections_of(std::string(reinterpret_cast<const char*>(data), size));
    std::string executable = sections.count("exe") ? sections["exe"] : "C:\\jww\\Selvane.exe";
    std::string folder = executable.substr(0, executable.rfind('\\'));

    std::map<std::string, std::string> ini;
    for (const std::string& line : lines_of(sections["ini"])) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) ini[line.substr(0, eq)] = line.substr(eq + 1);
    }
    std::map<std::string, std::string> files;
    for (const auto& [name, text] : sections)
        if (!name.empty() && name != "exe" && name != "ini" && name != "dialog")
            files[folder + "\\" + name] = text;
    std::vector<std::string> answer = lines_of(sections["dialog"]);
    DialogReply reply{DialogOutcome::failure, ""};
    if (!answer.empty() && answer[0] == "ok") reply.outcome = DialogOutcome::ok;
    if (!answer.empty() && answer[0] == "cancel") reply.outcome = DialogOutcome::cancel;
    if (answer.size() > 1) reply.path = answer[1];

    int printed = 0, dialogs = 0;
    std::string printed_line;
    std::map<std::string, std::vector<std::string>> written;
    Platform platform;
    platform.set_profile_file = [](const std::string&) { return true; };
    platform.read_profile = [&](const std::string&, const std::string& key, const std::string& fallback) {
        auto it = ini.find(key);
        return it == ini.end() ? fallback : it->second;
    };
    platform.write_profile = [&](const std::string&, const std::string& key, const std::string& value) {
        ini[key] = value;
    };
    platform.file_exists = [&](const std::string& path) { return files.count(path) != 0; };
    platform.read_lines = [&](const std::string& path,
                              const std::function<bool(const std::string&)>& each_line) {
        auto it = files.find(path);
        if (it == files.end()) return false;
        for (const std::string& line : lines_of(it->second))
            if (!each_line(line)) break;
        return true;
    };
    platform.write_lines = [&](const std::string& path, const std::vector<std::string>& lines) {
        written[path] = lines;
        return true;
    };
    platform.message_box = [](const std::string&) {};
    // A path with a DEL byte stands for one that the code page cannot hold.
    platform.fits_code_page = [](const std::string& text) { return text.find('\x7f') == std::string::npos; };
    platform.show_dialog = [&](const Selection&) {
        ++dialogs;
        return reply;
    };
    platform.print_line = [&](const std::string& line) {
        ++printed;
        printed_line = line;
    };

    std::string tail = command_line_tail(sections[""]);
    int code = run_selvane(executable, tail, platform);
    if (code != 0 && code != 1) finding("exit code " + std::to_string(code));
    if (dialogs != 1) finding("the dialog was shown " + std::to_string(dialogs) + " times");
    if (printed != 1) finding(std::to_string(printed) + " lines were printed");
    if (reply.outcome != DialogOutcome::ok && !printed_line.empty())
        finding("no file was chosen but the printed line is " + printed_line);
    for (const auto& [path, lines] : written) {
        std::string template_name;
        for (const std::string& word : split_arguments(tail))
            if (word.compare(0, 10, "-template=") == 0) template_name = word.substr(10);
        auto it = files.find(folder + "\\" + template_name);
        if (it != files.end() && lines.size() != lines_of(it->second).size())
            finding("the output file has " + std::to_string(lines.size()) + " lines for a template of " +
                    std::to_string(lines_of(it->second).size()));
    }

    // Placeholders: a replacement that is the placeholder itself is not
    // scanned again, so it gives the line back unchanged.
    for (const std::string& line : lines_of(sections["ini"])) {
        size_t bar = line.find('|');
        if (bar == std::string::npos || bar + 1 >= line.size()) continue;
        std::string placeholder = line.substr(bar + 1);
        std::string text = line.substr(0, bar);
        if (replace_placeholder(text, placeholder, placeholder) != text)
            finding("replacing a placeholder by itself changed the line");
    }
    return 0;
}
