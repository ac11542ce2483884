/*
 * Small stateless geometry and image checks for the region tracker; ExhaustiveTranslationSearch
 * uses the inside test to pick the cells that carry weight.
 */
#include "libs/tracking/region/PatternSearch.h"

namespace tracking {

void PatternSampleCounts(const double* x1, const double* y1, int* sampleCountX, int* sampleCountY) {
    // Conversion to int drops the fraction: edges of 10.7 and 9.2 give 10 samples.
    const auto length = [&](int a, int b) { return std::hypot(x1[b] - x1[a], y1[b] - y1[a]); };
    *sampleCountX = int(std::max(length(0, 1), length(2, 3)));
    *sampleCountY = int(std::max(length(1, 2), length(3, 0)));
}

bool QuadContainsPoint(const double* quadX, const double* quadY, double x, double y) {
    int positive = 0, negative = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        const double ex = quadX[j] - quadX[i], ey = quadY[j] - quadY[i];
        // The cross product's sign tells the side of the edge. A point on an edge line gives 0 and
        // counts for neither, so it is outside.
        const double side = ex * (y - quadY[j]) - ey * (x - quadX[j]);
        positive += side > 0;
        negative += side < 0;
    }
    return positive == 4 || negative == 4;
}

double QuadDoubleArea(const double* quadX, const double* quadY) {
    double area = 0;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        // The corners (0,0), (1,0), (1,1), (0,1) add 0, 1, 1 and 0, giving 2.
        area += quadX[i] * quadY[j] - quadX[j] * quadY[i];
    }
    return area;
}

bool ImageHasTexture(const Array3D<float>& image, bool* hasNumbers) {
    bool found = false;
    float low = 0, high = 0;
    for (int y = 0; y < image.Height() && image.Data(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const float v = image(y, x, 0);
            if (!std::isfinite(v)) continue;
            // The first finite sample seeds both bounds, so the initial zeros never count as data.
            if (!found) low = high = v, found = true;
            low = std::min(low, v), high = std::max(high, v);
        }
    }
    *hasNumbers = found;
    return high > low;
}

}  // namespace tracking
