/*
 * Runs one engine for the whole test program and gives each test its own window, scene and graph
 * over the engine's project. The engine's callbacks land in the classes of the anonymous
 * namespace: they build and place node items, record dialogs and hand out canned answers. Those
 * answers and records live in static fixture members, because the engine creates its instance
 * itself and cannot reach the current test object. Setup resets them, and teardown empties the
 * project so that the next test starts from nothing. The input helpers send synthetic Qt events
 * straight to the graph, so a handler has finished when the helper returns.
 */
#include "tests/gui/nodegraph/GraphFixture.h"

#include <QCursor>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "engine/app/PluginIds.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/project/Project.h"
#include "engine/serialization/NodeSerialization.h"
#include "gui/nodegraph/BackdropGui.h"
#include "gui/shortcuts/DefaultShortcuts.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/window/Gui.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {

namespace {

/// The graphs of group nodes, as the main window opens one for each group. A group destroyed for good deletes its
/// own graph, so a graph is only watched here; its scene is the fixture's.
std::list<std::pair<QPointer<NodeGraph>, std::unique_ptr<QGraphicsScene>>>& groupGraphs() {
    // The watching pointer turns null when its graph is deleted elsewhere, while the entry keeps
    // owning the scene; users of the list must test the pointer before calling through it.
    static std::list<std::pair<QPointer<NodeGraph>, std::unique_ptr<QGraphicsScene>>> graphs;
    return graphs;
}

class BlurEffect : public GainEffect {
public:
    explicit BlurEffect(const NodePtr& node) : GainEffect(node, "Blur") {}
    void getPluginGrouping(std::list<std::string>* grouping) const override { grouping->push_back("Filter"); }
};

class MergeEffect : public GainEffect {
public:
    explicit MergeEffect(const NodePtr& node) : GainEffect(node, "Merge", 2) {}
    // Input 0 is B and input 1 is A, so tests look inputs up by label rather than assume that A
    // comes first.
    std::string getInputLabel(int inputNb) const override { return inputNb == 0 ? "B" : "A"; }
};

/// Stands for the bundled merge plug-in, which the graph's merge hint creates.
class MergePluginEffect : public MergeEffect {
public:
    explicit MergePluginEffect(const NodePtr& node) : MergeEffect(node) {}
    std::string getPluginID() const override { return kPluginIdOfxMerge; }
    std::string getPluginLabel() const override { return "Merge"; }
};

/// An output node that passes its image on, as a writer does.
class OutputGainEffect : public GainEffect {
public:
    explicit OutputGainEffect(const NodePtr& node) : GainEffect(node, "OutputGain") {}
    bool isOutput() const override { return true; }
};

/// Plays the GUI application instance: nodes get their items in the graph that shows their collection, placed as
/// the windowed program places them, and dialogs are recorded.
class GraphInstance : public AppInstance {
public:
    explicit GraphInstance(int appID) : AppInstance(appID) {}

    bool isBackground() const override { return false; }

