/*
 * Renders the tracker's input frame by frame, reduces each frame to one float channel and hands
 * copies of regions to the tracking library. GetImage asks frameLuminance for the frame, which
 * returns a kept one, waits for a thread already rendering it, or calls renderFrame itself. The
 * piece cut from it stays in `_pieces` until ReleaseImage gets its key back. One mutex guards
 * frames, use counters and pieces, and it is not held while a frame renders. A failed render is
 * kept as a frame marked `failed`, so callers get a null key.
 */
#include "engine/tracker/run/TrackerFrameAccessor.h"

#include <cmath>
#include <limits>

#include <QCoreApplication>
#include <QDateTime>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/base/threading/AbortableRenderInfo.h"
#include "engine/base/threading/AbortableThread.h"
#include "engine/effect/EffectInstance.h"
#include "engine/image/Image.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/node/Node.h"
#include "engine/node/graph/GroupRedirection.h"
#include "engine/render/FrameRequest.h"
#include "engine/render/ParallelRenderArgs.h"
#include "engine/base/time/TimeLine.h"

namespace Ombrix {

namespace {

/// Frames kept once no step reads them: the reference frames of the tracks and the last frames visited.
constexpr std::size_t kKeptFrames = 8;

/// Rec. 709 weights of the tracked channels, divided by their sum; one channel is taken as it is.
struct ChannelWeights {
    float red = 0.f, green = 0.f, blue = 0.f, factor = 1.f;
    bool none = false;
};

// The factor is one over the sum of the weights in use, so a grey pixel keeps its value whichever
// channels are tracked. Red and green sum to 0.9278, and 1 / 0.9278 is about 1.0778: a pixel of
// 0.5 in both gives 0.4639 * 1.0778 = 0.5.
ChannelWeights weightsFor(const std::array<bool, 3>& channels) {
    const bool r = channels[0], g = channels[1], b = channels[2];
    ChannelWeights w;
    if (r && g && b) return {0.2126f, 0.7152f, 0.0722f, 1.f, false};
    if (r && g) return {0.2126f, 0.7152f, 0.f, 1.0778185f, false};
    if (r && b) return {0.2126f, 0.f, 0.0722f, 3.511236f, false};
    if (g && b) return {0.f, 0.7152f, 0.0722f, 1.2700025f, false};
    if (r) return {1.f, 0.f, 0.f, 1.f, false};
    if (g) return {0.f, 1.f, 0.f, 1.f, false};
    if (b) return {0.f, 0.f, 1.f, 1.f, false};
    w.none = true;
    return w;
}

}  // namespace

/// The luminance of one frame at one level, over the pixels that the input rendered; `failed` when it has none.
struct TrackerFrameAccessor::FrameLuminance {
    RectI bounds;
    std::vector<float> values;
    // True from the start, so a default-constructed object stands for a failed frame; renderFrame
    // clears it once every value is written.
    bool failed = true;

