// Tests of Selvane's core: options, start folders, result forms and the
// template output, with the platform replaced by an in-memory host.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "core/selvane.h"

namespace {

const std::string program = "C:\\jw\\tools";
const std::string all_files = default_filter;

// An in-memory platform: files, settings entries, and a record of what the
// program showed, printed and wrote.
struct FakeHost {
    std::map<std::string, std::vector<std::string>> files;  // readable files and their lines
    std::set<std::string> unreadable;    // exist, but cannot be opened
    std::set<std::string> uncreatable;   // cannot be created
    bool profile_file_ok = true;
    std::string profile_file;
    std::map<std::string, std::string> profile;  // entries of the Selvane section
    DialogReply reply{DialogOutcome::cancel, ""};
    std::vector<Selection> dialogs;      // the selection each dialog was shown with
    std::vector<std::string> messages;
    std::vector<std::string> printed;
    std::map<std::string, std::vector<std::string>> written;
    std::vector<std::string> lacking = {"é"};  // characters the ANSI code page lacks, as 932 lacks é
};

Platform platform_of(FakeHost& host) {
    Platform p;
    p.set_profile_file = [&host](const std::string& path) {
        host.profile_file = path;
        return host.profile_file_ok;
    };
    p.read_profile = [&host](const std::string& section, const std::string& key,
                             const std::string& fallback) {
        EXPECT_EQ(section, "Selvane");
        auto entry = host.profile.find(key);
        return entry == host.profile.end() ? fallback : entry->second;
    };
    p.write_profile = [&host](const std::string& section, const std::string& key,
                              const std::string& value) {
        EXPECT_EQ(section, "Selvane");
        host.profile[key] = value;
    };
    p.file_exists = [&host](const std::string& path) {
        return host.files.count(path) > 0 || host.unreadable.count(path) > 0;
    };
    p.read_lines = [&host](const std::string& path,
                           const std::function<bool(const std::string&)>& each_line) {
        auto file = host.files.find(path);
        if (file == host.files.end()) return false;
        for (const std::string& line : file->second)
            if (!each_line(line)) break;
        return true;
    };
    p.write_lines = [&host](const std::string& path, const std::vector<std::string>& lines) {
        if (host.uncreatable.count(path)) return false;
        host.written[path] = lines;
        return true;
    };
    p.message_box = [&host](const std::string& text) { host.messages.push_back(text); };
    p.show_dialog = [&host](const Selection& s) {
        host.dialogs.push_back(s);
        return host.reply;
    };
    p.print_line = [&host](const std::string& line) { host.printed.push_back(line); };
    p.fits_code_page = [&host](const std::string& text) {
        for (const std::string& character : host.lacking)
            if (text.find(character) != std::string::npos) return false;
        return true;
    };
    return p;
}

// Every field of a selection, one per line, so that a difference shows by name.
std::string describe(const Selection& s) {
    std::ostringstream o;
    o << "program_folder=" << s.program_folder << "\nsettings_file=" << s.settings_file
      << "\nfilter_text=" << s.filter_text << "\ndefault_extension=" << s.default_extension
      << "\ninitial_file_name=" << s.initial_file_name << "\ninitial_folder=" << s.initial_folder
      << "\nopen_mode=" << s.open_mode << "\noverwrite_prompt=" << s.overwrite_prompt
      << "\nfull_path=" << s.full_path << "\nstrip_extension=" << s.strip_extension
      << "\nrestore_name=" << s.restore_name << "\nuse_drawing_folder=" << s.use_drawing_folder
      << "\npath_key=" << s.path_key << "\nname_key=" << s.name_key
      << "\nfolder_key=" << s.folder_key << "\nremember_key=" << s.remember_key
      << "\ntemplate_name=" << s.template_name << "\noutput_name=" << s.output_name
      << "\npending_type=" << s.pending_type << "\npending_extension=" << s.pending_extension
      << "\nexit_code=" << s.exit_code << "\nresult_path=" << s.result_path
      << "\nresult_name=" << s.result_name << "\nresult_folder=" << s.result_folder << "\n";
    return o.str();
}

Selection parsed(const std::string& arguments) {
    Selection s = initial_selection(program);
    parse_options(s, split_arguments(arguments));
    return s;
}

TEST(CommandLine, TailAfterProgramName) {
    const struct { const char* line; const char* tail; } cases[] = {
        {"\"C:\\Program Files\\jw\\Selvane.exe\" -full=0 -ext=jww", "-full=0 -ext=jww"},
        {"C:\\jw\\Selvane.exe -full=0", "-full=0"},
        {"Selvane.exe \t  -a  -b ", "-a  -b "},
        {"Selvane.exe", ""},
        {"\"C:\\jw\\Selvane.exe\"", ""},
        {"\"Selvane.exe\"-a", "-a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(command_line_tail(c.line), c.tail);
    }
}

TEST(CommandLine, SplitsAtEveryBlank) {
    const struct { const char* text; std::vector<std::string> arguments; } cases[] = {
        {"", {}},
        {"   ", {}},
        {"-a", {"-a"}},
        {"  -a   -b  ", {"-a", "-b"}},
        // no quoting: a path with a blank falls apart
        {"-savename=C:\\My Docs\\a.txt", {"-savename=C:\\My", "Docs\\a.txt"}},
        {"\"-savename=a b\"", {"\"-savename=a", "b\""}},
        {"-type=A\t-ext=b", {"-type=A\t-ext=b"}},  // only the blank separates
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_arguments(c.text), c.arguments);
    }
}

TEST(Options, EachOptionAndItsValue) {
    const struct {
        const char* arguments;
        std::function<void(Selection&)> expect;  // applied to the initial selection
    } cases[] = {
        {"", [](Selection&) {}},
        {"-ext=txt -type=Text", [](Selection& s) {
             s.filter_text = "Text(*.txt)|*.txt|" + all_files;
             s.default_extension = "txt"; }},
        {"-type=Text -ext=txt", [](Selection& s) {
             s.filter_text = "Text(*.txt)|*.txt|" + all_files;
             s.default_extension = "txt"; }},
        // a half waiting for its partner adds nothing; the extension is still the default
        {"-ext=txt", [](Selection& s) { s.default_extension = "txt"; s.pending_extension = "txt"; }},
        {"-type=Text", [](Selection& s) { s.pending_type = "Text"; }},
        {"-type=A -ext=a -ext=b -type=B -ext=c", [](Selection& s) {
             s.filter_text = "B(*.b)|*.b|A(*.a)|*.a|" + all_files;
             s.default_extension = "c"; s.pending_extension = "c"; }},
        {"-type=図面 -ext=jww", [](Selection& s) {
             s.filter_text = "図面(*.jww)|*.jww|" + all_files;
             s.default_extension = "jww"; }},
        {"-full=0", [](Selection& s) { s.full_path = false; }},
        {"-full=0x", [](Selection& s) { s.full_path = false; }},
        {"-full=1 -full=x -full=", [](Selection&) {}},
        {"-FULL=0 -Save=1 full=0 -fullpath=0 -x", [](Selection&) {}},
        {"-noext=1", [](Selection& s) { s.strip_extension = true; }},
        {"-noext=0 -jww=0 -save=0 -overwrite=0 -restorename=0", [](Selection&) {}},
        {"-jww=1", [](Selection& s) { s.use_drawing_folder = true; }},
        {"-save=1", [](Selection& s) { s.open_mode = false; }},
        {"-overwrite=1", [](Selection& s) { s.overwrite_prompt = false; }},
        {"-restorename=1", [](Selection& s) { s.restore_name = true; }},
        {"-savename=plan.jww", [](Selection& s) { s.initial_file_name = "plan.jww"; }},
        {"-restore=plan", [](Selection& s) { s.remember_key = "plan"; }},
        {"-default=data", [](Selection& s) { s.initial_folder = program + "\\data"; }},
        {"-default=data -default=old", [](Selection& s) { s.initial_folder = program + "\\data\\old"; }},
        {"-key=F -namekey=N -folderkey=D", [](Selection& s) {
             s.path_key = "F"; s.name_key = "N"; s.folder_key = "D"; }},
        {"-template=t.txt -output=o.bat", [](Selection& s) {
             s.template_name = "t.txt"; s.output_name = "o.bat"; }},
        {"-savename=C:\\My Docs\\a.txt", [](Selection& s) { s.initial_file_name = "C:\\My"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        Selection expected = initial_selection(program);
        c.expect(expected);
        EXPECT_EQ(describe(parsed(c.arguments)), describe(expected));
    }
}

TEST(StartFolder, RememberedPath) {
    const struct {
        const char* arguments;
        const char* entry;  // null: no entry in the settings file
        const char* folder;
        const char* file_name;
    } cases[] = {
        {"-restore=plan", "D:\\work\\plan.jww", "D:\\work", ""},
        {"-restore=plan -restorename=1", "D:\\work\\plan.jww", "D:\\work", "plan.jww"},
        // without an entry the dialog starts in the folder holding the program folder
        {"-restore=plan -restorename=1", nullptr, "C:\\jw", "tools"},
        {"-default=data -restore=plan", "D:\\work\\plan.jww", "D:\\work", ""},
        {"-restore=plan -restorename=1", "plan.jww", ".", "plan.jww"},
        {"-restore=other -savename=keep.txt", "D:\\x.txt", "C:\\jw", "keep.txt"},
        {"-default=data -savename=keep.txt", "D:\\x.txt", "C:\\jw\\tools\\data", "keep.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        FakeHost host;
        if (c.entry) host.profile["plan"] = c.entry;
        Selection s = parsed(c.arguments);
        restore_remembered_folder(s, platform_of(host));
        EXPECT_EQ(s.initial_folder, c.folder);
        EXPECT_EQ(s.initial_file_name, c.file_name);
    }
}

TEST(StartFolder, DrawingFolderFromExchangeFile) {
    const std::string exchange = program + "\\jwc_temp.txt";
    const struct {
        const char* name;
        std::vector<std::string> lines;
        const char* folder;
    } cases[] = {
        {"file line after others", {"hq", "File=D:\\no\\a.jww", " 1 2 3 4", "file=D:\\plans\\表\\図表.jww", "file=D:\\second\\b.jww"},
         "D:\\plans\\表"},
        {"no file line", {"hq", "#"}, program.c_str()},
        {"empty file line", {"file="}, program.c_str()},
        {"file line without folder", {"file=plan.jww"}, "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.files[exchange] = c.lines;
        Selection s = parsed("-jww=1");
        apply_drawing_folder(s, platform_of(host));
        EXPECT_EQ(s.initial_folder, c.folder);
        EXPECT_EQ(s.exit_code, 0);
        EXPECT_TRUE(host.messages.empty());
    }
}

TEST(StartFolder, MissingExchangeFileIsReported) {
    FakeHost host;
    Selection s = parsed("-jww=1 -default=data");
    apply_drawing_folder(s, platform_of(host));
    EXPECT_EQ(host.messages, std::vector<std::string>{"ファイル: jwc_temp.txt が見つかりません。"});
    EXPECT_EQ(s.exit_code, 1);
    EXPECT_EQ(s.initial_folder, program + "\\data");
}

TEST(StartFolder, UnreadableExchangeFileIsSilent) {
    FakeHost host;
    host.unreadable.insert(program + "\\jwc_temp.txt");
    Selection s = parsed("-jww=1");
    apply_drawing_folder(s, platform_of(host));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(s.exit_code, 0);
    EXPECT_EQ(s.initial_folder, program);
}

TEST(StartFolder, DrawingFolderWinsOverRememberedOne) {
    FakeHost host;
    host.profile["plan"] = "D:\\remembered\\a.txt";
    host.files[program + "\\jwc_temp.txt"] = {"file=E:\\drawings\\a.jww"};
    host.reply = {DialogOutcome::cancel, ""};
    run_selvane(program + "\\Selvane.exe", "-restore=plan -jww=1", platform_of(host));
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].initial_folder, "E:\\drawings");
}

TEST(Startup, ProgramFolderSettingsFileAndDialog) {
    FakeHost host;
    run_selvane("C:\\jw\\tools\\Selvane.exe", "", platform_of(host));
    EXPECT_EQ(host.profile_file, "C:\\jw\\tools\\Selvane.ini");
    ASSERT_EQ(host.dialogs.size(), 1u);
    const Selection& shown = host.dialogs[0];
    EXPECT_EQ(shown.program_folder, "C:\\jw\\tools");
    EXPECT_EQ(shown.initial_folder, "C:\\jw\\tools");
    EXPECT_EQ(shown.filter_text, "全てのファイル(*.*)|*.*||");
    EXPECT_TRUE(shown.open_mode);
    EXPECT_TRUE(shown.overwrite_prompt);
    EXPECT_EQ(shown.default_extension, "");
    EXPECT_EQ(shown.initial_file_name, "");

    FakeHost save;
    run_selvane("C:\\jw\\tools\\Selvane.exe", "-save=1  -overwrite=1 -savename=x.jww -ext=jww -type=図面",
                platform_of(save));
    ASSERT_EQ(save.dialogs.size(), 1u);
    EXPECT_FALSE(save.dialogs[0].open_mode);
    EXPECT_FALSE(save.dialogs[0].overwrite_prompt);
    EXPECT_EQ(save.dialogs[0].initial_file_name, "x.jww");
    EXPECT_EQ(save.dialogs[0].default_extension, "jww");
    EXPECT_EQ(save.dialogs[0].filter_text, "図面(*.jww)|*.jww|全てのファイル(*.*)|*.*||");
}

TEST(Startup, NoMemoryForSettingsFileEndsBeforeTheDialog) {
    FakeHost host;
    host.profile_file_ok = false;
    host.reply = {DialogOutcome::ok, "C:\\a.txt"};
    EXPECT_EQ(run_selvane("C:\\jw\\tools\\Selvane.exe", "-restore=k", platform_of(host)), 1);
    EXPECT_EQ(host.messages, std::vector<std::string>{"メモリ不足エラーです。"});
    EXPECT_TRUE(host.dialogs.empty());
    EXPECT_TRUE(host.printed.empty());
    EXPECT_TRUE(host.profile.empty());
}

TEST(Result, RelativePath) {
    const struct { const char* program; const char* file; const char* relative; } cases[] = {
        {"C:\\jw\\tools", "C:\\jw\\tools\\a.txt", "a.txt"},
        {"C:\\jw\\tools", "C:\\jw\\tools\\sub\\a.txt", "sub\\a.txt"},
        {"C:\\jw\\tools", "C:\\jw\\data\\b.jww", "..\\data\\b.jww"},
        {"C:\\jw\\tools", "C:\\c.txt", "..\\..\\c.txt"},
        // a folder that merely begins with the same letters is no leading folder
        {"C:\\jw\\tools", "C:\\jwdata\\x.txt", "..\\..\\jwdata\\x.txt"},
        {"C:\\jw\\tools", "C:\\jw\\toolsx\\a", "..\\toolsx\\a"},
        {"C:\\jw\\tools", "C:\\jw\\tools", "C:\\jw\\tools"},
        // comparisons are exact: another case is another folder
        {"C:\\jw\\tools", "C:\\JW\\tools\\a.txt", "..\\..\\JW\\tools\\a.txt"},
        // nothing in common: only the full path leads to the file
        {"C:\\jw\\tools", "D:\\jw\\tools\\a.txt", "D:\\jw\\tools\\a.txt"},
        {"C:", "C:\\a.txt", "a.txt"},
        {"\\\\srv\\share\\tools", "\\\\srv\\share\\data\\a.txt", "..\\data\\a.txt"},
        {"\\\\srv\\share\\tools", "\\\\srv\\other\\a.txt", "\\\\srv\\other\\a.txt"},
        {"\\\\srv\\share\\tools", "C:\\a.txt", "C:\\a.txt"},
        {"C:\\ソフト\\表", "C:\\ソフト\\表ソ.txt", "..\\表ソ.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(relative_path(c.program, c.file), c.relative);
    }
}

// One confirmed choice through the whole run, printed line and result fields.
TEST(Result, FormsOfTheChosenPath) {
    const struct {
        const char* arguments;
        const char* chosen;
        const char* path;
        const char* name;
        const char* folder;
    } cases[] = {
        {"", "C:\\d\\a.jww", "C:\\d\\a.jww", "a.jww", "C:\\d"},
        {"-full=0", "C:\\jw\\tools\\a.txt", "a.txt", "a.txt", "."},
        {"-full=0", "C:\\jw\\data\\b.jww", "..\\data\\b.jww", "b.jww", "..\\data"},
        {"-noext=1", "C:\\data\\plan.v2.jww", "C:\\data\\plan.v2", "plan.v2", "C:\\data"},
        // a dot in a folder name is no extension
        {"-noext=1", "C:\\my.dir\\readme", "C:\\my.dir\\readme", "readme", "C:\\my.dir"},
        {"-noext=1 -full=0", "C:\\jw\\tools\\a.txt", "a", "a", "."},
        {"-noext=1", "C:\\d\\readme", "C:\\d\\readme", "readme", "C:\\d"},
        // a backslash at the very start does not split
        {"-full=0", "\\\\srv\\share\\a.txt", "\\\\srv\\share\\a.txt", "a.txt", "\\\\srv\\share"},
        // a relative path climbs through "..", whose dots are no extension
        {"-full=0 -noext=1", "C:\\jw\\data\\b", "..\\data\\b", "b", "..\\data"},
        {"", "\\a.txt", "\\a.txt", "\\a.txt", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + " " + c.chosen);
        FakeHost host;
        host.reply = {DialogOutcome::ok, c.chosen};
        Selection s = parsed(c.arguments);
        run_selection(s, platform_of(host));
        EXPECT_EQ(s.result_path, c.path);
        EXPECT_EQ(s.result_name, c.name);
        EXPECT_EQ(s.result_folder, c.folder);
        EXPECT_EQ(s.exit_code, 0);
        EXPECT_EQ(host.printed, std::vector<std::string>{c.path});
    }
}

TEST(Result, RemembersTheFullChosenPath) {
    FakeHost host;
    host.reply = {DialogOutcome::ok, "C:\\jw\\data\\plan.v2.jww"};
    Selection s = parsed("-restore=k -full=0 -noext=1");
    run_selection(s, platform_of(host));
    EXPECT_EQ(host.printed, std::vector<std::string>{"..\\data\\plan.v2"});
    EXPECT_EQ(host.profile, (std::map<std::string, std::string>{{"k", "C:\\jw\\data\\plan.v2.jww"}}));
}

TEST(Result, CancelAndFailure) {
    const struct {
        const char* name;
        DialogOutcome outcome;
        int exit_before;
        int exit_after;
    } cases[] = {
        {"cancel", DialogOutcome::cancel, 0, 1},
        {"cancel after a missing exchange file", DialogOutcome::cancel, 1, 1},
        {"failure is no choice", DialogOutcome::failure, 0, 1},
        {"failure after a missing exchange file", DialogOutcome::failure, 1, 1},
        {"ok clears a missing exchange file", DialogOutcome::ok, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        host.files[program + "\\t.txt"] = {"%%selectfile%%"};
        host.reply = {c.outcome, c.outcome == DialogOutcome::ok ? "C:\\a.txt" : ""};
        Selection s = parsed("-restore=k -template=t.txt -output=o.txt");
        s.exit_code = c.exit_before;
        run_selection(s, platform_of(host));
        EXPECT_EQ(s.exit_code, c.exit_after);
        const bool ok = c.outcome == DialogOutcome::ok;
        EXPECT_EQ(host.printed, std::vector<std::string>{ok ? "C:\\a.txt" : ""});
        EXPECT_EQ(host.profile.size(), ok ? 1u : 0u);
        EXPECT_EQ(host.written.size(), ok ? 1u : 0u);
        EXPECT_TRUE(host.messages.empty());
    }
}

// A path the ANSI code page cannot hold would reach the batch file as the
// name of another file: it is refused with a message, like a cancel.
TEST(Result, PathOutsideTheCodePage) {
    const char* const refusal = " のパスには、この環境の文字コードで表せない文字が含まれています。";
    const struct { const char* arguments; const char* chosen; bool refused; } cases[] = {
        {"", "C:\\d\\café.txt", true},
        {"-full=0 -noext=1", "C:\\jw\\tools\\café.txt", true},
        {"-full=0", "C:\\jw\\café\\a.txt", true},
        // its look-alike beside it and Japanese names are chosen as ever
        {"", "C:\\d\\cafe.txt", false},
        {"", "C:\\図面\\表ソ.jww", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        FakeHost host;
        host.files[program + "\\t.txt"] = {"call %%selectfile%%"};
        host.reply = {DialogOutcome::ok, c.chosen};
        Selection s = parsed(std::string(c.arguments) + " -restore=k -template=t.txt -output=o.bat");
        run_selection(s, platform_of(host));
        if (c.refused) {
            EXPECT_EQ(host.messages, std::vector<std::string>{"ファイル:" + std::string(c.chosen) + refusal});
            EXPECT_EQ(s.exit_code, 1);
            EXPECT_EQ(host.printed, std::vector<std::string>{""});
            EXPECT_TRUE(host.written.empty());
            EXPECT_TRUE(host.profile.empty());
        } else {
            EXPECT_TRUE(host.messages.empty());
            EXPECT_EQ(s.exit_code, 0);
            EXPECT_EQ(host.printed, std::vector<std::string>{c.chosen});
            EXPECT_EQ(host.written[program + "\\o.bat"], std::vector<std::string>{"call " + std::string(c.chosen)});
            EXPECT_EQ(host.profile["k"], c.chosen);
        }
    }
}

TEST(Result, WholeRunWithMissingExchangeFile) {
    const struct { DialogOutcome outcome; int exit_code; const char* printed; } cases[] = {
        {DialogOutcome::cancel, 1, ""},
        {DialogOutcome::ok, 0, "C:\\jw\\a.txt"},
    };
    for (const auto& c : cases) {
        FakeHost host;
        host.reply = {c.outcome, "C:\\jw\\a.txt"};
        EXPECT_EQ(run_selvane(program + "\\Selvane.exe", "-jww=1", platform_of(host)), c.exit_code);
        EXPECT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.printed, std::vector<std::string>{c.printed});
    }
}

TEST(Template, ReplacePlaceholder) {
    const struct { const char* line; const char* replacement; const char* out; } cases[] = {
        {"copy %%k%% x", "C:\\a", "copy C:\\a x"},
        {"%%k%%%%k%%", "v", "vv"},
        {"%k% %%k% %%K%%", "v", "%k% %%k% %%K%%"},
        {"", "v", ""},
        {"%%%k%%%", "v", "%v%"},
        // inserted text is not scanned again
        {"%%k%%", "a%%k%%b", "a%%k%%b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(replace_placeholder(c.line, "%%k%%", c.replacement), c.out);
    }
}

TEST(Template, FillsLinesInKeyOrder) {
    const struct { const char* arguments; const char* line; const char* path; const char* out; } cases[] = {
        {"", "copy %%selectfile%% %%selectfolder%%\\backup", "C:\\d\\a.jww",
         "copy C:\\d\\a.jww C:\\d\\backup"},
        {"", "%%selectfilename%% in %%selectfolder%%", "C:\\d\\a.jww", "a.jww in C:\\d"},
        {"", "%selectfile%", "C:\\d\\a.jww", "%selectfile%"},
        {"-key=F", "%%F%% %%selectfile%%", "C:\\d\\a.jww", "C:\\d\\a.jww %%selectfile%%"},
        {"-namekey=N -folderkey=D", "%%N%%|%%D%%|%%selectfilename%%", "C:\\d\\a.jww",
         "a.jww|C:\\d|%%selectfilename%%"},
        // the path goes in first, so a placeholder within it is replaced as well
        {"", "%%selectfile%%", "C:\\%%selectfilename%%\\a", "C:\\a\\a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Selection s = parsed(std::string(c.arguments) + " -template=t.txt -output=o.txt");
        FakeHost host;
        host.files[program + "\\t.txt"] = {c.line};
        host.reply = {DialogOutcome::ok, c.path};
        run_selection(s, platform_of(host));
        EXPECT_EQ(host.written[program + "\\o.txt"], std::vector<std::string>{c.out});
    }
}

// An output file that was not written leaves an older one in place, so
// every way of not writing it but the missing -template=/-output= pair ends
// with a message and exit code 1.
TEST(Template, OutputFileCases) {
    enum class Template { present, missing, unreadable };
    const struct {
        const char* name;
        const char* arguments;
        Template template_file;
        bool output_creatable;
        bool written;
        int exit_code;
        std::vector<std::string> messages;
    } cases[] = {
        {"empty template", "-template=t.txt -output=o.txt", Template::present, true, true, 0, {}},
        {"missing template", "-template=t.txt -output=o.txt", Template::missing, true, false, 1,
         {"ファイル:t.txt が見つかりません。"}},
        {"unreadable template", "-template=t.txt -output=o.txt", Template::unreadable, true, false, 1,
         {"ファイル:t.txt を読み込めません。"}},
        {"template without output", "-template=t.txt", Template::present, true, false, 0, {}},
        {"output without template", "-output=o.txt", Template::missing, true, false, 0, {}},
        {"output cannot be written", "-template=t.txt -output=o.txt", Template::present, false, false, 1,
         {"ファイル:o.txt に書き込めません。"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHost host;
        if (c.template_file == Template::present) host.files[program + "\\t.txt"] = {};
        if (c.template_file == Template::unreadable) host.unreadable.insert(program + "\\t.txt");
        if (!c.output_creatable) host.uncreatable.insert(program + "\\o.txt");
        host.reply = {DialogOutcome::ok, "C:\\d\\a.jww"};
        Selection s = parsed(std::string(c.arguments) + " -restore=k");
        run_selection(s, platform_of(host));
        EXPECT_EQ(host.written.count(program + "\\o.txt"), c.written ? 1u : 0u);
        if (c.written) {
            EXPECT_TRUE(host.written[program + "\\o.txt"].empty());
        }
        EXPECT_EQ(s.exit_code, c.exit_code);
        EXPECT_EQ(host.messages, c.messages);
        // the choice is printed and remembered whatever became of the output file
        EXPECT_EQ(host.printed, std::vector<std::string>{"C:\\d\\a.jww"});
        EXPECT_EQ(host.profile["k"], "C:\\d\\a.jww");
    }
}

TEST(Template, UnwritableOutputAfterMissingExchangeFile) {
    // the exit code of the output file stands, although the choice cleared the earlier one
    FakeHost host;
    host.files[program + "\\t.txt"] = {"call %%selectfile%%"};
    host.uncreatable.insert(program + "\\o.bat");
    host.reply = {DialogOutcome::ok, "C:\\d\\a.jww"};
    EXPECT_EQ(run_selvane(program + "\\Selvane.exe", "-jww=1 -template=t.txt -output=o.bat", platform_of(host)), 1);
    EXPECT_EQ(host.messages, (std::vector<std::string>{"ファイル: jwc_temp.txt が見つかりません。",
                                                      "ファイル:o.bat に書き込めません。"}));
}

}  // namespace
