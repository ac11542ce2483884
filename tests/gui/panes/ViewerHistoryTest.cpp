// Random histories of what a project keeps of its viewer and of its panes, made through the widgets as a user makes
// them: tool-bar buttons and boxes, keys and the wheel over the image, drags, the panes' menus and the panels'
// headers. After each history the project is saved and the window closed; opened again, the new window shows every
// kept setting as the old one showed it before it closed.
//
// A history is replayed by its seed. The seeds that run here are a few fixed ones; OMBRIX_HISTORY_SEEDS="first-last"
// (and OMBRIX_HISTORY_STEPS) runs a longer series by hand.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabBar.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

// Both properties are switched off so that a new node brings no settings panel and no link of its
// own: buildGraph makes the links itself, and panels are left for the random steps to open.
NodePtr create(const GuiAppInstancePtr& app, const std::string& id) {
    CreateNodeArgs args(id, std::static_pointer_cast<NodeCollection>(app->getProject()));
    args.setProperty<bool>(kCreateNodeArgsPropSettingsOpened, false);
    args.setProperty<bool>(kCreateNodeArgsPropAutoConnect, false);
    return app->createNode(args);
}

// Null comes back for a null node and also when the node's graphical side is not a NodeGui,
// because the dynamic cast then yields null; callers test the result before using it.
NodeGuiPtr itemOf(const NodePtr& node) {
    return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : NodeGuiPtr();
}

// The first viewer pane stands for the viewer throughout the test. With none, step() does nothing
// but name that fact, and shownBy leaves out its viewer and control keys, which differences() then
// reports as "(none)" if the other window had them.
ViewerTab* viewerPane(Gui* window) {
    const std::list<ViewerTab*> panes = window->getViewersList();
    return panes.empty() ? nullptr : panes.front();
}

// Values are compared as rounded text, so `decimals` sets how much a setting may drift through the
// save before it counts as a difference.
std::string number(double v, int decimals = 4) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(decimals);
    // Anything that would round to zero is written as plain zero, since a stream would otherwise
    // print a sign for tiny negatives. With 4 decimals the limit is 0.00005: -0.00003 gives
    // "0.0000", not "-0.0000", and so equals a true zero.
    out << (std::abs(v) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : v);
    return out.str();
}

// ---- What the window shows of the kept state ----------------------------------------------------------------------

/// The kept state as named texts, and the sizes of the splitters (compared within a pixel or two).
struct Shown {
    // Keyed by name, so that a setting which exists in one window alone can be told from one whose
    // value changed; the map's order also gives the report a fixed order.
    std::map<std::string, std::string> values;
    // In the order in which describeLayout meets the splitters of the main window, so an index
    // means the same side of the same splitter only while both layouts have the same shape.
    std::vector<int> splitSizes;
};

// Panels are identified by name, as the reopened window has new objects for them. The cast to
// NodeSettingsPanel comes first, so a node's panel is named by its node even where the cast to
// DockablePanel would succeed too. A null widget fails both casts and ends as "null".
std::string describePanel(QWidget* widget) {
    if (auto* panel = qobject_cast<NodeSettingsPanel*>(widget)) {
        const NodeGuiPtr item = panel->getNodeGui();
        return item && item->getNode() ? item->getNode()->getFullyQualifiedName() : "?";
    }
    if (auto* panel = qobject_cast<DockablePanel*>(widget)) return panel->getPanelName().toStdString();
    return widget ? widget->metaObject()->className() : "null";
}

/// The shape of a splitter or pane: orientation, children, tabs in order with the one in front marked.
std::string describeLayout(QWidget* widget, std::vector<int>& sizes) {
    // Works by recursion through nested splitters. A horizontal splitter around one anchor pane
    // "p" with the tabs a and b, b in front, gives "H(p*[a,>b] )": the star marks the anchor, the
    // arrow the active tab, and a blank follows each child.
    if (auto* splitter = qobject_cast<Splitter*>(widget)) {
        std::list<QWidget*> children;
        splitter->getChildren_mt_safe(children);
        // The sizes go to the caller's list and not into the text, because the text must match
        // exactly while sizes may differ a little. They are added before the children are visited,
        // so an outer splitter comes ahead of those inside it.
        for (int size : splitter->sizes()) sizes.push_back(size);
        std::string text = splitter->orientation() == Qt::Vertical ? "V(" : "H(";
        for (QWidget* child : children) text += describeLayout(child, sizes) + " ";
        return text + ")";
    }
    if (auto* pane = qobject_cast<TabWidget*>(widget)) {
        std::string text = pane->objectName_mt_safe().toStdString() + (pane->isAnchor() ? "*" : "") + "[";
        const QStringList tabs = pane->getTabScriptNames();
        for (int i = 0; i < tabs.size(); ++i) {
            text += (i == pane->activeIndex() ? ">" : "") + tabs[i].toStdString() + (i + 1 < tabs.size() ? "," : "");
        }
        return text + "]";
    }
    // Whatever is neither splitter nor pane is described as a panel; a floating window may hold
    // such a widget directly.
    return "panel:" + describePanel(widget);
}

