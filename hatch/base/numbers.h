// The number readers of hatch, shared by every text it reads: the exchange
// file, the option words, the command file and hatchlog.txt.
#pragma once

// Reads one real behind optional blanks in plain decimal notation: optional
// sign, digits, optional fraction, optional exponent (taken only when digits
// follow its letter). On success the cursor moves past the number. A field
// that is no such number ("nan", "inf", a hexadecimal form such as 0x40) or
// whose magnitude is beyond largest_number (1e50; 1e999 would even be
// infinite) is not taken: value and cursor stay and the result is false.
// The value is the correctly rounded double of the digits, so that every
// platform reads the same value.
bool read_decimal(const char*& p, double& value);

// Reads one integer behind optional blanks in the given base (10 or 16),
// with an optional sign. Values beyond the range of int are held at its
// ends, the same on every platform. On success the cursor moves past the
// number; a field without digits leaves value and cursor as they are and the
// result is false.
bool read_integer(const char*& p, int base, int& value);
