#pragma once

#include <cstdint>
#include <string>

namespace Ombrix {

struct MemoryBudget {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};

/// `machine` cut down to what the process's control groups allow, as in a container or a render farm's job. Cached
/// file pages count as available. `root` is put before the system's paths.
MemoryBudget limitedByControlGroups(MemoryBudget machine, const std::string& root = {});

}  // namespace Ombrix