// Called once just before the old window closes and once in the reopened one, so it must read
// state without changing it. Both calls need a settled window, since sizes and fitted views are
// read as they stand at that moment.
Shown shownBy(const GuiAppInstancePtr& app) {
    Shown s;
    auto& v = s.values;
    Gui* window = app->getGui();
    v["frame"] = std::to_string(app->getTimeLine()->currentFrame());
    if (ViewerTab* pane = viewerPane(window)) {
        ViewerGL* gl = pane->getViewer();
        double left, bottom, zoom, aspect;
        gl->getProjection(&left, &bottom, &zoom, &aspect);
        const bool moved = pane->getZoomOrPannedSinceLastFit();
        v["viewer.zoomedOrPanned"] = std::to_string(moved);
        // A view that follows its image is fitted again to the pane that it has when the project opens.
        if (moved) {
            v["viewer.zoom"] = number(zoom, 5);
            v["viewer.left"] = number(left, 1);
            v["viewer.bottom"] = number(bottom, 1);
            // The size is recorded just when the image is on show. If the viewer is in front in
            // one window and behind another tab in the other, the key exists on one side and shows
            // up as a difference.
            if (gl->isVisible()) v["viewer.size"] = std::to_string(gl->width()) + " x " + std::to_string(gl->height());
        }
        const RectD roi = gl->getUserRegionOfInterest();
        v["viewer.roiEnabled"] = std::to_string(gl->isUserRegionOfInterestEnabled());
        v["viewer.roi"] =
            number(roi.x1, 1) + " " + number(roi.y1, 1) + " " + number(roi.x2, 1) + " " + number(roi.y2, 1);
        v["viewer.clipped"] = std::to_string(pane->isClippedToProject());
        v["viewer.autoContrast"] = std::to_string(pane->isAutoContrastEnabled());
        v["viewer.gain"] = number(pane->getGain());
        v["viewer.gamma"] = number(pane->getGamma());
        v["viewer.colorSpace"] = pane->getColorSpace();
        v["viewer.layer"] = pane->getCurrentLayerName().toStdString();
        v["viewer.alpha"] = pane->getCurrentAlphaLayerName().toStdString();
        v["viewer.channels"] = pane->getChannelsString();
        v["viewer.proxy"] = std::to_string(pane->getRenderScaleActivated());
        v["viewer.mipmap"] = std::to_string(pane->getMipMapLevel());
        v["viewer.operator"] = std::to_string(pane->getCompositingOperator());
        int first = 0, last = 0;
        pane->getTimelineBounds(&first, &last);
        v["viewer.bounds"] = std::to_string(first) + " " + std::to_string(last);
        // One digit per bar, in the order left, right, top, player, timeline, info bar: "111101"
        // means that the timeline alone is hidden.
        std::string bars;
        for (bool shown : {pane->isLeftToolbarVisible(), pane->isRightToolbarVisible(), pane->isTopToolbarVisible(),
                           pane->isPlayerVisible(), pane->isTimelineVisible(), pane->isInfobarVisible()}) {
            bars += shown ? '1' : '0';
        }
        v["viewer.bars"] = bars;
        v["viewer.paused"] = std::to_string(pane->isViewerPaused(0)) + std::to_string(pane->isViewerPaused(1));
        v["viewer.checkerboard"] = std::to_string(pane->isCheckerboardEnabled());
        v["viewer.fullFrame"] = std::to_string(pane->isFullFrameProcessingEnabled());
        v["viewer.fpsLocked"] = std::to_string(pane->isFPSLocked());
        v["viewer.fps"] = number(pane->getDesiredFps(), 3);
        int a = -1, b = -1;
        pane->getActiveInputs(&a, &b);
        v["viewer.inputs"] = std::to_string(a) + " " + std::to_string(b);
        // What the controls show agrees with the settings.
        const ViewerTabPrivate& d = pane->priv();
        // These keys are compared with the same control in the reopened window, not with the
        // setting beside them. A box left at its default after loading is thus reported even when
        // the setting behind it came back.
        v["controls.gain"] = number(d.gainBox->value(), 3);
        v["controls.gamma"] = number(d.gammaBox->value(), 3);
        // The button counts as on when it is either held down or checked, so both ways of showing
        // an active state give the same digit.
        v["controls.checkerboard"] =
            std::to_string(d.checkerboardButton->isDown() || d.checkerboardButton->isChecked());
        v["controls.proxy"] = std::to_string(d.proxyButton->isChecked());
        v["controls.channels"] = d.channelsCombo->getCurrentIndexText().toStdString();
        v["controls.colorSpace"] = d.colorSpaceCombo->getCurrentIndexText().toStdString();
        v["controls.operator"] = d.compositingCombo->getCurrentIndexText().toStdString();
        v["controls.bounds"] = number(d.playbackInSpinBox->value(), 0) + " " + number(d.playbackOutSpinBox->value(), 0);
    }
    // The panes, in the main window and in floating windows, and the panels of the properties bin in their order.
    v["layout.main"] = describeLayout(window->getCentralWidget(), s.splitSizes);
    v["layout.window"] = std::to_string(window->width()) + " x " + std::to_string(window->height());
    std::vector<std::string> floating;
    for (FloatingWidget* w : window->getFloatingWindows()) {
        // Splitter sizes inside floating windows are collected here and dropped: for those windows
        // the shape and the outer size are compared, not the inner proportions.
        std::vector<int> ignored;
        floating.push_back(describeLayout(w->getEmbeddedWidget(), ignored) + " " + std::to_string(w->width()) + " x " +
                           std::to_string(w->height()));
    }
    // The reopened window may list its floating windows in another order. Sorting the descriptions
    // first makes the number in the key depend on the content alone, so the same set of windows
    // gets the same keys.
    std::sort(floating.begin(), floating.end());
    for (size_t i = 0; i < floating.size(); ++i) v["layout.floating" + std::to_string(i)] = floating[i];
    v["layout.floatingCount"] = std::to_string(floating.size());
    std::string bin;
    QVBoxLayout* layout = window->getPropertiesLayout();
    // A missing layout yields an empty text. Layout items without a widget, such as a stretch,
    // fail the cast and are passed over, as are closed panels and those floating outside the bin.
    for (int i = 0; layout && i < layout->count(); ++i) {
        auto* panel = qobject_cast<DockablePanel*>(layout->itemAt(i)->widget());
        if (panel && !panel->isClosed() && !panel->isFloating()) bin += describePanel(panel) + " ";
    }
    v["panels.bin"] = bin;
    return s;
}

