// OpenGL first: Qt's headers bring the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include <gmock/gmock.h>

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QGLShaderProgram>
#include <QCheckBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QVBoxLayout>
#include <QTabletEvent>
#include <QTextDocumentFragment>
#include <QWheelEvent>
#include <array>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/base/gl/Texture.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/node/Node.h"
#include "engine/node/NodeMetadata.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/viewer/ViewerRecords.h"
#include "gui/app/AppFont.h"
#include "gui/overlays/InfoViewerWidget.h"
#include "gui/resources/Icons.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerGLPrivate.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/ScaleSlider.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/support/TestEffects.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

/// The parts of `bar` that it shows lie inside it, none over another; gives them back.
std::vector<QWidget*> expectPartsSideBySide(QWidget* bar, int width) {
    std::vector<QWidget*> shown;
    for (QWidget* part : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (part->isVisibleTo(bar)) shown.push_back(part);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(bar->rect().contains(shown[i]->geometry())) << width << ": " << i << " runs off the bar";
        for (size_t j = i + 1; j < shown.size(); ++j) {
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << width << ": parts " << i << " and " << j << " overlap";
        }
    }
    return shown;
}

/// Each number field of `bar` that it shows draws its value whole.
void expectValuesWhole(QWidget* bar, int width, Qt::FindChildOptions which) {
    for (SpinBox* box : bar->findChildren<SpinBox*>(QString(), which)) {
        if (!box->isVisibleTo(bar)) continue;
        QStyleOptionFrame option;
        option.initFrom(box);
        option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
        const QRect contents = box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box);
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()) + 4, contents.width())
            << width << ": \"" << box->text().toStdString() << "\" is cut";
    }
}

/// Each menu of `bar` that it shows draws its choice whole; with `orShortened`, a menu may instead keep room for a
/// letter or two before the ellipsis that stands for the rest.
void expectChoicesWhole(QWidget* bar, int width, bool orShortened = false) {
    for (ComboBox* combo : bar->findChildren<ComboBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!combo->isVisibleTo(bar)) continue;
        const QString text = ComboBox::displayedText(combo->getCurrentIndexText());
        const bool whole = combo->fontMetrics().horizontalAdvance(text) <= int(combo->layoutRect().width());
        if (orShortened && !whole) {
            EXPECT_GE(combo->layoutRect().width(), combo->fontMetrics().horizontalAdvance(QStringLiteral("Ww\u2026")))
                << width << ": \"" << text.toStdString() << "\" has no room left";
        } else {
            EXPECT_TRUE(whole) << width << ": \"" << text.toStdString() << "\" is cut";
        }
    }
}

/// While it lives, widgets are made in the program's own interface font, at its own size or at `pointSize`; the font
/// before comes back after.
class InterfaceFont {
public:
    explicit InterfaceFont(int pointSize = AppFont().pointSize) : _before(QApplication::font()) {
        registerApplicationFonts();
        QApplication::setFont(QFont(applicationFontFamily(), pointSize));
    }
    ~InterfaceFont() { QApplication::setFont(_before); }

private:
    const QFont _before;
};

/// "test.Halves": the project's HD format, `left` on the left half and `right` on the right half.
class HalvesEffect : public TestEffect {
public:
    explicit HalvesEffect(const NodePtr& node) : TestEffect(node, "Halves", 0) {}
    static inline float left[4] = {0.25f, 0.5f, 0.75f, 1.f};
    static inline float right[4] = {1.f, 0.f, 0.f, 1.f};
    /// Set: the effect has no region, and so no image to render.
    static inline bool failing = false;
    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        if (failing) return eStatusFailed;
        *rod = RectD(0, 0, 1920, 1080);
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs& args, const ImagePlaneDesc&) override {
        const int half = 960 >> Image::getLevelFromScale(args.mappedScale.x);
        return [half](int x, int, int c) { return x < half ? left[c] : right[c]; };
    }
};

/// "test.Green": opaque green over the HD format, for input B.
class GreenEffect : public TestEffect {
public:
    explicit GreenEffect(const NodePtr& node) : TestEffect(node, "Green", 0) {}
    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 1920, 1080);
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override {
        return [](int, int, int c) { return c == 1 || c == 3 ? 1.f : 0.f; };
    }
};

/// "test.Leaving": opaque blue over the HD format up to frame 3, far from it after: from frame 4 on it has nothing to
/// show in a view of the format.
class LeavingEffect : public TestEffect {
public:
    explicit LeavingEffect(const NodePtr& node) : TestEffect(node, "Leaving", 0) {}
    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double time, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = time < 4 ? RectD(0, 0, 1920, 1080) : RectD(20000, 20000, 20100, 20100);
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override {
        return [](int, int, int c) { return c >= 2 ? 1.f : 0.f; };
    }
};

/// "test.ThreeColours": over the HD format, grey colours of three channels, which have no alpha, and a depth layer.
class ThreeColoursEffect : public TestEffect {
public:
    explicit ThreeColoursEffect(const NodePtr& node) : TestEffect(node, "ThreeColours", 0) {
        preferMetadata = [](NodeMetadata& metadata) { metadata.setNComps(-1, 3); };
    }
    static ImagePlaneDesc depth() { return ImagePlaneDesc("Depth", "Depth", "Z", {"Z"}); }
    bool isGenerator() const override { return true; }
    bool isMultiPlanar() const override { return true; }
    void getComponentsNeededAndProduced(double, ViewIdx, NeededComponentsMap* planes, double*, ViewIdx*,
                                        int* passThroughInputNb) override {
        (*planes)[-1] = {ImagePlaneDesc::getRGBComponents(), depth()};
        *passThroughInputNb = -1;
    }
    void addAcceptedComponents(int inputNb, PlaneList* planes) override {
        planes->push_back(ImagePlaneDesc::getRGBComponents());
        TestEffect::addAcceptedComponents(inputNb, planes);
    }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 1920, 1080);
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override {
        return [](int, int, int) { return 0.5f; };
    }
};

/// "test.Scatter": over the HD format, a pattern in which each pixel differs from its neighbours along both axes, so
/// that an image shown one pixel off anywhere shows other colours.
class ScatterEffect : public TestEffect {
public:
    explicit ScatterEffect(const NodePtr& node) : TestEffect(node, "Scatter", 0) {}
    bool isGenerator() const override { return true; }
    StatusEnum getRegionOfDefinition(std::uint64_t, double, const RenderScale&, ViewIdx, RectD* rod) override {
        *rod = RectD(0, 0, 1920, 1080);
        return eStatusOK;
    }

protected:
    Shader makeShader(const RenderActionArgs&, const ImagePlaneDesc&) override {
        return [](int x, int y, int c) {
            const int levels[4] = {(x * 7 + y * 3) % 16, (x * 5 + y * 11) % 16, (x * 3 + y * 5) % 16, 15};
            return levels[c] / 15.f;
        };
    }
};

class PlainInstance : public AppInstance {
public:
    explicit PlainInstance(int appID) : AppInstance(appID) {}
    bool isBackground() const override { return false; }
};

class Manager : public AppManager {
public:
    bool claimsGui = false;
    bool isBackground() const override { return !claimsGui; }

private:
    void setLoadingStatus(const QString&) override {}
    std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv) override {
        ViewerGL::setDefaultSurfaceFormat();
        return std::make_unique<QApplication>(argc, argv);
    }
    void loadBuiltinNodePlugins(IOPluginsMap* readers, IOPluginsMap* writers) override {
        AppManager::loadBuiltinNodePlugins(readers, writers);
        registerBuiltinPlugin([](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<HalvesEffect>(node); });
        registerBuiltinPlugin([](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<GreenEffect>(node); });
        registerBuiltinPlugin([](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<LeavingEffect>(node); });
        registerBuiltinPlugin([](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<ScatterEffect>(node); });
        registerBuiltinPlugin(
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<ThreeColoursEffect>(node); });
        registerBuiltinPlugin(RampEffect::BuildEffect);
        registerBuiltinPlugin(GainEffect::BuildEffect);
    }
    AppInstancePtr makeNewInstance(int appID) const override { return std::make_shared<PlainInstance>(appID); }
};

Manager* manager = nullptr;

float toSRGB(float v) {
    return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 1.f / 2.4f) - 0.055f;
}

int byteOf(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

/// Sets `seen` when an event of `type` reaches the object it watches.
class EventSeen : public QObject {
public:
    EventSeen(QEvent::Type type, bool& seen) : _type(type), _seen(seen) {}
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == _type) _seen = true;
        return false;
    }

private:
    const QEvent::Type _type;
    bool& _seen;
};

class ViewerPane : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (manager) return;
        manager = new Manager;
        const CLArgs args(QStringList{"test", "--no-settings"}, false);
        if (!manager->load(0, nullptr, args)) throw std::runtime_error("The engine did not start");
        manager->claimsGui = true;
    }

    void SetUp() override {
        setTextureDepth(0);
        app = appPTR->getAppInstance(0);
        viewerNode = create(kPluginIdViewer);
        ASSERT_TRUE(viewerNode);
        source = create("test.Halves");
        ASSERT_TRUE(source);
        window = std::make_unique<Gui>(nullptr);
        window->resize(900, 700);
        pane = new ViewerTab(window.get(), viewerNode->isEffectViewer(), window.get());
        window->addViewerTab(pane, nullptr);
        window->setCentralWidget(pane);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        viewerNode->connectInput(source, 0);
        render();
    }

    void TearDown() override {
        pane->abortRendering();
        window.reset();
        app->getProject()->clearNodesBlocking();
        QApplication::processEvents();
    }

    static void setTextureDepth(int index) {
        const auto knob = appPTR->getCurrentSettings()->getKnobByNameAndType<KnobChoice>("texturesBitDepth");
        ASSERT_TRUE(knob);
        knob->setValue(index);
    }

    NodePtr create(const std::string& id) const {
        CreateNodeArgs args(id, app->getProject());
        return app->createNode(args);
    }
    /// Another pane in the window, listed among its viewers as the window's own panes are.
    ViewerTab* addPane(const NodePtr& viewer) const {
        auto* tab = new ViewerTab(window.get(), viewer->isEffectViewer(), nullptr);
        window->addViewerTab(tab, nullptr);
        return tab;
    }
    /// A pane of a new viewer of the source, alone in `host`, which is shown at `width` by `height`.
    ViewerTab* paneAlone(QWidget& host, int width, int height) const {
        const NodePtr viewer = create(kPluginIdViewer);
        viewer->connectInput(source, 0);
        auto* layout = new QHBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        ViewerTab* other = addPane(viewer);
        layout->addWidget(other);
        host.resize(width, height);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        GuiApp::settle();
        return other;
    }
    ViewerGL* gl() const { return pane->getViewer(); }
    ViewerTabPrivate& d() const { return pane->priv(); }

    /// Renders the current frame and waits for it to be drawn.
    void render() {
        gl()->clearViewer();
        viewerNode->isEffectViewer()->renderCurrentFrame(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gl()->displayingImage(); }, 10000));
        // Connecting the input renders too: every render has ended and its image has come before a test counts.
        waitForRendersToEnd();
    }
    void waitForRendersToEnd() {
        const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
        int quiet = 0;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (quiet = engine->hasThreadsWorking() ? 0 : quiet + 1) >= 3; }, 10000));
    }

    /// Asks the window for an update and lets that request come and be handled. Updates still pending then are
    /// drawn in it: a composition that is still to come has come once it has gone by.
    void passUpdateRequest() const {
        QWindow* handle = window->windowHandle();
        ASSERT_TRUE(handle);
        bool seen = false;
        EventSeen watch(QEvent::UpdateRequest, seen);
        handle->installEventFilter(&watch);
        handle->requestUpdate();
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen; }, 10000)) << "the window's update request never came";
        handle->removeEventFilter(&watch);
        GuiApp::settle();
    }
    /// Waits until the drawn colour at a canonical point of the image is that of `r`, `g` and `b`, as expectColour()
    /// reads it; the test reads it after.
    void waitForColour(double x, double y, int r, int g, int b) const {
        GuiApp::waitFor([&] {
            const QColor got = pixelAt(gl()->grabFramebuffer(), x, y);
            return std::abs(got.red() - r) <= 2 && std::abs(got.green() - g) <= 2 && std::abs(got.blue() - b) <= 2;
        });
    }

    /// Has the viewer show a new ramp whose region of definition is `region`, and renders it.
    void viewRamp(const RectD& region) {
        const NodePtr ramp = create("test.Ramp");
        ASSERT_TRUE(ramp);
        std::static_pointer_cast<RampEffect>(ramp->getEffectInstance())->region = region;
        viewerNode->disconnectInput(0);
        ASSERT_TRUE(viewerNode->connectInput(ramp, 0));
        render();
    }

    /// The drawn colour at a canonical point of the image, in bytes.
    QColor pixelAt(QImage frame, double x, double y) const {
        const QPointF w = gl()->toWidgetCoordinates(QPointF(x, y));
        return frame.pixelColor(static_cast<int>(w.x()), static_cast<int>(w.y()));
    }
    /// The frame as the widget draws it without its program that copies the image to the screen.
    QImage frameWithoutCopy() const {
        std::unique_ptr<QGLShaderProgram> copy = std::move(gl()->state().copyShader);
        const QImage frame = gl()->grabFramebuffer();
        gl()->state().copyShader = std::move(copy);
        return frame;
    }
    /// The width and height of the tiles that showTwoTiles() hands over.
    static constexpr int kSmallTile = 8;
    /// Hands the viewer, as a tiled render would, two tiles side by side from (0, 0), `buffers[0]` and `buffers[1]`,
    /// each of a whole tile of which only the part in `shown` holds the image, whose region of definition is `rod`.
    void showTwoTiles(const RectI& shown, const RectD& rod, ImageBitDepthEnum depth,
                      std::vector<unsigned char>* buffers) const {
        const auto params = std::make_shared<UpdateViewerParams>();
        params->time = 1;
        params->bitDepth = depth;
        params->rod = rod;
        params->roi = RectI(0, 0, 2 * kSmallTile, kSmallTile);
        params->roiNotRounded = shown;
        params->tileSize = kSmallTile;
        for (int t = 0; t < 2; ++t) {
            const RectI whole(t * kSmallTile, 0, (t + 1) * kSmallTile, kSmallTile);
            UpdateViewerParams::CachedTile tile;
            const RectI part = whole.intersected(shown);
            tile.rect = TextureRect(part.x1, part.y1, part.x2, part.y2, 1, 1.);
            tile.rectRounded = whole;
            tile.ramBuffer = buffers[t].data();
            tile.bytesCount = buffers[t].size();
            tile.isCached = true;
            params->tiles.push_back(tile);
        }
        params->nbCachedTile = 2;
        viewerNode->isEffectViewer()->updateViewer(params);
    }
    QImage grab(const QString& name) const {
        const QImage frame = gl()->grabFramebuffer();
        const QByteArray folder = qgetenv("OMBRIX_TEST_SCREENSHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(folder));
            window->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(name + ".png"));
        }
        return frame;
    }

    AppInstancePtr app;
    NodePtr viewerNode, source;
    std::unique_ptr<Gui> window;
    ViewerTab* pane = nullptr;
};

void expectColour(const QColor& got, int r, int g, int b, const char* what) {
    EXPECT_NEAR(got.red(), r, 2) << what;
    EXPECT_NEAR(got.green(), g, 2) << what;
    EXPECT_NEAR(got.blue(), b, 2) << what;
}

TEST_F(ViewerPane, FitsTheFormatWithATwoPercentMarginAndShowsTheImageColours) {
    double left, bottom, zoom, par;
    gl()->getProjection(&left, &bottom, &zoom, &par);
    const int w = gl()->width(), h = gl()->height();
    // The constraining side holds the format and 2 % on each side.
    const double expected = std::min(w / (1.04 * 1920), h / (1.04 * 1080));
    EXPECT_NEAR(zoom, expected, 1e-9);
    const QPointF origin = gl()->toWidgetCoordinates(QPointF(0, 0));
    if (w / 1920. > h / 1080.) EXPECT_NEAR(h - origin.y(), 0.02 * 1080 * zoom, 0.5);
    else EXPECT_NEAR(origin.x(), 0.02 * 1920 * zoom, 0.5);
    EXPECT_EQ(d().zoomCombo->getCurrentIndexText().trimmed(), QString::number(int(zoom * 100)) + "%");

    const QImage frame = grab("viewer-fit-8bit");
    const float* l = HalvesEffect::left;
    expectColour(pixelAt(frame, 480, 540), byteOf(toSRGB(l[0])), byteOf(toSRGB(l[1])), byteOf(toSRGB(l[2])), "left");
    expectColour(pixelAt(frame, 1440, 540), 255, 0, 0, "right");
    expectColour(pixelAt(frame, -10, -10), 0, 0, 0, "outside the format");
}

/// A render thread asks which frame is on screen (at the end of a playback) while the main thread hides the image,
/// as a viewer that loses its input does, and shows it again: the thread build sees the two sides ordered.
TEST_F(ViewerPane, TheFrameOnScreenCanBeAskedFromAnotherThreadWhileTheImageIsHiddenAndShown) {
    ASSERT_TRUE(gl()->displayingImage());
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0};
    std::thread renderThread([&] {
        while (!stop) {
            (void)gl()->getCurrentlyDisplayedTime();
            ++asked;
        }
    });
    for (int round = 0; round < 3; ++round) {
        gl()->disconnectViewer();
        gl()->clearViewer();
        viewerNode->isEffectViewer()->renderCurrentFrame(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return gl()->displayingImage(); }, 10000)) << round;
    }
    stop = true;
    renderThread.join();
    EXPECT_GT(asked.load(), 0);
}

/// A render thread chooses its tiles within the input's format while the format changes: each answer is that of one
/// format or the other, never a mixture (the thread build sees the reads ordered with the writes).
TEST_F(ViewerPane, TheTilesAreChosenWithinTheFormatWhileItChanges) {
    pane->setZoomOrPannedSinceLastFit(true);
    const RectD formats[2] = {RectD(0, 0, 600, 300), RectD(0, 0, 300, 600)};
    RectI expected[2];
    for (int i = 0; i < 2; ++i) {
        gl()->setFormat("test", formats[i], 1., 0);
        gl()->getImageRectangleDisplayedRoundedToTileSize(0, RectD(0, 0, 1920, 1080), 1., 0, nullptr, nullptr,
                                                          nullptr, &expected[i]);
    }
    ASSERT_NE(expected[0], expected[1]);
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0}, mixed{0};
    std::thread renderThread([&] {
        while (!stop || asked < 100) {
            RectI shown;
            gl()->getImageRectangleDisplayedRoundedToTileSize(0, RectD(0, 0, 1920, 1080), 1., 0, nullptr, nullptr,
                                                              nullptr, &shown);
            if (shown != expected[0] && shown != expected[1]) ++mixed;
            ++asked;
        }
    });
    for (int i = 0; i < 2000; ++i) gl()->setFormat("test", formats[i % 2], 1., 0);
    stop = true;
    renderThread.join();
    EXPECT_EQ(mixed.load(), 0);
}

TEST_F(ViewerPane, ARenderThatFailsLeavesNoImageOnScreenAndTheProjectsFormatAsRegion) {
    ASSERT_TRUE(gl()->displayingImage());
    HalvesEffect::failing = true;
    source->incrementKnobsAge();
    viewerNode->isEffectViewer()->renderCurrentFrame(false);
    const bool cleared = QTest::qWaitFor([&] { return !gl()->displayingImage(); }, 10000);
    HalvesEffect::failing = false;
    EXPECT_TRUE(cleared) << "the last image stays as if the frame had rendered";
    Format format;
    app->getProject()->getProjectDefaultFormat(&format);
    RectD expected;
    format.toCanonical_noClipping(0, format.getPixelAspectRatio(), &expected);
    for (int input = 0; input < 2; ++input) EXPECT_EQ(gl()->getRoD(input), expected) << input;
    gl()->update();
    waitForColour(1440, 540, 0, 0, 0);
    const QImage frame = grab("viewer-failed-render");
    expectColour(pixelAt(frame, 1440, 540), 0, 0, 0, "where the image was");

    // Told again with nothing shown, it changes nothing.
    gl()->setRegionOfDefinition(RectD(0, 0, 10, 10), 1., 0);
    gl()->disconnectViewer();
    EXPECT_EQ(gl()->getRoD(0), RectD(0, 0, 10, 10));
}

// The viewer is a native window of its own, which the toolkit makes anew when the pane moves to another window:
// its context and textures stay, so the image shows at once there and back again, with no new render.
TEST_F(ViewerPane, APaneMovedToAnotherWindowAndBackShowsItsImageWithoutARender) {
    int images = 0;
    const QMetaObject::Connection counting =
        QObject::connect(gl(), &ViewerGL::imageChanged, gl(), [&](int, bool) { ++images; });
    const QSize size = pane->size();
    const float* l = HalvesEffect::left;
    QWidget floating;
    auto* layout = new QVBoxLayout(&floating);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pane);
    floating.resize(size);
    floating.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&floating));
    ASSERT_EQ(pane->size(), size) << "the same size, which renders nothing again";
    EXPECT_NE(gl()->effectiveWinId(), window->effectiveWinId()) << "a native window of its own";
    QImage frame = grab("viewer-moved");
    expectColour(pixelAt(frame, 480, 540), byteOf(toSRGB(l[0])), byteOf(toSRGB(l[1])), byteOf(toSRGB(l[2])),
                 "left, in the other window");
    expectColour(pixelAt(frame, 1440, 540), 255, 0, 0, "right, in the other window");
    // A grab of the window around it holds the frame too.
    const QPoint right = gl()->mapTo(&floating, gl()->toWidgetCoordinates(QPointF(1440, 540)).toPoint());
    expectColour(floating.grab().toImage().pixelColor(right), 255, 0, 0, "right, in a grab of the window");

    window->setCentralWidget(pane);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->isVisible() && pane->size() == size; }, 5000));
    frame = grab("viewer-moved-back");
    expectColour(pixelAt(frame, 1440, 540), 255, 0, 0, "right, back in the window");
    EXPECT_EQ(images, 0) << "no image was rendered again";
    QObject::disconnect(counting);
}

TEST_F(ViewerPane, FloatTexturesGainGammaColourSpaceAndChannelsChangeTheShownPixels) {
    setTextureDepth(1);
    render();
    const float* l = HalvesEffect::left;
    expectColour(pixelAt(grab("viewer-float"), 480, 540), byteOf(toSRGB(l[0])), byteOf(toSRGB(l[1])),
                 byteOf(toSRGB(l[2])), "float texture");

    pane->setGain(2.);  // one f-stop
    waitForColour(480, 540, byteOf(toSRGB(2 * l[0])), byteOf(toSRGB(2 * l[1])), byteOf(toSRGB(2 * l[2])));
    expectColour(pixelAt(grab("viewer-gain"), 480, 540), byteOf(toSRGB(2 * l[0])), byteOf(toSRGB(2 * l[1])),
                 byteOf(toSRGB(2 * l[2])), "gain 2");
    pane->setGain(1.);
    d().colorSpaceCombo->setCurrentIndex(0);  // linear
    waitForColour(480, 540, byteOf(l[0]), byteOf(l[1]), byteOf(l[2]));
    expectColour(pixelAt(grab("viewer-linear"), 480, 540), byteOf(l[0]), byteOf(l[1]), byteOf(l[2]), "linear");
    pane->setGamma(2.);
    waitForColour(480, 540, byteOf(std::sqrt(l[0])), byteOf(std::sqrt(l[1])), byteOf(std::sqrt(l[2])));
    expectColour(pixelAt(grab("viewer-gamma"), 480, 540), byteOf(std::sqrt(l[0])), byteOf(std::sqrt(l[1])),
                 byteOf(std::sqrt(l[2])), "gamma 2");
    pane->setGamma(1.);

    struct Case {
        int item;
        float r, g, b;
        const char* name;
    };
    // The display conversion's luminance weights.
    const float y = 0.299f * l[0] + 0.587f * l[1] + 0.114f * l[2];
    const Case cases[] = {{2, l[0], l[0], l[0], "red"},   {3, l[1], l[1], l[1], "green"}, {4, l[2], l[2], l[2], "blue"},
                          {5, l[3], l[3], l[3], "alpha"}, {0, y, y, y, "luminance"}};
    for (const Case& c : cases) {
        d().channelsCombo->setCurrentIndex(c.item);
        render();
        expectColour(pixelAt(grab(QString("viewer-channels-") + c.name), 480, 540), byteOf(c.r), byteOf(c.g),
                     byteOf(c.b), c.name);
    }
    d().channelsCombo->setCurrentIndex(1);
    setTextureDepth(0);
}

// The image on screen is drawn as its texture holds it, whatever the textures' depth became since: a paused viewer,
// which renders no new texture, shows its image and a partial update over it as before the preference changed, from
// 8-bit to float and back.
TEST_F(ViewerPane, APausedImageKeepsItsColoursWhenTheTextureDepthPreferenceChanges) {
    const float* l = HalvesEffect::left;
    // The patch: linear grey 0.25 in a float texture, its sRGB bytes in an 8-bit one.
    const RectI patch(1200, 300, 1456, 556);
    const int grey = byteOf(toSRGB(0.25f));
    std::vector<float> floats(static_cast<std::size_t>(patch.area()) * 4, 0.25f);
    std::vector<unsigned char> bytes(floats.size(), static_cast<unsigned char>(grey));
    for (std::size_t i = 3; i < floats.size(); i += 4) {
        floats[i] = 1.f;
        bytes[i] = 255;
    }
    for (const auto& [from, to] : {std::pair{0, 1}, std::pair{1, 0}}) {
        const char* what = from ? "a float texture, 8-bit asked" : "an 8-bit texture, float asked";
        setTextureDepth(from);
        render();
        gl()->makeOpenGLcontextCurrent();
        std::shared_ptr<Texture> texture;
        const auto* buffer = from ? reinterpret_cast<const unsigned char*>(floats.data()) : bytes.data();
        gl()->transferBufferFromRAMtoGPU(buffer, from ? floats.size() * 4 : bytes.size(), patch, patch,
                                         TextureRect(patch.x1, patch.y1, patch.x2, patch.y2, 1, 1.), 0, true, true,
                                         &texture);
        ASSERT_TRUE(texture) << what;
        gl()->endTransferBufferFromRAMToGPU(0, texture, ImagePtr(), 1, RectD(0, 0, 1920, 1080), 1.,
                                            from ? eImageBitDepthFloat : eImageBitDepthByte, 0,
                                            eImagePremultiplicationOpaque, 1., 1., 0., 0, false, ViewerPoint(), true);
        pane->setViewerPaused(true, true);
        setTextureDepth(to);
        // Whatever the change asks of the engine has run: the paused viewer keeps its textures.
        waitForRendersToEnd();
        ASSERT_TRUE(gl()->displayingImage()) << what;
        const QImage frame = grab("viewer-paused-depth");
        expectColour(pixelAt(frame, 480, 540), byteOf(toSRGB(l[0])), byteOf(toSRGB(l[1])), byteOf(toSRGB(l[2])), what);
        expectColour(pixelAt(frame, 1328, 428), grey, grey, grey, (std::string(what) + ", the patch").c_str());
        gl()->clearPartialUpdateTextures();
        pane->setViewerPaused(false, true);
    }
    setTextureDepth(0);
}

