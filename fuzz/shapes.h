// Drawings at the coincidence tolerance, built from a fuzz input's bytes.
//
// A part "@@shapes" of a run input is no file of its own: its bytes choose,
// from small tables, a layer-group scale, the option words, and entities
// whose coordinates are sums of round drawing sizes and of small multiples
// of the tolerance that this scale gives (0.5 at the scale 100), starting
// from ends already used. Pieces therefore meet at shared ends, miss them by
// half the tolerance, the tolerance or twice it, lie on top of each other or
// shrink to the tolerance or to nothing: the cases where comparisons with
// the tolerance decide what joins and what does not. The bytes become
// jwc_temp.txt as the host writes it (header, "hs", "#", then the
// entities) and words added to the command line.
#pragma once

#include <string>
#include <vector>

struct ShapesRun {
    std::string exchange;            // jwc_temp.txt, records ended by CR LF
    std::vector<std::string> words;  // option words for the command line
};

// The run the bytes describe; bytes past the end read as 0, so every byte
// string gives a drawing (one of no entities at worst).
ShapesRun decode_shapes(const std::string& bytes);
