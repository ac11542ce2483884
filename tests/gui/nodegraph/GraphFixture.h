#pragma once

#include <gmock/gmock.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTest>
#include <QUndoStack>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/node/InspectorNode.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/window/Gui.h"

namespace Ombrix::Test {

/// A dialog that the engine asked the window to show.
struct ShownDialog {
    std::string kind;
    std::string title;
    std::string message;
};

/// The areas that a scene reports changed, as the navigator hears of them, while this lives.
class SceneChanges {
public:
    explicit SceneChanges(QGraphicsScene* scene);
    ~SceneChanges();
    SceneChanges(const SceneChanges&) = delete;
    SceneChanges& operator=(const SceneChanges&) = delete;

    std::vector<QRectF> reported;
    bool meets(const QRectF& area) const;
    /// How many reports named the whole scene.
    long wholeScene() const;

private:
    QGraphicsScene* _scene;
    QMetaObject::Connection _spy;
};

/// A node graph in a real window over a running engine, whose nodes get their items in that graph and whose
/// dialogs are recorded (questions get `questionAnswer`). The engine is started once per test program, with test
/// plug-ins: "test.Ramp" (a generator), "test.Blur" and "test.Gain" (filters), "test.Merge" (two inputs).
class GraphFixture : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    NodeGraph* graph() const { return _graph; }
    AppInstancePtr app() const;
    /// A node created as the user's creation dialog would, at a scene point, with nothing selected.
    NodePtr createNode(const std::string& pluginID, double x, double y);
    static NodeGuiPtr itemOf(const NodePtr& node);
    /// A viewer below the sources, each fed to the input of its rank.
    InspectorNode* viewerFedBy(const NodesList& sources);
    /// The inputs that a viewer shows on its A and B sides.
    static std::pair<int, int> sidesOf(InspectorNode* viewer);
    template <typename Effect>
    static std::shared_ptr<Effect> effectOf(const NodePtr& node) {
        return std::dynamic_pointer_cast<Effect>(node->getEffectInstance());
    }
    /// The node with that label in the project; null when none.
    NodePtr nodeLabelled(const std::string& label) const;
    /// Labels of the live nodes of the graph, in creation order.
    std::vector<std::string> liveLabels() const;
    QUndoStack* undoStack() const { return _graph->getUndoStack(); }
    QStringList undoTexts() const;

    // Input, as a user gives it: events to the view's viewport with the buttons held.
    QPoint viewPointOf(const NodeGuiPtr& item, QPointF inItem = QPointF(-1, -1)) const;
    void press(QPoint pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void moveTo(QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void release(QPoint pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier);
    /// Press, several moves, release.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void screenshot(const QString& name) const;

    static std::vector<ShownDialog>& dialogs();
    static StandardButtonEnum questionAnswer;
    /// What a node that asks for a file (a Read as it is made) is answered; none gives no file.
    static std::function<std::string()> fileAnswer;

public:
    static std::vector<ShownDialog>& dialogsForInstance() { return dialogs(); }
    static StandardButtonEnum questionAnswerForInstance() { return questionAnswer; }
    static std::string fileAnswerForInstance() { return fileAnswer ? fileAnswer() : std::string(); }

private:
    std::unique_ptr<Gui> _window;
    QGraphicsScene* _scene = nullptr;
    NodeGraph* _graph = nullptr;
};

}  // namespace Ombrix::Test
