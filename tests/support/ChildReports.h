#pragma once

#include <memory>

namespace Ombrix::Test {

class TempDir;

/// The address sanitizer's reports from the processes that the tests start: the program in a window, the render
/// processes that it starts in turn, the renderer. A test or the program often keeps a child's standard error for
/// itself (a render process's goes into its log), where a report would pass unseen; so the children write theirs
/// into a folder of this process, and print() copies them to this process's standard error, where a report fails
/// the test. The undefined-behaviour checks write to standard error whatever the folder; a child ends at its first
/// one. In other builds this does nothing.
class ChildReports {
public:
    /// Points the processes started from now on to the folder. Before any test runs.
    ChildReports();
    ~ChildReports();
    ChildReports(const ChildReports&) = delete;
    ChildReports& operator=(const ChildReports&) = delete;

    /// Copies each report that a child left to standard error. After the tests, once their children have ended.
    void print() const;

private:
    std::unique_ptr<TempDir> _dir;
};

}  // namespace Ombrix::Test
