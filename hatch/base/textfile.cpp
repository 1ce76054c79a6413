// Text files with the Windows text-mode meaning on every platform.
#include "base/textfile.h"
#include "base/stage_times.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// vsnprintf into a string of the right size.
std::string format_text(const char* format, va_list args) {
    char small[512];
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(small, sizeof small, format, args);
    if (n < 0) {
        va_end(again);
        return std::string();
    }
    if (n < static_cast<int>(sizeof small)) {
        va_end(again);
        return std::string(small, n);
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(&big[0], big.size(), format, again);
    va_end(again);
    big.resize(static_cast<size_t>(n));
    return big;
}

// Writes text to fp with each LF preceded by a CR.
void write_translated(FILE* fp, const char* text, size_t length) {
    size_t from = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n') {
            fwrite(text + from, 1, i - from, fp);
            fwrite("\r\n", 1, 2, fp);
            from = i + 1;
        }
    }
    fwrite(text + from, 1, length - from, fp);
}

// Bytes of a file read at once.
constexpr size_t read_block_size = 64 * 1024;

// Reads the next block of the file; false at its end (or on a read error,
// which ends the reading as getc's EOF did).
bool refill(TextFile* file) {
    file->next = 0;
    file->end = fread(file->block, 1, read_block_size, file->fp);
    return file->end > 0;
}

#ifdef HATCH_TEST_SEAMS
// Opening failure seam for tests.
const char* failing_name = nullptr;
char failing_mode = 0;
int failures_left = 0;
#endif

}  // namespace

#ifdef HATCH_TEST_SEAMS
void fail_opening(const char* name, char mode, int times) {
    failing_name = name;
    failing_mode = mode;
    failures_left = times;
}
#endif

TextFile* open_text_file(const char* name, const char* mode) {
    bool reading = mode[0] == 'r';
#ifdef HATCH_TEST_SEAMS
    if (failing_name && failures_left > 0 && mode[0] == failing_mode &&
        std::strcmp(name, failing_name) == 0) {
        --failures_left;
        return nullptr;
    }
#endif
    FILE* fp = fopen(name, reading ? "rb" : "wb");
    if (!fp) return nullptr;
    // Results of many thousand records go out in large blocks.
    if (!reading) setvbuf(fp, nullptr, _IOFBF, 1 << 16);
    // A file read has its block in the same allocation, behind the record.
    TextFile* file = static_cast<TextFile*>(malloc(sizeof(TextFile) + (reading ? read_block_size : 0)));
    if (!file) {
        fclose(fp);
        return nullptr;
    }
    file->fp = fp;
    file->reading = reading;
    file->block = reading ? reinterpret_cast<char*>(file + 1) : nullptr;
    file->next = file->end = 0;
    return file;
}

void text_printf(TextFile* file, const char* format, ...) {
    StageScope writing(Stage::writing);
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    write_translated(file->fp, text.data(), text.size());
}

namespace {

// The largest decimal exponent of a value whose shortest form the rounding
// below may take: every form near it has an exponent of two digits, so that
// a form has fewer characters exactly when it has fewer digits.
constexpr int most_rounded_exponent = 98;

// Rounds the significant digits [0, count) of a shortest form to 15, in
// place: false when the digits dropped are exactly a half, which the shortest
// form cannot tell apart from the exact value's. Otherwise the 15-digit
// rounding of the exact value is that of the shortest form S: a boundary
// between the two roundings is a decimal B of 16 digits (15 and a 5). Were B
// strictly between the exact value and S, it would also read back as the
// value and be nearer to it than S, with no more digits: S has 16 digits then
// (17 would not be shortest), and the shortest form is the nearest of its
// length. Were B the exact value, S would be B itself, a half. A carry out
// of the first digit raises the exponent.
bool round_to_15_digits(char* digits, int& count, int& exponent) {
    const char first_dropped = digits[15];
    bool more_after = false;
    for (int i = 16; i < count; ++i)
        if (digits[i] != '0') more_after = true;
    if (first_dropped == '5' && !more_after) return false;
    count = 15;
    if (first_dropped < '5') return true;
    int i = 14;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i >= 0) {
        ++digits[i];
    } else {
        digits[0] = '1';
        ++exponent;
    }
    return true;
}

