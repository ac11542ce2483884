// Every default key and mouse binding, menu entry, context-menu entry and tool-bar button of the main window,
// pressed in a real window and judged by what it changes. Each row names the part of the program's state that its
// action must move; a row that moves nothing, or only something else, fails with its group and action.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>
#include <QTimer>
#include <QPointer>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/app/toolbuttons/ToolButton.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/curves/CurveWidgetPrivate.h"
#include "gui/dopesheet/DopeSheet.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/dopesheet/DopeSheetView.h"
#include "gui/dopesheet/HierarchyView.h"
#include "engine/knobs/types/KnobTypes.h"
#include "gui/python/ScriptEditorTextEdits.h"
#include <QTreeWidget>
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/overlays/InfoViewerWidget.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/panes/TabWidget.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/ProjectGui.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "gui/python/ScriptEditor.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerGLPrivate.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/widgets/Button.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/WaitClock.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {

/// Stands in for the desktop's browser: keeps the addresses that the program asks it to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void openUrl(const QUrl& url) { urls << url; }
};

namespace {

using State = std::map<std::string, std::string>;

template <typename... T>
std::string join(const T&... parts) {
    std::ostringstream out;
    ((out << parts << ' '), ...);
    return out.str();
}

NodePtr create(const AppInstancePtr& app, const std::string& pluginID, const std::string& name) {
    CreateNodeArgs args(pluginID, app->getProject());
    args.disableInteraction();
    const NodePtr node = app->createNode(args);
    if (node) node->setScriptName(name);
    return node;
}

NodeGuiPtr itemOf(const NodePtr& node) {
    return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
}

/// The window under test with a small graph: two constants, a blur on the first, the blur and the second constant
/// on the viewer's inputs 1 and 2, the blur selected, the time at 10 of 1..50.
class Window {
public:
    explicit Window(GuiAppInstancePtr app) : app(std::move(app)), gui(this->app->getGui()) {
        QObject::connect(viewer()->getViewer(), &ViewerGL::imageChanged, &context, [this] { ++uploads; });
    }

    GuiAppInstancePtr app;
    Gui* gui;
    QStringList dialogs;
    QList<QUrl> urls;
    std::string home;
    std::function<void()> refresh = [] {};
    /// Images handed to the viewer, and preview images drawn in the graph, so far.
    int uploads = 0;
    int previewImages = 0;
    QObject context;

    ViewerTab* viewer() const { return gui->getViewersList().front(); }
    NodeGraph* graph() const { return gui->getNodeGraph(); }
    NodePtr node(const std::string& name) const { return app->getProject()->getNodeByName(name); }

    void reset() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != gui && top->isVisible() && !qobject_cast<QMenu*>(top)) top->close();
        }
        // The viewers stop looking at the old graph before it goes, so that no render reads a node being destroyed.
        for (ViewerTab* tab : gui->getViewersList()) {
            const NodePtr viewerNode = tab->getInternalNode()->getNode();
            for (int i = 0; i < viewerNode->getNInputs(); ++i) viewerNode->disconnectInput(i);
        }
        app->abortAllViewers();
        GuiApp::waitFor([&] {
            for (ViewerTab* tab : gui->getViewersList()) {
                if (tab->getInternalNode()->getRenderEngine()->hasThreadsWorking()) return false;
            }
            return true;
        });
        GuiApp::settle();
        for (const NodePtr& node : app->getProject()->getNodes()) {
            if (!dynamic_cast<ViewerInstance*>(node->getEffectInstance().get())) node->destroyNode(true, false);
        }
        const NodePtr a = create(app, kPluginIdOfxConstant, "A");
        const NodePtr b = create(app, kPluginIdOfxBlur, "B");
        const NodePtr c = create(app, kPluginIdOfxConstant, "C");
        ASSERT_TRUE(a && b && c);
        for (const NodePtr& node : {a, b, c}) {
            QObject::connect(itemOf(node).get(), &NodeGui::previewImageComputed, &context, [this] { ++previewImages; });
        }
        b->connectInput(a, 0);
        const NodePtr viewerNode = viewer()->getInternalNode()->getNode();
        viewerNode->connectInput(b, 0);
        viewerNode->connectInput(c, 1);
        viewer()->getInternalNode()->setInputA(0);
        viewer()->getInternalNode()->setInputB(-1);
        itemOf(a)->setPos(0, 0);
        itemOf(b)->setPos(0, 150);
        itemOf(c)->setPos(200, 150);
        graph()->selectNode(itemOf(b), false);
        viewer()->setFrameRange(1, 50);
        app->getTimeLine()->seekFrame(10, false, nullptr, eTimelineChangeReasonOtherSeek);
        GuiApp::settle();
    }

    State state() const {
        State s;
        ViewerTab* v = viewer();
        ViewerGL* gl = v->getViewer();
        int first = 0, last = 0;
        v->getTimelineBounds(&first, &last);
        int inA = -1, inB = -1;
        v->getActiveInputs(&inA, &inB);
        QPointF wipeCenter;
        double mix = 0, angle = 0;
        gl->getWipe(&wipeCenter, &mix, &angle);
        s["time"] = join(app->getTimeLine()->currentFrame());
        s["inout"] = join(first, last);
        s["channels"] = join(int(v->getChannels()), v->getChannelsString());
        s["paused"] = join(v->isViewerPaused(0), v->isViewerPaused(1));
        s["playing"] = join(v->getInternalNode()->getRenderEngine()->isDoingSequentialRender());
        s["zoom"] = join(int(gl->getZoomFactor() * 1000));
        s["clip"] = join(v->isClippedToProject());
        s["roi"] = join(gl->isUserRegionOfInterestEnabled());
        // The picker's kind, and what each info bar shows of the colour.
        s["pickerKind"] = join(int(gl->state().pickerState));
        std::string picked;
        for (const InfoViewerWidget* info : v->findChildren<InfoViewerWidget*>()) {
            picked += join(info->colorVisible(), info->colorText().toStdString()) + "| ";
        }
        s["picked"] = picked;
        s["proxy"] = join(v->getRenderScaleActivated(), v->getMipMapLevel());
        s["overlays"] = join(gl->isOverlayEnabled());
        s["wipe"] = join(int(v->getCompositingOperator()), wipeCenter.x(), wipeCenter.y());
        s["toolbars"] = join(v->isPlayerVisible(), v->isTimelineVisible(), v->isInfobarVisible(),
                             v->isLeftToolbarVisible(), v->isRightToolbarVisible(), v->isTopToolbarVisible());
        s["viewerInputs"] = join(inA, inB);
        s["layer"] = v->getCurrentLayerName().toStdString();
        s["view"] = join(int(v->getCurrentView()));
        s["uploads"] = join(uploads);
        s["previewImages"] = join(previewImages);
        std::set<std::string> names, disabled, previews, panels, clones;
        std::string inputs;
        for (const NodePtr& node : app->getProject()->getNodes()) {
            if (!node->isActivated()) continue;
            names.insert(node->getScriptName());
            if (node->isNodeDisabled()) disabled.insert(node->getScriptName());
            if (node->isPreviewEnabled()) previews.insert(node->getScriptName());
            if (node->getEffectInstance()->isSlave()) clones.insert(node->getScriptName());
            if (const NodeGuiPtr item = itemOf(node); item && item->isSettingsPanelVisible()) {
                panels.insert(node->getScriptName());
            }
            for (int i = 0; i < node->getNInputs(); ++i) {
                const NodePtr input = node->getInput(i);
                inputs += node->getScriptName() + std::to_string(i) + "=" + (input ? input->getScriptName() : "") + " ";
            }
        }
        const auto list = [](const std::set<std::string>& set) {
            std::string out;
            for (const std::string& name : set) out += name + " ";
            return out;
        };
        s["nodes"] = list(names);
        std::ostringstream objects;
        for (const NodePtr& node : app->getProject()->getNodes()) objects << node.get() << ' ';
        s["nodeObjects"] = objects.str();
        s["disabled"] = list(disabled);
        s["clones"] = list(clones);
        s["previews"] = list(previews) + join(app->getProject()->isAutoPreviewEnabled());
        s["panels"] = list(panels);
        s["inputs"] = inputs;
        std::string positions;
        for (const NodeGuiPtr& item : graph()->getAllActiveNodes()) {
            positions += join(item->getNode()->getScriptName(), int(item->pos().x()), int(item->pos().y()));
        }
        s["graphNodes"] = positions;
        s["clipboard"] = QApplication::clipboard()->text().toStdString();
        std::set<std::string> selected;
        for (const NodeGuiPtr& item : graph()->getSelectedNodes()) selected.insert(item->getNode()->getScriptName());
        s["selection"] = list(selected);
        s["links"] = join(graph()->areKnobLinksVisible(), graph()->areOptionalInputsAutoHidden());
        s["hiddenInputs"] = join(node("B") && node("B")->getHideInputsKnobValue());
        s["turbo"] = join(appPTR->getCurrentSettings()->isAutoTurboEnabled());
        int texts = 0;
        for (QGraphicsItem* item : graph()->scene()->items()) {
            if (dynamic_cast<NodeGraphSimpleTextItem*>(item) && item->isVisible()) ++texts;
        }
        // The cache's figures are one more text of the graph's own.
        s["graphTexts"] = join(texts);
        const QRectF seen = graph()->visibleSceneRect();
        s["graphView"] = join(int(seen.x()), int(seen.y()), int(seen.width()), int(seen.height()));
        std::set<std::string> windows;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != gui && top->isVisible() && !qobject_cast<QMenu*>(top)) {
                windows.insert(top->metaObject()->className());
            }
        }
        s["windows"] = list(windows) + join(dialogs.size());
        s["fullScreen"] = join(gui->isFullScreen());
        s["instances"] = join(guiApp()->getAppInstances().size());
        s["viewers"] = join(gui->getViewersList().size());
        s["projectPanel"] = join(gui->getProjectGui()->getPanel()->isClosed());
        s["renderStats"] = join(gui->areRenderStatsEnabled());
        const QFileInfo file(app->getProject()->getProjectPath() + app->getProject()->getProjectFilename());
        s["saved"] = join(file.fileName().toStdString(), file.exists() ? file.size() : -1,
                          file.lastModified().toMSecsSinceEpoch());
        std::string layout;
        for (const TabWidget* pane : gui->getPanes()) {
            layout += join(pane->isVisible(), pane->count(), pane->currentWidget()) + "| ";
        }
        s["layout"] = layout;
        s["caches"] = join(appPTR->getCachesTotalMemorySize(), appPTR->getCachesTotalDiskSize());
        s["urls"] = join(urls.size());
        s["pluginCache"] = join(QFileInfo::exists(appPTR->getDiskCacheLocation() + "/OFXCache.xml"));
        return s;
    }
};

