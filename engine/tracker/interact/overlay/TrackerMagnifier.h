#pragma once

#include <QFutureWatcher>
#include <map>
#include <memory>
#include <random>
#include <utility>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/Point.h"
#include "engine/base/geometry/RectI.h"
#include "engine/tracker/interact/TrackerInteract.h"
#include "engine/tracker/interact/overlay/MarkerPictures.h"

namespace Ombrix {

class EffectInstance;
class OpenGLViewerI;
class OverlaySupport;
class Texture;
struct TrackGeometry;

/// Follows one background render of a track's picture: the image (RGB float, full scale; null when the render
/// failed) and the pixels it was asked for. It announces `finished()` on the main thread.
using MarkerImageWatcher = QFutureWatcher<std::pair<ImagePtr, RectI>>;

/// A keyframe thumbnail being rendered. Ordered by time, then by track, then by the area of the region: two requests
/// for one keyframe of one track whose regions have the same area are the same.
struct KeyframeRenderRequest {
    int time = 0;
    std::weak_ptr<TrackMarker> track;
    RectI roi;

    bool operator<(const KeyframeRenderRequest& other) const;
};

/// The magnification window and keyframe strip of the tracker's overlay. It renders the pictures of the magnified
/// track and of its user keyframes on the global thread pool, turns them into 8-bit sRGB textures of the viewer's
/// OpenGL context on the main thread, and draws them. A picture counts as current while its frame, its region and the
/// hash of the tracker's input are those it was made for; a result whose track, keyframe or request is gone is
/// dropped. Its textures are deleted only with the viewer's context current; without a viewer they are let go
/// without a call to OpenGL. Main thread.
class TrackerMagnifier final : public TrackerMagnifierI {
public:
    /// Null in background mode, where nothing is shown.
    static std::shared_ptr<TrackerMagnifier> create(TrackerNodeInteract& interact);
    /// The interaction must outlive it; it normally owns it.
    explicit TrackerMagnifier(TrackerNodeInteract& interact);
    ~TrackerMagnifier() override;
    TrackerMagnifier(const TrackerMagnifier&) = delete;
    TrackerMagnifier& operator=(const TrackerMagnifier&) = delete;

    // TrackerMagnifierI
    void refreshSelectedMarkerTexture() override;
    void makeMarkerKeyTexture(int time, const TrackMarkerPtr& track) override;
    void removeMarkerKeyTexture(const TrackMarkerPtr& track, int time) override;
    void removeAllMarkerKeyTextures(const TrackMarkerPtr& track) override;
    void onTrackImageRenderingFinished(QObject* watcher) override;
    void onKeyFrameImageRenderingFinished(QObject* watcher) override;
    bool computeSelectedMarkerCanonicalRect(RectD* rect) const override;
    bool isInsideSelectedMarkerTexture(const QPointF& pos) const override;
    bool isNearbySelectedMarkerTextureResizeAnchor(const QPointF& pos) const override;
    int isInsideKeyFrameTexture(double time, const QPointF& pos, const QPointF& viewportPos) const override;

    /// Draws the window and then the strip, unless tracking runs, the viewer plays, or the magnified track is gone or
    /// disabled at `time`. `track` is where the magnified track was drawn; `pixelScale` the canonical size of a
    /// widget pixel. The viewer's context is current.
    void drawSelectedMarkerTexture(const Point& pixelScale, int time, const TrackGeometry& track);
    void drawSelectedMarkerKeyframes(const Point& pixelScale, int time);

    /// The rectangle of the strip's cell that starts at widget x `x` and is `width` widget pixels wide; false when
    /// the texture has no pixels.
    bool computeTextureCanonicalRect(const Texture& texture, int x, int width, RectD* rect) const;
    /// The linear map of a point of `from` into `to`.
    static Point toMagWindowPoint(const Point& p, const RectD& from, const RectD& to) {
        return mapBetweenRects(p, from, to);
    }
    /// The thumbnails that the strip shows at `time`.
    static std::map<int, std::shared_ptr<Texture>> getKeysToRenderForMarker(
        double time, const std::map<int, std::shared_ptr<Texture>>& keys) {
        return keysShownInStrip(time, keys);
    }
    /// An ellipse outline of 40 vertices about (x, y), in the colour times `level` times `a`: a level of 0 draws the
    /// black shadow, 1 the colour.
    static void drawEllipse(double x, double y, double radiusX, double radiusY, int level, double r, double g, double b,
                            double a);

    /// Converts `roi` of `image` (or opaque black without one) into `texture` through the pixel-unpack buffer, with
    /// the input's pixel aspect ratio `par`. False when nothing was uploaded: an empty region, or no overlap with
    /// the image. The viewer's context is current.
    bool convertImageTosRGBOpenGLTexture(const ImagePtr& image, const std::shared_ptr<Texture>& texture,
                                         const RectI& roi, double par);

    /// Deletes the textures and the pixel buffer with `viewport`'s context current, or lets them go without an
    /// OpenGL call when `viewport` is not an OpenGL viewer.
    void releaseGLObjects(OverlaySupport* viewport);

    /// Renders that have not been uploaded yet; the magnified track's counts one.
    std::size_t pendingRenderCount() const;

private:
    struct PendingThumbnail {
        std::shared_ptr<MarkerImageWatcher> watcher;
        MarkerPictureKey key;
    };

    TrackerInteractState& state() const { return _interact.state(); }
    /// The viewport drawing the node's overlay; null when none.
    OverlaySupport* viewport() const;
    OpenGLViewerI* glViewer() const;
    std::shared_ptr<Texture> makeTexture() const;
    std::shared_ptr<MarkerImageWatcher> startRender(const TrackMarkerPtr& track, int time, const RectI& roi,
                                                    void (TrackerNodeInteract::*slot)());
    /// Lets `textures` go: deleted with the viewer's context current, or forgotten without one.
    void releaseTextures(std::vector<std::shared_ptr<Texture>> textures);
    bool isOnlySelected(const TrackMarkerPtr& track) const;
    /// Renders again the thumbnails of `track` made from another state of the input.
    void refreshStaleThumbnails(const TrackMarkerPtr& track);
    void drawPattern(const Point& pixelScale, const RectD& picture, const RectD& cell,
                     const std::array<Point, 4>& corners, const Point& trackPoint, bool withCircle) const;

    TrackerNodeInteract& _interact;
    std::weak_ptr<EffectInstance> _effect;

    std::shared_ptr<MarkerImageWatcher> _magWindowRenderWatcher;
    MarkerPictureKey _magWindowRequest;
    std::weak_ptr<TrackMarker> _magWindowRequestTrack;
    MarkerPictureKey _magWindowKey;
    std::weak_ptr<TrackMarker> _magWindowKeyTrack;
    std::map<KeyframeRenderRequest, PendingThumbnail> _pendingKeyframeRenders;
    /// What each thumbnail of `keyframeTextures` was made from.
    std::map<std::weak_ptr<TrackMarker>, std::map<int, MarkerPictureKey>, std::owner_less<>> _keyframeKeys;
    /// The watcher whose notification is being handled lives until the next one.
    std::shared_ptr<MarkerImageWatcher> _retiredWatcher;
    std::minstd_rand _dither{0x5eed};
};

}  // namespace Ombrix