    float at(int x, int y) const {
        return values[std::size_t(y - bounds.y1) * std::size_t(bounds.width()) + std::size_t(x - bounds.x1)];
    }
};

TrackerFrameAccessor::TrackerFrameAccessor(const NodePtr& trackerNode, const std::array<bool, 3>& channels)
    : _trackerNode(trackerNode), _channels(channels) {
    if (!trackerNode) return;
    if (const NodePtr input = trackerNode->getInput(0)) _input = resolveInputRedirection(input, ConnectionCopy::Render);
    if (!_input) return;
    if (const EffectInstancePtr effect = _input->getEffectInstance()) {
        const double par = effect->getAspectRatio(-1);
        // An unusable ratio leaves `_par` at 1, because marker positions are divided by it.
        if (std::isfinite(par) && par > 0.) _par = par;
    }
}

TrackerFrameAccessor::~TrackerFrameAccessor() = default;

RectI TrackerFrameAccessor::convertLibraryRegionToRectI(const autotrack::Region& region) {
    const auto whole = [](float v) {
        // Truncated toward zero, saturating far out.
        const double t = std::trunc(double(v));
        // Both tests are negated so that they also catch NaN, which ends up as the smallest int.
        // Clamping comes before the cast, since casting an out-of-range double to int is
        // undefined. Within range, 2.7 gives 2 and -2.7 gives -2.
        if (!(t > double(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
        if (!(t < double(std::numeric_limits<int>::max()))) return std::numeric_limits<int>::max();
        return int(t);
    };
    return {whole(region.min.x()), whole(region.min.y()), whole(region.max.x()), whole(region.max.y())};
}

void TrackerFrameAccessor::getEnabledChannels(bool* red, bool* green, bool* blue) const {
    *red = _channels[0];
    *green = _channels[1];
    *blue = _channels[2];
}

int TrackerFrameAccessor::getImagesInUseCount() const {
    const std::lock_guard<std::mutex> guard(_cacheMutex);
    return int(_pieces.size());
}

autotrack::FrameAccessor::Key TrackerFrameAccessor::GetImage(int /*clip*/, int frame, InputMode /*mode*/,
                                                             int downscale, const autotrack::Region* region,
                                                             const Transform* /*transform*/,
                                                             tracking::Array3D<float>** destination) {
    // The level is checked here because renderFrame converts it to unsigned, where a negative one
    // would turn into a huge level.
    if (!destination || downscale < 0 || downscale > 31) return nullptr;
    const std::shared_ptr<const FrameLuminance> luminance = frameLuminance(frame, downscale);
    if (!luminance || luminance->failed) return nullptr;
    const RectI roi = region ? convertLibraryRegionToRectI(*region) : luminance->bounds;
    const RectI overlap = roi.intersected(luminance->bounds);
    if (overlap.isNull()) return nullptr;
    // The library measures positions from the corner it asked for: the piece starts there, 0 where the frame ends.
    auto piece = std::make_unique<tracking::Array3D<float>>(roi.height(), roi.width(), 1);
    piece->Fill(0.f);
    // Copies the overlap row by row, offset by where it lies in the piece. With a region starting
    // at x = 10 and a frame starting at x = 12, columns 0 and 1 stay 0 and the copy starts at
    // column 2. No lock is needed: `luminance` keeps the frame alive even if another thread drops
    // it from the cache.
    for (int y = overlap.y1; y < overlap.y2; ++y) {
        float* row = &(*piece)(y - roi.y1, overlap.x1 - roi.x1);
        const float* source = &luminance->values[std::size_t(y - luminance->bounds.y1) * luminance->bounds.width() +
                                                 std::size_t(overlap.x1 - luminance->bounds.x1)];
        std::copy(source, source + overlap.width(), row);
    }
    // The address is taken before the move because it is both the map key and the key returned to
    // the library.
    tracking::Array3D<float>* image = piece.get();
    {
        const std::lock_guard<std::mutex> guard(_cacheMutex);
        _pieces.emplace(image, std::move(piece));
    }
    *destination = image;
    return image;
}

void TrackerFrameAccessor::ReleaseImage(Key key) {
    // Declared before the guard, so it is destroyed after it: the array's memory is freed once the
    // mutex is unlocked.
    std::unique_ptr<tracking::Array3D<float>> released;
    const std::lock_guard<std::mutex> guard(_cacheMutex);
    const auto it = _pieces.find(key);
    if (it == _pieces.end()) return;
    released = std::move(it->second);
    _pieces.erase(it);
}

autotrack::FrameAccessor::Key TrackerFrameAccessor::GetMaskForTrack(int /*clip*/, int /*frame*/, int /*track*/,
                                                                    const autotrack::Region* /*region*/,
                                                                    tracking::Array3D<float>* /*mask*/) {
    return nullptr;
}

void TrackerFrameAccessor::ReleaseMask(Key /*key*/) {}

bool TrackerFrameAccessor::GetClipDimensions(int /*clip*/, int* /*width*/, int* /*height*/) {
    return false;
}

int TrackerFrameAccessor::NumFrames(int /*clip*/) {
    return 0;
}

void TrackerFrameAccessor::reportRenderFailure(int frame, const QString& reason) const {
    // The accessor holds the node weakly, so it may be gone by now; the entry is then logged under
    // an empty label.
    const NodePtr trackerNode = _trackerNode.lock();
    QString message = QCoreApplication::translate("TrackerFrameAccessor", "Frame %1 could not be rendered for tracking")
                          .arg(frame);
    if (!reason.isEmpty()) message += QString::fromUtf8(": ") + reason;
    appPTR->writeToErrorLog_mt_safe(
        QString::fromStdString(trackerNode ? trackerNode->getLabel_mt_safe() : std::string()),
        QDateTime::currentDateTime(), message);
}

std::shared_ptr<const TrackerFrameAccessor::FrameLuminance> TrackerFrameAccessor::frameLuminance(int frame,
                                                                                                 int downscale) {
    // An entry in `_frames` has three states: absent (this thread renders it), null (another
    // thread is rendering it) and set (ready, possibly failed). The lookup is repeated after each
    // wake-up, because the wake-up may concern another frame, or the frame may have been dropped
    // again in the meantime.
    const std::pair<int, int> key(frame, downscale);
    std::unique_lock<std::mutex> lock(_cacheMutex);
    for (;;) {
        const auto it = _frames.find(key);
        if (it == _frames.end()) break;
        if (it->second) {
            _lastUse[key] = ++_useCounter;
            return it->second;
        }
        // Another step renders this frame: wait for it rather than render it again.
        _frameReady.wait(lock);
    }
    // The null entry goes in before the mutex is released, so a second thread asking for the same
    // frame waits. Releasing it during the render lets other frames be read or rendered at the
    // same time.
    _frames.emplace(key, nullptr);
    lock.unlock();

    std::shared_ptr<const FrameLuminance> rendered;
    try {
        rendered = renderFrame(frame, downscale);
    } catch (const std::exception& error) {
        // The tracks lose their feature at this frame; the log says why.
        reportRenderFailure(frame, QString::fromUtf8(error.what()));
        rendered.reset();
    } catch (...) {
        reportRenderFailure(frame, QString());
        rendered.reset();
    }
    // A failure must be stored as an object too. A null left in the map would read as still in
    // progress and keep the waiting threads waiting; the failed record also saves rendering the
    // frame again while it is kept.
    if (!rendered) rendered = std::make_shared<FrameLuminance>();

    lock.lock();
    _frames[key] = rendered;
    _lastUse[key] = ++_useCounter;
    // Frames in progress count towards the size but have no entry in `_lastUse`, so they cannot be
    // chosen. With eight frames kept, the end of a ninth render drops the one with the smallest
    // use counter.
    while (_frames.size() > kKeptFrames) {
        // The least recently read frame that is not being rendered goes; pieces handed out are copies.
        auto oldest = _lastUse.end();
        for (auto use = _lastUse.begin(); use != _lastUse.end(); ++use) {
            if (use->first != key && (oldest == _lastUse.end() || use->second < oldest->second)) oldest = use;
        }
        // When the other entries are all still rendering, nothing can go and the map stays above
        // its limit until a later render ends.
        if (oldest == _lastUse.end()) break;
        _frames.erase(oldest->first);
        _lastUse.erase(oldest);
    }
    lock.unlock();
    // One condition variable serves every frame, so all waiters are woken and each looks for its
    // own key.
    _frameReady.notify_all();
    return rendered;
}

std::shared_ptr<const TrackerFrameAccessor::FrameLuminance> TrackerFrameAccessor::renderFrame(int frame,
                                                                                              int downscale) {
    const NodePtr trackerNode = _trackerNode.lock();
    if (!trackerNode || !_input) return nullptr;
    const EffectInstancePtr effect = _input->getEffectInstance();
    const EffectInstancePtr trackerEffect = trackerNode->getEffectInstance();
    const AppInstancePtr app = trackerNode->getApp();
    if (!effect || !app) return nullptr;

    RenderRoIArgs args;
    args.time = args.callerRenderTime = frame;
    args.view = ViewIdx(0);
    args.mipMapLevel = unsigned(downscale);
    const double scale = Image::getScaleFromMipMapLevel(args.mipMapLevel);
    // An empty region of definition counts as a failure, as there would be no pixels to read.
    if (effect->getRegionOfDefinition_public(_input->getHashValue(), frame, RenderScale(scale), args.view,
                                             &args.preComputedRoD) == eStatusFailed ||
        args.preComputedRoD.isNull()) {
        return nullptr;
    }
    args.preComputedRoD.toPixelEnclosing(args.mipMapLevel, _par, &args.roi);
    args.requestedPlanes.push_back(ImagePlaneDesc::getRGBComponents());
    args.bitDepth = eImageBitDepthFloat;
    args.returnStorage = eStorageModeMemory;
    args.caller = trackerEffect.get();

    // A tracking render is never aborted half way: a step needs its pixels.
    const auto abortInfo = std::make_shared<AbortableRenderInfo>(false, 0);
    AbortableThread::current().setAbortInfo(true, abortInfo, trackerEffect);
    const TimeLinePtr timeline = app->getTimeLine();
    ParallelRenderArgsSetter setter(frame, args.view, /*isUserInteraction*/ true, /*isSequential*/ false, abortInfo,
                                    _input, /*textureIndex*/ 0, timeline.get(), /*activeRotoPaintNode*/ nullptr,
                                    /*isAnalysis*/ true, /*draftMode*/ false, /*stats*/ nullptr);
    FrameRequestMap requests;
    if (EffectInstance::computeRequestPass(frame, args.view, args.mipMapLevel, args.preComputedRoD, _input,
                                           requests) == eStatusFailed) {
        return nullptr;
    }
    // The request pass has filled `requests` for this region; the setter receives them before
    // renderRoI runs.
    setter.updateNodesRequest(requests);
    PlaneImagesMap planes;
    if (effect->renderRoI(args, &planes) != eRenderRoIResultOk || planes.empty() || !planes.begin()->second) {
        return nullptr;
    }
    // Counted as soon as a plane arrives, so a frame rejected below for its depth or bounds is
    // included.
    ++_renderedFrames;

    const ImagePtr source = planes.begin()->second;
    // The rows are read through a float pointer below, so any other depth is refused although
    // float was requested.
    if (source->getBitDepth() != eImageBitDepthFloat) return nullptr;
    const Image::ReadAccess access(source.get());
    // The image may cover more or less than the requested region; the values kept are those inside
    // both.
    const RectI bounds = args.roi.intersected(source->getBounds());
    if (bounds.isNull()) return nullptr;

    auto luminance = std::make_shared<FrameLuminance>();
    luminance->bounds = bounds;
    luminance->values.resize(std::size_t(bounds.width()) * std::size_t(bounds.height()));
    const ChannelWeights w = weightsFor(_channels);
    const int components = source->getComponentsCount();
    float* out = luminance->values.data();
    for (int y = bounds.y1; y < bounds.y2; ++y) {
        const float* pixel = reinterpret_cast<const float*>(access.pixelAt(bounds.x1, y));
        // A row without pixels becomes 0. With no channel tracked the whole frame becomes NaN
        // instead, whether or not the row has pixels.
        if (!pixel || w.none) {
            std::fill(out, out + bounds.width(), w.none ? std::numeric_limits<float>::quiet_NaN() : 0.f);
            out += bounds.width();
            continue;
        }
        for (int x = bounds.x1; x < bounds.x2; ++x, pixel += components) {
            const float r = pixel[0];
            // Missing components repeat the first one: a one-component pixel of 0.5 reads as (0.5,
            // 0.5, 0.5) and gives 0.5 for any choice of tracked channels.
            const float g = components > 1 ? pixel[1] : r;
            const float b = components > 2 ? pixel[2] : r;
            *out++ = (w.red * r + w.green * g + w.blue * b) * w.factor;
        }
    }
    luminance->failed = false;
    return luminance;
}

}  // namespace Ombrix