/// One key press that must do the action of a registry entry.
struct Press {
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    /// As the shortcut editor shows it, e.g. "Shift+F".
    std::string text;
};

/// Every default binding of a keyboard entry of the registry, in order, and each once more with the modifiers that
/// its matching ignores held too (a "+" typed with Shift); none for a missing, mouse or unbound entry.
std::vector<Press> defaultPresses(const QString& group, const QString& id) {
    std::vector<Press> presses;
    const auto* entry = dynamic_cast<const KeyBoundAction*>(ShortcutRegistry::current()->find(group, id));
    if (!entry) return presses;
    for (std::size_t i = 0; i < entry->defaultKeys.size() && i < entry->defaultModifiers.size(); ++i) {
        std::vector<Qt::KeyboardModifiers> held = {entry->defaultModifiers[i]};
        if (entry->ignoreMask != Qt::NoModifier) held.push_back(entry->defaultModifiers[i] | entry->ignoreMask);
        for (const Qt::KeyboardModifiers modifiers : held) {
            presses.push_back({modifiers, entry->defaultKeys[i],
                               makeKeySequence(modifiers, entry->defaultKeys[i]).toString().toStdString()});
        }
    }
    return presses;
}

/// Every keyboard entry of `group` that has a default binding has a case among `cases`, and every case names such an
/// entry: an action added to the table without a case fails here, as does a case left behind by a removed one.
void expectACaseForEachBoundKey(const QString& group, const std::set<QString>& cases) {
    const ShortcutGroupsMap& all = ShortcutRegistry::current()->getAllShortcuts();
    const auto found = all.find(group);
    ASSERT_NE(found, all.end()) << "no group " << group.toStdString();
    for (const auto& [id, entry] : found->second) {
        if (!defaultPresses(group, id).empty()) {
            EXPECT_TRUE(cases.count(id)) << "no check for the key of " << group.toStdString() << "/" << id.toStdString();
        }
    }
    for (const QString& id : cases) {
        EXPECT_FALSE(defaultPresses(group, id).empty())
            << "a check for " << group.toStdString() << "/" << id.toStdString() << ", which has no default key";
    }
}

enum class Pane { Viewer, Graph };

struct KeyRow {
    const char* group;
    const char* id;
    Pane pane;
    /// The part of the state that the key must change.
    const char* changes;
    /// What the row needs beyond the common graph, if anything.
    std::function<void(Window&)> prepare = {};
};

void select(Window& w, std::initializer_list<const char*> names) {
    w.graph()->clearSelection();
    for (const char* name : names) w.graph()->selectNode(itemOf(w.node(name)), true);
}

/// Proxy rendering on, at the level of the proxy key with that digit (Alt+1 for level 2...).
std::function<void(Window&)> proxyAt(int digit) {
    return [digit](Window& w) {
        if (!w.viewer()->getRenderScaleActivated()) QTest::keyClick(w.viewer(), Qt::Key_P, Qt::ControlModifier);
        QTest::keyClick(w.viewer(), Qt::Key(Qt::Key_0 + digit), Qt::AltModifier);
    };
}

/// The project in two views, so that there is a view to step to.
void twoViews(Window& w) {
    if (w.app->getProject()->getProjectViewsCount() < 2) w.app->getProject()->createProjectViews({"Left", "Right"});
    GuiApp::settle();
}

/// Keyframe marks at 5 and 20 on the time line, which stands at 10.
void keyframeMarks(Window& w) {
    w.app->removeAllKeyframesIndicators();
    w.app->addMultipleKeyframeIndicatorsAdded({5, 20}, true);
}

/// The viewer playing forward.
void playing(Window& w) {
    w.viewer()->startPause(true);
    GuiApp::waitFor([&] { return w.viewer()->getInternalNode()->getRenderEngine()->isDoingSequentialRender(); }, 2000);
}

/// A clone of the blur, alone in the selection.
void aCloneSelected(Window& w) {
    select(w, {"B"});
    w.graph()->cloneSelectedNodes();
    for (const NodePtr& node : w.app->getProject()->getNodes()) {
        if (node->getEffectInstance()->isSlave()) {
            w.graph()->selectNode(itemOf(node), false);
            return;
        }
    }
    FAIL() << "the blur has no clone";
}

/// A group made of the first constant and the blur, alone in the selection of the graph, which is in front again
/// (the group's own graph came to the front when it was made).
void aGroupSelected(Window& w) {
    select(w, {"A", "B"});
    w.graph()->createGroupFromSelection();
    if (TabWidget* pane = w.graph()->getParentPane()) pane->setCurrentWidget(w.graph());
    for (const NodePtr& node : w.app->getProject()->getNodes()) {
        if (node->getPluginID() == kPluginIdGroup) {
            w.graph()->selectNode(itemOf(node), false);
            return;
        }
    }
    FAIL() << "no group was made";
}

/// The first constant with its preview shown.
void aPreviewShown(Window& w) {
    select(w, {"A"});
    if (!w.node("A")->isPreviewEnabled()) w.graph()->togglePreviewsForSelectedNodes();
    const int before = w.previewImages;
    GuiApp::waitFor([&] { return w.previewImages > before; }, 2000);
}

