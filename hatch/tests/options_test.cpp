// Option words: the interpreter, the command file, the remembered settings of
// hatchlog.txt and the settings echo.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/run.h"
#include "scratch_folder.h"
#include "model/settings.h"
#include "program/options.h"
#include "test_support.h"

namespace {

// Words of a command line: the program name, then the given words.
class Words {
public:
    // Copies the words and puts "hatch" in front, so the array passed on looks like a real command
    // line whose first word is the program name.
    explicit Words(const std::vector<std::string>& words) : text_(words) {
        text_.insert(text_.begin(), "hatch");
        // The pointers are taken only after the insert, because inserting can move the strings and
        // would leave earlier pointers aimed at old storage; &w[0] gives the writable char* that a
        // char** argument needs.
        for (std::string& w : text_) pointers_.push_back(&w[0]);
    }
    // Counts the program name too, so the words {"/s4", "/w10"} give 3, as argc would.
    int count() const { return static_cast<int>(pointers_.size()); }
    // No null pointer follows the last word, so the callee has to go by count() and not by a
    // terminating entry.
    char** data() { return pointers_.data(); }

private:
    // Owns the characters that pointers_ points into, so it must not change after construction.
    std::vector<std::string> text_;
    std::vector<char*> pointers_;
};

// The words of a line separated at blanks (the test's own splitting).
std::vector<std::string> blank_separated(const std::string& line) {
    // Unlike split_words, which keeps a tab inside a word, >> also separates at tabs and line
    // ends; the tests feed it only blank-separated option lines.
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// parse_options skips the first word (see FirstWordIsNeverInterpreted), so only the given words
// are interpreted, behind the "hatch" that Words puts in front.
void parse_words(RunContext& run, const std::vector<std::string>& words) {
    Words w(words);
    parse_options(run.settings, w.count(), w.data());
}

// For example, "/s4 /w10" becomes the words {"/s4", "/w10"} and the argument array {"hatch",
// "/s4", "/w10"} with count 3.
void parse_line(RunContext& run, const std::string& line) { parse_words(run, blank_separated(line)); }

// Text as a text-mode file holds it: each LF preceded by a CR.
std::string crlf(const std::string& text) {
    // For example, "/s1\n/z0\n" becomes "/s1\r\n/z0\r\n"; inputs are written with LF ends only,
    // since a CR already there would come out doubled.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// --- what each option sets ---

struct OptionCase {
    // Used as the test name's suffix, so it has to be a unique identifier.
    const char* name;
    const char* line;
    // Runs after the line has been parsed into a fresh RunContext, so whatever the line leaves
    // alone keeps its default.
    void (*check)(const Settings&);
};

// Rows that give only part of an option show the defaults they fall back on: brick height 100,
// offset distance 100, every pitch 100, one angle. "/g2.5" gives 2 divisions and a figure scale of
// 2.5, so the same digits are read once as an integer and once as a real.
const OptionCase option_cases[] = {
    {"s12_line_count", "/s12", [](const Settings& s) { EXPECT_EQ(s.hatch_kind, HatchKind::lines); EXPECT_EQ(s.line_count, 12); }},
    {"s2_upper_case", "/s4 /S2", [](const Settings& s) { EXPECT_EQ(s.hatch_kind, HatchKind::lines); EXPECT_EQ(s.line_count, 2); }},
    {"s9_changes_nothing", "/s4 /s9", [](const Settings& s) { EXPECT_EQ(s.hatch_kind, HatchKind::bricks); EXPECT_EQ(s.line_count, 1); }},
    {"s5_tiles", "/s6 /s5", [](const Settings& s) { EXPECT_EQ(s.hatch_kind, HatchKind::figures); EXPECT_FALSE(s.figure_pitch_from_options); }},
    {"s6_grid", "/s6", [](const Settings& s) { EXPECT_EQ(s.hatch_kind, HatchKind::figures); EXPECT_TRUE(s.figure_pitch_from_options); }},
    {"s7_fan", "/s7", [](const Settings& s) { EXPECT_EQ(s.hatch_kind, HatchKind::fans); }},
    {"s8_barb", "/s8", [](const Settings& s) { EXPECT_EQ(s.hatch_kind, HatchKind::barbs); }},
    {"t_both_sizes", "/t300,150", [](const Settings& s) { EXPECT_EQ(s.brick_length, 300.0); EXPECT_EQ(s.brick_height, 150.0); }},
    {"t_length_only", "/t300", [](const Settings& s) { EXPECT_EQ(s.brick_length, 300.0); EXPECT_EQ(s.brick_height, 100.0); }},
    {"j_hexadecimal", "/j1f", [](const Settings& s) { EXPECT_TRUE(s.outline_enabled); EXPECT_EQ(s.outline_layer_group, 31); }},
    {"e_with_bell", "/e", [](const Settings& s) { EXPECT_TRUE(s.break_check); EXPECT_TRUE(s.break_beep); }},
    {"e0_without_bell", "/E0", [](const Settings& s) { EXPECT_TRUE(s.break_check); EXPECT_FALSE(s.break_beep); }},
    {"b_scale", "/B", [](const Settings& s) { EXPECT_TRUE(s.scale_by_layer_group); }},
    {"g_read_twice", "/g2.5", [](const Settings& s) { EXPECT_EQ(s.division_count, 2); EXPECT_EQ(s.figure_scale, 2.5); }},
    {"g_fraction_only", "/g.5", [](const Settings& s) { EXPECT_EQ(s.division_count, 5); EXPECT_EQ(s.figure_scale, 0.5); }},
    {"o_width", "/o25", [](const Settings& s) { EXPECT_TRUE(s.offset_mode); EXPECT_EQ(s.offset_distance, 25.0); }},
    {"o_without_width", "/o", [](const Settings& s) { EXPECT_TRUE(s.offset_mode); EXPECT_EQ(s.offset_distance, 100.0); }},
    {"r_count", "/r30", [](const Settings& s) { EXPECT_TRUE(s.random_mode); EXPECT_EQ(s.random_count, 30); }},
    {"a_three_angles", "/a30,-60,90.5",
     [](const Settings& s) {
         EXPECT_EQ(s.angle_count, 3);
         EXPECT_EQ(s.hatch_angles[0], 30.0);
         EXPECT_EQ(s.hatch_angles[1], -60.0);
         EXPECT_EQ(s.hatch_angles[2], 90.5);
     }},
    {"a_nothing_behind", "/a", [](const Settings& s) { EXPECT_EQ(s.angle_count, 0); }},
    {"a_four_angles", "/a1,2,3,4", [](const Settings& s) { EXPECT_EQ(s.angle_count, 4); EXPECT_EQ(s.hatch_angles[3], 4.0); }},
    {"j_nothing_behind", "/j", [](const Settings& s) { EXPECT_TRUE(s.outline_enabled); EXPECT_EQ(s.outline_layer_group, 0); }},
    {"j_all_bits", "/jffffffff", [](const Settings& s) { EXPECT_EQ(s.outline_layer_group, -1); }},
    {"j_low_bits_kept", "/j100000001", [](const Settings& s) { EXPECT_EQ(s.outline_layer_group, 1); }},
    {"p_one_serves_all", "/p25",
     [](const Settings& s) {
         // A single pitch fills every entry, so the loop checks the whole array whatever its
         // length.
         EXPECT_EQ(s.pitch_count, 1);
         for (double p : s.hatch_pitches) EXPECT_EQ(p, 25.0);
     }},
    {"p_two_leave_the_rest", "/p25,30",
     [](const Settings& s) {
         // With two pitches given, entries 2 and 3 keep the default 100 instead of being filled
         // from the first.
         EXPECT_EQ(s.pitch_count, 2);
         EXPECT_EQ(s.hatch_pitches[1], 30.0);
         EXPECT_EQ(s.hatch_pitches[2], 100.0);
         EXPECT_EQ(s.hatch_pitches[3], 100.0);
     }},
    {"v_along_axis", "/v10,20", [](const Settings& s) { EXPECT_TRUE(s.pitch_along_axis); EXPECT_EQ(s.hatch_pitches[1], 20.0); }},
    {"p_after_v", "/v10 /p20", [](const Settings& s) { EXPECT_FALSE(s.pitch_along_axis); EXPECT_EQ(s.hatch_pitches[3], 20.0); }},
    {"k_shift", "/k5,-7", [](const Settings& s) { EXPECT_EQ(s.base_shift_x, 5.0); EXPECT_EQ(s.base_shift_y, -7.0); }},
    {"z_record", "/z3", [](const Settings& s) { EXPECT_EQ(s.z_record, 3); }},
    {"w_gap", "/w12.5", [](const Settings& s) { EXPECT_EQ(s.line_gap, 12.5); }},
    {"f_figure", "/fbrick", [](const Settings& s) { EXPECT_STREQ(s.figure_file_name, "brick"); }},
    {"m_second_input", "/Mmore.txt", [](const Settings& s) { EXPECT_STREQ(s.second_input_name, "more.txt"); }},
    {"h_given", "/hx12",
     [](const Settings& s) {
         // x reads as -1, and the single triple serves both rows, so [1][2] is 2 just as [0][2]
         // is.
         EXPECT_TRUE(s.output_attrs_given);
         EXPECT_EQ(s.output_attrs[0][0], -1);
         EXPECT_EQ(s.output_attrs[1][2], 2);
     }},
    {"l_filter", "/l3x5",
     [](const Settings& s) {
         // The mask bits are 4 for layer, 2 for line type and 1 for colour: layer 3 and colour 5
         // given, line type x, gives 4 + 1 = 5.
         EXPECT_EQ(s.filter_layer, 3);
         EXPECT_EQ(s.filter_line_type, -1);
         EXPECT_EQ(s.filter_colour, 5);
         EXPECT_EQ(s.filter_mask, 5);
     }},
    {"l_bits_only_added", "/l1xx /lx2x",
     [](const Settings& s) {
         // "/l1xx" adds bit 4; "/lx2x" resets filter_layer to -1 through its x but only adds bit
         // 2, so the mask ends at 4 + 2 = 6.
         EXPECT_EQ(s.filter_layer, -1);
         EXPECT_EQ(s.filter_line_type, 2);
         EXPECT_EQ(s.filter_mask, 6);
     }},
    {"i_does_nothing_here", "/i", [](const Settings& s) { EXPECT_EQ(s.hatch_kind, HatchKind::lines); EXPECT_EQ(s.angle_count, 1); }},
    {"digits_and_signs_ignored", "123 -5 +7 .5", [](const Settings& s) { EXPECT_FALSE(s.command_file_seen); }},
    {"japanese_word_ignored", "図形 /s4", [](const Settings& s) { EXPECT_FALSE(s.command_file_seen); EXPECT_EQ(s.hatch_kind, HatchKind::bricks); }},
    {"later_word_wins", "/s4 /s7 /w10 /w20", [](const Settings& s) { EXPECT_EQ(s.hatch_kind, HatchKind::fans); EXPECT_EQ(s.line_gap, 20.0); }},
    {"largest_real_is_taken", "/p10,1e50,-1e50",
     [](const Settings& s) {
         // 1e50 is the largest magnitude read_decimal takes, so both signs still land in the
         // pitches.
         EXPECT_EQ(s.pitch_count, 3);
         EXPECT_EQ(s.hatch_pitches[1], 1e50);
         EXPECT_EQ(s.hatch_pitches[2], -1e50);
     }},
};

class OptionWords : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionWords, SetTheirSettings) {
    RunContext run;
    parse_line(run, GetParam().line);
    GetParam().check(run.settings);
}

// The row's name becomes the test name, so a failure names its row.
INSTANTIATE_TEST_SUITE_P(Rows, OptionWords, ::testing::ValuesIn(option_cases),
                         [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

TEST(OptionWords, FirstWordIsNeverInterpreted) {
    RunContext run;
    // A writable array, since parse_options takes char**.
    char name[] = "/s4";
    char* words[] = {name};
    // With count 1 the only word is the program name's slot, which is skipped, so "/s4" has no
    // effect and the kind stays the default.
    parse_options(run.settings, 1, words);
    EXPECT_EQ(run.settings.hatch_kind, HatchKind::lines);
}

// --- attribute letters ---

TEST(AttrDigit, GivesTheValueOfEachLetter) {
    struct Row {
        char letter;
        int value;
    };
    // Digits 1 to 9 and the letters a to j give 1 to 19; upper-case letters other than X fall
    // outside the set.
    const Row rows[] = {
        {'x', -1}, {'X', -1}, {'1', 1}, {'9', 9}, {'a', 10}, {'f', 15}, {'j', 19},
        // not in the letter set: 0 names layer 0, everything else is unset
        {'0', 0}, {'A', -1}, {'k', -1}, {'-', -1}, {',', -1}, {'\0', -1},
    };
    // The letter is printed as a number because '\0' and some others would not show in the
    // message.
    for (const Row& r : rows) EXPECT_EQ(attr_digit(r.letter), r.value) << "letter " << int(r.letter);
}

TEST(ParseOutputAttrs, ReadsOneOrTwoTriples) {
    struct Row {
        const char* text;
        int expected[2][3];
    };
    // Letters are taken in order by attr_digit. "ab9,j1x" gives a=10, b=11, 9 and j=19, 1, x=-1.
    // In "ffffffff-1-1" the first three letters give 15 each and the fourth is no comma, so that
    // one triple serves both.
    const Row rows[] = {
        {"x12", {{-1, 1, 2}, {-1, 1, 2}}},           // one triple serves both
        {"123,456", {{1, 2, 3}, {4, 5, 6}}},
        {"ab9,j1x", {{10, 11, 9}, {19, 1, -1}}},
        {"ffffffff-1-1", {{15, 15, 15}, {15, 15, 15}}},  // the logged unset layer read back
        {"12", {{1, 2, -1}, {1, 2, -1}}},            // missing letters are unset
        {"", {{-1, -1, -1}, {-1, -1, -1}}},
        {"123,", {{1, 2, 3}, {-1, -1, -1}}},
        {"123,4", {{1, 2, 3}, {4, -1, -1}}},
        {"1,2", {{1, -1, 2}, {1, -1, 2}}},           // a comma is a letter of the first three
    };
    for (const Row& r : rows) {
        RunContext run;
        parse_output_attrs(run.settings, r.text);
        // The message names the triple and the letter as two digits, such as "12" for the second
        // triple's third value.
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(run.settings.output_attrs[t][i], r.expected[t][i]) << '"' << r.text << "\" " << t << i;
    }
}

// --- split_words ---

TEST(SplitWords, BlanksSeparateTabsDoNot) {
    struct Row {
        const char* line;
        std::vector<std::string> words;
    };
    const Row rows[] = {
        {"hatch /s1 /a45", {"hatch", "/s1", "/a45"}},
        {"   lead   and  runs  ", {"lead", "and", "runs"}},
        {"tab\tinside word", {"tab\tinside", "word"}},
        {"", {}},
        {"    ", {}},
    };
    for (const Row& r : rows) {
        // split_words writes into the line it splits, so it is given a mutable copy of the row's
        // text.
        std::string line = r.line;
        char* words[20];
        int n = split_words(&line[0], words, 20);
        // Builds strings from the first n pointers; the rest of the array is never filled.
        std::vector<std::string> got(words, words + n);
        EXPECT_EQ(got, r.words) << '"' << r.line << '"';
    }
}

TEST(SplitWords, StopsAtTheLimit) {
    std::string line;
    // 25 words against room for 20.
    for (int i = 0; i < 25; ++i) line += "w" + std::to_string(i) + " ";
    char* words[20];
    // The count is capped at the limit, and the last kept word is the twentieth, w19; the
    // remaining five are dropped.
    ASSERT_EQ(split_words(&line[0], words, 20), 20);
    EXPECT_STREQ(words[19], "w19");
}

// --- command file and remembered settings ---

class OptionFiles : public ScratchFolderTest {
protected:
    // Each test starts from a fresh RunContext, inside the scratch folder that holds the files it
    // writes.
    RunContext run;
};

TEST_F(OptionFiles, CommandFileIsAppliedAtItsPlace) {
    write_bytes("cmd.txt", "hatch /s3 /t5,6 /w40\r\n/s7 on the second line\r\n");
    // Order of passes: /s4 /w10, then the file's first line without its leading "hatch" (/s3 /t5,6
    // /w40), then /t1. So the file's /w40 overrides /w10, /s3 replaces /s4, and /t1 sets the
    // length to 1 while the height 6 from the file stays.
    parse_line(run, "/s4 /w10 cmd.txt /t1");
    EXPECT_TRUE(run.settings.command_file_seen);
    EXPECT_STREQ(run.settings.command_file_name, "cmd.txt");
    EXPECT_EQ(run.settings.hatch_kind, HatchKind::lines);  // the second line is not read
    EXPECT_EQ(run.settings.line_count, 3);
    EXPECT_EQ(run.settings.line_gap, 40.0);
    EXPECT_EQ(run.settings.brick_length, 1.0);
    EXPECT_EQ(run.settings.brick_height, 6.0);
}

TEST_F(OptionFiles, CommandFileLineWithOneWordDoesNothing) {
    // The line's only word stands in the program name's place and is skipped, so nothing is
    // applied.
    write_bytes("one", "/s4\n");
    parse_line(run, "one");
    EXPECT_EQ(run.settings.hatch_kind, HatchKind::lines);
}

TEST_F(OptionFiles, CommandFileIsOnePassOfItsOwn) {
    write_bytes("cmd", "x /p25\n");
    // The file's /p25 ends a pass of its own, and a single pitch is copied into every entry at
    // that point, overwriting the 20 set by /p10,20.
    parse_line(run, "/p10,20 cmd");
    for (double p : run.settings.hatch_pitches) EXPECT_EQ(p, 25.0);  // one pitch copied at the end of its pass
}

TEST_F(OptionFiles, CommandFileTakesTwentyWordsOf249Bytes) {
    std::string line = "hatch";
    // "hatch", 18 /z words, then /w7 and /w8 make 21 words; only 20 are taken, so /w8 is dropped
    // while /z17 and /w7 hold.
    for (int i = 0; i < 18; ++i) line += " /z" + std::to_string(i);
    line += " /w7 /w8";  // words 20 and 21
    write_bytes("many", line + "\n");
    parse_line(run, "many");
    EXPECT_EQ(run.settings.z_record, 17);
    EXPECT_EQ(run.settings.line_gap, 7.0);

    // Reset so that the line gap left from the first file cannot stand in for the second one's
    // result.
    run.settings = default_settings();
    // "hatch" is 5 bytes and the blanks 240, so "/w12" fills bytes 246 to 249 and the '3' at byte
    // 250 is cut off, giving 12.
    std::string padded = "hatch" + std::string(240, ' ') + "/w123";  // /w12 ends at byte 249
    write_bytes("long", padded + "\n");
    parse_line(run, "long");
    EXPECT_EQ(run.settings.line_gap, 12.0);
}

TEST_F(OptionFiles, CommandFileLineEndIsNoPartOfTheLastWord) {
    // The CR before the LF must not stay at the end of "brick".
    write_bytes("cmd", "x /fbrick\r\n");
    parse_line(run, "cmd");
    EXPECT_STREQ(run.settings.figure_file_name, "brick");
}

TEST_F(OptionFiles, RememberedSettingsNeedSlashI) {
    write_bytes("hatchlog.txt", "/s4\r\n/t300.0,150.0\r\n");
    Words plain(blank_separated("/s1"));
    // Without /i the log is not read, so the kind stays lines; /I in upper case below is taken as
    // well.
    reuse_previous_settings(run.settings, run.current_file, plain.count(), plain.data());
    EXPECT_EQ(run.settings.hatch_kind, HatchKind::lines);
    Words with_i(blank_separated("/s1 /I"));
    reuse_previous_settings(run.settings, run.current_file, with_i.count(), with_i.data());
    EXPECT_EQ(run.settings.hatch_kind, HatchKind::bricks);
    EXPECT_EQ(run.settings.brick_length, 300.0);
    // The log has been closed and no file is left open in the run.
    EXPECT_EQ(run.current_file, nullptr);
}

TEST_F(OptionFiles, MissingLogIsNoError) {
    Words w(blank_separated("/i"));
    reuse_previous_settings(run.settings, run.current_file, w.count(), w.data());
    EXPECT_EQ(run.settings.hatch_kind, HatchKind::lines);
    EXPECT_EQ(run.current_file, nullptr);
    // No temporary file of that name is left behind either.
    EXPECT_FALSE(file_exists("jwc_temp.txt"));
}

TEST_F(OptionFiles, RememberedSettingsTakeElevenLines) {
    std::string log;
    // Twelve lines /z1 to /z12; only eleven are read, so /z11 is the last one applied.
    for (int i = 1; i <= 12; ++i) log += "/z" + std::to_string(i) + "\n";
    write_bytes("hatchlog.txt", log);
    Words w(blank_separated("/i"));
    reuse_previous_settings(run.settings, run.current_file, w.count(), w.data());
    EXPECT_EQ(run.settings.z_record, 11);
}

TEST_F(OptionFiles, RememberedNameLinesLoseTheirLastCharacter) {
    // The /M line loses the character just before its line end (X here), while the /f line comes
    // through whole.
    write_bytes("hatchlog.txt", "/Mmore.txtX\r\n/fbrick\r\n");
    Words w(blank_separated("/i"));
    reuse_previous_settings(run.settings, run.current_file, w.count(), w.data());
    EXPECT_STREQ(run.settings.second_input_name, "more.txt");
    EXPECT_STREQ(run.settings.figure_file_name, "brick");
}

// --- the echo and its round trip through /i ---

// The log that echo_settings writes for the run's settings.
std::string echoed(RunContext& run) {
    // Overwrites hatchlog.txt on each call; the expected logs are passed through crlf before
    // comparing, since the file holds CR LF line ends.
    TextFile* log = open_text_file("hatchlog.txt", "w");
    echo_settings(run.settings, log);
    text_close(log);
    return ScratchFolderTest::read_bytes("hatchlog.txt");
}

// After the hatch kind line, defaults echo z record 0, angle 0.0, pitch 100.0 and gap 50.0.
const std::string default_tail = "/z0\n/a0.0\n/p100.0\n/w50.0\n";

struct EchoCase {
    const char* name;
    const char* line;
    std::string log;  // LF line ends
};

// Options such as /b /e /k /l /m /o are not logged. Reals echo with one decimal (12.26 becomes
// 12.3), and /v replaces /p. In /h the first value of each triple is written in hex and the others
// in decimal: 1,10,3 and 11,2,-1 give "1103,b2-1", and layer -1 gives "ffffffff".
const EchoCase echo_cases[] = {
    {"defaults", "", "/s1\n" + default_tail},
    {"not_logged", "/b /e0 /k1,2 /l123 /mmore /o5", "/s1\n" + default_tail},
    {"triple_lines", "/s3", "/s3\n" + default_tail},
    {"brick", "/s4 /t300,150.3", "/s4\n/t300.0,150.3\n" + default_tail},
    {"figure_grid", "/s6 /g2.5 /fbrick", "/s6\n/g2.5\n/fbrick\n" + default_tail},
    {"figure_tiles", "/s5", "/s5\n/g1.0\n/f\n" + default_tail},
    {"fan", "/s7 /g3", "/s7\n/g3\n" + default_tail},
    {"barb", "/s8", "/s8\n" + default_tail},
    {"random_z_outline", "/r20 /z1 /j1f", "/s1\n/r20\n/z1\n/j1f\n/a0.0\n/p100.0\n/w50.0\n"},
    {"families_along_axis", "/a12.26,30,-45 /v5,6 /w7",
     "/s1\n/z0\n/a12.3,30.0,-45.0\n/v5.0,6.0\n/w7.0\n"},
    {"no_angle_still_one", "/a", "/s1\n" + default_tail},
    {"attrs_unset_layer", "/hx12", "/s1\n" + default_tail + "/hffffffff12,ffffffff12\n"},
    {"attrs_two_triples", "/h1a3,b2x", "/s1\n" + default_tail + "/h1103,b2-1\n"},
};

class Echo : public ScratchFolderTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(Echo, WritesTheOptionLines) {
    RunContext run;
    parse_line(run, GetParam().line);
    EXPECT_EQ(echoed(run), crlf(GetParam().log));
}

INSTANTIATE_TEST_SUITE_P(Rows, Echo, ::testing::ValuesIn(echo_cases),
                         [](const ::testing::TestParamInfo<EchoCase>& info) { return info.param.name; });

// Echo, start afresh, read the log back with /i and echo again.
std::string echoed_after_round_trip(RunContext& run, const char* line) {
    // Starts from defaults so that settings left from an earlier call cannot leak into the log.
    run.settings = default_settings();
    parse_line(run, line);
    echoed(run);
    run.settings = default_settings();
    Words w(blank_separated("/i"));
    // Reads the log just written back in, then parses the /i words the way the command line is
    // parsed after it.
    reuse_previous_settings(run.settings, run.current_file, w.count(), w.data());
    parse_options(run.settings, w.count(), w.data());
    return echoed(run);
}

TEST_F(OptionFiles, RoundTripKeepsEveryLoggedSetting) {
    const char* lines[] = {"/s8", "/s3 /a10,20 /v30,40 /w5", "/s4 /t250,120 /r9 /z2 /j3", "/s6 /g1.5 /fbrick",
                           "/s7 /g4", "/h123,456"};
    for (const char* line : lines) {
        RunContext run;
        parse_line(run, line);
        std::string first = echoed(run);
        // A second echo from the read-back settings must match the first, so every logged setting
        // survives the trip.
        EXPECT_EQ(echoed_after_round_trip(run, line), first) << line;
    }
}

TEST_F(OptionFiles, RoundTripRoundsToOneDecimal) {
    echoed_after_round_trip(run, "/s8 /a12.26 /p7.75");
    EXPECT_EQ(run.settings.hatch_kind, HatchKind::barbs);
    // 12.26 was logged as 12.3 and 7.75 as 7.8, so the values read back are the rounded ones.
    EXPECT_EQ(run.settings.hatch_angles[0], 12.3);
    EXPECT_EQ(run.settings.hatch_pitches[0], 7.8);
}

TEST_F(OptionFiles, RoundTripOfUnsetLayerGivesLayer15) {
    // The log's "ffffffff12" reads back with its first three letters f, f, f as 15 each and no
    // comma after, so one triple of 15s serves both and echoes as "f1515".
    EXPECT_EQ(echoed_after_round_trip(run, "/hx12"), crlf("/s1\n" + default_tail + "/hf1515,f1515\n"));
    for (const auto& triple : run.settings.output_attrs)
        for (int v : triple) EXPECT_EQ(v, 15);
}

// --- names up to their fields ---

TEST_F(OptionFiles, NamesUpToTheirFieldsAreTaken) {
    // These are the longest names taken: 75 bytes for the figure name, and one less than the field
    // size for the other two (255 and 79); one byte more fails in failure_cases.
    std::string figure(figure_name_limit, 'f');
    std::string second(second_input_name_field - 1, 'm');
    std::string command(command_file_name_field - 1, 'c');
    write_bytes(command.c_str(), "x /s4\n");
    parse_words(run, {"/f" + figure, "/m" + second, command});
    EXPECT_EQ(run.settings.figure_file_name, figure);
    EXPECT_EQ(run.settings.second_input_name, second);
    EXPECT_EQ(run.settings.command_file_name, command);
    // The command file with the longest name was found and applied.
    EXPECT_EQ(run.settings.hatch_kind, HatchKind::bricks);
}

// --- failures: the message each one ends the run with ---

struct FailureCase {
    const char* name;
    // Each pair is a file name and its contents.
    std::vector<std::pair<std::string, std::string>> files;  // written before the run
    std::vector<std::string> words;
    std::string message;
};

// Messages quote the words of the failing pass before the bad-parameter text; a command-file pass
// quotes its words without the leading one, as in "/p5 /y". A full-width blank in a word, a second
// command file, or a command file naming another each end the run with their own message.
const FailureCase failure_cases[] = {
    {"bad_letter", {}, {"/s1", "/q5"}, "/s1 /q5 ﾊﾟﾗﾒｰﾀが不正です。\r\n"},
    {"slash_alone", {}, {"/a30", "/"}, "/a30 / ﾊﾟﾗﾒｰﾀが不正です。\r\n"},
    {"bad_letter_in_command_file", {{"cmd", "hatch /p5 /y\n"}}, {"/s1", "cmd"}, "/p5 /y ﾊﾟﾗﾒｰﾀが不正です。\r\n"},
    {"full_width_blank", {}, {"/s1", "　x"}, "ｺﾏﾝﾄﾞｵﾌﾟｼｮﾝｴﾗｰ  全角ｽﾍﾟｰｽは使えません。"},
    {"second_command_file", {{"one", "x /s4\n"}, {"two", "x /s7\n"}}, {"one", "two"}, "パラメータファイルエラー"},
    {"command_file_names_another", {{"one", "x two\n"}, {"two", "x /s7\n"}}, {"one"}, "パラメータファイルエラー"},
    {"command_file_missing", {}, {"/s1", "nofile"}, "ｺﾏﾝﾄﾞﾌｧｲﾙがｵｰﾌﾟﾝできません。\r\n"},
    {"command_file_empty", {{"empty", ""}}, {"empty"}, "ｺﾏﾝﾄﾞﾌｧｲﾙのﾃﾞｰﾀが不正です"},
    {"figure_name_76", {}, {"/f" + std::string(76, 'f')}, "図形ﾌｧｲﾙ名は75ﾊﾞｲﾄ迄です。\r\n"},
    {"second_input_name_256", {}, {"/m" + std::string(256, 'm')}, "入力ﾌｧｲﾙ名は255ﾊﾞｲﾄ迄です。\r\n"},
    {"command_file_name_80", {}, {std::string(80, 'c')}, "ｺﾏﾝﾄﾞﾌｧｲﾙ名は79ﾊﾞｲﾄ迄です。\r\n"},
    {"number_unreadable_in_command_file", {{"cmd", "hatch /s2 /w0x20\n"}}, {"cmd"}, "/s2 /w0x20 ﾊﾟﾗﾒｰﾀが不正です。\r\n"},
};

// A number typed into any option word that takes numbers and that cannot be
// taken as it stands ends the run with the words and the bad-parameter
// message, instead of leaving the setting as it was.
class UnreadableNumber : public ScratchFolderTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreadableNumber, EndsTheRunWithTheWords) {
    RunContext run;
    // The expected message is the two words joined by a blank, followed by the bad-parameter text.
    EXPECT_EQ(failure_message(run, [&] { parse_words(run, {"/s1", GetParam()}); }),
              std::string("/s1 ") + GetParam() + " ﾊﾟﾗﾒｰﾀが不正です。\r\n");
}

// The words cover hex, inf, nan, magnitudes past 1e50, trailing characters, empty or letter
// fields, fractions where an integer is due, and more values than an option holds (five angles,
// three brick sizes).
INSTANTIATE_TEST_SUITE_P(Words, UnreadableNumber,
                         ::testing::Values("/p0x40", "/v10,0x40", "/pinf", "/p2e50", "/a10,0X1E", "/anan,30",
                                           "/a10,x,30", "/a1,2,3,4,5", "/a45,", "/t0x10,5", "/t300,150,50",
                                           "/k1e300,5", "/w1e999", "/w0x20", "/onan", "/o100mm", "/g2x",
                                           "/r1.5", "/z1e3", "/jz", "/s1x", "/S2,3"));

class OptionFailure : public ScratchFolderTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OptionFailure, EndsWithItsMessage) {
    RunContext run;
    // The files are written before parsing, since the words name them as command files.
    for (const auto& file : GetParam().files) write_bytes(file.first.c_str(), file.second);
    EXPECT_EQ(failure_message(run, [&] { parse_words(run, GetParam().words); }), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Rows, OptionFailure, ::testing::ValuesIn(failure_cases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(OptionFiles, BadLetterInRememberedSettingsQuotesTheLogLines) {
    write_bytes("hatchlog.txt", "/s4\r\n/u1\r\n");
    Words w(blank_separated("/i"));
    EXPECT_EQ(
        failure_message(run, [&] { reuse_previous_settings(run.settings, run.current_file, w.count(), w.data()); }),
        "/s4 /u1 ﾊﾟﾗﾒｰﾀが不正です。\r\n");
    // The log lines are quoted joined by a blank, and the log itself is left as it was.
    EXPECT_EQ(read_bytes("hatchlog.txt"), "/s4\r\n/u1\r\n");
}

// --- a long message text of a pass ---

const std::string bad_parameter = "ﾊﾟﾗﾒｰﾀが不正です。\r\n";

// The words quoted in the message with which parsing the words ends the run.
std::string quoted_words_of_failure(RunContext& run, const std::vector<std::string>& words) {
    std::string message = failure_message(run, [&] { parse_words(run, words); });
    // Too short a message is recorded as a failure and gives "", so substr below is never called
    // with a position past the end.
    EXPECT_GE(message.size(), bad_parameter.size());
    if (message.size() < bad_parameter.size()) return "";
    EXPECT_EQ(message.substr(message.size() - bad_parameter.size()), bad_parameter);
    return message.substr(0, message.size() - bad_parameter.size());
}

TEST_F(OptionFiles, LongPassTextKeepsItsLastWholeWords) {
    // 60 words of 4 bytes each with their blanks, plus "/q ", make 243 bytes, past what the
    // message quotes whole.
    std::vector<std::string> words(60, "/p1");
    words.push_back("/q");
    std::string all;
    for (const std::string& w : words) all += w + " ";
    std::string quoted = quoted_words_of_failure(run, words);
    EXPECT_LE(quoted.size(), 200u);
    // The quote is cut to between 150 and 200 bytes and starts with "... ".
    EXPECT_GE(quoted.size(), 150u);  // shortened, not emptied
    ASSERT_EQ(quoted.compare(0, 4, "... "), 0);
    std::string kept = quoted.substr(4);
    EXPECT_EQ(all.substr(all.size() - kept.size()), kept);  // a tail of the words
    // The byte before the kept tail is a blank, so the tail starts at a word boundary rather than
    // inside a word.
    EXPECT_EQ(all[all.size() - kept.size() - 1], ' ');       // starting at a word
}

TEST_F(OptionFiles, LongBadWordKeepsWholeCharactersOfItsHead) {
    std::string word = "/q";
    // "/q" plus 150 characters makes a 302-byte word.
    for (int i = 0; i < 150; ++i) word += "図";  // two bytes each
    std::vector<std::string> words = {"/s1", word};
    std::string quoted = quoted_words_of_failure(run, words);
    EXPECT_LE(quoted.size(), 200u);
    // The earlier word /s1 is dropped, and the bad word's head is quoted between "... /q" and a
    // trailing "... ".
    ASSERT_EQ(quoted.compare(0, 6, "... /q"), 0);
    ASSERT_EQ(quoted.substr(quoted.size() - 4), "... ");
    std::string head = quoted.substr(6, quoted.size() - 10);
    EXPECT_GT(head.size(), 100u);
    // An even length means no two-byte character is cut in half; the head must match the word from
    // byte 2 on.
    EXPECT_EQ(head.size() % 2, 0u);
    EXPECT_EQ(word.compare(2, head.size(), head), 0);
}

TEST_F(OptionFiles, ShortPassTextIsQuotedWhole) {
    // With "/q " added the text is 163 bytes, within the limit, so it is quoted whole, trailing
    // blank included.
    std::vector<std::string> words(40, "/p1");  // 160 bytes with the blanks
    words.push_back("/q");
    std::string all;
    for (const std::string& w : words) all += w + " ";
    EXPECT_EQ(quoted_words_of_failure(run, words), all);
}

}  // namespace