/// The differences between two states, one line each; empty when they agree.
std::string differences(const Shown& before, const Shown& after) {
    // Two passes are needed: the first finds changed values and keys missing from `after`, the
    // second finds keys that `after` has in addition.
    std::string out;
    for (const auto& [key, value] : before.values) {
        const auto it = after.values.find(key);
        const std::string other = it == after.values.end() ? "(none)" : it->second;
        if (other != value) out += "  " + key + ": " + value + " -> " + other + "\n";
    }
    for (const auto& [key, value] : after.values) {
        if (!before.values.count(key)) out += "  " + key + ": (none) -> " + value + "\n";
    }
    // A different number of sizes is already a difference, and testing it first keeps the loop
    // from indexing past the shorter list. Otherwise 300 against 302 passes and 300 against 303 is
    // reported.
    bool sizesDiffer = before.splitSizes.size() != after.splitSizes.size();
    for (size_t i = 0; !sizesDiffer && i < before.splitSizes.size(); ++i) {
        sizesDiffer = std::abs(before.splitSizes[i] - after.splitSizes[i]) > 2;
    }
    if (sizesDiffer) {
        out += "  layout.sizes:";
        for (int s : before.splitSizes) out += " " + std::to_string(s);
        out += " ->";
        for (int s : after.splitSizes) out += " " + std::to_string(s);
        out += " in " + before.values.at("layout.main") + "\n";
    }
    return out;
}

// ---- The user --------------------------------------------------------------------------------------------------

void settle() { GuiApp::settle(); }

// The real cursor is moved as well as the event sent, so that code asking for the cursor's
// position and code reading the event see the same place. Sending the event directly means it has
// been handled when this returns.
void moveTo(QWidget* widget, QPoint at) {
    QCursor::setPos(widget->mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// `button` is the one whose state changed and `buttons` are those still held afterwards, so a move
// passes no button but keeps the held one, and a release passes the button with none held.
void mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

/// A drag with `button` held, in a few moves.
void drag(QWidget* widget, QPoint from, QPoint to, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) {
    // The pointer first arrives with no button down, as it would under a hand, and the press
    // follows at the same spot.
    moveTo(widget, from);
    mouse(widget, QEvent::MouseButtonPress, from, button, button, modifiers);
    for (int i = 1; i <= 4; ++i) {
        // Multiplying before dividing makes the last move land exactly on `to`. From (100, 100) to
        // (140, 60) the moves go to (110, 90), (120, 80), (130, 70) and (140, 60).
        const QPoint at = from + (to - from) * i / 4;
        QCursor::setPos(widget->mapToGlobal(at));
        mouse(widget, QEvent::MouseMove, at, Qt::NoButton, button, modifiers);
    }
    mouse(widget, QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
    settle();
}

void wheel(QWidget* widget, QPoint at, int delta) {
    moveTo(widget, at);
    // The turn is given as an angle, in eighths of a degree: 120 is one notch of an ordinary
    // wheel, and the sign gives the direction. The pixel delta stays empty, as with a mouse that
    // reports notches.
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
    settle();
}

/// Clicks `opener` (which opens a popup menu and waits in it) and picks the entry of the menu for which `pick` says
/// yes, with a click on it; false when no menu showed or no entry was picked.
bool pickFromPopup(const std::function<void()>& opener, const std::function<bool(QAction*)>& pick) {
    // The opener does not return while the menu is open, so the choice has to be made from a timer
    // that fires inside the menu's own event loop. That is why the timer is started before the
    // opener is called.
    bool picked = false;
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            // With a tick every 10 ms this gives up after about two seconds without a menu, for an
            // opener that shows none.
            if (++tries > 200) poll.stop();
            return;
        }
        // Stopped before the click, because the click can run further events, and a tick among
        // them would start a second choice in whatever popup is open by then.
        poll.stop();
        for (QAction* action : menu->actions()) {
            // Disabled entries, separators and submenus are passed over before `pick` is asked, so
            // a match among them leaves the menu without a choice; submenus are not searched.
            if (action->isEnabled() && !action->isSeparator() && !action->menu() && pick(action)) {
                const QRect at = menu->actionGeometry(action);
                if (!at.isEmpty()) {
                    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, at.center());
                    picked = true;
                    return;
                }
            }
        }
        // Without a matching entry the menu must be closed here, or the opener would go on waiting
        // in it and the test would hang.
        menu->close();
    });
    poll.start(10);
    opener();
    settle();
    poll.stop();
    // A popup that outlived the opener would catch the clicks of the next step, so it is closed
    // before returning.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
    return picked;
}

