#pragma once

namespace Ombrix::Color {

using TransferFunction = float (*)(float);

/// A colour space's pair of curves.
struct TransferCurve {
    TransferFunction toLinear;
    TransferFunction fromLinear;
};

/// sRGB to linear, and back.
float from_func_srgb(float x);
float to_func_srgb(float x);

extern const TransferCurve kSRGB, kRec709, kCineon, kGamma1_8, kGamma2_2, kPanalog, kREDLog, kViperLog, kAlexaV3LogC,
    kSLog1, kSLog2, kSLog3, kVLog;

}  // namespace Ombrix::Color
