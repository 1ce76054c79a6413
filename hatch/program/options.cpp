// Option words: the interpreter shared by the command line, the command file
// and the remembered settings of hatchlog.txt, and the echo that writes the
// effective settings back into that log.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/message_texts.h"
#include "base/numbers.h"
#include "base/run.h"
#include "model/settings.h"
#include "program/options.h"

namespace {


// --- reading the values of an option (numbers_readable has made sure that
//     each value can be read) ---

// Decimal integer, optional blanks and sign first; values beyond int are
// held at its bounds.
bool read_int(const char* text, int& value) { return read_integer(text, 10, value); }

// Up to limit reals separated by commas (blanks allowed before each real);
// returns how many were read. Reading stops at the first value that cannot
// be read by read_decimal ("inf", "nan", 0x40, 1e999) or at anything but a
// comma behind a value.
int read_reals(const char* text, double* values, int limit) {
    int count = 0;
    while (count < limit && read_decimal(text, values[count])) {
        ++count;
        if (*text != ',') break;
        ++text;
    }
    return count;
}

bool read_real(const char* text, double& value) { return read_reals(text, &value, 1) == 1; }

// Whether the text behind the letter of an option that takes numbers is
// nothing, or numbers of the kind the letter takes separated by commas, no
// more of them than it takes, and nothing else. A value the user typed and
// that cannot be taken (0x40, 1e999, a fifth angle, 100mm) must not be
// replaced by another behind their back. Other letters take any text.
bool numbers_readable(char letter, const char* text) {
    enum class Kind { real, decimal, hexadecimal };
    Kind kind;
    int most;
    switch (letter) {
    case 'a':
    case 'p':
    case 'v': kind = Kind::real, most = 4; break;
    case 't':
    case 'k': kind = Kind::real, most = 2; break;
    case 'g':
    case 'o':
    case 'w': kind = Kind::real, most = 1; break;
    case 'r':
    case 's':
    case 'z': kind = Kind::decimal, most = 1; break;
    case 'j': kind = Kind::hexadecimal, most = 1; break;
    default: return true;
    }
    if (*text == '\0') return true;
    for (int n = 1;; ++n) {
        double real;
        int whole;
        bool read = kind == Kind::real ? read_decimal(text, real)
                                       : read_integer(text, kind == Kind::decimal ? 10 : 16, whole);
        if (!read) return false;
        if (*text != ',') return *text == '\0';
        if (n == most) return false;
        ++text;
    }
}

// --- names given by options ---

// Message refusing a name longer than its field.
[[noreturn]] void refuse_long_name(const char* what, int limit) {
    char message[96];
    std::snprintf(message, sizeof message, name_too_long_format, what, limit);
    fatal_error(message);
}

// Copies name into a field of field bytes, or ends the run when it is longer.
void take_name(char* field, int field_size, const char* name, const char* what) {
    size_t length = std::strlen(name);
    if (length > static_cast<size_t>(field_size - 1)) refuse_long_name(what, field_size - 1);
    std::memcpy(field, name, length + 1);
}

// --- the message text of one pass ---

// 1 for a lead byte of a Shift-JIS double-byte character.
bool sjis_lead(unsigned char c) { return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc); }

// The words of a pass (each followed by a blank) cut down to at most
// pass_text_limit bytes for a message. The words at the end, the one in
// error last, are what the user needs: leading words are dropped whole and
// replaced by "... "; a last word that alone is too long keeps its head, cut
// at a character boundary, followed by "... ".
std::string shortened_pass_text(const std::string& text) {
    if (text.size() <= pass_text_limit) return text;
    const std::string mark = "... ";
    // Blanks are never the second byte of a double-byte character, so every
    // position behind a blank starts a character.
    for (size_t at = text.size() - (pass_text_limit - mark.size()); at < text.size(); ++at)
        if (text[at - 1] == ' ') return mark + text.substr(at);
    size_t last = text.find_last_of(' ', text.size() - 2);
    last = last == std::string::npos ? 0 : last + 1;
    size_t budget = pass_text_limit - 2 * mark.size();
    size_t end = last;
    while (end < text.size() - 1) {
        size_t step = sjis_lead(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + step - last > budget) break;
        end += step;
    }
    return (last > 0 ? mark : std::string()) + text.substr(last, end - last) + mark;
}

// Ends the run for an option letter outside the table.
[[noreturn]] void refuse_option(const std::string& pass_text) {
    std::string message = shortened_pass_text(pass_text) + bad_parameter;
    fatal_error(message.c_str());
}

// --- one option word ---

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Three attribute letters from text; letters missing at its end count as x.
void read_attr_letters(const char* text, int values[3]) {
    for (int i = 0; i < 3; ++i) {
        values[i] = attr_digit(*text);
        if (*text) ++text;
    }
}

