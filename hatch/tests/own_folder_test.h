// A test fixture that runs each test in a folder of its own below the folder
// the test program started in, for tests that read and write files and for
// death tests whose message record goes into the exchange file.
//
// The folder is made but never emptied by the fixture: on Windows the child
// of a death test runs the test again from its start while the parent still
// works in that folder, so a fixture that removed and remade the folder would
// pull it away from the parent. Death tests name their files by full path.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_support.h"

// The message record as the text-mode exchange file holds it: every line
// feed, those of the message included, written as CR LF.
inline std::string message_record(const std::string& message) {
    std::string text;
    for (char c : "h#" + message + "\n") text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return text;
}

class OwnFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        std::filesystem::path folder = start_folder() / "scratch" / name;
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }

    void TearDown() override { std::filesystem::current_path(start_folder()); }

    // The full path of a file of the test's folder.
    static std::string full_path(const std::string& name) {
        return (std::filesystem::current_path() / name).string();
    }

    // The bytes of a file; empty when it does not exist.
    static std::string read_bytes(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void write_bytes(const std::string& name, const std::string& bytes) {
        std::ofstream out(name, std::ios::binary);
        out << bytes;
    }

private:
    static std::filesystem::path start_folder() { return test_start_folder(); }
};
