// The process around the dialog: its path and command line, the settings
// file, message boxes, standard output, and the Platform record of the core.
#include <memory>
#include <new>

#include "win/winlayer.h"

namespace {

const wchar_t* const message_caption = L"Selvane";

std::string read_profile(const std::wstring& file, const std::string& section,
                         const std::string& key, const std::string& fallback) {
    const std::wstring wide_section = widen(section);
    const std::wstring wide_key = widen(key);
    const std::wstring wide_fallback = widen(fallback);
    std::vector<wchar_t> value(1024);
    for (;;) {
        DWORD length = GetPrivateProfileStringW(wide_section.c_str(), wide_key.c_str(),
                                                wide_fallback.c_str(), value.data(),
                                                static_cast<DWORD>(value.size()), file.c_str());
        // a value that filled the buffer may have been cut: try a bigger one
        if (length + 1 < value.size()) return narrow(std::wstring(value.data(), length));
        value.resize(value.size() * 2);
    }
}

}  // namespace

std::string executable_path() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) return narrow(std::wstring(path.data(), length));
        path.resize(path.size() * 2);
    }
}

std::string process_command_line() { return narrow(GetCommandLineW()); }

void print_line(const std::string& line) {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
    const std::string bytes = utf8_to_ansi(line) + "\r\n";
    DWORD written = 0;
    WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void show_message(const std::string& text) {
    MessageBoxW(nullptr, widen(text).c_str(), message_caption, MB_OK | MB_ICONEXCLAMATION);
}

Platform windows_platform() {
    // The settings file, shared by the profile functions below.
    auto settings_file = std::make_shared<std::wstring>();
    Platform p;
    p.set_profile_file = [settings_file](const std::string& path) {
        try {
            *settings_file = widen(path);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    p.read_profile = [settings_file](const std::string& section, const std::string& key,
                                     const std::string& fallback) {
        return read_profile(*settings_file, section, key, fallback);
    };
    p.write_profile = [settings_file](const std::string& section, const std::string& key,
                                      const std::string& value) {
        WritePrivateProfileStringW(widen(section).c_str(), widen(key).c_str(), widen(value).c_str(),
                                   settings_file->c_str());
    };
    p.file_exists = path_exists;
    p.read_lines = [](const std::string& path,
                      const std::function<bool(const std::string&)>& each_line) {
        return read_text_lines(path, each_line);
    };
    p.write_lines = [](const std::string& path, const std::vector<std::string>& lines) {
        return write_text_lines(path, lines);
    };
    p.message_box = show_message;
    p.show_dialog = show_file_dialog;
    p.print_line = print_line;
    p.fits_code_page = [](const std::string& text) { return fits_code_page(text); };
    return p;
}
