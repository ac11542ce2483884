/*
 * Lets a test drive a ViewerInstance with no window. SetUp makes the viewer node and gives the
 * viewer a raw pointer to the fake widget; show() connects an effect, and showCurrentFrame() asks
 * for a frame and runs the event loop until the widget redraws or loses a texture. During a render
 * the viewer queries the widget's answers, which a lock guards, and the tiles then come back as
 * `uploads`, closed by an entry in `endings`. These records have no lock and belong to the main
 * thread. TearDown stops the engine before it detaches the widget, since render threads may still
 * query it.
 */
#pragma once

// A viewer node in a running engine, shown by a fake widget that records what it is handed.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/viewer/OpenGLViewerI.h"
#include "engine/viewer/ViewerInstance.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {

/// Stands for the GUI's viewer widget. It shows `viewport` (canonical) of each texture and keeps every upload.
/// Render threads ask it questions while the test thread changes its answers, hence the lock.
class FakeViewerWidget final : public OpenGLViewerI {
public:
    // By default the viewport covers the whole 64 x 48 region of a FlatEffect, which at tile size
    // 16 makes 4 x 3 = 12 tiles.
    struct Answers {
        double zoom = 1.;
        ImageBitDepthEnum depth = eImageBitDepthFloat;
        int tileSize = 16;
        RectD viewport{0., 0., 1000., 1000.};
        ViewerCompositingOperatorEnum compositing = eViewerCompositingOperatorNone;
        bool userRoI = false;
        RectD userRegion;
        bool visible = true;
        int first = 1;
        int last = 5;
        /// The tile grid covers the whole viewport, past the image's edges, as a widget whose grid is fixed to the
        /// screen: the tiles outside the image come back empty.
        bool gridPastTheImage = false;
    };

    // `bytes` is a copy, so it can be read whatever becomes of the viewer's buffer after the call.
    struct Upload {
        std::vector<unsigned char> bytes;
        RectI roiRounded;
        RectI roiNotRounded;
        TextureRect tileRect;
        int textureIndex = 0;
        bool isPartialRect = false;
        bool isFirstTile = false;
    };

    struct Ending {
        int textureIndex = 0;
        int time = 0;
        unsigned mipMapLevel = 0;
        double gain = 1.;
        double gamma = 1.;
        double offset = 0.;
        double par = 1.;
        ImageBitDepthEnum depth = eImageBitDepthNone;
        bool isPartialRect = false;
        bool hasImage = false;
        // Transfers since the previous ending, whichever texture they went to.
        std::size_t uploads = 0;
    };

    explicit FakeViewerWidget(TimeLinePtr timeline) : _timeline(std::move(timeline)) {}

    // `change` runs with the lock held and the mutex is not recursive, so it must not call
    // answer() or answers() itself.
    template <typename Change>
    void answer(Change&& change) {
        const std::lock_guard lock(_mutex);
        change(_answers);
    }
    // Returns a copy, so a caller sees one consistent state even if the test changes the answers
    // meanwhile.
    Answers answers() const {
        const std::lock_guard lock(_mutex);
        return _answers;
    }

    // What it was handed, on the main thread.
    std::vector<Upload> uploads;
    std::vector<Ending> endings;
    std::vector<std::pair<int, bool>> disconnections;
    int redraws = 0;
    int colourPickerUpdates = 0;
    int partialTexturesCleared = 0;
    int removals = 0;
    /// The last image handed with each texture.
    std::array<ImagePtr, 2> shownImages;

    // `redraws` keeps counting, as showCurrentFrame compares it with its value at the start and
    // needs no zero. `shownImages` stays too and goes on holding its images alive.
    void forget() {
        uploads.clear();
        endings.clear();
        disconnections.clear();
        colourPickerUpdates = 0;
    }

