#pragma once

#include <mutex>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The parameters that have an expression that failed. Any thread; no parameter is called under the lock.
class InvalidExpressionList {
public:
    /// Listing a parameter again keeps what was said of it.
    void add(const KnobIPtr& knob);
    void remove(const KnobI* knob);
    /// True only the first time it is asked of a listed parameter; false for one that is not listed.
    bool firstReport(const KnobI* knob);
    /// Tries their expressions again and forgets those that are valid now, or gone.
    void recheck();

private:
    struct Entry {
        /// For comparing only: locking `knob` here could destroy the parameter under the lock.
        const KnobI* address;
        KnobIWPtr knob;
        bool reported = false;
    };

    void removeLocked(const KnobI* knob);

    std::mutex _mutex;
    std::vector<Entry> _entries;
};

}  // namespace Ombrix
