// Reading text files: lines as fgets gives them on a Windows text-mode
// stream, whatever the blocks the file is read in.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "base/textfile.h"
#include "scratch_folder.h"

namespace {

// The lines of the bytes with the text-mode meaning, worked out on the whole
// text at once: every CR LF pair becomes LF, then the text is cut after each
// LF and wherever a line reaches size - 1 bytes.
std::vector<std::string> expected_lines(const std::string& bytes, int size) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text += bytes[i];
    }
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        line += c;
        if (c == '\n' || line.size() == static_cast<size_t>(size - 1)) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Every line text_gets gives until the end of the file. The buffer is filled
// with 'z', which no test file holds, before each call, so that the line's
// length shows even when it holds NUL bytes: its terminator stands right
// before the first 'z' left.
std::vector<std::string> lines_read(TextFile* file, int size) {
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<size_t>(size) + 1);
    for (;;) {
        std::fill(buffer.begin(), buffer.end(), 'z');
        char* line = text_gets(buffer.data(), size, file);
        if (!line) break;
        size_t terminator = buffer.size() - 1;
        for (size_t i = 0; i < buffer.size(); ++i) {
            if (buffer[i] == 'z') {
                terminator = i - 1;
                break;
            }
        }
        EXPECT_EQ(buffer[terminator], '\0');
        lines.push_back(std::string(line, terminator));
    }
    return lines;
}

class TextReading : public ScratchFolderTest {};

TEST_F(TextReading, LinesAsTextModeGivesThemAcrossBlockEnds) {
    std::mt19937 random(1216);
    const char alphabet[] = {'a', ' ', '\r', '\n', '\0'};
    const size_t block = 64 * 1024;
    const size_t lengths[] = {0, 1, 2, 249, 250, block - 1, block, block + 1, 3 * block + 17};
    for (size_t length : lengths) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            std::string bytes(length, 'a');
            for (char& c : bytes) c = alphabet[random() % (pattern == 0 ? 2 : 5)];
            // A CR LF pair, or a lone CR, split by the end of a block.
            if (pattern == 1 && length > block) bytes[block - 1] = '\r', bytes[block] = '\n';
            if (pattern == 2 && length > block) bytes[block - 1] = '\r', bytes[block] = 'a';
            if (pattern == 2 && length > 0) bytes[length - 1] = '\r';  // a CR at the end of the file
            write_bytes("text.txt", bytes);
            for (int size : {2, 3, 250}) {
                SCOPED_TRACE("length " + std::to_string(length) + ", pattern " + std::to_string(pattern) +
                             ", size " + std::to_string(size));
                TextFile* file = open_text_file("text.txt", "r");
                ASSERT_NE(file, nullptr);
                std::vector<std::string> expected = expected_lines(bytes, size);
                EXPECT_EQ(lines_read(file, size), expected);
                // Read again from the start after the rewind.
                text_rewind(file);
                EXPECT_EQ(lines_read(file, size), expected);
                text_close(file);
            }
        }
    }
}

TEST_F(TextReading, RewindInTheMiddleStartsOverAndTooSmallBufferReadsNothing) {
    std::string bytes;
    for (int i = 0; i < 20000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
    write_bytes("text.txt", bytes);
    TextFile* file = open_text_file("text.txt", "r");
    ASSERT_NE(file, nullptr);
    char line[250];
    char one[1] = {'z'};
    EXPECT_EQ(text_gets(one, 1, file), nullptr);  // no room for a character and the terminator
    for (int i = 0; i < 12345; ++i) ASSERT_NE(text_gets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "line 12344\n");
    text_rewind(file);
    ASSERT_NE(text_gets(line, sizeof line, file), nullptr);
    EXPECT_STREQ(line, "line 0\n");
    text_close(file);
}

}  // namespace
