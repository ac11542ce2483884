/*
 * Renders the picture of the magnified track and thumbnails of its keyframes on a thread pool,
 * uploads them as OpenGL textures, and draws them as a window with a strip of cells beside it. A
 * refresh compares a picture key with the one shown and the one pending, and starts a render only
 * when neither matches. The finish handlers take the result, make the viewer's context current,
 * upload, and record the key only after a successful upload. Textures and pixel buffer live in the
 * interact's state, while the keys and watchers here tell what those textures hold, so both must
 * be changed together.
 */
#include "engine/tracker/interact/overlay/TrackerMagnifier.h"

#include <QCoreApplication>
#include <QFutureInterface>
#include <algorithm>
#include <climits>
#include <cmath>
#include <list>
#include <set>

#include "engine/app/AppManager.h"
#include "engine/base/gl/OpenGL.h"
#include "engine/base/gl/Texture.h"
#include "engine/base/threading/HandOver.h"
#include "engine/base/threading/ParallelFor.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/tracker/interact/overlay/TrackerHandles.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/node/TrackerNode.h"
#include "engine/tracker/node/TrackerNodeKnobs.h"
#include "engine/viewer/OpenGLViewerI.h"
#include "engine/viewer/ViewerInstance.h"

namespace Ombrix {

namespace {

using MarkerImageResult = std::pair<ImagePtr, RectI>;

// Gives 1 when there is no application object, so sizes derived from it stay unscaled.
double dpiFactor() {
    return appPTR ? appPTR->getLogicalDPIXRATIO() : 1.;
}

// The conversion works in place, here on the by-value parameters, so the caller's numbers stay
// untouched.
Point canonicalOf(const OverlaySupport& viewport, double x, double y) {
    viewport.toCanonicalCoordinates(&x, &y);
    return {x, y};
}

Point widgetOf(const OverlaySupport& viewport, double x, double y) {
    viewport.toWidgetCoordinates(&x, &y);
    return {x, y};
}

std::string translated(const char* text) {
    return QCoreApplication::translate("TrackerNode", text).toStdString();
}

void vertex(const Point& p) {
    glVertex2d(p.x, p.y);
}

// Adds to the current projection without saving it, so a caller has to undo it with the opposite
// shift. It leaves the modelview matrix selected, which drawEllipse relies on when it pushes and
// translates.
void shiftProjection(double dx, double dy) {
    glMatrixMode(GL_PROJECTION);
    glTranslated(dx, dy, 0);
    glMatrixMode(GL_MODELVIEW);
}

void smoothBlendedLines() {
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

/// A quad of the whole of `texture` over `rect`, the texture coordinates of its corners given by `coordinate`.
template <typename Coordinate>
void drawTexturedQuad(const Texture& texture, const RectD& rect, Coordinate coordinate) {
    // White leaves the texture's colours unchanged where texturing multiplies them by the current
    // colour, which would otherwise be left over from earlier drawing.
    glColor4f(1, 1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture.getTexID());
    glBegin(GL_POLYGON);
    // The corners run around the perimeter, as a polygon needs; swapping two of them would make
    // the outline cross itself.
    const std::pair<Point, Point> corners[] = {{{0, 0}, {rect.x1, rect.y1}},
                                               {{0, 1}, {rect.x1, rect.y2}},
                                               {{1, 1}, {rect.x2, rect.y2}},
                                               {{1, 0}, {rect.x2, rect.y1}}};
    for (const auto& [unit, at] : corners) {
        const Point tex = coordinate(unit);
        glTexCoord2d(tex.x, tex.y);
        vertex(at);
    }
    glEnd();
    // Texturing is switched off again because the outlines and points drawn next are meant to have
    // plain colours.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

void drawRectOutline(const RectD& rect) {
    glBegin(GL_LINE_LOOP);
    glVertex2d(rect.x1, rect.y1);
    glVertex2d(rect.x1, rect.y2);
    glVertex2d(rect.x2, rect.y2);
    glVertex2d(rect.x2, rect.y1);
    glEnd();
}

void overlayColourOf(const EffectInstancePtr& effect, double* r, double* g, double* b) {
    const NodePtr node = effect ? effect->getNode() : nullptr;
    // Falls back to a light grey when the effect or its node is gone, or when the node has no
    // overlay colour; the outputs are therefore set on every path that the node does not fill
    // itself.
    if (!node || !node->getOverlayColor(r, g, b)) *r = *g = *b = 0.8;
}

}  // namespace

// Orders pending thumbnails by time, then by track, then by the area of the region. Two regions of
// equal area, such as 20 by 10 and 10 by 20, count as the same request, which is why
// makeMarkerKeyTexture also compares the picture keys.
bool KeyframeRenderRequest::operator<(const KeyframeRenderRequest& other) const {
    if (time != other.time) return time < other.time;
    // By owner, which stays put when the track goes: keys never move inside the map.
    if (track.owner_before(other.track)) return true;
    if (other.track.owner_before(track)) return false;
    // Each side is turned into a double before multiplying, so the product of two large sides does
    // not overflow an int.
    const auto area = [](const RectI& r) { return double(r.x2 - r.x1) * double(r.y2 - r.y1); };
    return area(roi) < area(other.roi);
}

// Returns null in background mode or without an application, so callers must be ready to have no
// magnifier.
std::shared_ptr<TrackerMagnifier> TrackerMagnifier::create(TrackerNodeInteract& interact) {
    if (!appPTR || appPTR->isBackground()) return nullptr;
    return std::make_shared<TrackerMagnifier>(interact);
}

TrackerMagnifier::TrackerMagnifier(TrackerNodeInteract& interact) : _interact(interact) {
    const std::shared_ptr<TrackerNode> node = interact.getNode();
    if (node) _effect = std::static_pointer_cast<EffectInstance>(node);
}

TrackerMagnifier::~TrackerMagnifier() {
    // When the effect has already gone, the viewport is null and the textures are told to forget
    // their GL objects instead of being deleted in a context.
    releaseGLObjects(viewport());
}

// Asked anew at each use and not stored, since the effect is held weakly and its current viewport
// can differ between calls. Null once the effect is gone.
OverlaySupport* TrackerMagnifier::viewport() const {
    const EffectInstancePtr effect = _effect.lock();
    return effect ? effect->getCurrentViewportForOverlays() : nullptr;
}

// Null both when there is no viewport and when the viewport is not an OpenGL viewer; callers treat
// the two alike.
OpenGLViewerI* TrackerMagnifier::glViewer() const {
    return dynamic_cast<OpenGLViewerI*>(viewport());
}

std::shared_ptr<Texture> TrackerMagnifier::makeTexture() const {
    int format, internalFormat, type;
    Texture::getRecommendedTexParametersForRGBAByteTexture(&format, &internalFormat, &type);
    return std::make_shared<Texture>(GL_TEXTURE_2D, GL_LINEAR, GL_NEAREST, GL_CLAMP_TO_EDGE, Texture::eDataTypeByte,
                                     format, internalFormat, type);
}

// Counts the pending thumbnails plus at most one for the window: three thumbnails and a running
// window render give 4.
std::size_t TrackerMagnifier::pendingRenderCount() const {
    return _pendingKeyframeRenders.size() + (_magWindowRenderWatcher ? 1 : 0);
}

// ---- Renders

std::shared_ptr<MarkerImageWatcher> TrackerMagnifier::startRender(const TrackMarkerPtr& track, int time,
                                                                  const RectI& roi,
                                                                  void (TrackerNodeInteract::*slot)()) {
    auto watcher = std::make_shared<MarkerImageWatcher>();
    // Connected before the future is set, so a render that ends at once cannot finish before
    // anyone listens.
    QObject::connect(watcher.get(), &QFutureWatcherBase::finished, &_interact, slot);
    QFutureInterface<MarkerImageResult> promise;
    promise.reportStarted();
    watcher->setFuture(promise.future());
    // The task holds the track for its whole run; a watcher let go of meanwhile receives nothing. The result goes back
    // through the future's store, under Qt's lock: the watcher's address marks that hand-over, and is never followed.
    const void* const resultToken = watcher.get();
    // The task captures neither the magnifier nor the interact, so it can outlive both. It is
    // mutable because it reports through its own copy of the promise and moves the track out at
    // the end.
    startOnThreadPool([promise, track, time, roi, resultToken]() mutable {
        // If the render throws, this value is what gets reported: no image, with the requested
        // region. The handlers thus see a null image and not a missing result.
        MarkerImageResult result{nullptr, roi};
        try {
            result = track->getMarkerImage(time, roi);
        } catch (const std::exception&) {
            // No picture; the next refresh tries again.
        }
        promise.reportResult(result);
        // Must come after the result is stored and before the finish is reported, because the
        // finish handler calls receiveHandOver on the same address before it reads the result.
        sendHandOver(resultToken);
        promise.reportFinished();
        // A track lives on the main thread and ends there, also when this task held it last.
        QMetaObject::invokeMethod(QCoreApplication::instance(), handOver([last = std::move(track)] {}),
                                  Qt::QueuedConnection);
    });
    return watcher;
}

// Brings the window up to date with the magnified track at the current time. It does nothing when
// the shown picture or the pending render already has the wanted key; otherwise it starts a render
// and leaves the old texture in place until the result arrives.
void TrackerMagnifier::refreshSelectedMarkerTexture() {
    TrackerInteractState& s = state();
    const TrackMarkerPtr track = s.magnifiedTrack.lock();
    const EffectInstancePtr effect = _effect.lock();
    // The window shows no other track's picture: it waits for the magnified track's own.
    if (track && _magWindowKeyTrack.lock() != track) s.magWindowVisible = false;
    if (s.trackingInProgress || !track || !effect) return;
    const int time = static_cast<int>(effect->getCurrentTime());
    const MarkerPictureKey key = currentMarkerPictureKey(*track, time);
    // An empty region gives nothing to render, so neither the window nor the thumbnails are asked
    // for.
    if (key.roi.isNull()) return;
    // Done before the early returns below, so thumbnails are refreshed even when the window's own
    // picture is still current.
    refreshStaleThumbnails(track);
    // The track is compared as well as the key, so a picture of another track with an equal key is
    // not taken for this one's.
    if (s.magWindowTexture && key == _magWindowKey && _magWindowKeyTrack.lock() == track) {
        s.magWindowVisible = isOnlySelected(track);
        return;
    }
    if (_magWindowRenderWatcher && key == _magWindowRequest && _magWindowRequestTrack.lock() == track) return;
    s.magWindowImage.reset();
    _magWindowRequest = key;
    _magWindowRequestTrack = track;
    // Assigning the new watcher lets go of the previous one, so a render overtaken by this request
    // no longer reaches the window.
    _magWindowRenderWatcher = startRender(track, time, key.roi, &TrackerNodeInteract::onTrackImageRenderingFinished);
}

// Asks for the thumbnail of one keyframe. It skips the render when the thumbnail shown, or one
// already on its way, has the same key, so it may be called repeatedly.
void TrackerMagnifier::makeMarkerKeyTexture(int time, const TrackMarkerPtr& track) {
    if (!track) return;
    const MarkerPictureKey key = currentMarkerPictureKey(*track, time);
    if (key.roi.isNull()) return;
    const auto known = _keyframeKeys.find(track);
    if (known != _keyframeKeys.end()) {
        const auto shown = known->second.find(time);
        if (shown != known->second.end() && shown->second == key) return;
    }
    const KeyframeRenderRequest request{time, track, key.roi};
    const auto pending = _pendingKeyframeRenders.find(request);
    if (pending != _pendingKeyframeRenders.end() && pending->second.key == key) return;
    // A pending request with the same time, track and area but another key is replaced here: its
    // watcher goes, and its late result is no longer delivered.
    _pendingKeyframeRenders[request] = {
        startRender(track, time, key.roi, &TrackerNodeInteract::onKeyFrameImageRenderingFinished), key};
}

// Renders again the thumbnails whose input hash differs from the track's present one. A track
// without recorded thumbnails is left alone, so this renews pictures but does not add keyframes.
void TrackerMagnifier::refreshStaleThumbnails(const TrackMarkerPtr& track) {
    const auto known = _keyframeKeys.find(track);
    if (known == _keyframeKeys.end()) return;
    const std::uint64_t hash = markerInputHash(*track);
    std::vector<int> stale;
    for (const auto& [time, key] : known->second) {
        if (key.inputHash != hash) stale.push_back(time);
    }
    for (int time : stale) makeMarkerKeyTexture(time, track);
}

void TrackerMagnifier::onTrackImageRenderingFinished(QObject* watcher) {
    // Ignores a finish signal from a watcher that a newer request has replaced.
    if (!_magWindowRenderWatcher || watcher != _magWindowRenderWatcher.get()) return;
    // The watcher is the sender of the signal being handled, so it is parked here and not
    // destroyed during its own emission. Moving it also empties the pending slot, so after any
    // return below the next refresh can ask again.
    _retiredWatcher = std::move(_magWindowRenderWatcher);
    // Pairs with the task's sendHandOver on the same address and has to come before the result is
    // read.
    receiveHandOver(_retiredWatcher.get());
    const auto future = _retiredWatcher->future();
    if (future.resultCount() == 0) return;
    const auto [image, roi] = future.result();
    TrackerInteractState& s = state();
    const TrackMarkerPtr track = _magWindowRequestTrack.lock();
    // A track that is gone, or no longer magnified, keeps its result from the window.
    if (!track || track != s.magnifiedTrack.lock()) return;
    const EffectInstancePtr effect = _effect.lock();
    if (!image) {
        // The input gives no picture now (it fails, or lies outside the search window): the window shows none
        // rather than an older one, and the next refresh, at a time change or an edit, asks again.
        if (s.magWindowTexture) {
            releaseTextures({std::move(s.magWindowTexture)});
            // Clearing the key along with the texture keeps the two in step.
            _magWindowKey = {};
            if (effect && effect->getApp()) effect->redrawOverlayInteract();
        }
        return;
    }
    OpenGLViewerI* viewer = glViewer();
    // Without a GL viewer the result is dropped and the key stays as it was, so a later refresh
    // does not mistake this picture for a shown one.
    if (!viewer) return;
    // Creating the texture and uploading to it both need the viewer's context to be current.
    viewer->makeOpenGLcontextCurrent();
    // The window shows while its track is the only one selected, also when the selection changed during the render.
    s.magWindowVisible = isOnlySelected(track);
    if (!s.magWindowTexture) s.magWindowTexture = makeTexture();
    s.magWindowTextureTime = _magWindowRequest.time;
    s.magWindowTextureRoI = roi;
    s.magWindowImage = image;
    // The key is recorded only after a successful upload. If the image does not overlap the
    // region, the old key stays and the next refresh renders again.
    if (convertImageTosRGBOpenGLTexture(image, s.magWindowTexture, roi, markerInputPixelAspectRatio(*track))) {
        _magWindowKey = _magWindowRequest;
        _magWindowKeyTrack = track;
    }
    if (effect && effect->getApp()) effect->redrawOverlayInteract();
}

bool TrackerMagnifier::isOnlySelected(const TrackMarkerPtr& track) const {
    const TrackerContextPtr context = _interact.getContext();
    if (!context) return false;
    std::list<TrackMarkerPtr> selected;
    context->getSelectedMarkers(&selected);
    return selected.size() == 1 && selected.front() == track;
}

void TrackerMagnifier::onKeyFrameImageRenderingFinished(QObject* watcher) {
    // Searches by watcher address, since the signal does not carry the request. A replaced watcher
    // is not found, and its result is ignored.
    const auto found = std::find_if(_pendingKeyframeRenders.begin(), _pendingKeyframeRenders.end(),
                                    [watcher](const auto& entry) { return entry.second.watcher.get() == watcher; });
    if (found == _pendingKeyframeRenders.end()) return;
    // Request and key are copied out because erasing the entry destroys both.
    const KeyframeRenderRequest request = found->first;
    const MarkerPictureKey key = found->second.key;
    _retiredWatcher = std::move(found->second.watcher);
    _pendingKeyframeRenders.erase(found);

    receiveHandOver(_retiredWatcher.get());
    const auto future = _retiredWatcher->future();
    if (future.resultCount() == 0) return;
    const auto [image, roi] = future.result();
    const TrackMarkerPtr track = request.track.lock();
    // A thumbnail of a track or of a keyframe that is gone is not shown.
    if (!image || roi.isNull() || !track || !track->isUserKeyframe(request.time)) return;
    OpenGLViewerI* viewer = glViewer();
    if (!viewer) return;
    viewer->makeOpenGLcontextCurrent();
    // Each thumbnail gets a new texture, unlike the window, which reuses its own. A failed upload
    // therefore leaves the previous thumbnail untouched.
    const std::shared_ptr<Texture> texture = makeTexture();
    if (!convertImageTosRGBOpenGLTexture(image, texture, roi, markerInputPixelAspectRatio(*track))) return;
    // The thumbnail it replaces goes while the context is current.
    state().keyframeTextures[track][request.time] = texture;
    _keyframeKeys[track][request.time] = key;
    const EffectInstancePtr effect = _effect.lock();
    if (effect && effect->getApp()) effect->redrawOverlayInteract();
}

// ---- Uploads and release

bool TrackerMagnifier::convertImageTosRGBOpenGLTexture(const ImagePtr& image, const std::shared_ptr<Texture>& texture,
                                                       const RectI& roi, double par) {
    const RectI region = markerUploadRegion(image.get(), roi);
    if (region.isNull() || !texture) return false;
    // The caller's unpack buffer binding is remembered and put back at the end; while ours is
    // bound, other uploads would read from it.
    GLint previous = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &previous);
    TrackerInteractState& s = state();
    if (s.pixelBufferId == 0) glGenBuffers(1, &s.pixelBufferId);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, s.pixelBufferId);
    const std::size_t words = static_cast<std::size_t>(region.width()) * static_cast<std::size_t>(region.height());
    // Four bytes per pixel: a region of 100 by 50 needs 5000 words, or 20000 bytes. Passing no
    // data gives the buffer new storage, so the driver need not wait for an earlier upload to
    // finish with the old one.
    glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(words * 4), nullptr, GL_DYNAMIC_DRAW);
    if (auto* mapped = static_cast<std::uint32_t*>(glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY))) {
        convertToSRGBWords(image.get(), region, _dither, mapped);
        // The buffer has to be unmapped before the upload below, as OpenGL may not read from it
        // while it is mapped.
        glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    }
    // With an unpack buffer bound, OpenGL takes a null data pointer as offset zero in that buffer,
    // so the pixels come from the words just written.
    texture->fillOrAllocateTexture(TextureRect(region.x1, region.y1, region.x2, region.y2, 1, par), RectI(), false,
                                   nullptr);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(previous));
    return true;
}

