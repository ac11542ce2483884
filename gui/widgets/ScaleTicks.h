#pragma once

#include <QString>
#include <vector>

namespace Ombrix {

/// Graduations of a linear scale from xmin to xmax drawn over rangePixels pixels.

/// The smallest power of ten at least as wide as tickMaxPixels pixels of the scale: the step before halving.
double ticks_size_10(double xmin, double xmax, double rangePixels, double tickMaxPixels);
/// The tick step: the power of ten at least as wide as tickMaxPixels pixels, halved when half of it still is
/// (`halfTick` then true).
void ticks_size(double xmin, double xmax, double rangePixels, double tickMaxPixels, double* tickSize, bool* halfTick);
/// The index range [m1, m2] of the ticks, at positions i × tickSize + offset.
void ticks_bounds(double xmin, double xmax, double tickSize, bool halfTick, int tickMax, double* offset, int* m1,
                  int* m2);
/// For each index from m1, the multiple of the tick step that it stands for (1, 5, 10, 50... or 1, 2, 10, 20...).
void ticks_fill(bool halfTick, int tickMax, int m1, int m2, std::vector<int>* ticks);
/// The opacity of a tick of `value` between the sizes min (transparent) and max (opaque).
double ticks_alpha(double min, double max, double value);

/// One graduation of a scale: where it stands, the step of the coarsest grid that it belongs to (its size), and its
/// opacity.
struct Graduation {
    double value;
    double size;
    double alpha;
};

/// The graduations of a scale from xmin to xmax (xmin < xmax) drawn over rangePixels pixels, in order: the finest
/// are at least minStepPixels apart and transparent, those opaqueStepPixels apart and more are opaque. The finest
/// step is at least minStep (1 for a scale of whole numbers, 0 for any).
std::vector<Graduation> scaleGraduations(double xmin, double xmax, double rangePixels, double minStepPixels,
                                         double opaqueStepPixels, double minStep = 0);

/// The opacity of the label of a graduation of `size` on that scale, `labelPixels` wide: 0 when the graduations of
/// its size are at most roomPixels apart or the label does not fit between two of them, 1 when it fits with
/// roomPixels to spare, and in between.
double graduationLabelAlpha(double size, double xmin, double xmax, double rangePixels, double labelPixels,
                            double roomPixels);

/// A time as a scale of frames writes it: six significant digits, and at least every digit of its whole frames,
/// which a shorter form would turn into a power of ten past a million.
QString timeLabel(double time);
/// The value of a graduation of `size` as a scale writes it: six significant digits, and more where its whole
/// digits and the decimals of a step below one need them, so that neighbouring graduations never read alike.
QString graduationLabel(double value, double size);

}  // namespace Ombrix
