// The child-process harness of hatch's fuzz targets (see child_run.h).
#include "child_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>

// The inline 8-bit coverage counters of the instrumented code (one section,
// bounded by the symbols the linker makes for it).
extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak));
}

namespace {

// Memory shared by the fuzzer, the server and the children.
struct Shared {
    int ended;           // the child ended through exit() or a return
    int status;          // its exit status then
    size_t input_size;   // the input of the next child
    uint8_t input[child_input_limit];
    uint8_t counters[1];  // the child's coverage counters when it ended
};

Shared* shared = nullptr;
size_t counter_count = 0;
ChildMain child_entry = nullptr;
int to_server = -1, from_server = -1;  // pipe ends of the fuzzer

void make_shared_memory() {
    if (__start___sancov_cntrs && __stop___sancov_cntrs)
        counter_count = static_cast<size_t>(__stop___sancov_cntrs - __start___sancov_cntrs);
    size_t size = sizeof(Shared) + counter_count;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        perror("mmap");
        abort();
    }
    shared = static_cast<Shared*>(p);
}

// The child's end through exit(): flushes what the program left open, as
// exit() would, hands the coverage and the status to the fuzzer and leaves
// at once, before libFuzzer's own exit handler takes the exit for a fault.
void child_exit_hook(int status, void*) {
    fflush(nullptr);
    if (counter_count) memcpy(shared->counters, __start___sancov_cntrs, counter_count);
    shared->status = status;
    shared->ended = 1;
    _exit(status);
}

int child_seconds() {
    const char* value = getenv("HATCH_FUZZ_CHILD_SECONDS");
    int seconds = value ? atoi(value) : 0;
    return seconds > 0 ? seconds : 120;
}

// Data memory the child may take on top of what it starts with.
constexpr rlim_t child_memory_limit = 3UL << 30;

// The size of the data segment now (VmData of /proc/self/status), bytes.
rlim_t data_size_now() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    unsigned long kb = 0;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmData: %lu kB", &kb) == 1) break;
    fclose(f);
    return static_cast<rlim_t>(kb) * 1024;
}

[[noreturn]] void run_child() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    signal(SIGALRM, SIG_DFL);
    signal(SIGXFSZ, SIG_IGN);  // writes past the limit fail instead
    alarm(static_cast<unsigned>(child_seconds()));
    struct rlimit file_limit = {static_cast<rlim_t>(child_file_limit),
                                static_cast<rlim_t>(child_file_limit)};
    setrlimit(RLIMIT_FSIZE, &file_limit);
    rlim_t data_now = data_size_now();
    if (data_now) {
        struct rlimit data_limit = {data_now + child_memory_limit, data_now + child_memory_limit};
        setrlimit(RLIMIT_DATA, &data_limit);
    }
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd >= 0) dup2(null_fd, 1);
    if (chdir(scratch_folder().c_str()) != 0) _exit(99);
    on_exit(child_exit_hook, nullptr);
    // Only what this run reaches counts, not the server's own loop.
    if (counter_count) memset(__start___sancov_cntrs, 0, counter_count);
    // The input is copied out of the shared memory, which the child's own
    // run must not write to.
    std::vector<uint8_t> input(shared->input, shared->input + shared->input_size);
    exit(child_entry(input.data(), input.size()));
}

void remove_scratch();

// The server: for each request byte, forks one child, waits for it and
// answers with its wait status. When the fuzzer has gone (however it ended:
// libFuzzer leaves through _Exit, and on a finding through abort), the
// server removes the scratch folder and ends.
[[noreturn]] void serve(int requests, int answers) {
    signal(SIGALRM, SIG_IGN);
    signal(SIGINT, SIG_IGN);   // Ctrl+C is for the fuzzer
    signal(SIGPIPE, SIG_IGN);  // an answer to a fuzzer that has gone fails instead
    for (;;) {
        char request;
        ssize_t n = read(requests, &request, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) {
            remove_scratch();
            _exit(0);
        }
        pid_t pid = fork();
        if (pid == 0) {
            close(requests);
            close(answers);
            run_child();
        }
        int wait_status = -1;
        if (pid > 0)
            while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
            }
        if (write(answers, &wait_status, sizeof wait_status) != sizeof wait_status) {
            remove_scratch();
            _exit(1);
        }
    }
}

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

void start_child_server(ChildMain child_main) {
    child_entry = child_main;
    make_shared_memory();
    scratch_folder();
    int requests[2], answers[2];
    if (pipe(requests) != 0 || pipe(answers) != 0) {
        perror("pipe");
        abort();
    }
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        abort();
    }
    if (pid == 0) {
        close(requests[1]);
        close(answers[0]);
        serve(requests[0], answers[1]);
    }
    close(requests[0]);
    close(answers[1]);
    to_server = requests[1];
    from_server = answers[0];
}

RunEnd run_in_child(const uint8_t* data, size_t size) {
    if (!shared) {
        fprintf(stderr, "start_child_server was not called\n");
        abort();
    }
    if (size > child_input_limit) size = child_input_limit;
    memcpy(shared->input, data, size);
    shared->input_size = size;
    shared->ended = 0;
    shared->status = -1;
    if (counter_count) memset(shared->counters, 0, counter_count);
    char request = 'r';
    while (write(to_server, &request, 1) != 1) {
        if (errno != EINTR) {
            perror("fork server");
            abort();
        }
    }
    int wait_status = -1;
    size_t got = 0;
    while (got < sizeof wait_status) {
        ssize_t n = read(from_server, reinterpret_cast<char*>(&wait_status) + got, sizeof wait_status - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fprintf(stderr, "the fork server is gone\n");
            abort();
        }
        got += static_cast<size_t>(n);
    }
    // What the child reached, whether or not it ended well.
    if (counter_count) memcpy(__start___sancov_cntrs, shared->counters, counter_count);
    RunEnd end{shared->ended != 0, shared->status, ""};
    if (!end.ended) {
        char how[160];
        if (WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == SIGALRM)
            snprintf(how, sizeof how, "the run did not end within %d s", child_seconds());
        else if (WIFSIGNALED(wait_status))
            snprintf(how, sizeof how, "the run was killed by signal %d (%s)", WTERMSIG(wait_status),
                     strsignal(WTERMSIG(wait_status)));
        else
            snprintf(how, sizeof how,
                     "the run ended with status %d without exit() (a sanitizer report above?)",
                     WEXITSTATUS(wait_status));
        end.how = how;
    }
    return end;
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