    // Builds the item, then a graph for a group node, and only then decides on placement. The
    // order matters: the early return for restored nodes comes after the group's graph is made, so
    // a restored group gets one as well.
    void createNodeGui(const NodePtr& node, const NodePtr& multiInstanceParent, const CreateNodeArgs& args) override {
        const NodeCollectionPtr group = node->getGroup();
        auto* graph = group ? dynamic_cast<NodeGraph*>(group->getNodeGraph()) : nullptr;
        if (!graph) return;
        // Read before the item is made, so that the new node cannot count as part of the selection
        // it is placed against.
        const NodesGuiList selected = graph->getSelectedNodes();
        const NodeGuiPtr item = graph->createNodeGUI(node, args);
        if (NodeGroup* inner = node->isEffectGroup(); inner && !inner->getNodeGraph()) {
            auto scene = std::make_unique<QGraphicsScene>();
            // Shares ownership with the effect while pointing at its group part, so the collection
            // keeps the effect alive and no second owner tries to delete it.
            const NodeCollectionPtr collection(node->getEffectInstance(), inner);
            auto* innerGraph = new NodeGraph(nullptr, collection, scene.get());
            // The graph already holds the scene's raw address; moving the owning pointer into the
            // list does not move the scene itself.
            groupGraphs().emplace_back(innerGraph, std::move(scene));
        }
        if (multiInstanceParent || args.getProperty<NodeSerializationPtr>(kCreateNodeArgsPropNodeSerialization)) return;
        // With nothing selected there is nothing to connect to, so the flag drops to false and a
        // requested position is honoured instead.
        const bool autoConnect = args.getProperty<bool>(kCreateNodeArgsPropAutoConnect) && !selected.empty();
        const double x = args.getProperty<double>(kCreateNodeArgsPropNodeInitialPosition, 0);
        const double y = args.getProperty<double>(kCreateNodeArgsPropNodeInitialPosition, 1);
        // INT_MIN marks a coordinate as not given, and both must be given: x = 100 with y =
        // INT_MIN goes to the automatic placement below.
        if (!autoConnect && x != double(INT_MIN) && y != double(INT_MIN)) {
            // The request is in scene coordinates but an item's position is relative to its
            // parent, so it is converted when there is a parent.
            const QPointF p = item->parentItem() ? item->parentItem()->mapFromScene(QPointF(x, y)) : QPointF(x, y);
            item->refreshPosition(p.x(), p.y(), true, QPointF());
        } else if (!dynamic_cast<BackdropGui*>(item.get())) {
            NodeGuiPtr chosen;
            // Only a single selected node that is no backdrop serves as the reference; with two
            // selected, it stays null although autoConnect may still be true.
            if (selected.size() == 1 && !dynamic_cast<BackdropGui*>(selected.front().get())) chosen = selected.front();
            graph->moveNodesForIdealPosition(item, chosen, autoConnect);
        }
    }

    void errorDialog(const std::string& title, const std::string& message, bool) const override {
        GraphFixture::dialogsForInstance().push_back({"error", title, message});
    }
    void warningDialog(const std::string& title, const std::string& message, bool) const override {
        GraphFixture::dialogsForInstance().push_back({"warning", title, message});
    }
    void informationDialog(const std::string& title, const std::string& message, bool) const override {
        GraphFixture::dialogsForInstance().push_back({"information", title, message});
    }
    StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool, StandardButtons,
                                      StandardButtonEnum) const override {
        // Recorded before answering, so a test can check which question was asked as well as the
        // effect of the answer.
        GraphFixture::dialogsForInstance().push_back({"question", title, message});
        return GraphFixture::questionAnswerForInstance();
    }
    std::string openImageFileDialog() override { return GraphFixture::fileAnswerForInstance(); }
};

class GraphManager : public AppManager {
public:
    // Stays false while the engine loads, which makes the manager report background mode then;
    // SetUpTestSuite raises it afterwards. The instances report a GUI regardless.
    bool claimsGui = false;
    bool isBackground() const override { return !claimsGui; }

private:
    void setLoadingStatus(const QString&) override {}
    std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv) override {
        // Widgets need a QApplication; a plain QCoreApplication could not show the window.
        return std::make_unique<QApplication>(argc, argv);
    }
    void loadBuiltinNodePlugins(IOPluginsMap* readers, IOPluginsMap* writers) override {
        AppManager::loadBuiltinNodePlugins(readers, writers);
        const EffectBuilder builders[] = {
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<RampEffect>(node); },
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<BlurEffect>(node); },
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<GainEffect>(node); },
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<MergeEffect>(node); },
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<MergePluginEffect>(node); },
            [](const NodePtr& node) -> EffectInstancePtr { return std::make_shared<OutputGainEffect>(node); },
        };
        for (const EffectBuilder build : builders) {
            // Registration may yield no plug-in, in which case there is no label to set.
            if (Plugin* plugin = registerBuiltinPlugin(build)) {
                plugin->setLabelWithoutSuffix(Plugin::makeLabelWithoutSuffix(plugin->getPluginLabel()));
            }
        }
    }
    AppInstancePtr makeNewInstance(int appID) const override { return std::make_shared<GraphInstance>(appID); }
};

GraphManager* manager = nullptr;


}  // namespace

StandardButtonEnum GraphFixture::questionAnswer = eStandardButtonYes;
std::function<std::string()> GraphFixture::fileAnswer;

