/*
 * Runs one engine for the whole test process and gives each test its own viewer node and window.
 * The suite setup loads the engine once, then SetUp builds the node and an empty window. A test
 * calls makeTimeline before grab, click or drag, since these act on the time line it stores.
 * TearDown removes the window and the nodes, but the engine and its application instance carry
 * over to the next test.
 */
#include "tests/gui/viewerparts/TimelineFixture.h"

#include <QDir>
#include <QMouseEvent>
#include <QSurfaceFormat>
#include <QVBoxLayout>

#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/base/time/TimeLine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/app/plugins/Plugin.h"
#include "tests/gui/viewerparts/OverlayEffects.h"

namespace Ombrix::Test {

namespace {

class TimelineManager : public AppManager {
public:
    // False while the engine loads, so isBackground() answers true until SetUpTestSuite sets this
    // after load() has returned.
    bool claimsGui = false;
    bool isBackground() const override { return !claimsGui; }

private:
    void setLoadingStatus(const QString&) override {}
    std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv) override {
        // The default format and the sharing attribute must be set before the QApplication exists,
        // because Qt reads the attribute when it sets up its global shared context. The
        // compatibility profile keeps the fixed-function calls, such as glMatrixMode, available.
        QSurfaceFormat format;
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        format.setVersion(2, 1);
        QSurfaceFormat::setDefaultFormat(format);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        return std::make_unique<QApplication>(argc, argv);
    }
    void loadBuiltinNodePlugins(IOPluginsMap* readers, IOPluginsMap* writers) override {
        AppManager::loadBuiltinNodePlugins(readers, writers);
        const EffectBuilder builders[] = {
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<RampEffect>(node); },
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<MoveEffect>(node); },
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<SlideEffect>(node); },
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<MixEffect>(node); },
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<HandleEffect>(node); },
        };
        for (const EffectBuilder build : builders) registerBuiltinPlugin(build);
    }
    // The fixture's recorder() casts the instance to RecordingInstance without a check, so this
    // must create that type.
    AppInstancePtr makeNewInstance(int appID) const override { return std::make_shared<RecordingInstance>(appID); }
};

// Null until the first suite starts, then kept until the process ends.
TimelineManager* manager = nullptr;

}  // namespace

void TimelineFixture::SetUpTestSuite() {
    // GoogleTest calls this once for each suite built on the fixture; later suites reuse the
    // running engine.
    if (manager) return;
    manager = new TimelineManager;
    const CLArgs args(QStringList{"test", "--no-settings"}, false);
    if (!manager->load(0, nullptr, args)) throw std::runtime_error("The engine did not start");
    manager->claimsGui = true;
}

AppInstancePtr TimelineFixture::app() const { return appPTR->getAppInstance(0); }

NodePtr TimelineFixture::createNode(const std::string& pluginID) {
    CreateNodeArgs args(pluginID, app()->getProject());
    const NodePtr node = app()->createNode(args);
    // ASSERT macros need a function returning void, so a failure is thrown here instead.
    if (!node) throw std::runtime_error("No node of " + pluginID);
    return node;
}

void TimelineFixture::SetUp() {
    app()->getTimeLine()->onFrameChanged(1);
    CreateNodeArgs args(kPluginIdViewer, app()->getProject());
    viewer = app()->createNode(args);
    ASSERT_TRUE(viewer);
    _window = std::make_unique<Gui>(nullptr);
    _window->setCentralWidget(new QWidget);
    new QVBoxLayout(_window->centralWidget());
    // Without margins the time line can fill the window from edge to edge.
    _window->centralWidget()->layout()->setContentsMargins(0, 0, 0, 0);
}

void TimelineFixture::TearDown() {
    // The window goes first because its time line was given a raw pointer to the viewer's effect,
    // which must not be destroyed before it.
    _window.reset();
    viewer.reset();
    app()->getProject()->clearNodesBlocking();
    QApplication::processEvents();
}

TimeLineGui* TimelineFixture::makeTimeline(bool show) {
    auto* effect = dynamic_cast<ViewerInstance*>(viewer->getEffectInstance().get());
    timeline = new TimeLineGui(effect, app()->getTimeLine(), _window.get(), _window->centralWidget());
    timeline->setFixedSize(1000, 45);
    timeline->setBoundaries(1, 100);
    timeline->setFrameRangeEdited(false);
    _window->centralWidget()->layout()->addWidget(timeline);
    if (show) {
        _window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(_window.get()));
        QApplication::processEvents();
        timeline->grabFramebuffer();  // the first paint chooses the visible range
        QApplication::processEvents();
    }
    return timeline;
}

QImage TimelineFixture::grab(const QString& name) const {
    const QImage image = timeline->grabFramebuffer();
    const QByteArray dir = qgetenv("OMBRIX_TEST_SCREENSHOTS");
    if (!dir.isEmpty()) image.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + ".png"));
    return image;
}

void TimelineFixture::click(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    QTest::mousePress(timeline, button, mods, pos);
    QTest::mouseRelease(timeline, button, mods, pos);
}

void TimelineFixture::drag(QPoint from, QPoint to, Qt::MouseButton button) {
    QTest::mousePress(timeline, button, Qt::NoModifier, from);
    for (int i = 1; i <= 4; ++i) {
        // Multiplies before dividing: from x = 100 to 300 the moves fall at 150, 200, 250 and 300,
        // so the last one is already at the release point.
        const QPoint p = from + (to - from) * i / 4;
        // A move changes no button, hence NoButton, while the held button is passed as the current
        // state so that the widget sees a drag.
        QMouseEvent move(QEvent::MouseMove, p, timeline->mapToGlobal(p), Qt::NoButton, button, Qt::NoModifier);
        QApplication::sendEvent(timeline, &move);
    }
    QTest::mouseRelease(timeline, button, Qt::NoModifier, to);
}

}  // namespace Ombrix::Test
