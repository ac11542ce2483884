#pragma once

#include <cstdint>

namespace Ombrix {

/// Raises the process's limit of open files as far as the system allows. A refusal leaves it as it was.
void raiseOpenFileLimit();

/// The limit in force; 0 when it cannot be read.
std::uint64_t getOpenFileLimit();

}  // namespace Ombrix