// The tiles go to their textures through the pixel-unpack buffers, or straight from the display buffers where the
// renderer draws on the processor: either road shows the rendered image and a partial update over it, in 8-bit and
// in float textures, and each road uploads anew what the last one left.
TEST_F(ViewerPane, EitherUploadRoadShowsTheImageAndItsPartialUpdates) {
    bool& throughBuffers = gl()->state().uploadThroughBuffers;
    const bool before = throughBuffers;
    const float* l = HalvesEffect::left;
    const float leftBefore = l[0];
    const RectI patch(1200, 300, 1456, 556);
    struct Road {
        bool throughBuffers;
        int depth;
        float left, patch;
    };
    const Road roads[] = {{true, 0, 0.125f, 0.25f}, {false, 0, 0.5f, 0.75f}, {true, 1, 0.25f, 0.5f},
                          {false, 1, 0.75f, 0.125f}};
    for (const Road& r : roads) {
        const std::string what = std::string(r.throughBuffers ? "through buffers" : "straight") +
                                 (r.depth ? ", float" : ", 8-bit");
        throughBuffers = r.throughBuffers;
        setTextureDepth(r.depth);
        HalvesEffect::left[0] = r.left;
        source->incrementKnobsAge();
        render();
        const int grey = byteOf(toSRGB(r.patch));
        std::vector<float> floats(static_cast<std::size_t>(patch.area()) * 4, r.patch);
        std::vector<unsigned char> bytes(floats.size(), static_cast<unsigned char>(grey));
        for (std::size_t i = 3; i < floats.size(); i += 4) {
            floats[i] = 1.f;
            bytes[i] = 255;
        }
        gl()->makeOpenGLcontextCurrent();
        std::shared_ptr<Texture> texture;
        const auto* buffer = r.depth ? reinterpret_cast<const unsigned char*>(floats.data()) : bytes.data();
        gl()->transferBufferFromRAMtoGPU(buffer, r.depth ? floats.size() * 4 : bytes.size(), patch, patch,
                                         TextureRect(patch.x1, patch.y1, patch.x2, patch.y2, 1, 1.), 0, true, true,
                                         &texture);
        ASSERT_TRUE(texture) << what;
        gl()->endTransferBufferFromRAMToGPU(0, texture, ImagePtr(), 1, RectD(0, 0, 1920, 1080), 1.,
                                            r.depth ? eImageBitDepthFloat : eImageBitDepthByte, 0,
                                            eImagePremultiplicationOpaque, 1., 1., 0., 0, false, ViewerPoint(), true);
        const QImage frame = grab("viewer-upload-road");
        expectColour(pixelAt(frame, 480, 540), byteOf(toSRGB(l[0])), byteOf(toSRGB(l[1])), byteOf(toSRGB(l[2])),
                     what.c_str());
        expectColour(pixelAt(frame, 1328, 428), grey, grey, grey, (what + ", the patch").c_str());
        gl()->clearPartialUpdateTextures();
    }
    HalvesEffect::left[0] = leftBefore;
    source->incrementKnobsAge();
    throughBuffers = before;
    setTextureDepth(0);
}

// Of a tile that the image's edges cut, only the part inside the image and the ring of texels around it, which
// filtering at the edges reads, go to the texture, read in place along the tile's rows; the texels farther out,
// which nothing draws, keep what was there. Two whole tiles of 8 first, then a frame from (2, 1) to (12, 5) over the
// same tiles, whose margins hold another colour: on either upload road, in 8-bit and in float textures.
TEST_F(ViewerPane, OnlyTheImagePartOfATileGoesToItsTexture) {
    bool& throughBuffers = gl()->state().uploadThroughBuffers;
    const bool before = throughBuffers;
    viewerNode->disconnectInput(0);
    waitForRendersToEnd();
    constexpr int kTile = kSmallTile;
    const RectI tiles[2] = {RectI(0, 0, kTile, kTile), RectI(kTile, 0, 2 * kTile, kTile)};
    const RectI image(2, 1, 12, 5);
    const RectI ring(1, 0, 13, 6);
    const auto value = [](int x, int y, int c) { return static_cast<unsigned char>(16 * x + 2 * y + 40 * c + 1); };
    for (const bool road : {true, false}) {
        for (const int depth : {0, 1}) {
            const std::string what = std::string(road ? "through buffers" : "straight") + (depth ? ", float" : ", 8-bit");
            throughBuffers = road;
            setTextureDepth(depth);
            const std::size_t texel = depth ? 16 : 4;
            // Each tile's buffer, whole: the colours of the image where it shows `shown`, elsewhere `margin`.
            std::vector<std::vector<unsigned char>> buffers(2);
            const auto fill = [&](const RectI& shown, unsigned char margin) {
                for (int t = 0; t < 2; ++t) {
                    std::vector<unsigned char>& bytes = buffers[t];
                    bytes.assign(std::size_t(kTile) * kTile * texel, 0);
                    for (int y = 0; y < kTile; ++y) {
                        for (int x = 0; x < kTile; ++x) {
                            const int ix = tiles[t].x1 + x;
                            const bool in = shown.contains(ix, y);
                            for (int c = 0; c < 4; ++c) {
                                const unsigned char v = in ? value(ix, y, c) : margin;
                                const std::size_t at = (std::size_t(y) * kTile + x) * 4 + c;
                                if (depth) {
                                    const float f = v / 255.f;
                                    std::memcpy(bytes.data() + at * 4, &f, 4);
                                } else {
                                    bytes[at] = v;
                                }
                            }
                        }
                    }
                }
            };
            const auto show = [&](const RectI& shown) {
                showTwoTiles(shown, RectD(shown.x1, shown.y1, shown.x2, shown.y2),
                             depth ? eImageBitDepthFloat : eImageBitDepthByte, buffers.data());
            };
            fill(RectI(), 7);
            show(RectI(0, 0, 2 * kTile, kTile));
            fill(image, 250);
            show(image);
            const std::shared_ptr<Texture> texture = gl()->state().inputTextures[0].texture;
            ASSERT_TRUE(texture) << what;
            ASSERT_EQ(static_cast<const RectI&>(texture->getTextureRect()), RectI(0, 0, 2 * kTile, kTile)) << what;
            gl()->makeOpenGLcontextCurrent();
            std::vector<unsigned char> held(std::size_t(2 * kTile) * kTile * texel);
            glBindTexture(GL_TEXTURE_2D, texture->getTexID());
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, texture->getPixelFormat(), texture->getPixelType(), held.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            int wrong = 0;
            for (int y = 0; y < kTile; ++y) {
                for (int x = 0; x < 2 * kTile; ++x) {
                    const bool in = image.contains(x, y);
                    const bool near = ring.contains(x, y);
                    for (int c = 0; c < 4; ++c) {
                        const unsigned char v = in ? value(x, y, c) : near ? 250 : 7;
                        const std::size_t at = (std::size_t(y) * 2 * kTile + x) * 4 + c;
                        float got = 0;
                        if (depth) std::memcpy(&got, held.data() + at * 4, 4);
                        const bool same = depth ? std::abs(got - v / 255.f) < 1e-6f : held[at] == v;
                        if (!same && ++wrong <= 3) {
                            ADD_FAILURE() << what << ": texel " << x << ", " << y << " channel " << c
                                          << (in ? " inside the image" : near ? " around the image" : " past the image")
                                          << ": " << (depth ? got * 255.f : float(held[at]));
                        }
                    }
                }
            }
            EXPECT_EQ(wrong, 0) << what;
        }
    }
    throughBuffers = before;
    setTextureDepth(0);
}

// Of an image larger than its format, a render clipped to the format holds in its edge tiles only the texels inside
// the format; those past it keep what an older render left. A paused viewer whose clip is then turned off goes on
// showing the image as rendered, and none of the older texels past its format, at either edge.
TEST_F(ViewerPane, APausedViewerShowsNoOlderTexelsPastWhatItsRenderHolds) {
    viewerNode->disconnectInput(0);
    waitForRendersToEnd();
    constexpr int kTile = kSmallTile;
    const RectD format(2, 1, 12, 5);
    std::vector<unsigned char> buffers[2];
    const auto show = [&](const RectI& shown, unsigned char grey) {
        for (auto& bytes : buffers) bytes.assign(std::size_t(kTile) * kTile * 4, grey);
        showTwoTiles(shown, RectD(0, 0, 2 * kTile, kTile), eImageBitDepthByte, buffers);
    };
    setTextureDepth(0);
    gl()->setFormat("small", format, 1., 0);
    show(RectI(0, 0, 2 * kTile, kTile), 60);
    gl()->setClipToFormat(true);
    show(RectI(2, 1, 12, 5), 200);
    pane->setViewerPaused(true, true);
    gl()->setClipToFormat(false);
    waitForRendersToEnd();
    RectD texture, region, drawn;
    ASSERT_TRUE(gl()->state().drawnRectangles(gl()->state().inputTextures[0], 0, &texture, &region, &drawn));
    EXPECT_EQ(texture, RectD(0, 0, 2 * kTile, kTile));
    EXPECT_EQ(drawn, format);
    EXPECT_EQ(region, format);
    // The whole texture in the view, 40 pixels a texel.
    gl()->fitImageToFormat();
    gl()->zoomSlot(4000);
    const QImage frame = grab("viewer-paused-clip-off");
    expectColour(pixelAt(frame, 7, 3), 200, 200, 200, "inside the format");
    for (const auto& [x, y] : {std::pair{0.5, 3.}, std::pair{14.5, 3.}, std::pair{7., 0.5}, std::pair{7., 6.5}}) {
        const QColor past = pixelAt(frame, x, y);
        ASSERT_TRUE(past.isValid()) << x << ", " << y << " is out of the view";
        EXPECT_NE(past, QColor(60, 60, 60)) << x << ", " << y << ": an older texel past the format";
    }

    // Renders that hold the whole image, or of which a part is out of the view, draw it all.
    pane->setViewerPaused(false, true);
    show(RectI(0, 0, 2 * kTile, kTile), 200);
    ASSERT_TRUE(gl()->state().drawnRectangles(gl()->state().inputTextures[0], 0, &texture, &region, &drawn));
    EXPECT_EQ(drawn, RectD(0, 0, 2 * kTile, kTile));
    gl()->setClipToFormat(true);
}

TEST_F(ViewerPane, AFloatPartialUpdateIsShownThroughTheDisplayConversion) {
    setTextureDepth(1);
    render();
    // A re-rendered patch over the right half: linear grey 0.25, with gain 2 and the sRGB curve to apply.
    const RectI patch(1200, 300, 1456, 556);
    std::vector<float> pixels(static_cast<std::size_t>(patch.area()) * 4, 0.25f);
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 1.f;
    gl()->makeOpenGLcontextCurrent();
    std::shared_ptr<Texture> texture;
    gl()->transferBufferFromRAMtoGPU(reinterpret_cast<const unsigned char*>(pixels.data()), pixels.size() * 4, patch,
                                     patch, TextureRect(patch.x1, patch.y1, patch.x2, patch.y2, 1, 1.), 0, true, true,
                                     &texture);
    ASSERT_TRUE(texture);
    gl()->endTransferBufferFromRAMToGPU(0, texture, ImagePtr(), 1, RectD(0, 0, 1920, 1080), 1., eImageBitDepthFloat, 0,
                                        eImagePremultiplicationOpaque, 2., 1., 0., 0, false, ViewerPoint(), true);
    const QImage frame = grab("viewer-float-partial");
    const int shown = byteOf(toSRGB(0.5f));
    expectColour(pixelAt(frame, 1328, 428), shown, shown, shown, "the patch, converted like the image");
    expectColour(pixelAt(frame, 1700, 428), 255, 0, 0, "the image around it");
    // A gain or gamma set afterwards, which a float viewer applies as it draws, reaches the patch as it reaches
    // the image: 0.25 at gain 4, then at gain 1 and gamma 4.
    pane->setGain(4.);
    const int brighter = byteOf(toSRGB(1.f));
    expectColour(pixelAt(grab("viewer-float-partial-gain"), 1328, 428), brighter, brighter, brighter, "gain 4");
    pane->setGain(1.);
    pane->setGamma(4.);
    const int lighter = byteOf(std::pow(toSRGB(0.25f), 0.25f));
    expectColour(pixelAt(grab("viewer-float-partial-gamma"), 1328, 428), lighter, lighter, lighter, "gamma 4");
    pane->setGamma(1.);
    gl()->clearPartialUpdateTextures();
    setTextureDepth(0);
}

// A pick reads the image on screen, not one kept from an earlier render at the level of detail of the zoom: a paused
// viewer zoomed out still shows its full-size image, whose colours the graph has changed since the last zoomed-out
// render.
TEST_F(ViewerPane, APickReadsTheImageShownNotAnOlderOneOfTheZoomsLevel) {
    const auto linear = appPTR->getCurrentSettings()->getKnobByNameAndType<KnobBool>("linearPickers");
    ASSERT_TRUE(linear);
    const bool linearBefore = linear->getValue();
    linear->setValue(true);
    const float before = HalvesEffect::left[0];
    gl()->zoomSlot(25);
    render();
    gl()->zoomSlot(100);
    render();
    HalvesEffect::left[0] = 0.125f;
    source->incrementKnobsAge();
    render();
    pane->setViewerPaused(true, true);
    gl()->zoomSlot(25);
    const QPointF at = gl()->toWidgetCoordinates(QPointF(480, 540));
    const bool picked = gl()->pickColor(at.x(), at.y(), false);
    QStringList texts;
    for (QLabel* label : d().infoWidget[0]->findChildren<QLabel*>()) texts << label->text();
    HalvesEffect::left[0] = before;
    source->incrementKnobsAge();
    pane->setViewerPaused(false, true);
    linear->setValue(linearBefore);
    EXPECT_TRUE(picked);
    EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("0.12500"))) << texts.join(' ').toStdString();
}

// A partial update is a patch of the image shown: once the viewer shows no image, by a disconnection of the viewer or
// of its input, or by a clearing, the patch goes with it.
TEST_F(ViewerPane, APartialUpdateGoesWithTheImageItPatches) {
    const std::pair<const char*, std::function<void()>> hidings[] = {
        {"viewer disconnected", [&] { gl()->disconnectViewer(); }},
        {"input disconnected", [&] { gl()->disconnectInputTexture(0, true); }},
        {"viewer cleared", [&] { gl()->clearViewer(); }},
    };
    const RectI patch(1200, 300, 1456, 556);
    std::vector<unsigned char> pixels(static_cast<std::size_t>(patch.area()) * 4, 255);
    for (const auto& [how, hide] : hidings) {
        render();
        gl()->makeOpenGLcontextCurrent();
        std::shared_ptr<Texture> texture;
        gl()->transferBufferFromRAMtoGPU(pixels.data(), pixels.size(), patch, patch,
                                         TextureRect(patch.x1, patch.y1, patch.x2, patch.y2, 1, 1.), 0, true, true,
                                         &texture);
        ASSERT_TRUE(texture) << how;
        gl()->endTransferBufferFromRAMToGPU(0, texture, ImagePtr(), 1, RectD(0, 0, 1920, 1080), 1.,
                                            eImageBitDepthByte, 0, eImagePremultiplicationOpaque, 1., 1., 0., 0,
                                            false, ViewerPoint(), true);
        ASSERT_EQ(pixelAt(grab("viewer-partial-shown"), 1328, 428), QColor(255, 255, 255)) << how;
        hide();
        ASSERT_FALSE(gl()->displayingImage()) << how;
        expectColour(pixelAt(grab("viewer-partial-hidden"), 1328, 428), 0, 0, 0, how);
    }
}

TEST_F(ViewerPane, ASeeThroughPartialUpdateShowsTheCheckerboardUnderItNotTheOldImage) {
    setTextureDepth(1);
    render();
    const SettingsPtr settings = appPTR->getCurrentSettings();
    const auto colour1 = settings->getKnobByNameAndType<KnobColor>("checkerboardColor1");
    const auto colour2 = settings->getKnobByNameAndType<KnobColor>("checkerboardColor2");
    ASSERT_TRUE(colour1 && colour2);
    for (int c = 0; c < 4; ++c) {
        colour1->setValue(c == 3 ? 1. : 0.8, ViewSpec::all(), c);
        colour2->setValue(c == 3 ? 1. : 0.2, ViewSpec::all(), c);
    }
    d().checkerboardButton->click();
    ASSERT_TRUE(pane->isCheckerboardEnabled());
    // A re-rendered patch over the red right half, all of it transparent.
    const RectI patch(1200, 300, 1456, 556);
    std::vector<float> pixels(static_cast<std::size_t>(patch.area()) * 4, 0.f);
    gl()->makeOpenGLcontextCurrent();
    std::shared_ptr<Texture> texture;
    gl()->transferBufferFromRAMtoGPU(reinterpret_cast<const unsigned char*>(pixels.data()), pixels.size() * 4, patch,
                                     patch, TextureRect(patch.x1, patch.y1, patch.x2, patch.y2, 1, 1.), 0, true, true,
                                     &texture);
    ASSERT_TRUE(texture);
    gl()->endTransferBufferFromRAMToGPU(0, texture, ImagePtr(), 1, RectD(0, 0, 1920, 1080), 1., eImageBitDepthFloat, 0,
                                        eImagePremultiplicationPremultiplied, 1., 1., 0., 0, false, ViewerPoint(),
                                        true);
    const QImage frame = grab("viewer-transparent-partial");
    for (const QPointF& inPatch : {QPointF(1300, 400), QPointF(1400, 500)}) {
        const QColor shown = pixelAt(frame, inPatch.x(), inPatch.y());
        const int grey = shown.green();
        EXPECT_TRUE(std::abs(shown.red() - grey) <= 2 && (std::abs(grey - 204) <= 2 || std::abs(grey - 51) <= 2))
            << "a square of the checkerboard, not the image the patch replaces: " << shown.red() << ","
            << shown.green() << "," << shown.blue();
    }
    expectColour(pixelAt(frame, 1700, 428), 255, 0, 0, "the image around it");
    gl()->clearPartialUpdateTextures();
    d().checkerboardButton->click();
    for (int c = 0; c < 4; ++c) {
        colour1->setValue(0.5, ViewSpec::all(), c);
        colour2->setValue(0.25, ViewSpec::all(), c);
    }
    setTextureDepth(0);
}

TEST_F(ViewerPane, AnInputWithAnotherFormatIsFittedWithItsOwnMargin) {
    const NodePtr small = create("test.Ramp");
    // A reader's format: its own, not the project's.
    std::dynamic_pointer_cast<TestEffect>(small->getEffectInstance())->preferMetadata = [](NodeMetadata& metadata) {
        metadata.setOutputFormat(RectI(0, 0, 64, 48));
    };
    small->getEffectInstance()->refreshMetadata_public(true);
    viewerNode->disconnectInput(0);
    ASSERT_TRUE(viewerNode->connectInput(small, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gl()->getCanonicalFormat(0) == RectD(0, 0, 64, 48); }, 5000));
    const double expected = std::min(gl()->width() / (1.04 * 64), gl()->height() / (1.04 * 48));
    EXPECT_NEAR(gl()->getZoomFactor(), expected, 1e-9);
}

TEST_F(ViewerPane, TheInfoBarAndTheFitFollowTheInputChosenInThePane) {
    const NodePtr small = create("test.Ramp");
    std::dynamic_pointer_cast<TestEffect>(small->getEffectInstance())->preferMetadata = [](NodeMetadata& metadata) {
        metadata.setOutputFormat(RectI(0, 0, 64, 48));
    };
    small->getEffectInstance()->refreshMetadata_public(true);
    ASSERT_TRUE(viewerNode->connectInput(small, 1));
    QApplication::processEvents();
    pane->setInputA(0);
    pane->setInputB(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gl()->getCanonicalFormat(0) == RectD(0, 0, 1920, 1080); }, 5000));
    const QString smallLabel = QString::fromStdString(small->getLabel());
    const QString sourceLabel = QString::fromStdString(source->getLabel());
    // Each way of choosing what input A shows, and the format that A's bar and the fit then follow.
    const std::pair<std::function<void()>, int> choices[] = {
        {[&] { pane->switchInputAAndB(); }, 64},
        {[&] { d().inputACombo->setCurrentIndex(d().inputACombo->itemIndex(sourceLabel)); }, 1920},
        {[&] { pane->setInputA(1); }, 64},
    };
    for (const auto& [choose, width] : choices) {
        choose();
        QApplication::processEvents();
        EXPECT_EQ(gl()->getCanonicalFormat(0).width(), width);
        EXPECT_TRUE(d().infoWidget[0]->resolutionText().contains(QString::number(width))) << width;
        const double height = width == 64 ? 48 : 1080;
        EXPECT_NEAR(gl()->getZoomFactor(), std::min(gl()->width() / (1.04 * width), gl()->height() / (1.04 * height)),
                    1e-9)
            << width;
    }
    EXPECT_EQ(d().inputACombo->getCurrentIndexText(), smallLabel);
}

TEST_F(ViewerPane, TheInfoBarShowsTheRegionOfTheImageShownOnceTheWindowThaws) {
    // While the window is frozen (turbo playback) the bar keeps its text; the images shown meanwhile, here one whose
    // region moved, are what it shows once the window thaws, without waiting for another render.
    const std::shared_ptr<Texture> texture = gl()->state().inputTextures[0].texture;
    const auto show = [&](const RectD& rod) {
        gl()->endTransferBufferFromRAMToGPU(0, texture, ImagePtr(), 1, rod, 1., eImageBitDepthByte, 0,
                                            eImagePremultiplicationOpaque, 1., 1., 0., 0, false, ViewerPoint(), false);
    };
    show(RectD(0, 0, 1920, 1080));
    ASSERT_TRUE(d().infoWidget[0]->dataWindowText().contains(QStringLiteral("RoD: 0 0 1920 1080")));
    window->onFreezeUIButtonClicked(true);
    show(RectD(10, 20, 500, 400));
    EXPECT_TRUE(d().infoWidget[0]->dataWindowText().contains(QStringLiteral("RoD: 0 0 1920 1080")));
    window->onFreezeUIButtonClicked(false);
    EXPECT_TRUE(d().infoWidget[0]->dataWindowText().contains(QStringLiteral("RoD: 10 20 500 400")))
        << d().infoWidget[0]->dataWindowText().toStdString();
    // A bar emptied meanwhile by a disconnected input stays empty.
    window->onFreezeUIButtonClicked(true);
    gl()->disconnectInputTexture(0, true);
    window->onFreezeUIButtonClicked(false);
    EXPECT_TRUE(d().infoWidget[0]->dataWindowText().contains(QStringLiteral("RoD: 0 0 0 0")))
        << d().infoWidget[0]->dataWindowText().toStdString();
}

/// Input A's bar once the viewer switches from an image to a node that renders none: the texts of a pane that never
/// showed an image, and no colour, neither while the pointer stays where it was nor on a pick click there.
TEST_F(ViewerPane, TheInfoBarKeepsNothingOfTheImageBeforeANodeThatRendersNone) {
    const auto plain = [](const QString& markup) { return QTextDocumentFragment::fromHtml(markup).toPlainText(); };
    InfoViewerWidget* bar = d().infoWidget[0];
    const std::unique_ptr<ViewerTab> freshPane(addPane(create(kPluginIdViewer)));
    InfoViewerWidget* fresh = freshPane->priv().infoWidget[0];
    const NodePtr ramp = create("test.Ramp");
    std::static_pointer_cast<RampEffect>(ramp->getEffectInstance())->region = RectD(0, 0, 640, 480);
    const struct {
        const char* what;
        std::function<NodePtr()> make;
    } cases[] = {
        {"nothing upstream", [&] { return create("test.Gain"); }},
        {"disabled",
         [&] {
             const NodePtr gain = create("test.Gain");
             gain->setNodeDisabled(true);
             return gain;
         }},
        {"failing",
         [&] {
             const NodePtr failing = create("test.Ramp");
             std::static_pointer_cast<RampEffect>(failing->getEffectInstance())->beforeRender =
                 [](const RenderActionArgs&) { return eStatusFailed; };
             return failing;
         }},
    };
    for (const auto& c : cases) {
        viewerNode->disconnectInput(0);
        ASSERT_TRUE(viewerNode->connectInput(ramp, 0));
        render();
        const QPoint middle = gl()->toWidgetCoordinates(QPointF(320, 240)).toPoint();
        QMouseEvent move(QEvent::MouseMove, middle, gl()->mapToGlobal(middle), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(gl(), &move);
        ASSERT_EQ(plain(bar->dataWindowText()), QStringLiteral("RoD: 0 0 640 480")) << c.what;
        ASSERT_TRUE(plain(bar->colorText()).contains(QStringLiteral("0.50000"))) << c.what;

        viewerNode->disconnectInput(0);
        ASSERT_TRUE(viewerNode->connectInput(c.make(), 0));
        viewerNode->isEffectViewer()->renderCurrentFrame(false);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !gl()->displayingImage(); }, 10000)) << c.what;
        QApplication::processEvents();
        EXPECT_EQ(plain(bar->resolutionText()), plain(fresh->resolutionText())) << c.what;
        EXPECT_EQ(plain(bar->dataWindowText()), plain(fresh->dataWindowText())) << c.what;
        EXPECT_EQ(plain(bar->imageFormatText()), plain(fresh->imageFormatText())) << c.what;
        EXPECT_TRUE(plain(bar->imageFormatText()).isEmpty()) << c.what;
        for (const char* after : {"the switch", "a pick click"}) {
            EXPECT_FALSE(plain(bar->colorText()).contains(QStringLiteral("0.50000")))
                << c.what << ", after " << after << ": " << plain(bar->colorText()).toStdString();
            EXPECT_TRUE(plain(bar->hsvlText()).contains(QStringLiteral("H:? S:? V:?")))
                << c.what << ", after " << after << ": " << plain(bar->hsvlText()).toStdString();
            EXPECT_FALSE(gl()->pickColor(middle.x(), middle.y(), false)) << c.what;
        }
    }
}