const std::vector<KeyRow>& keyRows() {
    static const std::vector<KeyRow> rows = {
        {"Viewer", "luminance", Pane::Viewer, "channels"},
        {"Viewer", "channelR", Pane::Viewer, "channels"},
        {"Viewer", "channelG", Pane::Viewer, "channels"},
        {"Viewer", "channelB", Pane::Viewer, "channels"},
        {"Viewer", "channelA", Pane::Viewer, "channels"},
        {"Viewer", "matteOverlay", Pane::Viewer, "channels"},
        {"Viewer", "luminanceA", Pane::Viewer, "channels"},
        {"Viewer", "channelRA", Pane::Viewer, "channels"},
        {"Viewer", "channelGA", Pane::Viewer, "channels"},
        {"Viewer", "channelBA", Pane::Viewer, "channels"},
        {"Viewer", "channelAA", Pane::Viewer, "channels"},
        {"Viewer", "pauseUpdates", Pane::Viewer, "paused"},
        {"Viewer", "pauseUpdatesA", Pane::Viewer, "paused"},
        {"Viewer", "zoomIn", Pane::Viewer, "zoom"},
        {"Viewer", "zoomOut", Pane::Viewer, "zoom"},
        {"Viewer", "zoom100", Pane::Viewer, "zoom", [](Window& w) { QTest::keyClick(w.viewer(), Qt::Key_Minus); }},
        {"Viewer", "fitViewer", Pane::Viewer, "zoom", [](Window& w) { QTest::keyClick(w.viewer(), Qt::Key_Plus); }},
        {"Viewer", "clipEnabled", Pane::Viewer, "clip"},
        {"Viewer", "userRoiEnabled", Pane::Viewer, "roi"},
        {"Viewer", "newRoi", Pane::Viewer, "roi", [](Window& w) { w.viewer()->getViewer()->setUserRoIEnabled(false); }},
        {"Viewer", "proxyEnabled", Pane::Viewer, "proxy"},
        {"Viewer", "proxy2", Pane::Viewer, "proxy", proxyAt(5)},
        {"Viewer", "proxy4", Pane::Viewer, "proxy", proxyAt(5)},
        {"Viewer", "proxy8", Pane::Viewer, "proxy", proxyAt(1)},
        {"Viewer", "proxy16", Pane::Viewer, "proxy", proxyAt(1)},
        {"Viewer", "proxy32", Pane::Viewer, "proxy", proxyAt(1)},
        {"Viewer", "hideOverlays", Pane::Viewer, "overlays"},
        {"Viewer", "toggleWipe", Pane::Viewer, "wipe"},
        {"Viewer", "centerWipe", Pane::Viewer, "wipe"},
        {"Viewer", "switchAB", Pane::Viewer, "viewerInputs", [](Window& w) { w.viewer()->getViewer()->setFocus(); }},
        {"Viewer", "refresh", Pane::Viewer, "uploads"},
        {"Viewer", "refreshWithStats", Pane::Viewer, "windows"},
        {"Viewer", "nextLayer", Pane::Viewer, "layer"},
        {"Viewer", "prevLayer", Pane::Viewer, "layer"},
        {"Viewer", "nextView", Pane::Viewer, "view", twoViews},
        {"Viewer", "prevView", Pane::Viewer, "view", twoViews},
        {"Player", "prev", Pane::Viewer, "time"},
        {"Player", "next", Pane::Viewer, "time"},
        {"Player", "backward", Pane::Viewer, "playing"},
        {"Player", "forward", Pane::Viewer, "playing"},
        {"Player", "prevIncr", Pane::Viewer, "time"},
        {"Player", "nextIncr", Pane::Viewer, "time"},
        {"Player", "first", Pane::Viewer, "time"},
        {"Player", "last", Pane::Viewer, "time"},
        {"Player", "pbIn", Pane::Viewer, "inout"},
        {"Player", "pbOut", Pane::Viewer, "inout"},
        {"Player", "stop", Pane::Viewer, "playing", playing},
        {"Player", "prevKF", Pane::Viewer, "time", keyframeMarks},
        {"Player", "nextKF", Pane::Viewer, "time", keyframeMarks},
        {"Player", "backward", Pane::Graph, "playing"},
        // L rearranges the selected nodes first; with none selected it plays.
        {"Player", "forward", Pane::Graph, "playing", [](Window& w) { select(w, {}); }},
        {"Player", "stop", Pane::Graph, "playing", playing},
        {"Player", "prevKF", Pane::Graph, "time", keyframeMarks},
        {"Player", "nextKF", Pane::Graph, "time", keyframeMarks},
        {"Player", "prev", Pane::Graph, "time"},
        {"Player", "next", Pane::Graph, "time"},
        {"Player", "prevIncr", Pane::Graph, "time"},
        {"Player", "nextIncr", Pane::Graph, "time"},
        {"Player", "first", Pane::Graph, "time"},
        {"Player", "last", Pane::Graph, "time"},
        {"Global", "connectViewerInput1", Pane::Graph, "inputs", [](Window& w) { select(w, {"C"}); }},
        {"Global", "connectViewerInput3", Pane::Graph, "inputs", [](Window& w) { select(w, {"A"}); }},
        {"Global", "connectViewerInput10", Pane::Graph, "inputs", [](Window& w) { select(w, {"A"}); }},
        {"Global", "connectViewerBInput1", Pane::Graph, "inputs", [](Window& w) { select(w, {"C"}); }},
        {"Global", "connectViewerBInput2", Pane::Graph, "viewerInputs", [](Window& w) { select(w, {}); }},
        {"Global", "connectViewerInput2", Pane::Viewer, "viewerInputs"},
        {"NodeGraph", "rearrange", Pane::Graph, "graphNodes", [](Window& w) { select(w, {"A", "B", "C"}); }},
        {"NodeGraph", "disable", Pane::Graph, "disabled"},
        {"NodeGraph", "remove", Pane::Graph, "nodes"},
        {"NodeGraph", "displayExp", Pane::Graph, "links"},
        {"NodeGraph", "navigateUp", Pane::Graph, "selection"},
        {"NodeGraph", "navigateDown", Pane::Graph, "selection", [](Window& w) { select(w, {"A"}); }},
        {"NodeGraph", "selUp", Pane::Graph, "selection"},
        {"NodeGraph", "selDown", Pane::Graph, "selection", [](Window& w) { select(w, {"A"}); }},
        {"NodeGraph", "selectAll", Pane::Graph, "selection"},
        {"NodeGraph", "selectAllVisible", Pane::Graph, "selection"},
        {"NodeGraph", "switchInputs", Pane::Graph, "inputs"},
        {"NodeGraph", "cut", Pane::Graph, "nodes"},
        {"NodeGraph", "paste", Pane::Graph, "nodes", [](Window& w) { w.graph()->copySelectedNodes(); }},
        {"NodeGraph", "copy", Pane::Graph, "clipboard", [](Window&) { QApplication::clipboard()->clear(); }},
        {"NodeGraph", "clone", Pane::Graph, "nodes"},
        {"NodeGraph", "duplicate", Pane::Graph, "nodes"},
        {"NodeGraph", "declone", Pane::Graph, "clones", aCloneSelected},
        {"NodeGraph", "expandGroup", Pane::Graph, "nodes", aGroupSelected},
        {"NodeGraph", "preview", Pane::Graph, "previewImages", aPreviewShown},
        {"NodeGraph", "togglePreview", Pane::Graph, "previews"},
        {"NodeGraph", "frameNodes", Pane::Graph, "graphView",
         [](Window& w) { w.graph()->centerOn(5000, 5000); }},
        {"NodeGraph", "findNode", Pane::Graph, "windows"},
        {"NodeGraph", "renameNode", Pane::Graph, "windows"},
        {"NodeGraph", "extractNode", Pane::Graph, "inputs"},
        {"NodeGraph", "makeGroup", Pane::Graph, "nodes"},
        {"NodeGraph", "openSettingsPanel", Pane::Graph, "panels"},
    };
    return rows;
}

/// Every key press that a keyboard entry answers with its default bindings: each binding with every combination of
/// the modifiers that its matching ignores.
std::vector<std::pair<Qt::KeyboardModifiers, Qt::Key>> answeredPresses(const KeyBoundAction& entry) {
    std::vector<std::pair<Qt::KeyboardModifiers, Qt::Key>> presses;
    const int mask = int(entry.ignoreMask) & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    for (std::size_t i = 0; i < entry.defaultKeys.size() && i < entry.defaultModifiers.size(); ++i) {
        // Each sub-mask of the ignored modifiers, the empty one included.
        for (int held = mask;; held = (held - 1) & mask) {
            presses.emplace_back(entry.defaultModifiers[i] | Qt::KeyboardModifiers(held), entry.defaultKeys[i]);
            if (held == 0) break;
        }
    }
    return presses;
}

TEST(Actions, NoTwoActionsOfAGroupShareABindingAndTheWindowsKeysAreItsOwn) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        const ShortcutRegistry& registry = *ShortcutRegistry::current();
        const std::set<QString> panels = {"Viewer", "Player", "NodeGraph", "CurveEditor", "DopeSheetEditor",
                                          "ScriptEditor"};
        int keys = 0;
        for (const auto& [group, entries] : registry.getAllShortcuts()) {
            for (const auto& [id, entry] : entries) {
                const std::string name = group.toStdString() + "/" + id.toStdString();
                if (const auto* mouse = dynamic_cast<const MouseAction*>(entry)) {
                    for (const Qt::KeyboardModifiers modifiers : mouse->defaultModifiers) {
                        for (const auto& [otherId, other] : entries) {
                            EXPECT_TRUE(other == entry ||
                                        !registry.matchesMouseShortcut(group.toStdString(), otherId.toStdString(),
                                                                       modifiers, mouse->button))
                                << name << " shares its button with " << otherId.toStdString();
                        }
                    }
                    continue;
                }
                const auto* keyboard = dynamic_cast<const KeyBoundAction*>(entry);
                ASSERT_TRUE(keyboard) << name;
                for (const auto& [modifiers, key] : answeredPresses(*keyboard)) {
                    ++keys;
                    const std::string press = makeKeySequence(modifiers, key).toString().toStdString();
                    for (const auto& [otherId, other] : entries) {
                        EXPECT_TRUE(other == entry || !registry.matchesKeybind(group.toStdString(),
                                                                               otherId.toStdString(), modifiers, key))
                            << name << " shares " << press << " with " << otherId.toStdString();
                    }
                    // A key of the window works over every panel: none of them may take it for its own.
                    if (group != "Global") continue;
                    for (const QString& panel : panels) {
                        for (const auto& [otherId, other] : registry.getAllShortcuts().at(panel)) {
                            EXPECT_FALSE(registry.matchesKeybind(panel.toStdString(), otherId.toStdString(),
                                                                 modifiers, key))
                                << name << " shares " << press << " with " << panel.toStdString() << "/"
                                << otherId.toStdString();
                        }
                    }
                }
            }
        }
        // The walk saw the default table at least: 145 bound keys, and 14 more presses with ignored modifiers held.
        EXPECT_GE(keys, 145 + 14);
    });
    EXPECT_EQ(status, 0);
}

