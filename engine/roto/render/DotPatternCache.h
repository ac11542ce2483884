#pragma once

#include <cstddef>
#include <vector>

struct _cairo_pattern;

namespace Ombrix {

/// The radial patterns of soft brush dots, one slot per quantised pressure, so that a stroke drawn in many pieces
/// builds each pattern once. It owns what it holds. Not thread-safe: its owner guards it.
class DotPatternCache {
public:
    static constexpr std::size_t kSlots = 512;

    DotPatternCache() = default;
    DotPatternCache(const DotPatternCache&) = delete;
    DotPatternCache& operator=(const DotPatternCache&) = delete;
    ~DotPatternCache();

    /// The slot of a pressure, limited to 0..1.
    static std::size_t slotFor(double pressure);

    /// Null for an empty slot, or when no slots are set up.
    _cairo_pattern* get(std::size_t slot) const;
    /// Takes over a reference to `pattern`; an earlier pattern in the slot is released. Sets the slots up if need be.
    void put(std::size_t slot, _cairo_pattern* pattern);

    bool empty() const { return _slots.empty(); }
    /// Gives it kSlots empty slots when it has none.
    void ensureSlots();
    /// Releases every pattern and drops the slots.
    void clear();
    /// The patterns held, for tests.
    std::size_t patternCount() const;

private:
    std::vector<_cairo_pattern*> _slots;
};

}  // namespace Ombrix