TEST_F(ViewerPane, TheInfoBarNamesNoImageFormatOnceTheInputIsDisconnected) {
    InfoViewerWidget* bar = d().infoWidget[0];
    ASSERT_TRUE(bar->imageFormatText().contains(QStringLiteral("RGBA"))) << bar->imageFormatText().toStdString();
    viewerNode->disconnectInput(0);
    viewerNode->isEffectViewer()->renderCurrentFrame(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !gl()->displayingImage(); }, 10000));
    QApplication::processEvents();
    EXPECT_TRUE(QTextDocumentFragment::fromHtml(bar->imageFormatText()).toPlainText().isEmpty())
        << bar->imageFormatText().toStdString();
    // Connected again, it names the image's format once more.
    ASSERT_TRUE(viewerNode->connectInput(source, 0));
    render();
    EXPECT_TRUE(bar->imageFormatText().contains(QStringLiteral("RGBA"))) << bar->imageFormatText().toStdString();
}

TEST_F(ViewerPane, ClippingToTheFormatHidesWhatLiesBeyondIt) {
    // A ramp that spills over the project's format on every side.
    ASSERT_NO_FATAL_FAILURE(viewRamp(RectD(-200, -200, 2120, 1280)));
    // Left of the format, inside the fitted margin: the ramp there is (x + 0.5, y + 0.5, 1) = (< 0, 540.5, 1).
    expectColour(pixelAt(grab("viewer-clipped"), -15, 540), 0, 0, 0, "clipped to the format");
    d().clipToProjectButton->click();
    EXPECT_FALSE(pane->isClippedToProject());
    render();
    expectColour(pixelAt(grab("viewer-unclipped"), -15, 540), 0, 255, 255, "beyond the format");
    d().clipToProjectButton->click();
    EXPECT_TRUE(pane->isClippedToProject());
}

/// The format's name is drawn from the format's bottom-right corner; where the widget ends before the name does, the
/// name moves left to stay whole, and where there is room it stays at the corner.
TEST_F(ViewerPane, TheFormatsNameStaysWholeInsideTheWidgetAtATightFit) {
    const QString name = QStringLiteral("Widescreen plate");
    gl()->setFormat(name.toStdString(), RectD(0, 0, 1920, 1080), 1., 0);
    const int textWidth = QFontMetrics(gl()->textFont()).horizontalAdvance(name);
    // The columns of the name's light grey, in a band around the format's bottom edge.
    const auto labelColumns = [&](const QImage& frame) {
        const int edge = static_cast<int>(gl()->toWidgetCoordinates(QPointF(0, 0)).y());
        int first = INT_MAX, last = -1;
        for (int y = std::max(0, edge - 30); y < std::min(frame.height(), edge + 30); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const QColor c = frame.pixelColor(x, y);
                if (c.red() > 120 && std::abs(c.red() - c.green()) < 12 && std::abs(c.red() - c.blue()) < 12 &&
                    std::abs(c.red() - 125) > 6) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
            }
        }
        return std::pair(first, last);
    };

    ASSERT_GT(gl()->toWidgetCoordinates(QPointF(1920, 0)).x() + textWidth, gl()->width()) << "the fit is not tight";
    const auto [first, last] = labelColumns(grab("viewer-format-name-tight"));
    ASSERT_GE(last, 0) << "no name is drawn";
    EXPECT_LT(last, gl()->width() - 2);
    EXPECT_GE(last - first + 1, textWidth * 3 / 4) << "the name is cut at the widget's edge";

    // Zoomed out, the corner has room: the name starts there.
    pane->setZoomOrPannedSinceLastFit(true);
    gl()->zoomSlot(25);
    const int corner = static_cast<int>(gl()->toWidgetCoordinates(QPointF(1920, 0)).x());
    const auto [roomyFirst, roomyLast] = labelColumns(grab("viewer-format-name-room"));
    EXPECT_NEAR(roomyFirst, corner, 4);
    EXPECT_GE(roomyLast - roomyFirst + 1, textWidth * 3 / 4);
}

/// A region of definition a little larger than the format has its top-right corner in the margin of a fit, where its
/// text "x2,y2" would run past the widget's edges: it moves in to stay whole, and where there is room it stays there.
TEST_F(ViewerPane, TheRegionsCornerTextStaysWholeInsideTheWidgetAtAFit) {
    ASSERT_NO_FATAL_FAILURE(viewRamp(RectD(-4, -4, 1924, 1084)));
    gl()->fitImageToFormat();
    const QString text = QStringLiteral("1924,1084");
    const QRect glyphs = QFontMetrics(gl()->textFont()).tightBoundingRect(text);
    // The dark grey of the corner texts, in the top-right part of the frame, off the region's dotted edges: the
    // margin there is black and the ramp's corner white.
    const int lineHeight = QFontMetrics(gl()->textFont()).height();
    const auto textBox = [&](const QImage& frame) {
        const QPointF corner = gl()->toWidgetCoordinates(QPointF(1924, 1084));
        QRect box;
        for (int y = 0; y < std::min(frame.height(), static_cast<int>(corner.y()) + lineHeight + 4); ++y) {
            for (int x = frame.width() / 2; x < frame.width(); ++x) {
                const QColor c = frame.pixelColor(x, y);
                if (std::abs(x - corner.x()) > 1.5 && std::abs(y - corner.y()) > 1.5 && c.red() > 40 &&
                    c.red() < 112 && std::abs(c.red() - c.green()) < 8 && std::abs(c.red() - c.blue()) < 8) {
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        return box;
    };
    // A narrow widget fits the format's width and puts the corner at its side, a wide one fits the height and puts
    // the corner under its top.
    for (const QSize size : {QSize(900, 700), QSize(1500, 600)}) {
        window->resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gl()->width() == size.width(); }, 5000));
        QApplication::processEvents();
        gl()->fitImageToFormat();
        const QPointF corner = gl()->toWidgetCoordinates(QPointF(1924, 1084));
        ASSERT_TRUE(corner.x() + glyphs.width() > gl()->width() || corner.y() < glyphs.height())
            << size.width() << ": the fit is not tight";
        const QRect tight = textBox(grab(QStringLiteral("viewer-region-text-tight-%1").arg(size.width())));
        ASSERT_FALSE(tight.isEmpty()) << size.width() << ": no corner text is drawn";
        EXPECT_LT(tight.right(), gl()->width() - 1) << size.width();
        EXPECT_GT(tight.top(), 0) << size.width();
        EXPECT_GE(tight.width(), glyphs.width() * 3 / 4) << size.width() << ": the text is cut at the widget's side";
        EXPECT_GE(tight.height(), glyphs.height() * 3 / 4) << size.width() << ": the text is cut at the widget's top";
    }

    // Zoomed out, the corner has room: the text starts there, on the region's top edge.
    pane->setZoomOrPannedSinceLastFit(true);
    gl()->zoomSlot(25);
    const QPointF roomyCorner = gl()->toWidgetCoordinates(QPointF(1924, 1084));
    const QRect roomy = textBox(grab("viewer-region-text-room"));
    EXPECT_NEAR(roomy.left(), roomyCorner.x(), 4);
    EXPECT_LT(roomy.bottom(), roomyCorner.y()) << "the text stands on the edge";
    EXPECT_GE(roomy.width(), glyphs.width() * 3 / 4);
}

/// Below zero a gamma has no defined value: the display shader shows such a channel as 0, as the byte textures' own
/// conversion does. Drawn into a float target, where a channel that is not a number would show as one.
TEST_F(ViewerPane, TheDisplayShaderShowsNegativeValuesUnderAGammaAsZero) {
    gl()->makeCurrent();
    QGLShaderProgram* shader = gl()->state().rgbShader.get();
    ASSERT_TRUE(shader);
    const auto floatTexture = [](const float* texel) {
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 1, 1, 0, GL_RGBA, GL_FLOAT, texel);
        return id;
    };
    const float texel[4] = {-.25f, .25f, -4.f, 1.f};
    const GLuint source = floatTexture(texel), target = floatTexture(nullptr);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, 1, 1);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, source);
    shader->bind();
    shader->setUniformValue("Tex", 0);
    shader->setUniformValue("gain", 1.f);
    shader->setUniformValue("offset", 0.f);
    shader->setUniformValue("lut", 1);  // linear
    shader->setUniformValue("gamma", 2.f);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    shader->release();
    float shown[4] = {-1, -1, -1, -1};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, shown);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &source);
    glDeleteTextures(1, &target);
    EXPECT_EQ(shown[0], 0.f) << "red, -0.25";
    EXPECT_NEAR(shown[1], .5f, 1e-6f) << "green, 0.25";
    EXPECT_EQ(shown[2], 0.f) << "blue, -4";
}

TEST_F(ViewerPane, AToggleSetByAProjectTurnsBackAtTheFirstClick) {
    // A loaded project sets these toggles without a click; the click that follows must undo what it set.
    const struct {
        const char* what;
        Button* button;
        std::function<void()> set;
        std::function<bool()> on;
    } cases[] = {
        {"full frame from the project", d().fullFrameButton, [&] { pane->setFullFrameProcessing(true); },
         [&] { return pane->isFullFrameProcessingEnabled(); }},
        {"clipping from the project", d().clipToProjectButton, [&] { pane->setClipToProject(false); },
         [&] { return !pane->isClippedToProject(); }},
        {"region from the project", d().userRoIButton, [&] { pane->setUserRoIEnabled(true); },
         [&] { return gl()->isUserRegionOfInterestEnabled(); }},
    };
    for (const auto& c : cases) {
        const bool before = c.on();
        c.set();
        ASSERT_NE(c.on(), before) << c.what;
        EXPECT_EQ(c.button->isChecked(), c.button->isDown()) << c.what << ": the icon shows another state";
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(c.on(), before) << c.what;
        EXPECT_EQ(c.button->isChecked(), c.button->isDown()) << c.what;
    }
}

TEST_F(ViewerPane, TheFrameRateLabelTurnsTheLockOverWhateverSetItLast) {
    const std::pair<const char*, std::function<void()>> unlocks[] = {
        {"the box clicked", [&] { d().canEditFpsBox->click(); }},
        {"a project's setting", [&] { pane->setFPSLocked(false); }},
        {"the label clicked", [&] { QTest::mouseClick(d().canEditFpsLabel, Qt::LeftButton); }},
    };
    for (const auto& [what, unlock] : unlocks) {
        ASSERT_TRUE(pane->isFPSLocked()) << what;
        unlock();
        ASSERT_FALSE(pane->isFPSLocked()) << what;
        QTest::mouseClick(d().canEditFpsLabel, Qt::LeftButton);
        EXPECT_TRUE(pane->isFPSLocked()) << what << ", then the label clicked";
        EXPECT_FALSE(d().canEditFpsBox->isChecked()) << what;
        pane->setFPSLocked(true);
    }
}

TEST_F(ViewerPane, TheInAndOutBoxesShowTheRangeThatTheTimeLineKeeps) {
    pane->setFrameRange(1, 50);
    // A range that ends before it starts, as a script or a damaged project may ask for, leaves the range as it was.
    pane->setFrameRange(40, 10);
    int first = 0, last = 0;
    pane->getTimelineBounds(&first, &last);
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(1, 50));
    EXPECT_EQ(d().playbackInSpinBox->value(), 1);
    EXPECT_EQ(d().playbackOutSpinBox->value(), 50);
}

TEST_F(ViewerPane, ThePlayerBarNeverDrawsAPartOverAnotherNorCutsAFieldsValue) {
    QWidget* bar = d().playerButtonsContainer;
    const int margin = window->width() - bar->width();
    // A usual range, and one of frame numbers taken from a time code late in the day, seven figures long.
    const std::pair<int, int> ranges[] = {{-1000, 10000}, {2073500, 2073599}};
    for (const auto& [first, last] : ranges) {
        pane->setFrameRange(first, last);
        d().currentFrameBox->setValue(last);
        d().fpsBox->setValue(119.9);
        GuiApp::settle();
        // From a width that holds every part down to the least the bar can be, the parts shown fit in the bar side
        // by side and each field shows its value whole.
        for (const int width : {1400, 900, 700, 560, bar->minimumSizeHint().width() + margin}) {
            window->resize(width, 700);
            GuiApp::settle();
            const std::vector<QWidget*> shown = expectPartsSideBySide(bar, width);
            expectValuesWhole(bar, width, Qt::FindChildrenRecursively);
            // Playing and stepping never make way.
            for (QWidget* kept :
                 {static_cast<QWidget*>(d().playForwardButton), static_cast<QWidget*>(d().playBackwardButton),
                  static_cast<QWidget*>(d().currentFrameBox), static_cast<QWidget*>(d().nextFrameButton),
                  static_cast<QWidget*>(d().playbackInSpinBox), static_cast<QWidget*>(d().playbackOutSpinBox)}) {
                EXPECT_TRUE(kept->isVisibleTo(bar)) << width;
            }
            if (width == 1400) {
                EXPECT_EQ(shown.size(), bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size())
                    << "a bar with room for all its parts shows them all";
            }
        }
        window->resize(900, 700);
    }
}

TEST_F(ViewerPane, TheTopRowsNeverDrawAPartOverAnotherNorCutAChoiceOrValue) {
    pane->setGain(-4.5);
    pane->setGamma(2.25);
    QWidget* const rows[] = {d().topRow1, d().topRow2};
    const int margin = window->width() - d().topRow1->width();
    const int least = std::max(d().topRow1->minimumSizeHint().width(), d().topRow2->minimumSizeHint().width());
    // From a width that holds every part down to the least the rows can be.
    for (const int width : {1400, 900, 700, least + margin}) {
        window->resize(width, 700);
        GuiApp::settle();
        for (QWidget* row : rows) {
            expectPartsSideBySide(row, width);
            // At their very least the menus that always stay shorten their choices.
            expectChoicesWhole(row, width, width == least + margin);
            expectValuesWhole(row, width, Qt::FindDirectChildrenOnly);
        }
        // What the viewer is used for most never makes way.
        for (QWidget* kept : {static_cast<QWidget*>(d().channelsCombo), static_cast<QWidget*>(d().layerCombo),
                              static_cast<QWidget*>(d().zoomCombo), static_cast<QWidget*>(d().inputACombo),
                              static_cast<QWidget*>(d().inputBCombo), static_cast<QWidget*>(d().gainBox),
                              static_cast<QWidget*>(d().gammaBox), static_cast<QWidget*>(d().colorSpaceCombo)}) {
            EXPECT_TRUE(kept->isVisibleTo(kept->parentWidget())) << width;
        }
        if (width == 1400) {
            for (QWidget* part : {static_cast<QWidget*>(d().compositingCombo), static_cast<QWidget*>(d().proxyLevelCombo),
                                  static_cast<QWidget*>(d().gainSlider), static_cast<QWidget*>(d().gammaSlider),
                                  static_cast<QWidget*>(d().refreshButton)}) {
                EXPECT_TRUE(part->isVisibleTo(part->parentWidget())) << "rows with room for all their parts show them all";
            }
        }
    }
    window->resize(900, 700);
}

TEST_F(ViewerPane, WhereTheBuiltInLayoutPutsItOnA1600PixelScreenTheFirstRowShowsEveryButton) {
    const InterfaceFont font;
    // The window opens at 93 % of the screen's 1600 pixels; the viewer's pane takes 65 % of it beside the tool bar.
    const int width = 920;
    QWidget host;
    ViewerTab* other = paneAlone(host, width, 600);
    QWidget* row = other->priv().topRow1;
    ASSERT_EQ(other->priv().inputACombo->getCurrentIndexText(), QString::fromStdString(source->getLabel()));
    const std::vector<QWidget*> shown = expectPartsSideBySide(row, width);
    expectChoicesWhole(row, width);
    EXPECT_EQ(shown.size(), row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size())
        << "every button and menu of the first row shows";
    // A menu that gave up room gets it back as soon as its choice needs it.
    source->setLabel("Halves1_v2");
    ASSERT_EQ(other->priv().inputACombo->getCurrentIndexText(), QStringLiteral("Halves1_v2"));
    GuiApp::settle();
    expectPartsSideBySide(row, width);
    expectChoicesWhole(row, width);
}

TEST_F(ViewerPane, APaneMadeInALargerInterfaceFontShowsEveryChoiceAndValueWhole) {
    // The font size preference takes effect at the next start, when the panes are made in it.
    const InterfaceFont font(16);
    const int width = 2400;
    QWidget host;
    const ViewerTabPrivate& p = paneAlone(host, width, 700)->priv();
    for (QWidget* bar : {p.topRow1, p.topRow2, p.playerButtonsContainer}) {
        expectPartsSideBySide(bar, width);
        expectChoicesWhole(bar, width);
        expectValuesWhole(bar, width, Qt::FindChildrenRecursively);
    }
}

TEST_F(ViewerPane, AnInputNameWiderThanTheMenusOwnWidthShowsWholeWhileTheRowHasRoom) {
    const InterfaceFont font;
    const NodePtr green = create("test.Green");
    viewerNode->connectInput(green, 1);
    source->setLabel("ColorCorrect_Shot042_v3");
    green->setLabel("Grade_Shot042_Key_v12");
    pane->setInputB(1);
    ASSERT_EQ(d().inputBCombo->getCurrentIndexText(), QStringLiteral("Grade_Shot042_Key_v12"));
    QWidget* row = d().topRow1;
    const int margin = window->width() - row->width();
    window->resize(1500, 700);
    GuiApp::settle();
    expectPartsSideBySide(row, 1500);
    expectChoicesWhole(row, 1500);
    // Narrower, the buttons make way first; nothing overlaps on the way down.
    for (const int width : {1100, 900, 700}) {
        window->resize(width, 700);
        GuiApp::settle();
        expectPartsSideBySide(row, width);
        expectChoicesWhole(row, width, true);
    }
    // Where the row is too narrow for both, the names shorten before the input menus go.
    const int least = row->minimumSizeHint().width() + margin;
    window->resize(least, 700);
    GuiApp::settle();
    expectPartsSideBySide(row, least);
    expectChoicesWhole(row, least, true);
    EXPECT_TRUE(d().inputBCombo->isVisibleTo(row));
    window->resize(900, 700);
}

TEST_F(ViewerPane, AnInputLabelThousandsOfLettersLongShortensInItsMenuAsTheRowNarrows) {
    const InterfaceFont font;
    source->setLabel(std::string(10000, 'W'));
    QWidget* row = d().topRow1;
    const int margin = window->width() - row->width();
    for (const int width : {1500, 700, row->minimumSizeHint().width() + margin}) {
        window->resize(width, 700);
        GuiApp::settle();
        expectPartsSideBySide(row, width);
        expectChoicesWhole(row, width, true);
        EXPECT_TRUE(d().inputACombo->isVisibleTo(row)) << width;
    }
    window->resize(900, 700);
}

TEST_F(ViewerPane, ASplitterLeavesThePaneTheRoomItsBarsNeedAndTheMenusThatStayShortenTheirChoices) {
    const InterfaceFont font;
    const NodePtr viewer = create(kPluginIdViewer);
    viewer->connectInput(source, 0);
    source->setLabel("Halves1_v2");
    QSplitter splitter;
    ViewerTab* other = addPane(viewer);
    splitter.addWidget(other);
    splitter.addWidget(new QWidget);
    splitter.resize(1000, 600);
    splitter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
    const ViewerTabPrivate& p = other->priv();
    p.inputBCombo->setCurrentIndex(1);
    ASSERT_EQ(p.inputBCombo->getCurrentIndexText(), QStringLiteral("Halves1_v2"));
    // Asked for far less room than the bars' least, then for room enough.
    for (const int asked : {100, 700}) {
        splitter.setSizes({asked, 1000 - asked});
        GuiApp::settle();
        for (QWidget* bar : {p.topRow1, p.topRow2, p.playerButtonsContainer}) {
            EXPECT_GE(bar->width(), bar->minimumSizeHint().width()) << asked;
            expectPartsSideBySide(bar, asked);
            expectChoicesWhole(bar, asked, asked == 100);
        }
    }
    // Without its bars, as a file dialog's preview shows it, the pane takes the room it is given.
    other->setTopToolbarVisible(false);
    other->setPlayerVisible(false);
    QApplication::processEvents();
    splitter.setSizes({100, 900});
    QApplication::processEvents();
    EXPECT_EQ(other->width(), 100);
}