/// Picks item `index` of a tool-bar box, from its menu.
bool choose(ComboBox* box, int index) {
    // A box on a hidden bar or a disabled one is out of a user's reach, so nothing is sent to it.
    // The random index was drawn by the caller before this test, so the draw is spent either way.
    if (!box->isVisible() || !box->isEnabled()) return false;
    return pickFromPopup([&] { QTest::mouseClick(box, Qt::LeftButton); },
                         [&](QAction* action) { return action->data().toInt() == index; });
}

/// Types `text` into a spin box as the user does: a click, everything selected, the text, Return.
void type(SpinBox* box, const QString& text) {
    if (!box->isVisible() || !box->isEnabled()) return;
    QTest::mouseClick(box, Qt::LeftButton);
    box->setFocus();
    // Selecting everything first makes the typed text replace the old value instead of being
    // inserted into it; Return then commits it.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
    settle();
}

void click(QAbstractButton* button) {
    // A null button is accepted so that callers can pass on a lookup's result untested. Hidden and
    // disabled buttons are left alone because a user could not click them either.
    if (!button || !button->isVisible() || !button->isEnabled()) return;
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

/// A small graph in a fresh window: two constants into a merge, a transform after it, a roto, all shown by the
/// viewer: the merge on input 1 and the first constant on input 2.
struct Graph {
    NodePtr constantA, constantB, merge, transform, roto, viewer;
};

// Fills a reference instead of returning the graph because the ASSERT macros need a function
// returning void. They leave just this function, so the caller has to check for a fatal failure
// itself.
void buildGraph(const GuiAppInstancePtr& app, Graph& g) {
    g.constantA = create(app, kPluginIdOfxConstant);
    g.constantB = create(app, kPluginIdOfxConstant);
    g.merge = create(app, kPluginIdOfxMerge);
    g.transform = create(app, "kelvo.openfx.TransformPlugin");
    g.roto = create(app, kPluginIdRoto);
    // The viewer is not created here: the new project is expected to hold one already, and the
    // assertion below fails if it does not.
    for (const NodePtr& node : app->getProject()->getNodes()) {
        if (node->isEffectViewer()) g.viewer = node;
    }
    ASSERT_TRUE(g.constantA && g.constantB && g.merge && g.transform && g.roto && g.viewer);
    ASSERT_TRUE(g.merge->connectInput(g.constantA, 0));
    ASSERT_TRUE(g.merge->connectInput(g.constantB, 1));
    ASSERT_TRUE(g.transform->connectInput(g.merge, 0));
    ASSERT_TRUE(g.roto->connectInput(g.transform, 0));
    // Input numbers count from 0 here: input 0 shows the end of the chain from merge through
    // transform to roto, input 1 the first constant directly. Having two inputs connected gives
    // the A and B boxes something to switch between.
    ASSERT_TRUE(g.viewer->connectInput(g.roto, 0));
    ASSERT_TRUE(g.viewer->connectInput(g.constantA, 1));
    int x = 0;
    for (const NodePtr& node : {g.constantA, g.constantB, g.merge, g.transform, g.roto, g.viewer}) {
        // The items are spread out so that they do not pile up and a double-click at the centre of
        // one reaches that one. The places run (0, 0), (120, 120), (240, 40), (360, 160), (480,
        // 80), (600, 0).
        if (const NodeGuiPtr item = itemOf(node)) item->setPosition(x, x % 200);
        x += 120;
    }
}

/// One random user: each step is one thing done through the widgets.
class User {
public:
    User(GuiApp& app, unsigned seed) : app(app), instance(app.firstInstance()), window(instance->getGui()), rng(seed) {}

    // Gives 0 to n - 1, both included, so n must be at least 1; pick(9) - 4 covers -4 to 4. All
    // chance comes from this one generator, so adding, removing or reordering a draw changes what
    // follows it in every seed's history. The distribution's mapping is left to the standard
    // library, so a seed is tied to the library it ran with.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

    /// Does one random step and names it.
    std::string step() {
        // The pane is looked up afresh at each step, because an earlier step may have moved,
        // floated or closed things.
        ViewerTab* pane = viewerPane(window);
        if (!pane) return "no viewer";
        const ViewerTabPrivate& d = pane->priv();
        ViewerGL* gl = pane->getViewer();
        const QPoint middle(gl->width() / 2, gl->height() / 2);
        struct Action {
            const char* name;
            std::function<void()> run;
        };
        // The table is rebuilt at each step because its functions capture this step's pane by
        // reference; they must not outlive the call. Each entry is equally likely, and its
        // position decides which draw selects it, so a new or moved entry gives existing seeds
        // another history. In points run from 1 to 30 and out points from 10 to 99, so an in point
        // can be typed beyond the out point.
        const std::vector<Action> actions = {
            {"checkerboard", [&] { click(d.checkerboardButton); }},
            {"clip to project", [&] { click(d.clipToProjectButton); }},
            {"full frame", [&] { click(d.fullFrameButton); }},
            {"region of interest", [&] { click(d.userRoIButton); }},
            {"auto contrast", [&] { click(d.autoContrastButton); }},
            {"proxy", [&] { click(d.proxyButton); }},
            {"gain toggle", [&] { click(d.gainToggleButton); }},
            {"gamma toggle", [&] { click(d.gammaToggleButton); }},
            {"pause", [&] { click(d.pauseButton); }},
            {"fps lock", [&] { click(d.canEditFpsBox); }},
            {"channels box", [&] { choose(d.channelsCombo, pick(d.channelsCombo->count())); }},
            {"colour space box", [&] { choose(d.colorSpaceCombo, pick(d.colorSpaceCombo->count())); }},
            {"proxy level box", [&] { choose(d.proxyLevelCombo, pick(d.proxyLevelCombo->count())); }},
            {"operator box", [&] { choose(d.compositingCombo, pick(d.compositingCombo->count())); }},
            {"input A box", [&] { choose(d.inputACombo, pick(d.inputACombo->count())); }},
            {"input B box", [&] { choose(d.inputBCombo, pick(d.inputBCombo->count())); }},
            {"zoom box", [&] { choose(d.zoomCombo, pick(d.zoomCombo->count())); }},
            // "-" is no layer or alpha that the project keeps: the boxes' next rebuild, and the reopened window,
            // pick the colour plane's again. A plane or one of its channels is picked.
            {"layer box", [&] { choosePlane(d.layerCombo); }},
            {"alpha box", [&] { choosePlane(d.alphaChannelCombo); }},
            {"gain typed", [&] { type(d.gainBox, QString::number(pick(9) - 4) + "." + QString::number(pick(10))); }},
            {"gamma typed", [&] { type(d.gammaBox, QString::number(pick(3)) + "." + QString::number(pick(10))); }},
            {"fps typed", [&] { type(d.fpsBox, QString::number(12 + pick(40))); }},
            {"in point typed", [&] { type(d.playbackInSpinBox, QString::number(1 + pick(30))); }},
            {"out point typed", [&] { type(d.playbackOutSpinBox, QString::number(10 + pick(90))); }},
            {"frame typed", [&] { type(d.currentFrameBox, QString::number(1 + pick(60))); }},
            {"viewer key", [&] { viewerKey(gl, middle); }},
            {"wheel zoom", [&] { wheel(gl, middle + QPoint(pick(81) - 40, pick(61) - 30), pick(2) ? 120 : -120); }},
            {"pan", [&] { drag(gl, middle, middle + QPoint(pick(201) - 100, pick(201) - 100), Qt::MiddleButton); }},
            {"bars menu", [&] { barsMenu(gl); }},
            {"timeline click", [&] { timelineClick(d.timeLineGui); }},
            {"open panel", [&] { openPanel(); }},
            {"close panel", [&] { panelButton(DockablePanel::HeaderButton::Close); }},
            {"float panel", [&] { panelButton(DockablePanel::HeaderButton::Float); }},
            {"tab in front", [&] { tabInFront(); }},
            {"pane menu", [&] { paneMenu(); }},
            {"split drag", [&] { splitDrag(); }},
        };
        const Action& action = actions[pick(static_cast<int>(actions.size()))];
        action.run();
        settle();
        // The name is returned even when the action found nothing to act on, so a replay lists
        // what was attempted, not what took effect.
        return action.name;
    }

    void choosePlane(ComboBox* box) {
        // Item 0 is the "-" entry, so the draw starts at 1: a box of three items gives 1 or 2. A
        // box with nothing but "-" is left alone and uses up no draw.
        if (box->count() > 1) choose(box, 1 + pick(box->count() - 1));
    }

    void viewerKey(ViewerGL* gl, QPoint middle) {
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        };
        static const Key keys[] = {
            {Qt::Key_R, {}}, {Qt::Key_G, {}}, {Qt::Key_B, {}}, {Qt::Key_A, {}}, {Qt::Key_Y, {}}, {Qt::Key_M, {}},
            {Qt::Key_Plus, {}}, {Qt::Key_Minus, {}}, {Qt::Key_F, {}}, {Qt::Key_C, Qt::ShiftModifier},
            {Qt::Key_W, {}}, {Qt::Key_Return, {}}, {Qt::Key_W, Qt::ShiftModifier}, {Qt::Key_P, Qt::ControlModifier},
            {Qt::Key_1, Qt::AltModifier}, {Qt::Key_3, Qt::AltModifier}, {Qt::Key_1, {}}, {Qt::Key_2, {}},
            {Qt::Key_1, Qt::ShiftModifier}, {Qt::Key_2, Qt::ShiftModifier}, {Qt::Key_P, {}},
            {Qt::Key_1, Qt::ControlModifier}, {Qt::Key_PageDown, {}},
        };
        const Key& k = keys[pick(static_cast<int>(std::size(keys)))];
        // The pointer is put over the image and the focus given to it before the key, so the key
        // finds the viewer in the state it has when a user works in it.
        moveTo(gl, middle);
        gl->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(gl, k.key, k.modifiers);
    }

    void barsMenu(ViewerGL* gl) {
        static const char* entries[] = {"Show/Hide Player",      "Show/Hide Timeline",  "Show/Hide Info Bar",
                                        "Show/Hide Left Toolbar", "Show/Hide Right Toolbar", "Show/Hide Top Toolbar",
                                        "Show All",              "Hide All"};
        const QString text = entries[pick(static_cast<int>(std::size(entries)))];
        GuiApp::rightClick(gl, [&](QMenu& menu) {
            // The texts must match the menu's own wording; an entry that is not found makes the
            // step do nothing.
            if (QAction* action = GuiApp::menuEntry(menu, text)) action->trigger();
        });
    }

    void timelineClick(TimeLineGui* timeline) {
        if (!timeline || !timeline->isVisible()) return;
        // Keeps 5 pixels clear of the ends: a width of 400 gives positions 5 to 394. The lower
        // bound of 1 keeps the draw valid on a very narrow timeline.
        const QPoint at(5 + pick(std::max(1, timeline->width() - 10)), timeline->height() / 2);
        // One click in three is made with Ctrl, namely when the draw is 0.
        QTest::mouseClick(timeline, Qt::LeftButton, pick(3) ? Qt::NoModifier : Qt::ControlModifier, at);
    }

    /// A double-click on a node of the graph, in a floating window with Ctrl.
    void openPanel() {
        NodeGraph* graph = window->getNodeGraph();
        // The graph may be behind another tab, where its items cannot be clicked, so its tab is
        // brought to the front first. If it is still not visible after that, the step gives up.
        if (TabWidget* pane = graph->getParentPane()) pane->setCurrentWidget(graph);
        settle();
        if (!graph->isVisible()) return;
        std::vector<NodePtr> nodes;
        for (const NodePtr& node : instance->getProject()->getNodes()) {
            if (!node->isEffectViewer()) nodes.push_back(node);
        }
        if (nodes.empty()) return;
        const NodeGuiPtr item = itemOf(nodes[pick(static_cast<int>(nodes.size()))]);
        if (!item) return;
        graph->centerOnItem(item.get());
        settle();
        // Taken after centring and settling, since scrolling changes where the item lies. The
        // result is in the coordinates of the viewport, which is why the double-click goes to the
        // viewport and not to the graph widget itself.
        const QPoint at = graph->mapFromScene(item->sceneBoundingRect().center());
        const Qt::KeyboardModifiers modifiers = pick(5) ? Qt::NoModifier : Qt::ControlModifier;
        QTest::mouseDClick(graph->viewport(), Qt::LeftButton, modifiers, at);
    }

    std::vector<DockablePanel*> openPanels() const {
        std::vector<DockablePanel*> panels;
        for (DockablePanel* panel : window->getVisiblePanels()) {
            // A panel may be listed while it sits behind another tab; its header could not be
            // clicked there, so just those really on show are offered.
            if (panel && panel->isVisible()) panels.push_back(panel);
        }
        return panels;
    }

    void panelButton(DockablePanel::HeaderButton which) {
        const std::vector<DockablePanel*> panels = openPanels();
        if (panels.empty()) return;
        click(panels[pick(static_cast<int>(panels.size()))]->getHeaderButton(which));
    }

    std::vector<TabWidget*> panes() const {
        std::vector<TabWidget*> all;
        for (TabWidget* pane : window->getPanes()) {
            if (pane->isVisible()) all.push_back(pane);
        }
        return all;
    }

    void tabInFront() {
        const std::vector<TabWidget*> all = panes();
        if (all.empty()) return;
        TabWidget* pane = all[pick(static_cast<int>(all.size()))];
        TabBar* bar = pane->getTabBar();
        if (!bar || !bar->isVisible() || bar->count() == 0) return;
        // The draw covers the tab already in front too, in which case the click changes nothing.
        // An empty bar has been ruled out above, as pick needs at least one tab.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(pick(bar->count())).center());
    }

    /// An entry of a pane's menu: splits, floating, closing, and the editors moved into it.
    void paneMenu() {
        const std::vector<TabWidget*> all = panes();
        if (all.empty()) return;
        TabWidget* pane = all[pick(static_cast<int>(all.size()))];
        static const char* entries[] = {"Split vertical",     "Split horizontal",   "Float pane",
                                        "Close pane",         "Node graph here",    "Curve Editor here",
                                        "Dope Sheet Editor here", "Properties bin here", "Script editor here",
                                        "New histogram"};
        const QString text = entries[pick(static_cast<int>(std::size(entries)))];
        QPushButton* button = nullptr;
        for (QPushButton* b : pane->findChildren<QPushButton*>()) {
            // The button is recognised by words of its tool tip. If that wording changes, no
            // button is found and this step silently does nothing, so the two must be changed
            // together.
            if (b->toolTip().contains("Manage the layouts")) button = b;
        }
        if (!button || !button->isVisible()) return;
        pickFromPopup([&] { QTest::mouseClick(button, Qt::LeftButton); },
                      [&](QAction* action) { return action->text() == text; });
    }

    void splitDrag() {
        std::vector<Splitter*> splitters;
        for (Splitter* s : window->getSplitters()) {
            // With exactly two children there is one handle between them, which Qt numbers 1;
            // handle 0 exists but stays hidden.
            if (s->isVisible() && s->count() == 2) splitters.push_back(s);
        }
        if (splitters.empty()) return;
        Splitter* s = splitters[pick(static_cast<int>(splitters.size()))];
        QSplitterHandle* handle = s->handle(1);
        if (!handle || !handle->isVisible()) return;
        const QPoint from(handle->width() / 2, handle->height() / 2);
        // From -80 to 80 pixels, applied along the splitter's own axis: sideways for a horizontal
        // one, up or down for a vertical one.
        const int by = pick(161) - 80;
        drag(handle, from, from + (s->orientation() == Qt::Horizontal ? QPoint(by, 0) : QPoint(0, by)),
             Qt::LeftButton);
    }

    GuiApp& app;
    // Declared before `window`, whose initialiser reads it; members are initialised in the order
    // of their declaration.
    GuiAppInstancePtr instance;
    Gui* window;
    std::mt19937 rng;
};

