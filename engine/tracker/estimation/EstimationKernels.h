#pragma once

#include <array>
#include <vector>

#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/Transform.h"

/// The motion models that the tracker fits to matched point sets, and their solvers. Pure functions on plain values;
/// any thread. Unless said otherwise, points are normalised by the model kind (see each kernel's `normalise`), and
/// every model maps a point of the first set onto its match in the second set.
namespace Ombrix::Estimation {

/// x2 = x1 + t.
struct TranslationModel {
    double tx = 0.;
    double ty = 0.;
};

/// x2 = [[q, -p], [p, q]] x1 + t: p = s sin(angle), q = s cos(angle) for scale s.
struct SimilarityModel {
    double tx = 0.;
    double ty = 0.;
    double p = 0.;
    double q = 0.;
};

/// x2 ~ H (x1, 1), defined up to scale: divide what it gives by the third coordinate.
using HomographyModel = Transform::Matrix3x3;

/// Rotation in degrees, and scale, of a similarity.
double similarityRotationDegrees(const SimilarityModel& model);
double similarityScale(const SimilarityModel& model);

// Solvers. Each returns false, leaving `model` as it was, when the points allow no model. `weights` has one entry per
// correspondence; a weight that is not positive takes the correspondence out.

/// Weighted mean displacement.
bool solveTranslation(const std::vector<Point>& x1, const std::vector<Point>& x2, const std::vector<double>& weights,
                      TranslationModel* model);
/// Weighted least-squares similarity; never a mirror image: a reflection gives the nearest proper rotation.
/// Needs two correspondences whose first points do not coincide.
bool solveSimilarity(const std::vector<Point>& x1, const std::vector<Point>& x2, const std::vector<double>& weights,
                     SimilarityModel* model);
/// Weighted linear homography of at least four correspondences, conditioned by moving each set to its weighted
/// centroid and scaling it to a mean distance of sqrt(2). The result's largest absolute entry is 1. Fails on
/// collinear or coincident sets.
bool solveHomographyDLT(const std::vector<Point>& x1, const std::vector<Point>& x2, const std::vector<double>& weights,
                        HomographyModel* model);
/// The exact homography taking each a[i] to b[i]; fails when either quad is degenerate (three points on a line,
/// coincident points). Its scale is that of the construction.
bool homographyFromFourCorrespondences(const std::array<Point, 4>& a, const std::array<Point, 4>& b,
                                       HomographyModel* model);

/// Weighted centroid and weighted mean distance to it; (0, 0) and 0 without points or weight.
void centroidAndMeanDistance(const std::vector<Point>& points, const std::vector<double>& weights, Point* centroid,
                             double* meanDistance);

// Errors: non-negative, in the units of the points.

/// Half the distance between x1 + t and x2.
double translationError(const TranslationModel& model, const Point& x1, const Point& x2);
/// The residual of the forward map, divided by one plus the scale.
double similarityError(const SimilarityModel& model, const Point& x1, const Point& x2);
/// The first-order geometric (Sampson) distance in the joint space of both points, divided by sqrt(2).
double homographyError(const HomographyModel& model, const Point& x1, const Point& x2);
/// The minimum-norm first-order correction (dx, dy, du, dv) that puts the pair onto the homography.
std::array<double, 4> sampsonCorrection(const HomographyModel& model, const Point& x1, const Point& x2);

/// Converts a homography between normalised points (see HomographyKernel) into one between pixels of a w1 x h1
/// reference image. False when the size is not positive.
bool toPixelHomography(const HomographyModel& normalised, int w1, int h1, HomographyModel* pixels);

// The three model kinds, as the robust estimation uses them. Sizes are those of the reference image in pixels and
// must be positive; the estimation refuses others before it normalises anything.

struct TranslationKernel {
    using Model = TranslationModel;
    static constexpr int kMinimumSamples = 1;
    /// Every coordinate times 1 / max(w1, h1).
    static Point normalise(const Point& pixel, int w1, int h1);
    static bool solve(const std::vector<Point>& x1, const std::vector<Point>& x2, const std::vector<double>& weights,
                      Model* model);
    static bool solveMinimal(const std::vector<Point>& x1, const std::vector<Point>& x2, Model* model);
    static double error(const Model& model, const Point& x1, const Point& x2);
    static Model toPixels(const Model& model, int w1, int h1);
};

struct SimilarityKernel {
    using Model = SimilarityModel;
    static constexpr int kMinimumSamples = 2;
    /// As the translation.
    static Point normalise(const Point& pixel, int w1, int h1);
    static bool solve(const std::vector<Point>& x1, const std::vector<Point>& x2, const std::vector<double>& weights,
                      Model* model);
    static bool solveMinimal(const std::vector<Point>& x1, const std::vector<Point>& x2, Model* model);
    static double error(const Model& model, const Point& x1, const Point& x2);
    /// The translation times max(w1, h1); p and q stay.
    static Model toPixels(const Model& model, int w1, int h1);
};

struct HomographyKernel {
    using Model = HomographyModel;
    static constexpr int kMinimumSamples = 4;
    /// (x, y) to (2x/w1 - (w1 - 1)/w1, (h1 - 1)/w1 - 2y/w1): the pixel rectangle from (-0.5, -0.5) to
    /// (w1 - 0.5, h1 - 0.5) onto x from -1 to 1, y from h1/w1 down to -h1/w1. One unit is w1/2 pixels.
    static Point normalise(const Point& pixel, int w1, int h1);
    static bool solve(const std::vector<Point>& x1, const std::vector<Point>& x2, const std::vector<double>& weights,
                      Model* model);
    static bool solveMinimal(const std::vector<Point>& x1, const std::vector<Point>& x2, Model* model);
    static double error(const Model& model, const Point& x1, const Point& x2);
    static Model toPixels(const Model& model, int w1, int h1);
};

}  // namespace Ombrix::Estimation
