// The handles that the host draws in the viewer, in the real windowed program: a node's position point, its
// transform handles and a corner pin, driven by the pointer as a user drives them.

#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QTest>
#include <QUndoGroup>
#include <QUndoStack>
#include <cmath>
#include <limits>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/effect/HostOverlayKnobs.h"
#include "engine/group/NodeCollection.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/python/Interpreter.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/overlays/CornerPinInteract.h"
#include "gui/overlays/HostOverlay.h"
#include "gui/overlays/PositionInteract.h"
#include "gui/overlays/TransformInteract.h"
#include "gui/panel/DockablePanel.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

/// Logical pixels under Xvfb: 96 dots per inch over 72.
const double kDpiRatio = 96. / 72.;

std::string writePlate(const GuiApp& program) {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(QColor(40, 40, 40));
    const std::string path = program.home().file("plate.png");
    image.save(QString::fromStdString(path));
    return path;
}

/// The program with a plate, a node of `pluginId` between its reader and its viewer, and the node's panel open.
struct Scene {
    GuiApp& app;
    ViewerTab* pane = nullptr;
    ViewerGL* viewer = nullptr;
    NodePtr node;
    NodeGuiPtr item;

    Scene(GuiApp& a, const std::string& pluginId) : app(a) {
        Gui* window = app.firstInstance()->getGui();
        const QList<ViewerTab*> panes = window->findChildren<ViewerTab*>();
        if (panes.isEmpty()) return;
        pane = panes.front();
        viewer = pane->getViewer();
        NodePtr reader, viewerNode;
        for (const NodePtr& n : app.firstInstance()->getProject()->getNodes()) {
            if (n->isEffectViewer()) viewerNode = n;
            else if (n->getPluginID() == kPluginIdRead || n->getPluginID().find("Read") != std::string::npos) reader = n;
        }
        CreateNodeArgs args(pluginId, app.firstInstance()->getProject());
        node = app.firstInstance()->createNode(args);
        if (!node || !viewerNode) return;
        if (reader) node->connectInput(reader, 0);
        viewerNode->connectInput(node, 0);
        item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        if (item) item->setVisibleSettingsPanel(true);
    }

    bool ready() const {
        return app.waitFor([&] { return viewer && viewer->isVisible() && viewer->displayingImage(); });
    }
    QPoint widgetAt(double x, double y) const { return viewer->toWidgetCoordinates(QPointF(x, y)).toPoint(); }
    double pixelScale() const {
        double sx = 1, sy = 1;
        viewer->getPixelScale(sx, sy);
        return sx;
    }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QCursor::setPos(viewer->mapToGlobal(at));
        QMouseEvent e(type, at, viewer->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(viewer, &e);
        QApplication::processEvents();
    }
    void move(QPoint at) const { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier, int steps = 4) const {
        move(from);
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, modifiers);
        }
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, modifiers);
        settle();
    }
    QImage grab(const QString& name) const {
        viewer->repaint();
        const QImage frame = viewer->grabFramebuffer();
        GuiApp::save(frame, name);
        return frame;
    }
    /// Sets made while a render runs wait for its end: lets every one of the node's parameters catch up.
    void settle() const {
        app.waitFor([&] {
            if (node->isNodeRendering()) return false;
            for (const KnobIPtr& k : node->getKnobs()) {
                const auto* d = dynamic_cast<const Knob<double>*>(k.get());
                const auto* b = dynamic_cast<const Knob<bool>*>(k.get());
                for (int i = 0; i < k->getDimension(); ++i) {
                    if (d && d->getValue(i) != d->getValueAtTime(d->getCurrentTime(), i)) return false;
                    if (b && b->getValue(i) != b->getValueAtTime(b->getCurrentTime(), i)) return false;
                }
            }
            return true;
        });
    }
    QUndoStack& history() const { return *item->getSettingsPanel()->getUndoStack(); }
    void undo() const {
        history().undo();
        settle();
    }
    void redo() const {
        history().redo();
        settle();
    }
    template <typename K>
    std::shared_ptr<K> knob(const char* name) const {
        return std::dynamic_pointer_cast<K>(node->getKnobByName(name));
    }
};

/// Runs `body` in the program once a node of `pluginId` shows the plate in the viewer, with its panel open.
void inScene(GuiApp& program, const std::string& pluginId, const std::function<void(GuiApp&, Scene&)>& body) {
    const std::string plate = writePlate(program);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        Scene scene(app, pluginId);
        ASSERT_TRUE(scene.item);
        ASSERT_TRUE(scene.ready());
        body(app, scene);
    });
    EXPECT_EQ(status, 0);
}

/// Finds the corner pin's points and their switches and takes each point's own handle away, as before the corner pin
/// takes them over; false when the node lacks one of them.
bool cornerPinPointsWithoutHandles(Scene& scene, KnobDoublePtr (&from)[4], KnobDoublePtr (&to)[4],
                                   KnobBoolPtr (&enable)[4]) {
    for (int i = 0; i < 4; ++i) {
        from[i] = scene.knob<KnobDouble>(("from" + std::to_string(i + 1)).c_str());
        to[i] = scene.knob<KnobDouble>(("to" + std::to_string(i + 1)).c_str());
        enable[i] = scene.knob<KnobBool>(("enable" + std::to_string(i + 1)).c_str());
        if (!(from[i] && to[i] && enable[i])) return false;
        from[i]->setHasHostOverlayHandle(false);
        to[i]->setHasHostOverlayHandle(false);
    }
    return true;
}

/// Gives the points to the corner pin's own handle.
void addCornerPin(Scene& scene, KnobDoublePtr (&from)[4], KnobDoublePtr (&to)[4], KnobBoolPtr (&enable)[4]) {
    scene.node->addCornerPinInteract(from[0], from[1], from[2], from[3], to[0], to[1], to[2], to[3], enable[0],
                                     enable[1], enable[2], enable[3], scene.knob<KnobChoice>("overlayPoints"), nullptr,
                                     nullptr);
}

/// Gives the corner pin's points, which have no handles of their own, to its handle, shown.
bool withCornerPinHandle(Scene& scene, KnobDoublePtr (&from)[4], KnobDoublePtr (&to)[4]) {
    KnobBoolPtr enable[4];
    if (!cornerPinPointsWithoutHandles(scene, from, to, enable)) return false;
    addCornerPin(scene, from, to, enable);
    scene.settle();
    return true;
}

/// Whether some pixel within `radius` of `at` is mostly green.
bool greenNear(const QImage& frame, QPoint at, int radius) {
    for (int y = at.y() - radius; y <= at.y() + radius; ++y) {
        for (int x = at.x() - radius; x <= at.x() + radius; ++x) {
            if (!frame.rect().contains(x, y)) continue;
            const QColor c = frame.pixelColor(x, y);
            if (c.green() > 180 && c.red() < 80 && c.blue() < 80) return true;
        }
    }
    return false;
}

/// Whether the viewer draws itself again once the pen has moved to `at`: when a handle's highlight goes, it must.
bool redrawnOnMove(const Scene& scene, QPoint at) {
    GuiApp::waitFor([] { return false; }, 300);  // the frames of what came before
    int frames = 0;
    const QMetaObject::Connection counting =
        QObject::connect(scene.viewer, &ViewerGL::frameSwapped, [&frames] { ++frames; });
    scene.move(at);
    const bool redrawn = GuiApp::waitFor([&frames] { return frames > 0; }, 2000);
    QObject::disconnect(counting);
    return redrawn;
}

double decade(double pixelScale) {
    return std::pow(10., std::floor(std::log10(pixelScale)));
}

