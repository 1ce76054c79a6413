// Text files with the Windows text-mode meaning on every platform.
//
// Every "\n" written becomes CR LF; on reading, a CR directly before a LF is
// dropped. Files are opened in binary mode underneath so that the Linux and the
// Windows builds read and write exactly the same bytes.
#pragma once

#include <cstdio>

struct TextFile {
    FILE* fp;
    bool reading;  // opened for reading (input) or for writing (log, output)
    // Reading: a block of the file read at once, and the part of it not yet
    // handed out, from next to end (no block when writing).
    char* block;
    size_t next, end;
};

// Opens name for reading ("r") or writing ("w", create or truncate); null on failure.
TextFile* open_text_file(const char* name, const char* mode);

#ifdef HATCH_TEST_SEAMS
// Test seam: the next `times` openings of name with this mode ('r' or 'w')
// fail. A null name switches the seam off.
void fail_opening(const char* name, char mode, int times);
#endif

// Formats like fprintf and writes the text with each "\n" turned into CR LF.
void text_printf(TextFile* file, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Writes text as it stands apart from the CR LF translation.
void text_puts(TextFile* file, const char* text);

// Writes one record: tag, then each value as " %1.15g" formats it, then the
// line end (CR LF). The tag holds no line feed.
void text_put_numbers(TextFile* file, const char* tag, const double* values, int count);

// Appends value as "%.15g" formats it (C locale) at `at`, which must have room
// for 32 characters; returns the end of what was written.
char* format_general15(char* at, double value);

// Reads one line like fgets on a text-mode stream: at most size - 1 characters,
// up to and including the line feed; a CR before the LF is dropped.
// Returns null at the end of the file.
char* text_gets(char* buffer, int size, TextFile* file);

// Sets the read position back to the start.
void text_rewind(TextFile* file);

// Closes the file and releases the handle.
void text_close(TextFile* file);

// Console output with the same CR LF translation (standard output).
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
