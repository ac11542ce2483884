#include "engine/base/system/OpenFileLimit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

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

void openClosedStandardStreams() {
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number, which is that of the stream.
        const int opened = ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != stream) {
            ::dup2(opened, stream);
            ::close(opened);
        }
    }
}

std::uint64_t getOpenFileLimit() {
    rlimit limits{};
    return ::getrlimit(RLIMIT_NOFILE, &limits) == 0 ? limits.rlim_cur : 0;
}

}  // namespace Ombrix
