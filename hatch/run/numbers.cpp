// The number readers: plain decimal reals within largest_number, and
// integers held within the range of int.
#include "run/numbers.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "run/bounds.h"

namespace {

// Whether c is a decimal digit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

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
    std::string number(s, q);
    double read = 0.0;
    if (std::sscanf(number.c_str(), "%le", &read) != 1 || !(std::fabs(read) <= largest_number))
        return false;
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
