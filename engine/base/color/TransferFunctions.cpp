/*
 * Defines the transfer curves as pairs of stateless functions, one decoding to linear and one
 * encoding from it. Several join a logarithm or power to a straight line near black, with the cut
 * given in the units of each function's own input. Some clip negatives to 0, while others carry
 * them through or yield NaN. `Lut` samples these functions to fill its tables.
 */
#include "engine/base/color/TransferFunctions.h"

#include <cmath>

// The precision of each step is deliberate: stored pictures depend on the exact results.

namespace Ombrix::Color {
namespace {

// The type of the argument selects float or double arithmetic, and so the last bits of the result.
template <typename T>
T pow10(T exponent) {
    return std::pow(T(10), exponent);
}

// A negative base with a fractional exponent would give NaN, so negatives become 0.
float power(float x, float exponent) {
    return x < 0.f ? 0.f : std::pow(x, exponent);
}

float linearToe(float x, float slope) {
    return x < 0.f ? 0.f : x * slope;
}

/// S-Log1 and S-Log2 are one curve at two exposures.
float fromSLog(double x, double gain, double toeSlope, double toeOffset) {
    // The line takes over below the cut, so codes near 0 decode to slightly negative values.
    if (x < 0.08797653958944282) return static_cast<float>(x * toeSlope - toeOffset);
    return static_cast<float>((pow10(x * 2.6988928081139134 - 1.6631777765388729) - 0.037584) * gain);
}

float toSLog(double x, double inverseGain, double toeSlope) {
    // Zero still takes the logarithm. The cut keeps its argument positive.
    if (x < -8.153227156e-05) return static_cast<float>(0.08825129151344577 + x * toeSlope);
    return static_cast<float>(0.6162444731182797 + std::log10(x * inverseGain + 0.037584) * 0.3705223108504399);
}

}  // namespace

// The cuts of the two directions correspond: 0.04045 x 0.07739938 is about 0.0031308.
float from_func_srgb(float x) {
    return x >= 0.04045f ? std::pow((x + 0.055f) * 0.94786733f, 2.4f) : linearToe(x, 0.07739938f);
}

float to_func_srgb(float x) {
    return x >= 0.0031308f ? std::pow(x, 0.41666666f) * 1.055f - 0.055f : linearToe(x, 12.92f);
}

const TransferCurve kSRGB = {from_func_srgb, to_func_srgb};

// Here 0.08145 x 0.22222222 gives 0.0181, the cut of the other direction.
const TransferCurve kRec709 = {
    [](float x) {
        return x >= 0.08145f ? std::pow((x + 0.0993f) * 0.90966976f, 2.2222223f) : linearToe(x, 0.22222222f);
    },
    [](float x) { return x >= 0.0181f ? std::pow(x, 0.45f) * 1.0993f - 0.09930003f : linearToe(x, 4.5f); },
};

// Code 0 decodes to about -0.0057. Linear values below -0.0108 encode to NaN, which `floatToInt`
// turns into code 0.
const TransferCurve kCineon = {
    [](float x) { return (pow10(x * 3.4099998f - 2.2833335f) - 0.010797752f) * 1.0109156f; },
    [](float x) { return std::log10((x + 0.010797752f) * 0.9892022f) * 0.29325512f + 0.66959924f; },
};

// The two gammas' inverse exponents are rounded, so these pairs are not exact inverses.
const TransferCurve kGamma1_8 = {
    [](float x) { return power(x, 1.8f); },
    [](float x) { return power(x, 0.55f); },
};

// Decoding and encoding again raises to 2.2 x 0.45 = 0.99, so 0.5 returns as about 0.5035.
const TransferCurve kGamma2_2 = {
    [](float x) { return power(x, 2.2f); },
    [](float x) { return power(x, 0.45f); },
};

// Linear 1 encodes to 0.6656892, because the logarithm's argument is then 0.9592 + 0.0408 = 1.
const TransferCurve kPanalog = {
    [](float x) { return (pow10(x * 2.304054f - 1.5337838f) - 0.0408f) * 1.0425354f; },
    [](float x) { return std::log10(x * 0.9592f + 0.0408f) * 0.4340176f + 0.6656892f; },
};

// The double constants would make the lambdas return double; the explicit `float` lets them
// convert to `TransferFunction`.
const TransferCurve kREDLog = {
    [](float x) -> float { return (pow10(x * 2.001957f - 2.001957f) - 0.01) * 1.0101010003706326; },
    [](float x) -> float { return (std::log10(x * 0.99f + 0.01f) * 511.f + 1023.) * 0.0009775171065493646; },
};

// With no offset, linear 0 encodes to minus infinity, which the table stores as 0, while code 0
// decodes to about 0.009.
const TransferCurve kViperLog = {
    [](float x) { return pow10(x * 2.046f - 2.046f); },
    [](float x) { return std::log10(x) * 0.48875856f + 1.f; },
};

// Negative values pass through the straight part unclipped: code 0 decodes to -0.017258257.
const TransferCurve kAlexaV3LogC = {
    [](float x) {
        if (x > 0.1496582f) return pow10((x - 0.385537f) * 4.045478f) * 0.18f - 0.00937677f;
        return x * 0.18630116f - 0.017258257f;
    },
    [](float x) {
        if (x > 0.010591f) return std::log10(x * 5.555556f + 0.052272f) * 0.24719f + 0.385537f;
        return x * 5.367655f + 0.092809f;
    },
};

const TransferCurve kSLog1 = {
    [](float x) { return fromSLog(x, 0.9, 0.21020547945205478, 0.018550905044846928); },
    [](float x) { return toSLog(x, 1.1111111111111112, 4.75724991854024); },
};

const TransferCurve kSLog2 = {
    [](float x) { return fromSLog(x, 1.2716129032258063, 0.29699999999999976, 0.026210633579493374); },
    [](float x) { return toSLog(x, 0.7864028411973618, 3.367003367003369); },
};

// Linear 0.18 makes the logarithm's argument 0.19 / 0.19 = 1, so it encodes to about 0.4106.
const TransferCurve kSLog3 = {
    [](float x) -> float {
        if (x >= 0.16736099187966763) return pow10(x * 3.9120458891013383 - 1.6061185468451242) * 0.19 - 0.01;
        return x * 0.15101306255770447 - 0.014023695936443719;
    },
    [](float x) -> float {
        if (x >= 0.01125)
            return 0.41055718475073316 + std::log10((x + 0.01) * 5.2631578947368425) * 0.25562072336265884;
        return 0.09286412512218964 + x * 6.621943711775822;
    },
};

const TransferCurve kVLog = {
    [](float x) -> float {
        // The exponent is computed in float, but the explicit `double` raises 10 to it in double.
        // Deducing the type would change the result.
        if (x >= 0.181f) return pow10<double>((x - 0.598206f) * 4.140547f) - 0.008729999884963036;
        return (x - 0.125) * 0.17857142857142858;
    },
    [](float x) -> float {
        if (x >= 0.01f) return std::log10(x + 0.00873f) * 0.241514f + 0.598206f;
        return x * 5.6 + 0.125;
    },
};

}  // namespace Ombrix::Color
