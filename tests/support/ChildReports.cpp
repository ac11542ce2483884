#include "tests/support/ChildReports.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/TempDir.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OMBRIX_CHILD_REPORTS 1
#endif

namespace Ombrix::Test {

namespace {

// The folder of the reports, kept where a signal handler, which may neither allocate nor lock, can read it.
char folderPath[4096] = "";

// The files that the runtimes write, each followed by .<pid>: the address and thread sanitizers' reports, and those
// of the undefined-behaviour checks, whose runtime keeps a report file of its own beside the address sanitizer's.
constexpr const char* kPrefixes[] = {"report", "undefined"};

void writeAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(STDERR_FILENO, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void writeText(const char* text) {
    writeAll(text, std::strlen(text));
}

/// Copies each report in the folder to standard error and removes it. Only calls that a signal handler may make.
void printReports() {
    if (!folderPath[0]) return;
    const int folder = open(folderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    alignas(dirent64) char entries[8192];
    for (;;) {
        const ssize_t size = getdents64(folder, entries, sizeof entries);
        if (size <= 0) break;
        for (ssize_t at = 0; at < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (entry->d_name[0] == '.') continue;
            const int file = openat(folder, entry->d_name, O_RDONLY | O_CLOEXEC);
            if (file < 0) continue;
            writeText("The sanitizer's report of a process that the tests started (");
            writeText(entry->d_name);
            writeText("):\n");
            char buffer[4096];
            ssize_t read_;
            while ((read_ = read(file, buffer, sizeof buffer)) > 0 || (read_ < 0 && errno == EINTR)) {
                if (read_ > 0) writeAll(buffer, static_cast<std::size_t>(read_));
            }
            writeText("\n");
            close(file);
            unlinkat(folder, entry->d_name, 0);
        }
    }
    close(folder);
}

/// Shortly before the test runner's time-out: what the children reported so far is printed, and the test goes on
/// until the runner ends it.
void onTimeRunningOut(int) {
    const int saved = errno;
    writeText("The test is about to run out of time; the reports of the processes that it started so far follow, "
              "if any.\n");
    printReports();
    errno = saved;
}

// A timer of its own rather than the alarm, which the program under test uses for its grace at a termination request.
timer_t timeOutTimer;
bool timerArmed = false;

/// Arms the timer of onTimeRunningOut(), when the build gave the test a time-out.
[[maybe_unused]] void watchTheTimeOut() {
    const char* timeout = std::getenv("OMBRIX_TEST_TIMEOUT");
    const long seconds = timeout ? std::strtol(timeout, nullptr, 10) : 0;
    if (seconds <= 0) return;
    const int signal = SIGRTMIN + 4;
    struct sigaction action {};
    action.sa_handler = onTimeRunningOut;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(signal, &action, nullptr) != 0) return;
    struct sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = signal;
    if (timer_create(CLOCK_MONOTONIC, &event, &timeOutTimer) != 0) return;
    timerArmed = true;
    // Long enough before the runner kills the process to copy the reports.
    struct itimerspec when {};
    when.it_value.tv_sec = seconds - std::min(10L, seconds / 10);
    timer_settime(timeOutTimer, 0, &when, nullptr);
}

/// Adds `log_path=<folder>/<prefix>` to the options of a runtime for the processes started from now on.
[[maybe_unused]] void sendReportsToFolder(const char* variable, const std::string& folder, const char* prefix) {
    const char* former = std::getenv(variable);
    std::string options = former && *former ? std::string(former) + ':' : std::string();
    options += "log_path=" + folder + '/' + prefix;
    setenv(variable, options.c_str(), 1);
}

}  // namespace

ChildReports::ChildReports() {
#if defined(OMBRIX_CHILD_REPORTS)
    _dir = std::make_unique<TempDir>();
    std::strncpy(folderPath, _dir->path().c_str(), sizeof folderPath - 1);
    // This process read its options at its start: only the children write into the folder.
#if defined(__SANITIZE_ADDRESS__)
    sendReportsToFolder("ASAN_OPTIONS", _dir->path(), kPrefixes[0]);
    // Read by the programs themselves (cmake/sanitizers/UndefinedReportPath.cpp): the runtime of the checks does
    // not, next to the address sanitizer.
    sendReportsToFolder("UBSAN_OPTIONS", _dir->path(), kPrefixes[1]);
#else
    sendReportsToFolder("TSAN_OPTIONS", _dir->path(), kPrefixes[0]);
#endif
    watchTheTimeOut();
#endif
}

ChildReports::~ChildReports() {
#if defined(OMBRIX_CHILD_REPORTS)
    if (timerArmed) timer_delete(timeOutTimer);
    timerArmed = false;
    folderPath[0] = 0;
#endif
}

void ChildReports::print() {
    printReports();
}

std::string ChildReports::take(pid_t pid) {
    std::string reports;
    if (!folderPath[0]) return reports;
    for (const char* prefix : kPrefixes) {
        const std::string path = std::string(folderPath) + '/' + prefix + '.' + std::to_string(pid);
        if (access(path.c_str(), F_OK) != 0) continue;
        reports += readFile(path);
        unlink(path.c_str());
    }
    return reports;
}

bool ChildReports::active() {
    return folderPath[0] != 0;
}

}  // namespace Ombrix::Test
