#include "engine/tracker/solve/TrackSolveState.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <future>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/base/threading/HandOver.h"
#include "engine/base/threading/MainThread.h"
#include "engine/base/threading/ParallelFor.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/python/PythonGILLocker.h"
#include "engine/tracker/estimation/SampleWindow.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/params/TrackerParams.h"
#include "engine/tracker/solve/TrackPointSamples.h"

namespace Ombrix {

using Estimation::averageSampleWindow;

namespace {

constexpr ValueChangedReasonEnum kReason = eValueChangedReasonOmbrixInternalEdited;

/// With a GUI, the progress entry hears of a solve at least this often, so that a cancel there is seen soon.
constexpr std::chrono::milliseconds kReportInterval(200);

bool finite(const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

template <typename K>
int valueOf(const std::shared_ptr<K>& knob, int dimension = 0, int fallback = 0) {
    return knob ? int(knob->getValue(dimension)) : fallback;
}

/// A knob whose value changes are held back while the curves are installed, then reported once per dimension.
class BlockedKnobs {
public:
    explicit BlockedKnobs(std::vector<KnobIPtr> knobs) : _knobs(std::move(knobs)) {
        for (const KnobIPtr& knob : _knobs) {
            if (knob) knob->blockValueChanges();
        }
    }
    ~BlockedKnobs() { release(0.); }
    void release(double time) {
        for (const KnobIPtr& knob : _knobs) {
            if (!knob) continue;
            knob->unblockValueChanges();
            for (int d = 0; d < knob->getDimension(); ++d) knob->evaluateValueChange(d, time, ViewSpec(0), kReason);
        }
        _knobs.clear();
    }

private:
    std::vector<KnobIPtr> _knobs;
};

void install(const KnobIPtr& knob, int dimension, const Curve& curve) {
    if (knob && dimension < knob->getDimension()) knob->cloneCurve(ViewSpec::all(), dimension, curve);
}

void addKey(Curve* curve, double time, double value) {
    if (std::isfinite(value)) curve->addKeyFrame(KeyFrame(time, value, 0., 0., eKeyframeTypeSmooth));
}

/// The four points carried by a homography; false when one of them goes to infinity.
bool carryCorners(const Transform::Matrix3x3& h, const std::array<Point, 4>& from, std::array<Point, 4>* to) {
    for (int k = 0; k < 4; ++k) {
        const Transform::Point3D p = Transform::matApply(h, {from[k].x, from[k].y, 1.});
        if (!(std::abs(p.z) > 1e-12)) return false;
        (*to)[k] = {p.x / p.z, p.y / p.z};
        if (!finite((*to)[k])) return false;
    }
    return true;
}

struct CornerSample {
    std::array<Point, 4> points{};
    CornerSample& operator+=(const CornerSample& o) {
        for (int k = 0; k < 4; ++k) points[k].x += o.points[k].x, points[k].y += o.points[k].y;
        return *this;
    }
    CornerSample& operator*=(double f) {
        for (Point& p : points) p.x *= f, p.y *= f;
        return *this;
    }
};

struct PointSample {
    Point p;
    PointSample& operator+=(const PointSample& o) {
        p.x += o.p.x, p.y += o.p.y;
        return *this;
    }
    PointSample& operator*=(double f) {
        p.x *= f, p.y *= f;
        return *this;
    }
};

/// The index of the result at the reference frame, or of the nearest one to it.
template <typename Result>
std::size_t referenceIndex(const std::vector<Result>& results, double refTime) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (std::abs(results[i].time - refTime) < std::abs(results[best].time - refTime)) best = i;
    }
    return best;
}

/// The parameters that a solve resets or writes before its results, each with a copy of no holder that keeps its
/// values, keys and expressions as they were.
using SavedKnobs = std::vector<std::pair<KnobIPtr, KnobIPtr>>;

SavedKnobs saveSolvedParams(const TrackerParams& params) {
    std::vector<KnobIPtr> knobs;
    for (int i = 0; i < 4; ++i) {
        knobs.push_back(params.toPoint(i));
        knobs.push_back(params.enablePoint(i));
    }
    for (const KnobIPtr& knob : {KnobIPtr(params.center()), KnobIPtr(params.translate()), KnobIPtr(params.scale()),
                                 KnobIPtr(params.rotate()), KnobIPtr(params.invert())}) {
        knobs.push_back(knob);
    }
    SavedKnobs saved;
    for (const KnobIPtr& knob : knobs) {
        if (!knob) continue;
        KnobIPtr copy = KnobFactory::createKnob(knob->typeName(), nullptr, knob->getName(), knob->getDimension());
        if (!copy) continue;
        copy->clone(knob);
        saved.emplace_back(knob, std::move(copy));
    }
    return saved;
}

void restoreSolvedParams(const SavedKnobs& saved, double time) {
    std::vector<KnobIPtr> knobs;
    for (const auto& [knob, copy] : saved) knobs.push_back(knob);
    BlockedKnobs blocked(knobs);
    for (const auto& [knob, copy] : saved) knob->clone(copy);
    blocked.release(time);
}

std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// ---- One solve -------------------------------------------------------------------------------------------------

/// What one solve holds open from its start to its end: the tracker's change bracket, the progress entry and the
/// disabled solver parameters. end() gives all three back, once, whoever calls it first: the solve that writes its
/// results, the solve that replaces it, or the destruction of the solver.
class SolveJob {
public:
    SolveJob(const TrackerContextPtr& context, SolveRequest request, int type, quint64 generation)
        : request(std::move(request)), type(type), generation(generation), _context(context) {}
    ~SolveJob() { end(); }
    SolveJob(const SolveJob&) = delete;
    SolveJob& operator=(const SolveJob&) = delete;

