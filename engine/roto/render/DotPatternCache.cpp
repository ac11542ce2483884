/*
 * Keeps one cairo pattern reference for each quantised pressure and releases it on replacement or
 * clearing.
 */
#include "engine/roto/render/DotPatternCache.h"

#include <cairo.h>

#include <algorithm>

namespace Ombrix {

DotPatternCache::~DotPatternCache() {
    clear();
}

// Adding 0.5 rounds to the nearest slot: 0.5 * 511 + 0.5 = 256, and a pressure of 1 gives 511.
std::size_t DotPatternCache::slotFor(double pressure) {
    const double p = std::clamp(pressure, 0., 1.);
    return static_cast<std::size_t>(p * (kSlots - 1) + 0.5);
}

_cairo_pattern* DotPatternCache::get(std::size_t slot) const {
    return slot < _slots.size() ? _slots[slot] : nullptr;
}

void DotPatternCache::put(std::size_t slot, _cairo_pattern* pattern) {
    ensureSlots();
    // The reference is consumed even when the slot is out of range, so the caller must not release
    // it again.
    if (slot >= _slots.size()) {
        if (pattern) cairo_pattern_destroy(pattern);
        return;
    }
    if (_slots[slot] && _slots[slot] != pattern) cairo_pattern_destroy(_slots[slot]);
    _slots[slot] = pattern;
}

void DotPatternCache::ensureSlots() {
    if (_slots.empty()) _slots.assign(kSlots, nullptr);
}

void DotPatternCache::clear() {
    for (cairo_pattern_t* pattern : _slots) {
        if (pattern) cairo_pattern_destroy(pattern);
    }
    _slots.clear();
}

std::size_t DotPatternCache::patternCount() const {
    return static_cast<std::size_t>(std::count_if(_slots.begin(), _slots.end(), [](auto* p) { return p != nullptr; }));
}

}  // namespace Ombrix