TEST_F(ViewerPane, AGainOrGammaThatIsNoNumberToShowLeavesTheDisplayAsItWas) {
    pane->setGain(4.);
    pane->setGamma(2.);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    for (const double gain : {0., -1., inf, nan}) {
        pane->setGain(gain);
        EXPECT_DOUBLE_EQ(pane->getGain(), 4.) << gain;
        EXPECT_DOUBLE_EQ(d().gainBox->value(), 2.) << gain;
    }
    for (const double gamma : {inf, -inf, nan}) {
        pane->setGamma(gamma);
        EXPECT_DOUBLE_EQ(pane->getGamma(), 2.) << gamma;
    }
    // Typed f-stops whose factor is no number above 0: the box shows back the gain in use, which a saved project
    // reopens with.
    for (const char* fstops : {"2000", "-2000"}) {
        d().gainBox->selectAll();
        QTest::keyClicks(d().gainBox, fstops);
        QTest::keyClick(d().gainBox, Qt::Key_Return);
        EXPECT_DOUBLE_EQ(pane->getGain(), 4.) << fstops;
        EXPECT_DOUBLE_EQ(d().gainBox->value(), 2.) << fstops;
    }
    // Toggled off and on, the gain is the one set.
    QTest::mouseClick(d().gainToggleButton, Qt::LeftButton);
    QTest::mouseClick(d().gainToggleButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(pane->getGain(), 4.);
}

// A drag of the gain or gamma slider stops anywhere: the box shows the position with two decimals, and the viewer
// keeps every digit, also when auto-contrast is switched off and the box's value applies again. A number typed into
// the box is taken as typed.
TEST_F(ViewerPane, ASliderDragShowsAFewDecimalsInTheBoxAndKeepsTheWholeValue) {
    for (ScaleSliderQWidget* slider : {d().gainSlider, d().gammaSlider}) {
        const QPoint from(slider->width() / 2, slider->height() / 2), to = from + QPoint(slider->width() / 7 + 1, 0);
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, slider->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, to);
    }
    const double fstops = d().gainSlider->getPosition(), gamma = d().gammaSlider->getPosition();
    ASSERT_NE(fstops, std::round(fstops * 100) / 100) << "a position with more digits than the box shows";
    ASSERT_NE(gamma, std::round(gamma * 100) / 100);
    EXPECT_EQ(d().gainBox->text().toStdString(), QString::number(fstops, 'f', 2).toStdString());
    EXPECT_EQ(d().gammaBox->text().toStdString(), QString::number(gamma, 'f', 2).toStdString());
    EXPECT_DOUBLE_EQ(pane->getGain(), std::pow(2., fstops));
    EXPECT_DOUBLE_EQ(pane->getGamma(), gamma);

    QTest::mouseClick(d().autoContrastButton, Qt::LeftButton);
    QTest::mouseClick(d().autoContrastButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(pane->getGain(), std::pow(2., fstops)) << "back from auto-contrast";
    EXPECT_DOUBLE_EQ(pane->getGamma(), gamma) << "back from auto-contrast";

    d().gainBox->setFocus();
    d().gainBox->selectAll();
    QTest::keyClicks(d().gainBox, "1.5");
    QTest::keyClick(d().gainBox, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(pane->getGain(), std::pow(2., 1.5));
    EXPECT_DOUBLE_EQ(d().gainSlider->getPosition(), 1.5);
}

TEST_F(ViewerPane, TheCheckerboardFillsTheFormatInSquaresOfTwiceTheTileSize) {
    // A small image in the HD format leaves the rest of the format to the checkerboard.
    const NodePtr small = create("test.Ramp");
    viewerNode->disconnectInput(0);
    ASSERT_TRUE(viewerNode->connectInput(small, 0));
    render();
    const SettingsPtr settings = appPTR->getCurrentSettings();
    const auto colour1 = settings->getKnobByNameAndType<KnobColor>("checkerboardColor1");
    const auto colour2 = settings->getKnobByNameAndType<KnobColor>("checkerboardColor2");
    const auto tile = settings->getKnobByNameAndType<KnobInt>("checkerboardTileSize");
    ASSERT_TRUE(colour1 && colour2 && tile);
    // Opaque greys, so that the drawn bytes are the colours themselves; the viewer follows the preferences.
    for (int c = 0; c < 4; ++c) {
        colour1->setValue(c == 3 ? 1. : 0.8, ViewSpec::all(), c);
        colour2->setValue(c == 3 ? 1. : 0.2, ViewSpec::all(), c);
    }
    tile->setValue(6);
    const auto runsAlong = [&](const QImage& frame) {
        // Lengths of the runs of one grey along a row of the format, right of the image.
        const QPointF start = gl()->toWidgetCoordinates(QPointF(400, 540));
        const QPointF end = gl()->toWidgetCoordinates(QPointF(1800, 540));
        std::vector<int> runs{1};
        for (int x = static_cast<int>(start.x()) + 1; x < static_cast<int>(end.x()); ++x) {
            const int y = static_cast<int>(start.y());
            if (qGray(frame.pixel(x, y)) == qGray(frame.pixel(x - 1, y))) ++runs.back();
            else runs.push_back(1);
        }
        if (runs.size() < 3) return std::vector<int>();
        return std::vector<int>(runs.begin() + 1, runs.end() - 1);  // whole squares only
    };
    EXPECT_THAT(runsAlong(grab("viewer-no-checkerboard")), testing::IsEmpty()) << "black without the checkerboard";
    d().checkerboardButton->click();
    EXPECT_TRUE(pane->isCheckerboardEnabled());
    const QImage frame = grab("viewer-checkerboard");
    const std::vector<int> runs = runsAlong(frame);
    ASSERT_GE(runs.size(), 3u);
    for (int run : runs) EXPECT_NEAR(run, 12, 1) << "a square spans twice the tile size";
    const QPointF at = gl()->toWidgetCoordinates(QPointF(1000, 540));
    const int grey = qGray(frame.pixel(at.toPoint()));
    EXPECT_TRUE(std::abs(grey - 204) <= 2 || std::abs(grey - 51) <= 2) << grey;
    d().checkerboardButton->click();
    tile->setValue(8);
    for (int c = 0; c < 4; ++c) {
        colour1->setValue(0.5, ViewSpec::all(), c);
        colour2->setValue(0.25, ViewSpec::all(), c);
    }
}

TEST_F(ViewerPane, MiddleDragPansWithTheCursorAndAWheelNotchZoomsAboutThePixelUnderIt) {
    const QPoint from(300, 300), to(380, 250);
    const QPointF before = gl()->toZoomCoordinates(QPointF(from));
    QTest::mousePress(gl(), Qt::MiddleButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QApplication::sendEvent(gl(), &move);
    QTest::mouseRelease(gl(), Qt::MiddleButton, Qt::NoModifier, to);
    const QPointF after = gl()->toZoomCoordinates(QPointF(to));
    EXPECT_NEAR(after.x(), before.x(), 1e-6);
    EXPECT_NEAR(after.y(), before.y(), 1e-6);

    const double zoomBefore = gl()->getZoomFactor();
    const QPointF under = gl()->toZoomCoordinates(QPointF(to));
    QWheelEvent wheel(QPointF(to), gl()->mapToGlobal(to), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(gl(), &wheel);
    EXPECT_NEAR(gl()->getZoomFactor(), zoomBefore * std::pow(1.00152, 120), 1e-9);
    const QPointF still = gl()->toZoomCoordinates(QPointF(to));
    EXPECT_NEAR(still.x(), under.x(), 1e-6);
    EXPECT_NEAR(still.y(), under.y(), 1e-6);
    EXPECT_EQ(d().zoomCombo->getCurrentIndexText().trimmed(),
              QString::number(int(gl()->getZoomFactor() * 100)) + "%");
}

TEST_F(ViewerPane, AModalDialogOpenedDuringADragEndsIt) {
    // The dialog takes the release: the drag ends, and the pointer moving on once the dialog is closed pans no more.
    const struct {
        Qt::MouseButton button;
        PointerStateEnum state;
    } cases[] = {{Qt::MiddleButton, ePointerStatePanning}, {Qt::LeftButton, ePointerStateSelecting}};
    for (const auto& c : cases) {
        const QPoint from(300, 300), to(380, 250);
        QTest::mousePress(gl(), c.button, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, c.button, Qt::NoModifier);
        QApplication::sendEvent(gl(), &move);
        ASSERT_EQ(gl()->state().pointerState, c.state) << int(c.button);
        {
            QDialog dialog(window.get());
            dialog.setModal(true);
            dialog.show();
            EXPECT_EQ(gl()->state().pointerState, ePointerStateIdle) << int(c.button);
        }
        const QPointF before = gl()->toZoomCoordinates(QPointF(to));
        QMouseEvent later(QEvent::MouseMove, to + QPoint(60, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(gl(), &later);
        const QPointF after = gl()->toZoomCoordinates(QPointF(to));
        EXPECT_NEAR(after.x(), before.x(), 1e-6) << int(c.button);
        EXPECT_NEAR(after.y(), before.y(), 1e-6) << int(c.button);
    }
}

TEST_F(ViewerPane, ADragWhoseReleaseWentElsewhereEndsAtTheNextSignOfIt) {
    // The release went to another window: a press of a button alone, or the keyboard leaving the viewer, ends the
    // drag, and the pointer pans no more.
    const QPoint from(300, 300), to(380, 250);
    const std::function<void()> losses[] = {
        [&] {
            QMouseEvent press(QEvent::MouseButtonPress, to, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(gl(), &press);
            EXPECT_EQ(gl()->state().pointerState, ePointerStateSelecting) << "the new press starts its own drag";
            QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(gl(), &release);
        },
        [&] {
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(gl(), &out);
        },
    };
    const struct {
        Qt::MouseButton button;
        PointerStateEnum state;
    } drags[] = {{Qt::MiddleButton, ePointerStatePanning}, {Qt::LeftButton, ePointerStateSelecting}};
    for (const auto& drag : drags) {
        int i = 0;
        for (const auto& lose : losses) {
            const std::string what = std::to_string(int(drag.button)) + "/" + std::to_string(i++);
            QTest::mousePress(gl(), drag.button, Qt::NoModifier, from);
            QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, drag.button, Qt::NoModifier);
            QApplication::sendEvent(gl(), &move);
            ASSERT_EQ(gl()->state().pointerState, drag.state) << what;
            lose();
            EXPECT_EQ(gl()->state().pointerState, ePointerStateIdle) << what;
            const QPointF before = gl()->toZoomCoordinates(QPointF(to));
            QMouseEvent later(QEvent::MouseMove, to + QPoint(60, 40), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(gl(), &later);
            const QPointF after = gl()->toZoomCoordinates(QPointF(to));
            EXPECT_NEAR(after.x(), before.x(), 1e-6) << what;
            EXPECT_NEAR(after.y(), before.y(), 1e-6) << what;
            // The button goes up at last, for the tests that follow.
            QTest::mouseRelease(gl(), drag.button, Qt::NoModifier, to);
        }
    }
}

TEST_F(ViewerPane, AZoomToAnotherLevelOfDetailClearsTheTimeLinesCachedFramesByWheelDragOrBox) {
    // The frames marked as cached were rendered at the level of the zoom before: a zoom that moves to another level
    // leaves none of them marked, whichever way it is made.
    const std::pair<const char*, std::function<void()>> zooms[] = {
        {"wheel", [&] {
             const QPoint at(300, 300);
             QWheelEvent wheel(QPointF(at), gl()->mapToGlobal(at), QPoint(), QPoint(0, 720), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(gl(), &wheel);
         }},
        {"drag", [&] {
             const QPoint from(300, 300), to(600, 300);
             QTest::mousePress(gl(), Qt::MiddleButton, Qt::AltModifier, from);
             QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::MiddleButton, Qt::AltModifier);
             QApplication::sendEvent(gl(), &move);
             QTest::mouseRelease(gl(), Qt::MiddleButton, Qt::AltModifier, to);
         }},
        {"box", [&] { d().zoomCombo->setCurrentIndex(10); }},  // 200%
    };
    const auto marked = [&](SequenceTime frame) {
        const auto marks = d().timeLineGui->cachedFrames();
        return std::any_of(marks.begin(), marks.end(), [&](const auto& mark) { return mark.first == frame; });
    };
    for (const auto& [how, zoom] : zooms) {
        pane->centerViewer();
        ASSERT_LT(gl()->getZoomFactor(), 0.5) << how << ": the fitted image is shown halved";
        d().timeLineGui->onCachedFrameAdded(30);
        ASSERT_TRUE(marked(30));
        zoom();
        ASSERT_GT(gl()->getZoomFactor(), 1.) << how;
        EXPECT_FALSE(marked(30)) << how;
        d().timeLineGui->clearCachedFrames();
    }
    // The proxy moves the level shown as much: turned on at a level above the zoom's, then off again.
    pane->centerViewer();
    d().proxyLevelCombo->setCurrentIndex(2);  // 8
    for (const bool proxy : {true, false}) {
        d().timeLineGui->onCachedFrameAdded(30);
        d().proxyButton->click();
        ASSERT_EQ(pane->getMipMapLevel(), proxy ? 3 : 0);
        EXPECT_FALSE(marked(30)) << (proxy ? "proxy on" : "proxy off");
        d().timeLineGui->clearCachedFrames();
    }
    d().proxyLevelCombo->setCurrentIndex(0);
}

TEST_F(ViewerPane, APressPansZoomsOrSelectsByItsButtonsAndModifiers) {
    const QPoint at(300, 300);
    const struct {
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
        PointerStateEnum state;
    } cases[] = {
        {Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier, ePointerStatePanning},
        {Qt::MiddleButton, Qt::MiddleButton, Qt::ControlModifier, ePointerStateIdle},
        {Qt::MiddleButton, Qt::MiddleButton, Qt::AltModifier, ePointerStateZooming},
        {Qt::LeftButton, Qt::LeftButton, Qt::AltModifier, ePointerStatePanning},
        {Qt::RightButton, Qt::RightButton, Qt::AltModifier, ePointerStatePanning},
        {Qt::LeftButton, Qt::LeftButton, Qt::AltModifier | Qt::MetaModifier, ePointerStateZooming},
        {Qt::MiddleButton, Qt::LeftButton | Qt::MiddleButton, Qt::NoModifier, ePointerStateZooming},
        {Qt::RightButton, Qt::LeftButton | Qt::RightButton, Qt::NoModifier, ePointerStateIdle},
        {Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, ePointerStateSelecting},
    };
    for (const auto& c : cases) {
        QMouseEvent press(QEvent::MouseButtonPress, at, c.button, c.buttons, c.modifiers);
        QApplication::sendEvent(gl(), &press);
        EXPECT_EQ(gl()->state().pointerState, c.state) << int(c.buttons) << " with " << int(c.modifiers);
        QMouseEvent release(QEvent::MouseButtonRelease, at, c.button, Qt::NoButton, c.modifiers);
        QApplication::sendEvent(gl(), &release);
        EXPECT_EQ(gl()->state().pointerState, ePointerStateIdle);
    }
}

TEST_F(ViewerPane, APensPressKeepsItsKindThroughTheMousePressMadeOfIt) {
    const QPoint at(gl()->width() / 2, gl()->height() / 2);
    const auto tabletPress = [&](QTabletEvent::PointerType pointer) {
        QTabletEvent event(QEvent::TabletPress, at, gl()->mapToGlobal(at), QTabletEvent::Stylus, pointer, 0.5, 0, 0, 0,
                           0, 0, Qt::NoModifier, 1, Qt::LeftButton, Qt::LeftButton);
        QApplication::sendEvent(gl(), &event);
    };
    const auto mousePress = [&](Qt::MouseEventSource source) {
        QMouseEvent press(QEvent::MouseButtonPress, at, at, gl()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier, source);
        QApplication::sendEvent(gl(), &press);
        const PenType pen = gl()->state().penTypeAtPress;
        QMouseEvent release(QEvent::MouseButtonRelease, at, at, gl()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier, source);
        QApplication::sendEvent(gl(), &release);
        return pen;
    };
    const struct {
        const char* what;
        std::function<void()> before;
        Qt::MouseEventSource source;
        PenType pen;
    } cases[] = {
        {"the eraser", [&] { tabletPress(QTabletEvent::Eraser); }, Qt::MouseEventSynthesizedByQt, ePenTypeEraser},
        {"the pen", [&] { tabletPress(QTabletEvent::Pen); }, Qt::MouseEventSynthesizedByQt, ePenTypePen},
        {"a mouse after the pen", [] {}, Qt::MouseEventNotSynthesized, ePenTypeLeftButton},
        {"a mouse", [] {}, Qt::MouseEventNotSynthesized, ePenTypeLeftButton},
        {"the eraser after a drag whose release was lost",
         [&] {
             QMouseEvent pan(QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
             QApplication::sendEvent(gl(), &pan);
             tabletPress(QTabletEvent::Eraser);
         },
         Qt::MouseEventSynthesizedByQt, ePenTypeEraser},
    };
    for (const auto& c : cases) {
        c.before();
        EXPECT_EQ(mousePress(c.source), c.pen) << c.what;
    }
}

TEST_F(ViewerPane, ControlWheelStepsOneFramePerTwentyEightUnitsAndAtMostOneAnEvent) {
    pane->seek(20);
    const QPoint at(300, 300);
    const double zoom = gl()->getZoomFactor();
    const auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(at), gl()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(gl(), &e);
        return d().timeLineGui->currentFrame();
    };
    for (int frame : {19, 18, 17, 16}) EXPECT_EQ(wheel(120), frame) << "a notch up steps back one frame";
    for (int frame : {17, 18, 19, 20}) EXPECT_EQ(wheel(-120), frame) << "a notch down steps forward one frame";
    EXPECT_EQ(wheel(10), 20);
    EXPECT_EQ(wheel(10), 20);
    EXPECT_EQ(wheel(10), 19) << "small deltas add up to a step";
    EXPECT_EQ(gl()->getZoomFactor(), zoom) << "stepping frames does not zoom";
}

TEST_F(ViewerPane, RegionEdgesStopShortOfTheOppositeEdgeAndTheWipeHandlesFollowThePointer) {
    pane->setUserRoI(RectD(100, 100, 900, 700));
    d().userRoIButton->click();
    const auto widgetAt = [&](double x, double y) { return gl()->toWidgetCoordinates(QPointF(x, y)).toPoint(); };
    const auto drag = [&](QPoint from, const std::vector<QPoint>& path) {
        QTest::mousePress(gl(), Qt::LeftButton, Qt::NoModifier, from);
        for (const QPoint& to : path) {
            QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(gl(), &move);
        }
        QTest::mouseRelease(gl(), Qt::LeftButton, Qt::NoModifier, path.back());
    };
    const QPoint leftEdge = widgetAt(100, 400);
    drag(leftEdge, {widgetAt(500, 400), widgetAt(1400, 400)});
    const RectD afterLeft = gl()->getUserRegionOfInterest();
    EXPECT_LT(afterLeft.x1, afterLeft.x2) << "the region never inverts";
    EXPECT_NEAR(afterLeft.x1, 100 + (widgetAt(500, 400).x() - leftEdge.x()) / gl()->getZoomFactor(), 1e-6)
        << "the step that would cross the right edge changes nothing";
    EXPECT_EQ(afterLeft.x2, 900.);
    EXPECT_EQ(afterLeft.y1, 100.);
    EXPECT_EQ(afterLeft.y2, 700.);
    d().userRoIButton->click();

    // The rotation bar's drag: within 0.1 radian of a right angle it snaps to it.
    gl()->setWipe(QPointF(960, 540), 1., 0.);
    const QPoint centre = widgetAt(960, 540);
    for (const auto& [dx, dy, angle] : {std::tuple{200, -10, 0.}, std::tuple{-10, -200, M_PI / 2},
                                        std::tuple{200, -60, std::atan2(60., 200.)}}) {
        gl()->state().pointerState = ePointerStateWipeRotate;
        QMouseEvent move(QEvent::MouseMove, centre + QPoint(dx, dy), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(gl(), &move);
        QPointF c;
        double mix, a;
        gl()->getWipe(&c, &mix, &a);
        EXPECT_NEAR(a, angle, 0.02) << dx << "," << dy;
        gl()->state().pointerState = ePointerStateIdle;
    }

    // The mix handle's drag follows the turn of the pointer about the centre, also where the pointer's angle goes
    // from a half turn to minus a half turn: a wipe at 135 degrees has its handle there at mix 0.5.
    for (const auto& [from, to, mix] : {std::tuple{QPoint(-200, -5), QPoint(-200, 5), 0.5 - 0.05},
                                        std::tuple{QPoint(-200, 5), QPoint(-200, -5), 0.5 + 0.05},
                                        std::tuple{QPoint(-5, -200), QPoint(5, -200), 0.5 + 0.05}}) {
        gl()->setWipe(QPointF(960, 540), 0.5, 3 * M_PI / 4);
        gl()->state().pointerState = ePointerStateWipeMix;
        gl()->state().lastPointerPosition = centre + from;
        QMouseEvent move(QEvent::MouseMove, centre + to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(gl(), &move);
        QPointF c;
        double m, a;
        gl()->getWipe(&c, &m, &a);
        EXPECT_NEAR(m, mix, 0.002) << "from " << from.x() << "," << from.y() << " to " << to.x() << "," << to.y();
        gl()->state().pointerState = ePointerStateIdle;
    }
}

TEST_F(ViewerPane, TheViewsBoxKeepsItsChoiceWhileItFitsAndThePlaybackModeStepsFromTheEngines) {
    pane->updateViewsMenu({"Main"});
    EXPECT_TRUE(d().viewsCombo->isHidden()) << "one view needs no choice";
    EXPECT_EQ(d().viewsCombo->activeIndex(), 0);
    pane->updateViewsMenu({"left", "right", "centre"});
    EXPECT_FALSE(d().viewsCombo->isHidden());
    pane->setCurrentView(ViewIdx(2));
    EXPECT_EQ(static_cast<int>(pane->getCurrentView()), 2);
    pane->updateViewsMenu({"left", "right", "middle"});
    EXPECT_EQ(d().viewsCombo->activeIndex(), 2);
    EXPECT_EQ(d().viewsCombo->getCurrentIndexText(), QStringLiteral("middle"));
    pane->updateViewsMenu({"left", "right"});
    EXPECT_EQ(d().viewsCombo->activeIndex(), 0) << "a choice past the end falls back to the first view";
    EXPECT_EQ(static_cast<int>(pane->getCurrentView()), 0) << "the viewer shows the view that the box shows";
    pane->setCurrentView(ViewIdx(1));
    pane->updateViewsMenu({"Main"});
    EXPECT_EQ(static_cast<int>(pane->getCurrentView()), 0) << "the one view left";

    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    ASSERT_TRUE(engine);
    pane->setPlaybackMode(ePlaybackModeOnce);
    EXPECT_EQ(engine->getPlaybackMode(), ePlaybackModeOnce);
    pane->togglePlaybackMode();
    EXPECT_EQ(pane->getPlaybackMode(), ePlaybackModeLoop) << "once wraps to loop";
    // The step starts from the mode the engine plays in, whatever the pane last stored.
    engine->setPlaybackMode(ePlaybackModeBounce);
    pane->togglePlaybackMode();
    EXPECT_EQ(pane->getPlaybackMode(), ePlaybackModeOnce);
    EXPECT_EQ(engine->getPlaybackMode(), ePlaybackModeOnce);
    pane->setPlaybackMode(ePlaybackModeLoop);
}

TEST_F(ViewerPane, AViewNamedWithAnAmpersandShowsAsWrittenInTheViewsBox) {
    // The project names its views freely: an ampersand in a name is a letter, not the mark of a key.
    pane->updateViewsMenu({"Left & Right", "R&D"});
    QStringList listed;
    for (QAction* action : d().viewsCombo->rootMenu()->actions()) listed << action->iconText();
    EXPECT_EQ(listed.join(" | ").toStdString(), "Left & Right | R&D");
    pane->setCurrentView(ViewIdx(1));
    EXPECT_EQ(ComboBox::displayedText(d().viewsCombo->getCurrentIndexText()).toStdString(), "R&D");
    EXPECT_EQ(static_cast<int>(pane->getCurrentView()), 1);
    pane->updateViewsMenu({"Main"});
}

TEST_F(ViewerPane, ZoomBoxAndKeyboardZoomRepaintAtOnceAndFitRefits) {
    double left, bottom, fitZoom, par;
    gl()->getProjection(&left, &bottom, &fitZoom, &par);
    // 100 % is 100 % to the bit, so that each image pixel is one screen pixel, also from a zoom whose inverse
    // multiplied by it gives a rounding below 1.
    gl()->setProjection(left, bottom, 0.47, par);
    d().zoomCombo->setCurrentIndex(7);
    EXPECT_EQ(d().zoomCombo->getCurrentIndexText(), "100%");
    EXPECT_EQ(gl()->getZoomFactor(), 1.);
    d().zoomCombo->setCurrentIndex(10);  // "200%"
    EXPECT_DOUBLE_EQ(gl()->getZoomFactor(), 2.);
    // Every texel at 200 % covers 2 x 2 screen pixels: the centre shows the image, not the fitted picture.
    const QPointF centre = gl()->toZoomCoordinates(QPointF(gl()->width() / 2., gl()->height() / 2.));
    const QColor expected = centre.x() < 960 ? QColor(byteOf(toSRGB(0.25f)), byteOf(toSRGB(0.5f)), byteOf(toSRGB(0.75f)))
                                             : QColor(255, 0, 0);
    waitForColour(centre.x(), centre.y(), expected.red(), expected.green(), expected.blue());
    const QImage zoomed = grab("viewer-200");
    expectColour(zoomed.pixelColor(gl()->width() / 2, gl()->height() / 2), expected.red(), expected.green(),
                 expected.blue(), "200 %");
    pane->zoomIn();
    EXPECT_NEAR(gl()->getZoomFactor(), 2.2, 1e-9);
    EXPECT_EQ(d().zoomCombo->getCurrentIndexText(), "220%");
    d().zoomCombo->setCurrentIndex(0);  // "Fit"
    double zoom;
    gl()->getProjection(&left, &bottom, &zoom, &par);
    EXPECT_DOUBLE_EQ(zoom, fitZoom);
    // Panned away at the fitted zoom, the view comes back with each "Fit" chosen, and the box shows the zoom.
    for (int round = 0; round < 2; ++round) {
        const QPoint from(300, 300), to(380, 250);
        QTest::mousePress(gl(), Qt::MiddleButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(gl(), &move);
        QTest::mouseRelease(gl(), Qt::MiddleButton, Qt::NoModifier, to);
        ASSERT_NE(gl()->toZoomCoordinates(QPointF(0, 0)).x(), left) << round;
        d().zoomCombo->setCurrentIndex(0);
        double fitLeft, fitBottom, fitZoomAgain;
        gl()->getProjection(&fitLeft, &fitBottom, &fitZoomAgain, &par);
        EXPECT_DOUBLE_EQ(fitLeft, left) << round;
        EXPECT_DOUBLE_EQ(fitBottom, bottom) << round;
        EXPECT_EQ(ComboBox::displayedText(d().zoomCombo->getCurrentIndexText()),
                  QString::number(static_cast<int>(zoom * 100)) + "%")
            << round;
    }
}

// Zooming in or out steps by a tenth to a whole percentage, and by one percent where a tenth would round back to the
// zoom shown (at 1 to 4 % in, at 5 % out), within the zooms the viewer takes: the box shows the zoom that is set.
TEST_F(ViewerPane, ZoomingInAndOutAlwaysMovesToTheWholePercentageShown) {
    struct Case {
        double from;
        bool in;
        int percent;
    };
    const Case cases[] = {
        {0.01, true, 2},   {0.02, true, 3},    {0.04, true, 5},      {0.014, true, 2},      {2., true, 220},
        {0.05, false, 4},  {0.01, false, 1},   {0.45, false, 41},    {0.06, false, 5},      {1024., true, 102400},
        {0.7, false, 63},
    };
    double left, bottom, zoom, par;
    gl()->getProjection(&left, &bottom, &zoom, &par);
    for (const Case& c : cases) {
        gl()->setProjection(left, bottom, c.from, par);
        if (c.in) pane->zoomIn();
        else pane->zoomOut();
        EXPECT_NEAR(gl()->getZoomFactor(), c.percent / 100., 1e-12) << (c.in ? "in" : "out") << " from " << c.from;
        EXPECT_EQ(d().zoomCombo->getCurrentIndexText(), QString::number(c.percent) + "%")
            << (c.in ? "in" : "out") << " from " << c.from;
    }
}

// A zoom asked for in percent stops at the zooms the viewer takes, also one beyond any whole number of percent; one
// that is no number leaves the view as it is.
TEST_F(ViewerPane, AZoomInPercentPastEitherLimitStopsAtIt) {
    double left, bottom, zoom, par;
    gl()->getProjection(&left, &bottom, &zoom, &par);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double percent;
        double zoom;
    };
    const Case cases[] = {{250.4, 2.5},   {1e12, 1024.}, {-1e12, 0.01}, {1e300, 1024.}, {2.5e9, 1024.},
                          {-2.5e9, 0.01}, {nan, 0.5},    {0., 0.01}};
    for (const Case& c : cases) {
        gl()->setProjection(left, bottom, 0.5, par);
        gl()->zoomSlot(c.percent);
        EXPECT_DOUBLE_EQ(gl()->getZoomFactor(), c.zoom) << c.percent;
    }
}

// The frame rate typed by the user or set by a script reaches the player, the box and what the project saves; one that
// is no positive number, which the player cannot take, is refused by all three: the box shows the rate in use again.
TEST_F(ViewerPane, AFrameRateThatIsNoPositiveNumberIsRefusedAndTheBoxShowsTheRateInUse) {
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    ASSERT_TRUE(engine);
    pane->setFPSLocked(false);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double typed;
        bool byScript;
        double inUse;
    };
    const Case cases[] = {
        {30., false, 30.}, {0., false, 30.}, {-5., false, 30.}, {nan, false, 30.},
        {12.5, true, 12.5}, {0., true, 12.5}, {-24., true, 12.5}, {std::numeric_limits<double>::infinity(), true, 12.5},
    };
    for (const Case& c : cases) {
        if (c.byScript) {
            pane->setDesiredFps(c.typed);
        } else {
            d().fpsBox->setValue(c.typed);
            pane->onSpinboxFpsChanged(c.typed);
        }
        EXPECT_EQ(pane->getDesiredFps(), c.inUse) << c.typed << (c.byScript ? " by script" : " typed");
        EXPECT_EQ(d().fpsBox->value(), c.inUse) << c.typed << (c.byScript ? " by script" : " typed");
        EXPECT_EQ(engine->getDesiredFPS(), c.inUse) << c.typed << (c.byScript ? " by script" : " typed");
    }
    // Locked and unlocked again, the box takes back the user's last rate, not a refused one.
    pane->setFPSLocked(true);
    pane->setFPSLocked(false);
    EXPECT_EQ(pane->getDesiredFps(), 12.5);
}

TEST_F(ViewerPane, AnInputsRateThatIsNoPositiveNumberLeavesTheLockedRateAsItWas) {
    // A plug-in or a damaged file may answer any rate: the locked box follows only one the player can play.
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    ASSERT_TRUE(engine && pane->isFPSLocked());
    auto* effect = static_cast<TestEffect*>(source->getEffectInstance().get());
    const double answered[] = {25., std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                               0., -30.};
    for (const double rate : answered) {
        effect->preferMetadata = [rate](NodeMetadata& metadata) { metadata.setOutputFrameRate(rate); };
        source->getEffectInstance()->refreshMetadata_public(true);
        QApplication::processEvents();
        EXPECT_EQ(pane->getDesiredFps(), 25.) << rate;
        EXPECT_EQ(d().fpsBox->value(), 25.) << rate;
        EXPECT_EQ(engine->getDesiredFPS(), 25.) << rate;
    }
}

// Playback hands a frame's image over, which asks for an update of the viewer as the time line's cursor does of
// its own, and then draws at once: the window is composed and shown once for all of them.
// Neither way reads the frame back from the frame buffer: only a grab into an image does.
TEST_F(ViewerPane, DrawingAtOnceShowsThePendingUpdatesInTheSameComposition) {
    int shown = 0;
    const QMetaObject::Connection counting =
        QObject::connect(gl(), &ViewerGL::frameSwapped, gl(), [&] { ++shown; });
    const int readBacks = gl()->state().readBacks;
    for (const bool pending : {true, false}) {
        // Past one screen refresh since the last composition, which the toolkit would otherwise wait out.
        passUpdateRequest();
        shown = 0;
        if (pending) {
            gl()->update();
            d().timeLineGui->update();
        }
        gl()->redrawNow();
        EXPECT_EQ(shown, 1) << "drawn before returning, updates pending: " << pending;
        passUpdateRequest();
        EXPECT_EQ(shown, 1) << "and not composed again, updates pending: " << pending;
    }
    EXPECT_EQ(gl()->state().readBacks, readBacks) << "drawn straight into the window";
    const QImage grabbed = window->grab().toImage();
    EXPECT_EQ(gl()->state().readBacks, readBacks + 1) << "a grab of the window reads the frame back once";
    const QPoint right = gl()->mapTo(window.get(), gl()->toWidgetCoordinates(QPointF(1440, 540)).toPoint());
    expectColour(grabbed.pixelColor(right * grabbed.devicePixelRatio()), 255, 0, 0, "right, in the grab");
    QObject::disconnect(counting);
}

// Playback draws each frame while the event loop delivers the frame's hand-over, one of its posted events. What was
// posted meanwhile (here by the hand-over itself, in playback the next frame's hand-over from the display thread)
// waits for the loop's next pass: delivered in the same pass, frame after frame, that pass would never end, and no
// timer, input or other event would be handled for as long as playback ran.
TEST_F(ViewerPane, DrawingAtOnceLeavesTheEventsPostedSinceToTheEventLoop) {
    int shown = 0;
    const QMetaObject::Connection counting =
        QObject::connect(gl(), &ViewerGL::frameSwapped, gl(), [&] { ++shown; });
    passUpdateRequest();
    QObject nextFrame;
    int delivered = 0;
    shown = 0;
    QMetaObject::invokeMethod(
        gl(),
        [&] {
            QMetaObject::invokeMethod(&nextFrame, [&] { ++delivered; }, Qt::QueuedConnection);
            gl()->update();
            d().timeLineGui->update();
            gl()->redrawNow();
        },
        Qt::QueuedConnection);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(shown, 1) << "the frame is drawn at once";
    EXPECT_EQ(delivered, 0) << "what was posted since the pass began waits for the next";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(delivered, 1);
    passUpdateRequest();
    EXPECT_EQ(shown, 1) << "and the frame is not drawn again by the updates asked for before it";
    QObject::disconnect(counting);
}

// At 100 % each screen pixel shows one image pixel, wherever the view is panned to: nothing is blended across the
// edge between the two halves of the image.
TEST_F(ViewerPane, AtFullSizeEveryShownPixelIsAPixelOfTheImage) {
    const float* l = HalvesEffect::left;
    const QColor left(byteOf(toSRGB(l[0])), byteOf(toSRGB(l[1])), byteOf(toSRGB(l[2])));
    const QColor right(255, 0, 0);
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
               std::abs(a.blue() - b.blue()) <= 1;
    };
    for (const double offset : {0., 0.25, 0.5, 0.8}) {
        gl()->setProjection(960. - 200. + offset, 540. - 150. + offset / 2., 1., 1.);
        render();
        const QImage frame = grab("viewer-full-size");
        const QPoint edge = gl()->toWidgetCoordinates(QPointF(960, 540)).toPoint();
        int mixed = 0;
        for (int y = edge.y() - 40; y < edge.y() + 40; ++y) {
            for (int x = edge.x() - 3; x <= edge.x() + 3; ++x) {
                const QColor c = frame.pixelColor(x, y);
                if (!near(c, left) && !near(c, right)) ++mixed;
            }
        }
        EXPECT_EQ(mixed, 0) << "pixels that blend the two halves, the view panned by " << offset;
        expectColour(pixelAt(frame, 950, 540), left.red(), left.green(), left.blue(), "left of the edge");
        expectColour(pixelAt(frame, 970, 540), 255, 0, 0, "right of the edge");
    }
}

// A frame processed whole in a smaller view sends the tiles in view to the texture as it comes and keeps the others
// until the view reaches them: after a pan or a zoom, with no render since, every pixel shows the image's own.
TEST_F(ViewerPane, TheTilesOutOfTheViewShowTheirOwnPixelsOnceAPanOrAZoomReachesThem) {
    viewerNode->disconnectInput(0);
    ASSERT_TRUE(viewerNode->connectInput(create("test.Halves"), 0));
    render();
    // The texture first holds another image, so that a tile left behind shows colours of its own.
    viewerNode->disconnectInput(0);
    ASSERT_TRUE(viewerNode->connectInput(create("test.Scatter"), 0));
    pane->setFullFrameProcessing(true);
    gl()->setProjection(960. - 300., 540. - 150., 1., 1.);
    render();
    ASSERT_FALSE(gl()->state().inputTextures[0].pendingTiles.empty()) << "the tiles out of the view wait";
    pane->setViewerPaused(true, true);
    const auto scatter = [](int x, int y, int c) {
        const int levels[3] = {(x * 7 + y * 3) % 16, (x * 5 + y * 11) % 16, (x * 3 + y * 5) % 16};
        return byteOf(toSRGB(levels[c] / 15.f));
    };
    struct Case {
        const char* what;
        double left, bottom, zoom;
    };
    // At half size each screen pixel's centre lies between four texels, which the linear filter averages.
    const Case cases[] = {
        {"panned to the bottom left corner", -40., -30., 1.},
        {"panned to the top right corner", 1920. - 700., 1080. - 300., 1.},
        {"zoomed in on the top left corner", 0., 1080. - 150., 2.},
        {"zoomed out to half size", 60., 40., 0.5},
    };
    for (const Case& c : cases) {
        gl()->setProjection(c.left, c.bottom, c.zoom, 1.);
        const QImage frame = grab("viewer-tiles-reached");
        int checked = 0, wrong = 0;
        for (int j = 1; j < frame.height(); j += 23) {
            for (int i = 1; i < frame.width(); i += 23) {
                double x = i + 0.5, y = j + 0.5;
                gl()->toCanonicalCoordinates(&x, &y);
                if (x < 2. || y < 2. || x > 1918. || y > 1078.) continue;
                int expected[3];
                for (int ch = 0; ch < 3; ++ch) {
                    if (c.zoom >= 1.) {
                        expected[ch] = scatter(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), ch);
                    } else {
                        const int tx = static_cast<int>(std::lround(x)), ty = static_cast<int>(std::lround(y));
                        expected[ch] = (scatter(tx - 1, ty - 1, ch) + scatter(tx, ty - 1, ch) + scatter(tx - 1, ty, ch) +
                                        scatter(tx, ty, ch) + 2) / 4;
                    }
                }
                const QColor got = frame.pixelColor(i, j);
                ++checked;
                const bool same = std::abs(got.red() - expected[0]) <= 2 && std::abs(got.green() - expected[1]) <= 2 &&
                                  std::abs(got.blue() - expected[2]) <= 2;
                if (!same && ++wrong <= 3) {
                    ADD_FAILURE() << c.what << ": image pixel " << x << ", " << y << " shows " << got.red() << ", "
                                  << got.green() << ", " << got.blue() << " for " << expected[0] << ", " << expected[1]
                                  << ", " << expected[2];
                }
            }
        }
        EXPECT_GT(checked, 200) << c.what;
        EXPECT_EQ(wrong, 0) << c.what;
    }
    pane->setViewerPaused(false, true);
    pane->setFullFrameProcessing(false);
}

// A frame whose image covers the whole view draws no background under it; the next frame whose image leaves part of
// the view uncovered, by a pan past the image's edge or by the user's region of interest, shows the background
// there, not what the frame before drew.
TEST_F(ViewerPane, TheBackgroundShowsWhereTheImageNoLongerCoversTheView) {
    const float* l = HalvesEffect::left;
    const int left[3] = {byteOf(toSRGB(l[0])), byteOf(toSRGB(l[1])), byteOf(toSRGB(l[2]))};
    const auto cover = [&] {
        pane->setUserRoIEnabled(false);
        gl()->setProjection(960. - 300., 540. - 200., 1., 1.);
        render();
    };
    struct Case {
        const char* what;
        std::function<void()> uncover;
        double x, y;
    };
    const Case cases[] = {
        {"panned past the left edge", [&] { gl()->setProjection(-100., 540. - 200., 1., 1.); }, -50., 540.},
        {"outside the region of interest",
         [&] {
             pane->setUserRoI(RectD(900., 500., 1000., 600.));
             pane->setUserRoIEnabled(true);
         },
         700., 540.},
    };
    for (const Case& c : cases) {
        cover();
        const QImage covered = grab("viewer-covered");
        // Drawn again at once, over what the covering frame left in the frame buffer.
        c.uncover();
        const QPoint at = gl()->toWidgetCoordinates(QPointF(c.x, c.y)).toPoint();
        const QColor before = covered.pixelColor(at);
        ASSERT_EQ(before, QColor(left[0], left[1], left[2])) << c.what << ": the image covered that pixel before";
        expectColour(grab("viewer-uncovered").pixelColor(at), 0, 0, 0, c.what);
    }
    pane->setUserRoIEnabled(false);
}

// At one image pixel a screen pixel, with the view inside the image, the texture is copied to the screen in place
// of drawing its quad: the frame is the quad's to the byte, wherever the view is panned. Where a pixel's centre
// would lie on an edge between two texels, where an edge of the image shows, where the image is blended over the
// checkerboard, and for float textures, the quad is drawn.
TEST_F(ViewerPane, AtFullSizeTheImageCopiedToTheScreenIsTheQuadsFrame) {
    viewerNode->disconnectInput(0);
    ASSERT_TRUE(viewerNode->connectInput(create("test.Scatter"), 0));
    ViewerGL::Implementation& state = gl()->state();
    ASSERT_TRUE(state.copyShader && state.copyShader->isLinked()) << "the context copies through its program";
    struct Case {
        double x, y;
        int depth;
        bool checkerboard;
        bool copied;
    };
    const Case cases[] = {
        {0., 0., 0, false, true},        {0.25, 0.8, 0, false, true},  {0.97, 0.03, 0, false, true},
        {0.5, 0.3, 0, false, false},     {0.3, 0.5, 0, false, false},  {-700., 0.3, 0, false, false},
        {0.25, 0.8, 0, true, false},     {0.25, 0.8, 1, false, false},
    };
    for (const Case& c : cases) {
        setTextureDepth(c.depth);
        pane->setCheckerboardEnabled(c.checkerboard);
        gl()->setProjection(960. - 300. + c.x, 540. - 200. + c.y, 1., 1.);
        render();
        const int before = state.screenCopies;
        const QImage through = gl()->grabFramebuffer();
        EXPECT_EQ(state.screenCopies > before, c.copied) << "copied, panned by " << c.x << ", " << c.y;
        const QImage quad = frameWithoutCopy();
        EXPECT_TRUE(through == quad) << "the quad's frame, panned by " << c.x << ", " << c.y << ", texture depth "
                                     << c.depth << (c.checkerboard ? ", over the checkerboard" : "");
    }
    pane->setCheckerboardEnabled(false);
}

// Under every compositing of A and B, with the wipe line on either side of the view or across it, and inside a user
// region of interest, the frame with the copy allowed is the quad's frame: where the copy is taken, it takes the place
// of A's quad alone, before B and the overlays are drawn over it.
TEST_F(ViewerPane, UnderEveryCompositingAndInsideARegionTheCopiedFrameIsTheQuadsFrame) {
    viewerNode->disconnectInput(0);
    ASSERT_TRUE(viewerNode->connectInput(create("test.Scatter"), 0));
    ASSERT_TRUE(viewerNode->connectInput(create("test.Green"), 1));
    QApplication::processEvents();
    pane->setInputA(0);
    pane->setInputB(1);
    ViewerGL::Implementation& state = gl()->state();
    ASSERT_TRUE(state.copyShader && state.copyShader->isLinked());
    const int copiesBefore = state.screenCopies;
    const auto sameFrames = [&](const std::string& what) {
        const QImage through = gl()->grabFramebuffer();
        const QImage quad = frameWithoutCopy();
        EXPECT_TRUE(through == quad) << what;
    };
    for (int op = 1; op <= 8; ++op) {
        d().compositingCombo->setCurrentIndex(op);
        for (const double centreX : {2000., -100., 960.}) {
            gl()->setWipe(QPointF(centreX, 540), 0.5, 0.);
            gl()->setProjection(960. - 300. + 0.25, 540. - 200. + 0.8, 1., 1.);
            render();
            ASSERT_TRUE(QTest::qWaitFor([&] { return gl()->isInputVisible(1); }, 10000));
            GuiApp::settle();
            sameFrames("operator " + std::to_string(op) + ", wipe centre at x " + std::to_string(centreX));
        }
    }
    d().compositingCombo->setCurrentIndex(0);
    gl()->setProjection(960. - 300. + 0.25, 540. - 200. + 0.8, 1., 1.);
    pane->setUserRoI(RectD(700, 400, 1100, 700));
    pane->setUserRoIEnabled(true);
    render();
    sameFrames("inside a user region of interest smaller than the view");
    pane->setUserRoIEnabled(false);
    EXPECT_GT(state.screenCopies, copiesBefore) << "some of these frames were copied";
}

// Away from 100 % the one-filter samplers show the pixels that the textures' own pair of filters gives: linear when
// the image is shrunk, nearest when it is enlarged, with 8-bit and float textures. The edge between the halves tells
// the two filters apart.
TEST_F(ViewerPane, TheSamplersShowWhatTheTexturesOwnFiltersShowAtOtherZooms) {
    ViewerGL::Implementation& state = gl()->state();
    ASSERT_NE(state.linearSamplerId, 0u) << "the context has sampler objects";
    const unsigned samplers[2] = {state.linearSamplerId, state.nearestSamplerId};
    for (const int depth : {0, 1}) {
        setTextureDepth(depth);
        for (const double zoom : {0.3, 0.47, 0.9, 1.7, 2.5}) {
            gl()->setProjection(960. - 300. / zoom + 0.37, 540. - 200. / zoom + 0.61, zoom, 1.);
            render();
            const QImage through = gl()->grabFramebuffer();
            state.linearSamplerId = state.nearestSamplerId = 0;
            const QImage own = gl()->grabFramebuffer();
            state.linearSamplerId = samplers[0];
            state.nearestSamplerId = samplers[1];
            EXPECT_TRUE(through == own) << "the same frame at zoom " << zoom << ", texture depth " << depth;
        }
    }
}

TEST_F(ViewerPane, AWipeShowsAOnOneSideAndBOnTheOther) {
    const NodePtr green = create("test.Green");
    viewerNode->connectInput(green, 1);
    QApplication::processEvents();
    pane->setInputA(0);
    pane->setInputB(1);
    d().compositingCombo->setCurrentIndex(1);  // wipe under
    gl()->setWipe(QPointF(960, 540), 1., 0.);
    render();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gl()->isInputVisible(1); }, 10000));
    GuiApp::settle();
    const QImage frame = grab("viewer-wipe");
    expectColour(pixelAt(frame, 1440, 300), 0, 255, 0, "B right of the line");
    expectColour(pixelAt(frame, 480, 300), byteOf(toSRGB(0.25f)), byteOf(toSRGB(0.5f)), byteOf(toSRGB(0.75f)),
                 "A left of the line");
    gl()->setWipe(QPointF(960, 540), 0.5, 0.);
    GuiApp::settle();
    const QColor mixed = pixelAt(grab("viewer-wipe-mix"), 1440, 300);
    EXPECT_NEAR(mixed.red(), 128, 3);
    EXPECT_NEAR(mixed.green(), 128, 3);

    // B's node taken away (into a group, say): the wipe keeps no picture of it, and A shows on both sides.
    gl()->setWipe(QPointF(960, 540), 1., 0.);
    viewerNode->disconnectInput(1);
    QApplication::processEvents();
    // A new frame of A alone, over the frame shown.
    viewerNode->isEffectViewer()->renderCurrentFrame(false);
    waitForRendersToEnd();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !gl()->isInputVisible(1); }, 5000));
    GuiApp::settle();
    expectColour(pixelAt(grab("viewer-wipe-no-b"), 1440, 300), 255, 0, 0, "A right of the line once B is gone");
    ASSERT_TRUE(viewerNode->connectInput(green, 1));
    pane->setInputB(1);

    // Dragging the centre moves the line with the pointer.
    const QPoint handle = gl()->toWidgetCoordinates(QPointF(960, 540)).toPoint();
    const QPoint target = handle + QPoint(-100, 0);
    QTest::mousePress(gl(), Qt::LeftButton, Qt::NoModifier, handle);
    QMouseEvent move(QEvent::MouseMove, target, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gl(), &move);
    QTest::mouseRelease(gl(), Qt::LeftButton, Qt::NoModifier, target);
    QPointF centre;
    double mix, angle;
    gl()->getWipe(&centre, &mix, &angle);
    EXPECT_NEAR(centre.x(), gl()->toZoomCoordinates(QPointF(target)).x(), 1.);
}