TEST(Actions, EachDefaultKeyOfTheViewerThePlayerAndTheGraphDoesItsAction) {
    GuiApp program;
    QStringList dialogs;
    program.whenModal = [&](QWidget* dialog) {
        dialogs << QString::fromLatin1(dialog->metaObject()->className());
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        Window w(app.firstInstance());
        w.gui->activateWindow();
        QApplication::setActiveWindow(w.gui);
        ASSERT_TRUE(GuiApp::waitFor([&] { return w.gui->isActiveWindow(); }));
        // The table's own actions, group by group, each with a case.
        std::map<QString, std::set<QString>> cases;
        for (const KeyRow& row : keyRows()) cases[row.group].insert(row.id);
        for (const char* group : {"Viewer", "Player", "NodeGraph"}) expectACaseForEachBoundKey(group, cases[group]);
        for (const KeyRow& row : keyRows()) {
            const std::vector<Press> presses = defaultPresses(row.group, row.id);
            EXPECT_FALSE(presses.empty()) << "a check for " << row.group << "/" << row.id << ", which has no default key";
            for (const Press& press : presses) {
                const std::string name = std::string(row.group) + "/" + row.id + " by " + press.text +
                                         (row.pane == Pane::Graph ? " in the graph" : " in the viewer");
                w.reset();
                if (row.prepare) row.prepare(w);
                QWidget* target = row.pane == Pane::Viewer ? static_cast<QWidget*>(w.viewer()) : w.graph();
                if (!QApplication::focusWidget() || !target->isAncestorOf(QApplication::focusWidget())) {
                    target->setFocus();
                }
                GuiApp::settle();
                w.dialogs = dialogs;
                const State before = w.state();
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : target, press.key,
                                press.modifiers);
                const auto field = before.find(row.changes);
                ASSERT_NE(field, before.end()) << row.changes;
                // Renders and previews finish in their own threads: give them a moment.
                GuiApp::waitFor([&] {
                    w.dialogs = dialogs;
                    return w.state().at(row.changes) != field->second;
                }, 2000);
                w.dialogs = dialogs;
                const State after = w.state();
                EXPECT_NE(field->second, after.at(row.changes))
                    << name << " left " << row.changes << " at " << field->second;
                if (w.viewer()->getInternalNode()->getRenderEngine()->isDoingSequentialRender()) {
                    w.viewer()->abortRendering();
                }
            }
        }
    });
    EXPECT_EQ(status, 0);
}


/// The project saved by hand into the run's home, then changed, so that saving or reloading has work to do.
void savedThenChanged(Window& w) {
    const QString dir = QString::fromStdString(w.home) + "/";
    ASSERT_TRUE(w.app->getProject()->saveProject(dir, QStringLiteral("comp.oxp")));
    create(w.app, kPluginIdDot, "Changed");
}

/// Frames 11 to 14 rendered into the caches, then the time back at 10, so that a cleared cache holds less.
void cacheFrames(Window& w) {
    for (int frame = 11; frame <= 14; ++frame) {
        const std::uint64_t before = appPTR->getCachesTotalMemorySize();
        w.app->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
        GuiApp::waitFor([&] { return appPTR->getCachesTotalMemorySize() > before; }, 2000);
    }
    w.app->getTimeLine()->seekFrame(10, false, nullptr, eTimelineChangeReasonOtherSeek);
    GuiApp::settle();
}

void saved(Window& w) {
    const QString dir = QString::fromStdString(w.home) + "/";
    ASSERT_TRUE(w.app->getProject()->saveProject(dir, QStringLiteral("comp.oxp")));
}

/// A pane of the window that holds at least two tabs, entered last.
/// Moves the pointer to `pos` in `widget` and waits until the widget has been told that the pointer entered it.
bool pointerInto(QWidget* widget, QPoint pos) {
    QCursor::setPos(widget->mapToGlobal(pos));
    return GuiApp::waitFor([&] { return widget->underMouse(); }, 2000);
}

/// The pane commands act on the pane that the pointer entered last. The pointer goes there as a user's would, by way
/// of the menu bar, so that the pane hears of it after any entering that the last layout change left on its way.
void enterAPaneOfSeveralTabs(Window& w) {
    for (TabWidget* pane : w.gui->getPanes()) {
        if (pane->count() >= 2 && pane->isVisible()) {
            ASSERT_TRUE(pointerInto(w.gui->menuBar(), QPoint(2, 2)));
            ASSERT_TRUE(pointerInto(pane, QPoint(pane->width() / 2, pane->height() / 2)));
            ASSERT_EQ(w.gui->getLastEnteredTabWidget(), pane);
            return;
        }
    }
    FAIL() << "no pane with two tabs";
}

/// The commands of the window, by their action ID: the part of the state that each must change.
struct CommandRow {
    const char* id;
    const char* changes;
    std::function<void(Window&)> prepare = {};
};

const std::map<std::string, CommandRow>& commandRows() {
    static const std::map<std::string, CommandRow> rows = [] {
        const std::vector<CommandRow> list = {
            {"newProject", "instances"},
            {"openProject", "windows"},
            {"saveProject", "saved", savedThenChanged},
            {"saveAsProject", "windows"},
            {"saveAndIncr", "saved", savedThenChanged},
            {"reloadProject", "nodeObjects", saved},
            {"exportAsGroup", "windows"},
            {"preferences", "windows"},
            {"showAbout", "windows"},
            {"importLayout", "windows"},
            {"exportLayout", "windows"},
            {"restoreDefaultLayout", "layout",
             [](Window& w) {
                 enterAPaneOfSeveralTabs(w);
                 w.gui->onCloseTabTriggered();
             }},
            {"prevTab", "layout", enterAPaneOfSeveralTabs},
            {"nextTab", "layout", enterAPaneOfSeveralTabs},
            {"closeTab", "layout", enterAPaneOfSeveralTabs},
            {"projectSettings", "projectPanel",
             [](Window& w) { w.gui->getProjectGui()->getPanel()->setClosed(true); }},
            {"showErrorLog", "windows"},
            {"newViewer", "viewers"},
            {"fullScreen", "fullScreen"},
            {"clearDiskCache", "caches", cacheFrames},
            {"clearPlaybackCache", "caches", cacheFrames},
            {"clearNodeCache", "caches", cacheFrames},
            {"clearAllCaches", "caches", cacheFrames},
            {"clearPluginsCache", "pluginCache",
             [](Window&) {
                 QFile file(appPTR->getDiskCacheLocation() + "/OFXCache.xml");
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             }},
            {"renderSelect", "windows", [](Window& w) { select(w, {}); }},
            {"renderAll", "windows"},
            {"enableRenderStats", "renderStats"},
            {"showPaneFullScreen", "layout", [](Window& w) { w.graph()->setFocus(); }},
        };
        std::map<std::string, CommandRow> byId;
        for (const CommandRow& row : list) byId.emplace(row.id, row);
        for (int i = 1; i <= 10; ++i) {
            byId.emplace("connectViewerInput" + std::to_string(i),
                         CommandRow{"", "inputs", [](Window& w) { select(w, {"A"}); }});
            byId.emplace("connectViewerBInput" + std::to_string(i),
                         CommandRow{"", "inputs", [](Window& w) { select(w, {"A"}); }});
        }
        return byId;
    }();
    return rows;
}

/// Runs `body` in a window whose dialogs are noted and closed with Escape; a file dialog is given `file` to open, or
/// `saveAs` to save to, when the caller named one. The window's web addresses are caught.
void inWindow(const std::function<void(Window&)>& body, const QString& file = {}, const QString& saveAs = {}) {
    GuiApp program;
    UrlCatcher browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "openUrl");
    QStringList dialogs;
    program.whenModal = [&](QWidget* dialog) {
        dialogs << QString::fromLatin1(dialog->metaObject()->className());
        auto* files = qobject_cast<SequenceFileDialog*>(dialog);
        const QString answer = files && files->windowTitle().startsWith("Save") ? saveAs : file;
        if (files && !answer.isEmpty()) {
            files->selectionLineEdit()->setText(answer);
            files->acceptButton()->click();
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    };
    const int status = program.run({}, [&](GuiApp& app) {
        Window w(app.firstInstance());
        w.home = program.home().path();
        w.gui->activateWindow();
        QApplication::setActiveWindow(w.gui);
        ASSERT_TRUE(GuiApp::waitFor([&] { return w.gui->isActiveWindow(); }));
        w.refresh = [&] {
            w.dialogs = dialogs;
            w.urls = browser.urls;
        };
        body(w);
    });
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(status, 0);
}

