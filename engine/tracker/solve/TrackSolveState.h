#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/Transform.h"

namespace Ombrix {

class SolveJob;
class TrackerParams;

/// The result of one frame of a transform solve.
struct TransformSolveData {
    Point translation;
    /// Degrees, counter-clockwise.
    double rotation = 0.;
    double scale = 0.;
    /// Rotation and scale were solved: two or more correspondences.
    bool hasRotationAndScale = false;
    double time = 0.;
    bool valid = true;
    /// Fitting error in pixels; 0 when not computed.
    double rms = 0.;
};

/// The result of one frame of a corner-pin solve: the map from reference positions to positions at the frame.
struct CornerPinSolveData {
    Transform::Matrix3x3 homography;
    double time = 0.;
    bool valid = true;
    double rms = 0.;
};

/// What one solve works on, fixed when it starts.
struct SolveRequest {
    double refTime = 0.;
    /// The frames to solve: every centre keyframe of every track.
    std::set<double> keyframes;
    int jitterPeriod = 0;
    bool jitterAdd = false;
    bool robustModel = true;
    double maxFittingError = 0.;
    /// Every track of the context when the solve started, enabled or not.
    std::vector<TrackMarkerPtr> tracks;
    /// The size of the tracker's input at the reference frame, in whole pixels.
    int referenceWidth = 0;
    int referenceHeight = 0;
    /// The tracker's `center`, to which the transform solve takes the positions relative.
    KnobDoublePtr center;
};

/// One frame of each solve. Reads the tracks only; any thread.
TransformSolveData computeTransformParamsFromTracksAtTime(const SolveRequest& request, double time);
CornerPinSolveData computeCornerPinParamsFromTracksAtTime(const SolveRequest& request, double time);

/// The solving of one tracker context: turns its tracks into the animation of the tracker's transform (`translate`,
/// `rotate`, `scale`, `center`, `invert`) or corner pin (`to1` ... `to4`), with `fittingError` per frame. Made by the
/// context on first use.
///
/// A solve fits every frame at which a track has a centre keyframe, in parallel on the global pool, then writes the
/// smoothed results as curves, installed with one replacement per dimension. Rotations are unwrapped along the solved
/// frames, outward from the reference frame, before they are smoothed; nothing that is not finite is keyed. From start
/// to end the tracker's change bracket and a progress entry are open and the solver parameters disabled: a SolveJob
/// owns the three and gives them back exactly once, also when a newer solve replaces it; only the newest solve
/// writes its results. A cancel of the progress entry stops the fits at the frames begun and gives the solved
/// parameters back as they were before the solve, with the transform marked out of date.
///
/// Without a GUI the solve is finished when solveTransformParams returns, so that a script reads the results at
/// once. With a GUI the results are written on the main thread when the fits end.
class TrackSolveState : public QObject {
    Q_OBJECT

public:
    /// `writeOnMainThread`: hand the results to the main thread instead of finishing before returning.
    TrackSolveState(const TrackerContextPtr& context, bool writeOnMainThread);
    ~TrackSolveState() override;

    /// Starts a solve of every track of the context. Any thread: the main thread, or the tracking scheduler at the end
    /// of a run. With motion "None" it only resets the solved parameters. The interpreter lock is given up meanwhile,
    /// so that a script may call in holding it.
    void solveTransformParams();

    bool isSolving() const;
    /// Blocks until no solve runs; on the main thread it writes the pending results itself.
    void waitForSolve();

    /// The writing of a solve's results and the end of the solve; exposed for tests. Any thread.
    void computeTransformParamsFromTracksEnd(const SolveRequest& request,
                                             const std::vector<TransformSolveData>& results);
    void computeCornerParamsFromTracksEnd(const SolveRequest& request, const std::vector<CornerPinSolveData>& results);

private Q_SLOTS:
    void onSolveFinished(quint64 generation);

private:
    void resetTransformParamsAnimation(TrackerParams& params);
    void finish(const std::shared_ptr<SolveJob>& job);

    std::weak_ptr<TrackerContext> _context;
    bool _writeOnMainThread;
    /// Held by a solve that finishes before it returns, so that two of them never write at once.
    std::recursive_mutex _syncSolveMutex;
    mutable std::mutex _jobMutex;
    std::shared_ptr<SolveJob> _job;
    std::atomic<quint64> _generationCounter{0};
};

}  // namespace Ombrix
