// The number readers: plain decimal reals within largest_number, and
// integers held within the range of int.
#include "base/numbers.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "base/bounds.h"

namespace {

// Whether c is a decimal digit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether c is a blank as std::isspace tells, the library asked only about
// bytes that are neither the space nor a digit (the common ones of a record).
bool is_blank(char c) {
    return c == ' ' || (!is_digit(c) && std::isspace(static_cast<unsigned char>(c)));
}

// The powers of ten that a double holds exactly (5^22 < 2^53).
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int largest_exact_power = 22;

// The largest integer up to which a double holds every integer exactly.
constexpr uint64_t largest_exact_integer = uint64_t{1} << 53;

// Significant digits that a uint64_t holds whatever they are.
constexpr int most_held_digits = 19;

// Exponent value beyond which the quick conversion gives up (the value is
// then zero, or far beyond largest_number, and the C library decides).
constexpr int most_exponent_value = 100000;

// The digits of a number text as read so far: its significant digits as an
// integer while they fit, and the power of ten that integer is to be
// multiplied by.
struct Digits {
    uint64_t value = 0;
    int held = 0;          // significant digits in value
    int exponent = 0;      // power of ten
    bool all_held = true;  // false once a digit or the exponent did not fit
};

// Takes the run of decimal digits at q into digits, each digit of a
// fraction lowering the power of ten by one; returns the byte after the run.
const char* take_digits(const char* q, Digits& digits, bool fraction) {
    for (; is_digit(*q); ++q) {
        if (fraction) --digits.exponent;
        if (digits.value == 0 && *q == '0') continue;  // a leading zero changes nothing
        if (digits.held == most_held_digits) {  // dropped, its place kept
            digits.all_held = false;
            if (!fraction) ++digits.exponent;
            continue;
        }
        digits.value = digits.value * 10 + static_cast<uint64_t>(*q - '0');
        ++digits.held;
    }
    return q;
}

// The number as a correctly rounded double when its digits and its power
// of ten are both exact doubles: then one multiplication or division of
// exact operands rounds once, to the same double that any correct
// conversion gives. False when the number is not of that kind.
bool convert_exactly(const Digits& digits, bool negative, double& value) {
    if (!digits.all_held) return false;
    double magnitude;
    if (digits.value == 0) {
        magnitude = 0.0;
    } else if (digits.value > largest_exact_integer || digits.exponent > largest_exact_power ||
               digits.exponent < -largest_exact_power) {
        return false;
    } else if (digits.exponent >= 0) {
        magnitude = static_cast<double>(digits.value) * exact_powers_of_ten[digits.exponent];
    } else {
        magnitude = static_cast<double>(digits.value) / exact_powers_of_ten[-digits.exponent];
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// The number text [s, q) by std::from_chars, which rounds correctly on every
// platform (the C libraries do not all: MinGW's scanf rounds twice, and its
// values then differ from those of the native build in the last bit). A
// magnitude beyond the range of a double is not taken when it is too large
// and is zero when it is too small, as the C library gives it.
bool convert_by_library(const char* s, const char* q, const Digits& digits, double& value) {
    bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;  // from_chars takes no plus sign
    double magnitude = 0.0;
    std::from_chars_result read = std::from_chars(s, q, magnitude, std::chars_format::general);
    if (read.ec == std::errc::result_out_of_range) {
        if (digits.exponent + digits.held > 0) return false;  // the leading digit's place
        magnitude = 0.0;
    } else if (read.ec != std::errc() || read.ptr != q) {
        return false;
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace

bool read_decimal(const char*& p, double& value) {
    const char* s = p;
    while (is_blank(*s)) ++s;
    const char* q = s;
    bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    // The digits are gathered for the conversion while the text is checked.
    Digits number;
    const char* digits = q;
    q = take_digits(q, number, false);
    bool has_digits = q > digits;
    // "0x": the libraries of the platforms would read a hexadecimal number
    // here, or only its 0; either way it is not the number that was meant.
    if (q - digits == 1 && *digits == '0' && (*q == 'x' || *q == 'X')) return false;
    if (*q == '.') {
        const char* fraction = ++q;
        q = take_digits(q, number, true);
        has_digits = has_digits || q > fraction;
    }
    if (!has_digits) return false;
    if (*q == 'e' || *q == 'E') {  // an exponent only when digits follow it
        const char* e = q + 1;
        bool below = *e == '-';
        if (*e == '+' || *e == '-') ++e;
        const char* exponent = e;
        int written = 0;
        for (; is_digit(*e); ++e) {
            if (written <= most_exponent_value) written = written * 10 + (*e - '0');
        }
        if (e > exponent) {
            q = e;
            if (written > most_exponent_value) number.all_held = false;
            number.exponent += below ? -written : written;
        }
    }
    // Most texts (coordinates with a few decimals) are converted exactly
    // here; the rest by from_chars, which rounds correctly as well.
    double read = 0.0;
    if (!convert_exactly(number, negative, read) && !convert_by_library(s, q, number, read)) return false;
    if (!(std::fabs(read) <= largest_number)) return false;
    value = read;
    p = q;
    return true;
}

bool read_integer(const char*& p, int base, int& value) {
    const char* start = p;
    while (std::isspace(static_cast<unsigned char>(*start))) ++start;
    char* end = nullptr;
    long long read = std::strtoll(start, &end, base);
    if (end == start) return false;
    if (read > INT_MAX) read = INT_MAX;
    if (read < INT_MIN) read = INT_MIN;
    value = static_cast<int>(read);
    p = end;
    return true;
}