/// Prepares the row, runs `act` and checks that the row's part of the state moved.
void check(Window& w, const std::string& name, const CommandRow& row, const std::function<void()>& act) {
    w.reset();
    // A row that closed the tab of the graph or of the viewer (which renders only while shown) leaves the default
    // layout to the next.
    if (!w.graph()->isVisible() || !w.viewer()->isVisible()) w.gui->restoreDefaultLayout();
    // A window that a row opened took the activation; the keys go to the main window again.
    QApplication::setActiveWindow(w.gui);
    w.graph()->setFocus();
    if (row.prepare) row.prepare(w);
    GuiApp::settle();
    w.refresh();
    const State before = w.state();
    act();
    ASSERT_TRUE(before.count(row.changes)) << row.changes;
    // Some commands finish in the event loop (a queued connection, a render): give them a moment.
    GuiApp::waitFor([&] {
        w.refresh();
        return w.state().at(row.changes) != before.at(row.changes);
    }, 2000);
    w.refresh();
    const State after = w.state();
    EXPECT_NE(before.at(row.changes), after.at(row.changes))
        << name << " left " << row.changes << " at " << before.at(row.changes);
    if (w.gui->isFullScreen()) w.gui->toggleFullScreen();
}

TEST(Actions, EachDefaultKeyOfTheWindowDoesItsCommand) {
    inWindow([](Window& w) {
        for (const auto& [id, entry] : ShortcutRegistry::current()->getAllShortcuts().at("Global")) {
            const std::vector<Press> presses = defaultPresses("Global", id);
            // Both end the window; they have a test of their own.
            if (presses.empty() || id == "quit" || id == "closeProject") continue;
            const auto row = commandRows().find(id.toStdString());
            EXPECT_NE(row, commandRows().end()) << "no check for the key of Global/" << id.toStdString();
            if (row == commandRows().end()) continue;
            for (const Press& press : presses) {
                check(w, "the key " + press.text + " of " + id.toStdString(), row->second,
                      [&] { QTest::keyClick(w.graph(), press.key, press.modifiers); });
            }
        }
    });
}

void menuActions(QWidget* menu, std::vector<QAction*>* out) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible()) continue;
        if (action->menu()) {
            menuActions(action->menu(), out);
        } else {
            out->push_back(action);
        }
    }
}

TEST(Actions, EachEntryOfTheMenuBarDoesItsCommand) {
    inWindow([](Window& w) {
        std::vector<QAction*> actions;
        menuActions(w.gui->menuBar(), &actions);
        int checked = 0, help = 0;
        std::set<std::string> commands;
        for (QAction* action : actions) {
            const std::string text = action->text().toStdString();
            if (action == w.gui->getCurrentUndoAction() || action == w.gui->getCurrentRedoAction()) continue;
            // Quitting and closing end the window, and the about window answers only a click of its own: each has a
            // test of its own.
            if (action->objectName() == "quit" || action->objectName() == "closeProject" ||
                action->objectName() == "showAbout") {
                continue;
            }
            CommandRow row{"", "urls"};
            if (const auto found = commandRows().find(action->objectName().toStdString()); found != commandRows().end()) {
                row = found->second;
                commands.insert(found->first);
            } else {
                ++help;
                ASSERT_TRUE(QStringList({"Documentation", "Website", "Forum", "Issues"}).contains(action->text()))
                    << "no check for the menu entry " << text;
            }
            QPointer<QAction> guard(action);
            check(w, "the menu entry " + text, row, [&] {
                if (guard) guard->trigger();
            });
            ++checked;
        }
        // The four help entries, and each command once.
        EXPECT_EQ(help, 4);
        EXPECT_EQ(checked, help + int(commands.size()));
    });
}

/// Runs `open`, which shows a menu and returns when its loop ends, and walks down `depth` menus one level after the
/// other with the keys a user would press, taking at each level the entry that `entryAt` finds in the open menu
/// (Right into a sub-menu, Return on the last). True once the last entry is picked; `shown` tells whether any menu
/// showed at all. A walk lost on the way closes what is open after 5 s, and `open` returns.
bool walkMenus(const std::function<void()>& open, size_t depth,
               const std::function<QAction*(QMenu*, size_t)>& entryAt, bool* shown) {
    size_t level = 0;
    bool done = false;
    QTimer step;
    const WaitClock clock;
    QObject::connect(&step, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (clock.elapsedMs() > 5000) {
            if (popup) popup->close();
            step.stop();
            return;
        }
        if (!popup) return;
        *shown = true;
        QAction* entry = entryAt(popup, level);
        if (!entry) return;
        popup->setActiveAction(entry);
        if (level + 1 < depth) {
            QTest::keyClick(popup, Qt::Key_Right);
            ++level;
        } else {
            QTest::keyClick(popup, Qt::Key_Return);
            done = true;
            step.stop();
        }
    });
    step.start(10);
    open();
    step.stop();
    return done;
}

/// Opens the menu of `button` with one click and picks `path` in it, one sub-menu after the other: false when a menu
/// along the path never showed. The click waits until no menu of the window is open any more and the button is up
/// again, so that it opens a menu rather than ending one: a menu that does not open then is a fault.
bool pickThroughMenus(QToolButton* button, const std::vector<QAction*>& path) {
    const bool settled = GuiApp::waitFor([&] {
        return !QApplication::activePopupWidget() && !button->menu()->isVisible() && !button->isDown();
    }, 3000);
    EXPECT_TRUE(settled) << "a menu was still open before the click on " << button->objectName().toStdString();
    // Without a window manager nothing gives the window the focus back once a dialog that had it closes, and a
    // menu opened then closes as soon as it grabs the keyboard: the window is made active first, as a user's
    // window manager would.
    QWidget* window = button->window();
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        // Qt's wait in short steps, within a limit that leaves out the time in which the process was held up.
        EXPECT_TRUE(GuiApp::waitFor([&] { return QTest::qWaitForWindowActive(window, 100); }, 5000))
            << "the window did not become active";
    }
    bool shown = false;
    const bool done = walkMenus([&] { QTest::mouseClick(button, Qt::LeftButton); }, path.size(),
                                [&](QMenu* popup, size_t level) {
                                    return popup->actions().contains(path[level]) ? path[level] : nullptr;
                                },
                                &shown);
    EXPECT_TRUE(shown) << "the click on " << button->objectName().toStdString() << " opened no menu";
    return done;
}

/// Every entry of a plug-in menu, with the menus that lead to it.
void menuEntries(QMenu* menu, std::vector<QAction*> path, std::vector<std::vector<QAction*>>* out) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        path.push_back(action);
        if (action->menu()) {
            menuEntries(action->menu(), path, out);
        } else {
            out->push_back(path);
        }
        path.pop_back();
    }
}

TEST(Actions, EachEntryOfTheLeftToolBarsPlugInMenusCreatesItsNode) {
    // A reader asks for its image, a writer for its file name.
    const TempDir folder;
    const QString image = QString::fromStdString(folder.file("plate.png"));
    QImage plate(16, 16, QImage::Format_RGB32);
    plate.fill(Qt::darkCyan);
    ASSERT_TRUE(plate.save(image));
    inWindow([](Window& w) {
        std::map<QAction*, QString> plugInOf;
        for (ToolButton* tool : w.gui->getToolButtons()) {
            if (!tool->hasChildren() && tool->getAction()) plugInOf[tool->getAction()] = tool->getID();
        }
        std::vector<QToolButton*> buttons;
        for (QToolButton* button : w.gui->findChildren<QToolButton*>()) {
            if (QString(button->metaObject()->className()) == "Ombrix::AutoRaiseToolButton") buttons.push_back(button);
        }
        // One button for each top-level group, in the tool bar's order.
        const std::list<ToolButton*> groups = w.gui->getToolButtonsOrdered();
        ASSERT_EQ(buttons.size(), groups.size());
        auto group = groups.begin();
        for (QToolButton* button : buttons) {
            EXPECT_EQ(button->menu(), (*group)->getMenu()) << (*group)->getLabel().toStdString();
            EXPECT_TRUE(button->isVisible()) << (*group)->getLabel().toStdString();
            ++group;
        }
        int checked = 0;
        for (QToolButton* button : buttons) {
            std::vector<std::vector<QAction*>> entries;
            menuEntries(button->menu(), {}, &entries);
            EXPECT_FALSE(entries.empty()) << button->toolTip().toStdString();
            for (const std::vector<QAction*>& path : entries) {
                QString where = button->objectName();
                for (QAction* action : path) where += " / " + action->text();
                const auto plugIn = plugInOf.find(path.back());
                ASSERT_NE(plugIn, plugInOf.end()) << where.toStdString() << " is no plug-in's entry";
                w.reset();
                std::set<NodeGui*> before;
                for (const NodeGuiPtr& item : w.graph()->getAllActiveNodes()) before.insert(item.get());
                EXPECT_TRUE(pickThroughMenus(button, path)) << where.toStdString();
                int made = 0;
                GuiApp::waitFor([&] {
                    made = 0;
                    for (const NodeGuiPtr& item : w.graph()->getAllActiveNodes()) {
                        if (!before.count(item.get()) &&
                            QString::fromStdString(item->getNode()->getPluginID()) == plugIn->second) {
                            ++made;
                        }
                    }
                    return made > 0;
                }, 3000);
                EXPECT_EQ(made, 1) << where.toStdString() << " made " << made << " nodes of "
                                   << plugIn->second.toStdString();
                ++checked;
            }
        }
        // Every plug-in's entry is in one of the menus.
        EXPECT_EQ(checked, int(plugInOf.size()));
    }, image, QString::fromStdString(folder.file("render.####.png")));
}

