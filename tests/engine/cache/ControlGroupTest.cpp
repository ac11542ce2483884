/*
 * Checks how control group files found below a temporary root lower a machine's memory budget of
 * 9000 in total and 5000 available; without such files it stays unchanged.
 */
#include "engine/base/system/ControlGroup.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

std::pair<int, int> budgetBelow(const TempDir& root) {
    const MemoryBudget budget = limitedByControlGroups({9000, 5000}, root.path());
    return {budget.total, budget.available};
}

TEST(ControlGroup, TheTightestAncestorLimitsMemoryAndCachedFilesAreFree) {
    const TempDir root;
    EXPECT_EQ(budgetBelow(root), std::pair(9000, 5000));

    root.write("proc/self/cgroup", "4:memory:/hidden\n0::/farm/job\n");
    root.write("sys/fs/cgroup/farm/job/memory.max", "max\n");
    root.write("sys/fs/cgroup/farm/memory.max", "1000\n");
    root.write("sys/fs/cgroup/farm/memory.current", "990\n");
    root.write("sys/fs/cgroup/farm/memory.stat", "anon 690\nactive_file 100\ninactive_file 200\n");
    // The job itself has no limit, so its parent's 1000 counts. Of the 990 in use, 300 are cached
    // files, leaving 1000 - 690 = 310.
    EXPECT_EQ(budgetBelow(root), std::pair(1000, 310));

    root.write("sys/fs/cgroup/memory/memory.limit_in_bytes", "800\n");
    root.write("sys/fs/cgroup/memory/memory.usage_in_bytes", "810\n");
    // The older hierarchy is read as well and is tighter. Its usage exceeds the limit, so the
    // available amount stops at 0 instead of going negative.
    EXPECT_EQ(budgetBelow(root), std::pair(800, 0));
}

}  // namespace
}  // namespace Ombrix::Test