// Lets go of textures with the viewer's context current, which deleting a GL object requires. Null
// entries are dropped first, so a list of nothing but nulls does not switch the context.
void TrackerMagnifier::releaseTextures(std::vector<std::shared_ptr<Texture>> textures) {
    textures.erase(std::remove(textures.begin(), textures.end(), nullptr), textures.end());
    if (textures.empty()) return;
    if (OpenGLViewerI* viewer = glViewer()) {
        viewer->makeOpenGLcontextCurrent();
    } else {
        // With no viewer there is no context to make current, so the textures are told to forget
        // their GL objects before they are destroyed.
        for (const auto& texture : textures) texture->forgetGLObject();
    }
    textures.clear();
}

// Removes one thumbnail together with its key; a key left behind would make makeMarkerKeyTexture
// believe the thumbnail is still shown. A render already running is not stopped, but its result is
// dropped if the keyframe is gone by then.
void TrackerMagnifier::removeMarkerKeyTexture(const TrackMarkerPtr& track, int time) {
    auto& textures = state().keyframeTextures;
    const auto entry = textures.find(track);
    if (entry == textures.end()) return;
    const auto found = entry->second.find(time);
    if (found == entry->second.end()) return;
    std::shared_ptr<Texture> texture = std::move(found->second);
    entry->second.erase(found);
    const auto keys = _keyframeKeys.find(track);
    if (keys != _keyframeKeys.end()) keys->second.erase(time);
    releaseTextures({std::move(texture)});
}

