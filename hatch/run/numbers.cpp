// The number readers: plain decimal reals within largest_number, and
// integers held within the range of int.
#include "run/numbers.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "run/bounds.h"

namespace {

// Whether c is a decimal digit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The powers of ten that a double holds exactly (5^22 < 2^53).
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int largest_exact_power = 22;

// The largest integer up to which a double holds every integer exactly.
constexpr uint64_t largest_exact_integer = uint64_t{1} << 53;

// Significant digits that a uint64_t holds whatever they are.
constexpr int most_held_digits = 19;

// Exponent digits beyond which the quick conversion gives up (the value is
// then zero, or far beyond largest_number, and the C library decides).
constexpr int most_exponent_value = 100000;

// The number text [s, q), already known to be plain decimal notation, as a
// correctly rounded double when its digits and its power of ten are both
// exact doubles: then one multiplication or division of exact operands
// rounds once, to the same double that any correct conversion gives. False
// when the text is not of that kind.
bool convert_exactly(const char* s, const char* q, double& value) {
    bool negative = *s == '-';
    if (*s == '+' || *s == '-') ++s;
    uint64_t digits = 0;
    int held = 0;       // significant digits in digits
    int exponent = 0;   // power of ten that digits is to be multiplied by
    bool fraction = false;
    for (; s < q; ++s) {
        char c = *s;
        if (c == '.') {
            fraction = true;
            continue;
        }
        if (!is_digit(c)) break;
        if (fraction) --exponent;
        if (digits == 0 && c == '0') continue;  // a leading zero changes nothing
        if (held == most_held_digits) return false;
        digits = digits * 10 + static_cast<uint64_t>(c - '0');
        ++held;
    }
    if (s < q) {  // the exponent: its letter, an optional sign, its digits
        ++s;
        bool below = *s == '-';
        if (*s == '+' || *s == '-') ++s;
        int written = 0;
        for (; s < q; ++s) {
            written = written * 10 + (*s - '0');
            if (written > most_exponent_value) return false;
        }
        exponent += below ? -written : written;
    }
    double magnitude;
    if (digits == 0) {
        magnitude = 0.0;
    } else if (digits > largest_exact_integer || exponent > largest_exact_power ||
               exponent < -largest_exact_power) {
        return false;
    } else if (exponent >= 0) {
        magnitude = static_cast<double>(digits) * exact_powers_of_ten[exponent];
    } else {
        magnitude = static_cast<double>(digits) / exact_powers_of_ten[-exponent];
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// The number text [s, q) converted by the C library.
bool convert_by_library(const char* s, const char* q, double& value) {
    char small[64];
    std::string large;
    const char* text = small;
    size_t length = static_cast<size_t>(q - s);
    if (length < sizeof small) {
        std::memcpy(small, s, length);
        small[length] = '\0';
    } else {
        large.assign(s, q);
        text = large.c_str();
    }
    return std::sscanf(text, "%le", &value) == 1;
}

}  // namespace

bool read_decimal(const char*& p, double& value) {
    const char* s = p;
    while (std::isspace(static_cast<unsigned char>(*s))) ++s;
    const char* q = s;
    if (*q == '+' || *q == '-') ++q;
    const char* digits = q;
    while (is_digit(*q)) ++q;
    bool has_digits = q > digits;
    // "0x": the libraries of the platforms would read a hexadecimal number
    // here, or only its 0; either way it is not the number that was meant.
    if (q - digits == 1 && *digits == '0' && (*q == 'x' || *q == 'X')) return false;
    if (*q == '.') {
        const char* fraction = ++q;
        while (is_digit(*q)) ++q;
        has_digits = has_digits || q > fraction;
    }
    if (!has_digits) return false;
    if (*q == 'e' || *q == 'E') {  // an exponent only when digits follow it
        const char* e = q + 1;
        if (*e == '+' || *e == '-') ++e;
        const char* exponent = e;
        while (is_digit(*e)) ++e;
        if (e > exponent) q = e;
    }
    // Most texts (coordinates with a few decimals) are converted exactly
    // here; the rest by the C library, which rounds correctly as well.
    double read = 0.0;
    if (!convert_exactly(s, q, read) && !convert_by_library(s, q, read)) return false;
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