/// Opens a context menu with `open` and picks the entry at the end of `path`, the texts of the entries from the top
/// menu down: false when an entry along the path never showed.
bool pickInContextMenu(const std::function<void()>& open, const QStringList& path) {
    bool shown = false;
    return walkMenus(open, size_t(path.size()), [&](QMenu* popup, size_t level) {
        QAction* entry = nullptr;
        for (QAction* action : popup->actions()) {
            if (action->text() == path[int(level)]) entry = action;
        }
        return entry;
    }, &shown);
}

/// Every entry of the context menu that `open` shows, as the texts from the top menu down, leaving out the sub-menus
/// in `skip`; the menu is closed once read.
std::set<QStringList> contextMenuEntries(const std::function<void()>& open, const std::set<QMenu*>& skip) {
    std::set<QStringList> entries;
    std::function<void(QMenu*, const QStringList&)> read = [&](QMenu* menu, const QStringList& path) {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible()) continue;
            if (action->menu()) {
                if (!skip.count(action->menu())) read(action->menu(), path + QStringList{action->text()});
            } else {
                entries.insert(path + QStringList{action->text()});
            }
        }
    };
    QTimer step;
    const WaitClock clock;
    QObject::connect(&step, &QTimer::timeout, [&] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (popup) read(popup, {});
        if (popup) popup->close();
        if (popup || clock.elapsedMs() > 5000) step.stop();
    });
    step.start(10);
    open();
    step.stop();
    return entries;
}

struct MenuRow {
    QStringList path;
    const char* changes;
    std::function<void(Window&)> prepare = {};
};

TEST(Actions, EachEntryOfTheGraphsAndTheViewersContextMenusDoesItsCommand) {
    const std::vector<MenuRow> graphRows = {
        {{"Find"}, "windows"},
        {{"Edit", "Copy Nodes"}, "clipboard", [](Window&) { QApplication::clipboard()->clear(); }},
        {{"Edit", "Cut Nodes"}, "nodes"},
        {{"Edit", "Paste Nodes"}, "nodes", [](Window& w) { w.graph()->copySelectedNodes(); }},
        {{"Edit", "Remove Nodes"}, "nodes"},
        {{"Edit", "Rename Node"}, "windows"},
        {{"Edit", "Duplicate Nodes"}, "nodes"},
        {{"Edit", "Clone Nodes"}, "clones"},
        {{"Edit", "De-clone Nodes"}, "clones", aCloneSelected},
        {{"Edit", "Extract Node"}, "inputs"},
        {{"Edit", "Switch Inputs 1 and 2"}, "inputs"},
        {{"Edit", "Disable Nodes"}, "disabled"},
        {{"Edit", "Group from Selection"}, "nodes"},
        {{"Edit", "Expand Group"}, "nodes", aGroupSelected},
        {{"Diplay Cache Memory Consumption"}, "graphTexts"},
        {{"Toggle Preview Images"}, "previews"},
        {{"Open Node Settings Panel"}, "panels"},
        {{"Auto-Hide Optional Inputs"}, "links"},
        {{"Hide inputs"}, "hiddenInputs"},
        {{"Show Expressions Links"}, "links"},
        {{"Toggle Auto Previews"}, "previews"},
        {{"Toggle Auto Turbo"}, "turbo"},
        {{"Refresh Preview Images"}, "previewImages", aPreviewShown},
        {{"Center on All Nodes"}, "graphView", [](Window& w) { w.graph()->centerOn(5000, 5000); }},
        {{"Image", "Constant"}, "nodes"},
    };
    const std::vector<MenuRow> viewerRows = {
        {{"Toggle Wipe"}, "wipe"},
        {{"Center Wipe on Mouse"}, "wipe"},
        {{"Previous Layer"}, "layer"},
        {{"Next Layer"}, "layer"},
        {{"Switch Input A and B"}, "viewerInputs"},
        {{"Show/Hide", "Show/Hide Player"}, "toolbars"},
        {{"Show/Hide", "Show/Hide Timeline"}, "toolbars"},
        {{"Show/Hide", "Show/Hide Info Bar"}, "toolbars"},
        {{"Show/Hide", "Show/Hide Left Toolbar"}, "toolbars"},
        {{"Show/Hide", "Show/Hide Right Toolbar"}, "toolbars"},
        {{"Show/Hide", "Show/Hide Top Toolbar"}, "toolbars"},
        {{"Show/Hide", "Hide All"}, "toolbars", [](Window& w) { w.viewer()->showAllToolbars(); }},
        {{"Show/Hide", "Show All"}, "toolbars", [](Window& w) { w.viewer()->hideAllToolbars(); }},
        {{"Show/Hide Overlays"}, "overlays"},
    };
    inWindow([&](Window& w) {
        int checked = 0;
        const auto run = [&](const MenuRow& row, bool inGraph) {
            const std::string name = (inGraph ? "the graph's entry " : "the viewer's entry ") +
                                     row.path.join(" / ").toStdString();
            CommandRow command{"", row.changes, row.prepare};
            check(w, name, command, [&] {
                QWidget* area = inGraph ? w.graph()->viewport() : static_cast<QWidget*>(w.viewer()->getViewer());
                // Clear of the nodes, which have menus of their own, and of the viewer's image.
                const QPoint at(area->width() - 30, 30);
                EXPECT_TRUE(pickInContextMenu([&] { QTest::mouseClick(area, Qt::RightButton, {}, at); }, row.path))
                    << name;
            });
            ++checked;
        };
        for (const MenuRow& row : graphRows) run(row, true);
        for (const MenuRow& row : viewerRows) run(row, false);
        EXPECT_EQ(checked, int(graphRows.size() + viewerRows.size()));

        // Every entry that the menus show with one node selected has a row, so that an entry added to a menu cannot
        // go unchecked. The tool bar's plug-in groups, which the graph's menu lists too, have a test of their own.
        std::set<QMenu*> plugInMenus;
        for (ToolButton* button : w.gui->getToolButtonsOrdered()) plugInMenus.insert(button->getMenu());
        const auto expectARowForEachEntry = [&](const std::vector<MenuRow>& rows, bool inGraph) {
            w.reset();
            if (!w.graph()->isVisible() || !w.viewer()->isVisible()) w.gui->restoreDefaultLayout();
            QApplication::setActiveWindow(w.gui);
            GuiApp::settle();
            QWidget* area = inGraph ? w.graph()->viewport() : static_cast<QWidget*>(w.viewer()->getViewer());
            const std::set<QStringList> entries = contextMenuEntries(
                [&] { QTest::mouseClick(area, Qt::RightButton, {}, QPoint(area->width() - 30, 30)); }, plugInMenus);
            const char* menu = inGraph ? "graph" : "viewer";
            EXPECT_GE(entries.size(), rows.size() - (inGraph ? 1 : 0)) << "the " << menu << "'s menu did not show";
            std::set<QStringList> listed;
            for (const MenuRow& row : rows) listed.insert(row.path);
            for (const QStringList& entry : entries) {
                EXPECT_TRUE(listed.count(entry))
                    << "no check for the " << menu << "'s entry " << entry.join(" / ").toStdString();
            }
        };
        expectARowForEachEntry(graphRows, true);
        expectARowForEachEntry(viewerRows, false);
    });
}

