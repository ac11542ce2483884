#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <type_traits>
#include <vector>

/// Smoothing of per-frame results by averaging over neighbouring results. Pure; any thread.
namespace Ombrix::Estimation {

/// The mean of the samples in a window around `current`, an element of the sequence [begin, end): `current` and
/// up to `halfWindow` samples before it, and up to `halfWindow` samples after it. Elements for which `sample`
/// answers nothing are passed over without counting, so the walk reaches further. The window is cut at the ends
/// of the sequence, not shifted. `sample(element)` returns std::optional<Sample>; a Sample supports `+=` and
/// `*= double`. A window without a sample gives a value-initialised Sample.
template <typename Iterator, typename SampleOf>
auto averageSampleWindow(Iterator begin, Iterator end, Iterator current, int halfWindow, const SampleOf& sample)
    -> typename std::invoke_result_t<SampleOf, decltype(*current)>::value_type {
    using Sample = typename std::invoke_result_t<SampleOf, decltype(*current)>::value_type;
    Sample sum{};
    int count = 0;
    const auto take = [&](Iterator it) {
        if (auto value = sample(*it)) {
            sum += *value;
            ++count;
            return true;
        }
        return false;
    };
    // Backwards: the current element and up to halfWindow before it.
    int taken = 0;
    for (Iterator it = current;; --it) {
        if (take(it) && ++taken == halfWindow + 1) break;
        if (it == begin) break;
    }
    taken = 0;
    for (Iterator it = std::next(current); it != end && taken < halfWindow; ++it) {
        if (take(it)) ++taken;
    }
    if (count > 0) sum *= 1.0 / count;
    return sum;
}

/// Makes a sequence of angles in degrees continuous: each angle moves by whole turns to lie within half a turn of
/// its neighbour, walking outward from `reference` (whose angle stays) in both directions. Values that are not
/// finite are left as they are and skipped.
void unwrapDegrees(std::vector<double>* angles, std::size_t reference);

}  // namespace Ombrix::Estimation
