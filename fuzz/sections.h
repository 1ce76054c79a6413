// The parts of a fuzz input and the words of a command line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The parts of a fuzz input: the text before the first marker line under the
// name "", then each part after a line "@@name" (its line end not included)
// under that name, up to the next marker line.
std::map<std::string, std::string> split_sections(const uint8_t* data, size_t size);

// Words separated by blanks, tabs and line ends.
std::vector<std::string> split_blank_words(const std::string& text);