// Played, a wipe shows B at every frame where B has something to show, rendered already or still to be, and no
// picture of B at the frames where it has none: each frame as it is shown, not as it is rendered ahead of the others.
TEST_F(ViewerPane, DuringPlaybackAWipeShowsBExactlyAtTheFramesWhereBHasSomethingToShow) {
    viewerNode->disconnectInput(0);
    ASSERT_TRUE(viewerNode->connectInput(create("test.Green"), 0));
    ASSERT_TRUE(viewerNode->connectInput(source, 1));
    QApplication::processEvents();
    pane->setInputA(0);
    pane->setInputB(1);
    d().compositingCombo->setCurrentIndex(1);  // wipe under
    render();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gl()->isInputVisible(1); }, 10000));
    pane->setFrameRange(1, 5);
    pane->seek(1);
    pane->setDesiredFps(60.);
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    // Each frame played with whether B was on screen once it was shown: two passes over the range, the first
    // rendering its frames, the second taking them from the cache.
    const auto playTwoPasses = [&] {
        std::vector<std::pair<int, bool>> shown;
        QObject receiver;
        QObject::connect(engine.get(), &RenderEngine::frameRendered, &receiver,
                         [&](int time, double) { shown.emplace_back(time, gl()->isInputVisible(1)); });
        d().playForwardButton->click();
        const bool played = QTest::qWaitFor([&] { return shown.size() >= 10; }, 20000);
        d().playForwardButton->click();  // stop
        EXPECT_TRUE(played);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !engine->isDoingSequentialRender(); }, 5000));
        return shown;
    };

    for (const auto& [time, withB] : playTwoPasses()) EXPECT_TRUE(withB) << "frame " << time;

    viewerNode->disconnectInput(1);
    ASSERT_TRUE(viewerNode->connectInput(create("test.Leaving"), 1));
    QApplication::processEvents();
    pane->setInputA(0);
    pane->setInputB(1);
    pane->seek(1);
    render();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gl()->isInputVisible(1); }, 10000));
    for (const auto& [time, withB] : playTwoPasses()) EXPECT_EQ(withB, time <= 3) << "frame " << time;
}

/// The handle is drawn where its presses are taken, its dark shadow one pixel right of it and one below.
TEST_F(ViewerPane, TheWipeHandleIsDrawnWhereItIsGrabbedWithItsShadowBesideIt) {
    pane->setCompositingOperator(eViewerCompositingOperatorWipeUnder);
    // Over the image's left half, the line of the wipe runs up and down through the centre: the handle lighter in
    // red than the image there, its shadow darker.
    render();
    const QPointF centre(480, 540);
    gl()->setWipe(centre, 1., 0.);
    const QImage frame = grab("viewer-wipe-handle");
    const QPointF at = gl()->toWidgetCoordinates(centre);
    const int row = static_cast<int>(at.y()) - 30;
    int lightest = -1, darkest = -1;
    for (int x = static_cast<int>(at.x()) - 5; x <= static_cast<int>(at.x()) + 5; ++x) {
        const int red = frame.pixelColor(x, row).red();
        if (lightest < 0 || red > frame.pixelColor(lightest, row).red()) lightest = x;
        if (darkest < 0 || red < frame.pixelColor(darkest, row).red()) darkest = x;
    }
    EXPECT_GT(frame.pixelColor(lightest, row).red(), 190);
    EXPECT_LT(frame.pixelColor(darkest, row).red(), 110) << "darker than the image, 137";
    EXPECT_EQ(lightest, static_cast<int>(at.x())) << "the pixel of the centre, at " << at.x();
    EXPECT_EQ(darkest, lightest + 1);
}

TEST_F(ViewerPane, TheUserRegionOfInterestLimitsWhatIsRenderedAndDrawn) {
    pane->setUserRoI(RectD(0, 0, 960, 1080));
    d().userRoIButton->click();
    EXPECT_TRUE(gl()->isUserRegionOfInterestEnabled());
    render();
    const QImage frame = grab("viewer-roi");
    // Away from the region's handles.
    expectColour(pixelAt(frame, 300, 300), byteOf(toSRGB(0.25f)), byteOf(toSRGB(0.5f)), byteOf(toSRGB(0.75f)),
                 "inside the region");
    expectColour(pixelAt(frame, 1440, 300), 0, 0, 0, "outside the region");
    const RectI shown = gl()->getImageRectangleDisplayed(RectI(0, 0, 1920, 1080), 1., 0);
    EXPECT_LE(shown.x2, 960);
    d().userRoIButton->click();
    EXPECT_FALSE(gl()->isUserRegionOfInterestEnabled());
}

/// The wipe's handles are drawn for the wipe operators alone; under a stack operator the place where its centre
/// would be is the image's, as for no operator: a press there starts a selection, and the cursor shows no handle.
TEST_F(ViewerPane, OnlyTheWipeOperatorsHaveWipeHandlesToDrag) {
    const struct {
        ViewerCompositingOperatorEnum op;
        bool handles;
    } cases[] = {{eViewerCompositingOperatorWipeUnder, true},
                 {eViewerCompositingOperatorStackOver, false},
                 {eViewerCompositingOperatorStackOnionSkin, false},
                 {eViewerCompositingOperatorNone, false}};
    for (const auto& c : cases) {
        pane->setCompositingOperator(c.op);
        gl()->setWipe(QPointF(960, 540), 1., 0.);
        const QPoint handle = gl()->toWidgetCoordinates(QPointF(960, 540)).toPoint();
        QMouseEvent hover(QEvent::MouseMove, handle, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(gl(), &hover);
        EXPECT_EQ(gl()->cursor().shape() == Qt::SizeAllCursor, c.handles) << c.op;
        QTest::mousePress(gl(), Qt::LeftButton, Qt::NoModifier, handle);
        QMouseEvent move(QEvent::MouseMove, handle - QPoint(100, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(gl(), &move);
        QTest::mouseRelease(gl(), Qt::LeftButton, Qt::NoModifier, handle - QPoint(100, 0));
        QPointF centre;
        double mix, angle;
        gl()->getWipe(&centre, &mix, &angle);
        EXPECT_EQ(centre.x() != 960., c.handles) << c.op;
    }
}

TEST_F(ViewerPane, AWipeHandleUnderThePointerLosesItsHighlightWhenThePointerLeaves) {
    pane->setCompositingOperator(eViewerCompositingOperatorWipeUnder);
    gl()->setWipe(QPointF(960, 540), 1., 0.);
    // On the rotation bar, which runs 70 pixels right of the centre.
    const QPoint onBar = gl()->toWidgetCoordinates(QPointF(960, 540)).toPoint() + QPoint(40, 0);
    QMouseEvent hover(QEvent::MouseMove, onBar, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(gl(), &hover);
    ASSERT_EQ(gl()->state().wipeHover, eWipeHoverRotateBar);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(gl(), &leave);
    EXPECT_EQ(gl()->state().wipeHover, eWipeHoverNone);
}

/// A region beside the image leaves nothing to show; turning it off, or dragging it onto the image, brings the image
/// back without a change of frame.
TEST_F(ViewerPane, ARegionOfInterestBesideTheImageGivesItBackWhenTurnedOffOrDraggedOntoIt) {
    pane->setUserRoI(RectD(1930, 0, 2400, 1080));
    d().userRoIButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gl()->displayingImage(); }, 10000));
    d().userRoIButton->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return gl()->displayingImage(); }, 5000)) << "turned off";

    d().userRoIButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gl()->displayingImage(); }, 10000));
    const QPoint edge = gl()->toWidgetCoordinates(QPointF(1930, 540)).toPoint() + QPoint(-3, 0);
    QTest::mousePress(gl(), Qt::LeftButton, Qt::NoModifier, edge);
    QMouseEvent move(QEvent::MouseMove, edge - QPoint(100, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gl(), &move);
    QTest::mouseRelease(gl(), Qt::LeftButton, Qt::NoModifier, edge - QPoint(100, 0));
    ASSERT_LT(gl()->getUserRegionOfInterest().x1, 1900.);
    EXPECT_TRUE(QTest::qWaitFor([&] { return gl()->displayingImage(); }, 5000)) << "dragged onto the image";
}

