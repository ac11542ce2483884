#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Ombrix::Test {

/// One run of a program, started with fork and exec so that the test can limit it and kill it at any moment.
struct Launch {
    std::vector<std::string> arguments;
    /// Its home; the rest of the environment is the test's.
    std::string home;
    /// Receives standard output and standard error.
    std::string log;
    /// In bytes, with SIGXFSZ ignored, so that a write past it fails as on a full disk.
    std::optional<std::uint64_t> fileSizeLimit;
    /// Standard output and standard error go to a pipe that nobody reads any more, as when the program that took the
    /// log has ended: a write to them fails, and raises SIGPIPE with its default action. `log` is then left unused.
    bool logReaderGone = false;
};

/// The process; throws when it cannot start.
pid_t start(const Launch& launch);

/// The exit status, or minus the signal that ended it.
int waitFor(pid_t process);

/// Starts, waits, and returns the exit status with what the run printed.
struct Outcome {
    int status = -1;
    std::string output;
};
Outcome run(const Launch& launch);

}  // namespace Ombrix::Test
