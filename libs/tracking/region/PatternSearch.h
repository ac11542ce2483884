#pragma once

// The brute-force start and the correlation check of the region tracker. Internal: it brings in the solver.

#include <cmath>
#include <limits>
#include <vector>

#include "libs/tracking/region/PixelDifferenceCost.h"
#include "libs/tracking/region/Sampling.h"

namespace tracking {

/// The grid that covers the reference quad: one column per whole pixel of the longer of edges 0-1 and 3-2,
/// one row per whole pixel of the longer of edges 1-2 and 3-0.
void PatternSampleCounts(const double* x1, const double* y1, int* sampleCountX, int* sampleCountY);

/// True when (x, y) lies strictly inside the quad, whichever way round its corners run.
bool QuadContainsPoint(const double* quadX, const double* quadY, double x, double y);

/// Twice the signed area of the quad (shoelace); the sign tells the winding.
double QuadDoubleArea(const double* quadX, const double* quadY);

/// True when the finite samples of channel 0 are not all equal; `hasNumbers` tells whether there is any.
/// Samples that are not finite are passed over: the search never picks a position that reads one, and the
/// solve refuses a step that does.
bool ImageHasTexture(const Array3D<float>& image, bool* hasNumbers);

/// Samples the reference pattern into the bounding box of the guessed quad, scores every whole-pixel
/// position of that box in the (unblurred) target by the sum of absolute weighted differences, and moves
/// the corners and the extra points of (x2, y2) by the best offset; the earliest of equal scores wins.
/// False, with (x2, y2) untouched, when no position can be scored or no cell of the box carries weight.
template <typename Warp>
bool ExhaustiveTranslationSearch(const Array3D<float>& referenceWithGradients, const Array3D<float>* referenceMask,
                                 const Array3D<float>& target, int extraPointCount, bool normaliseIntensities,
                                 const double* x1, const double* y1, double* x2, double* y2) {
    double lowX = x2[0], lowY = y2[0], highX = x2[0], highY = y2[0];
    for (int i = 1; i < 4; ++i) {
        lowX = std::min(lowX, x2[i]), highX = std::max(highX, x2[i]);
        lowY = std::min(lowY, y2[i]), highY = std::max(highY, y2[i]);
    }
    const int minX = int(std::floor(lowX)), minY = int(std::floor(lowY));
    const int h = int(std::ceil(highY)) - minY, w = int(std::ceil(highX)) - minX;
    const int rowsToTry = target.Height() - h, columnsToTry = target.Width() - w;
    if (rowsToTry <= 0 || columnsToTry <= 0) return false;

    const Warp inverse(x2, y2, x1, y1);
    std::vector<float> pattern(std::size_t(h) * w), weights(std::size_t(h) * w);
    float weightSum = 0;
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            double u, v;
            inverse.MapPoint(inverse.parameters, double(minX + j), double(minY + i), &u, &v);
            float p = 0, m = 0;
            if (QuadContainsPoint(x1, y1, u, v)) {
                p = BilinearSample(referenceWithGradients, float(v), float(u), 0);
                m = referenceMask ? BilinearSample(*referenceMask, float(v), float(u), 0) : 1.0f;
                if (IsLeftOut(m)) p = m = 0;
            }
            pattern[i * w + j] = p;
            weights[i * w + j] = m;
            weightSum += m;
        }
    }
    if (!(weightSum != 0.0f)) return false;
    if (normaliseIntensities) {
        float patternSum = 0;
        for (std::size_t c = 0; c < pattern.size(); ++c) patternSum += weights[c] * pattern[c];
        const float scale = weightSum / patternSum;
        for (float& p : pattern) p *= scale;
    }

    // The candidates of one row are scored side by side: each keeps its own sum, which grows in the same
    // cell order as a candidate scored alone, and the loop over candidates runs on contiguous values.
    std::vector<float> contiguous;
    const float* values = target.Data();
    int rowStride = target.Stride(0);
    if (target.Stride(1) != 1) {
        contiguous.resize(std::size_t(target.Height()) * target.Width());
        for (int r = 0; r < target.Height(); ++r) {
            for (int k = 0; k < target.Width(); ++k) contiguous[std::size_t(r) * target.Width() + k] = target(r, k, 0);
        }
        values = contiguous.data();
        rowStride = target.Width();
    }
    std::vector<float> scores(columnsToTry), factors(columnsToTry, 1.0f);
    double bestScore = std::numeric_limits<double>::max();
    int bestRow = -1, bestColumn = -1;
    for (int r = 0; r < rowsToTry; ++r) {
        if (normaliseIntensities) {
            std::fill(factors.begin(), factors.end(), 0.0f);
            for (int i = 0; i < h; ++i) {
                for (int j = 0; j < w; ++j) {
                    const float m = weights[i * w + j];
                    const float* t = values + std::ptrdiff_t(r + i) * rowStride + j;
                    for (int k = 0; k < columnsToTry; ++k) factors[k] += m * t[k];
                }
            }
            for (float& f : factors) f = float(double(weightSum) / f);
        }
        std::fill(scores.begin(), scores.end(), 0.0f);
        for (int i = 0; i < h; ++i) {
            for (int j = 0; j < w; ++j) {
                const float p = pattern[i * w + j], m = weights[i * w + j];
                const float* t = values + std::ptrdiff_t(r + i) * rowStride + j;
                if (normaliseIntensities) {
                    for (int k = 0; k < columnsToTry; ++k) scores[k] += std::fabs((p - t[k] * factors[k]) * m);
                } else {
                    for (int k = 0; k < columnsToTry; ++k) scores[k] += std::fabs((p - t[k]) * m);
                }
            }
        }
        for (int k = 0; k < columnsToTry; ++k) {
            if (double(scores[k]) < bestScore) bestScore = scores[k], bestRow = r, bestColumn = k;
        }
    }
    if (bestRow < 0 || bestColumn < 0) return false;
    const double dx = bestColumn - minX, dy = bestRow - minY;
    for (int i = 0; i < 4 + extraPointCount; ++i) x2[i] += dx, y2[i] += dy;
    return true;
}

