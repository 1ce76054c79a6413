// Tests of the Win32 layer under Selvane (Windows build, run under Wine):
// code-page conversions, text files, the dialog filter, standard output and
// the settings file. Code page 932 is named explicitly, whatever the ANSI
// code page of the machine that runs the tests.
#include <gtest/gtest.h>

#include <stdio.h>

#include "win/winlayer.h"

namespace {

const UINT shift_jis = 932;

// "表" and "ソ" end in the byte of a backslash in Shift-JIS.
const std::string drawing_sjis = "file=C:\\\x90\x7d\x96\xca\\\x95\x5c\\\x90\x7d\x95\x5c\x83\x5c.jww";
const std::string drawing_utf8 = "file=C:\\図面\\表\\図表ソ.jww";

// A scratch folder whose name holds such characters, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = narrow(temp) + "selvane_表ソ_" + std::to_string(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(widen(folder).c_str(), nullptr));
    }
    void TearDown() override {
        for (const std::string& name : created) DeleteFileW(widen(name).c_str());
        RemoveDirectoryW(widen(folder).c_str());
    }
    std::string file(const std::string& name) {
        created.push_back(folder + "\\" + name);
        return created.back();
    }
    void put_bytes(const std::string& path, const std::string& bytes) {
        FILE* f = _wfopen(widen(path).c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    std::string bytes_of(const std::string& path) {
        FILE* f = _wfopen(widen(path).c_str(), L"rb");
        if (!f) return "<missing>";
        std::string bytes;
        for (int c; (c = fgetc(f)) != EOF;) bytes += static_cast<char>(c);
        fclose(f);
        return bytes;
    }
    std::string folder;
    std::vector<std::string> created;
};

TEST(Strings, ShiftJisToUtf8AndBack) {
    const struct { std::string sjis; std::string utf8; } cases[] = {
        {"", ""},
        {"C:\\jw\\a.txt", "C:\\jw\\a.txt"},
        {"\x95\x5c\x83\x5c", "表ソ"},
        {drawing_sjis, drawing_utf8},
        {"\x91\x53\x82\xc4\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b(*.*)", "全てのファイル(*.*)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(ansi_to_utf8(c.sjis, shift_jis), c.utf8);
        EXPECT_EQ(utf8_to_ansi(c.utf8, shift_jis), c.sjis);
    }
    EXPECT_EQ(widen("表ソ"), L"\u8868\u30bd");
    EXPECT_EQ(narrow(L"\u8868\u30bd"), "表ソ");
}

// A character the code page lacks has no exact form: no look-alike stands
// in for it (é as e would name another file), and the plain conversion
// gives the default character instead.
TEST(Strings, ExactConversionHasNoLookAlikes) {
    const struct { std::wstring text; bool exact; std::string bytes; } cases[] = {
        {L"", true, ""},
        {L"C:\\jw\\a?.txt", true, "C:\\jw\\a?.txt"},
        {L"C:\\\u8868\\\u30bd.txt", true, "C:\\\x95\x5c\\\x83\x5c.txt"},
        {L"\uff76\uff9e", true, "\xb6\xde"},        // half-width katakana
        {L"caf\u00e9.txt", false, "caf?.txt"},         // é
        {L"\u00c5ngstr\u00f6m", false, "?ngstr?m"},   // Å, ö
        {L"\u2460\u00a0", false, "\x87\x40?"},       // circled one is there, no-break space is not
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(narrow(c.text));
        const std::optional<std::string> exact = narrow_exactly(c.text, shift_jis);
        EXPECT_EQ(exact.has_value(), c.exact);
        if (exact) {
            EXPECT_EQ(*exact, c.bytes);
        }
        EXPECT_EQ(narrow(c.text, shift_jis), c.bytes);
        EXPECT_EQ(fits_code_page(narrow(c.text), shift_jis), c.exact);
    }
    // UTF-8 holds every character but a lone surrogate
    EXPECT_EQ(narrow_exactly(L"caf\u00e9", CP_UTF8), std::optional<std::string>("café"));
    EXPECT_EQ(narrow_exactly(std::wstring(1, wchar_t(0xd800)), CP_UTF8), std::nullopt);
}

TEST(Strings, FolderOfAShiftJisPathSplitsAtRealBackslashes) {
    const std::string path = ansi_to_utf8(drawing_sjis.substr(5), shift_jis);
    EXPECT_EQ(utf8_to_ansi(folder_part(path), shift_jis), "C:\\\x90\x7d\x96\xca\\\x95\x5c");
    EXPECT_EQ(utf8_to_ansi(name_part(path), shift_jis), "\x90\x7d\x95\x5c\x83\x5c.jww");
}

TEST(Dialog, FilterEntriesSeparatedByNulls) {
    using namespace std::string_literals;
    EXPECT_EQ(dialog_filter("全てのファイル(*.*)|*.*||"),
              L"\u5168\u3066\u306e\u30d5\u30a1\u30a4\u30eb(*.*)\0*.*\0\0"s);
    EXPECT_EQ(dialog_filter("A(*.a)|*.a|B|*.b||"), L"A(*.a)\0*.a\0B\0*.b\0\0"s);
}

TEST_F(ScratchFolder, ReadsLinesOfShiftJisTextFile) {
    const std::string path = file("jwc_temp.txt");
    const std::string long_line(700, 'x');
    put_bytes(path, "hq\r\n" + drawing_sjis + "\r\n" + long_line + "\r\nlone\rcr\n\r\nlast");
    std::vector<std::string> lines;
    EXPECT_TRUE(read_text_lines(path, [&](const std::string& line) {
        lines.push_back(line);
        return true;
    }, shift_jis));
    EXPECT_EQ(lines, (std::vector<std::string>{"hq", drawing_utf8, long_line, "lone\rcr", "", "last"}));

    lines.clear();
    read_text_lines(path, [&](const std::string& line) {
        lines.push_back(line);
        return line != drawing_utf8;
    }, shift_jis);
    EXPECT_EQ(lines, (std::vector<std::string>{"hq", drawing_utf8}));
}

TEST_F(ScratchFolder, ReaderSharesTheFileWithReadersOnly) {
    const std::string path = file("t.txt");
    put_bytes(path, "a\r\n");
    bool reader_opened = false, writer_opened = false;
    read_text_lines(path, [&](const std::string&) {
        FILE* reader = _wfopen(widen(path).c_str(), L"rb");
        FILE* writer = _wfopen(widen(path).c_str(), L"ab");
        reader_opened = reader != nullptr;
        writer_opened = writer != nullptr;
        if (reader) fclose(reader);
        if (writer) fclose(writer);
        return true;
    });
    EXPECT_TRUE(reader_opened);
    EXPECT_FALSE(writer_opened);
}

TEST_F(ScratchFolder, WritesShiftJisLinesWithCrLf) {
    const std::string path = file("o.bat");
    put_bytes(path, "old content that must go\r\n");
    EXPECT_TRUE(write_text_lines(path, {"copy 表ソ.txt x", "", "end"}, shift_jis));
    EXPECT_EQ(bytes_of(path), "copy \x95\x5c\x83\x5c.txt x\r\n\r\nend\r\n");

    EXPECT_TRUE(write_text_lines(path, {}, shift_jis));
    EXPECT_EQ(bytes_of(path), "");
}

TEST_F(ScratchFolder, MissingFilesAndFolders) {
    EXPECT_TRUE(path_exists(folder));
    EXPECT_FALSE(path_exists(folder + "\\none.txt"));
    const std::string path = file("here.txt");
    put_bytes(path, "");
    EXPECT_TRUE(path_exists(path));
    EXPECT_FALSE(read_text_lines(folder + "\\none.txt", [](const std::string&) { return true; }));
    EXPECT_FALSE(write_text_lines(folder + "\\no folder\\o.txt", {"a"}));
}

TEST_F(ScratchFolder, SettingsFileEntries) {
    const std::string ini = file("Selvane.ini");
    put_bytes(ini, "[Selvane]\r\nold=C:\\x\\a.jww\r\nempty=\r\n");
    Platform platform = windows_platform();
    ASSERT_TRUE(platform.set_profile_file(ini));
    EXPECT_EQ(platform.read_profile("Selvane", "old", "fallback"), "C:\\x\\a.jww");
    EXPECT_EQ(platform.read_profile("Selvane", "empty", "fallback"), "");
    EXPECT_EQ(platform.read_profile("Selvane", "none", "C:\\jw"), "C:\\jw");

    const std::string long_path = "C:\\" + std::string(3000, 'd') + "\\a.txt";
    platform.write_profile("Selvane", "plan", "C:\\d\\b.txt");
    platform.write_profile("Selvane", "long", long_path);
    EXPECT_EQ(platform.read_profile("Selvane", "plan", ""), "C:\\d\\b.txt");
    EXPECT_EQ(platform.read_profile("Selvane", "long", ""), long_path);
    EXPECT_EQ(platform.read_profile("Selvane", "old", ""), "C:\\x\\a.jww");
}

// Standard output swapped for a pipe while a test prints.
struct OutputSwap {
    explicit OutputSwap(HANDLE handle) : saved(GetStdHandle(STD_OUTPUT_HANDLE)) {
        SetStdHandle(STD_OUTPUT_HANDLE, handle);
    }
    ~OutputSwap() { SetStdHandle(STD_OUTPUT_HANDLE, saved); }
    HANDLE saved;
};

// Everything printed while the pipe was standard output.
std::string printed_through_pipe(const std::vector<std::string>& lines) {
    HANDLE read_end, write_end;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return "<no pipe>";
    {
        OutputSwap swap(write_end);
        for (const std::string& line : lines) print_line(line);
    }
    CloseHandle(write_end);
    char buffer[100];
    DWORD got = 0;
    std::string received;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) received.append(buffer, got);
    CloseHandle(read_end);
    return received;
}

TEST(Output, LineArrivesInARedirectedOutput) {
    EXPECT_EQ(printed_through_pipe({"C:\\jw data\\a.txt", ""}), "C:\\jw data\\a.txt\r\n\r\n");
}

TEST(Output, MissingOrClosedOutputLosesOnlyTheLine) {
    HANDLE read_end, write_end;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    CloseHandle(read_end);
    const HANDLE outputs[] = {nullptr, INVALID_HANDLE_VALUE, write_end};
    for (HANDLE output : outputs) {
        OutputSwap swap(output);
        print_line("C:\\lost.txt");
    }
    CloseHandle(write_end);
    // the process goes on and a later output works
    EXPECT_EQ(printed_through_pipe({"C:\\a.txt"}), "C:\\a.txt\r\n");
}

TEST(Process, ExecutablePath) {
    const std::string path = executable_path();
    const std::string name = "\\selvane_win_tests.exe";
    ASSERT_GT(path.size(), name.size());
    EXPECT_EQ(path.substr(path.size() - name.size()), name);
    EXPECT_NE(process_command_line().find("selvane_win_tests"), std::string::npos);
}

}  // namespace
