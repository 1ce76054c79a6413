// Selvane: lets a batch file ask the user for one file through the standard
// open or save dialog and hands the choice back on standard output, in an
// output file filled from a template, and through the exit code.
//
// The core holds all the logic and no Win32: the selection settings, option
// parsing, the start-folder lookups, the result forms and the template output.
// What it needs of the platform comes through the Platform record, which the
// Windows layer fills in and the tests fake.
//
// Every text in the core is UTF-8. The Windows layer converts from and to the
// ANSI code page at its edges (command line, files, standard output), so a
// backslash found here is always a real backslash, never the second byte of a
// double-byte character.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The one entry of the filter list that always stands last.
extern const char* const default_filter;

// Section of Selvane.ini that holds the remembered paths.
extern const char* const settings_section;

// Message shown when the settings-file path cannot be held.
extern const char* const out_of_memory_text;

// Everything one run decides and produces; one instance for the run.
struct Selection {
    std::string program_folder;     // folder of the executable, no trailing backslash
    std::string settings_file;      // program_folder + "\Selvane.ini"
    std::string filter_text = default_filter;  // "caption|pattern|...||"
    std::string default_extension;
    std::string initial_file_name;
    std::string initial_folder;     // starts as program_folder
    bool open_mode = true;          // open dialog; off: save dialog
    bool overwrite_prompt = true;   // ask before choosing an existing file to save over
    bool full_path = true;          // off: the result is relative to program_folder
    bool strip_extension = false;
    bool restore_name = false;
    bool use_drawing_folder = false;
    std::string path_key = "selectfile";
    std::string name_key = "selectfilename";
    std::string folder_key = "selectfolder";
    std::string remember_key;       // entry of Selvane.ini to start from and to update
    std::string template_name;
    std::string output_name;
    std::string pending_type;       // half of a -type=/-ext= pair waiting for its partner
    std::string pending_extension;
    int exit_code = 0;

    std::string result_path;        // full or relative, maybe without extension; empty when cancelled
    std::string result_name;        // part of result_path after its last backslash
    std::string result_folder;      // part before it, or "."
};

enum class DialogOutcome { ok, cancel, failure };

struct DialogReply {
    DialogOutcome outcome;
    std::string path;  // full path of the chosen file when outcome is ok
};

// What the selection needs of the platform.
struct Platform {
    // Makes path the settings file of the profile functions; false when
    // there is no memory to hold it.
    std::function<bool(const std::string& path)> set_profile_file;
    // Entry key of section in the settings file, or fallback when there is none.
    std::function<std::string(const std::string& section, const std::string& key,
                              const std::string& fallback)> read_profile;
    std::function<void(const std::string& section, const std::string& key,
                       const std::string& value)> write_profile;
    // True when a file or folder of that name exists.
    std::function<bool(const std::string& path)> file_exists;
    // Opens a text file for reading (others may read, not write) and calls
    // each_line with every line, its line end removed, until each_line returns
    // false. False when the file cannot be opened.
    std::function<bool(const std::string& path,
                       const std::function<bool(const std::string& line)>& each_line)> read_lines;
    // Creates or truncates a text file and writes each line with a line end.
    // False when the file cannot be created.
    std::function<bool(const std::string& path, const std::vector<std::string>& lines)> write_lines;
    // Modal message box without owner.
    std::function<void(const std::string& text)> message_box;
    // Shows the open or save dialog configured by the selection.
    std::function<DialogReply(const Selection& selection)> show_dialog;
    // Writes one line on standard output; a missing output is no error.
    std::function<void(const std::string& line)> print_line;
    // True when text can be written in the ANSI code page exactly, every
    // character as itself. The printed line, the output file and the
    // settings file are written in that code page, and a character it lacks
    // must not turn into a look-alike that names another file.
    std::function<bool(const std::string& text)> fits_code_page;
};

// The whole run: start-up from the executable's full path and the raw text
// after the program name, the dialog, the result. Returns the exit code.
int run_selvane(const std::string& executable_path, const std::string& command_tail,
                const Platform& platform);

// --- start-up and options ---

// The raw text after the program name of a full command line: a quoted
// program name ends at its closing quote, an unquoted one at the first blank
// or tab; the blanks and tabs after it are skipped.
std::string command_line_tail(const std::string& command_line);

// Splits at every blank; runs of blanks give no empty arguments. There is no
// quoting, so no argument holds a blank.
std::vector<std::string> split_arguments(const std::string& text);

// A selection with every field at its initial value for this program folder.
Selection initial_selection(const std::string& program_folder);

// Reads the options into the selection; unknown arguments are ignored.
void parse_options(Selection& selection, const std::vector<std::string>& arguments);

// Starts the dialog at the remembered path of remember_key, when it is set.
void restore_remembered_folder(Selection& selection, const Platform& platform);

// Starts the dialog in the folder of the drawing that jwc_temp.txt in the
// program folder names, when -jww=1 asked for it.
void apply_drawing_folder(Selection& selection, const Platform& platform);

// --- dialog and result ---

// Part of path before its last backslash; "." when it has none.
std::string folder_part(const std::string& path);

// Part of path after its last backslash; the whole path when it has none.
std::string name_part(const std::string& path);

// Path of file relative to program_folder, climbing with ".." as far as
// needed; the full path when the two share no drive or network share.
std::string relative_path(const std::string& program_folder, const std::string& file);

// Shows the dialog, forms the result, fills the output file, remembers the
// choice and prints the result line. A choice whose path the ANSI code page
// cannot hold is refused like a cancel, with a message.
void run_selection(Selection& selection, const Platform& platform);

// --- template output ---

// Replaces every occurrence of placeholder in line, scanning from the left;
// text inserted is not scanned again for the same placeholder.
std::string replace_placeholder(const std::string& line, const std::string& placeholder,
                                const std::string& replacement);

// One template line with the path, name and folder placeholders replaced, in
// that order.
std::string fill_template_line(const std::string& line, const Selection& selection);

// Copies the template in the program folder into the output file with the
// placeholders replaced. A template that is missing or cannot be read, and
// an output file that cannot be written, are reported and set exit code 1.
void write_template_output(Selection& selection, const Platform& platform);
