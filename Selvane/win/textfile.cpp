// Text files read and written line by line, in text mode: CR LF on disk,
// lines without their line end in the program.
#include <share.h>
#include <stdio.h>

#include "win/winlayer.h"

bool read_text_lines(const std::string& path,
                     const std::function<bool(const std::string& line)>& each_line,
                     UINT code_page) {
    FILE* file = _wfsopen(widen(path).c_str(), L"rt", _SH_DENYWR);
    if (!file) return false;
    std::string line;
    char chunk[512];
    bool more = true;
    while (more && fgets(chunk, sizeof chunk, file)) {
        line += chunk;
        if (line.back() != '\n') continue;  // a longer line goes on in the next chunk
        line.pop_back();
        more = each_line(ansi_to_utf8(line, code_page));
        line.clear();
    }
    // the last line may lack its line end
    if (more && !line.empty()) each_line(ansi_to_utf8(line, code_page));
    fclose(file);
    return true;
}

bool write_text_lines(const std::string& path, const std::vector<std::string>& lines,
                      UINT code_page) {
    FILE* file = _wfopen(widen(path).c_str(), L"wt");
    if (!file) return false;
    bool written = true;
    for (const std::string& line : lines) {
        const std::string bytes = utf8_to_ansi(line, code_page) + "\n";
        written = fputs(bytes.c_str(), file) >= 0 && written;
    }
    return fclose(file) == 0 && written;
}

bool path_exists(const std::string& path) {
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}