/// The weighted correlation (-1 ... 1) of the reference samples with the target seen through the model with
/// these parameters. 1 when both sides are flat; 0 when only one is, or when the value is not a number.
template <typename Warp>
double PatternCorrelation(const PixelDifferenceCostFunctor<Warp>& cost, const double* parameters) {
    const bool masked = cost.options.referenceMask != nullptr;
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, total = 0;
    for (int row = 0; row < cost.sampleCountY; ++row) {
        for (int col = 0; col < cost.sampleCountX; ++col) {
            const float m = masked ? cost.maskSamples(row, col, 0) : 1.0f;
            if (masked && IsLeftOut(m)) continue;
            double xw, yw;
            cost.warp.MapPoint(parameters, double(cost.samplePositions(row, col, 0)),
                               double(cost.samplePositions(row, col, 1)), &xw, &yw);
            double a = cost.referenceSamples(row, col, 0);
            double b = BilinearSample(cost.targetWithGradients, float(yw), float(xw), 0);
            if (masked) a *= m, b *= m;
            total += m;
            sa += a, sb += b, saa += a * a, sbb += b * b, sab += a * b;
        }
    }
    const double t = 1.0 / total, meanA = sa * t, meanB = sb * t;
    const double varA = saa * t - meanA * meanA, varB = sbb * t - meanB * meanB;
    const double cov = sab * t - meanA * meanB;
    if (!(std::isfinite(varA) && std::isfinite(varB) && std::isfinite(cov))) return 0.0;
    // Flat: no spread beyond rounding of the mean square.
    const bool flatA = !(varA > 1e-10 * saa * t), flatB = !(varB > 1e-10 * sbb * t);
    if (flatA || flatB) return flatA && flatB ? 1.0 : 0.0;
    const double correlation = cov / std::sqrt(varA * varB);
    return std::isfinite(correlation) ? correlation : 0.0;
}

}  // namespace tracking