// "%.15g" of a normal, finite, non-zero value by its shortest round-trip
// form, or null when it cannot be told that way. Any decimal of at most 15
// significant digits comes back unchanged from the double nearest to it
// rounded to 15 digits (the 15 decimal digits a double always holds, for
// normal values), so when the shortest form has at most 15 digits the
// 15-digit rounding printf makes is that form; a longer one is rounded to 15
// digits (round_to_15_digits). Only the layout remains to be done: fixed
// for a decimal exponent from -4 to 14, else with an exponent of at least
// two digits, and no trailing zeros. The shortest form is much cheaper to
// find than the 15-digit rounding of the exact value.
char* format_short_general15(char* at, double value) {
    char shortest[32];
    char* end = std::to_chars(shortest, shortest + sizeof shortest, value, std::chars_format::scientific).ptr;
    // shortest: [-]d[.ddd]e(+|-)dd[d]
    const char* p = shortest;
    char digits[20];
    int count = 0;
    const bool negative = *p == '-';
    if (negative) ++p;
    for (; *p != 'e'; ++p) {
        if (*p == '.') continue;
        digits[count++] = *p;
    }
    ++p;
    bool negative_exponent = *p == '-';
    int exponent = 0;
    for (++p; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    if (negative_exponent) exponent = -exponent;
    if (count > 15) {
        if (exponent > most_rounded_exponent || exponent < -most_rounded_exponent) return nullptr;
        if (!round_to_15_digits(digits, count, exponent)) return nullptr;
        while (count > 1 && digits[count - 1] == '0') --count;
        negative_exponent = exponent < 0;
    }
    if (negative) *at++ = '-';
    if (exponent < -4 || exponent >= 15) {
        *at++ = digits[0];
        if (count > 1) {
            *at++ = '.';
            for (int i = 1; i < count; ++i) *at++ = digits[i];
        }
        *at++ = 'e';
        *at++ = negative_exponent ? '-' : '+';
        int magnitude = negative_exponent ? -exponent : exponent;
        if (magnitude >= 100) *at++ = static_cast<char>('0' + magnitude / 100);
        *at++ = static_cast<char>('0' + magnitude / 10 % 10);
        *at++ = static_cast<char>('0' + magnitude % 10);
    } else if (exponent < 0) {
        *at++ = '0';
        *at++ = '.';
        for (int i = exponent + 1; i < 0; ++i) *at++ = '0';
        for (int i = 0; i < count; ++i) *at++ = digits[i];
    } else {
        for (int i = 0; i <= exponent; ++i) *at++ = i < count ? digits[i] : '0';
        if (count > exponent + 1) {
            *at++ = '.';
            for (int i = exponent + 1; i < count; ++i) *at++ = digits[i];
        }
    }
    return at;
}

// Whole numbers below this bound have at most 15 digits.
constexpr double whole_digits_bound = 1e15;

// The two digits of each number from 0 to 99.
constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of a whole number of at most 15 digits, after a minus sign
// when negative is set: made two at a time from the last, up to the middle
// of a buffer, from where 16 bytes are copied whatever the count (the room
// at `at` holds 32), which needs no call.
char* format_whole(char* at, int64_t whole, bool negative) {
    if (negative) *at++ = '-';
    uint64_t magnitude = whole < 0 ? static_cast<uint64_t>(-whole) : static_cast<uint64_t>(whole);
    constexpr size_t copied = 16;
    char digits[2 * copied] = {};
    char* const end = digits + copied;
    char* p = end;
    while (magnitude >= 100) {
        const uint64_t pair = magnitude % 100;
        magnitude /= 100;
        p -= 2;
        p[0] = digit_pairs[2 * pair];
        p[1] = digit_pairs[2 * pair + 1];
    }
    if (magnitude >= 10) {
        p -= 2;
        p[0] = digit_pairs[2 * magnitude];
        p[1] = digit_pairs[2 * magnitude + 1];
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
    std::memcpy(at, p, copied);
    return at + (end - p);
}

// format_general15 of a value that is no whole number of up to 15 digits;
// out of line, so that the whole numbers take no frame for its buffers.
[[gnu::noinline]] char* format_fraction(char* at, double value) {
    // std::to_chars formats exactly as printf does with the same conversion,
    // and alike on every platform; it is far cheaper than printf. Infinities
    // and NaN, which no drawing coordinate should be, keep printf's own
    // spelling.
    if (!std::isfinite(value)) return at + std::snprintf(at, 32, "%.15g", value);
    if (std::fabs(value) >= std::numeric_limits<double>::min()) {
        if (char* end = format_short_general15(at, value)) return end;
    }
    return std::to_chars(at, at + 32, value, std::chars_format::general, 15).ptr;
}

}  // namespace

char* format_general15(char* at, double value) {
    // A whole number of at most 15 digits is its digits (a negative zero
    // "-0"): its 15-digit rounding is itself, with an exponent below 15.
    if (std::fabs(value) < whole_digits_bound) {
        const int64_t whole = static_cast<int64_t>(value);
        if (static_cast<double>(whole) == value) return format_whole(at, whole, std::signbit(value));
    }
    return format_fraction(at, value);
}

void text_put_numbers(TextFile* file, const char* tag, const double* values, int count) {
    StageScope writing(Stage::writing);
    // One fwrite for the common records (up to eight values); a longer one is
    // written in pieces of the same line.
    char record[300];
    char* const last_start = record + sizeof record - 40;
    char* at = record;
    for (const char* t = tag; *t; ++t) {
        if (at == last_start) {
            fwrite(record, 1, static_cast<size_t>(at - record), file->fp);
            at = record;
        }
        *at++ = *t;
    }
    for (int i = 0; i < count; ++i) {
        if (at >= last_start) {
            fwrite(record, 1, static_cast<size_t>(at - record), file->fp);
            at = record;
        }
        *at++ = ' ';
        at = format_general15(at, values[i]);
    }
    *at++ = '\r';
    *at++ = '\n';
    fwrite(record, 1, static_cast<size_t>(at - record), file->fp);
}

void text_puts(TextFile* file, const char* text) {
    StageScope writing(Stage::writing);
    write_translated(file->fp, text, std::char_traits<char>::length(text));
}

char* text_gets(char* buffer, int size, TextFile* file) {
    if (size < 2) return nullptr;
    size_t stored = 0;
    const size_t room = static_cast<size_t>(size - 1);
    while (stored < room) {
        if (file->next == file->end && !refill(file)) break;
        // The plain bytes up to the next CR or LF are copied as they stand.
        const char* from = file->block + file->next;
        size_t length = std::min(room - stored, file->end - file->next);
        size_t plain = 0;
        while (plain < length && from[plain] != '\n' && from[plain] != '\r') ++plain;
        std::memcpy(buffer + stored, from, plain);
        stored += plain;
        file->next += plain;
        if (plain == length) continue;  // the line is full or the block used up
        char c = file->block[file->next++];
        // A CR directly before a LF is dropped, even when the two lie in
        // different blocks; any other CR is kept.
        if (c == '\r' && (file->next < file->end || refill(file)) && file->block[file->next] == '\n') {
            ++file->next;
            c = '\n';
        }
        buffer[stored++] = c;
        if (c == '\n') break;
    }
    if (stored == 0) return nullptr;
    buffer[stored] = '\0';
    return buffer;
}

void text_rewind(TextFile* file) {
    rewind(file->fp);
    file->next = file->end = 0;
}

void text_close(TextFile* file) {
    if (!file) return;
    fclose(file->fp);
    free(file);
}

void console_printf(const char* format, ...) {
#ifdef _WIN32
    static bool binary = false;
    if (!binary) {
        fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY);
        binary = true;
    }
#endif
    va_list args;
    va_start(args, format);
    std::string text = format_text(format, args);
    va_end(args);
    write_translated(stdout, text.data(), text.size());
    fflush(stdout);
}