    void open() {
        const TrackerContextPtr context = _context.lock();
        const NodePtr node = context ? context->getNode() : nullptr;
        if (!node) return;
        context->params().setSolverParamsEnabled(false);
        _effect = node->getEffectInstance();
        if (_effect) _effect->beginChanges();
        _app = node->getApp();
        _node = node;
        if (_app) {
            _app->progressStart(
                node,
                QCoreApplication::translate("TrackerContext", "Solving for transform parameters...").toStdString(),
                std::string(), true);
        }
        _open = true;
    }

    void end() {
        if (!_open.exchange(false)) return;
        if (const TrackerContextPtr context = _context.lock()) context->params().setSolverParamsEnabled(true);
        if (_app) _app->progressEnd(_node.lock());
        if (_effect) _effect->endChanges(false);
        _effect.reset();
        _app.reset();
    }

    /// A progress entry that answers no more (the user cancelled it) cancels the solve.
    void reportProgress(double fraction) {
        if (_open && _app && !_app->progressUpdate(_node.lock(), fraction)) cancelled = true;
    }

    const SolveRequest request;
    const int type;
    const quint64 generation;
    /// The solved parameters as they were before the first of the solves that this one replaced without writing.
    SavedKnobs before;
    /// No frame is fitted any more, and the end gives `before` back instead of writing results.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> written{false};
    std::atomic<std::int64_t> lastReport{steadyMilliseconds()};
    std::vector<TransformSolveData> transformResults;
    std::vector<CornerPinSolveData> cornerResults;
    std::atomic<int> framesDone{0};
    std::shared_future<void> fits;

private:
    std::weak_ptr<TrackerContext> _context;
    std::weak_ptr<Node> _node;
    EffectInstancePtr _effect;
    AppInstancePtr _app;
    std::atomic<bool> _open{false};
};

// ---- One frame ---------------------------------------------------------------------------------------------------

namespace {

/// Whether three points span the plane rather than lie on one line, also where rounding leaves them a sliver apart:
/// the map fitted to a sliver sends everything off it far away.
bool spanThePlane(const std::vector<Point>& p) {
    const double ux = p[1].x - p[0].x, uy = p[1].y - p[0].y, vx = p[2].x - p[0].x, vy = p[2].y - p[0].y;
    return std::abs(ux * vy - uy * vx) > 1e-9 * (ux * ux + uy * uy + vx * vx + vy * vy);
}

std::vector<TrackMarkerPtr> enabledAt(const std::vector<TrackMarkerPtr>& tracks, double time) {
    std::vector<TrackMarkerPtr> enabled;
    for (const TrackMarkerPtr& track : tracks) {
        if (track && track->isEnabled(time)) enabled.push_back(track);
    }
    return enabled;
}

}  // namespace

TransformSolveData computeTransformParamsFromTracksAtTime(const SolveRequest& request, double time) {
    TransformSolveData data;
    data.time = time;
    std::vector<Point> x1, x2;
    TrackSolving::extractSortedPointsFromMarkers(request.refTime, time, enabledAt(request.tracks, time),
                                                 request.jitterPeriod, request.jitterAdd, request.center, &x1, &x2);
    if (x1.empty()) {
        data.valid = false;
        return data;
    }
    if (time == request.refTime) {
        data.scale = 1.;
        data.hasRotationAndScale = x1.size() >= 2;
        return data;
    }
    try {
        if (x1.size() == 1) {
            TrackSolving::computeTranslationFromNPoints(request.robustModel, x1, x2, request.referenceWidth,
                                                        request.referenceHeight, &data.translation, nullptr);
        } else {
            data.hasRotationAndScale = true;
            TrackSolving::computeSimilarityFromNPoints(request.robustModel, x1, x2, request.referenceWidth,
                                                       request.referenceHeight, &data.translation, &data.rotation,
                                                       &data.scale, &data.rms);
        }
    } catch (const std::exception&) {
        data.valid = false;
    }
    return data;
}

CornerPinSolveData computeCornerPinParamsFromTracksAtTime(const SolveRequest& request, double time) {
    CornerPinSolveData data;
    data.time = time;
    std::vector<Point> x1, x2;
    TrackSolving::extractSortedPointsFromMarkers(request.refTime, time, enabledAt(request.tracks, time),
                                                 request.jitterPeriod, request.jitterAdd, nullptr, &x1, &x2);
    const auto h = [](const Point& p) { return Transform::Point3D(p.x, p.y, 1.); };
    const std::size_t n = x1.size();
    if (n == 0) {
        data.valid = false;
    } else if (time == request.refTime) {
        data.homography.setIdentity();
    } else if (n == 1) {
        data.homography.setTranslationFromOnePoint(h(x1[0]), h(x2[0]));
    } else if (n == 2) {
        // Coincident tracks fix no rotation or scale: such a frame has no result rather than the identity.
        data.valid = data.homography.setSimilarityFromTwoPoints(h(x1[0]), h(x1[1]), h(x2[0]), h(x2[1]));
    } else if (n == 3) {
        data.valid =
            spanThePlane(x1) && spanThePlane(x2) &&
            data.homography.setAffineFromThreePoints(h(x1[0]), h(x1[1]), h(x1[2]), h(x2[0]), h(x2[1]), h(x2[2]));
    } else {
        try {
            TrackSolving::computeHomographyFromNPoints(request.robustModel, x1, x2, request.referenceWidth,
                                                       request.referenceHeight, &data.homography, &data.rms);
        } catch (const std::exception&) {
            data.valid = false;
        }
    }
    if (data.valid) {
        for (const double entry : data.homography.m) data.valid = data.valid && std::isfinite(entry);
    }
    return data;
}

// ---- The solver --------------------------------------------------------------------------------------------------

TrackSolveState::TrackSolveState(const TrackerContextPtr& context, bool writeOnMainThread)
    : _context(context), _writeOnMainThread(writeOnMainThread) {}

TrackSolveState::~TrackSolveState() {
    std::shared_ptr<SolveJob> job;
    {
        const std::lock_guard<std::mutex> guard(_jobMutex);
        job.swap(_job);
    }
    if (!job) return;
    if (job->fits.valid()) job->fits.wait();
    job->end();
}

bool TrackSolveState::isSolving() const {
    const std::lock_guard<std::mutex> guard(_jobMutex);
    return bool(_job);
}

void TrackSolveState::waitForSolve() {
    for (;;) {
        std::shared_ptr<SolveJob> job;
        {
            const std::lock_guard<std::mutex> guard(_jobMutex);
            job = _job;
        }
        if (!job) return;
        if (job->fits.valid()) job->fits.wait();
        if (isMainThread()) {
            onSolveFinished(job->generation);
        } else {
            QThread::msleep(1);
        }
    }
}

void TrackSolveState::resetTransformParamsAnimation(TrackerParams& params) {
    const auto reset = [](const KnobIPtr& knob, int dimensions) {
        if (!knob) return;
        for (int d = 0; d < std::min(dimensions, knob->getDimension()); ++d) {
            knob->resetToDefaultValueWithoutSecretNessAndEnabledNess(d);
        }
    };
    for (int i = 0; i < 4; ++i) {
        reset(params.toPoint(i), 2);
        reset(params.enablePoint(i), 1);
    }
    reset(params.center(), 2);
    reset(params.translate(), 2);
    reset(params.scale(), 2);
    reset(params.rotate(), 1);
}

void TrackSolveState::solveTransformParams() {
    // A script that changes a solver parameter calls in holding the interpreter lock. The fits on the pool, and a
    // solve that this one waits for, may need it for the tracks' expressions.
    const PythonGILReleaser letExpressionsRun;
    std::unique_lock<std::recursive_mutex> solving(_syncSolveMutex, std::defer_lock);
    if (!_writeOnMainThread) solving.lock();
    const TrackerContextPtr context = _context.lock();
    const NodePtr node = context ? context->getNode() : nullptr;
    if (!node) return;
    TrackerParams& params = context->params();

    // A solve that this one replaces ends now: its bracket, progress entry and disabled parameters are given back,
    // its frames not yet begun are left, and its results are never written.
    std::shared_ptr<SolveJob> replaced;
    {
        const std::lock_guard<std::mutex> guard(_jobMutex);
        replaced.swap(_job);
    }
    if (replaced) {
        replaced->cancelled = true;
        replaced->end();
    }

    params.setTransformOutOfDate(false);
    SolveRequest request;
    context->getAllMarkers(&request.tracks);
    if (request.tracks.empty()) return;
    const int motion = valueOf(params.motionType());
    // What a cancel gives back: the parameters before this solve, or before the one it replaces if that one wrote
    // nothing.
    SavedKnobs before;
    if (motion != eTrackerMotionTypeNone) {
        before = replaced && !replaced->written ? replaced->before : saveSolvedParams(params);
    }
    resetTransformParamsAnimation(params);

    request.refTime = context->getTransformReferenceFrame();
    if (motion == eTrackerMotionTypeRemoveJitter || motion == eTrackerMotionTypeAddJitter) {
        request.jitterPeriod = valueOf(params.jitterPeriod());
        request.jitterAdd = motion == eTrackerMotionTypeAddJitter;
    } else if (motion == eTrackerMotionTypeNone) {
        return;
    }
    for (const TrackMarkerPtr& track : request.tracks) track->getCenterKeyframes(&request.keyframes);
    const int type = valueOf(params.transformType());
    // One region for the whole solve: every frame is normalised by the input at the reference frame.
    const RectD rod = TrackSolving::getInputRoDAtTime(node, request.refTime);
    const auto whole = [](double v) { return std::isfinite(v) && std::abs(v) < 1e9 ? int(v) : 0; };
    request.referenceWidth = whole(rod.x2 - rod.x1);
    request.referenceHeight = whole(rod.y2 - rod.y1);
    request.center = params.center();
    request.robustModel = params.robustModel() ? params.robustModel()->getValue() : true;
    request.maxFittingError = params.fittingErrorWarnAbove() ? params.fittingErrorWarnAbove()->getValue() : 0.;

    const quint64 generation = ++_generationCounter;
    auto job = std::make_shared<SolveJob>(context, std::move(request), type, generation);
    job->before = std::move(before);
    job->open();

    if (const KnobBoolPtr invert = params.invert()) {
        invert->setValue(motion == eTrackerMotionTypeStabilize, ViewSpec::all(), 0, kReason, nullptr);
    }
    Point mean;
    int counted = 0;
    for (const TrackMarkerPtr& track : job->request.tracks) {
        const KnobDoublePtr centre = track->getCenterKnob();
        if (!centre || !track->isEnabled(job->request.refTime)) continue;
        mean.x += centre->getValueAtTime(job->request.refTime, 0);
        mean.y += centre->getValueAtTime(job->request.refTime, 1);
        ++counted;
    }
    if (counted > 0 && job->request.center) {
        job->request.center->setValues(mean.x / counted, mean.y / counted, ViewSpec::all(), kReason);
    }

    {
        const std::lock_guard<std::mutex> guard(_jobMutex);
        _job = job;
    }

    const std::vector<double> frames(job->request.keyframes.begin(), job->request.keyframes.end());
    // With a GUI the progress entry hears of every twentieth of the frames, and at least every few tenths of a
    // second, on the main thread. A cancel there leaves the frames not yet begun unfitted.
    const bool postProgress = _writeOnMainThread;
    const auto fitAll = [this, job, frames, postProgress] {
        const int count = int(frames.size());
        if (job->type == eTrackerTransformNodeCornerPin) {
            job->cornerResults.resize(frames.size());
        } else {
            job->transformResults.resize(frames.size());
        }
        parallelFor(count, [&](int i) {
            if (job->cancelled) return;
            if (job->type == eTrackerTransformNodeCornerPin) {
                job->cornerResults[std::size_t(i)] = computeCornerPinParamsFromTracksAtTime(job->request, frames[i]);
            } else {
                job->transformResults[std::size_t(i)] = computeTransformParamsFromTracksAtTime(job->request, frames[i]);
            }
            const int done = ++job->framesDone;
            const std::int64_t now = steadyMilliseconds();
            std::int64_t last = job->lastReport;
            const bool twentieth = count > 0 && (done * 20 / count) != ((done - 1) * 20 / count);
            const bool late =
                now - last >= kReportInterval.count() && job->lastReport.compare_exchange_strong(last, now);
            if (postProgress && (twentieth || late)) {
                const double fraction = double(done) / count;
                QMetaObject::invokeMethod(
                    this, handOver([job, fraction] { job->reportProgress(fraction); }), Qt::QueuedConnection);
            }
        });
    };

    if (!_writeOnMainThread) {
        // A script reads the results as soon as the call returns: finish here, the fits still in parallel.
        fitAll();
        job->reportProgress(1.);
        finish(job);
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    job->fits = done->get_future().share();
    startOnThreadPool([this, job, done, fitAll] {
        try {
            fitAll();
        } catch (...) {
            job->transformResults.clear();
            job->cornerResults.clear();
        }
        const quint64 generation = job->generation;
        // Posted before the fits count as done: the solver waits for them before it goes, and a solver that has
        // gone drops what was posted to it.
        QMetaObject::invokeMethod(
            this, handOver([this, generation] { onSolveFinished(generation); }), Qt::QueuedConnection);
        done->set_value();
    });
}

void TrackSolveState::onSolveFinished(quint64 generation) {
    std::shared_ptr<SolveJob> job;
    {
        const std::lock_guard<std::mutex> guard(_jobMutex);
        if (!_job || _job->generation != generation) return;
        job = _job;
    }
    finish(job);
}

void TrackSolveState::finish(const std::shared_ptr<SolveJob>& job) {
    {
        const std::lock_guard<std::mutex> guard(_jobMutex);
        if (_job != job) return;
    }
    if (job->cancelled) {
        // A cancelled solve changes nothing: the transform is as before, and out of date.
        restoreSolvedParams(job->before, job->request.refTime);
        if (const TrackerContextPtr context = _context.lock()) context->params().setTransformOutOfDate(true);
    } else {
        job->written = true;
        if (job->type == eTrackerTransformNodeCornerPin) {
            computeCornerParamsFromTracksEnd(job->request, job->cornerResults);
        } else {
            computeTransformParamsFromTracksEnd(job->request, job->transformResults);
        }
    }
    {
        const std::lock_guard<std::mutex> guard(_jobMutex);
        if (_job == job) _job.reset();
    }
    job->end();
}

void TrackSolveState::computeTransformParamsFromTracksEnd(const SolveRequest& request,
                                                          const std::vector<TransformSolveData>& results) {
    const TrackerContextPtr context = _context.lock();
    if (!context) return;
    TrackerParams& params = context->params();

    std::vector<TransformSolveData> valid;
    for (const TransformSolveData& r : results) {
        if (r.valid && finite(r.translation) && std::isfinite(r.rms) &&
            (!r.hasRotationAndScale || (std::isfinite(r.rotation) && std::isfinite(r.scale)))) {
            valid.push_back(r);
        }
    }
    // atan2 jumps by a turn across the half turn: make the rotations continuous along the frames, outward from the
    // reference frame, so that smoothing and interpolation between keys never spin.
    {
        std::vector<double> angles;
        std::vector<std::size_t> owners;
        for (std::size_t i = 0; i < valid.size(); ++i) {
            if (!valid[i].hasRotationAndScale) continue;
            angles.push_back(valid[i].rotation);
            owners.push_back(i);
        }
        if (!angles.empty()) {
            std::size_t reference = 0;
            for (std::size_t k = 0; k < owners.size(); ++k) {
                if (std::abs(valid[owners[k]].time - request.refTime) <
                    std::abs(valid[owners[reference]].time - request.refTime)) {
                    reference = k;
                }
            }
            Estimation::unwrapDegrees(&angles, reference);
            for (std::size_t k = 0; k < owners.size(); ++k) valid[owners[k]].rotation = angles[k];
        }
    }

    const KnobIntPtr smooth = params.smooth();
    const int sT = valueOf(smooth, 0, 1), sR = valueOf(smooth, 1, 1), sS = valueOf(smooth, 2, 1);
    const int hT = sT / 2, hR = sR / 2, hS = sS / 2;

    const KnobDoublePtr translate = params.translate(), scale = params.scale(), rotate = params.rotate();
    const KnobDoublePtr fittingError = params.fittingError();
    BlockedKnobs blocked({translate, scale, rotate, fittingError});

    Curve errorCurve, txCurve, tyCurve, rotationCurve, scaleCurve;
    bool warn = false;
    using Iterator = std::vector<TransformSolveData>::const_iterator;
    const auto translation = [](const TransformSolveData& r) {
        return std::optional<PointSample>(PointSample{r.translation});
    };
    const auto rotation = [](const TransformSolveData& r) {
        return r.hasRotationAndScale ? std::optional<double>(r.rotation) : std::nullopt;
    };
    const auto scaleOf = [](const TransformSolveData& r) {
        return r.hasRotationAndScale ? std::optional<double>(r.scale) : std::nullopt;
    };
    for (Iterator it = valid.begin(); it != valid.end(); ++it) {
        const double t = it->time;
        addKey(&errorCurve, t, it->rms);
        if (!(request.maxFittingError > it->rms)) warn = true;
        if (it->hasRotationAndScale) {
            addKey(&rotationCurve, t,
                   sR < 2 ? it->rotation : averageSampleWindow(valid.cbegin(), valid.cend(), it, hR, rotation));
            addKey(&scaleCurve, t,
                   sS < 2 ? it->scale : averageSampleWindow(valid.cbegin(), valid.cend(), it, hS, scaleOf));
        }
        const Point p =
            sT < 2 ? it->translation : averageSampleWindow(valid.cbegin(), valid.cend(), it, hT, translation).p;
        addKey(&txCurve, t, p.x);
        addKey(&tyCurve, t, p.y);
    }
    if (const KnobStringPtr warning = params.fittingErrorWarning()) warning->setSecret(!warn);
    install(fittingError, 0, errorCurve);
    install(translate, 0, txCurve);
    install(translate, 1, tyCurve);
    install(rotate, 0, rotationCurve);
    install(scale, 0, scaleCurve);
    install(scale, 1, scaleCurve);
    blocked.release(request.refTime);
}

void TrackSolveState::computeCornerParamsFromTracksEnd(const SolveRequest& request,
                                                       const std::vector<CornerPinSolveData>& results) {
    const TrackerContextPtr context = _context.lock();
    if (!context) return;
    TrackerParams& params = context->params();

    const int s = valueOf(params.smoothCornerPin(), 0, 1);
    const int half = s / 2;
    KnobDoublePtr to[4];
    std::array<Point, 4> from{};
    for (int k = 0; k < 4; ++k) {
        to[k] = params.toPoint(k);
        if (const KnobDoublePtr f = params.fromPoint(k)) {
            from[k] = {f->getValueAtTime(request.refTime, 0), f->getValueAtTime(request.refTime, 1)};
        }
    }
    const KnobDoublePtr fittingError = params.fittingError();
    BlockedKnobs blocked({fittingError, to[0], to[1], to[2], to[3]});

    // Each valid frame with its carried corners; a frame whose corners go to infinity has none.
    struct Carried {
        double time, rms;
        CornerSample corners;
    };
    std::vector<Carried> valid;
    for (const CornerPinSolveData& r : results) {
        CornerSample corners;
        if (r.valid && std::isfinite(r.rms) && carryCorners(r.homography, from, &corners.points)) {
            valid.push_back({r.time, r.rms, corners});
        }
    }

    Curve errorCurve, x[4], y[4];
    bool warn = false;
    const auto sample = [](const Carried& c) { return std::optional<CornerSample>(c.corners); };
    for (auto it = valid.cbegin(); it != valid.cend(); ++it) {
        addKey(&errorCurve, it->time, it->rms);
        if (!(request.maxFittingError > it->rms)) warn = true;
        const CornerSample corners =
            s <= 1 ? it->corners : averageSampleWindow(valid.cbegin(), valid.cend(), it, half, sample);
        for (int k = 0; k < 4; ++k) {
            addKey(&x[k], it->time, corners.points[k].x);
            addKey(&y[k], it->time, corners.points[k].y);
        }
    }
    if (s > 1) {
        // The second pass averages the values of the first, coordinate by coordinate over each curve's keys.
        for (Curve* curve : {&x[0], &y[0], &x[1], &y[1], &x[2], &y[2], &x[3], &y[3]}) {
            const KeyFrameSet keys = curve->getKeyFrames_mt_safe();
            const std::vector<KeyFrame> ordered(keys.begin(), keys.end());
            const auto value = [](const KeyFrame& k) { return std::optional<double>(k.getValue()); };
            KeyFrameSet smoothed;
            for (auto it = ordered.cbegin(); it != ordered.cend(); ++it) {
                KeyFrame copy = *it;
                copy.setValue(averageSampleWindow(ordered.cbegin(), ordered.cend(), it, half, value));
                smoothed.insert(copy);
            }
            curve->setKeyframes(smoothed, true);
        }
    }
    if (const KnobStringPtr warning = params.fittingErrorWarning()) warning->setSecret(!warn);
    install(fittingError, 0, errorCurve);
    for (int k = 0; k < 4; ++k) {
        install(to[k], 0, x[k]);
        install(to[k], 1, y[k]);
    }
    blocked.release(request.refTime);
}

// ---- The tracker context's side ------------------------------------------------------------------------------------

namespace {

TrackSolveState& solveStateOf(TrackerContext& context) {
    // Made on first use, which may come from the tracking scheduler as well as from the main thread.
    static std::mutex creation;
    const std::lock_guard<std::mutex> guard(creation);
    std::shared_ptr<TrackSolveState>& state = context.solveState();
    if (!state) {
        const bool hasGui = appPTR && !appPTR->isBackground();
        state = std::make_shared<TrackSolveState>(context.shared_from_this(), hasGui);
        state->moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
    }
    return *state;
}

}  // namespace

void TrackerContext::solveTransformParams() {
    solveStateOf(*this).solveTransformParams();
}

void TrackerContext::solveTransformParamsIfAutomatic() {
    if (params().isTransformAutoGenerationEnabled()) {
        solveTransformParams();
    } else {
        params().setTransformOutOfDate(true);
    }
}

}  // namespace Ombrix
