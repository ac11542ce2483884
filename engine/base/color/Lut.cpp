/*
 * Builds, shares and reads lookup tables that convert between linear floats and colour codes. The
 * registry hands out one Lut per name and computes nothing yet; the first `ensureTablesFilled`
 * runs the two curve functions over both tables, and the fast conversions then only read them. The
 * 16-bit conversions interpolate between neighbouring entries of the 256-entry linear table.
 */
#include "engine/base/color/Lut.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace Ombrix::Color {
namespace {

/// The step between neighbouring 8-bit codes, in 16-bit codes.
constexpr int kShortsPerByte = 257;

/// The value that stands for all floats whose high 16 bits are `bucket`.
float middleOfBucket(std::uint32_t bucket) {
    // Setting the top low-order bit picks the centre of the bucket: 0x3F80, which begins at 1.0,
    // is represented by 1.00390625.
    const std::uint32_t bits = bucket << 16 | 0x8000;
    float middle;
    std::memcpy(&middle, &bits, sizeof middle);
    // Infinity and NaN share these buckets, so they become the largest finite float of the same
    // sign.
    if (!std::isfinite(middle)) return std::copysign(std::numeric_limits<float>::max(), middle);
    return std::isnormal(middle) ? middle : 0.f;
}

/// Takes the registry's lock on the first call only.
template <const TransferCurve& curve>
const Lut* predefined(const char* name) {
    static const Lut* const lut = LutManager::getLut(name, curve.toLinear, curve.fromLinear);
    return lut;
}

}  // namespace

Lut::Lut(std::string name, TransferFunction fromFunc, TransferFunction toFunc)
    : _name(std::move(name)), _fromFunc(fromFunc), _toFunc(toFunc) {}

void Lut::ensureTablesFilled() const {
    // Concurrent callers wait here until the one filling the tables has finished.
    std::call_once(_filled, [this] { fillTables(); });
}

void Lut::fillTables() const {
    for (std::uint32_t bucket = 0; bucket < _codeOfBucket.size(); ++bucket) {
        // 0xFF01 levels make 65280, or 255 << 8, the top code, so a curve value of 0.5 is stored
        // as 32640.
        _codeOfBucket[bucket] = static_cast<std::uint16_t>(floatToInt<0xFF01>(_toFunc(middleOfBucket(bucket))));
    }
    // Each code then claims the bucket of its own linear value, which makes the round trip exact.
    for (int code = 0; code < 256; ++code) {
        _linearOfCode[code] = _fromFunc(intToFloat<256>(code));
        _codeOfBucket[bucketOf(_linearOfCode[code])] = static_cast<std::uint16_t>(code << 8);
    }
}

std::uint16_t Lut::toColorSpaceUint16FromLinearFloatFast(float linear) const {
    const int nearest = toColorSpaceUint8FromLinearFloatFast(linear);
    // The rounded code may lie above the value, so step down to the entry at or below it. The
    // limit of 254 keeps `low + 1` inside the table.
    const int low = std::clamp(linear >= _linearOfCode[nearest] ? nearest : nearest - 1, 0, 254);
    const float code = static_cast<float>(low * kShortsPerByte) +
                       kShortsPerByte * (linear - _linearOfCode[low]) / (_linearOfCode[low + 1] - _linearOfCode[low]);
    // NaN comes from a NaN input or from 0 / 0 between equal entries, and must not reach the
    // integer cast.
    if (std::isnan(code)) return static_cast<std::uint16_t>(nearest * kShortsPerByte);
    return static_cast<std::uint16_t>(std::clamp(code + 0.5, 0., 65535.));
}

float Lut::fromColorSpaceUint16ToLinearFloatFast(std::uint16_t code) const {
    // Code 2699 splits into entry 10 and 129/257 of the step to entry 11. Code 65535 gives entry
    // 255, where the step is 0.
    const int low = code / kShortsPerByte;
    const float step = _linearOfCode[std::min(low + 1, 255)] - _linearOfCode[low];
    return _linearOfCode[low] + step * static_cast<float>(code % kShortsPerByte) / kShortsPerByte;
}

const Lut* LutManager::getLut(const std::string& name, TransferFunction fromFunc, TransferFunction toFunc) {
    static std::mutex mutex;
    static std::map<std::string, Lut> luts;
    const std::lock_guard lock(mutex);
    // Map nodes don't move, so the pointer stays valid as other names are added.
    return &luts.try_emplace(name, name, fromFunc, toFunc).first->second;
}

const Lut* LutManager::sRGBLut() {
    return predefined<kSRGB>("sRGB");
}

const Lut* LutManager::Rec709Lut() {
    return predefined<kRec709>("Rec709");
}

const Lut* LutManager::CineonLut() {
    return predefined<kCineon>("Cineon");
}

const Lut* LutManager::Gamma1_8Lut() {
    return predefined<kGamma1_8>("Gamma1_8");
}

const Lut* LutManager::Gamma2_2Lut() {
    return predefined<kGamma2_2>("Gamma2_2");
}

const Lut* LutManager::PanalogLut() {
    return predefined<kPanalog>("Panalog");
}

const Lut* LutManager::REDLogLut() {
    return predefined<kREDLog>("REDLog");
}

const Lut* LutManager::ViperLogLut() {
    return predefined<kViperLog>("ViperLog");
}

const Lut* LutManager::AlexaV3LogCLut() {
    return predefined<kAlexaV3LogC>("AlexaV3LogC");
}

const Lut* LutManager::SLog1Lut() {
    return predefined<kSLog1>("SLog1");
}

const Lut* LutManager::SLog2Lut() {
    return predefined<kSLog2>("SLog2");
}

const Lut* LutManager::SLog3Lut() {
    return predefined<kSLog3>("SLog3");
}

const Lut* LutManager::VLogLut() {
    // This key has a hyphen, so asking `getLut` for "VLog" would create a separate entry.
    return predefined<kVLog>("V-Log");
}

}  // namespace Ombrix::Color
