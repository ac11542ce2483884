#pragma once

#include <QString>
#include <cstdint>

namespace Ombrix {

/// The physical memory in bytes, or the limit of the process's control group; 0 when it cannot be found.
std::uint64_t getSystemTotalRAM();

/// The part of it that a process can address: all of it, on a 64-bit system.
std::uint64_t getSystemTotalRAM_conditionnally();

/// The bytes available without paging; the total when that cannot be found.
std::uint64_t getAmountFreePhysicalRAM();

/// A translated text such as "1.50 GiB".
QString printAsRAM(std::uint64_t bytes);

}  // namespace Ombrix
