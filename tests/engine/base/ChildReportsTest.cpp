#include <gmock/gmock.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/ChildReports.h"

// Only the sanitizer builds send the children's reports anywhere.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

namespace Ombrix::Test {
namespace {

using testing::HasSubstr;
using testing::Not;

constexpr char kFaultVariable[] = "OMBRIX_TEST_SANITIZER_FAULT";

#if defined(__SANITIZE_THREAD__)
constexpr char kReported[] = "WARNING: ThreadSanitizer: data race";
volatile int raced = 0;
#else
constexpr char kReported[] = "runtime error: signed integer overflow";
volatile int one = 1;
#endif

/// Started again as a child with kFaultVariable set, this program makes a fault that its sanitizer reports, then
/// ends before any test runs.
const bool kFaultOnlyAsAChild = [] {
    if (!std::getenv(kFaultVariable)) return false;
#if defined(__SANITIZE_THREAD__)
    // The runtime can miss two accesses made at the very same moment, whose records of the memory it updates
    // together: the other thread's comes well after this one's, with nothing to order them.
    std::thread other([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        raced = 1;
    });
    raced = 2;
    other.join();
#else
    volatile int largest = INT_MAX;
    volatile int sum = largest + one;
    (void)sum;
#endif
    std::_Exit(0);
}();

/// A process that the tests start writes its sanitizer report where the test program prints it, not to its own
/// standard error, which the test or the program often keeps for itself: the address build's undefined-behaviour
/// checks and the thread sanitizer's races alike.
TEST(ChildReports, AChildsReportComesToTheTestProgramInsteadOfTheChildsErrorStream) {
    ASSERT_TRUE(ChildReports::active());
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(errors[1], STDERR_FILENO);
        close(errors[0]);
        close(errors[1]);
        setenv(kFaultVariable, "1", 1);
        execl("/proc/self/exe", "child", static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    close(errors[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t read_; (read_ = read(errors[0], buffer, sizeof buffer)) != 0;) {
        if (read_ > 0) said.append(buffer, static_cast<std::size_t>(read_));
    }
    close(errors[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_NE(WEXITSTATUS(status), 127) << said;

    EXPECT_THAT(ChildReports::take(child), HasSubstr(kReported)) << said;
    EXPECT_THAT(said, Not(HasSubstr(kReported)));
    EXPECT_EQ(ChildReports::take(child), "") << "taken once";
}

}  // namespace
}  // namespace Ombrix::Test

#endif