void TrackerMagnifier::removeAllMarkerKeyTextures(const TrackMarkerPtr& track) {
    auto& textures = state().keyframeTextures;
    const auto entry = textures.find(track);
    if (entry == textures.end()) return;
    // Gathered into one list so that the context is made current once for the whole batch.
    std::vector<std::shared_ptr<Texture>> gone;
    for (auto& [time, texture] : entry->second) gone.push_back(std::move(texture));
    entry->second.clear();
    const auto keys = _keyframeKeys.find(track);
    if (keys != _keyframeKeys.end()) keys->second.clear();
    releaseTextures(std::move(gone));
}

// Empties the state's textures and buffer for the viewport passed in, which need not be the
// current one. The keys are cleared as well, so later requests render afresh and do not count the
// released pictures as shown.
void TrackerMagnifier::releaseGLObjects(OverlaySupport* viewport) {
    TrackerInteractState& s = state();
    std::vector<std::shared_ptr<Texture>> textures{std::move(s.magWindowTexture)};
    for (auto& [track, byTime] : s.keyframeTextures) {
        for (auto& [time, texture] : byTime) textures.push_back(std::move(texture));
        byTime.clear();
    }
    textures.erase(std::remove(textures.begin(), textures.end(), nullptr), textures.end());
    if (auto* viewer = dynamic_cast<OpenGLViewerI*>(viewport)) {
        // The context is switched only when there is something to delete in it.
        if (!textures.empty() || s.pixelBufferId != 0) viewer->makeOpenGLcontextCurrent();
        if (s.pixelBufferId != 0) glDeleteBuffers(1, &s.pixelBufferId);
    } else {
        for (const auto& texture : textures) texture->forgetGLObject();
    }
    textures.clear();
    // Zero makes the next upload create a new buffer, whichever branch ran above.
    s.pixelBufferId = 0;
    s.magWindowVisible = false;
    _magWindowKey = {};
    _keyframeKeys.clear();
}

