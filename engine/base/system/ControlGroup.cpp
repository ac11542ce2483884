/*
 * Lowers a memory budget to what the control groups of the current process allow. Each line of the
 * process's group list is matched against the known hierarchies, and the group it names is
 * followed up to the mount folder, with the tightest figures kept on the way. Files that cannot be
 * read impose no limit. `root` is put before every path, so another directory tree can stand in
 * for the real one.
 */
#include "engine/base/system/ControlGroup.h"

#include <algorithm>
#include <fstream>
#include <optional>

namespace Ombrix {
namespace {

/// Where one version of control groups keeps its memory figures.
struct Hierarchy {
    const char* marker;  ///< Precedes the group's path in /proc/self/cgroup.
    const char* mount;
    const char* limitFile;
    const char* usageFile;
    const char* activeFileKey;
    const char* inactiveFileKey;
};

constexpr Hierarchy kHierarchies[] = {
    {"0::", "/sys/fs/cgroup", "/memory.max", "/memory.current", "active_file", "inactive_file"},
    {":memory:", "/sys/fs/cgroup/memory", "/memory.limit_in_bytes", "/memory.usage_in_bytes", "total_active_file",
     "total_inactive_file"},
};

/// Nothing for a missing file, and for "max".
std::optional<std::uint64_t> numberIn(const std::string& path) {
    std::ifstream file(path);
    if (std::uint64_t number = 0; file >> number) return number;
    return std::nullopt;
}

// Cached file pages count as used memory, though the kernel can reclaim them; the caller therefore
// adds them back as room.
std::uint64_t cachedFileBytes(const std::string& folder, const Hierarchy& hierarchy) {
    std::ifstream statistics(folder + "/memory.stat");
    std::uint64_t sum = 0;
    std::string key;
    for (std::uint64_t bytes = 0; statistics >> key >> bytes;) {
        if (key == hierarchy.activeFileKey || key == hierarchy.inactiveFileKey) sum += bytes;
    }
    return sum;
}

/// A group is bound by its ancestors too; and in a container, only the topmost may be visible.
void applyLimits(const std::string& mount, std::string group, const Hierarchy& hierarchy, MemoryBudget& budget) {
    // Limits are compared with the machine's own total, not the shrinking one: a parent with a
    // higher limit than its child may still have less left. Values at or above that total, such as
    // the huge number that means unlimited, are skipped.
    const std::uint64_t machineTotal = budget.total;
    while (true) {
        const std::string folder = mount + group;
        if (const auto limit = numberIn(folder + hierarchy.limitFile); limit && *limit < machineTotal) {
            const std::uint64_t room = *limit + cachedFileBytes(folder, hierarchy);
            // Capped at `room` so that the unsigned subtraction below cannot wrap. With a limit of
            // 1000, 300 cached and 900 used, 1300 - 900 leaves 400 available.
            const std::uint64_t used = std::min(room, numberIn(folder + hierarchy.usageFile).value_or(0));
            budget.total = std::min(budget.total, *limit);
            budget.available = std::min({budget.available, *limit, room - used});
        }
        // "/a/b" is followed by "/a" and then by the empty path, which is the mount folder itself
        // and the last one looked at.
        const std::size_t slash = group.rfind('/');
        if (slash == std::string::npos) return;
        group.erase(slash);
    }
}

}  // namespace

// `machine` is a copy that every matching line lowers further; without a readable group list it
// comes back unchanged.
MemoryBudget limitedByControlGroups(MemoryBudget machine, const std::string& root) {
    std::ifstream groups(root + "/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        for (const Hierarchy& hierarchy : kHierarchies) {
            const std::string marker = hierarchy.marker;
            const std::size_t position = line.find(marker);
            if (position == std::string::npos) continue;
            applyLimits(root + hierarchy.mount, line.substr(position + marker.size()), hierarchy, machine);
        }
    }
    return machine;
}

}  // namespace Ombrix