/// Closes the window as the user does, answering the question to save with Save. What was asked, for the replay.
std::string closeSaving(GuiApp& app, Gui* window) {
    // This text stands unless a dialog appears, so it doubles as the proof that the project
    // counted as saved. runHistory compares it word for word.
    std::string asked = "closed without a question";
    // Has to be set before close() is called, because a question is answered while that call is
    // still waiting in the dialog.
    app.whenModal = [&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            asked = "closed saving";
            if (QAbstractButton* save = box->button(QMessageBox::Save)) {
                save->click();
                return;
            }
        }
        // Reached for another kind of dialog or for a message box without a Save button; Escape
        // dismisses it, and the changed text makes the comparison in runHistory fail.
        asked = "closed past a dialog";
        QTest::keyClick(modal, Qt::Key_Escape);
    };
    window->close();
    if (!GuiApp::waitFor([&] { return app.windows().empty(); }, 20000)) asked += ", still open";
    // The handler refers to the local `asked`, so it must not stay installed once this function
    // returns.
    app.whenModal = {};
    return asked;
}

struct Outcome {
    // Filled while the history runs and passed by reference, so that a failure halfway can still
    // be reported with the steps done so far.
    std::vector<std::string> steps;
    std::string differences;
};

/// One history of `steps` random steps on a saved project, the save and the close, and the project opened again.
void runHistory(unsigned seed, int steps, Outcome& outcome) {
    // Declared before both programs and so destroyed after them: the project file has to last
    // until the second one has read it.
    const TempDir folder;
    const std::string file = folder.file("history.oxp");
    Shown before;
    {
        // The block ends the first program before the second is made, so the reopened window has
        // to take the state from the file; `before` lives outside it to be carried across.
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            Gui* window = instance->getGui();
            window->showNormal();
            // A fixed size gives each history the same starting layout, on which the positions
            // drawn by the steps depend.
            window->resize(1300, 860);
            Graph graph;
            ASSERT_NO_FATAL_FAILURE(buildGraph(instance, graph));
            // Saving under a name first gives the project its file, so that the later Ctrl+S has
            // somewhere to write.
            ASSERT_TRUE(window->saveProjectAs(file));
            app.settle();
            User user(app, seed);
            // Saved by its key once on the way, and at the end either by its key again, as the user does before
            // quitting, or by the answer Save to the question that closing asks after a last change of a setting.
            const auto save = [&] {
                // Without a window manager the window is made active as a click on it would make it.
                QApplication::setActiveWindow(window);
                QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
                outcome.steps.push_back("saved");
                EXPECT_TRUE(app.waitFor([&] { return instance->getProject()->isSaveUpToDate(); }))
                    << "the key saved the project";
            };
            // Drawn from 0 to steps - 1 and compared with i + 1 below. With 25 steps the save
            // comes after step 1 to 24, never after the last, and a draw of 0 means no save on the
            // way.
            const int savedAfter = user.pick(steps);
            for (int i = 0; i < steps; ++i) {
                outcome.steps.push_back(user.step());
                // With no window left there is nothing to click, save or describe, and the pane
                // pointers must not be used any more.
                if (app.windows().empty()) return;
                if (i + 1 == savedAfter) save();
            }
            app.settle();
            const bool savedLast = user.pick(2);
            if (savedLast) {
                save();
            } else if (ViewerTab* pane = viewerPane(window)) {
                moveTo(pane->getViewer(), QPoint(pane->getViewer()->width() / 2, pane->getViewer()->height() / 2));
                // One certain change after the last save, so that closing has something to ask
                // about; without it a history that ended right after a save could close without
                // the question.
                QTest::keyClick(pane->getViewer(), Qt::Key_R);
                outcome.steps.push_back("red by its key");
                settle();
            }
            // Taken after the last save or key, so it includes that final change, and before
            // closing, since the window is gone afterwards.
            before = shownBy(instance);
            const std::string closed = closeSaving(app, window);
            outcome.steps.push_back(closed);
            // Checks that the question came exactly when expected: none right after a save, one
            // after an unsaved change. A mismatch does not stop the run, so the reopened state is
            // still compared.
            EXPECT_EQ(closed, savedLast ? "closed without a question" : "closed saving");
        });
        ASSERT_EQ(status, 0);
    }
    GuiApp reopened;
    // Asks for the project's own arrangement of panes to be loaded with it; the layout keys can
    // agree only if that happens.
    reopened.settings["loadProjectWorkspace"] = true;
    const int status = reopened.run({QString::fromStdString(file)}, [&](GuiApp& app) {
        app.settle();
        outcome.differences = differences(before, shownBy(app.firstInstance()));
    });
    EXPECT_EQ(status, 0);
}

