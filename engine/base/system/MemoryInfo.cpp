/*
 * Reports the machine's memory, cut down to the control group's limits, and formats byte counts
 * for display. Both figures pass through limitedByControlGroups, but the total is worked out once
 * and kept, while the available amount is read again at each call.
 */
#include "engine/base/system/MemoryInfo.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLocale>
#include <fstream>
#include <limits>
#include <string>

#include "engine/base/system/ControlGroup.h"

namespace Ombrix {
namespace {

struct MemoryUnit {
    std::uint64_t bytes;
    int decimals;
    const char* format;
};

// Ordered from largest to smallest, which the search in printAsRAM relies on; the entry of 1 byte
// ends it.
constexpr MemoryUnit kUnits[] = {
    {1ULL << 40, 3, QT_TRANSLATE_NOOP("MemoryInfo", "%1 TiB")},
    {1ULL << 30, 2, QT_TRANSLATE_NOOP("MemoryInfo", "%1 GiB")},
    {1ULL << 20, 1, QT_TRANSLATE_NOOP("MemoryInfo", "%1 MiB")},
    {1ULL << 10, 0, QT_TRANSLATE_NOOP("MemoryInfo", "%1 KiB")},
    {1, 0, QT_TRANSLATE_NOOP("MemoryInfo", "%1 byte(s)")},
};

std::uint64_t installedBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

std::uint64_t availableBytes() {
    std::ifstream table("/proc/meminfo");
    std::string key;
    for (std::uint64_t kibibytes = 0; table >> key >> kibibytes;) {
        if (key == "MemAvailable:") return kibibytes * 1024;
        // Skips the unit after the number, which would otherwise be read as the next key.
        table.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return installedBytes();
}

}  // namespace

std::uint64_t getSystemTotalRAM() {
    // Only the total is used, so the available amount is passed as 0. A limit changed later is not
    // noticed.
    static const std::uint64_t total = limitedByControlGroups({installedBytes(), 0}).total;
    return total;
}

std::uint64_t getSystemTotalRAM_conditionnally() {
    return getSystemTotalRAM();
}

std::uint64_t getAmountFreePhysicalRAM() {
    return limitedByControlGroups({installedBytes(), availableBytes()}).available;
}

QString printAsRAM(std::uint64_t bytes) {
    // 1610612736 bytes pass over TiB and stop at GiB, giving 1.50; 0 runs on to the last entry,
    // where the second test stops the pointer.
    const MemoryUnit* unit = kUnits;
    while (bytes < unit->bytes && unit->bytes > 1) ++unit;
    const QString number = unit->decimals == 0
                               ? QLocale().toString(static_cast<qulonglong>(bytes / unit->bytes))
                               : QLocale().toString(static_cast<double>(bytes) / unit->bytes, 'f', unit->decimals);
    return QCoreApplication::translate("MemoryInfo", unit->format).arg(number);
}

}  // namespace Ombrix
