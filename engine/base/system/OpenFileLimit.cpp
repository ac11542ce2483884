#include "engine/base/system/OpenFileLimit.h"

#include <sys/resource.h>

namespace Ombrix {

void raiseOpenFileLimit() {
    constexpr rlim_t kFallbackLimit = 10240;
    rlimit limits{};
    if (::getrlimit(RLIMIT_NOFILE, &limits) != 0 || limits.rlim_cur >= limits.rlim_max) return;

    const auto trySoftLimit = [&limits](rlim_t soft) {
        const rlimit raised{soft, limits.rlim_max};
        return ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    };
    if (!trySoftLimit(limits.rlim_max) && limits.rlim_cur < kFallbackLimit && kFallbackLimit < limits.rlim_max) {
        trySoftLimit(kFallbackLimit);
    }
}

std::uint64_t getOpenFileLimit() {
    rlimit limits{};
    return ::getrlimit(RLIMIT_NOFILE, &limits) == 0 ? limits.rlim_cur : 0;
}

}  // namespace Ombrix