// The /l filter: values taken as they are, bits only ever added.
void parse_line_filter(Settings& settings, const char* text) {
    int v[3];
    read_attr_letters(text, v);
    settings.filter_layer = v[0];
    settings.filter_line_type = v[1];
    settings.filter_colour = v[2];
    if (v[0] != -1) settings.filter_mask |= 4;
    if (v[1] != -1) settings.filter_mask |= 2;
    if (v[2] != -1) settings.filter_mask |= 1;
}

// The /s hatch kinds.
void parse_hatch_kind(Settings& s, char kind, const char* rest) {
    switch (kind) {
    case '1':
    case '2':
    case '3':
        s.hatch_kind = HatchKind::lines;
        read_int(rest, s.line_count);
        break;
    case '4': s.hatch_kind = HatchKind::bricks; break;
    case '5':
        s.hatch_kind = HatchKind::figures;
        s.figure_pitch_from_options = false;
        break;
    case '6':
        s.hatch_kind = HatchKind::figures;
        s.figure_pitch_from_options = true;
        break;
    case '7': s.hatch_kind = HatchKind::fans; break;
    case '8': s.hatch_kind = HatchKind::barbs; break;
    default: break;  // an unknown kind changes nothing
    }
}

// Interprets one word beginning with "/"; the pass text already holds it.
void parse_option(Settings& s, const char* word, const std::string& pass_text) {
    char letter = lower_ascii(word[1]);
    const char* rest = letter ? word + 2 : word + 1;
    if (!numbers_readable(letter, rest)) refuse_option(pass_text);
    double pair[2];
    int n;
    switch (letter) {
    case 'f': take_name(s.figure_file_name, figure_name_limit + 1, rest, figure_file_what); break;
    case 'm': take_name(s.second_input_name, second_input_name_field, rest, input_file_what); break;
    case 's': parse_hatch_kind(s, word[2], rest); break;
    case 't':
        n = read_reals(rest, pair, 2);
        if (n > 0) s.brick_length = pair[0];
        if (n > 1) s.brick_height = pair[1];
        break;
    case 'j':
        s.outline_enabled = true;
        read_outline_group(rest, s.outline_layer_group);
        break;
    case 'e':
        s.break_check = true;
        if (word[2] == '0') s.break_beep = false;
        break;
    case 'b': s.scale_by_layer_group = true; break;
    case 'g':
        read_int(rest, s.division_count);
        read_real(rest, s.figure_scale);
        break;
    case 'o':
        read_real(rest, s.offset_distance);
        s.offset_mode = true;
        break;
    case 'r':
        s.random_mode = true;
        read_int(rest, s.random_count);
        break;
    case 'h':
        s.output_attrs_given = true;
        parse_output_attrs(s, rest);
        break;
    case 'l': parse_line_filter(s, rest); break;
    case 'a': s.angle_count = read_reals(rest, s.hatch_angles, 4); break;
    case 'k':
        n = read_reals(rest, pair, 2);
        if (n > 0) s.base_shift_x = pair[0];
        if (n > 1) s.base_shift_y = pair[1];
        break;
    case 'p':
    case 'v':
        s.pitch_count = read_reals(rest, s.hatch_pitches, 4);
        s.pitch_along_axis = letter == 'v';
        break;
    case 'z': read_int(rest, s.z_record); break;
    case 'w': read_real(rest, s.line_gap); break;
    case 'i': break;  // taken before the command line is read
    default: refuse_option(pass_text);
    }
}