    /// The shown value of a pixel of a texture, from the latest upload that holds it: floats, or bytes as 0..255
    /// in the order red, green, blue, alpha.
    std::optional<std::array<float, 4>> shown(int textureIndex, int x, int y) const {
        // Newest first, so a tile sent again hides the older upload of the same place.
        for (auto upload = uploads.rbegin(); upload != uploads.rend(); ++upload) {
            const RectI& area = upload->tileRect;
            if (upload->textureIndex != textureIndex || !area.contains(x, y)) continue;
            // Rows follow each other from y1 with no gap: in the tile 16..32 x 0..16, pixel (20,
            // 2) has index 2 * 16 + 4 = 36.
            const std::size_t pixel = std::size_t(y - area.y1) * std::size_t(area.width()) + std::size_t(x - area.x1);
            // Tells the format from the size alone: 4096 bytes for 256 pixels are 16 each, four
            // floats; anything else is read as four bytes.
            const std::size_t pixelBytes = upload->bytes.size() / std::size_t(area.area());
            if (pixelBytes == 16) {
                std::array<float, 4> rgba;
                std::memcpy(rgba.data(), upload->bytes.data() + pixel * 16, 16);
                return rgba;
            }
            // Stored as blue, green, red, alpha, hence the swapped indices.
            const unsigned char* bgra = upload->bytes.data() + pixel * 4;
            return std::array<float, 4>{float(bgra[2]), float(bgra[1]), float(bgra[0]), float(bgra[3])};
        }
        return std::nullopt;
    }

    // OverlaySupport
    void swapOpenGLBuffers() override {}
    void redraw() override { ++redraws; }
    void getViewportSize(double& width, double& height) const override { width = height = 100.; }
    void getPixelScale(double& x, double& y) const override { x = y = 1.; }
    double getScreenPixelRatio() const override { return 1.; }
    void getBackgroundColour(double& r, double& g, double& b) const override { r = g = b = 0.; }
    void saveOpenGLContext() override {}
    void restoreOpenGLContext() override {}
    RectD getViewportRect() const override { return answers().viewport; }
    void getCursorPosition(double& x, double& y) const override { x = y = 0.; }
    void toWidgetCoordinates(double*, double*) const override {}
    void toCanonicalCoordinates(double*, double*) const override {}
    int getWidgetFontHeight() const override { return 10; }
    int getStringWidthForCurrentFont(const std::string& text) const override { return int(text.size()) * 6; }

