// The thin Win32 layer under Selvane: strings between UTF-8, UTF-16 and the
// ANSI code page, text files line by line, the file dialog, the settings
// file, message boxes and standard output, and the Platform record that
// hands them to the core.
//
// Inside, everything goes through the Unicode (W) functions; texts cross
// into the ANSI code page only where they leave or enter the program as
// bytes: the printed line, the lines of text files. Paths never pass through
// the ANSI code page, so no path is ever cut in the middle of a double-byte
// character.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/selvane.h"

// --- strings ---

// Text in code page to UTF-16; bytes that are no character become U+FFFD.
std::wstring widen(const std::string& text, UINT code_page = CP_UTF8);

// UTF-16 to code page; characters the code page lacks become its default
// character, never a look-alike (no best-fit mapping of é to e).
std::string narrow(const std::wstring& text, UINT code_page = CP_UTF8);

// UTF-16 to code page, or nothing when some character has no exact form
// there, so that a path never turns into the name of another file.
std::optional<std::string> narrow_exactly(const std::wstring& text, UINT code_page = CP_ACP);

// ANSI code page bytes to UTF-8, and back.
std::string ansi_to_utf8(const std::string& bytes, UINT code_page = CP_ACP);
std::string utf8_to_ansi(const std::string& text, UINT code_page = CP_ACP);

// True when UTF-8 text can be written in code_page exactly, every character as itself.
bool fits_code_page(const std::string& text, UINT code_page = CP_ACP);

// --- text files ---

// Reads a text file in text mode, sharing it with readers only, and calls
// each_line with every line, its line end removed and converted from
// code_page to UTF-8, until each_line returns false. False when the file
// cannot be opened.
bool read_text_lines(const std::string& path,
                     const std::function<bool(const std::string& line)>& each_line,
                     UINT code_page = CP_ACP);

// Creates or truncates a text file and writes each line in code_page
// followed by CR LF. False when the file cannot be created or written.
bool write_text_lines(const std::string& path, const std::vector<std::string>& lines,
                      UINT code_page = CP_ACP);

// True when a file or folder of that name exists.
bool path_exists(const std::string& path);

// --- file dialog ---

// The filter list of the dialog: "caption|pattern|...||" with every "|"
// turned into the null character that separates the entries.
std::wstring dialog_filter(const std::string& filter_text);

// Shows the common open or save dialog that the selection describes, without owner.
DialogReply show_file_dialog(const Selection& selection);

// --- process ---

// Full path of the running executable.
std::string executable_path();

// The whole command line of the process.
std::string process_command_line();

// Writes line and CR LF, in the ANSI code page, to the standard output
// handle. A process without standard output, or one whose output is closed,
// loses the line and nothing else happens.
void print_line(const std::string& line);

// Modal message box without owner, with the program's name as caption.
void show_message(const std::string& text);

// The platform of the core on Win32, with Selvane.ini as settings file once
// the core has named it.
Platform windows_platform();