std::vector<ShownDialog>& GraphFixture::dialogs() {
    static std::vector<ShownDialog> shown;
    return shown;
}

void GraphFixture::SetUpTestSuite() {
    // The test framework calls this once per suite, so the pointer keeps later suites in the same
    // program from starting a second engine.
    if (manager) return;
    // A program started by a test to play another running copy shares the display, and so the clipboard, of the
    // test that started it.
    const QByteArray sharedDisplay = qgetenv("OMBRIX_TEST_SHARED_DISPLAY");
    // Has to precede the construction of the QApplication, which is when Qt picks its display.
    if (!sharedDisplay.isEmpty()) qputenv("DISPLAY", sharedDisplay);
    manager = new GraphManager;
    const CLArgs args(QStringList{"test", "--no-settings"}, false);
    if (!manager->load(0, nullptr, args)) throw std::runtime_error("The engine did not start");
    manager->claimsGui = true;
    // Static because its address is handed to setCurrent and must stay valid after this function
    // returns.
    static ShortcutRegistry registry;
    populateDefaultShortcuts(registry);
    ShortcutRegistry::setCurrent(&registry);
}

void GraphFixture::SetUp() {
    dialogs().clear();
    questionAnswer = eStandardButtonYes;
    fileAnswer = nullptr;
    // The main window without its panes: the graph is its central widget, and node panels go to its window.
    _window = std::make_unique<Gui>(nullptr);
    _window->resize(900, 600);
    _scene = new QGraphicsScene;
    _scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    // The window owns the graph, as parent and through its central widget, whereas the scene has
    // no parent and is deleted by TearDown.
    _graph = new NodeGraph(_window.get(), app()->getProject(), _scene, _window.get());
    _window->setCentralWidget(_graph);
    _window->show();
    // A failure here skips the test body but still runs TearDown, which is why the window, scene
    // and graph are all set before this check.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(_window.get()));
    _window->activateWindow();
    QApplication::processEvents();
}

void GraphFixture::TearDown() {
    // Undo commands are made with node items, so they are dropped before the nodes themselves are
    // cleared.
    undoStack()->clear();
    app()->getProject()->clearNodesBlocking();
    _graph->invalidateAllNodesParenting();
    for (auto& entry : groupGraphs()) {
        if (entry.first) entry.first->invalidateAllNodesParenting();
    }
    // The graphs go before their scenes.
    for (auto& entry : groupGraphs()) delete entry.first.data();
    groupGraphs().clear();
    // Deletes the main graph along with the window, so the scene it displays can go on the next
    // line.
    _window.reset();
    delete _scene;
    QApplication::processEvents();
}

AppInstancePtr GraphFixture::app() const {
    return appPTR->getAppInstance(0);
}

NodePtr GraphFixture::createNode(const std::string& pluginID, double x, double y) {
    // An empty selection switches off auto-connection in createNodeGui, so the node lands at the
    // given x and y.
    _graph->clearSelection();
    CreateNodeArgs args(pluginID, app()->getProject());
    args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, x, 0);
    args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, y, 1);
    const NodePtr node = app()->createNode(args);
    if (!node) throw std::runtime_error("No node of " + pluginID);
    // The new node is selected, as after the user's creation; the tests start from an empty selection.
    _graph->clearSelection();
    return node;
}

InspectorNode* GraphFixture::viewerFedBy(const NodesList& sources) {
    const NodePtr viewer = createNode(kPluginIdViewer, 250, 400);
    auto* inspector = dynamic_cast<InspectorNode*>(viewer.get());
    int input = 0;
    // Sources {r0, r1} go to inputs 0 and 1. A refused connection fails the test but does not stop
    // the loop, and the next source still takes the next input.
    for (const NodePtr& source : sources) EXPECT_TRUE(viewer->connectInput(source, input++));
    return inspector;
}

std::pair<int, int> GraphFixture::sidesOf(InspectorNode* viewer) {
    int a = -1, b = -1;
    viewer->getActiveInputs(a, b);
    return std::make_pair(a, b);
}

NodeGuiPtr GraphFixture::itemOf(const NodePtr& node) {
    return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
}

NodePtr GraphFixture::nodeLabelled(const std::string& label) const {
    for (const NodePtr& node : app()->getProject()->getNodes()) {
        if (node->getLabel() == label) return node;
    }
    return nullptr;
}

