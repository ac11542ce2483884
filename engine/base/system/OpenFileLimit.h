#pragma once

#include <cstdint>
#include <vector>

namespace Ombrix {

/// Raises the process's limit of open files as far as the system allows. A refusal leaves it as it was.
void raiseOpenFileLimit();

/// The soft limits that `raiseOpenFileLimit` asks for in turn, from the current soft and hard limits, until the system
/// accepts one. None lowers the soft limit.
std::vector<std::uint64_t> openFileLimitsToTry(std::uint64_t soft, std::uint64_t hard);

/// Opens the null device on each of the standard input, output and error that is closed. Otherwise the first files
/// that the program opens take their numbers, and receive what is printed.
void openClosedStandardStreams();

/// The limit in force; 0 when it cannot be read.
std::uint64_t getOpenFileLimit();

}  // namespace Ombrix
