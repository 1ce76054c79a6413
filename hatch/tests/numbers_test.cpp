// The number readers shared by the exchange file, the options, the command
// file and hatchlog.txt.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/numbers.h"

namespace {

TEST(ReadDecimal, TakesPlainDecimalNumbersOnly) {
    struct Row {
        const char* text;
        bool taken;
        double value;      // when taken
        const char* rest;  // where the cursor stands afterwards
    };
    const Row rows[] = {
        {"12", true, 12, ""},
        {"  -3.5,7", true, -3.5, ",7"},
        {"+.25 x", true, 0.25, " x"},
        {"5.", true, 5, ""},
        {"1e3", true, 1000, ""},
        {"2E-2", true, 0.02, ""},
        {"1e", true, 1, "e"},       // an exponent letter without digits is no exponent
        {"7abc", true, 7, "abc"},   // what follows the number is the caller's
        {"1e50", true, 1e50, ""},   // the largest magnitude taken
        {"-1e50", true, -1e50, ""},
        {"2e50", false, 0, "2e50"},
        {"1e999", false, 0, "1e999"},
        {"nan", false, 0, "nan"},
        {"inf", false, 0, "inf"},
        {"-infinity", false, 0, "-infinity"},
        {"0x40", false, 0, "0x40"},  // hexadecimal: neither 64 nor 0
        {"-0X1p3", false, 0, "-0X1p3"},
        {".", false, 0, "."},
        {"-", false, 0, "-"},
        {"", false, 0, ""},
    };
    for (const Row& row : rows) {
        const char* p = row.text;
        double value = -99;
        EXPECT_EQ(read_decimal(p, value), row.taken) << row.text;
        EXPECT_EQ(value, row.taken ? row.value : -99) << row.text;
        EXPECT_EQ(std::string(p), row.rest) << row.text;
    }
}

// What read_decimal gives for a text of plain decimal notation when the C
// library's strtod converts it: taken or not, and the value.
bool library_reading(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::fabs(value) <= 1e50;
}

// Whether two doubles are the same bits (tells 0 from -0).
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Random texts of plain decimal notation: signs, leading and trailing zeros,
// up to 25 digits on either side of the point, exponents near the ends of
// the exactly held powers of ten and far beyond them, and texts written from
// random doubles the way the host and printf write them.
std::vector<std::string> random_number_texts(int count) {
    std::mt19937_64 random(20261216);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); };
    auto digit_run = [&](int length) {
        std::string run;
        for (int i = 0; i < length; ++i) run += static_cast<char>('0' + below(10));
        return run;
    };
    std::vector<std::string> texts;
    char written[64];
    while (static_cast<int>(texts.size()) < count) {
        std::string text;
        switch (below(4)) {
        case 0: {  // digits, point and exponent at random
            text = below(3) == 0 ? "-" : below(2) ? "" : "+";
            if (below(4) == 0) text += std::string(static_cast<size_t>(below(4)), '0');
            text += digit_run(below(26));
            if (below(3)) text += "." + digit_run(below(26));
            if (text.find_first_of("0123456789") == std::string::npos) text += digit_run(1 + below(3));
            if (below(2)) {
                text += below(2) ? "e" : "E";
                if (below(2)) text += below(2) ? "-" : "+";
                static const int exponents[] = {0, 1, 5, 15, 16, 21, 22, 23, 24, 30, 37, 50, 51, 300, 400, 99999, 123456};
                int e = below(3) ? below(40) : exponents[below(sizeof exponents / sizeof *exponents)];
                text += std::to_string(e);
            }
            break;
        }
        case 1: {  // a random double, shortest round trip and beyond
            uint64_t bits = random();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            if (!std::isfinite(d)) continue;
            std::snprintf(written, sizeof written, "%.*e", below(20), d);
            text = written;
            break;
        }
        case 2: {  // a coordinate as the host writes it: six decimals
            double d = std::ldexp(static_cast<double>(random() >> 11), -below(60)) * (below(2) ? 1 : -1);
            std::snprintf(written, sizeof written, "%.6f", d);
            text = written;
            break;
        }
        default: {  // integers around 2^53, where the digits stop being exact
            uint64_t n = (uint64_t{1} << 53) + static_cast<uint64_t>(below(2001)) - 1000;
            text = std::to_string(n * (below(2) ? 1 : 10));
            if (below(2)) text = text.substr(0, 1) + "." + text.substr(1) + "e" + std::to_string(below(60) - 30);
            break;
        }
        }
        texts.push_back(text);
    }
    return texts;
}