/// The region made for the format shown at start-up follows input A to a plate of another size, as long as the user
/// has not drawn, dragged or set one.
TEST_F(ViewerPane, TheDefaultRegionOfInterestFollowsInputAsFormatUntilTheUserSetsOne) {
    EXPECT_EQ(gl()->getUserRegionOfInterest(), RectD(480, 270, 1440, 810));
    gl()->setFormat("plate", RectD(0, 0, 320, 240), 1., 0);
    EXPECT_EQ(gl()->getUserRegionOfInterest(), RectD(80, 60, 240, 180));
    gl()->setFormat("other", RectD(0, 0, 100, 100), 1., 1);
    EXPECT_EQ(gl()->getUserRegionOfInterest(), RectD(80, 60, 240, 180)) << "input B's format moved it";

    // A drag of its right edge makes it the user's.
    d().userRoIButton->click();
    const QPoint edge = gl()->toWidgetCoordinates(QPointF(240, 120)).toPoint() + QPoint(3, 0);
    QTest::mousePress(gl(), Qt::LeftButton, Qt::NoModifier, edge);
    QMouseEvent move(QEvent::MouseMove, edge + QPoint(20, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gl(), &move);
    QTest::mouseRelease(gl(), Qt::LeftButton, Qt::NoModifier, edge + QPoint(20, 0));
    const RectD dragged = gl()->getUserRegionOfInterest();
    ASSERT_GT(dragged.x2, 242.);
    gl()->setFormat("HD", RectD(0, 0, 1920, 1080), 1., 0);
    EXPECT_EQ(gl()->getUserRegionOfInterest(), dragged);

    // So does one set by a project or a script.
    pane->setUserRoI(RectD(10, 10, 50, 50));
    gl()->setFormat("plate", RectD(0, 0, 320, 240), 1., 0);
    EXPECT_EQ(gl()->getUserRegionOfInterest(), RectD(10, 10, 50, 50));
}

TEST_F(ViewerPane, TheCursorShowsTheRegionHandleUnderThePointerOrBeingDraggedAndThePickerWhilePicking) {
    pane->setUserRoI(RectD(0, 0, 960, 1080));
    d().userRoIButton->click();
    ASSERT_TRUE(gl()->isUserRegionOfInterestEnabled());
    const auto at = [&](double x, double y, int dx = 0, int dy = 0) {
        const QPointF w = gl()->toWidgetCoordinates(QPointF(x, y));
        return QPoint(static_cast<int>(std::lround(w.x())) + dx, static_cast<int>(std::lround(w.y())) + dy);
    };
    const auto moveTo = [&](const QPoint& to, Qt::MouseButtons held = Qt::NoButton) {
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(gl(), &move);
        return gl()->cursor().shape();
    };
    const struct {
        QPoint where;
        Qt::CursorShape shape;
        const char* what;
    } cases[] = {
        {at(480, 0, 0, 5), Qt::SizeVerCursor, "below the bottom edge"},
        {at(480, 1080, 0, -5), Qt::SizeVerCursor, "under the top edge"},
        {at(0, 540, -5), Qt::SizeHorCursor, "left of the left edge"},
        {at(960, 540, 5), Qt::SizeHorCursor, "right of the right edge"},
        {at(480, 540, 4, 4), Qt::SizeAllCursor, "on the centre"},
        {at(0, 1080, 3, 3), Qt::SizeFDiagCursor, "on the top-left corner"},
        {at(960, 0, -3, -3), Qt::SizeFDiagCursor, "on the bottom-right corner"},
        {at(0, 0, 3, 5), Qt::SizeBDiagCursor, "on the bottom-left corner"},
        {at(960, 1080, 3, 3), Qt::SizeBDiagCursor, "on the top-right corner"},
        {at(250, 300), Qt::ArrowCursor, "inside, away from every handle"},
        {at(1440, 540), Qt::ArrowCursor, "outside the region"},
    };
    for (const auto& c : cases) EXPECT_EQ(moveTo(c.where), c.shape) << c.what;

    // A drag keeps the cursor of its handle wherever the pointer goes.
    QTest::mousePress(gl(), Qt::LeftButton, Qt::NoModifier, at(960, 540, 5));
    EXPECT_EQ(moveTo(at(700, 400), Qt::LeftButton), Qt::SizeHorCursor);
    QTest::mouseRelease(gl(), Qt::LeftButton, Qt::NoModifier, at(700, 400));
    EXPECT_EQ(moveTo(at(250, 300)), Qt::ArrowCursor);
    d().userRoIButton->click();
    EXPECT_EQ(moveTo(at(0, 540, -5)), Qt::ArrowCursor) << "a disabled region has no handles";

    // While a colour parameter waits for a pick, the viewer shows the picker, until a plain click ends picking.
    const auto knob = appPTR->getCurrentSettings()->getKnobByNameAndType<KnobColor>("checkerboardColor1");
    ASSERT_TRUE(knob);
    window->registerNewColorPicker(knob);
    ASSERT_TRUE(window->hasPickers());
    EXPECT_NE(moveTo(at(250, 300)), Qt::ArrowCursor);
    QTest::mouseClick(gl(), Qt::LeftButton, Qt::NoModifier, at(250, 300));
    EXPECT_FALSE(window->hasPickers());
    EXPECT_EQ(moveTo(at(260, 300)), Qt::ArrowCursor);
}

TEST_F(ViewerPane, AnInputConnectedBeforeThePaneIsOfferedAsAAndB) {
    auto* late = new ViewerTab(window.get(), viewerNode->isEffectViewer(), nullptr);
    const QString label = QString::fromStdString(source->getLabel());
    EXPECT_GE(late->priv().inputACombo->itemIndex(label), 0);
    EXPECT_GE(late->priv().inputBCombo->itemIndex(label), 0);
    delete late;
    viewerNode->isEffectViewer()->setUiContext(gl());
}

TEST_F(ViewerPane, ThePauseButtonUpMeansNoInputIsPausedHoweverBothWerePaused) {
    // Both inputs paused (Shift and the button, or the key that pauses both), then the button clicked or the key
    // that pauses input A pressed: the button is up, and input B, which nothing else shows, updates again.
    const std::pair<const char*, std::function<void()>> unpauses[] = {
        {"the button", [&] { QTest::mouseClick(d().pauseButton, Qt::LeftButton); }},
        {"the key of input A", [&] { pane->toggleViewerPauseMode(false); }},
    };
    for (const auto& [how, unpause] : unpauses) {
        pane->setViewerPaused(true, true);
        ASSERT_TRUE(pane->isViewerPaused(0) && pane->isViewerPaused(1)) << how;
        unpause();
        EXPECT_FALSE(d().pauseButton->isDown()) << how;
        EXPECT_FALSE(pane->isViewerPaused(0)) << how;
        EXPECT_FALSE(pane->isViewerPaused(1)) << how;
    }
    // Pausing input A alone still leaves B as it was.
    pane->toggleViewerPauseMode(false);
    EXPECT_TRUE(pane->isViewerPaused(0));
    EXPECT_FALSE(pane->isViewerPaused(1));
    pane->setViewerPaused(false, false);
}

TEST_F(ViewerPane, FrameAndIncrementButtonsStepAndWrapInsideTheBounds) {
    pane->setFrameRange(1, 20);
    pane->seek(20);
    d().nextFrameButton->click();
    EXPECT_EQ(pane->getTimeLine()->currentFrame(), 1);
    d().previousFrameButton->click();
    EXPECT_EQ(pane->getTimeLine()->currentFrame(), 20);
    EXPECT_EQ(d().currentFrameBox->value(), 20);
    d().firstFrameButton->click();
    d().nextIncrementButton->click();
    EXPECT_EQ(pane->getTimeLine()->currentFrame(), 11);
    d().nextIncrementButton->click();
    EXPECT_EQ(pane->getTimeLine()->currentFrame(), 21) << "increments are not bounded";
    d().lastFrameButton->click();
    EXPECT_EQ(pane->getTimeLine()->currentFrame(), 20);
    // At the ends of the frames there are, an increment holds at the end rather than wrapping to the other.
    pane->setFrameRange(INT_MIN, INT_MAX);
    EXPECT_EQ(d().playbackInSpinBox->value(), INT_MIN);
    EXPECT_EQ(d().playbackOutSpinBox->value(), INT_MAX);
    pane->seek(INT_MAX - 3);
    d().nextIncrementButton->click();
    EXPECT_EQ(pane->getTimeLine()->currentFrame(), INT_MAX);
    pane->seek(INT_MIN + 3);
    d().previousIncrementButton->click();
    EXPECT_EQ(pane->getTimeLine()->currentFrame(), INT_MIN);
    EXPECT_EQ(d().currentFrameBox->value(), INT_MIN);
}

TEST_F(ViewerPane, PlayRunsForwardAndLoopsAndStopReleasesThePlayButtons) {
    pane->setFrameRange(1, 5);
    pane->seek(1);
    pane->setDesiredFps(60.);
    std::vector<int> seen;
    // Queued to this thread, and cut when the test ends: the time line outlives it.
    QObject receiver;
    QObject::connect(pane->getTimeLine().get(), &TimeLine::frameChanged, &receiver,
                     [&](SequenceTime t, int) { seen.push_back(t); });
    d().playForwardButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d().playForwardButton->isDown(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 8; }, 20000));
    EXPECT_THAT(std::vector<int>(seen.begin(), seen.begin() + 6), testing::ElementsAre(2, 3, 4, 5, 1, 2));
    d().playForwardButton->click();  // stop
    EXPECT_FALSE(d().playForwardButton->isDown());
    EXPECT_FALSE(d().playBackwardButton->isDown());
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isDoingSequentialRender(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d().playForwardButton->isDown(); }, 5000))
        << "the stop's timer releases the buttons";
    EXPECT_TRUE(QTest::qWaitFor([&] { return d().currentFrameBox->value() == pane->getTimeLine()->currentFrame(); },
                                5000))
        << d().currentFrameBox->value() << " shown, " << pane->getTimeLine()->currentFrame() << " on the time line";
}

TEST_F(ViewerPane, PlayBackwardAndBounceStepThroughTheRangeAsTheModeSays) {
    struct Case {
        const char* what;
        bool backward;
        PlaybackModeEnum mode;
        SequenceTime start;
        std::vector<int> frames;
    };
    const Case cases[] = {
        {"backward, looping at the in point", true, ePlaybackModeLoop, 5, {4, 3, 2, 1, 5, 4}},
        {"bounce, turning at the out point", false, ePlaybackModeBounce, 1, {2, 3, 4, 5, 4, 3}},
    };
    pane->setFrameRange(1, 5);
    pane->setDesiredFps(60.);
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    for (const Case& c : cases) {
        pane->setPlaybackMode(c.mode);
        pane->seek(c.start);
        std::vector<int> seen;
        QObject receiver;
        QObject::connect(pane->getTimeLine().get(), &TimeLine::frameChanged, &receiver,
                         [&](SequenceTime t, int) { seen.push_back(t); });
        Button* play = c.backward ? d().playBackwardButton : d().playForwardButton;
        play->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= c.frames.size(); }, 20000)) << c.what;
        EXPECT_TRUE(play->isDown()) << c.what;
        play->click();  // stop
        EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + c.frames.size()), c.frames) << c.what;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isDoingSequentialRender(); }, 5000)) << c.what;
    }
    pane->setPlaybackMode(ePlaybackModeLoop);
}

// The picker button of one pane turns every pane's picker and information bar off and on: each of the other panes'
// buttons shows it and answers for it, so that a colour parameter's picker turns theirs on again too.
TEST_F(ViewerPane, ThePickerButtonTurnsEveryPanesPickerOffAndOn) {
    auto* other = addPane(create(kPluginIdViewer));
    ASSERT_TRUE(pane->isPickerEnabled());
    ASSERT_TRUE(other->isPickerEnabled());
    for (const bool on : {false, true, false}) {
        d().pickerButton->click();
        for (ViewerTab* each : {pane, other}) {
            const char* which = each == pane ? "the pane clicked" : "the other pane";
            EXPECT_EQ(each->isPickerEnabled(), on) << which;
            EXPECT_EQ(each->priv().pickerButton->isChecked(), on) << which;
            EXPECT_EQ(each->priv().pickerButton->isDown(), on) << which;
            EXPECT_EQ(each->isInfobarVisible(), on) << which;
        }
    }
    // A colour parameter's picker turns the picker on in every pane that has it off.
    window->registerNewColorPicker(nullptr);
    for (ViewerTab* each : {pane, other}) {
        EXPECT_TRUE(each->isPickerEnabled()) << (each == pane ? "the pane clicked" : "the other pane");
        EXPECT_TRUE(each->isInfobarVisible()) << (each == pane ? "the pane clicked" : "the other pane");
    }
    delete other;
}

TEST_F(ViewerPane, AFilePreviewKeepsItsInfoBarHiddenWhateverThePickersOfTheOtherPanesDo) {
    pane->setAsFileDialogViewer();
    pane->setInfobarVisible(false);
    const std::unique_ptr<ViewerTab> other(addPane(create(kPluginIdViewer)));
    other->priv().pickerButton->click();
    other->priv().pickerButton->click();
    ASSERT_TRUE(other->isInfobarVisible());
    EXPECT_FALSE(pane->isInfobarVisible());
    pane->setPickerEnabled(false);
    window->registerNewColorPicker(nullptr);
    EXPECT_FALSE(pane->isInfobarVisible());
    EXPECT_FALSE(d().infoWidget[0]->isVisibleTo(pane));
}

// A file's preview plays on a time line of its own: the project's viewers do not show its playback as theirs, nor
// freeze the window for it, and their playback leaves the preview's player alone.
TEST_F(ViewerPane, AFilePreviewsPlaybackShowsOnItsOwnPlayerAlone) {
    const std::unique_ptr<ViewerTab> preview(addPane(create(kPluginIdViewer)));
    preview->setAsFileDialogViewer();
    const auto autoTurbo = appPTR->getCurrentSettings()->getKnobByNameAndType<KnobBool>("autoTurbo");
    ASSERT_TRUE(autoTurbo);
    autoTurbo->setValue(true);
    Button* previewForward = preview->priv().playForwardButton;

    preview->onEngineStarted(true);
    EXPECT_TRUE(previewForward->isDown());
    EXPECT_FALSE(d().playForwardButton->isDown()) << "the project's viewer is not playing";
    EXPECT_FALSE(d().playBackwardButton->isDown());
    EXPECT_FALSE(window->isGUIFrozen()) << "nothing of the project plays";

    pane->onEngineStarted(false);
    EXPECT_TRUE(d().playBackwardButton->isDown());
    EXPECT_TRUE(previewForward->isDown()) << "the preview's player shows the preview's playback";
    EXPECT_FALSE(preview->priv().playBackwardButton->isDown());
    EXPECT_TRUE(window->isGUIFrozen());

    preview->onEngineStopped();
    EXPECT_TRUE(window->isGUIFrozen()) << "the preview's stop leaves the project's playback its turbo";
    pane->abortRendering();

    // Stopping the preview, as its stop button does and as starting its own playback does first, stops only the
    // preview: the project's viewer plays on, in the window frozen for it.
    pane->setFrameRange(1, 5);
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    d().playForwardButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isDoingSequentialRender() && window->isGUIFrozen(); }, 5000));
    preview->abortRendering();
    EXPECT_FALSE(engine->isSequentialRenderBeingAborted()) << "the project's viewer plays on";
    EXPECT_TRUE(window->isGUIFrozen());
    EXPECT_TRUE(d().playForwardButton->isDown());
    pane->abortRendering();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine->isDoingSequentialRender(); }, 5000));
    autoTurbo->setValue(false);
}

// With the time lines synchronised, zooming one viewer's time line shows the same frames in the others; without, they
// keep their own.
TEST_F(ViewerPane, ASynchronisedTimeLineZoomCarriesItsRangeToTheOtherViewers) {
    auto* other = addPane(create(kPluginIdViewer));
    TimeLineGui* mine = d().timeLineGui;
    TimeLineGui* theirs = other->priv().timeLineGui;
    const auto wheel = [&] {
        const QPoint at(mine->width() / 3, mine->height() / 2);
        QWheelEvent notch(at, mine->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(mine, &notch);
    };
    const double before = theirs->zoomLeft();
    wheel();
    EXPECT_EQ(theirs->zoomLeft(), before) << "not synchronised";
    d().tripleSyncButton->click();
    ASSERT_TRUE(window->isTripleSyncEnabled());
    wheel();
    EXPECT_EQ(theirs->zoomLeft(), static_cast<int>(mine->zoomLeft()) - 5);
    d().tripleSyncButton->click();
    delete other;
}

// The time lines' synchronisation with the editors is the window's: turned on or off in one viewer, every viewer's
// button shows it, and a viewer opened meanwhile starts with it on, as with turbo mode.
TEST_F(ViewerPane, TheRangeSynchronisationShowsOnEveryViewersButton) {
    auto* other = addPane(create(kPluginIdViewer));
    for (const bool on : {true, false}) {
        (on ? d().tripleSyncButton : other->priv().tripleSyncButton)->click();
        EXPECT_EQ(window->isTripleSyncEnabled(), on);
        for (ViewerTab* each : {pane, other}) {
            EXPECT_EQ(each->priv().tripleSyncButton->isChecked(), on) << (each == pane ? "first" : "second") << " viewer";
            EXPECT_EQ(each->priv().tripleSyncButton->isDown(), on) << (each == pane ? "first" : "second") << " viewer";
        }
    }
    d().tripleSyncButton->click();
    d().turboButton->click();
    ASSERT_TRUE(window->isGUIFrozen());
    auto* third = addPane(create(kPluginIdViewer));
    EXPECT_TRUE(third->priv().tripleSyncButton->isChecked());
    EXPECT_TRUE(third->priv().turboButton->isChecked()) << "turbo mode, the window's too";
    d().tripleSyncButton->click();
    EXPECT_FALSE(third->priv().tripleSyncButton->isChecked());
    EXPECT_FALSE(window->isTripleSyncEnabled());
    // One click of the new viewer's turbo button turns turbo mode off.
    third->priv().turboButton->click();
    EXPECT_FALSE(window->isGUIFrozen());
    for (ViewerTab* each : {pane, other, third}) EXPECT_FALSE(each->priv().turboButton->isChecked());
    delete third;
    delete other;
}

TEST_F(ViewerPane, StartingInOnePaneShowsInEveryPaneAndStopReleasesThemAll) {
    const NodePtr second = create(kPluginIdViewer);
    auto* other = addPane(second);
    other->resize(400, 300);
    other->show();
    pane->setFrameRange(1, 5);
    d().playForwardButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->priv().playForwardButton->isDown(); }, 5000))
        << "the other pane shows the playback too";
    EXPECT_FALSE(other->priv().playBackwardButton->isDown());
    other->priv().playForwardButton->click();  // stop from the other pane
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isDoingSequentialRender(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !d().playForwardButton->isDown() && !other->priv().playForwardButton->isDown(); }, 5000))
        << "both panes' buttons are released";

    // Playing in one pane while the other plays stops the other, whose stop must neither release the buttons of
    // the playback that goes on nor thaw the window that it plays in.
    const auto autoTurbo = appPTR->getCurrentSettings()->getKnobByNameAndType<KnobBool>("autoTurbo");
    ASSERT_TRUE(autoTurbo);
    autoTurbo->setValue(true);
    second->connectInput(source, 0);
    const RenderEnginePtr otherEngine = second->isEffectViewer()->getRenderEngine();
    other->priv().playForwardButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d().playForwardButton->isDown() && window->isGUIFrozen(); }, 5000));
    ASSERT_TRUE(otherEngine->isDoingSequentialRender());
    QSignalSpy otherStopped(otherEngine.get(), &RenderEngine::renderFinished);
    d().playBackwardButton->click();
    // On a busy machine the two engines' news take their time: wait until both have come, and the other engine's
    // stop has reached the panes, whose buttons' timer would then release them again.
    const auto playsBackward = [&] {
        for (ViewerTab* shown : {pane, other}) {
            if (!shown->priv().playBackwardButton->isDown() || shown->priv().playForwardButton->isDown()) return false;
        }
        return !otherEngine->isDoingSequentialRender();
    };
    static_cast<void>(QTest::qWaitFor(playsBackward, 5000));  // read below, once more after the other's stop
    EXPECT_TRUE(QTest::qWaitFor([&] { return !otherStopped.isEmpty(); }, 5000)) << "the other playback ends";
    GuiApp::settle();
    EXPECT_TRUE(GuiApp::waitFor([&] {
        return !pane->priv().playbackButtonsTimer.isActive() && !other->priv().playbackButtonsTimer.isActive();
    })) << "the buttons' timer has run out";
    GuiApp::settle();
    ASSERT_TRUE(engine->isDoingSequentialRender());
    EXPECT_FALSE(otherEngine->isDoingSequentialRender());
    for (ViewerTab* shown : {pane, other}) {
        EXPECT_TRUE(shown->priv().playBackwardButton->isDown()) << (shown == pane ? "this pane" : "the other pane");
        EXPECT_FALSE(shown->priv().playForwardButton->isDown()) << (shown == pane ? "this pane" : "the other pane");
    }
    EXPECT_TRUE(window->isGUIFrozen()) << "turbo while it plays";
    d().playBackwardButton->click();  // stop
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isGUIFrozen() && !d().playBackwardButton->isDown(); }, 5000));
    autoTurbo->setValue(false);
    delete other;
}

// An edit during playback stops it and starts it again, as does playing while it plays: the window that automatic
// turbo froze for the playback stays frozen through the restart, rather than thaw and freeze once more, which enables
// and disables every widget of the open panels. A playback that ends by itself still thaws it.
TEST_F(ViewerPane, APlaybackRestartedByAnEditOrAPlayKeepsTheWindowFrozen) {
    const auto autoTurbo = appPTR->getCurrentSettings()->getKnobByNameAndType<KnobBool>("autoTurbo");
    ASSERT_TRUE(autoTurbo);
    autoTurbo->setValue(true);
    pane->setFrameRange(1, 5);
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    d().playForwardButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->isDoingSequentialRender() && window->isGUIFrozen(); }, 5000));
    GuiApp::settle();
    QSignalSpy turbo(d().turboButton, &Button::toggled);
    QSignalSpy stops(engine.get(), &RenderEngine::renderFinished);
    QSignalSpy starts(engine.get(), &RenderEngine::renderStarted);
    const auto amount = std::static_pointer_cast<TestEffect>(source->getEffectInstance())->amount();
    const std::pair<const char*, std::function<void()>> restarts[] = {
        {"an edit", [&] { amount->setValue(0.5); }},
        {"a second edit", [&] { amount->setValue(1.); }},
        {"playing backward", [&] { d().playBackwardButton->click(); }},
        {"playing forward again", [&] { d().playForwardButton->click(); }},
    };
    for (const auto& [what, restart] : restarts) {
        const int stopped = stops.count(), started = starts.count();
        restart();
        ASSERT_TRUE(GuiApp::waitFor([&] { return stops.count() > stopped && starts.count() > started; }))
            << what << " restarts the playback";
        GuiApp::settle();
        ASSERT_TRUE(engine->isDoingSequentialRender()) << what;
        EXPECT_TRUE(window->isGUIFrozen()) << what;
        EXPECT_EQ(turbo.count(), 0) << "the window thawed and froze again at " << what;
    }
    EXPECT_TRUE(d().playForwardButton->isDown());
    pane->setPlaybackMode(ePlaybackModeOnce);
    EXPECT_TRUE(GuiApp::waitFor([&] { return !engine->isDoingSequentialRender() && !window->isGUIFrozen(); }))
        << "the playback that ends by itself thaws the window";
    EXPECT_FALSE(d().turboButton->isChecked());
    pane->setPlaybackMode(ePlaybackModeLoop);
    autoTurbo->setValue(false);
}

// A viewer deleted while it plays stops its playback, which the panes left show stopped: one click of theirs plays.
TEST_F(ViewerPane, APlayingViewerDeletedLeavesThePlayButtonsOfThePanesLeftReleased) {
    const NodePtr second = create(kPluginIdViewer);
    auto* other = addPane(second);
    second->connectInput(source, 0);
    pane->setFrameRange(1, 5);
    const RenderEnginePtr otherEngine = second->isEffectViewer()->getRenderEngine();
    other->priv().playForwardButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d().playForwardButton->isDown(); }, 5000));
    second->destroyNode(true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !otherEngine->isDoingSequentialRender(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !d().playForwardButton->isDown(); }, 5000))
        << "the pane left shows a playback that is over";
    d().playForwardButton->click();
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine->isDoingSequentialRender(); }, 5000)) << "one click plays";
    pane->abortRendering();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isDoingSequentialRender(); }, 5000));
    delete other;
}

