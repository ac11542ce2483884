#pragma once

// The algorithms of a curve, on its bare keys.

#include <cstddef>
#include <optional>
#include <vector>

#include "engine/animation/Curve.h"
#include "engine/animation/Interpolation.h"

namespace Ombrix::KeyList {

/// In time order.
using Keys = std::vector<KeyFrame>;

/// Times closer than this are the same time to an editor, and to a curve with non-integer times.
constexpr double kTimeTolerance = 1e-6;

/// The position of the first key at or after `time`, and of the first key after it.
std::size_t lowerBound(const Keys& keys, double time);
std::size_t upperBound(const Keys& keys, double time);
std::optional<std::size_t> findExact(const Keys& keys, double time);
std::optional<std::size_t> findNear(const Keys& keys, double time);
/// The key that a key inserted at `time` would replace.
std::optional<std::size_t> findSameTime(const Keys& keys, const CurveDomain& domain, double time);
bool sameKeys(const Keys& a, const Keys& b);
/// A null range holds every time.
bool isInRange(double time, const OfxRangeD* range);

// Evaluation; these need at least one key.

struct Place {
    Interpolation::Segment segment;
    double time;  ///< brought into the window of a periodic curve
};
Place locate(const Keys& keys, const CurveDomain& domain, double time);
/// The integral of the value limited to `range`; `from` is not after `to`.
double integrate(const Keys& keys, const CurveDomain& domain, double from, double to, CurveRange range);

// Edits

/// Inserts the key in place of one at its time, and answers its position. No tangent is recomputed.
std::size_t insert(Keys& keys, const CurveDomain& domain, const KeyFrame& key);
/// Removes the key and recomputes the tangents of those that were its neighbours.
void erase(Keys& keys, const CurveDomain& domain, std::size_t position);
/// Recompute automatic tangents.
void refreshNeighbours(Keys& keys, const CurveDomain& domain, std::size_t position);
void refreshKeyAndNeighbours(Keys& keys, const CurveDomain& domain, std::size_t position);
/// Throws std::runtime_error if `key`, once inserted, would be of type None between two real keys.
void checkType(const Keys& keys, const CurveDomain& domain, const KeyFrame& key);

}  // namespace Ombrix::KeyList