TEST(ReadDecimal, ReadsEveryNumberAsStrtodDoes) {
    std::vector<std::string> texts = random_number_texts(200000);
    const char* const fixed[] = {
        "0", "-0", "+0.000", "-0e999", "0e-99999", "9007199254740992", "9007199254740993",
        "-9007199254740993.0", "1e22", "1e23", "1e-22", "1e-23", "0.1", "4.35", "2.675",
        "123456789012345678", "1234567890123456789", "12345678901234567890", "0.30000000000000004",
        "1e50", "1e51", "100000000000000000000000000000000000000000000000000",
        "0.000000000000000000000000000000000000000000000000000000000000000001e66",
        "1797693134862315708145274237317043567981e269", "2.2250738585072014e-308", "4.9e-324", "2e-324",
    };
    texts.insert(texts.end(), std::begin(fixed), std::end(fixed));
    int differences = 0;
    for (const std::string& text : texts) {
        std::string record = " " + text + " 7";  // a field of a record, with a field after it
        const char* p = record.c_str();
        double value = -99, expected = -99;
        bool taken = read_decimal(p, value);
        bool expected_taken = library_reading(text, expected);
        bool same = taken == expected_taken &&
                    (taken ? same_bits(value, expected) && std::string(p) == " 7"
                           : value == -99 && p == record.c_str());
        if (!same && ++differences <= 10) ADD_FAILURE() << text;
    }
    EXPECT_EQ(differences, 0);
}

TEST(ReadDecimal, RoundsCorrectlyOnEveryPlatform) {
    // Texts that a conversion rounding twice (through long double, as
    // MinGW's scanf does) reads one bit off; the values are the correctly
    // rounded ones, worked out independently.
    struct Row {
        const char* text;
        double value;
    };
    const Row rows[] = {
        {"26154.474784", 0x1.98a9e62dc6e2bp+14},
        {"3074.434438", 0x1.804de6ea85447p+11},
        {"-823937.330747", -0x1.92502a957abb9p+19},
        {"26154.4747840000000000000001", 0x1.98a9e62dc6e2bp+14},  // too many digits to take exactly
        {"3074.43443800000000000000000001e0", 0x1.804de6ea85447p+11},
        {"0.1000000000000000055511151231257827021181583404541015625", 0x1.999999999999ap-4},
        {"4.9e-324", 0x0.0000000000001p-1022},  // the smallest subnormal
        {"1e-400", 0.0},                        // below every double: zero
        {"-1e-400", -0.0},
    };
    for (const Row& row : rows) {
        const char* p = row.text;
        double value = -99;
        EXPECT_TRUE(read_decimal(p, value)) << row.text;
        EXPECT_TRUE(same_bits(value, row.value)) << row.text;
    }
}

TEST(ReadInteger, TakesDigitsOfItsBaseHeldWithinInt) {
    struct Row {
        const char* text;
        int base;
        bool taken;
        int value;         // when taken
        const char* rest;  // where the cursor stands afterwards
    };
    const Row rows[] = {
        {"  42 7", 10, true, 42, " 7"},
        {"-8,", 10, true, -8, ","},
        {"12.9", 10, true, 12, ".9"},  // the fraction is the caller's
        {"3f", 16, true, 0x3f, ""},
        {"1G", 16, true, 1, "G"},
        {"99999999999", 10, true, INT_MAX, ""},  // held at the ends of int
        {"-99999999999", 10, true, INT_MIN, ""},
        {"ffffffff", 16, true, INT_MAX, ""},
        {"x1", 10, false, 0, "x1"},
        {"  ", 10, false, 0, "  "},
        {"", 16, false, 0, ""},
    };
    for (const Row& row : rows) {
        const char* p = row.text;
        int value = -99;
        EXPECT_EQ(read_integer(p, row.base, value), row.taken) << row.text;
        EXPECT_EQ(value, row.taken ? row.value : -99) << row.text;
        EXPECT_EQ(std::string(p), row.rest) << row.text;
    }
}

}  // namespace
