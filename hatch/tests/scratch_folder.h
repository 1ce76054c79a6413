// A test fixture that runs each test in an empty folder of its own, for tests
// that read and write the files of a run (hatchlog.txt, jwc_temp.txt, command
// files, figure files).
//
// The folder is named after the test and lies below the folder the test
// program started in (test_start_folder).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_support.h"

class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        fs::path folder = test_start_folder() / "scratch" / name;
        fs::create_directories(folder);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        fs::current_path(folder);
    }

    void TearDown() override { std::filesystem::current_path(test_start_folder()); }

public:
    // The bytes of a file of the scratch folder; empty when it does not exist.
    static std::string read_bytes(const char* name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static bool file_exists(const char* name) { return std::filesystem::exists(name); }

    static void write_bytes(const char* name, const std::string& bytes) {
        std::ofstream out(name, std::ios::binary);
        out << bytes;
    }
};