/// A key of an editor and the part of the editor's state that it must change.
struct EditorKeyRow {
    const char* id;
    const char* changes;
    std::function<void()> prepare = {};
    /// What the changed part must read after the key, when the row says.
    std::string becomes = {};
};

/// The interpolations of the three keys of an editor's curve, all of one type.
std::string threeKeysOf(KeyframeTypeEnum type) { return join(int(type), int(type), int(type)); }

/// Presses each default binding of each row with `target` focused, after `reset` and the row's own preparation, and
/// checks that the row's part of `state` moved. Every bound key of the group has a row.
void pressEditorKeys(const char* group, QWidget* target, const std::vector<EditorKeyRow>& rows,
                     const std::function<void()>& reset, const std::function<State()>& state) {
    std::set<QString> cases;
    for (const EditorKeyRow& row : rows) cases.insert(QString::fromLatin1(row.id));
    expectACaseForEachBoundKey(group, cases);
    for (const EditorKeyRow& row : rows) {
        for (const Press& press : defaultPresses(group, row.id)) {
            const std::string name = std::string(group) + "/" + row.id + " by " + press.text;
            reset();
            if (row.prepare) row.prepare();
            target->setFocus();
            GuiApp::settle();
            ASSERT_EQ(QApplication::focusWidget(), target) << name;
            const State before = state();
            ASSERT_TRUE(before.count(row.changes)) << row.changes;
            QTest::keyClick(target, press.key, press.modifiers);
            GuiApp::waitFor([&] { return state().at(row.changes) != before.at(row.changes); }, 1000);
            EXPECT_NE(before.at(row.changes), state().at(row.changes))
                << name << " left " << row.changes << " at " << before.at(row.changes);
            if (!row.becomes.empty()) {
                EXPECT_EQ(state().at(row.changes), row.becomes) << name;
            }
        }
    }
}

TEST(Actions, EachDefaultKeyOfTheCurveEditorDoesItsAction) {
    inWindow([](Window& w) {
        const NodePtr merge = create(w.app, kPluginIdOfxMerge, "M");
        ASSERT_TRUE(merge);
        const auto mix = std::dynamic_pointer_cast<KnobDouble>(merge->getKnobByName("mix"));
        ASSERT_TRUE(mix);
        mix->setValueAtTime(10, 0.2, ViewSpec::all(), 0);
        itemOf(merge)->setVisibleSettingsPanel(true);
        CurveEditor* editor = curveEditorOf(w.gui);
        ASSERT_TRUE(editor && editor->getParentPane());
        editor->getParentPane()->setCurrentWidget(editor);
        CurveWidget* view = editor->getCurveWidget();
        ASSERT_TRUE(GuiApp::waitFor([&] { return view->isVisible() && view->width() > 100; }));
        const QList<QTreeWidgetItem*> found = editor->getTreeWidget()->findItems(
            QString::fromStdString(mix->getLabel()), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty());
        editor->getTreeWidget()->clearSelection();
        found.front()->setSelected(true);
        std::vector<CurveGuiPtr> visible;
        view->getVisibleCurves(&visible);
        ASSERT_EQ(visible.size(), 1u);
        const CurveGuiPtr curve = visible.front();

        // Keys at 10, 30 and 40, constant, all selected, the curve selected; the view far away from them and the
        // editor's clipboard empty.
        const auto reset = [&] {
            mix->removeAnimation(ViewSpec::all(), 0);
            mix->setValueAtTime(10, 0.2, ViewSpec::all(), 0);
            mix->setValueAtTime(30, 0.8, ViewSpec::all(), 0);
            mix->setValueAtTime(40, 0.5, ViewSpec::all(), 0);
            curve->setSelected(true);
            editor->setSelectedCurve(curve);
            view->selectAllKeyFrames();
            view->constantInterpForSelectedKeyFrames();
            view->setProjection(5000, 5000, 1, 1);
            view->priv().keyClipboard.clear();
        };
        const auto state = [&] {
            State s;
            std::ostringstream keys;
            for (const KeyFrame& k : curve->getInternalCurve()->getKeyFrames_mt_safe()) {
                keys << k.getTime() << ' ' << k.getValue() << ' ' << k.getLeftDerivative() << ' '
                     << k.getRightDerivative() << ' ' << int(k.getInterpolation()) << " | ";
            }
            s["keys"] = keys.str();
            std::string types;
            for (const KeyFrame& k : curve->getInternalCurve()->getKeyFrames_mt_safe()) types += join(int(k.getInterpolation()));
            s["interpolation"] = types;
            size_t selected = 0;
            for (const auto& entry : view->getSelectedKeyFrames()) selected += entry.second.size();
            s["selection"] = join(selected);
            double left = 0, bottom = 0, zoom = 0, aspect = 0;
            view->getProjection(&left, &bottom, &zoom, &aspect);
            s["view"] = join(left, bottom, zoom, aspect);
            s["clipboard"] = join(view->priv().keyClipboard.size());
            return s;
        };
        const std::vector<EditorKeyRow> rows = {
            {"remove", "keys"},
            {"constant", "interpolation", [&] { view->linearInterpForSelectedKeyFrames(); },
             threeKeysOf(eKeyframeTypeConstant)},
            {"smooth", "interpolation", {}, threeKeysOf(eKeyframeTypeSmooth)},
            {"linear", "interpolation", {}, threeKeysOf(eKeyframeTypeLinear)},
            {"catmullrom", "interpolation", {}, threeKeysOf(eKeyframeTypeCatmullRom)},
            {"cubic", "interpolation", {}, threeKeysOf(eKeyframeTypeCubic)},
            {"horiz", "interpolation", {}, threeKeysOf(eKeyframeTypeHorizontal)},
            {"break", "interpolation", {}, threeKeysOf(eKeyframeTypeBroken)},
            {"selectAll", "selection", [&] { view->setSelectedKeys({}); }},
            {"frameAll", "view"},
            {"center", "view"},
            {"copy", "clipboard"},
            // The selected keys copied, then deleted: pasting brings them back.
            {"paste", "keys",
             [&] {
                 view->copySelectedKeyFramesToClipBoard();
                 view->deleteSelectedKeyFrames();
             }},
        };
        pressEditorKeys("CurveEditor", view, rows, reset, state);
    });
}

TEST(Actions, EachDefaultKeyOfTheScriptEditorDoesItsAction) {
    inWindow([](Window& w) {
        ScriptEditor* editor = w.gui->getScriptEditor();
        ASSERT_TRUE(editor);
        w.gui->ensureScriptEditorVisible();
        QWidget* input = editor->getInputEditor();
        ASSERT_TRUE(GuiApp::waitFor([&] { return input->isVisible(); }));
        const auto reset = [&] {
            editor->getHistory()->clear();
            editor->onClearOutputClicked();
            editor->setInputScript(QString());
        };
        const auto state = [&] {
            return State{{"input", editor->getInputScript().toStdString()},
                         {"output", editor->getOutput().toStdString()}};
        };
        // Two scripts run, then a draft typed: stepping back shows the last script run.
        const auto twoScriptsRun = [&] {
            editor->setInputScript(QStringLiteral("first = 1"));
            editor->onExecScriptClicked();
            editor->setInputScript(QStringLiteral("second = 2"));
            editor->onExecScriptClicked();
            editor->setInputScript(QStringLiteral("draft"));
        };
        const std::vector<EditorKeyRow> rows = {
            {"execScript", "output", [&] { editor->setInputScript(QStringLiteral("print(6 * 7)")); }},
            {"clearOutput", "output", [&] { editor->appendToScriptEditor(QStringLiteral("earlier output")); }},
            {"prevScript", "input", twoScriptsRun},
            // Back at the first script with the second one ahead: stepping forward shows the second.
            {"nextScript", "input",
             [&] {
                 twoScriptsRun();
                 editor->onUndoClicked();
                 editor->onUndoClicked();
                 editor->onRedoClicked();
             }},
        };
        pressEditorKeys("ScriptEditor", input, rows, reset, state);
    });
}

