/*
 * Ranks two bit depths through a chain of tests on the first; a first argument that is none of the
 * four named depths gives way to the second.
 */
#include "hostsupport/effect/BitDepth.h"

#include "ofx/Values.h"

namespace OFX {

const std::string& FindDeepestBitDepth(const std::string& first, const std::string& second) {
    if (first == kOfxBitDepthFloat) return first;
    if (first == kOfxBitDepthShort || first == kOfxBitDepthHalf) return second == kOfxBitDepthFloat ? second : first;
    if (first == kOfxBitDepthByte) return second == kOfxBitDepthShort || second == kOfxBitDepthFloat ? second : first;
    return second;
}

}  // namespace OFX
