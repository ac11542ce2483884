// The colour corrections of the grade and colour-correct effects, on RGBA rows of floats as they come.
#pragma once

#include <array>

namespace Kelvo {

using Channels = std::array<double, 4>;

/// What the grade effect's parameters say, one value per channel (R, G, B, A).
struct GradeParams {
    Channels blackPoint{0, 0, 0, 0};
    Channels whitePoint{1, 1, 1, 1};
    Channels lift{0, 0, 0, 0};
    Channels gain{1, 1, 1, 1};
    Channels multiply{1, 1, 1, 1};
    Channels offset{0, 0, 0, 0};
    Channels gamma{1, 1, 1, 1};
    bool clampBlack = true;
    bool clampWhite = false;
};

/// A channel of the grade: the line that takes the black point to lift and the white point to gain, multiplied and
/// offset, then the gamma curve, then the clamps. A white point equal to the black point makes a step at that point:
/// lift below it, gain from it on (both multiplied and offset).
struct GradeChannel {
    double slope = 1, intercept = 0;
    bool step = false;
    double stepAt = 0, below = 0, above = 1;
    /// 1 / gamma; 1 leaves the values, 0 (a gamma of 0) makes every positive value 1.
    double exponent = 1;
};

struct Grade {
    std::array<GradeChannel, 4> channels;
    bool clampBlack = true, clampWhite = false;

    explicit Grade(const GradeParams& params);
    /// True when every value comes out as it went in.
    bool identity() const;
    double apply(int channel, double value) const;
};

/// out = in + mix * (grade(in) - in), for `n` RGBA pixels. `out` may be `in`.
void gradeRow(const Grade& grade, double mix, const float* in, float* out, int n);

/// One set of corrections of the colour-correct effect, one value per channel (R, G, B).
struct ColorCorrection {
    std::array<double, 3> saturation{1, 1, 1};
    std::array<double, 3> contrast{1, 1, 1};
    std::array<double, 3> gamma{1, 1, 1};
    std::array<double, 3> gain{1, 1, 1};
    std::array<double, 3> offset{0, 0, 0};

    bool identity() const;
    /// In this order: saturation about the Rec. 709 luminance, contrast about 0.18, gamma (positive values only),
    /// gain, offset.
    std::array<double, 3> apply(std::array<double, 3> rgb) const;
};

constexpr double kContrastPivot = 0.18;

/// Rec. 709 luminance.
double luminance(const std::array<double, 3>& rgb);

struct ColorCorrectParams {
    ColorCorrection master, shadows, midtones, highlights;
    /// The shadows weigh 1 at luminance 0 and fall linearly to 0 at `shadowsEnd`; the highlights rise linearly from 0
    /// at `highlightsStart` to 1 at luminance 1; the midtones take what is left.
    double shadowsEnd = 0.09;
    double highlightsStart = 0.5;

    bool identity() const;
};

/// The weights of the shadows, midtones and highlights at a luminance; they sum to 1.
std::array<double, 3> tonalWeights(double luminance, double shadowsEnd, double highlightsStart);

/// Each tonal range corrects the input, the three results are blended by the weights of the input's luminance, and
/// the master set corrects the blend. Alpha is kept. out = in + mix * (corrected - in), for `n` RGBA pixels; `out`
/// may be `in`.
void colorCorrectRow(const ColorCorrectParams& params, double mix, const float* in, float* out, int n);

}  // namespace Kelvo