/// The news that a playback started comes from the scheduler's thread and may come late, once that playback has
/// been stopped by another or by the user: it changes no pane's buttons then.
TEST_F(ViewerPane, ALateStartOfAPlaybackThatIsOverShowsOnNoPane) {
    const NodePtr second = create(kPluginIdViewer);
    auto* other = addPane(second);
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    const RenderEnginePtr otherEngine = second->isEffectViewer()->getRenderEngine();
    const auto shows = [&](bool forward, bool backward) {
        for (ViewerTab* shown : {pane, other}) {
            if (shown->priv().playForwardButton->isDown() != forward) return false;
            if (shown->priv().playBackwardButton->isDown() != backward) return false;
        }
        return true;
    };
    pane->setFrameRange(1, 5000);
    d().playBackwardButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(false, true) && engine->isDoingSequentialRender(); }, 5000));
    Q_EMIT otherEngine->renderStarted(true);  // of a playback that the one going on stopped
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows(false, true)) << "the playback that goes on";

    d().playBackwardButton->click();  // stop
    ASSERT_TRUE(QTest::qWaitFor([&] { return shows(false, false) && !engine->isDoingSequentialRender(); }, 5000));
    Q_EMIT engine->renderStarted(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shows(false, false)) << "a stopped playback";
    EXPECT_FALSE(window->isGUIFrozen());
    delete other;
}

/// A new pane's player bar takes its range, which starts the running playback again where it is: that start shows in
/// every pane, the new one included, whose button then stops the playback instead of starting another.
TEST_F(ViewerPane, APaneMadeWhileAnotherPlaysShowsThePlaybackAndItsButtonStopsIt) {
    const NodePtr second = create(kPluginIdViewer);
    // A range long enough that the playback does not come round to its start meanwhile.
    pane->setFrameRange(1, 5000);
    pane->seek(1);
    d().playForwardButton->click();
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return d().playForwardButton->isDown(); }, 5000));
    ASSERT_TRUE(engine->isDoingSequentialRender());
    auto* other = addPane(second);
    GuiApp::waitFor([&] { return other->priv().playForwardButton->isDown(); });
    GuiApp::settle();
    ASSERT_TRUE(engine->isDoingSequentialRender());
    EXPECT_TRUE(other->priv().playForwardButton->isDown()) << "the new pane shows the playback that runs";
    EXPECT_TRUE(other->priv().playForwardButton->isChecked());
    EXPECT_FALSE(other->priv().playBackwardButton->isDown());
    other->priv().playForwardButton->click();  // stop
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engine->isDoingSequentialRender(); }, 5000)) << "a click stops it";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !d().playForwardButton->isDown() && !other->priv().playForwardButton->isDown(); }, 5000));
    delete other;
}

TEST_F(ViewerPane, APaneNeverShownTakesUploadsFitsAndClosesWithoutOpenGL) {
    // A background tab: its widget has no context yet.
    auto* hidden = new ViewerTab(window.get(), viewerNode->isEffectViewer(), nullptr);
    ViewerGL* widget = hidden->getViewer();
    std::vector<unsigned char> pixels(64 * 64 * 4, 255);
    std::shared_ptr<Texture> texture;
    widget->transferBufferFromRAMtoGPU(pixels.data(), pixels.size(), RectI(0, 0, 64, 64), RectI(0, 0, 64, 64),
                                       TextureRect(0, 0, 64, 64, 1, 1.), 0, false, true, &texture);
    EXPECT_FALSE(texture) << "nothing is uploaded before the context exists";
    widget->fitImageToFormat();
    EXPECT_FALSE(widget->checkIfViewPortRoIValidOrRenderForInput(0)) << "no texture covers nothing";
    widget->transferBufferFromRAMtoGPU(pixels.data(), pixels.size(), RectI(), RectI(), TextureRect(), 7, false, true,
                                       &texture);
    hidden->setCompositingOperator(static_cast<ViewerCompositingOperatorEnum>(12));
    EXPECT_EQ(hidden->getCompositingOperator(), eViewerCompositingOperatorNone) << "an unknown operator is ignored";
    hidden->onColorSpaceComboBoxChanged(3);
    delete hidden;
    viewerNode->isEffectViewer()->setUiContext(gl());
}

TEST_F(ViewerPane, ADeletedViewerHandsNoImageToTheHistogramsUntilItComesBack) {
    const ImagePtr image = gl()->getLastRenderedImageByMipMapLevel(0, 0);
    ASSERT_TRUE(image);
    viewerNode->deactivate({}, true, false, true, false);
    // A frame whose render ended just before the deletion arrives after it.
    gl()->endTransferBufferFromRAMToGPU(0, nullptr, image, 1, RectD(0, 0, 1920, 1080), 1., eImageBitDepthFloat, 0,
                                        eImagePremultiplicationOpaque, 1., 1., 0., 0, false, ViewerPoint(), false);
    EXPECT_FALSE(gl()->getLastRenderedImageByMipMapLevel(0, 0));
    viewerNode->activate({}, true, false);
    EXPECT_EQ(gl()->getLastRenderedImageByMipMapLevel(0, 0), image) << "the undo of the deletion";
}

TEST_F(ViewerPane, ChannelNamesRoundTripMatteIncluded) {
    for (const char* name : {"Luminance", "RGB", "R", "G", "B", "A", "Matte"}) {
        pane->setChannels(name);
        EXPECT_EQ(pane->getChannelsString(), name);
    }
    pane->setChannels("");
    EXPECT_EQ(pane->getChannelsString(), "Matte") << "older files wrote nothing for Matte";
    pane->setChannels("RGB");
}

TEST_F(ViewerPane, TheFormatNameIsDrawnFromTheWidgetsGlyphCache) {
    gl()->setFormat("Plate", gl()->getCanonicalFormat(0), 1., 0);
    const QImage frame = grab("viewer-format-name");
    // The name stands right of the format's bottom-right corner, in the light text colour.
    const QPoint corner = gl()->toWidgetCoordinates(QPointF(1920, 0)).toPoint();
    int lit = 0;
    for (int x = corner.x() + 1; x < corner.x() + 60 && x < frame.width(); ++x) {
        for (int y = corner.y() - 16; y < corner.y() && y >= 0; ++y) lit += qGray(frame.pixel(x, y)) > 120;
    }
    EXPECT_GT(lit, 10) << "the format name is drawn";
    gl()->makeCurrent();
    const int glyphs = gl()->state().textRenderer.glyphCount(gl()->textFont());
    const int textures = gl()->state().textRenderer.textureCount(gl()->textFont());
    EXPECT_GE(glyphs, 5) << "one glyph a character of \"Plate\", kept";
    grab("viewer-format-name-again");
    gl()->makeCurrent();
    EXPECT_EQ(gl()->state().textRenderer.glyphCount(gl()->textFont()), glyphs) << "a new frame makes no new glyph";
    EXPECT_EQ(gl()->state().textRenderer.textureCount(gl()->textFont()), textures);
}

// The note is coloured as it asks, not with the colours of the texture its glyphs come from, however the image was
// drawn; the format's name is gone.
TEST_F(ViewerPane, WithOverlaysOffARedNoteStandsAtTheBottomLeftAndNothingElse) {
    gl()->setFormat("Plate", gl()->getCanonicalFormat(0), 1., 0);
    gl()->toggleOverlays();
    const QImage fitted = grab("viewer-overlays-off");
    const QPoint corner = gl()->toWidgetCoordinates(QPointF(1920, 0)).toPoint();
    int lit = 0;
    for (int x = corner.x() + 1; x < corner.x() + 60 && x < fitted.width(); ++x) {
        for (int y = corner.y() - 16; y < corner.y() && y >= 0; ++y) lit += qGray(fitted.pixel(x, y)) > 60;
    }
    EXPECT_EQ(lit, 0) << "no format name";
    // The image panned out of the view leaves the note over the background alone.
    gl()->setProjection(-5000., -5000., 0.45, 1.);
    const QImage frame = grab("viewer-overlays-off-panned");
    gl()->toggleOverlays();
    const int h = QFontMetrics(gl()->font()).height();
    int red = 0, otherwise = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QColor c = frame.pixelColor(x, y);
            if (c.red() < 40 && c.green() < 40 && c.blue() < 40) continue;
            const bool note = x < 200 && y >= frame.height() - 2 * h;
            if (note && c.green() < 20 && c.blue() < 20) ++red;
            else ++otherwise;
        }
    }
    EXPECT_GT(red, 20) << "the note is drawn in red near the bottom-left corner";
    EXPECT_EQ(otherwise, 0) << "in red, and nothing else";
}

TEST_F(ViewerPane, TwoPanesSideBySideEachShowTheirOwnInputAndText) {
    const NodePtr secondViewer = create(kPluginIdViewer);
    const NodePtr green = create("test.Green");
    auto* other = addPane(secondViewer);
    other->resize(600, 500);
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other));
    secondViewer->connectInput(green, 0);
    ViewerGL* second = other->getViewer();
    secondViewer->isEffectViewer()->renderCurrentFrame(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->displayingImage(); }, 10000));
    gl()->setFormat("First", gl()->getCanonicalFormat(0), 1., 0);
    second->setFormat("Second", second->getCanonicalFormat(0), 1., 0);
    const auto litRightOfCorner = [](ViewerGL* viewer, const QImage& frame) {
        const QPoint corner = viewer->toWidgetCoordinates(QPointF(1920, 0)).toPoint();
        int lit = 0;
        for (int x = corner.x() + 1; x < corner.x() + 50 && x < frame.width(); ++x) {
            for (int y = corner.y() - 16; y < corner.y() && y >= 0; ++y) lit += qGray(frame.pixel(x, y)) > 120;
        }
        return lit;
    };
    // Each draws after the other has, so that a glyph cache made in one context would be used in the other.
    const QImage firstFrame = grab("viewer-two-panes-first");
    const QImage secondFrame = second->grabFramebuffer();
    const QImage firstAgain = grab("viewer-two-panes-first-again");
    expectColour(pixelAt(firstAgain, 1440, 540), 255, 0, 0, "the first pane shows its own input");
    const QPointF g = second->toWidgetCoordinates(QPointF(960, 540));
    expectColour(secondFrame.pixelColor(g.toPoint()), 0, 255, 0, "the second pane shows its own input");
    EXPECT_GT(litRightOfCorner(gl(), firstFrame), 10);
    EXPECT_GT(litRightOfCorner(second, secondFrame), 10);
    EXPECT_EQ(litRightOfCorner(gl(), firstAgain), litRightOfCorner(gl(), firstFrame)) << "the same text again";
    delete other;
}

TEST_F(ViewerPane, SynchronisedPanesShareTheViewAndANewPaneJoinsThem) {
    const NodePtr secondViewer = create(kPluginIdViewer);
    auto* other = addPane(secondViewer);
    other->resize(600, 500);
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other));
    gl()->setProjection(-100., 50., 0.75, 1.);
    d().syncViewersButton->click();
    EXPECT_TRUE(other->priv().syncViewersButton->isDown()) << "every pane's button follows";
    EXPECT_EQ(window->getMasterSyncViewer(), pane);
    const auto projectionOf = [](ViewerTab* tab) {
        std::array<double, 4> p{};
        tab->getViewer()->getProjection(&p[0], &p[1], &p[2], &p[3]);
        return p;
    };
    EXPECT_EQ(projectionOf(other), projectionOf(pane));
    // Zoomed from the zoom box or its keys, the others follow as they follow the wheel.
    pane->zoomIn();
    EXPECT_EQ(projectionOf(other), projectionOf(pane)) << "zoomed in";
    other->priv().timeLineGui->onCachedFrameAdded(30);
    d().zoomCombo->setCurrentIndex(4);  // 25%, a quarter of the detail
    const auto marks = other->priv().timeLineGui->cachedFrames();
    EXPECT_TRUE(std::none_of(marks.begin(), marks.end(), [](const auto& mark) { return mark.first == 30; }))
        << "the other viewer now shows another level of detail than the frames marked as cached";
    d().zoomCombo->setCurrentIndex(10);  // 200%
    ASSERT_DOUBLE_EQ(gl()->getZoomFactor(), 2.);
    EXPECT_EQ(projectionOf(other), projectionOf(pane)) << "200%";
    // A synchronised viewer resized keeps the zoom that the user chose, and leaves the others theirs, instead of
    // fitting itself as if nobody had zoomed and carrying that fit to them.
    const QSize size = other->getViewer()->size();
    other->resize(other->width() + 200, other->height() + 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->getViewer()->size() != size; }, 5000));
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(projectionOf(other)[2], 2.);
    EXPECT_DOUBLE_EQ(gl()->getZoomFactor(), 2.);
    // A pane made while the first pane of the window synchronises starts on its view, synchronised too, and keeps it
    // once shown.
    const NodePtr thirdViewer = create(kPluginIdViewer);
    auto* third = addPane(thirdViewer);
    EXPECT_EQ(projectionOf(third), projectionOf(pane));
    EXPECT_TRUE(third->priv().syncViewersButton->isDown());
    third->resize(400, 300);
    third->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(third));
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(projectionOf(third)[2], 2.);
    EXPECT_DOUBLE_EQ(gl()->getZoomFactor(), 2.);
    // The pointer over one synchronised pane shows its place on the info bars of all of them.
    const auto hover = [&](double x, double y) {
        const QPoint at = gl()->toWidgetCoordinates(QPointF(x, y)).toPoint();
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(gl(), &move);
    };
    const auto mouseText = [](ViewerTab* tab) { return tab->priv().infoWidget[0]->mouseText().toStdString(); };
    hover(300.4, 200.4);
    EXPECT_THAT(mouseText(pane), testing::HasSubstr("x=300 y=200"));
    EXPECT_EQ(mouseText(other), mouseText(pane));
    EXPECT_EQ(mouseText(third), mouseText(pane));
    d().syncViewersButton->click();
    EXPECT_FALSE(other->priv().syncViewersButton->isDown());
    hover(500.4, 100.4);
    EXPECT_THAT(mouseText(pane), testing::HasSubstr("x=500 y=100"));
    EXPECT_THAT(mouseText(other), testing::HasSubstr("x=300 y=200")) << "a pane no longer synchronised keeps its own";
    delete third;
    delete other;
}

/// A file dialog's preview, made before the project's viewers, is no pane for a new viewer to take the view from.
TEST_F(ViewerPane, ANewPaneJoinsTheSynchronisedViewersWhenAFilePreviewIsListedFirst) {
    pane->setAsFileDialogViewer();
    const auto projectionOf = [](ViewerTab* tab) {
        double left, bottom, zoom, aspect;
        tab->getViewer()->getProjection(&left, &bottom, &zoom, &aspect);
        return std::make_tuple(left, bottom, zoom);
    };
    const auto preview = projectionOf(pane);
    const std::unique_ptr<ViewerTab> other(addPane(create(kPluginIdViewer)));
    other->getViewer()->setProjection(-100., 50., 0.75, 1.);
    other->priv().syncViewersButton->click();
    ASSERT_TRUE(other->isViewersSynchroEnabled());
    const std::unique_ptr<ViewerTab> third(addPane(create(kPluginIdViewer)));
    EXPECT_TRUE(third->isViewersSynchroEnabled());
    EXPECT_EQ(projectionOf(third.get()), std::make_tuple(-100., 50., 0.75));
    EXPECT_EQ(projectionOf(pane), preview) << "the preview keeps the view of its file";
}

/// A viewer that centres itself on a track as it re-renders around it takes the synchronised viewers along, and
/// leaves the others where they were.
TEST_F(ViewerPane, ARecentringOnATrackMovesTheSynchronisedViewersToo) {
    const NodePtr secondViewer = create(kPluginIdViewer);
    auto* other = addPane(secondViewer);
    other->resize(600, 500);
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other));
    const auto projectionOf = [](ViewerTab* tab) {
        std::array<double, 4> p{};
        tab->getViewer()->getProjection(&p[0], &p[1], &p[2], &p[3]);
        return p;
    };
    const auto recentre = [&](double x, double y) {
        gl()->endTransferBufferFromRAMToGPU(0, nullptr, ImagePtr(), 1, RectD(0, 0, 1920, 1080), 1.,
                                            eImageBitDepthByte, 0, eImagePremultiplicationOpaque, 1., 1., 0., 0, true,
                                            ViewerPoint{x, y}, true);
    };
    gl()->setProjection(-100., 50., 0.75, 1.);
    d().syncViewersButton->click();
    ASSERT_EQ(projectionOf(other), projectionOf(pane));
    recentre(1500, 300);
    const std::array<double, 4> centred = projectionOf(pane);
    EXPECT_NE(centred[0], -100.) << "the viewer centred itself";
    EXPECT_EQ(projectionOf(other), centred) << "the synchronised viewer followed";

    d().syncViewersButton->click();
    recentre(200, 800);
    EXPECT_NE(projectionOf(pane), centred);
    EXPECT_EQ(projectionOf(other), centred) << "a viewer no longer synchronised keeps its view";
    delete other;
}

TEST_F(ViewerPane, ARectanglePickAndTheSampleAfterAnUploadReadEverySynchronisedViewer) {
    const NodePtr secondViewer = create(kPluginIdViewer);
    const NodePtr green = create("test.Green");
    auto* other = addPane(secondViewer);
    other->resize(600, 500);
    other->move(window->geometry().right() + 20, 0);
    other->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other));
    secondViewer->connectInput(green, 0);
    secondViewer->isEffectViewer()->renderCurrentFrame(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->getViewer()->displayingImage(); }, 10000));
    const auto colourOf = [](ViewerTab* tab) {
        QString text = tab->priv().infoWidget[0]->colorText();
        // Without the markup, and without the mark of a colour read from a smaller image.
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>|~")));
        return text.simplified().toStdString();
    };
    const std::string before = colourOf(other);
    // Dragged up and to the left over the right half of the first pane's image.
    const auto pickRectangle = [&] {
        gl()->state().pickerRectangle = QRectF(1400, 500, -200, -200);
        gl()->updateRectangleColorPicker();
    };
    pickRectangle();
    EXPECT_EQ(colourOf(pane), "1.00000 0.00000 0.00000 1.00000");
    EXPECT_EQ(colourOf(other), before) << "an unsynchronised viewer keeps its own colour";

    // After an upload, a viewer samples what lies under the pointer; synchronised, the pointer is over the master.
    const QPoint overRed = gl()->toWidgetCoordinates(QPointF(1400, 500)).toPoint();
    QCursor::setPos(gl()->mapToGlobal(overRed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCursor::pos() == gl()->mapToGlobal(overRed); }, 2000));
    other->getViewer()->updateColorPicker(0);
    EXPECT_NE(colourOf(other), "0.00000 1.00000 0.00000 1.00000") << "over another viewer, nothing lies under the pointer";

    d().syncViewersButton->click();
    ASSERT_EQ(window->getMasterSyncViewer(), pane);
    other->getViewer()->updateColorPicker(0);
    EXPECT_EQ(colourOf(other), "0.00000 1.00000 0.00000 1.00000") << "the green image under the master's pointer";
    // A colour parameter waiting for a pick takes the colour of the viewer dragged in, not of the one listed last.
    const auto knob = appPTR->getCurrentSettings()->getKnobByNameAndType<KnobColor>("checkerboardColor1");
    ASSERT_TRUE(knob);
    const std::array<double, 4> knobBefore = {knob->getValue(0), knob->getValue(1), knob->getValue(2), knob->getValue(3)};
    window->registerNewColorPicker(knob);
    ASSERT_TRUE(window->hasPickers());
    pickRectangle();
    EXPECT_EQ(colourOf(pane), "1.00000 0.00000 0.00000 1.00000");
    EXPECT_EQ(colourOf(other), "0.00000 1.00000 0.00000 1.00000")
        << "the synchronised viewer averages the same rectangle of its own image";
    EXPECT_EQ(std::make_tuple(knob->getValue(0), knob->getValue(1), knob->getValue(2)), std::make_tuple(1., 0., 0.))
        << "the red of the dragged viewer's image";
    window->clearColorPickers();
    for (int i = 0; i < 4; ++i) knob->setValue(knobBefore[i], ViewSpec::all(), i);
    d().syncViewersButton->click();
    delete other;
}

TEST_F(ViewerPane, TheInputBoxesFollowTheViewerAndChoosingBStartsAWipe) {
    QApplication::processEvents();
    // Connected through the engine, as a script does: the A box names it without a setInputA.
    const QString sourceLabel = QString::fromStdString(source->getLabel());
    EXPECT_EQ(d().inputACombo->getCurrentIndexText(), sourceLabel);

    const NodePtr green = create("test.Green");
    const int itemsBefore = d().inputBCombo->count();
    viewerNode->connectInput(green, 1);
    QApplication::processEvents();
    const QString greenLabel = QString::fromStdString(green->getLabel());
    EXPECT_EQ(d().inputACombo->count(), itemsBefore + 1);
    EXPECT_EQ(d().inputBCombo->count(), itemsBefore + 1);

    // Choosing a B side (a script, a saved project) while nothing combines the inputs starts a wipe.
    EXPECT_FALSE(d().inputBCombo->getEnabled_ombrix());
    pane->setInputB(1);
    int a = -1, b = -1;
    pane->getActiveInputs(&a, &b);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(d().inputBCombo->getCurrentIndexText(), greenLabel);
    EXPECT_EQ(pane->getCompositingOperator(), eViewerCompositingOperatorWipeUnder);
    EXPECT_TRUE(d().inputBCombo->getEnabled_ombrix());
    EXPECT_TRUE(d().infoWidget[1]->isVisibleTo(pane));
    // The box's first item means no B: its info bar goes.
    d().inputBCombo->setCurrentIndex(0);
    pane->getActiveInputs(&a, &b);
    EXPECT_EQ(b, -1);
    EXPECT_FALSE(d().infoWidget[1]->isVisibleTo(pane));
    pane->setInputB(1);

    // The box's pick keeps the previous operator that the wipe toggle returns to; a programmatic set moves it.
    pane->setCompositingOperator(eViewerCompositingOperatorStackOver);
    EXPECT_EQ(pane->getCompositingOperatorPrevious(), eViewerCompositingOperatorWipeUnder);
    d().compositingCombo->setCurrentIndex(0);
    EXPECT_EQ(pane->getCompositingOperator(), eViewerCompositingOperatorNone);
    EXPECT_EQ(pane->getCompositingOperatorPrevious(), eViewerCompositingOperatorWipeUnder);
    EXPECT_FALSE(d().inputBCombo->getEnabled_ombrix());
    EXPECT_FALSE(d().infoWidget[1]->isVisibleTo(pane));
    gl()->toggleWipe();
    EXPECT_EQ(pane->getCompositingOperator(), eViewerCompositingOperatorWipeUnder);
    EXPECT_TRUE(d().infoWidget[1]->isVisibleTo(pane));

    green->setLabel("Greenish");
    QApplication::processEvents();
    EXPECT_GE(d().inputACombo->itemIndex("Greenish"), 0);
    EXPECT_GE(d().inputBCombo->itemIndex("Greenish"), 0);
    EXPECT_EQ(d().inputACombo->itemIndex(greenLabel), -1);

    viewerNode->disconnectInput(1);
    QApplication::processEvents();
    EXPECT_EQ(d().inputACombo->itemIndex("Greenish"), -1);
    EXPECT_EQ(d().inputBCombo->itemIndex("Greenish"), -1);
    EXPECT_EQ(d().inputBCombo->count(), itemsBefore);
}

TEST_F(ViewerPane, AnInputRenamedAwayFromAnotherInputsLabelLeavesEachBoxNamingItsOwnInput) {
    const NodePtr green = create("test.Green");
    viewerNode->connectInput(green, 1);
    QApplication::processEvents();
    pane->setInputA(1);
    pane->setInputB(0);
    const QString plate = QString::fromStdString(source->getLabel());
    const auto expectShown = [&](const QString& a, const QString& b, const char* when) {
        int shownA = -1, shownB = -1;
        pane->getActiveInputs(&shownA, &shownB);
        EXPECT_EQ(std::pair(shownA, shownB), std::pair(1, 0)) << when;
        EXPECT_EQ(d().inputACombo->getCurrentIndexText().toStdString(), a.toStdString()) << when;
        EXPECT_EQ(d().inputBCombo->getCurrentIndexText().toStdString(), b.toStdString()) << when;
    };
    // The green input takes the plate's label for a while, as a rename and its undo give it and take it back.
    green->setLabel(plate.toStdString());
    QApplication::processEvents();
    expectShown(plate, plate, "under one label");
    green->setLabel("Greenish");
    QApplication::processEvents();
    expectShown("Greenish", plate, "renamed again");
    // Each item still picks the input whose label it reads.
    d().inputBCombo->setCurrentIndex(d().inputBCombo->itemIndex("Greenish"));
    int a = -1, b = -1;
    pane->getActiveInputs(&a, &b);
    EXPECT_EQ(b, 1);
}

TEST_F(ViewerPane, AnInputsLabelWithAnAmpersandShowsAsWrittenAndStillPicksItsInput) {
    const NodePtr green = create("test.Green");
    green->setLabel("Fire & Smoke");
    viewerNode->connectInput(green, 1);
    QApplication::processEvents();
    // What the box and its menu show: the ampersand itself, not the mark of a key.
    const auto shown = [](ComboBox* box) { return ComboBox::displayedText(box->getCurrentIndexText()); };
    const auto listed = [](ComboBox* box, const QString& text) {
        for (QAction* action : box->rootMenu()->actions()) {
            if (action->iconText() == text) return true;
        }
        return false;
    };
    for (ComboBox* box : {d().inputACombo, d().inputBCombo}) EXPECT_TRUE(listed(box, "Fire & Smoke"));

    pane->setInputB(1);
    int a = -1, b = -1;
    pane->getActiveInputs(&a, &b);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(shown(d().inputBCombo), "Fire & Smoke");
    EXPECT_TRUE(d().infoWidget[1]->isVisibleTo(pane));
    pane->setInfobarVisible(false);
    pane->setInfobarVisible(true);
    EXPECT_TRUE(d().infoWidget[1]->isVisibleTo(pane)) << "B counts as set";
    pane->setInputA(0);
    pane->switchInputAAndB();
    pane->getActiveInputs(&a, &b);
    EXPECT_EQ(std::pair(a, b), std::pair(1, 0));
    EXPECT_EQ(shown(d().inputACombo), "Fire & Smoke");
    d().inputBCombo->setCurrentIndex(d().inputBCombo->itemIndex(d().inputACombo->getCurrentIndexText()));
    pane->getActiveInputs(&a, &b);
    EXPECT_EQ(b, 1) << "the pick in the box names its input";

    green->setLabel("Smoke & Mirrors");
    QApplication::processEvents();
    EXPECT_EQ(shown(d().inputACombo), "Smoke & Mirrors");
    EXPECT_TRUE(listed(d().inputBCombo, "Smoke & Mirrors"));
    EXPECT_FALSE(listed(d().inputBCombo, "Fire & Smoke"));
    const int items = d().inputACombo->count();
    viewerNode->disconnectInput(1);
    QApplication::processEvents();
    EXPECT_EQ(d().inputACombo->count(), items - 1);
    EXPECT_FALSE(listed(d().inputACombo, "Smoke & Mirrors"));
    EXPECT_FALSE(listed(d().inputBCombo, "Smoke & Mirrors"));
}