// Takes the command file named by word: its first line is one more pass.
void read_command_file(Settings& settings, const char* word) {
    if (settings.command_file_seen) fatal_error(second_command_file);
    settings.command_file_seen = true;
    take_name(settings.command_file_name, command_file_name_field, word, command_file_what);
    TextFile* file = open_text_file(settings.command_file_name, "r");
    if (!file) fatal_error(command_file_open_failed);
    char line[record_buffer_size];
    bool got = text_gets(line, sizeof line, file) != nullptr;
    text_close(file);
    if (!got) fatal_error(command_file_empty);
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
    char* words[command_word_limit];
    int count = split_words(line, words, command_word_limit);
    parse_options(settings, count, words);
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

void parse_options(Settings& settings, int count, char** words) {
    std::string pass_text;
    for (int i = 1; i < count; ++i) {
        const char* word = words[i];
        pass_text += word;
        pass_text += ' ';
        if (word[0] == '/') {
            parse_option(settings, word, pass_text);
        } else if (is_ascii_letter(word[0])) {
            read_command_file(settings, word);
        } else if (static_cast<unsigned char>(word[0]) == 0x81 &&
                   static_cast<unsigned char>(word[1]) == 0x40) {
            fatal_error(full_width_blank);
        }
        // digits, signs and anything else are ignored
    }
    if (settings.pitch_count == 1)
        for (int i = 1; i < 4; ++i) settings.hatch_pitches[i] = settings.hatch_pitches[0];
}

void reuse_previous_settings(Settings& settings, TextFile*& open_file, int count, char** words) {
    bool wanted = false;
    for (int i = 1; i < count; ++i)
        if (words[i][0] == '/' && lower_ascii(words[i][1]) == 'i') wanted = true;
    if (!wanted) return;
    if (!open_current_file(open_file, log_file_name, "r")) return;  // no log yet: nothing to reuse
    char lines[remembered_line_limit][record_buffer_size];
    char* line_words[remembered_line_limit + 1];
    line_words[0] = const_cast<char*>("");
    int n = 0;
    while (n < remembered_line_limit && text_gets(lines[n], record_buffer_size, open_file)) {
        char* line = lines[n];
        size_t length = std::strlen(line);
        if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
        // The name options carry one more character at their end.
        char second = lower_ascii(line[1]);
        if (length > 0 && (second == 'n' || second == 'm')) line[--length] = '\0';
        line_words[++n] = line;
    }
    close_file(open_file);
    parse_options(settings, n + 1, line_words);
}

int split_words(char* line, char** words, int limit) {
    int count = 0;
    char* p = line;
    while (count < limit) {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
        words[count++] = p;
        while (*p != ' ' && *p != '\0') ++p;
        if (*p == '\0') break;
        *p++ = '\0';
    }
    return count;
}

int attr_digit(char c) {
    if (c == 'x' || c == 'X') return -1;
    if (c >= '0' && c <= '9') return c - '0';  // 0 names layer 0, the only way to reach it
    if (c >= 'a' && c <= 'j') return c - 'a' + 10;
    return -1;  // anything else (the end of the text included) counts as unset
}

void parse_output_attrs(Settings& settings, const char* text) {
    int (&a)[2][3] = settings.output_attrs;
    read_attr_letters(text, a[0]);
    // The fourth character is looked at only when the first three are there.
    bool has_second = text[0] && text[1] && text[2] && text[3] == ',';
    if (has_second) {
        read_attr_letters(text + 4, a[1]);
    } else {
        for (int i = 0; i < 3; ++i) a[1][i] = a[0][i];
    }
}

void echo_settings(const Settings& s, TextFile* log) {
    switch (s.hatch_kind) {
    case HatchKind::lines: text_printf(log, "/s%d\n", s.line_count); break;
    case HatchKind::bricks:
        text_printf(log, "/s4\n");
        text_printf(log, "/t%1.1lf,%1.1lf\n", s.brick_length, s.brick_height);
        break;
    case HatchKind::figures:
        text_puts(log, s.figure_pitch_from_options ? "/s6\n" : "/s5\n");
        text_printf(log, "/g%1.1lf\n", s.figure_scale);
        text_printf(log, "/f%s\n", s.figure_file_name);
        break;
    case HatchKind::fans:
        text_printf(log, "/s7\n");
        text_printf(log, "/g%d\n", s.division_count);
        break;
    case HatchKind::barbs: text_printf(log, "/s8\n"); break;
    }
    if (s.random_mode) text_printf(log, "/r%d\n", s.random_count);
    text_printf(log, "/z%d\n", s.z_record);
    if (s.outline_enabled) text_printf(log, "/j%x\n", static_cast<unsigned>(s.outline_layer_group));
    text_printf(log, "/a%1.1lf", s.hatch_angles[0]);
    for (int i = 1; i < s.angle_count; ++i) text_printf(log, ",%1.1lf", s.hatch_angles[i]);
    text_printf(log, "%s\n", "");
    text_printf(log, "/%c%1.1lf", s.pitch_along_axis ? 'v' : 'p', s.hatch_pitches[0]);
    for (int i = 1; i < s.pitch_count; ++i) text_printf(log, ",%1.1lf", s.hatch_pitches[i]);
    text_printf(log, "%s\n", "");
    text_printf(log, "/w%1.1lf\n", s.line_gap);
    if (s.output_attrs_given) {
        const int(&a)[2][3] = s.output_attrs;
        text_printf(log, "/h%x%d%d,%x%d%d\n", static_cast<unsigned>(a[0][0]), a[0][1], a[0][2],
                    static_cast<unsigned>(a[1][0]), a[1][1], a[1][2]);
    }
}

bool read_outline_group(const char* text, int& group) {
    char* end;
    const unsigned long long read = std::strtoull(text, &end, 16);
    if (end == text) return false;
    group = static_cast<int>(static_cast<uint32_t>(read));
    return true;
}