    // OpenGLViewerI
    bool isViewerUIVisible() const override { return answers().visible; }
    double getZoomFactor() const override { return answers().zoom; }
    void fitImageToFormat() override {}
    bool isClippingImageToFormat() const override { return false; }
    RectI getImageRectangleDisplayed(const RectI& imageRect, double, unsigned) override { return imageRect; }
    // Fills `tiles` and `tilesRounded` in step, row by row: the same index gives a tile clipped to
    // the image and its whole grid square. Returns the grid-aligned rectangle that holds them all.
    RectI getImageRectangleDisplayedRoundedToTileSize(int textureIndex, const RectD& rod, double par, unsigned level,
                                                      std::vector<RectI>* tiles, std::vector<RectI>* tilesRounded,
                                                      int* tileSize, RectI* roiNotRounded) override {
        const Answers now = answers();
        const RectI exact = getExactImageRectangleDisplayed(textureIndex, rod, par, level);
        RectI pixelRoD;
        rod.toPixelEnclosing(level, par, &pixelRoD);
        *tileSize = now.tileSize;
        *roiNotRounded = exact;
        // Nothing visible means no tiles and an empty rectangle; the tile size and the exact
        // rectangle are already set by then.
        if (exact.isNull() || now.tileSize < 1) return {};
        const int s = now.tileSize;
        // Rounds down to a multiple of s for negatives too, where plain division would round
        // towards zero: with s = 16, 40 gives 32, and -40 gives -((40 + 15) / 16) * 16 = -48.
        const auto down = [s](int v) { return v >= 0 ? v / s * s : -((-v + s - 1) / s) * s; };
        RectI covered = exact;
        if (now.gridPastTheImage) now.viewport.toPixelEnclosing(level, par, &covered);
        // The upper edges are exclusive, so the last pixel is rounded and one tile added: x2 = 64
        // gives 48 + 16 = 64, with no extra column, and 65 gives 80.
        const RectI rounded(down(covered.x1), down(covered.y1), down(covered.x2 - 1) + s, down(covered.y2 - 1) + s);
        for (int y = rounded.y1; y < rounded.y2; y += s) {
            for (int x = rounded.x1; x < rounded.x2; x += s) {
                const RectI tile(x, y, x + s, y + s);
                tilesRounded->push_back(tile);
                tiles->push_back(tile.intersected(pixelRoD));
            }
        }
        return rounded;
    }
    RectI getExactImageRectangleDisplayed(int, const RectD& rod, double par, unsigned level) override {
        const Answers now = answers();
        RectD visible;
        if (!rod.intersect(now.viewport, &visible)) return {};
        RectI pixels;
        visible.toPixelEnclosing(level, par, &pixels);
        return pixels;
    }
    ImageBitDepthEnum getBitDepth() const override { return answers().depth; }
    bool isUserRegionOfInterestEnabled() const override { return answers().userRoI; }
    RectD getUserRegionOfInterest() const override { return answers().userRegion; }
    void clearPartialUpdateTextures() override { ++partialTexturesCleared; }
    void transferBufferFromRAMtoGPU(const unsigned char* buffer, std::size_t bytes, const RectI& roiRounded,
                                    const RectI& roiNotRounded, const TextureRect& tileRect, int textureIndex,
                                    bool isPartialRect, bool isFirstTile, std::shared_ptr<Texture>*) override {
        // The vectors have no lock, so an upload from a render thread would race with the test.
        EXPECT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
        uploads.push_back({std::vector<unsigned char>(buffer, buffer + bytes), roiRounded, roiNotRounded, tileRect,
                           textureIndex, isPartialRect, isFirstTile});
        ++_uploadsSinceEnd;
    }
    void endTransferBufferFromRAMToGPU(int textureIndex, const std::shared_ptr<Texture>&, const ImagePtr& image,
                                       int time, const RectD&, double par, ImageBitDepthEnum depth, unsigned level,
                                       ImagePremultiplicationEnum, double gain, double gamma, double offset, int, bool,
                                       const ViewerPoint&, bool isPartialRect) override {
        // The exchange closes the count, so the next ending starts again from zero.
        endings.push_back({textureIndex, time, level, gain, gamma, offset, par, depth, isPartialRect, image != nullptr,
                           std::exchange(_uploadsSinceEnd, 0)});
        // As the GUI's widget, it keeps the last image of each texture for its colour picker.
        if (image && !isPartialRect && textureIndex >= 0 && textureIndex < 2) shownImages[textureIndex] = image;
    }
    void disconnectInputTexture(int textureIndex, bool clearRoD) override {
        disconnections.emplace_back(textureIndex, clearRoD);
    }
    void updateColorPicker(int, int, int) override { ++colourPickerUpdates; }
    bool getTextureColorAt(int, int, double*, double*, double*, double*) override { return false; }
    void makeOpenGLcontextCurrent() override {}
    void removeGUI() override { ++removals; }
    ViewIdx getCurrentView() const override { return ViewIdx(0); }
    int getCurrentlyDisplayedTime() const override { return _timeline->currentFrame(); }
    void getViewerFrameRange(int* first, int* last) const override {
        const Answers now = answers();
        *first = now.first;
        *last = now.last;
    }
    ViewerCompositingOperatorEnum getCompositingOperator() const override { return answers().compositing; }
    void setCompositingOperator(ViewerCompositingOperatorEnum op) override {
        answer([op](Answers& a) { a.compositing = op; });
    }
    TimeLinePtr getTimeline() const override { return _timeline; }
    void clearLastRenderedImage() override { shownImages = {}; }
    void redrawNow() override { ++redraws; }

private:
    // Guards `_answers` only; mutable because the const queries lock it.
    mutable std::mutex _mutex;
    Answers _answers;
    const TimeLinePtr _timeline;
    std::size_t _uploadsSinceEnd = 0;
};

