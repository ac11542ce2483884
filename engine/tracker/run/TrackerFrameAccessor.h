#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/RectI.h"
#include "libs/tracking/autotrack/FrameAccessor.h"

namespace Ombrix {

/// The frames of one tracking run, as the tracking library reads them: the image on input 0 of the tracker node,
/// rendered through the node graph and turned into one channel of Rec. 709 luminance of the tracked channels
/// (divided by the sum of their weights; a single channel is taken as it is; with none every value is NaN).
///
/// Each frame is rendered once, over the input's whole region of definition, however many tracks and steps read it:
/// the luminance of a frame is kept while the run reads near it and handed out in pieces. Element (row r, column c)
/// of a piece is the pixel at x = region.min.x + c, y = region.min.y + r, rows running upward like the y axis;
/// pixels outside the rendered frame are 0. Coordinates are pixels of the input at the requested level (the caller
/// applies the pixel aspect ratio).
///
/// The input is taken once, when the accessor is made: reconnecting the tracker during a run changes nothing.
/// Made on the caller's thread of a run; GetImage and ReleaseImage run on the run's worker threads, several at once.
class TrackerFrameAccessor : public autotrack::FrameAccessor {
public:
    /// `channels`: red, green, blue tracked. `trackerNode` may be null or have no input: every image then fails.
    TrackerFrameAccessor(const NodePtr& trackerNode, const std::array<bool, 3>& channels);
    ~TrackerFrameAccessor() override;
    TrackerFrameAccessor(const TrackerFrameAccessor&) = delete;
    TrackerFrameAccessor& operator=(const TrackerFrameAccessor&) = delete;

    /// A newly allocated piece of `region` (whole pixels, truncated toward zero; the whole frame when null) of
    /// `frame` at level `downscale`; null, with `*destination` untouched, when the input has no image there (no input,
    /// a failed or aborted render, no overlap with the frame). `mode` and `transform` do not change the result.
    Key GetImage(int clip, int frame, InputMode mode, int downscale, const autotrack::Region* region,
                 const Transform* transform, tracking::Array3D<float>** destination) override;
    /// Frees a piece handed out by GetImage; a key it did not hand out is ignored.
    void ReleaseImage(Key key) override;
    /// Tracks have no mask: a null key.
    Key GetMaskForTrack(int clip, int frame, int track, const autotrack::Region* region,
                        tracking::Array3D<float>* mask) override;
    void ReleaseMask(Key key) override;
    /// False: the size is not known in advance.
    bool GetClipDimensions(int clip, int* width, int* height) override;
    int NumClips() override { return 1; }
    int NumFrames(int clip) override;

    void getEnabledChannels(bool* red, bool* green, bool* blue) const;
    /// The pixel aspect ratio of the input when the accessor was made; 1 without input.
    double getInputPixelAspectRatio() const { return _par; }

    /// Whole pixels of a library region, truncated toward zero.
    static RectI convertLibraryRegionToRectI(const autotrack::Region& region);

    /// How many frames were rendered from the input, and how many pieces are still out. Any thread.
    int getRenderedFramesCount() const { return _renderedFrames.load(); }
    int getImagesInUseCount() const;

private:
    struct FrameLuminance;
    std::shared_ptr<const FrameLuminance> frameLuminance(int frame, int downscale);
    std::shared_ptr<const FrameLuminance> renderFrame(int frame, int downscale);
    /// Tells the error log that a frame's render threw, so that a track that stops there is explained.
    void reportRenderFailure(int frame, const QString& reason) const;

    NodeWPtr _trackerNode;
    NodePtr _input;
    std::array<bool, 3> _channels;
    double _par = 1.;

    mutable std::mutex _cacheMutex;
    std::condition_variable _frameReady;
    /// Frames by (frame, level): rendered or being rendered (null while in progress).
    std::map<std::pair<int, int>, std::shared_ptr<const FrameLuminance>> _frames;
    std::map<std::pair<int, int>, std::uint64_t> _lastUse;
    std::uint64_t _useCounter = 0;
    std::map<void*, std::unique_ptr<tracking::Array3D<float>>> _pieces;
    std::atomic<int> _renderedFrames{0};
};

}  // namespace Ombrix
