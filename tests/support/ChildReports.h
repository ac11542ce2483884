#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace Ombrix::Test {

class TempDir;

/// The sanitizers' reports from the processes that the tests start: the program in a window, the render processes
/// that it starts in turn, the renderer. A test or the program often keeps a child's standard error for itself (a
/// render process's goes into its log), where a report would pass unseen; so the children write theirs into a
/// folder of this process, and print() copies them to this process's standard error, where a report fails the test.
/// This process itself reports to standard error as ever.
///
/// The reports are also printed shortly before the test's time runs out (OMBRIX_TEST_TIMEOUT, in seconds, which the
/// build gives each test), since the test runner kills a test at its time-out without a word, and with it whatever
/// this process would have printed at its end. In builds without a sanitizer this does nothing.
class ChildReports {
public:
    /// Points the processes started from now on to the folder. Before any test runs, and once in a process.
    ChildReports();
    ~ChildReports();
    ChildReports(const ChildReports&) = delete;
    ChildReports& operator=(const ChildReports&) = delete;

    /// Copies each report that a child left to standard error, once. After the tests, once their children have
    /// ended; a watchdog that is about to end the process calls it too.
    static void print();

    /// Removes the reports that the process `pid` left and returns them, one after the other; "" when it left none
    /// or in builds without a sanitizer. For tests that make a child report on purpose.
    static std::string take(pid_t pid);

    /// Whether the children's reports come here in this build.
    static bool active();

private:
    std::unique_ptr<TempDir> _dir;
};

}  // namespace Ombrix::Test
