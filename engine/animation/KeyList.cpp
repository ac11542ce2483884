#include "engine/animation/KeyList.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ofx/Core.h"

namespace Ombrix::KeyList {
namespace {

using Interpolation::Segment;

KeyFrame shifted(KeyFrame key, double dt) {
    key.setTime(key.getTime() + dt);
    return key;
}

KeyFrame virtualKey(const KeyFrame& endKey, double dt) {
    return KeyFrame(endKey.getTime() + dt, endKey.getValue(), 0., 0., eKeyframeTypeNone);
}

/// Whether the last key is joined to the next period's first. Keys that fill the whole period leave no room for that.
bool wrapsAround(const Keys& keys, const CurveDomain& domain) {
    return domain.repeats() && keys.back().getTime() < keys.front().getTime() + domain.period();
}

/// The segment that ends at the key at `end`, which may be one past the last.
Segment segmentBefore(const Keys& keys, const CurveDomain& domain, std::size_t end) {
    if (end > 0 && end < keys.size()) return {keys[end - 1], keys[end]};
    const bool wraps = wrapsAround(keys, domain);
    if (end == 0) return {wraps ? shifted(keys.back(), -domain.period()) : virtualKey(keys.front(), -1.), keys.front()};
    return {keys.back(), wraps ? shifted(keys.front(), domain.period()) : virtualKey(keys.back(), 1.)};
}

double windowStart(const Keys& keys, const CurveDomain& domain) {
    return domain.xRange.first + keys.front().getTime();
}

double wrapTime(const Keys& keys, const CurveDomain& domain, double time) {
    const double low = windowStart(keys, domain);
    if (time >= low && time <= domain.xRange.second + keys.front().getTime()) return time;
    const double wrapped = std::fmod(time - low, domain.period()) + low;
    return wrapped < low ? wrapped + domain.period() : wrapped;
}

double integrateSegments(const Keys& keys, const CurveDomain& domain, double from, double to, CurveRange range) {
    double sum = 0.;
    for (std::size_t end = upperBound(keys, from);; ++end) {
        const bool isLastPiece = end == keys.size() || to <= keys[end].getTime();
        const double stop = isLastPiece ? to : keys[end].getTime();
        sum += Interpolation::integrate_clamp(segmentBefore(keys, domain, end), from, stop, range.first, range.second);
        if (isLastPiece) return sum;
        from = stop;
    }
}

bool hasManualTangents(const KeyFrame& key) {
    return key.getInterpolation() == eKeyframeTypeFree || key.getInterpolation() == eKeyframeTypeBroken;
}

/// The neighbour one `step` (-1 or 1) away from the key at `position`, as the tangent rules are to see it.
KeyFrame neighbourForTangents(const Keys& keys, const CurveDomain& domain, std::size_t position, int step) {
    const std::size_t endPosition = step < 0 ? 0 : keys.size() - 1;
    if (position == endPosition) {
        if (keys.size() < 2 || !wrapsAround(keys, domain)) return virtualKey(keys[position], step);
        return shifted(step < 0 ? keys.back() : keys.front(), step * domain.period());
    }
    KeyFrame neighbour = keys[position + step];
    if (!domain.repeats() && position + step == endPosition && !hasManualTangents(neighbour)) {
        neighbour.setInterpolation(eKeyframeTypeLinear);
    }
    return neighbour;
}

Interpolation::Derivatives automaticDerivatives(const Keys& keys, const CurveDomain& domain, std::size_t position) {
    return Interpolation::autoComputeDerivatives(neighbourForTangents(keys, domain, position, -1), keys[position],
                                                 neighbourForTangents(keys, domain, position, 1));
}

bool nearlyEqual(double a, double b) {
    return a == b || std::abs(a - b) <= 1e-13 * std::max({1., std::abs(a), std::abs(b)});
}

/// True when a tangent moved enough for the neighbours that read it to be worked out again.
bool refreshKey(Keys& keys, const CurveDomain& domain, std::size_t position) {
    KeyFrame& key = keys[position];
    if (hasManualTangents(key) || key.getInterpolation() == eKeyframeTypeNone) return false;
    const Interpolation::Derivatives derivatives = automaticDerivatives(keys, domain, position);
    const bool moved = !nearlyEqual(key.getLeftDerivative(), derivatives.left) ||
                       !nearlyEqual(key.getRightDerivative(), derivatives.right);
    key.setLeftDerivative(derivatives.left);
    key.setRightDerivative(derivatives.right);
    return moved;
}

/// Refreshes the keys at `positions`, and then every key whose neighbour's tangent moved, until none does. The end
/// keys and the linear and cubic ones read their neighbours' tangents, so that a key's tangents would otherwise hang
/// on the order in which the keys around it came and went. Chains of cubic keys settle within a close approximation;
/// the others exactly.
void settle(Keys& keys, const CurveDomain& domain, std::vector<std::size_t> positions) {
    const bool wraps = domain.repeats() && keys.size() > 1;
    std::size_t budget = 64 * keys.size() + positions.size();
    while (!positions.empty() && budget-- > 0) {
        const std::size_t position = positions.back();
        positions.pop_back();
        if (!refreshKey(keys, domain, position)) continue;
        if (position > 0 || wraps) positions.push_back((position > 0 ? position : keys.size()) - 1);
        if (position + 1 < keys.size() || wraps) positions.push_back((position + 1) % keys.size());
    }
}

/// Refreshes the keys on either side of the positions [first, last), going round the ends of a periodic curve.
void refreshAround(Keys& keys, const CurveDomain& domain, std::size_t first, std::size_t last,
                   std::vector<std::size_t> positions = {}) {
    const bool wraps = domain.repeats() && keys.size() > 1;
    if (last < keys.size() || wraps) positions.push_back(last % keys.size());
    if (first > 0 || wraps) positions.push_back((first > 0 ? first : keys.size()) - 1);
    // A key that has become an end key, or stopped being one, is read as linear or no longer: the key beyond it reads
    // it anew even when its own tangents stay.
    if (!domain.repeats()) {
        if (last + 1 < keys.size()) positions.push_back(last + 1);
        if (first >= 2 && first - 2 < keys.size()) positions.push_back(first - 2);
    }
    settle(keys, domain, std::move(positions));
}

}  // namespace

std::size_t lowerBound(const Keys& keys, double time) {
    return std::lower_bound(keys.begin(), keys.end(), KeyFrame(time, 0.), KeyFrame_compare_time()) - keys.begin();
}

std::size_t upperBound(const Keys& keys, double time) {
    return std::upper_bound(keys.begin(), keys.end(), KeyFrame(time, 0.), KeyFrame_compare_time()) - keys.begin();
}

std::optional<std::size_t> findExact(const Keys& keys, double time) {
    const std::size_t position = lowerBound(keys, time);
    if (position < keys.size() && keys[position].getTime() == time) return position;
    return {};
}

std::optional<std::size_t> findNear(const Keys& keys, double time) {
    const auto key = std::partition_point(keys.begin(), keys.end(),
                                          [time](const KeyFrame& k) { return time - k.getTime() >= kTimeTolerance; });
    if (key != keys.end() && std::abs(key->getTime() - time) < kTimeTolerance) return key - keys.begin();
    return {};
}

bool sameKeys(const Keys& a, const Keys& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const KeyFrame& x, const KeyFrame& y) {
        return x.getTime() == y.getTime() && x.getValue() == y.getValue() &&
               x.getInterpolation() == y.getInterpolation() && x.getLeftDerivative() == y.getLeftDerivative() &&
               x.getRightDerivative() == y.getRightDerivative();
    });
}