TEST(HostOverlays, APositionPointTurnsGreenUnderThePenAndADragIsOneUndoStep) {
    GuiApp program;
    inScene(program, "kelvo.openfx.TransformPlugin", [&](GuiApp& app, Scene& scene) {
        ASSERT_TRUE(scene.item->hasHostOverlay()) << "the centre parameter is a point";
        const KnobDoublePtr center = scene.knob<KnobDouble>("center");
        ASSERT_TRUE(center);
        ASSERT_TRUE(scene.item->hasHostOverlayForParam(center.get()));
        const double cx = center->getValue(0), cy = center->getValue(1);
        const QPoint point = scene.widgetAt(cx, cy);

        // A set whose first parameter is already driven, an empty set and a set of the wrong types add nothing.
        const std::shared_ptr<HostOverlay> overlay = scene.item->getHostOverlay();
        auto again = std::make_shared<HostOverlayKnobsPosition>();
        again->addKnob(center, HostOverlayKnobsPosition::ePositionKnobPosition);
        EXPECT_FALSE(overlay->addInteract(again));
        EXPECT_FALSE(overlay->addInteract(std::make_shared<HostOverlayKnobsPosition>()));
        auto wrong = std::make_shared<HostOverlayKnobsPosition>();
        wrong->addKnob(scene.node->getKnobByName("uniform"), HostOverlayKnobsPosition::ePositionKnobPosition);
        EXPECT_FALSE(overlay->addInteract(wrong));

        // Idle: not green. Under the pen: green.
        scene.move(point + QPoint(60, 60));
        EXPECT_FALSE(greenNear(scene.grab("position_idle"), point, 3));
        scene.move(point + QPoint(5, 5));
        EXPECT_TRUE(greenNear(scene.grab("position_hovered"), point, 3));
        // The pointer leaves the viewer: the highlight goes with it.
        QCursor::setPos(scene.viewer->mapToGlobal(QPoint(-20, -20)));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(scene.viewer, &leave);
        QApplication::processEvents();
        EXPECT_FALSE(greenNear(scene.grab("position_left"), point, 3));
        scene.move(point + QPoint(5, 5));
        EXPECT_TRUE(greenNear(scene.grab("position_hovered_again"), point, 3));

        // A drag moves the point by the pen and writes the position rounded to the decade of the pixel scale.
        const double ps = scene.pixelScale();
        const QPoint target = point + QPoint(47, -31);
        scene.drag(point, target);
        const QPointF canonical = scene.viewer->toZoomCoordinates(QPointF(target));
        const double q = decade(ps);
        EXPECT_NEAR(center->getValue(0), q * std::floor(canonical.x() / q + 0.5), 1e-9);
        EXPECT_NEAR(center->getValue(1), q * std::floor(canonical.y() / q + 0.5), 1e-9);
        EXPECT_NE(center->getValue(0), cx);
        scene.grab("position_dragged");

        // One undo, with the window's key, gives the point back.
        scene.viewer->setFocus();
        // Without a window manager nothing activates the window, which the window's shortcuts need.
        QApplication::setActiveWindow(app.firstInstance()->getGui());
        QTest::keyClick(scene.viewer, Qt::Key_Z, Qt::ControlModifier);
        scene.settle();
        EXPECT_DOUBLE_EQ(center->getValue(0), cx);
        EXPECT_DOUBLE_EQ(center->getValue(1), cy);
        scene.redo();
        EXPECT_NE(center->getValue(0), cx);
        scene.undo();

        // Hidden in the middle of a drag: the release ends the drag, writing nothing, and later motions move nothing.
        scene.move(point);
        scene.mouse(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
        center->setSecret(true);
        scene.mouse(QEvent::MouseButtonRelease, point + QPoint(20, 0), Qt::LeftButton, Qt::NoButton);
        center->setSecret(false);
        scene.move(point + QPoint(40, 0));
        EXPECT_DOUBLE_EQ(center->getValue(0), cx);
        scene.mouse(QEvent::MouseMove, point + QPoint(40, 0), Qt::NoButton, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(center->getValue(0), cx) << "a motion with a button after the release drags nothing";
    });
}

// An overlay that took a press hears its release even when meanwhile it stopped being shown (a script closed its
// panel) or came to be shown at another frame than the current one (a frame held downstream, and the frame stepped),
// and a node or a viewer deleted meanwhile ends the drag (a viewer gone hears no release): else the drag would go on
// at the next motion, with no button down.
TEST(HostOverlays, AnOverlayThatTookAPressHearsItsReleaseThoughItIsNoLongerShownThere) {
    GuiApp program;
    inScene(program, "kelvo.openfx.TransformPlugin", [&](GuiApp& app, Scene& scene) {
        const KnobDoublePtr center = scene.knob<KnobDouble>("center");
        ASSERT_TRUE(center && scene.item->hasHostOverlayForParam(center.get()));
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        const int frame = timeline->currentFrame();

        // The frame is held downstream of the node: at that frame the node is shown at the current frame.
        CreateNodeArgs holdArgs("kelvo.openfx.FrameHold", app.firstInstance()->getProject());
        const NodePtr hold = app.firstInstance()->createNode(holdArgs);
        ASSERT_TRUE(hold);
        const auto firstFrame = std::dynamic_pointer_cast<KnobInt>(hold->getKnobByName("firstFrame"));
        ASSERT_TRUE(firstFrame);
        firstFrame->setValue(frame);
        const NodePtr viewerNode = scene.pane->getInternalNode()->getNode();
        hold->connectInput(scene.node, 0);
        viewerNode->disconnectInput(0);
        viewerNode->connectInput(hold, 0);
        scene.settle();

        struct Case {
            const char* what;
            std::function<void()> meanwhile, after;
            bool releaseReachesViewer = true;
        };
        const Case cases[] = {
            {"its panel closed", [&] { scene.item->setVisibleSettingsPanel(false); },
             [&] { scene.item->setVisibleSettingsPanel(true); }},
            {"another frame", [&] { timeline->seekFrame(frame + 1, false, nullptr, eTimelineChangeReasonOtherSeek); },
             [&] { timeline->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek); }},
            {"the node deleted, and its deletion undone", [&] { scene.node->deactivate({}, true, false, true, false); },
             [&] { scene.node->activate({}, true, false); }},
            {"the viewer deleted, and its deletion undone", [&] { viewerNode->deactivate({}, true, false, true, false); },
             [&] { viewerNode->activate({}, true, false); }, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const int steps = scene.history().index();
            const QPoint from = scene.widgetAt(center->getValue(0), center->getValue(1));
            scene.move(from);
            scene.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            scene.mouse(QEvent::MouseMove, from + QPoint(20, 0), Qt::NoButton, Qt::LeftButton);
            scene.settle();
            const double dragged = center->getValue(0);
            c.meanwhile();
            if (c.releaseReachesViewer)
                scene.mouse(QEvent::MouseButtonRelease, from + QPoint(20, 0), Qt::LeftButton, Qt::NoButton);
            c.after();
            QApplication::processEvents();
            scene.move(from + QPoint(60, 40));
            scene.settle();
            EXPECT_DOUBLE_EQ(center->getValue(0), dragged) << "the pointer moves on with no button down";
            EXPECT_EQ(scene.history().index(), steps + 1) << "the drag is one step";
        }
    });
}

// Drags of an animated transform made while the node renders write keys that wait for the render's end. Undone before
// it ends, a drag stays undone, and a drag pressed while the one before still waits starts from that one's result.
TEST(HostOverlays, DragsWrittenWhileTheNodeRendersAreUndoneWhateverTheRenderDoes) {
    GuiApp program;
    inScene(program, "kelvo.openfx.TransformPlugin", [&](GuiApp& app, Scene& scene) {
        const KnobDoublePtr translate = scene.knob<KnobDouble>("translate"), center = scene.knob<KnobDouble>("center");
        ASSERT_TRUE(translate && center);
        center->setHasHostOverlayHandle(false);
        scene.node->addTransformInteract(translate, scene.knob<KnobDouble>("scale"), scene.knob<KnobBool>("uniform"),
                                         scene.knob<KnobDouble>("rotate"), scene.knob<KnobDouble>("skewX"),
                                         scene.knob<KnobDouble>("skewY"), scene.knob<KnobChoice>("skewOrder"), center,
                                         nullptr, nullptr);
        for (int d = 0; d < 2; ++d) {
            translate->setValueAtTime(1, 0, ViewSpec::all(), d);
            translate->setValueAtTime(9, 10, ViewSpec::all(), d);
        }
        app.firstInstance()->getTimeLine()->seekFrame(5, false, nullptr, eTimelineChangeReasonOtherSeek);
        scene.settle();
        const auto keys = [&] { return translate->getKeyFramesCount(ViewSpec::current(), 0); };
        const auto dragAt = [&](int dx) {
            const QPoint pivot = scene.widgetAt(translate->getValueAtTime(5, 0) + center->getValue(0),
                                                translate->getValueAtTime(5, 1) + center->getValue(1));
            scene.move(pivot);
            scene.mouse(QEvent::MouseButtonPress, pivot, Qt::LeftButton, Qt::LeftButton);
            scene.mouse(QEvent::MouseMove, pivot + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
            scene.mouse(QEvent::MouseButtonRelease, pivot + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
        };
        const int steps = scene.history().index();
        {
            const RenderingFlagSetter rendering(scene.node);
            dragAt(30);
            ASSERT_EQ(scene.history().index(), steps + 1);
            scene.history().undo();
        }
        scene.settle();
        EXPECT_EQ(keys(), 2) << "the drag's key stays undone after the render";
        EXPECT_DOUBLE_EQ(translate->getValueAtTime(5, 0), 5);

        {
            const RenderingFlagSetter rendering(scene.node);
            // The handle stays where the render shows it until the render ends: the second drag starts there too.
            dragAt(30);
            dragAt(60);
            ASSERT_EQ(scene.history().index(), steps + 2);
        }
        scene.settle();
        EXPECT_EQ(keys(), 3);
        const double second = translate->getValueAtTime(5, 0);
        scene.undo();
        const double first = translate->getValueAtTime(5, 0);
        EXPECT_EQ(keys(), 3) << "the first drag's key";
        EXPECT_GT(first, 5);
        EXPECT_LT(first, second);
        scene.undo();
        EXPECT_EQ(keys(), 2);
        EXPECT_DOUBLE_EQ(translate->getValueAtTime(5, 0), 5);
    });
}

TEST(HostOverlays, TransformHandlesRotateSnapScaleSkewAndMoveTheCentreAndTheFirstAddedTakesThePress) {
    GuiApp program;
    inScene(program, "kelvo.openfx.TransformPlugin", [&](GuiApp&, Scene& scene) {
        const KnobDoublePtr translate = scene.knob<KnobDouble>("translate"), scale = scene.knob<KnobDouble>("scale"),
                            rotate = scene.knob<KnobDouble>("rotate"), center = scene.knob<KnobDouble>("center"),
                            skewX = scene.knob<KnobDouble>("skewX"), skewY = scene.knob<KnobDouble>("skewY");
        const KnobBoolPtr uniform = scene.knob<KnobBool>("uniform");
        const KnobChoicePtr order = scene.knob<KnobChoice>("skewOrder");
        ASSERT_TRUE(translate && scale && rotate && center && skewX && skewY && uniform && order);
        uniform->setValue(false);
        scene.settle();
        // The transform's handles, added after the centre's point.
        scene.node->addTransformInteract(translate, scale, uniform, rotate, skewX, skewY, order, center, nullptr,
                                         nullptr);
        ASSERT_TRUE(scene.item->hasHostOverlayForParam(rotate.get()));
        const std::shared_ptr<HostOverlay> overlay = scene.item->getHostOverlay();

        const double cx = center->getValue(0), cy = center->getValue(1);
        const QPoint pivot = scene.widgetAt(cx, cy);
        const int radius = 30;  // pixels at scale 1
        scene.move(pivot + QPoint(80, 80));
        scene.grab("transform_idle");
        // The centre's point, added first, is drawn last: green under the pen over the transform's wider square.
        scene.move(pivot + QPoint(1, 1));
        EXPECT_TRUE(greenNear(scene.grab("transform_point_on_top"), pivot, 2));

        // Both the centre point and the transform's centre lie under the pen: the point, added first, takes it.
        scene.drag(pivot, pivot + QPoint(20, 0));
        EXPECT_NE(center->getValue(0), cx) << "the centre's point moved";
        EXPECT_DOUBLE_EQ(translate->getValue(0), 0) << "the transform's centre handle did not";
        scene.undo();
        ASSERT_DOUBLE_EQ(center->getValue(0), cx);

        // The rotation bar, dragged to about 93 degrees, snaps to 90; to about 84, stays there; one undo each.
        const int steps = scene.history().index();
        const QPoint barEnd = pivot + QPoint(radius + 20, 0);
        auto at = [&](double degrees, double r) {
            const double a = degrees * M_PI / 180.;
            return pivot + QPoint(static_cast<int>(std::lround(r * std::cos(a))),
                                  -static_cast<int>(std::lround(r * std::sin(a))));
        };
        scene.drag(barEnd, at(93, 100), Qt::NoModifier, 1);
        EXPECT_DOUBLE_EQ(rotate->getValue(), 90);
        scene.grab("transform_rotated");
        EXPECT_EQ(scene.history().index(), steps + 1);
        scene.undo();
        EXPECT_DOUBLE_EQ(rotate->getValue(), 0);
        scene.drag(barEnd, at(84, 100), Qt::NoModifier, 1);
        EXPECT_NEAR(rotate->getValue(), 84, 0.7);
        scene.undo();

        // The right scale point: dragged out by 30 pixels doubles the x scale and leaves y alone.
        scene.drag(pivot + QPoint(radius, 0), pivot + QPoint(2 * radius, 0), Qt::NoModifier, 1);
        EXPECT_NEAR(scale->getValue(0), 2, 0.05);
        EXPECT_DOUBLE_EQ(scale->getValue(1), 1);
        scene.undo();

        // The skew-X bar (vertical through the pivot, beyond the circle): a sideways drag skews.
        scene.drag(pivot + QPoint(0, -(radius + 15)), pivot + QPoint(20, -(radius + 15)), Qt::NoModifier, 1);
        EXPECT_GT(std::abs(skewX->getValue()), 0.1);
        scene.grab("transform_skewed");
        scene.undo();
        EXPECT_DOUBLE_EQ(skewX->getValue(), 0);

        // Moving the centre point: hide the centre's own point, so that the transform's centre takes the press.
        center->setHasHostOverlayHandle(false);
        EXPECT_TRUE(scene.item->hasHostOverlayForParam(rotate.get())) << "only the first interact of the centre went";
        scene.drag(pivot, pivot + QPoint(40, -20));
        const double q = decade(scene.pixelScale());
        const double tx = translate->getValue(0), ty = translate->getValue(1);
        // Each of the four steps is rounded to the decade: at most half of it lost a step.
        EXPECT_NEAR(tx, 40 * scene.pixelScale(), 2 * q);
        EXPECT_NEAR(ty, 20 * scene.pixelScale(), 2 * q);
        EXPECT_NEAR(tx / q, std::round(tx / q), 1e-6) << "rounded to the decade of the pixel scale";
        scene.undo();
        EXPECT_DOUBLE_EQ(translate->getValue(0), 0);

        // With Control held the centre itself moves under the pen; at rotation 0 and scale 1 the translation
        // needs no compensation.
        scene.viewer->setFocus();
        QTest::keyPress(scene.viewer, Qt::Key_Control);
        scene.drag(pivot, pivot + QPoint(30, 10), Qt::ControlModifier);
        QTest::keyRelease(scene.viewer, Qt::Key_Control);
        EXPECT_NEAR(center->getValue(0), cx + 30 * scene.pixelScale(), 2 * q);
        EXPECT_NEAR(center->getValue(1), cy - 10 * scene.pixelScale(), 2 * q);
        EXPECT_NEAR(translate->getValue(0), 0, 1e-9);
        scene.grab("transform_centre_moved");
        scene.undo();
        EXPECT_DOUBLE_EQ(center->getValue(0), cx);
        (void)overlay;
    });
}

TEST(HostOverlays, ACornerPinPointFollowsThePenExactly) {
    GuiApp program;
    program.settings["renderOnEditingFinished"] = true;  // the points are written once, at the release
    inScene(program, "kelvo.openfx.CornerPinPlugin", [&](GuiApp&, Scene& scene) {
        KnobDoublePtr from[4], to[4];
        KnobBoolPtr enable[4];
        // Each point has its own handle until the corner pin takes them over.
        ASSERT_TRUE(cornerPinPointsWithoutHandles(scene, from, to, enable));
        EXPECT_FALSE(scene.item->hasHostOverlay()) << "the last handle gone, the item drops the container";
        const KnobChoicePtr points = scene.knob<KnobChoice>("overlayPoints");
        ASSERT_TRUE(points);
        scene.node->addCornerPinInteract(from[0], from[1], from[2], from[3], to[0], to[1], to[2], to[3], enable[0],
                                         enable[1], enable[2], enable[3], points, nullptr, nullptr);
        ASSERT_TRUE(scene.item->hasHostOverlayForParam(to[2].get()));

        // The third "to" point, picked 5 pixels off, keeps that offset: it moves by exactly the pen's motion.
        const double x0 = to[2]->getValue(0), y0 = to[2]->getValue(1);
        const QPoint corner = scene.widgetAt(x0, y0);
        const QPoint press = corner + QPoint(-5, 4), release = press + QPoint(-37, 23);
        scene.move(press);
        EXPECT_TRUE(greenNear(scene.grab("cornerpin_hovered"), corner, 3));
        EXPECT_TRUE(redrawnOnMove(scene, corner + QPoint(60, 60))) << "the point the pen leaves turns back at once";
        scene.move(press);
        scene.drag(press, release, Qt::NoModifier, 5);
        const QPointF a = scene.viewer->toZoomCoordinates(QPointF(press));
        const QPointF b = scene.viewer->toZoomCoordinates(QPointF(release));
        EXPECT_NEAR(to[2]->getValue(0), x0 + (b.x() - a.x()), 1e-6);
        EXPECT_NEAR(to[2]->getValue(1), y0 + (b.y() - a.y()), 1e-6);
        scene.grab("cornerpin_dragged");
        scene.undo();
        EXPECT_NEAR(to[2]->getValue(0), x0, 1e-9);

        // A disabled point is not hit.
        enable[2]->setValue(false);
        scene.settle();
        const int before = scene.history().index();
        scene.drag(corner, corner + QPoint(30, 30));
        EXPECT_NEAR(to[2]->getValue(0), x0, 1e-9);
        EXPECT_EQ(scene.history().index(), before);

        // Hidden in the middle of a drag (the pin follows its first point): the release still ends the drag and
        // writes nothing, so that a later motion with a button held moves nothing.
        enable[2]->setValue(true);
        scene.settle();
        scene.move(corner);
        scene.mouse(QEvent::MouseButtonPress, corner, Qt::LeftButton, Qt::LeftButton);
        from[0]->setSecret(true);
        scene.mouse(QEvent::MouseButtonRelease, corner + QPoint(20, 0), Qt::LeftButton, Qt::NoButton);
        from[0]->setSecret(false);
        scene.mouse(QEvent::MouseMove, corner + QPoint(40, 10), Qt::NoButton, Qt::LeftButton);
        scene.mouse(QEvent::MouseButtonRelease, corner + QPoint(40, 10), Qt::LeftButton, Qt::NoButton);
        EXPECT_NEAR(to[2]->getValue(0), x0, 1e-9);
        EXPECT_NEAR(to[2]->getValue(1), y0, 1e-9);
    });
}

TEST(HostOverlays, TheScaleCircleKeepsBetween15And300PixelsOnEachAxis) {
    struct Case {
        double sx, sy, rx, ry;  // radii in pixels
    };
    // (1, 20): the y radius brought down to 300 pixels takes the x radius down with it, as the x radius brought into
    // range does for y, so that the circle keeps the scale's aspect.
    const Case cases[] = {{0.2, 0.2, 15, 15}, {20, 20, 300, 300}, {1, 1, 30, 30},       {1, 20, 15, 300},
                          {20, 1, 300, 15},   {-1, 2, -30, 60},   {-0.2, 0.1, -15, 15}, {0.25, 2, 15, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << " x " << c.sy);
        double rx = 0, ry = 0;
        getCircleRadius(c.sx, c.sy, {0.5, 1.5}, &rx, &ry);
        EXPECT_NEAR(rx, c.rx, 1e-9 * std::abs(c.rx)) << "the mean pixel scale is 1";
        EXPECT_NEAR(ry, c.ry, 1e-9 * std::abs(c.ry));
        getCircleRadius(c.sx, c.sy, {2, 2}, &rx, &ry);
        EXPECT_NEAR(rx, 2 * c.rx, 2e-9 * std::abs(c.rx));
    }
}

/// Drives one interact as the container does: the pen position of the previous press or motion comes with each
/// event.
struct Pen {
    DefaultInteractI& interact;
    OfxPointD pixelScale{1, 1};
    QPointF last{};
    double time = 1;

    bool down(QPointF at) {
        const bool used = interact.penDown(time, RenderScale(1), ViewIdx(0), pixelScale, last, at, QPoint(), 1);
        last = at;
        return used;
    }
    bool move(QPointF at) {
        const bool used = interact.penMotion(time, RenderScale(1), ViewIdx(0), pixelScale, last, at, QPoint(), 1);
        last = at;
        return used;
    }
    bool up(QPointF at) { return interact.penUp(time, RenderScale(1), ViewIdx(0), pixelScale, last, at, QPoint(), 1); }
    void key(bool press, int symbol) {
        char none[1] = {0};
        if (press) {
            interact.keyDown(time, RenderScale(1), ViewIdx(0), symbol, none);
        } else {
            interact.keyUp(time, RenderScale(1), ViewIdx(0), symbol, none);
        }
    }
};

TEST(HostOverlays, TransformDragStepsSnapRoundConstrainAndClampAsTheirHandleSays) {
    GuiApp program;
    program.settings["renderOnEditingFinished"] = false;
    inScene(program, "kelvo.openfx.TransformPlugin", [&](GuiApp&, Scene& scene) {
        TransformInteract::Knobs k;
        k.translate = scene.knob<KnobDouble>("translate");
        k.scale = scene.knob<KnobDouble>("scale");
        k.rotate = scene.knob<KnobDouble>("rotate");
        k.center = scene.knob<KnobDouble>("center");
        k.skewX = scene.knob<KnobDouble>("skewX");
        k.skewY = scene.knob<KnobDouble>("skewY");
        k.scaleUniform = scene.knob<KnobBool>("uniform");
        k.skewOrder = scene.knob<KnobChoice>("skewOrder");
        ASSERT_TRUE(k.translate && k.scale && k.rotate && k.center && k.skewX && k.skewY && k.scaleUniform &&
                    k.skewOrder);
        k.interactive = KnobFactory::createKnob<KnobBool>(scene.node->getEffectInstance().get(),
                                                          std::string("Interactive"), 1, false);
        k.interactive->setValue(true);
        k.scaleUniform->setValue(false);
        k.center->setValues(100, 50, ViewSpec::all(), eValueChangedReasonUserEdited);
        scene.settle();
        HostOverlay overlay(scene.item);
        TransformInteract transform(&overlay, k);
        Pen pen{transform};
        const QPointF P(100, 50);  // pixel scale 1: the circle's radius is 30 at scale 1
        auto reset = [&] {
            k.translate->setValues(0, 0, ViewSpec::all(), eValueChangedReasonUserEdited);
            k.scale->setValues(1, 1, ViewSpec::all(), eValueChangedReasonUserEdited);
            k.center->setValues(100, 50, ViewSpec::all(), eValueChangedReasonUserEdited);
            k.rotate->setValue(0);
            k.scaleUniform->setValue(false);
            scene.settle();
        };
        auto polar = [&](double degrees, double r) {
            const double a = degrees * M_PI / 180.;
            return P + QPointF(r * std::cos(a), r * std::sin(a));
        };

        // The rotation bar: within 5 degrees of a quarter turn it snaps, and the angle does not wrap.
        struct Turn {
            double from, to, result;
        };
        for (const Turn& t : {Turn{0, 93, 90}, Turn{0, 84, 84}, Turn{0, -4, 0}, Turn{270, 357, 360}}) {
            SCOPED_TRACE(t.to);
            reset();
            k.rotate->setValue(t.from);
            scene.settle();
            ASSERT_TRUE(pen.down(polar(t.from, 40))) << "the bar runs 30 pixels beyond the circle";
            EXPECT_TRUE(pen.move(polar(t.to, 60)));
            pen.up(polar(t.to, 60));
            scene.settle();
            EXPECT_NEAR(k.rotate->getValue(), t.result, 1e-6);
        }

        // The pen on the rotation bar lights it; the pen leaving it for no handle asks for the handles to be drawn
        // again, so that the bar does not stay lit.
        reset();
        auto* app = dynamic_cast<GuiAppInstance*>(scene.node->getApp().get());
        ASSERT_TRUE(app);
        EXPECT_TRUE(pen.move(polar(0, 50)));
        app->clearOverlayRedrawRequests();
        EXPECT_FALSE(pen.move(P + QPointF(200, 200)));
        EXPECT_GT(app->getOverlayRedrawRequestsCount(), 0);

        // The centre: the translation rounded to the decade of the pixel scale.
        for (const double ps : {0.37, 2.5}) {
            SCOPED_TRACE(ps);
            reset();
            pen.pixelScale = {ps, ps};
            ASSERT_TRUE(pen.down(P));
            pen.move(P + QPointF(1.234, 2.345) * ps * 10);
            pen.up(pen.last);
            scene.settle();
            const double q = ps < 1 ? 0.1 : 1;
            EXPECT_NEAR(k.translate->getValue(0), q * std::floor(12.34 * ps / q + 0.5), 1e-9);
            EXPECT_NEAR(k.translate->getValue(1), q * std::floor(23.45 * ps / q + 0.5), 1e-9);
        }
        pen.pixelScale = {1, 1};

        // Shift at the press on the centre: the first motion picks the axis, the larger one, vertical on a tie.
        struct Lock {
            QPointF first;
            bool horizontal;
        };
        for (const Lock& l : {Lock{{3, -5}, false}, Lock{{5, 5}, false}, Lock{{6, 5}, true}}) {
            SCOPED_TRACE(testing::Message() << l.first.x() << ", " << l.first.y());
            reset();
            pen.key(true, 0xFFE1);
            ASSERT_TRUE(pen.down(P));
            pen.move(P + l.first);
            pen.move(P + l.first + QPointF(7, 9));
            pen.up(pen.last);
            pen.key(false, 0xFFE1);
            scene.settle();
            EXPECT_DOUBLE_EQ(k.translate->getValue(0), l.horizontal ? l.first.x() + 7 : 0);
            EXPECT_DOUBLE_EQ(k.translate->getValue(1), l.horizontal ? 0 : l.first.y() + 9);
        }
        // Shift let go in the middle of the drag frees it.
        reset();
        pen.key(true, 0xFFE2);
        ASSERT_TRUE(pen.down(P));
        pen.move(P + QPointF(0, 4));
        pen.key(false, 0xFFE2);
        pen.move(P + QPointF(6, 4));
        pen.up(pen.last);
        scene.settle();
        EXPECT_DOUBLE_EQ(k.translate->getValue(0), 6);
        EXPECT_DOUBLE_EQ(k.translate->getValue(1), 4);

        // Control on the centre moves the centre under the pen and keeps the image still: at scale 2 the centre
        // takes half the motion and the translation the other half, so that the pivot follows the pen.
        reset();
        k.scale->setValues(2, 2, ViewSpec::all(), eValueChangedReasonUserEdited);
        scene.settle();
        pen.key(true, 0xFFE3);
        ASSERT_TRUE(pen.down(P));
        pen.move(P + QPointF(20, -10));
        pen.up(pen.last);
        pen.key(false, 0xFFE3);
        scene.settle();
        EXPECT_NEAR(k.center->getValue(0), 110, 1e-9);
        EXPECT_NEAR(k.center->getValue(1), 45, 1e-9);
        EXPECT_NEAR(k.translate->getValue(0), 10, 1e-9);
        EXPECT_NEAR(k.translate->getValue(1), -5, 1e-9);
        // Skewed along both axes, in either order, the image stays still too: every point of it lands where it did.
        for (const int order : {0, 1}) {
            SCOPED_TRACE(order);
            reset();
            const double a = 0.5, b = 0.25;
            k.skewX->setValue(a);
            k.skewY->setValue(b);
            k.skewOrder->setValue(order);
            scene.settle();
            // p − centre skewed ((1 + ab, a; b, 1) for the order 0, (1, a; b, 1 + ab) for the other), then the
            // centre and the translation added back.
            const auto image = [&](const QPointF& p) {
                const double x = p.x() - k.center->getValue(0), y = p.y() - k.center->getValue(1);
                const double m00 = order == 0 ? 1 + a * b : 1, m11 = order == 0 ? 1 : 1 + a * b;
                return QPointF(m00 * x + a * y + k.center->getValue(0) + k.translate->getValue(0),
                               b * x + m11 * y + k.center->getValue(1) + k.translate->getValue(1));
            };
            const QPointF corners[] = {{0, 0}, {640, 0}, {0, 480}, {640, 480}};
            std::vector<QPointF> before;
            for (const QPointF& c : corners) before.push_back(image(c));
            pen.key(true, 0xFFE3);
            ASSERT_TRUE(pen.down(P));
            pen.move(P + QPointF(20, -10));
            pen.up(pen.last);
            pen.key(false, 0xFFE3);
            scene.settle();
            EXPECT_NE(k.center->getValue(0), 100) << "the centre moved";
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(image(corners[i]).x(), before[i].x(), 1e-6) << i;
                EXPECT_NEAR(image(corners[i]).y(), before[i].y(), 1e-6) << i;
            }
            k.skewX->setValue(0);
            k.skewY->setValue(0);
            k.skewOrder->setValue(0);
        }

        // A scale point stops at the scale's maximum; the circle does not. Uniform, the top point sets both.
        reset();
        k.scale->setMaximum(1.5, 0);
        ASSERT_TRUE(pen.down(P + QPointF(30, 0)));
        pen.move(P + QPointF(90, 0));
        // Held at 1.5, the point stands at 45 pixels from the pivot: coming back to 30 gives the scale 1.
        pen.move(P + QPointF(60, 0));
        pen.up(pen.last);
        scene.settle();
        EXPECT_DOUBLE_EQ(k.scale->getValue(0), 1);
        EXPECT_DOUBLE_EQ(k.scale->getValue(1), 1);
        reset();
        ASSERT_TRUE(pen.down(polar(45, 30)));
        pen.move(polar(45, 90));
        pen.up(pen.last);
        scene.settle();
        k.scale->setMaximum(std::numeric_limits<double>::infinity(), 0);
        EXPECT_NEAR(k.scale->getValue(0), 3, 1e-9);
        EXPECT_NEAR(k.scale->getValue(1), 3, 1e-9);
        reset();
        k.scaleUniform->setValue(true);
        scene.settle();
        ASSERT_TRUE(pen.down(P + QPointF(0, 30)));
        pen.move(P + QPointF(0, 75));
        pen.up(pen.last);
        scene.settle();
        EXPECT_NEAR(k.scale->getValue(0), 2.5, 1e-9);
        EXPECT_NEAR(k.scale->getValue(1), 2.5, 1e-9);

        // Not interactive: nothing is written before the release, which writes all six values as one step; a
        // focus loss in between drops the drag, and the release that follows takes nothing.
        reset();
        k.interactive->setValue(false);
        scene.settle();
        const int steps = scene.history().index();
        ASSERT_TRUE(pen.down(P));
        pen.move(P + QPointF(8, 3));
        scene.settle();
        EXPECT_DOUBLE_EQ(k.translate->getValue(0), 0) << "written only at the release";
        EXPECT_TRUE(pen.up(pen.last));
        scene.settle();
        EXPECT_DOUBLE_EQ(k.translate->getValue(0), 8);
        EXPECT_EQ(scene.history().index(), steps + 1) << "one step for the six values";
        scene.undo();
        EXPECT_DOUBLE_EQ(k.translate->getValue(0), 0);
        ASSERT_TRUE(pen.down(P));
        pen.move(P + QPointF(8, 3));
        transform.loseFocus(1, RenderScale(1), ViewIdx(0));
        EXPECT_FALSE(pen.up(pen.last));
        scene.settle();
        EXPECT_DOUBLE_EQ(k.translate->getValue(0), 0);
        EXPECT_FALSE(pen.up(P)) << "a release without a press";
        EXPECT_FALSE(pen.down(P + QPointF(200, 200))) << "a press on no handle";

        // Interactive, a press of another button on no handle ends the drag: what it wrote stays, as one step.
        reset();
        k.interactive->setValue(true);
        scene.settle();
        const int before = scene.history().index();
        ASSERT_TRUE(pen.down(P));
        pen.move(P + QPointF(8, 3));
        EXPECT_FALSE(pen.down(P + QPointF(200, 200)));
        EXPECT_FALSE(pen.up(pen.last));
        scene.settle();
        EXPECT_DOUBLE_EQ(k.translate->getValue(0), 8);
        EXPECT_EQ(scene.history().index(), before + 1);
        scene.undo();
        EXPECT_DOUBLE_EQ(k.translate->getValue(0), 0);
        EXPECT_DOUBLE_EQ(k.translate->getValue(1), 0);
    });
}

TEST(HostOverlays, APositionPointIsPickedWithin12PixelsAndWrittenRoundedOnEachMotionOrAtTheRelease) {
    GuiApp program;
    inScene(program, "kelvo.openfx.TransformPlugin", [&](GuiApp&, Scene& scene) {
        const KnobDoublePtr center = scene.knob<KnobDouble>("center");
        ASSERT_TRUE(center);
        const KnobBoolPtr interactive = KnobFactory::createKnob<KnobBool>(scene.node->getEffectInstance().get(),
                                                                          std::string("Interactive"), 1, false);
        HostOverlay overlay(scene.item);
        PositionInteract point(&overlay, center, interactive);
        Pen pen{point};
        const QPointF p(100, 50);
        auto place = [&] {
            center->setValues(p.x(), p.y(), ViewSpec::all(), eValueChangedReasonUserEdited);
            scene.settle();
        };
        place();

        // 12 logical pixels on each axis, the pixel scale 0.5 making them 8 canonical units.
        pen.pixelScale = {0.5, 0.5};
        const double reach = 12 * kDpiRatio * 0.5;
        EXPECT_TRUE(pen.move(p + QPointF(reach - 1e-6, -(reach - 1e-6))));
        EXPECT_EQ(point.getPointState(), PositionInteract::ePointStateHovered);
        EXPECT_FALSE(pen.move(p + QPointF(reach + 0.5, 0)));
        EXPECT_FALSE(pen.move(p + QPointF(0, reach + 0.5)));
        EXPECT_EQ(point.getPointState(), PositionInteract::ePointStateIdle);
        EXPECT_FALSE(pen.down(p + QPointF(reach + 0.5, 0))) << "the press goes on to the next interact";

        // What a drag writes, and when, with a pixel scale of 0.37 that rounds to tenths.
        pen.pixelScale = {0.37, 0.37};
        struct Case {
            bool interactive;
            bool moves;
            QPointF afterMotion, afterRelease;
        };
        const QPointF moved(103.3, 46.4);  // the pen at (103.26, 46.44)
        const Case cases[] = {
            {true, true, moved, moved},
            {false, true, p, moved},
            {false, false, p, QPointF(101.2, 50.7)},  // the rounded press position
            {true, false, p, p},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "interactive " << c.interactive << ", moves " << c.moves);
            place();
            interactive->setValue(c.interactive);
            scene.settle();
            ASSERT_TRUE(pen.down(QPointF(101.23, 50.67)));
            EXPECT_EQ(point.getPointState(), PositionInteract::ePointStateDragged);
            if (c.moves) {
                EXPECT_TRUE(pen.move(QPointF(103.26, 46.44)));
            }
            scene.settle();
            EXPECT_NEAR(center->getValue(0), c.afterMotion.x(), 1e-9);
            EXPECT_NEAR(center->getValue(1), c.afterMotion.y(), 1e-9);
            EXPECT_TRUE(pen.up(pen.last));
            scene.settle();
            EXPECT_NEAR(center->getValue(0), c.afterRelease.x(), 1e-9);
            EXPECT_NEAR(center->getValue(1), c.afterRelease.y(), 1e-9);
            EXPECT_EQ(point.getPointState(), PositionInteract::ePointStateHovered) << "the pen rests on the point";
        }

        // A focus loss ends a drag that writes at the release without writing.
        place();
        interactive->setValue(false);
        scene.settle();
        ASSERT_TRUE(pen.down(p));
        pen.move(p + QPointF(5, 5));
        EXPECT_FALSE(point.loseFocus(1, RenderScale(1), ViewIdx(0)));
        EXPECT_EQ(point.getPointState(), PositionInteract::ePointStateIdle);
        EXPECT_FALSE(pen.up(pen.last));
        scene.settle();
        EXPECT_DOUBLE_EQ(center->getValue(0), p.x());

        // A position stored normalised to the project's format is shown, picked and rounded in canonical units,
        // and stored normalised again.
        const KnobDoublePtr spot =
            KnobFactory::createKnob<KnobDouble>(scene.node->getEffectInstance().get(), std::string("Spot"), 2, false);
        center->getTopLevelPage()->addKnob(spot);
        spot->setNormalizationPolicy(0, eNormalizationPolicyX);
        spot->setNormalizationPolicy(1, eNormalizationPolicyY);
        spot->setValues(0.25, 0.5, ViewSpec::all(), eValueChangedReasonUserEdited);
        PositionInteract spotPoint(&overlay, spot, nullptr);
        Pen spotPen{spotPoint};
        spotPen.pixelScale = {0.37, 0.37};
        const QPointF shown(spot->denormalize(0, 1, 0.25), spot->denormalize(1, 1, 0.5));
        ASSERT_GT(std::abs(shown.x() - 0.25), 1) << "the format is wider than one unit";
        ASSERT_TRUE(spotPen.down(shown + QPointF(1.23, 0.67)));
        spotPen.move(shown + QPointF(3.26, -3.56));
        EXPECT_TRUE(spotPen.up(spotPen.last));
        scene.settle();
        const QPointF rounded(std::floor((shown.x() + 3.26) * 10 + 0.5) / 10,
                              std::floor((shown.y() - 3.56) * 10 + 0.5) / 10);
        EXPECT_NEAR(spot->getValue(0), spot->normalize(0, 1, rounded.x()), 1e-9);
        EXPECT_NEAR(spot->getValue(1), spot->normalize(1, 1, rounded.y()), 1e-9);
    });
}

TEST(HostOverlays, TwoDragsOfOneCornerAreTwoUndoSteps) {
    // Written on every motion, or once at the release: either way the second drag is a step of its own.
    for (const bool atRelease : {false, true}) {
        SCOPED_TRACE(atRelease ? "written at the release" : "written on every motion");
        GuiApp program;
        program.settings["renderOnEditingFinished"] = atRelease;
        inScene(program, "kelvo.openfx.CornerPinPlugin", [&](GuiApp&, Scene& scene) {
            KnobDoublePtr from[4], to[4];
            KnobBoolPtr enable[4];
            ASSERT_TRUE(cornerPinPointsWithoutHandles(scene, from, to, enable));
            addCornerPin(scene, from, to, enable);
            const QPointF start(to[2]->getValue(0), to[2]->getValue(1));
            const QPoint corner = scene.widgetAt(start.x(), start.y());
            const int steps = scene.history().index();
            scene.drag(corner, corner + QPoint(-20, 10));
            const QPointF first(to[2]->getValue(0), to[2]->getValue(1));
            ASSERT_NE(first, start);
            EXPECT_EQ(scene.history().index(), steps + 1);
            scene.drag(corner + QPoint(-20, 10), corner + QPoint(-40, 20));
            ASSERT_NE(to[2]->getValue(0), first.x());
            EXPECT_EQ(scene.history().index(), steps + 2);

            scene.undo();
            EXPECT_DOUBLE_EQ(to[2]->getValue(0), first.x()) << "one undo takes back the second drag only";
            EXPECT_DOUBLE_EQ(to[2]->getValue(1), first.y());
            scene.undo();
            EXPECT_DOUBLE_EQ(to[2]->getValue(0), start.x());
            EXPECT_DOUBLE_EQ(to[2]->getValue(1), start.y());
            scene.redo();
            EXPECT_DOUBLE_EQ(to[2]->getValue(0), first.x());
        });
    }
}

TEST(HostOverlays, ACornerPinDragsTheHighestPointInReachOfTheShownSetAndWritesItAsItsParameterSays) {
    GuiApp program;
    inScene(program, "kelvo.openfx.CornerPinPlugin", [&](GuiApp&, Scene& scene) {
        CornerPinInteract::Knobs k;
        for (int i = 0; i < 4; ++i) {
            k.from[i] = scene.knob<KnobDouble>(("from" + std::to_string(i + 1)).c_str());
            k.to[i] = scene.knob<KnobDouble>(("to" + std::to_string(i + 1)).c_str());
            k.enable[i] = scene.knob<KnobBool>(("enable" + std::to_string(i + 1)).c_str());
            ASSERT_TRUE(k.from[i] && k.to[i] && k.enable[i]);
        }
        k.overlayPoints = scene.knob<KnobChoice>("overlayPoints");
        ASSERT_TRUE(k.overlayPoints);
        k.interactive = KnobFactory::createKnob<KnobBool>(scene.node->getEffectInstance().get(),
                                                          std::string("Interactive"), 1, false);
        HostOverlay overlay(scene.item);
        CornerPinInteract pin(&overlay, k);
        Pen pen{pin};
        // From points on the plate's corners, to points 30 units inwards; points 1 and 2 of each set 10 units apart.
        const QPointF from[4] = {{0, 0}, {10, 0}, {200, 100}, {0, 100}};
        const QPointF to[4] = {{30, 30}, {40, 30}, {170, 70}, {30, 70}};
        auto place = [&] {
            for (int i = 0; i < 4; ++i) {
                k.from[i]->setValues(from[i].x(), from[i].y(), ViewSpec::all(), eValueChangedReasonUserEdited);
                k.to[i]->setValues(to[i].x(), to[i].y(), ViewSpec::all(), eValueChangedReasonUserEdited);
                k.enable[i]->setValue(true);
            }
            scene.settle();
        };
        auto value = [](const KnobDoublePtr& knob) { return QPointF(knob->getValue(0), knob->getValue(1)); };

        struct Case {
            int shown;  // the overlay-points choice: 1 for the from points
            bool interactive;
        };
        for (const Case& c : {Case{0, false}, Case{1, false}, Case{0, true}, Case{1, true}}) {
            SCOPED_TRACE(testing::Message() << "shown " << c.shown << ", interactive " << c.interactive);
            place();
            k.overlayPoints->setValue(c.shown);
            k.interactive->setValue(c.interactive);
            scene.settle();
            const KnobDoublePtr* moving = c.shown == 1 ? k.from.data() : k.to.data();
            const KnobDoublePtr* still = c.shown == 1 ? k.to.data() : k.from.data();
            const QPointF start = value(moving[1]), other = value(still[1]);
            // Between points 1 and 2, in reach of both: the second takes the press and keeps its offset.
            const QPointF press = (value(moving[0]) + start) / 2 + QPointF(0, 2);
            ASSERT_TRUE(pen.down(press));
            EXPECT_TRUE(pen.move(press + QPointF(3, 4)));
            EXPECT_TRUE(pen.move(press + QPointF(7.25, -1.5)));
            scene.settle();
            EXPECT_EQ(value(moving[1]), c.interactive ? start + QPointF(7.25, -1.5) : start);
            EXPECT_TRUE(pen.up(pen.last));
            scene.settle();
            EXPECT_EQ(value(moving[1]), start + QPointF(7.25, -1.5)) << "unrounded";
            EXPECT_EQ(value(moving[0]), c.shown == 1 ? from[0] : to[0]);
            EXPECT_EQ(value(still[1]), other) << "the set not shown stays";
        }

        // Disabled, the second point is out of the game: the press takes the first.
        place();
        k.overlayPoints->setValue(0);
        k.interactive->setValue(false);
        k.enable[1]->setValue(false);
        scene.settle();
        ASSERT_TRUE(pen.down(QPointF(35, 32)));
        pen.move(QPointF(36, 33));
        EXPECT_TRUE(pen.up(pen.last));
        scene.settle();
        EXPECT_EQ(value(k.to[0]), QPointF(31, 31));
        EXPECT_EQ(value(k.to[1]), to[1]);

        // A release after a press without motion still ends a drag; a focus loss drops the motion of one that
        // writes at the release; a release without a drag takes nothing.
        place();
        ASSERT_TRUE(pen.down(QPointF(170, 70)));
        EXPECT_TRUE(pen.up(QPointF(170, 70)));
        ASSERT_TRUE(pen.down(QPointF(170, 70)));
        pen.move(QPointF(160, 60));
        EXPECT_FALSE(pin.loseFocus(1, RenderScale(1), ViewIdx(0)));
        EXPECT_FALSE(pen.up(pen.last));
        scene.settle();
        EXPECT_EQ(value(k.to[2]), to[2]);
    });
}

TEST(HostOverlays, AnIdlePointTakesTheNodesOverlayColourAndLightGreyWithoutOne) {
    GuiApp program;
    inScene(program, "kelvo.openfx.TransformPlugin", [&](GuiApp&, Scene& scene) {
        const KnobDoublePtr center = scene.knob<KnobDouble>("center");
        ASSERT_TRUE(center);
        const QPoint point = scene.widgetAt(center->getValue(0), center->getValue(1));
        scene.move(point + QPoint(80, 80));
        auto colourAt = [&](const QString& name) {
            const QImage frame = scene.grab(name);
            // Up and to the left of the centre: clear of the shadow, drawn a pixel right of and below the point.
            return frame.pixelColor(point - QPoint(1, 1));
        };
        const QColor grey = colourAt("overlay_colour_default");
        EXPECT_NEAR(grey.red(), 204, 2);
        EXPECT_NEAR(grey.green(), 204, 2);
        EXPECT_NEAR(grey.blue(), 204, 2);
        scene.item->setOverlayColor(QColor(30, 60, 250));
        const QColor custom = colourAt("overlay_colour_custom");
        EXPECT_NEAR(custom.red(), 30, 2);
        EXPECT_NEAR(custom.green(), 60, 2);
        EXPECT_NEAR(custom.blue(), 250, 2);
    });
}

TEST(HostOverlays, AScriptThatTakesTheLastHandleAwayWhileTheDragWritesEndsTheDragSafely) {
    GuiApp program;
    inScene(program, "kelvo.openfx.TransformPlugin", [&](GuiApp&, Scene& scene) {
        const KnobDoublePtr center = scene.knob<KnobDouble>("center");
        ASSERT_TRUE(center && scene.item->hasHostOverlay());
        const std::weak_ptr<HostOverlay> container = scene.item->getHostOverlay();
        const QPoint point = scene.widgetAt(center->getValue(0), center->getValue(1));

        // As a callback of the parameter may do: the first write of the drag takes every handle of the node away.
        bool inMotion = false, removedInMotion = false, containerLived = false;
        QObject::connect(
            center->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged, scene.item->getSettingsPanel(),
            [&] {
                if (!inMotion || removedInMotion) return;
                removedInMotion = true;
                for (const KnobIPtr& knob : scene.node->getKnobs()) scene.item->removePositionHostOverlay(knob.get());
                containerLived = !container.expired();
            },
            Qt::DirectConnection);
        const int steps = scene.history().index();
        const double pressedAt = center->getValue(0);
        scene.move(point);
        scene.mouse(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
        inMotion = true;
        scene.mouse(QEvent::MouseMove, point + QPoint(30, 0), Qt::NoButton, Qt::LeftButton);
        inMotion = false;
        ASSERT_TRUE(removedInMotion) << "the drag writes as it moves";
        EXPECT_TRUE(containerLived) << "the handles' container outlives the event that it is handling";
        EXPECT_FALSE(scene.item->hasHostOverlay());
        EXPECT_TRUE(container.expired()) << "and goes once the event is over";
        scene.mouse(QEvent::MouseButtonRelease, point + QPoint(30, 0), Qt::LeftButton, Qt::NoButton);
        scene.grab("handles_taken_away");
        scene.settle();
        ASSERT_NE(center->getValue(0), pressedAt);
        EXPECT_EQ(scene.history().index(), steps + 1) << "what the drag wrote before its point went is a step";
        scene.undo();
        EXPECT_DOUBLE_EQ(center->getValue(0), pressedAt);
    });
}

// A callback of the parameter that deletes the node while a transform or corner pin drag writes ends the drag there:
// what it wrote is still one step, which gives back the values of the press once the deletion is undone, and nothing
// is written after it, not even the other parameter of the same motion (the translation of a centre moved with
// Control, on a rotated transform).
TEST(HostOverlays, ATransformOrCornerDragEndedByACallbackOfItsWriteIsOneStep) {
    GuiApp program;
    auto endedByItsWrite = [](Scene& scene, const KnobDoublePtr& knob, const std::vector<KnobDoublePtr>& written,
                              const QPoint& from, Qt::KeyboardModifiers modifiers) {
        bool inMotion = false, deleted = false;
        QObject::connect(
            knob->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged, scene.item->getSettingsPanel(),
            [&] {
                if (!inMotion || deleted) return;
                deleted = true;
                scene.node->deactivate({}, true, false, true, false);
            },
            Qt::DirectConnection);
        const int steps = scene.history().index();
        std::vector<std::pair<double, double>> pressedAt;
        for (const KnobDoublePtr& k : written) pressedAt.emplace_back(k->getValue(0), k->getValue(1));
        scene.move(from);
        scene.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, modifiers);
        inMotion = true;
        scene.mouse(QEvent::MouseMove, from + QPoint(30, 10), Qt::NoButton, Qt::LeftButton, modifiers);
        inMotion = false;
        ASSERT_TRUE(deleted) << "the drag writes as it moves";
        scene.node->activate({}, true, false);
        scene.settle();
        ASSERT_NE(knob->getValue(0), pressedAt[0].first);
        EXPECT_EQ(scene.history().index(), steps + 1) << "what the drag wrote before the node went is a step";
        scene.undo();
        for (size_t i = 0; i < written.size(); ++i) {
            EXPECT_DOUBLE_EQ(written[i]->getValue(0), pressedAt[i].first) << written[i]->getName();
            EXPECT_DOUBLE_EQ(written[i]->getValue(1), pressedAt[i].second) << written[i]->getName();
        }
    };
    inScene(program, "kelvo.openfx.TransformPlugin", [&](GuiApp&, Scene& scene) {
        const KnobDoublePtr translate = scene.knob<KnobDouble>("translate"), center = scene.knob<KnobDouble>("center");
        scene.node->addTransformInteract(translate, scene.knob<KnobDouble>("scale"), scene.knob<KnobBool>("uniform"),
                                         scene.knob<KnobDouble>("rotate"), scene.knob<KnobDouble>("skewX"),
                                         scene.knob<KnobDouble>("skewY"), scene.knob<KnobChoice>("skewOrder"), center,
                                         nullptr, nullptr);
        center->setHasHostOverlayHandle(false);
        scene.settle();
        const QPoint pivot = scene.widgetAt(center->getValue(0), center->getValue(1));
        {
            SCOPED_TRACE("transform");
            endedByItsWrite(scene, translate, {translate}, pivot, Qt::NoModifier);
        }
        SCOPED_TRACE("transform centre moved with Control");
        scene.knob<KnobDouble>("rotate")->setValue(30.);
        scene.settle();
        scene.viewer->setFocus();
        QTest::keyPress(scene.viewer, Qt::Key_Control);
        endedByItsWrite(scene, center, {center, translate}, pivot, Qt::ControlModifier);
        QTest::keyRelease(scene.viewer, Qt::Key_Control);
    });
    inScene(program, "kelvo.openfx.CornerPinPlugin", [&](GuiApp&, Scene& scene) {
        KnobDoublePtr from[4], to[4];
        ASSERT_TRUE(withCornerPinHandle(scene, from, to));
        SCOPED_TRACE("corner pin");
        endedByItsWrite(scene, to[2], {to[2]}, scene.widgetAt(to[2]->getValue(0), to[2]->getValue(1)),
                        Qt::NoModifier);
    });
}

// Turning the point off, as a script does, takes away the parameter's point only: handles of another kind that use
// the parameter stay, and a parameter with no point loses nothing.
TEST(HostOverlays, TurningAParametersPointOffTakesOnlyItsPoint) {
    GuiApp program;
    const std::string plate = writePlate(program);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        struct Case {
            const char* pluginId;
            bool handlesStay;
        };
        for (const Case& c : {Case{kPluginIdTracker, true}, Case{"kelvo.openfx.TransformPlugin", false}}) {
            Scene scene(app, c.pluginId);
            ASSERT_TRUE(scene.item) << c.pluginId;
            ASSERT_TRUE(scene.ready());
            const KnobDoublePtr center = scene.knob<KnobDouble>("center");
            ASSERT_TRUE(center && scene.item->hasHostOverlayForParam(center.get())) << c.pluginId;
            center->setHasHostOverlayHandle(false);
            EXPECT_EQ(scene.item->hasHostOverlayForParam(center.get()), c.handlesStay) << c.pluginId;
            EXPECT_EQ(scene.item->hasHostOverlay(), c.handlesStay) << c.pluginId;
            scene.item->setVisibleSettingsPanel(false);
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(HostOverlays, TheBuiltInNodesThatDeclareHandlesGetThem) {
    GuiApp program;
    const std::string plate = writePlate(program);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        for (const char* id : {kPluginIdTracker, kPluginIdRoto}) {
            Scene scene(app, id);
            ASSERT_TRUE(scene.item) << id;
            ASSERT_TRUE(scene.ready());
            EXPECT_TRUE(scene.item->hasHostOverlay()) << id;
            scene.move(scene.widgetAt(100, 50));
            scene.grab(QStringLiteral("builtin_") + QString::fromLatin1(id).section('.', -1));
            scene.item->setVisibleSettingsPanel(false);
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(HostOverlays, ADragWrittenAtTheReleaseKeysOnlyWhatItMovedAndIsAStepOfItsOwn) {
    GuiApp program;
    program.settings["renderOnEditingFinished"] = true;
    // Two keys around the current frame on both dimensions of `knob`, with the values it has.
    auto animate = [](GuiApp& app, const KnobDoublePtr& knob) {
        const double now = app.firstInstance()->getTimeLine()->currentFrame();
        for (int d = 0; d < 2; ++d) {
            const double v = knob->getValue(d);
            knob->setValueAtTime(now - 5, v, ViewSpec::all(), d);
            knob->setValueAtTime(now + 5, v, ViewSpec::all(), d);
        }
    };
    auto keys = [](const KnobDoublePtr& knob) { return knob->getKeyFramesCount(ViewSpec::current(), 0); };

    inScene(program, "kelvo.openfx.TransformPlugin", [&](GuiApp& app, Scene& scene) {
        const KnobDoublePtr translate = scene.knob<KnobDouble>("translate"), rotate = scene.knob<KnobDouble>("rotate"),
                            center = scene.knob<KnobDouble>("center");
        const KnobBoolPtr uniform = scene.knob<KnobBool>("uniform");
        uniform->setValue(false);
        scene.node->addTransformInteract(translate, scene.knob<KnobDouble>("scale"), uniform, rotate,
                                         scene.knob<KnobDouble>("skewX"), scene.knob<KnobDouble>("skewY"),
                                         scene.knob<KnobChoice>("skewOrder"), center, nullptr, nullptr);
        const QPoint pivot = scene.widgetAt(center->getValue(0), center->getValue(1));
        // The centre's own point, on an animated centre: a click that leaves it where it is keys nothing.
        const QPointF pressed = scene.viewer->toZoomCoordinates(QPointF(pivot));
        const double q = decade(scene.pixelScale());
        ASSERT_DOUBLE_EQ(q * std::floor(pressed.x() / q + 0.5), center->getValue(0)) << "the press rounds onto it";
        ASSERT_DOUBLE_EQ(q * std::floor(pressed.y() / q + 0.5), center->getValue(1));
        animate(app, center);
        animate(app, translate);
        scene.settle();
        int steps = scene.history().index();
        ASSERT_TRUE(scene.item->hasHostOverlayForParam(center.get()));
        scene.drag(pivot, pivot, Qt::NoModifier, 0);
        EXPECT_EQ(keys(center), 2);
        EXPECT_EQ(scene.history().index(), steps);
        center->setHasHostOverlayHandle(false);

        // A turn of the rotation bar writes the rotation; the animated translation it left alone gets no key.
        steps = scene.history().index();
        scene.drag(pivot + QPoint(50, 0), pivot + QPoint(0, -60), Qt::NoModifier, 1);
        EXPECT_DOUBLE_EQ(rotate->getValue(), 90);
        EXPECT_EQ(keys(translate), 2);
        EXPECT_EQ(scene.history().index(), steps + 1);
        scene.undo();
        EXPECT_DOUBLE_EQ(rotate->getValue(), 0);

        // A click on the centre moves nothing: no key, and no step that would give nothing back.
        steps = scene.history().index();
        scene.drag(pivot, pivot, Qt::NoModifier, 0);
        EXPECT_EQ(keys(translate), 2);
        EXPECT_EQ(scene.history().index(), steps);
        // A drag of it keys the translation at the current frame, as one step; a second drag is a step of its own.
        scene.drag(pivot, pivot + QPoint(30, 0));
        EXPECT_EQ(keys(translate), 3);
        EXPECT_EQ(scene.history().index(), steps + 1);
        const double first = translate->getValue(0);
        scene.drag(pivot + QPoint(30, 0), pivot + QPoint(60, 0));
        EXPECT_GT(translate->getValue(0), first);
        EXPECT_EQ(scene.history().index(), steps + 2);
        scene.undo();
        EXPECT_DOUBLE_EQ(translate->getValue(0), first) << "one undo takes back the second drag only";
        scene.undo();
        EXPECT_EQ(keys(translate), 2);
        EXPECT_DOUBLE_EQ(translate->getValue(0), 0);
    });

    inScene(program, "kelvo.openfx.CornerPinPlugin", [&](GuiApp& app, Scene& scene) {
        KnobDoublePtr from[4], to[4];
        KnobBoolPtr enable[4];
        ASSERT_TRUE(cornerPinPointsWithoutHandles(scene, from, to, enable));
        addCornerPin(scene, from, to, enable);
        animate(app, to[2]);
        scene.settle();
        const QPoint corner = scene.widgetAt(to[2]->getValue(0), to[2]->getValue(1));
        const int steps = scene.history().index();
        scene.drag(corner, corner, Qt::NoModifier, 0);
        EXPECT_EQ(keys(to[2]), 2) << "a click on a corner keys nothing";
        EXPECT_EQ(scene.history().index(), steps);
        scene.drag(corner, corner + QPoint(-20, 10));
        EXPECT_EQ(keys(to[2]), 3);
        EXPECT_EQ(scene.history().index(), steps + 1);
    });
}

// A script that sets another of the handles' parameters after a drag, or keys the dragged one at another frame, makes
// an edit of its own: taking the drag back gives back what the drag moved and leaves the script's values.
TEST(HostOverlays, UndoingADragLeavesWhatAScriptSetSince) {
    GuiApp program;
    auto script = [](Scene& scene, const std::string& line) {
        std::string error, output;
        EXPECT_TRUE(Python::interpretPythonScript("node = app1." + scene.node->getScriptName() + "\n" + line + "\n",
                                                  &error, &output))
            << error;
        scene.settle();
    };

    inScene(program, "kelvo.openfx.TransformPlugin", [&](GuiApp&, Scene& scene) {
        const KnobDoublePtr translate = scene.knob<KnobDouble>("translate"), rotate = scene.knob<KnobDouble>("rotate"),
                            center = scene.knob<KnobDouble>("center");
        const KnobBoolPtr uniform = scene.knob<KnobBool>("uniform");
        ASSERT_TRUE(translate && rotate && center && uniform);
        uniform->setValue(false);
        center->setHasHostOverlayHandle(false);
        scene.node->addTransformInteract(translate, scene.knob<KnobDouble>("scale"), uniform, rotate,
                                         scene.knob<KnobDouble>("skewX"), scene.knob<KnobDouble>("skewY"),
                                         scene.knob<KnobChoice>("skewOrder"), center, nullptr, nullptr);
        scene.settle();
        const QPoint pivot = scene.widgetAt(center->getValue(0), center->getValue(1));
        const int steps = scene.history().index();
        scene.drag(pivot, pivot + QPoint(40, 0));
        const double moved = translate->getValue(0);
        ASSERT_NE(moved, 0);
        ASSERT_EQ(scene.history().index(), steps + 1);

        script(scene, "node.getParam('rotate').setValue(30)");
        ASSERT_DOUBLE_EQ(rotate->getValue(), 30);
        ASSERT_EQ(scene.history().index(), steps + 1) << "the script's edit is no step of the panel";
        scene.undo();
        EXPECT_DOUBLE_EQ(translate->getValue(0), 0);
        EXPECT_DOUBLE_EQ(rotate->getValue(), 30);
        scene.redo();
        EXPECT_DOUBLE_EQ(translate->getValue(0), moved);
        EXPECT_DOUBLE_EQ(rotate->getValue(), 30);
    });

    // On the parameter the drag moved, a key set since at another frame is the script's too.
    inScene(program, "kelvo.openfx.TransformPlugin", [&](GuiApp& app, Scene& scene) {
        const KnobDoublePtr center = scene.knob<KnobDouble>("center");
        ASSERT_TRUE(center && scene.item->hasHostOverlayForParam(center.get()));
        const double now = app.firstInstance()->getTimeLine()->currentFrame();
        const double cx = center->getValue(0);
        for (int d = 0; d < 2; ++d) {
            const double v = center->getValue(d);
            center->setValueAtTime(now - 5, v, ViewSpec::all(), d);
            center->setValueAtTime(now + 5, v, ViewSpec::all(), d);
        }
        scene.settle();
        const auto times = [&] {
            std::vector<double> t;
            for (int i = 0; i < center->getKeyFramesCount(ViewSpec::current(), 0); ++i) {
                double at = 0;
                center->getKeyFrameTime(ViewSpec::current(), i, 0, &at);
                t.push_back(at);
            }
            return t;
        };
        const QPoint point = scene.widgetAt(center->getValue(0), center->getValue(1));
        scene.drag(point, point + QPoint(30, 0));
        const double moved = center->getValue(0);
        ASSERT_NE(moved, cx);
        ASSERT_EQ(times(), (std::vector<double>{now - 5, now, now + 5}));

        script(scene, "node.getParam('center').setValueAtTime(321, " + std::to_string(now + 20) + ", 0)");
        ASSERT_EQ(times(), (std::vector<double>{now - 5, now, now + 5, now + 20}));
        scene.undo();
        EXPECT_EQ(times(), (std::vector<double>{now - 5, now + 5, now + 20})) << "the drag's key goes, the script's stays";
        EXPECT_DOUBLE_EQ(center->getValue(0), cx);
        EXPECT_DOUBLE_EQ(center->getValueAtTime(now + 20, 0), 321);
        scene.redo();
        EXPECT_EQ(times(), (std::vector<double>{now - 5, now, now + 5, now + 20}));
        EXPECT_DOUBLE_EQ(center->getValue(0), moved);
    });

    inScene(program, "kelvo.openfx.CornerPinPlugin", [&](GuiApp&, Scene& scene) {
        KnobDoublePtr from[4], to[4];
        ASSERT_TRUE(withCornerPinHandle(scene, from, to));
        const QPointF start(to[2]->getValue(0), to[2]->getValue(1));
        const QPoint corner = scene.widgetAt(start.x(), start.y());
        scene.drag(corner, corner + QPoint(-20, 10));
        const double moved = to[2]->getValue(0);
        ASSERT_NE(moved, start.x());

        script(scene, "node.getParam('to1').setValue(12.5, 0)\nnode.getParam('from4').setValue(7.5, 1)");
        ASSERT_DOUBLE_EQ(to[0]->getValue(0), 12.5);
        scene.undo();
        EXPECT_DOUBLE_EQ(to[2]->getValue(0), start.x());
        EXPECT_DOUBLE_EQ(to[2]->getValue(1), start.y());
        EXPECT_DOUBLE_EQ(to[0]->getValue(0), 12.5) << "a point the drag did not move keeps the script's value";
        EXPECT_DOUBLE_EQ(from[3]->getValue(1), 7.5);
        scene.redo();
        EXPECT_DOUBLE_EQ(to[2]->getValue(0), moved);
        EXPECT_DOUBLE_EQ(to[0]->getValue(0), 12.5);
    });
}

}  // namespace
}  // namespace Ombrix::Test