// ---- Geometry and hit tests

bool TrackerMagnifier::computeSelectedMarkerCanonicalRect(RectD* rect) const {
    const TrackerInteractState& s = state();
    const OverlaySupport* vp = viewport();
    const TrackerNodeKnobs* knobs = _interact.knobs();
    const KnobIntPtr size = knobs ? knobs->magWindowSize.lock() : nullptr;
    if (!s.magWindowTexture || !vp || !size) return false;
    return magWindowCanonicalRect(*vp, size->getValue(), s.magWindowTexture->getTextureRect(), rect);
}

bool TrackerMagnifier::isInsideSelectedMarkerTexture(const QPointF& pos) const {
    RectD window;
    const OverlaySupport* vp = viewport();
    return vp && computeSelectedMarkerCanonicalRect(&window) && isInsideRect(*vp, window, {pos.x(), pos.y()});
}

bool TrackerMagnifier::isNearbySelectedMarkerTextureResizeAnchor(const QPointF& pos) const {
    RectD window;
    const OverlaySupport* vp = viewport();
    return vp && computeSelectedMarkerCanonicalRect(&window) &&
           isNearbyResizeAnchor(*vp, window, {pos.x(), pos.y()}, magWindowAnchorTolerance(dpiFactor()));
}

// Finds the thumbnail under the pointer and returns its keyframe time, or INT_MAX for none. The
// position is needed twice: canonical for the vertical tests, and in widget pixels for the cell
// index, because cells have a fixed width in widget pixels.
int TrackerMagnifier::isInsideKeyFrameTexture(double time, const QPointF& pos, const QPointF& viewportPos) const {
    const TrackerInteractState& s = state();
    const OverlaySupport* vp = viewport();
    RectD window;
    if (!s.magWindowVisible || !vp || !computeSelectedMarkerCanonicalRect(&window)) return INT_MAX;
    // A quick rejection: the strip starts at the window's right edge, so a pointer to the left of
    // it, or above or below the window, hits no thumbnail.
    if (pos.y() < window.y1 || pos.y() > window.y2 || pos.x() < window.x2) return INT_MAX;
    const TrackMarkerPtr track = s.magnifiedTrack.lock();
    if (!track) return INT_MAX;
    const auto textures = s.keyframeTextures.find(track);
    if (textures == s.keyframeTextures.end()) return INT_MAX;
    const int left = static_cast<int>(widgetOf(*vp, window.x2, window.y2).x);
    const int cell = stripCellWidth(dpiFactor());
    if (cell <= 0) return INT_MAX;
    // With the strip starting at 200 and cells of 50, a pointer at 310 gives 2.2 and so cell 2.
    // Rounding down matters just left of the strip: 190 gives -1, which is rejected, where
    // truncation would give cell 0.
    const double index = std::floor((viewportPos.x() - left) / cell);
    const auto shown = getKeysToRenderForMarker(time, textures->second);
    // Compared as a double before the conversion, so an index far out of range is rejected before
    // it is cast to an integer.
    if (index < 0 || index >= static_cast<double>(shown.size())) return INT_MAX;
    const auto thumbnail = std::next(shown.begin(), static_cast<std::ptrdiff_t>(index));
    RectD rect;
    if (!thumbnail->second ||
        !computeTextureCanonicalRect(*thumbnail->second, left + static_cast<int>(index) * cell, cell, &rect)) {
        return INT_MAX;
    }
    // The cell's own height is tested too, since a thumbnail can be lower than the window. The
    // bottom edge counts as inside, the top edge does not.
    return pos.y() >= rect.y1 && pos.y() < rect.y2 ? thumbnail->first : INT_MAX;
}

