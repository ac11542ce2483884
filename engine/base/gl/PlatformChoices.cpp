/*
 * Ranks framebuffer configurations against a wanted one and looks up words in extension lists.
 * chooseFBConfig drops the candidates that fail on stereo or double buffering, then keeps the one
 * with the smallest distance. The distances are tuples, so a later element counts only when the
 * earlier ones tie.
 */
#include "engine/base/gl/PlatformChoices.h"

#include <algorithm>
#include <stdexcept>
#include <tuple>

#include "engine/base/text/StrUtils.h"

namespace Ombrix {
namespace {

using Config = FramebufferConfig;

/// Compares as missing buffers, then colour depths, then the rest.
std::tuple<int, int, int> distance(const Config& desired, const Config& candidate) {
    int missing = std::max(0, desired.auxBuffers - candidate.auxBuffers);
    for (const auto size : {&Config::alphaBits, &Config::depthBits, &Config::stencilBits, &Config::samples}) {
        // Only a complete lack counts here. Wanting 24 depth bits and getting 16 adds nothing to
        // `missing`, but adds 64 to the last element.
        missing += desired.*size > 0 && candidate.*size == 0;
    }

    const auto squaredDifference = [&](std::initializer_list<int Config::*> sizes) {
        int sum = 0;
        for (const auto size : sizes) {
            // A wanted size of -1 means that any size will do.
            const int difference = desired.*size == -1 ? 0 : desired.*size - candidate.*size;
            sum += difference * difference;
        }
        return sum;
    };
    return {missing, squaredDifference({&Config::redBits, &Config::greenBits, &Config::blueBits}),
            squaredDifference({&Config::alphaBits, &Config::depthBits, &Config::stencilBits, &Config::accumRedBits,
                               &Config::accumGreenBits, &Config::accumBlueBits, &Config::accumAlphaBits,
                               &Config::samples}) +
                (desired.sRGB && !candidate.sRGB)};
}

}  // namespace

const Config* chooseFBConfig(const Config& desired, const std::vector<Config>& alternatives, int count) {
    // A `count` of zero or less passes this check, but then the loop finds nothing and the second
    // throw follows.
    if (alternatives.empty() || count > static_cast<int>(alternatives.size())) {
        throw std::logic_error("alternatives empty");
    }
    const Config* closest = nullptr;
    for (int i = 0; i < count; ++i) {
        const Config& candidate = alternatives[i];
        if ((desired.stereo && !candidate.stereo) || desired.doublebuffer != candidate.doublebuffer) continue;
        // The strict comparison keeps the earliest of equally close candidates. The result points
        // into `alternatives`, so it lasts only as long as that vector's elements.
        if (!closest || distance(desired, candidate) < distance(desired, *closest)) closest = &candidate;
    }
    if (!closest) throw std::logic_error("closest = -1");
    return closest;
}

bool stringInExtensionString(const char* name, const char* extensions) {
    const std::vector<std::string> words = StrUtils::split(extensions ? extensions : "", ' ');
    return std::find(words.begin(), words.end(), name) != words.end();
}

}  // namespace Ombrix