std::vector<std::string> GraphFixture::liveLabels() const {
    std::vector<std::string> labels;
    for (const NodeGuiPtr& item : _graph->getAllActiveNodes()) labels.push_back(item->getNode()->getLabel());
    return labels;
}

QStringList GraphFixture::undoTexts() const {
    QStringList texts;
    // Runs from the oldest step to the newest and includes undone steps that can still be redone,
    // so the last text is not necessarily a step in effect.
    for (int i = 0; i < undoStack()->count(); ++i) texts << undoStack()->text(i);
    return texts;
}

QPoint GraphFixture::viewPointOf(const NodeGuiPtr& item, QPointF inItem) const {
    // A negative x, as in the default argument, asks for the item's centre; (0, 0) is taken
    // literally.
    if (inItem.x() < 0) inItem = item->boundingRect().center();
    return _graph->mapFromScene(item->mapToScene(inItem));
}

void GraphFixture::press(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    // The real cursor moves too, so code that reads QCursor::pos() agrees with the event.
    QCursor::setPos(_graph->viewport()->mapToGlobal(pos));
    // A press lists its own button among those held, while a release lists none and a move names
    // no button as its cause.
    QMouseEvent event(QEvent::MouseButtonPress, pos, _graph->viewport()->mapToGlobal(pos), button, button, mods);
    QApplication::sendEvent(_graph->viewport(), &event);
}

void GraphFixture::moveTo(QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
    QCursor::setPos(_graph->viewport()->mapToGlobal(pos));
    QMouseEvent event(QEvent::MouseMove, pos, _graph->viewport()->mapToGlobal(pos), Qt::NoButton, buttons, mods);
    QApplication::sendEvent(_graph->viewport(), &event);
}

void GraphFixture::release(QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    QMouseEvent event(QEvent::MouseButtonRelease, pos, _graph->viewport()->mapToGlobal(pos), button, Qt::NoButton,
                      mods);
    QApplication::sendEvent(_graph->viewport(), &event);
}

void GraphFixture::drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods) {
    press(from, Qt::LeftButton, mods);
    // Multiplying before dividing makes the fifth move land exactly on the target: from (0, 0) to
    // (50, 20) the moves are (10, 4), (20, 8) and so on to (50, 20).
    for (int i = 1; i <= 5; ++i) moveTo(from + (to - from) * i / 5, Qt::LeftButton, mods);
    release(to, Qt::LeftButton, mods);
    QApplication::processEvents();
}

void GraphFixture::key(int key, Qt::KeyboardModifiers mods) {
    QTest::keyClick(_graph, Qt::Key(key), mods);
    QApplication::processEvents();
}

SceneChanges::SceneChanges(QGraphicsScene* scene)
    : _scene(scene),
      _spy(QObject::connect(scene, &QGraphicsScene::changed, [this](const QList<QRectF>& rects) {
          // Qt emits this signal once control reaches the event loop, so events must be processed
          // before reading the list. The rectangles accumulate until the caller clears them.
          reported.insert(reported.end(), rects.begin(), rects.end());
      })) {}

SceneChanges::~SceneChanges() {
    // The connected lambda captures this object, so it must not outlive it; copying is disabled
    // for the same reason.
    QObject::disconnect(_spy);
}

bool SceneChanges::meets(const QRectF& area) const {
    // Rectangles that merely share an edge do not intersect: a report spanning x from 0 to 10
    // misses an area starting at x = 10.
    return std::any_of(reported.begin(), reported.end(), [&](const QRectF& r) { return r.intersects(area); });
}

long SceneChanges::wholeScene() const {
    // Compares with the scene's rectangle at the time of the call, so reports made before the
    // scene grew no longer match.
    return std::count(reported.begin(), reported.end(), _scene->sceneRect());
}

void GraphFixture::screenshot(const QString& name) const {
    const QByteArray folder = qgetenv("OMBRIX_TEST_SCREENSHOTS");
    // Without the environment variable, screenshots cost nothing and write nothing.
    if (folder.isEmpty()) return;
    QApplication::processEvents();
    _window->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

}  // namespace Ombrix::Test
