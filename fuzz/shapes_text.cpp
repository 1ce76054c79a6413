// Prints the run that a fuzz input's "@@shapes" part describes: the option
// words on the first line, then jwc_temp.txt (with its CR LF line ends), so
// that a finding of the run target can be read and kept as an end-to-end
// case.
//
//   shapes_text INPUT
#include <cstdio>
#include <fstream>
#include <iterator>

#include "sections.h"
#include "shapes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shapes_text INPUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, std::string> sections =
        split_sections(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    if (!sections.count("shapes")) {
        std::fprintf(stderr, "%s: no @@shapes part\n", argv[1]);
        return 1;
    }
    ShapesRun run = decode_shapes(sections["shapes"]);
    std::string words = sections[""];
    for (const std::string& w : run.words) words += (words.empty() ? "" : " ") + w;
    std::printf("%s\n%s", words.c_str(), run.exchange.c_str());
    return 0;
}