// Gives one line such as "seed 4: pan; saved; closed saving;" followed by the differences. The
// seed replays with the same number of steps, because the moment of the save is drawn from that
// number.
std::string replay(unsigned seed, const Outcome& outcome) {
    std::string text = "seed " + std::to_string(seed) + ":";
    for (const std::string& step : outcome.steps) text += " " + step + ";";
    return text + "\n" + outcome.differences;
}

/// Every kept setting of the viewer and of the panes comes back after a random history, a save and a new window.
TEST(ViewerHistory, EveryKeptSettingComesBackAfterARandomHistoryASaveAndANewWindow) {
    // The first few, and those that once found a fault: a split beside the properties bin that came back wider
    // after the project's own panel had floated out of the bin.
    std::vector<unsigned> seeds = {1, 2, 3, 4, 152, 434};
    int steps = 25;
    if (const char* range = std::getenv("OMBRIX_HISTORY_SEEDS")) {
        unsigned first = 1, last = 1;
        // A part that does not parse keeps its 1, and the larger number ends the series: "5-8"
        // runs 5 to 8, while "7" alone leaves `last` at 1 and runs just 7.
        std::sscanf(range, "%u-%u", &first, &last);
        seeds.clear();
        for (unsigned seed = first; seed <= std::max(first, last); ++seed) seeds.push_back(seed);
    }
    // Text that is not a number reads as 0, and the lower bound turns that into one step, which
    // the draw of the save point needs.
    if (const char* n = std::getenv("OMBRIX_HISTORY_STEPS")) steps = std::max(1, std::atoi(n));
    int failed = 0;
    for (const unsigned seed : seeds) {
        Outcome outcome;
        // A fatal failure ends the whole series here, whereas differences are merely expected to
        // be empty, so the remaining seeds still run and are counted.
        ASSERT_NO_FATAL_FAILURE(runHistory(seed, steps, outcome)) << replay(seed, outcome);
        if (!outcome.differences.empty()) ++failed;
        EXPECT_EQ(outcome.differences, "") << replay(seed, outcome);
    }
    std::cerr << "histories: " << seeds.size() << " seeds of " << steps << " steps, " << failed
              << " with differences\n";
}

}  // namespace
}  // namespace Ombrix::Test