/// "test.Flat": the same colour everywhere in `region`, times the amount. The colour is not part of the node's
/// hash: change it only with a refresh, or to show what a stale tile would hold.
class FlatEffect : public TestEffect {
public:
    explicit FlatEffect(const NodePtr& node) : TestEffect(node, "Flat", 0) {}

    RectD region{0., 0., 64., 48.};
    void setColour(const std::array<float, 4>& rgba) {
        const std::lock_guard lock(_colourMutex);
        _colour = rgba;
    }

    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = region;
        return eStatusOK;
    }

protected:
    // Copies the colour into the shader under the lock, so a render in progress keeps its colour
    // when setColour is called. Alpha is not scaled: an amount of 2 turns 0.2, 0.4, 0.8, 1 into
    // 0.4, 0.8, 1.6, 1.
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override {
        const std::lock_guard lock(_colourMutex);
        return [colour = _colour, amount = amountAt(args.time)](int, int, int c) {
            return c < 3 ? colour[c] * amount : colour[c];
        };
    }

private:
    std::mutex _colourMutex;
    std::array<float, 4> _colour{0.2f, 0.4f, 0.8f, 1.f};
};

class ViewerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        viewerNode = createNode(kPluginIdViewer);
        viewer = effectOf<ViewerInstance>(viewerNode);
        ASSERT_TRUE(viewer);
        widget = std::make_unique<FakeViewerWidget>(app()->getTimeLine());
        viewer->setUiContext(widget.get());
    }

    // The order matters: the engine has to be idle before the viewer loses its widget, and events
    // already queued are delivered while the viewer still exists. `viewer` is null when SetUp
    // failed early.
    void TearDown() override {
        if (viewer) {
            viewer->getRenderEngine()->quitEngine(false);
            viewer->getRenderEngine()->waitForEngineToQuit_enforce_blocking();
            viewer->invalidateUiContext();
        }
        processEvents();
        viewer.reset();
        viewerNode.reset();
        effects.clear();
        processEvents();
        EngineTest::TearDown();
    }

    /// Connects a new node of `Effect` to input `inputNb` and shows it as A (or B).
    template <typename Effect>
    std::shared_ptr<Effect> show(int inputNb = 0, bool asB = false) {
        const NodePtr node = createNode<Effect>();
        if (viewerNode->getInput(inputNb)) viewerNode->disconnectInput(inputNb);
        int a = -1;
        int b = -1;
        // Read before the connection is made, so that the side not being set can be put back
        // afterwards.
        viewer->getActiveInputs(a, b);
        EXPECT_TRUE(viewerNode->connectInput(node, inputNb));
        // Connecting may move the sides by itself.
        viewer->setInputA(asB ? a : inputNb);
        viewer->setInputB(asB ? inputNb : b);
        effects.push_back(node);
        return effectOf<Effect>(node);
    }

    /// Asks for the current frame as the GUI does, and waits until the widget redraws or a texture goes.
    bool showCurrentFrame() {
        // Noted before the request, so that a redraw which comes at once is still seen as a
        // change.
        const int redraws = widget->redraws;
        const std::size_t disconnections = widget->disconnections.size();
        // Set on the render's thread.
        std::atomic<bool> disconnected{false};
        // The slot runs on the emitting thread and refers to a local variable, so the connection
        // must be cut before this method returns.
        const auto connection =
            QObject::connect(viewer.get(), &ViewerInstance::viewerDisconnected, [&] { disconnected = true; });
        viewer->renderCurrentFrame(true);
        QElapsedTimer timer;
        timer.start();
        // The widget is called on this thread through its event loop, so waiting without
        // processing events would just run into the limit of 10 seconds. A disconnection counts as
        // an answer too, so true does not promise that anything was uploaded.
        while (widget->redraws == redraws && widget->disconnections.size() == disconnections && !disconnected &&
               timer.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QObject::disconnect(connection);
        return timer.elapsed() < 10000;
    }

    NodePtr viewerNode;
    std::shared_ptr<ViewerInstance> viewer;
    std::unique_ptr<FakeViewerWidget> widget;
    std::vector<NodePtr> effects;
};

}  // namespace Ombrix::Test