// ---- Drawing

void TrackerMagnifier::drawEllipse(double x, double y, double radiusX, double radiusY, int level, double r, double g,
                                   double b, double a) {
    // The level scales the colour: 0 gives black for the shadow pass, 1 the colour itself. The
    // alpha is multiplied into the colour because glColor3d sets an opaque one.
    glColor3d(r * level * a, g * level * a, b * level * a);
    glPushMatrix();
    glTranslated(x, y, 0);
    glBegin(GL_LINE_LOOP);
    // Forty points, 9 degrees apart; the line loop joins the last to the first.
    for (int i = 0; i < 40; ++i) {
        const double angle = i * 2. * M_PI / 40.;
        glVertex2d(radiusX * std::cos(angle), radiusY * std::sin(angle));
    }
    glEnd();
    glPopMatrix();
}

// Both the hit test and the drawing of the strip get their cells here, with x and width in widget
// pixels, so the two use the same cell geometry.
bool TrackerMagnifier::computeTextureCanonicalRect(const Texture& texture, int x, int width, RectD* rect) const {
    const OverlaySupport* vp = viewport();
    return vp && stripCellCanonicalRect(*vp, texture.getTextureRect(), x, width, rect);
}

// Draws the pattern outline and the track point twice, a black shadow and then light grey on top.
// The corners are mapped from the picture into the cell here, but the track point must already be
// in cell coordinates.
void TrackerMagnifier::drawPattern(const Point& pixelScale, const RectD& picture, const RectD& cell,
                                   const std::array<Point, 4>& corners, const Point& trackPoint,
                                   bool withCircle) const {
    const TrackerInteractState& s = state();
    const bool scaling = s.pointerState == eTrackerMouseStateScalingMagWindow;
    const bool circle = withCircle && (scaling || s.hoverHandle == eTrackerHoverMagWindowScaleHint);
    const Point pen{s.lastPenPosition.x(), s.lastPenPosition.y()};
    // The radius is the distance from the track point to the pen, so the circle passes through the
    // pen and follows it.
    const double radius = std::hypot(pen.x - trackPoint.x, pen.y - trackPoint.y);
    const auto shape = [&] {
        glBegin(GL_LINE_LOOP);
        for (const Point& corner : corners) vertex(toMagWindowPoint(corner, picture, cell));
        glEnd();
        glBegin(GL_POINTS);
        vertex(trackPoint);
        glEnd();
    };
    shiftProjection(pixelScale.x / 256, -pixelScale.y / 256);
    glColor4d(0, 0, 0, 1);
    shape();
    if (circle) drawEllipse(trackPoint.x, trackPoint.y, radius, radius, 0, 0, 0, 0, 1);
    // Undoes the shadow's shift exactly. Without it the projection would drift a little further
    // with every pattern drawn.
    shiftProjection(-pixelScale.x / 256, pixelScale.y / 256);
    glColor4d(0.8, 0.8, 0.8, 1);
    shape();
    // During the scaling drag the blue part drops to 0, which turns the circle from grey to
    // yellow.
    if (circle) drawEllipse(trackPoint.x, trackPoint.y, radius, radius, 1, 0.8, 0.8, scaling ? 0. : 0.8, 1);
}

