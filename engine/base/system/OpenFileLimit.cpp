#include "engine/base/system/OpenFileLimit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace Ombrix {

std::vector<std::uint64_t> openFileLimitsToTry(std::uint64_t soft, std::uint64_t hard) {
    constexpr std::uint64_t kFallbackLimit = 10240;
    if (soft >= hard) return {};
    // Some systems refuse a very high or unlimited soft limit even below the hard one.
    if (soft < kFallbackLimit && kFallbackLimit < hard) return {hard, kFallbackLimit};
    return {hard};
}

void raiseOpenFileLimit() {
    rlimit limits{};
    if (::getrlimit(RLIMIT_NOFILE, &limits) != 0) return;
    for (const std::uint64_t soft : openFileLimitsToTry(limits.rlim_cur, limits.rlim_max)) {
        const rlimit raised{static_cast<rlim_t>(soft), limits.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return;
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
