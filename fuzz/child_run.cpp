// The harness of hatch's fuzz targets (see child_run.h).
#include "child_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>

#include "base/run.h"

namespace {

RunMain run_entry = nullptr;

void remove_scratch();

std::string folder;

void remove_scratch() {
    if (folder.empty()) return;
    clear_scratch();
    rmdir(folder.c_str());
}

}  // namespace

const std::string& scratch_folder() {
    if (folder.empty()) {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = std::string(base) + "/hatch-fuzz-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) {
            perror("mkdtemp");
            abort();
        }
        folder = buffer.data();
        atexit(remove_scratch);
    }
    return folder;
}

void clear_scratch() {
    DIR* dir = opendir(scratch_folder().c_str());
    if (!dir) return;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = folder + "/" + name;
        if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
    closedir(dir);
}

void write_scratch_file(const std::string& name, const std::string& bytes) {
    std::string path = scratch_folder() + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        perror(path.c_str());
        abort();
    }
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

bool read_scratch_file(const std::string& name, std::string& bytes) {
    std::string path = scratch_folder() + "/" + name;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    fclose(f);
    return true;
}

void prepare_runs(RunMain child_main) {
    run_entry = child_main;
    scratch_folder();
    // Writes past the file limit fail, as on a full disk, instead of
    // ending the process.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit file_limit = {static_cast<rlim_t>(child_file_limit), static_cast<rlim_t>(child_file_limit)};
    setrlimit(RLIMIT_FSIZE, &file_limit);
    // What the program writes on the console (the bell, its messages) is
    // of no interest; the fuzzer reports on standard error.
    fflush(stdout);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        dup2(null_fd, 1);
        close(null_fd);
    }
}

RunEnd run_here(const uint8_t* data, size_t size) {
    if (!run_entry) {
        fprintf(stderr, "prepare_runs was not called\n");
        abort();
    }
    if (size > child_input_limit) size = child_input_limit;
    int back = open(".", O_RDONLY | O_DIRECTORY);
    if (back < 0 || chdir(scratch_folder().c_str()) != 0) {
        perror("scratch folder");
        abort();
    }
    // The interrupt of an earlier input that its run ended before reaching
    // does not carry over.
    raise_interrupt_at(0);
    const int status = run_entry(data, size);
    // The run's handler of a failed allocation ends a run only.
    std::set_new_handler(nullptr);
    fflush(nullptr);
    if (fchdir(back) != 0) {
        perror("fuzzer's folder");
        abort();
    }
    close(back);
    return RunEnd{true, status, ""};
}

void finding(const std::string& what) {
    fprintf(stderr, "\n==== FINDING: %s\n", what.c_str());
    fflush(stderr);
    abort();
}

void require_clean_end(const RunEnd& end) {
    if (!end.ended) finding(end.how);
    if (end.status != 0 && end.status != 1)
        finding("the run ended with exit status " + std::to_string(end.status));
}

bool holds_non_finite(const std::string& text) {
    for (size_t i = 0; i + 3 <= text.size(); ++i) {
        char a = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
        char b = static_cast<char>(tolower(static_cast<unsigned char>(text[i + 1])));
        char c = static_cast<char>(tolower(static_cast<unsigned char>(text[i + 2])));
        if ((a == 'n' && b == 'a' && c == 'n') || (a == 'i' && b == 'n' && c == 'f')) return true;
    }
    return false;
}

void check_exchange_result(int status) {
    std::string bytes;
    if (!read_scratch_file("jwc_temp.txt", bytes))
        finding("the run left no jwc_temp.txt (exit status " + std::to_string(status) + ")");
    bool cut_short = static_cast<long>(bytes.size()) >= child_file_limit;
    std::vector<std::string> records;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string record = bytes.substr(start, end - start);
        if (!record.empty() && record.back() == '\r') record.pop_back();
        records.push_back(record);
        start = end + 1;
    }
    for (const std::string& r : records) {
        if (r.compare(0, 2, "h#") == 0 || r.compare(0, 2, "hq") == 0) continue;
        if (holds_non_finite(r)) finding("a record holds a number that is not finite: " + r);
    }
    if (cut_short) return;
    // The last record that is not empty (a message ending in CR LF leaves an
    // empty line behind it).
    std::string last;
    for (const std::string& r : records)
        if (!r.empty()) last = r;
    if (status == 1 && last.compare(0, 2, "h#") != 0)
        finding("exit status 1 but the last record is no message: " + last);
    if (status == 0 && last.compare(0, 2, "lt") != 0 && last.compare(0, 2, "hq") != 0)
        finding("exit status 0 but the result does not end with the closing group: " + last);
}

std::vector<char*> argv_of(std::vector<std::string>& words) {
    std::vector<char*> argv;
    static char program[] = "hatch";
    argv.push_back(program);
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    return argv;
}

void require_finite(double value, const char* holder, const char* what) {
    if (!std::isfinite(value)) finding(std::string(holder) + " holds a value that is not finite: " + what);
}

void require_finite_arc(const CDATA* arc, const char* holder) {
    require_finite(arc->cx, holder, "arc centre x");
    require_finite(arc->cy, holder, "arc centre y");
    require_finite(arc->r, holder, "arc radius");
    require_finite(arc->start, holder, "arc start");
    require_finite(arc->end, holder, "arc end");
    require_finite(arc->flatness, holder, "arc flatness");
    require_finite(arc->tilt, holder, "arc tilt");
}