void TrackerMagnifier::drawSelectedMarkerTexture(const Point& pixelScale, int time, const TrackGeometry& track) {
    const TrackerInteractState& s = state();
    const TrackMarkerPtr magnified = s.magnifiedTrack.lock();
    OverlaySupport* vp = viewport();
    if (s.trackingInProgress || !magnified || !s.magWindowTexture || !vp || !magnified->isEnabled(time)) return;
    // Nothing is drawn during a sequential render, such as playback.
    if (ViewerInstance* viewer = vp->getInternalViewerNode()) {
        const RenderEnginePtr engine = viewer->getRenderEngine();
        if (engine && engine->isDoingSequentialRender()) return;
    }
    RectD window;
    if (!computeSelectedMarkerCanonicalRect(&window)) return;
    double r, g, b;
    overlayColourOf(_effect.lock(), &r, &g, &b);

    const RectD picture = textureCanonicalRect(s.magWindowTexture->getTextureRect());
    // Maps the track point into the unit square, which makes it a texture coordinate that the zoom
    // can be applied around.
    const Point trackUV = toMagWindowPoint(track.offsetPoint, picture, RectD(0, 0, 1, 1));
    const double zoom = s.magWindowZoomX;
    // The zoom changes the texture coordinates only; the window keeps its size on screen.
    drawTexturedQuad(*s.magWindowTexture, window,
                     [&](const Point& unit) { return zoomTextureCoordinate(unit, trackUV, zoom); });

    smoothBlendedLines();
    glColor4d(1, 1, 1, 0.5);
    glLineWidth(1.5f);
    drawRectOutline(window);
    glColor4d(0.8, 0.8, 0.8, 1);
    glPointSize(5);
    glBegin(GL_POINTS);
    glVertex2d(window.x2, window.y1);
    glEnd();

    const int fontHeight = vp->getWidgetFontHeight();
    const Point labelAt = canonicalOf(*vp, 5, fontHeight + 5);
    vp->renderText(labelAt.x, labelAt.y, magnified->getLabel(), r, g, b, 0);

    drawPattern(pixelScale, picture, window, track.pattern, toMagWindowPoint(track.offsetPoint, picture, window), true);
    drawSelectedMarkerKeyframes(pixelScale, time);
}

