// The parts of a fuzz input and the words of a command line (see sections.h).
#include "sections.h"

std::map<std::string, std::string> split_sections(const uint8_t* data, size_t size) {
    std::map<std::string, std::string> sections;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string name;
    size_t at = 0;
    size_t start = 0;  // of the current part
    for (;;) {
        size_t marker = text.find("@@", at);
        while (marker != std::string::npos && marker != 0 && text[marker - 1] != '\n')
            marker = text.find("@@", marker + 1);
        if (marker == std::string::npos) {
            sections[name] += text.substr(start);
            return sections;
        }
        // The part ends with the line end before the marker.
        size_t end = marker;
        if (end > start && text[end - 1] == '\n') --end;
        if (end > start && text[end - 1] == '\r') --end;
        sections[name] += text.substr(start, end - start);
        size_t line_end = text.find('\n', marker);
        std::string marker_line = text.substr(marker + 2, line_end == std::string::npos
                                                              ? std::string::npos
                                                              : line_end - marker - 2);
        if (!marker_line.empty() && marker_line.back() == '\r') marker_line.pop_back();
        name = marker_line;
        if (line_end == std::string::npos) return sections;
        start = at = line_end + 1;
    }
}

std::vector<std::string> split_blank_words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}