TEST(Actions, EachDefaultKeyOfTheDopeSheetDoesItsAction) {
    inWindow([](Window& w) {
        const NodePtr merge = create(w.app, kPluginIdOfxMerge, "M");
        ASSERT_TRUE(merge);
        const auto mix = std::dynamic_pointer_cast<KnobDouble>(merge->getKnobByName("mix"));
        ASSERT_TRUE(mix);
        mix->setValueAtTime(10, 0.2, ViewSpec::all(), 0);
        DopeSheetEditor* editor = w.gui->getDopeSheetEditor();
        ASSERT_TRUE(editor && editor->getParentPane());
        editor->getParentPane()->setCurrentWidget(editor);
        itemOf(merge)->setVisibleSettingsPanel(true);
        DopeSheetView* view = editor->getDopesheetView();
        DopeSheetSelectionModel* selection = editor->getModel()->getSelectionModel();
        ASSERT_TRUE(GuiApp::waitFor([&] { return view->isVisible() && view->width() > 100; }));
        const CurvePtr curve = mix->getCurve(ViewSpec(0), 0);
        ASSERT_TRUE(curve);

        // Keys at 10, 30 and 40, constant and all selected, the time at 60 and the view far away from them.
        const auto reset = [&] {
            mix->removeAnimation(ViewSpec::all(), 0);
            mix->setValueAtTime(10, 0.2, ViewSpec::all(), 0);
            mix->setValueAtTime(30, 0.8, ViewSpec::all(), 0);
            mix->setValueAtTime(40, 0.5, ViewSpec::all(), 0);
            QApplication::processEvents();
            view->onSelectedAllTriggered();
            view->constantInterpSelectedKeyframes();
            w.app->getTimeLine()->seekFrame(60, false, nullptr, eTimelineChangeReasonOtherSeek);
            view->centerOn(5000, 5100);
        };
        const auto state = [&] {
            std::ostringstream keys;
            for (const KeyFrame& k : curve->getKeyFrames_mt_safe()) {
                keys << k.getTime() << ' ' << k.getValue() << ' ' << k.getLeftDerivative() << ' '
                     << k.getRightDerivative() << ' ' << int(k.getInterpolation()) << " | ";
            }
            const std::pair<double, double> seen = view->getVisibleRange();
            std::string types;
            for (const KeyFrame& k : curve->getKeyFrames_mt_safe()) types += join(int(k.getInterpolation()));
            return State{{"keys", keys.str()},
                         {"interpolation", types},
                         {"selection", join(selection->getSelectedKeyframesCount())},
                         {"view", join(seen.first, seen.second)},
                         {"clipboard", join(editor->getModel()->getKeyClipboard().size())}};
        };
        // The selected keys copied, then given other values: a paste puts the copied ones back where they were, or
        // after the time, on the parameter's row selected on the left.
        const auto copiedThenChanged = [&] {
            view->copySelectedKeyframes();
            for (const double time : {10., 30., 40.}) mix->setValueAtTime(time, 0.9, ViewSpec::all(), 0);
            const DSNodePtr row = editor->getModel()->findDSNode(merge.get());
            ASSERT_TRUE(row);
            bool found = false;
            for (const auto& [item, knob] : row->getItemKnobMap()) {
                if (knob->getInternalKnob() == mix && knob->getDimension() == 0) {
                    editor->getHierarchyView()->clearSelection();
                    item->setSelected(true);
                    found = true;
                }
            }
            ASSERT_TRUE(found) << "no row of the mix";
        };
        const std::vector<EditorKeyRow> rows = {
            {"deleteKeys", "keys"},
            {"frameonselection", "view"},
            {"selectall", "selection", [&] { selection->clearKeyframeSelection(); }},
            {"constant", "interpolation", [&] { view->linearInterpSelectedKeyframes(); },
             threeKeysOf(eKeyframeTypeConstant)},
            {"smooth", "interpolation", {}, threeKeysOf(eKeyframeTypeSmooth)},
            {"linear", "interpolation", {}, threeKeysOf(eKeyframeTypeLinear)},
            {"catmullrom", "interpolation", {}, threeKeysOf(eKeyframeTypeCatmullRom)},
            {"cubic", "interpolation", {}, threeKeysOf(eKeyframeTypeCubic)},
            {"horiz", "interpolation", {}, threeKeysOf(eKeyframeTypeHorizontal)},
            {"break", "interpolation", {}, threeKeysOf(eKeyframeTypeBroken)},
            // Before any paste row, so that the clipboard is still empty.
            {"copyselectedkeyframes", "clipboard"},
            {"pastekeyframes", "keys", copiedThenChanged},
            {"pastekeyframesAbs", "keys", copiedThenChanged},
        };
        pressEditorKeys("DopeSheetEditor", view, rows, reset, state);
    });
}

TEST(Actions, EachMouseBindingOfTheViewerPicksTheColourUnderThePointer) {
    inWindow([](Window& w) {
        // No picker runs and the info bars show no colour before each pick, so that the picked one is new.
        const auto noColour = [](Window& win) {
            // The pointer away from the image too, so that it shows no colour under the pointer meanwhile.
            QCursor::setPos(win.graph()->mapToGlobal(QPoint(5, 5)));
            GuiApp::waitFor([&] { return win.viewer()->getViewer()->displayingImage(); }, 3000);
            win.viewer()->getViewer()->state().pickerState = ePickerStateInactive;
            for (InfoViewerWidget* info : win.viewer()->findChildren<InfoViewerWidget*>()) info->setColorValid(false);
        };
        struct MouseRow {
            const char* id;
            /// The picker's kind shows a rectangle pick; a point pick shows its colour in the info bars.
            const char* changes;
            bool drag;
            PointerStateEnum whilePressed;
        };
        const std::vector<MouseRow> rows = {
            {"pick", "picked", false, ePointerStatePickingPoint},
            // Not in the default table: the viewer answers to it once a binding is registered.
            {"pickInput", "picked", false, ePointerStatePickingInput},
            // A drag moves over the image, which shows the colour under the pointer anyway: the picker's kind tells.
            {"rectanglePick", "pickerKind", true, ePointerStatePickingRectangle},
        };
        ShortcutRegistry* registry = ShortcutRegistry::current();
        EXPECT_EQ(registry->find("Viewer", "pickInput"), nullptr);
        registry->addMouseShortcut("Viewer", "pickInput", "Pick a Colour on the Input",
                                   Qt::ControlModifier | Qt::AltModifier, Qt::LeftButton);
        // Every mouse entry of the program has a row.
        for (const auto& [group, entries] : registry->getAllShortcuts()) {
            for (const auto& [id, entry] : entries) {
                if (!dynamic_cast<MouseAction*>(entry)) continue;
                EXPECT_TRUE(group == "Viewer" && std::any_of(rows.begin(), rows.end(), [&](const MouseRow& row) {
                                return id == row.id;
                            }))
                    << "no check for the mouse binding " << group.toStdString() << "/" << id.toStdString();
            }
        }
        for (const MouseRow& row : rows) {
            const auto* entry = dynamic_cast<MouseAction*>(registry->find("Viewer", row.id));
            ASSERT_TRUE(entry && !entry->defaultModifiers.empty()) << row.id;
            for (const Qt::KeyboardModifiers modifiers : entry->defaultModifiers) {
                const std::string name = std::string("the mouse binding ") + row.id + " with " +
                                         makeKeySequence(modifiers, 0).toString().toStdString();
                PointerStateEnum pressed = ePointerStateIdle;
                check(w, name, CommandRow{"", row.changes, noColour}, [&] {
                    ViewerGL* gl = w.viewer()->getViewer();
                    const QPoint centre = gl->rect().center();
                    const QPoint end = row.drag ? centre + QPoint(40, 30) : centre;
                    QTest::mousePress(gl, entry->button, modifiers, centre);
                    pressed = gl->state().pointerState;
                    if (row.drag) QTest::mouseMove(gl, end);
                    QTest::mouseRelease(gl, entry->button, modifiers, end);
                });
                EXPECT_EQ(int(pressed), int(row.whilePressed)) << name;
            }
        }
    });
}

TEST(Actions, TheQuitAndCloseProjectKeysAndEntriesEndTheWindow) {
    for (const char* id : {"quit", "closeProject"}) {
        // The menu entry first, then each default binding in turn; the program tells how many there are.
        std::size_t bindings = 1;
        for (std::size_t way = 0; way <= bindings; ++way) {
            GuiApp program;
            std::string name = std::string(id) + " by its menu entry";
            const int status = program.run({}, [&](GuiApp& app) {
                Gui* gui = app.firstInstance()->getGui();
                gui->activateWindow();
                QApplication::setActiveWindow(gui);
                ASSERT_TRUE(GuiApp::waitFor([&] { return gui->isActiveWindow(); }));
                const std::vector<Press> presses = defaultPresses("Global", id);
                bindings = presses.size();
                if (way == 0) {
                    QAction* action = gui->findChild<QAction*>(QString::fromLatin1(id));
                    ASSERT_TRUE(action) << id;
                    action->trigger();
                } else {
                    ASSERT_LT(way - 1, presses.size()) << id << " has no default key";
                    const Press& press = presses[way - 1];
                    name = std::string(id) + " by " + press.text;
                    gui->getNodeGraph()->setFocus();
                    QTest::keyClick(gui->getNodeGraph(), press.key, press.modifiers);
                }
                EXPECT_TRUE(GuiApp::waitFor([&] { return app.windows().empty(); })) << name;
            });
            EXPECT_EQ(status, 0) << name;
        }
    }
}



}  // namespace
}  // namespace Ombrix::Test

#include "ActionsTest.moc"