// Draws the thumbnails from left to right, starting at the window's size in widget pixels. With a
// size of 200 and cells of 50, the cells begin at 200, 250, 300 and so on.
void TrackerMagnifier::drawSelectedMarkerKeyframes(const Point& pixelScale, int time) {
    const TrackerInteractState& s = state();
    const TrackMarkerPtr track = s.magnifiedTrack.lock();
    OverlaySupport* vp = viewport();
    const TrackerNodeKnobs* knobs = _interact.knobs();
    const KnobIntPtr size = knobs ? knobs->magWindowSize.lock() : nullptr;
    if (!track || !vp || !size || !track->isEnabled(time)) return;
    const auto textures = s.keyframeTextures.find(track);
    if (textures == s.keyframeTextures.end() || textures->second.empty()) return;
    double r, g, b;
    overlayColourOf(_effect.lock(), &r, &g, &b);
    const int fontHeight = vp->getWidgetFontHeight();
    const int cellWidth = stripCellWidth(dpiFactor());

    const auto shown = getKeysToRenderForMarker(time, textures->second);
    // The border colour depends on a cell's place among all the keys shown, so the whole list is
    // built before the first cell is drawn.
    std::vector<int> keys;
    for (const auto& entry : shown) keys.push_back(entry.first);
    int x = size->getValue();
    std::size_t index = 0;
    for (const auto& [key, texture] : shown) {
        // Counted before the skip below, so that the index still matches the list of keys after a
        // thumbnail that cannot be drawn.
        const std::size_t at = index++;
        RectD cell;
        if (!texture || texture->getTextureRect().height() <= 0 ||
            !computeTextureCanonicalRect(*texture, x, cellWidth, &cell)) {
            continue;
        }
        drawTexturedQuad(*texture, cell, [](const Point& unit) { return unit; });

        const Point labelAt = canonicalOf(*vp, x + 5, fontHeight + 5);
        vp->renderText(labelAt.x, labelAt.y, track->getLabel(), r, g, b, 0);
        // The label's height comes from the cell's canonical lower edge, turned into widget pixels
        // so that it can be combined with the 5 pixel inset, and then converted back.
        const Point frameAt = canonicalOf(*vp, x + 5, widgetOf(*vp, cell.x1, cell.y1).y);
        vp->renderText(frameAt.x, frameAt.y, translated("Frame") + " " + std::to_string(key), r, g, b, 0);

        smoothBlendedLines();
        const Rgba border = stripBorderColour(keys, at, time);
        glColor4f(border[0], border[1], border[2], border[3]);
        glLineWidth(1.5f);
        drawRectOutline(cell);

        // The geometry is read at the keyframe and not at the current time, so the outline fits
        // the picture that was rendered for that keyframe.
        const TrackGeometry then = TrackGeometry::ofTrack(*track, key);
        const RectD picture = textureCanonicalRect(texture->getTextureRect());
        drawPattern(pixelScale, picture, cell, then.pattern, toMagWindowPoint(then.offsetPoint, picture, cell), false);
        x += cellWidth;
    }
}

}  // namespace Ombrix