bool isInRange(double time, const OfxRangeD* range) {
    return !range || (time >= range->min && time <= range->max);
}

Place locate(const Keys& keys, const CurveDomain& domain, double time) {
    if (domain.repeats()) time = wrapTime(keys, domain, time);
    return {segmentBefore(keys, domain, upperBound(keys, time)), time};
}

double integrate(const Keys& keys, const CurveDomain& domain, double from, double to, CurveRange range) {
    if (!domain.repeats()) return integrateSegments(keys, domain, from, to, range);

    const double low = windowStart(keys, domain);
    const double period = domain.period();
    const double wholePeriod = integrateSegments(keys, domain, low, low + period, range);
    const auto primitive = [&](double time) {
        const double periods = std::floor((time - low) / period);
        return periods * wholePeriod +
               integrateSegments(keys, domain, low, std::max(low, time - periods * period), range);
    };
    return primitive(to) - primitive(from);
}

std::optional<std::size_t> findSameTime(const Keys& keys, const CurveDomain& domain, double time) {
    return domain.nonIntegerTimes ? findNear(keys, time) : findExact(keys, time);
}

std::size_t insert(Keys& keys, const CurveDomain& domain, const KeyFrame& key) {
    const double time = key.getTime();
    while (const auto replaced = findSameTime(keys, domain, time)) {
        keys.erase(keys.begin() + *replaced);
    }
    const std::size_t position = lowerBound(keys, time);
    keys.insert(keys.begin() + position, key);
    return position;
}

void erase(Keys& keys, const CurveDomain& domain, std::size_t position) {
    keys.erase(keys.begin() + position);
    refreshAround(keys, domain, position, position);
}

void refreshNeighbours(Keys& keys, const CurveDomain& domain, std::size_t position) {
    refreshAround(keys, domain, position, position + 1);
}

void refreshKeyAndNeighbours(Keys& keys, const CurveDomain& domain, std::size_t position) {
    refreshAround(keys, domain, position, position + 1, {position});
}

void checkType(const Keys& keys, const CurveDomain& domain, const KeyFrame& key) {
    if (key.getInterpolation() != eKeyframeTypeNone) return;
    Keys trial = keys;
    automaticDerivatives(trial, domain, insert(trial, domain, key));
}

}  // namespace Ombrix::KeyList
