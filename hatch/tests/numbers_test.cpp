// The number readers shared by the exchange file, the options, the command
// file and hatchlog.txt.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "run/numbers.h"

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