TEST_F(ViewerPane, SwitchingAAndBTakesInfoBarBWithTheBSide) {
    // Info bar B shows while a B input is set under a wipe: a switch that moves the input to the other side, or
    // brings one to B, moves the bar with it.
    const NodePtr green = create("test.Green");
    viewerNode->connectInput(green, 1);
    QApplication::processEvents();
    pane->setInputA(0);
    pane->setInputB(1);
    ASSERT_EQ(pane->getCompositingOperator(), eViewerCompositingOperatorWipeUnder);
    ASSERT_TRUE(d().infoWidget[1]->isVisibleTo(pane));
    d().inputACombo->setCurrentIndex(0);  // no A
    int a = 0, b = 0;
    pane->getActiveInputs(&a, &b);
    ASSERT_EQ(std::pair(a, b), std::pair(-1, 1));

    pane->switchInputAAndB();
    pane->getActiveInputs(&a, &b);
    ASSERT_EQ(std::pair(a, b), std::pair(1, -1));
    EXPECT_EQ(d().inputBCombo->activeIndex(), 0);
    EXPECT_FALSE(d().infoWidget[1]->isVisibleTo(pane)) << "B is gone from the B side";

    pane->switchInputAAndB();
    pane->getActiveInputs(&a, &b);
    ASSERT_EQ(std::pair(a, b), std::pair(-1, 1));
    EXPECT_TRUE(d().infoWidget[1]->isVisibleTo(pane)) << "B is back on the B side";
}

// Info bar B follows the playback's frame rate only while B is shown: a playback that ends while B is off leaves the
// bar, once B is back, without the rate of a playback that is over, also when a rate the player told just before B
// went off reaches the bar only after.
TEST_F(ViewerPane, InfoBarBShowsNoFrameRateOfAPlaybackThatEndedWhileBWasOff) {
    const NodePtr green = create("test.Green");
    viewerNode->connectInput(green, 1);
    QApplication::processEvents();
    pane->setFrameRange(1, 20);
    pane->setDesiredFps(60.);
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    InfoViewerWidget* barB = d().infoWidget[1];
    const struct {
        const char* what;
        std::function<void()> off, on;
    } ways[] = {
        {"no operator", [&] { d().compositingCombo->setCurrentIndex(0); },
         [&] { pane->setCompositingOperator(eViewerCompositingOperatorWipeUnder); }},
        {"no B input", [&] { d().inputBCombo->setCurrentIndex(0); }, [&] { pane->setInputB(1); }},
    };
    for (const auto& way : ways) {
        for (const bool lateRate : {false, true}) {
            const std::string what = std::string(way.what) + (lateRate ? ", a rate on its way" : "");
            pane->setInputA(0);
            pane->setInputB(1);
            ASSERT_TRUE(barB->isVisibleTo(pane)) << what;
            d().playForwardButton->click();
            EXPECT_TRUE(QTest::qWaitFor([&] { return barB->fpsVisible(); }, 10000)) << what;
            // The player tells its rate from its own thread: the bar hears of it at the next turn of the event loop.
            if (lateRate) std::thread([&] { Q_EMIT engine->fpsChanged(61., 60.); }).join();
            way.off();
            pane->abortRendering();  // the playback ends while B is off
            ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isDoingSequentialRender(); }, 5000)) << what;
            GuiApp::settle();
            way.on();
            ASSERT_TRUE(barB->isVisibleTo(pane)) << what;
            EXPECT_FALSE(barB->fpsVisible()) << what;
            waitForRendersToEnd();
        }
    }
}

TEST_F(ViewerPane, AnInputKeyStartsAWipeOnlyWhenItLeavesTwoInputsToCompare) {
    const NodePtr green = create("test.Green");
    viewerNode->connectInput(green, 1);
    QApplication::processEvents();
    int a = -1, b = -1;
    pane->getActiveInputs(&a, &b);
    ASSERT_EQ(a, 1) << "the input connected last is shown";
    ASSERT_EQ(b, 0);
    ASSERT_EQ(pane->getCompositingOperator(), eViewerCompositingOperatorNone);
    // Showing the first input leaves it on both sides: there is nothing to wipe between.
    pane->connectToAInput(0);
    pane->getActiveInputs(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(pane->getCompositingOperator(), eViewerCompositingOperatorNone);
    EXPECT_FALSE(d().infoWidget[1]->isVisibleTo(pane));
    pane->connectToBInput(1);
    EXPECT_EQ(pane->getCompositingOperator(), eViewerCompositingOperatorWipeUnder);
    EXPECT_EQ(d().inputBCombo->getCurrentIndexText(), QString::fromStdString(green->getLabel()));
}

TEST_F(ViewerPane, TheLayerAndAlphaBoxesListTheShownPlanesAndHandThePickToTheViewer) {
    ViewerInstance* viewer = viewerNode->isEffectViewer();
    pane->refreshLayerAndAlphaChannelComboBox();
    // One four-channel colour plane: it is the layer, and its fourth channel the alpha.
    // "-", then every plane the input offers, the four-channel colour plane among them; it is the layer shown,
    // and its fourth channel the alpha.
    ASSERT_GE(d().layerCombo->count(), 2);
    EXPECT_EQ(d().layerCombo->itemText(0), "-");
    const int colourItem = d().layerCombo->itemIndex("Color.RGBA");
    ASSERT_GT(colourItem, 0);
    EXPECT_EQ(d().layerCombo->activeIndex(), colourItem);
    EXPECT_EQ(d().alphaChannelCombo->itemText(0), "-");
    const int alphaItem = d().alphaChannelCombo->itemIndex("Color.A");
    const int redItem = d().alphaChannelCombo->itemIndex("Color.R");
    ASSERT_GT(alphaItem, 0);
    EXPECT_EQ(alphaItem, redItem + 3);
    EXPECT_EQ(d().alphaChannelCombo->activeIndex(), alphaItem);
    EXPECT_EQ(pane->getCurrentLayerName(), "Color.RGBA");
    EXPECT_EQ(pane->getCurrentAlphaLayerName(), "Color.A");
    EXPECT_TRUE(viewer->getActiveLayer().isColorPlane());
    EXPECT_EQ(viewer->getAlphaChannelName(), "A");

    d().alphaChannelCombo->setCurrentIndex(redItem);
    EXPECT_EQ(viewer->getAlphaChannelName(), "R");
    EXPECT_EQ(pane->getCurrentAlphaLayerName(), "Color.R");
    d().layerCombo->setCurrentIndex(0);  // "-"
    EXPECT_EQ(viewer->getActiveLayer().getNumComponents(), 0);
    EXPECT_EQ(d().alphaChannelCombo->activeIndex(), 0);
    EXPECT_EQ(pane->getCurrentAlphaLayerName(), "-") << "a saved project gets back the alpha shown";
    d().layerCombo->setCurrentIndex(colourItem);
    EXPECT_TRUE(viewer->getActiveLayer().isColorPlane());
    EXPECT_EQ(d().alphaChannelCombo->getCurrentIndexText(), "Color.A");
    EXPECT_EQ(pane->getCurrentAlphaLayerName(), "Color.A");

    // A saved choice that names a channel still there survives the rebuild.
    pane->setCurrentLayers("Color.RGBA", "Color.G");
    EXPECT_EQ(d().alphaChannelCombo->getCurrentIndexText(), "Color.G");
    EXPECT_EQ(viewer->getAlphaChannelName(), "G");

    viewerNode->disconnectInput(0);
    QApplication::processEvents();
    pane->refreshLayerAndAlphaChannelComboBox();
    EXPECT_EQ(d().layerCombo->count(), 1);
    EXPECT_EQ(d().layerCombo->getCurrentIndexText(), "-");
    EXPECT_EQ(viewer->getActiveLayer().getNumComponents(), 0);
}

TEST_F(ViewerPane, AOneChannelLayerShowsAsItsOwnAlphaUntilALayerOfColoursIsPicked) {
    ASSERT_TRUE(source->addUserComponents(ImagePlaneDesc("Depth", "Depth", "Z", {"Z"})));
    pane->refreshLayerAndAlphaChannelComboBox();
    const int depthItem = d().layerCombo->itemIndex("Depth.Z");
    const int colourItem = d().layerCombo->itemIndex("Color.RGBA");
    ASSERT_GT(depthItem, 0);
    ASSERT_GT(colourItem, 0);
    ViewerInstance* viewer = viewerNode->isEffectViewer();
    // The alpha display shows the alpha channel: for a matte that is the matte's channel, picked or restored.
    const auto expectDepthAsAlpha = [&](const char* how) {
        EXPECT_EQ(d().channelsCombo->activeIndex(), 5) << how;
        EXPECT_EQ(viewer->getChannels(0), eDisplayChannelsA) << how;
        EXPECT_EQ(viewer->getAlphaChannelName(), "Z") << how;
        EXPECT_EQ(d().alphaChannelCombo->getCurrentIndexText(), "Depth.Z") << how;
        EXPECT_EQ(pane->getCurrentAlphaLayerName(), "Depth.Z") << how;
    };
    d().layerCombo->setCurrentIndex(depthItem);
    expectDepthAsAlpha("picked");
    d().layerCombo->setCurrentIndex(colourItem);
    EXPECT_EQ(d().channelsCombo->activeIndex(), 1);
    EXPECT_EQ(viewer->getChannels(0), eDisplayChannelsRGB);
    pane->setCurrentLayers("Depth.Z", "Color.A");
    expectDepthAsAlpha("restored");

    // The alpha display that the user chose stays.
    d().layerCombo->setCurrentIndex(colourItem);
    d().channelsCombo->setCurrentIndex(5);
    d().layerCombo->setCurrentIndex(d().layerCombo->itemIndex("Backward.Motion"));
    EXPECT_EQ(d().channelsCombo->activeIndex(), 5);
    EXPECT_EQ(viewer->getChannels(0), eDisplayChannelsA);
    d().channelsCombo->setCurrentIndex(1);
}

TEST_F(ViewerPane, ALayerNamedWithAnAmpersandShowsAsWrittenAndIsSavedAndRestoredAsWritten) {
    // A file names its layers: an ampersand in a name is a letter, not the mark of a key.
    ASSERT_TRUE(source->addUserComponents(ImagePlaneDesc("R&D", "R&D", "Z", {"Z"})));
    QApplication::processEvents();
    // The item of the menu that shows `text`, or -1.
    const auto itemShowing = [](ComboBox* box, const QString& text) {
        const QList<QAction*> actions = box->rootMenu()->actions();
        for (int i = 0; i < actions.size(); ++i) {
            if (actions[i]->iconText() == text) return i;
        }
        return -1;
    };
    const auto shown = [](ComboBox* box) { return ComboBox::displayedText(box->getCurrentIndexText()).toStdString(); };
    ASSERT_GT(itemShowing(d().layerCombo, "R&D.Z"), 0);
    EXPECT_GT(itemShowing(d().alphaChannelCombo, "R&D.Z"), 0);
    ViewerInstance* viewer = viewerNode->isEffectViewer();
    const auto expectDepthShown = [&](const char* how) {
        EXPECT_EQ(shown(d().layerCombo), "R&D.Z") << how;
        EXPECT_EQ(viewer->getActiveLayer().getPlaneLabel(), "R&D") << how;
        EXPECT_EQ(pane->getCurrentLayerName().toStdString(), "R&D.Z") << how << ": saved as written";
        EXPECT_EQ(shown(d().alphaChannelCombo), "R&D.Z") << how;
        EXPECT_EQ(pane->getCurrentAlphaLayerName().toStdString(), "R&D.Z") << how;
    };
    d().layerCombo->setCurrentIndex(itemShowing(d().layerCombo, "R&D.Z"));
    expectDepthShown("picked");
    pane->refreshLayerAndAlphaChannelComboBox();
    expectDepthShown("listed again");
    d().layerCombo->setCurrentIndex(itemShowing(d().layerCombo, "Color.RGBA"));
    pane->setCurrentLayers("R&D.Z", "R&D.Z");
    expectDepthShown("restored");
    d().layerCombo->setCurrentIndex(itemShowing(d().layerCombo, "Color.RGBA"));
    d().alphaChannelCombo->setCurrentIndex(itemShowing(d().alphaChannelCombo, "R&D.Z"));
    EXPECT_EQ(viewer->getAlphaChannelName(), "Z");
    EXPECT_EQ(pane->getCurrentAlphaLayerName().toStdString(), "R&D.Z");
}

TEST_F(ViewerPane, AnAlphaOfAnotherLayerBesideColoursWithoutAlphaStaysPickedAndRestored) {
    // Colours of three channels, which have no alpha of their own, and a depth layer whose channel serves as one.
    const NodePtr colours = create("test.ThreeColours");
    ASSERT_TRUE(colours);
    viewerNode->disconnectInput(0);
    ASSERT_TRUE(viewerNode->connectInput(colours, 0));
    QApplication::processEvents();
    pane->refreshLayerAndAlphaChannelComboBox();
    ASSERT_GT(d().layerCombo->itemIndex("Color.RGB"), 0);
    ASSERT_EQ(d().alphaChannelCombo->getCurrentIndexText(), "-");
    ViewerInstance* viewer = viewerNode->isEffectViewer();
    const auto expectDepthAlpha = [&](const char* how) {
        EXPECT_EQ(d().alphaChannelCombo->getCurrentIndexText(), "Depth.Z") << how;
        EXPECT_EQ(pane->getCurrentAlphaLayerName(), "Depth.Z") << how;
        EXPECT_EQ(viewer->getAlphaChannelName(), "Z") << how;
        EXPECT_EQ(d().layerCombo->getCurrentIndexText(), "Color.RGB") << how;
    };
    d().alphaChannelCombo->setCurrentIndex(d().alphaChannelCombo->itemIndex("Depth.Z"));
    // The boxes are listed again whenever the planes upstream may have changed.
    pane->refreshLayerAndAlphaChannelComboBox();
    expectDepthAlpha("picked");
    d().alphaChannelCombo->setCurrentIndex(0);
    pane->setCurrentLayers("Color.RGB", "Depth.Z");
    expectDepthAlpha("restored");
}

TEST_F(ViewerPane, TheFrameBoxShowsTheTimeLinesFrameFromTheStartAndTheShownImagesFrameThroughPlayback) {
    pane->setFrameRange(1, 6);
    pane->seek(4);
    auto* late = new ViewerTab(window.get(), viewerNode->isEffectViewer(), nullptr);
    EXPECT_EQ(late->priv().currentFrameBox->value(), 4);
    delete late;
    viewerNode->isEffectViewer()->setUiContext(gl());

    // Playback moves the time line a moment before the frame's image reaches the viewer: the box moves with the
    // image, in the same repaint of the window, and never shows a frame whose image is not on screen yet.
    pane->setDesiredFps(60.);
    std::vector<std::pair<int, int>> seen;  // (frame of the image shown, frame box) at each step of the time line
    std::vector<int> shownFrames;
    QObject receiver;
    QObject::connect(pane->getTimeLine().get(), &TimeLine::frameChanged, &receiver, [&](SequenceTime, int) {
        seen.emplace_back(gl()->getCurrentlyDisplayedTime(), static_cast<int>(d().currentFrameBox->value()));
    });
    QObject::connect(gl(), &ViewerGL::imageChanged, &receiver,
                     [&](int, bool) { shownFrames.push_back(static_cast<int>(d().currentFrameBox->value())); });
    d().playForwardButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 6; }, 20000));
    d().playForwardButton->click();
    for (const auto& [shown, box] : seen) EXPECT_EQ(box, shown);
    std::set<int> boxes(shownFrames.begin(), shownFrames.end());
    EXPECT_GE(boxes.size(), 4u) << "the box advances with the images";
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isDoingSequentialRender(); }, 5000));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return d().currentFrameBox->value() == pane->getTimeLine()->currentFrame(); }, 5000))
        << "after the stop the box shows the time line's frame";
}

// A frame being typed into the box stays as typed while the time line moves, by playback or by a seek from
// elsewhere, until the box takes it.
TEST_F(ViewerPane, AFrameBeingTypedIntoTheFrameBoxStaysWhileTheTimeLineMoves) {
    pane->setFrameRange(1, 20);
    pane->seek(1);
    pane->setDesiredFps(60.);
    SpinBox* box = d().currentFrameBox;
    const auto type = [&](const char* text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    };
    std::vector<int> seen;
    QObject receiver;
    QObject::connect(pane->getTimeLine().get(), &TimeLine::frameChanged, &receiver,
                     [&](SequenceTime t, int) { seen.push_back(t); });

    // The time line moved from elsewhere, and the viewer's own seek, which a script calls.
    const struct {
        const char* what;
        std::function<void()> seek;
        const char* typed;
    } seeks[] = {
        {"the time line's", [&] { app->getTimeLine()->seekFrame(12, false, nullptr, eTimelineChangeReasonOtherSeek); },
         "7"},
        {"the viewer's", [&] { pane->seek(12); }, "9"},
    };
    for (const auto& c : seeks) {
        type(c.typed);
        c.seek();
        GuiApp::settle();
        EXPECT_EQ(pane->getTimeLine()->currentFrame(), 12) << c.what;
        EXPECT_EQ(box->text().toStdString(), c.typed) << c.what << " seek";
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(pane->getTimeLine()->currentFrame(), std::atoi(c.typed)) << c.what;
    }

    d().playForwardButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 3; }, 20000));
    type("15");
    const size_t typedAt = seen.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= typedAt + 4; }, 20000));
    EXPECT_EQ(box->text().toStdString(), "15") << "during playback";
    d().playForwardButton->click();  // stop
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isDoingSequentialRender(); }, 5000));
    GuiApp::settle();
    EXPECT_EQ(box->text().toStdString(), "15") << "at the stop";
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(pane->getTimeLine()->currentFrame(), 15);
    pane->seek(3);
    EXPECT_EQ(box->value(), 3) << "a box no longer typed into follows the time line again";
}

// Typing that the box cannot take gives the box back to the time line, which may have moved meanwhile: the box never
// shows a frame that the time line left.
TEST_F(ViewerPane, TypingTheFrameBoxCannotTakeShowsTheTimeLinesFrameAgain) {
    pane->setFrameRange(1, 20);
    pane->seek(1);
    SpinBox* box = d().currentFrameBox;
    for (const char* typed : {"-", "x2"}) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, typed);
        ASSERT_TRUE(box->isEditedSinceValidation()) << typed;
        app->getTimeLine()->seekFrame(12, false, nullptr, eTimelineChangeReasonOtherSeek);
        GuiApp::settle();
        QTest::keyClick(box, Qt::Key_Return);
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(box, &out);
        EXPECT_EQ(pane->getTimeLine()->currentFrame(), 12) << typed;
        EXPECT_EQ(box->text().toStdString(), "12") << typed;
        pane->seek(1);
    }
}

TEST_F(ViewerPane, TheTimeLinesCursorShowsTheFrameBoxsFrameThroughASlowPlayback) {
    pane->setFrameRange(1, 6);
    pane->seek(1);
    // At five frames a second each image stays on screen for 200 ms, while the time line already stands on the
    // next frame: the cursor, redrawn meanwhile for the cache's marks or the pointer, stays with the box and the
    // image.
    pane->setDesiredFps(5.);
    int samples = 0;
    std::vector<std::tuple<int, int, int>> apart;  // (image, box, cursor)
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const int image = gl()->getCurrentlyDisplayedTime();
        const int box = static_cast<int>(d().currentFrameBox->value());
        const int cursor = d().timeLineGui->cursorFrame();
        ++samples;
        if (image != box || cursor != box) apart.emplace_back(image, box, cursor);
    });
    std::vector<int> boxes;
    QObject receiver;
    QObject::connect(gl(), &ViewerGL::imageChanged, &receiver,
                     [&](int, bool) { boxes.push_back(static_cast<int>(d().currentFrameBox->value())); });
    d().playForwardButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, 5000));
    sampler.start(7);
    // Enough samples to have seen the cursor between images, however busy the machine keeps the sampler.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::set<int>(boxes.begin(), boxes.end()).size() >= 5 && samples > 50; }, 20000));
    sampler.stop();
    d().playForwardButton->click();
    for (const auto& [image, box, cursor] : apart) {
        ADD_FAILURE() << "image " << image << ", box " << box << ", cursor " << cursor;
    }
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->isDoingSequentialRender(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return d().currentFrameBox->value() == pane->getTimeLine()->currentFrame() &&
                   d().timeLineGui->cursorFrame() == pane->getTimeLine()->currentFrame();
        },
        5000))
        << "after the stop box and cursor stand on the time line's frame";
}

TEST_F(ViewerPane, TheCursorAndTheBoxWaitForTheImageOfAFrameSlowerToRenderThanThePlaybacksRate) {
    // At five frames a second, frame t takes t × 400 ms to render, however many render at once: the time line
    // moves on as each image is handed over, and the next image comes twice a frame's time later. Box and cursor
    // wait for it.
    const auto effect = std::dynamic_pointer_cast<TestEffect>(source->getEffectInstance());
    ASSERT_TRUE(effect);
    // An animated parameter gives each frame an image of its own.
    effect->amount()->setValueAtTime(1, 1., ViewSpec::all(), 0);
    effect->amount()->setValueAtTime(4, 2., ViewSpec::all(), 0);
    effect->beforeRender = [](const RenderActionArgs& args) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400 * static_cast<int>(args.time)));
        return eStatusOK;
    };
    pane->setFrameRange(1, 4);
    pane->seek(1);
    pane->setDesiredFps(5.);
    pane->setPlaybackMode(ePlaybackModeOnce);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gl()->getCurrentlyDisplayedTime() == 1; }, 5000));
    std::vector<std::tuple<int, int, int>> apart;  // (image, box, cursor)
    std::set<int> images;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const int image = gl()->getCurrentlyDisplayedTime();
        const int box = static_cast<int>(d().currentFrameBox->value());
        const int cursor = d().timeLineGui->cursorFrame();
        images.insert(image);
        if (image != box || cursor != box) apart.emplace_back(image, box, cursor);
    });
    const RenderEnginePtr engine = viewerNode->isEffectViewer()->getRenderEngine();
    sampler.start(5);
    d().playForwardButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return images.count(4) && !engine->isDoingSequentialRender(); }, 20000));
    sampler.stop();
    for (const auto& [image, box, cursor] : apart) {
        ADD_FAILURE() << "image " << image << ", box " << box << ", cursor " << cursor;
    }
    EXPECT_EQ(images, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(ViewerPane, AFilePreviewsTimeLineKeepsItsOwnRangeWhenTheProjectsChanges) {
    pane->setAsFileDialogViewer();
    d().timeLineGui->setBoundaries(10, 20);
    d().timeLineGui->setFrameRangeEdited(false);  // a plain pane would now follow the project
    d().timeLineGui->onProjectFrameRangeChanged(1, 100);
    EXPECT_EQ(d().timeLineGui->leftBound(), 10);
    EXPECT_EQ(d().timeLineGui->rightBound(), 20);
}

TEST(ViewerInfoBar, NamesAKnownFormatAndSpellsOutAnUnknownOne) {
    struct Case {
        const char* name;
        int width, height;
        double par;
        const char* text;
    };
    const Case cases[] = {{"HD", 1920, 1080, 1., "HD 1920x1080"},
                          {"", 1000, 800, 2., "1000x800:2.00"},
                          {"", 1000, 800, 1., "1000x800"}};
    for (const Case& c : cases) EXPECT_EQ(resolutionText(c.name, c.width, c.height, c.par), c.text) << c.text;
}

TEST_F(ViewerPane, MessageBannerLinesFitTheWidthAndLoseNothing) {
    const QFont font(QStringLiteral("DejaVu Sans"), 12);
    const QFontMetrics m(font);
    const QString sentence = QStringLiteral("Read1 error: the file /plates/sky.0001.exr is missing");
    const QString word(120, QLatin1Char('x'));
    struct Case {
        QString message;
        int width;
        QString firstLine;
        const char* what;
    };
    const Case cases[] = {
        {sentence, m.horizontalAdvance(QStringLiteral("Read1 error: the file ")) + 2, QStringLiteral("Read1 error: the file"),
         "breaks between words"},
        {sentence, 10000, sentence, "one line when it fits"},
        {QStringLiteral("path/") + word, 100, QStringLiteral("path/"), "a word wider than the line is cut"},
        {QStringLiteral("changed on disk.\nPress\treload"), 10000, QStringLiteral("changed on disk. Press reload"),
         "a newline or tab reads as a space"},
    };
    const auto squeezed = [](QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); };
    for (const Case& c : cases) {
        const QStringList lines = wrapPersistentMessage(c.message, m, c.width);
        ASSERT_FALSE(lines.isEmpty()) << c.what;
        EXPECT_EQ(lines.front(), c.firstLine) << c.what;
        for (const QString& line : lines) EXPECT_LE(m.horizontalAdvance(line), c.width) << c.what << ": " << line.toStdString();
        EXPECT_EQ(squeezed(lines.join(QString())), squeezed(c.message)) << c.what;
    }
}

}  // namespace
}  // namespace Ombrix::Test
