#pragma once

#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/RectD.h"
#include "engine/base/geometry/Transform.h"

/// What the transform and corner-pin solves take from the tracks: the size of the input that normalises the fits,
/// the point correspondences of a frame, and the fits themselves. Any thread; they only read parameters.
namespace Ombrix::TrackSolving {

/// The region of definition of the tracker's input at `time` (canonical), or the project's default format when
/// there is no input or its region cannot be computed; the empty rectangle when there is neither.
RectD getInputRoDAtTime(const NodePtr& trackerNode, double time);

/// Fills `x1` and `x2` with one correspondence for each of `tracks` (the caller passes those enabled at `time`) whose
/// centre has a keyframe at exactly `time`, sorted by the track's error there, smallest first.
/// With `jitterPeriod` below 2: x1 = centre at `refTime`, x2 = centre at `time`. From 2 up: x1 = centre at `time`,
/// and x2 = the mean of the centre over the 2 * (jitterPeriod / 2) + 1 frames around it, or with `jitterAdd`
/// 2 * centre - mean. When `centerKnob` is given every position is taken relative to its value at the same time.
void extractSortedPointsFromMarkers(double refTime, double time, const std::vector<TrackMarkerPtr>& tracks,
                                    int jitterPeriod, bool jitterAdd, const KnobDoublePtr& centerKnob,
                                    std::vector<Point>* x1, std::vector<Point>* x2);

// The fits, from x1 onto x2, normalised by the reference size w1 x h1 (pixels), with a noise level of one pixel:
// the M-estimator when `robustModel`, else least squares. `rms` (may be null) receives the fitting error in pixels.
// They throw std::runtime_error when no model is found, and when a result is not finite.

void computeTranslationFromNPoints(bool robustModel, const std::vector<Point>& x1, const std::vector<Point>& x2,
                                   int w1, int h1, Point* translation, double* rms);
/// Rotation in degrees, counter-clockwise, in (-180, 180].
void computeSimilarityFromNPoints(bool robustModel, const std::vector<Point>& x1, const std::vector<Point>& x2,
                                  int w1, int h1, Point* translation, double* rotation, double* scale, double* rms);
void computeHomographyFromNPoints(bool robustModel, const std::vector<Point>& x1, const std::vector<Point>& x2,
                                  int w1, int h1, Transform::Matrix3x3* homography, double* rms);

}  // namespace Ombrix::TrackSolving
