#pragma once

#include <QGraphicsView>
#include <QImage>
#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "engine/group/NodeGraphI.h"
#include "gui/GuiFwd.h"
#include "gui/panes/PanelWidget.h"

class QUndoStack;

namespace Ombrix {

class Edge;
class NodeGraphPrivate;
struct NodeClipBoard;

/// What lies under a point of the graph.
enum HoverTargetEnum {
    eHoverTargetNothing,
    eHoverTargetNode,
    eHoverTargetBackdropResizeHandle,
    eHoverTargetBackdropNameFrame,
    eHoverTargetEdge,
    eHoverTargetBendPoint,
};

/// The state of a mouse gesture in the graph.
enum GraphMouseStateEnum {
    eGraphMouseStateIdle,
    eGraphMouseStatePanning,
    eGraphMouseStateZooming,
    eGraphMouseStateDraggingEdge,
    eGraphMouseStateDraggingNavigator,
    eGraphMouseStateMovingNodes,
    eGraphMouseStateResizingBackdrop,
    eGraphMouseStateRubberBand,
};

/// The view of one node collection (the project's or a group's) as an editable graph of node items joined by
/// edges. Every edit is an undo command on the graph's own stack. Main thread, unless an operation says otherwise.
class NodeGraph : public QGraphicsView, public NodeGraphI, public PanelWidget {
    Q_OBJECT

public:
    /// Registers itself with `group`, which the engine then reaches it through.
    NodeGraph(Gui* gui, const std::shared_ptr<NodeCollection>& group, QGraphicsScene* scene, QWidget* parent = nullptr);
    ~NodeGraph() override;

    std::shared_ptr<NodeCollection> getGroup() const;
    /// The tab name that a group's graph takes after its group: the fully qualified name, "." made "_". Empty for the
    /// project's graph.
    QString groupTabName() const;
    /// The application instance of the collection shown.
    AppInstancePtr getApp() const;
    QGraphicsItem* getRootItem() const;
    QGraphicsItem* getNodeRootItem() const;
    QUndoStack* getUndoStack() const override;
    const NodesGuiList& getSelectedNodes() const;
    bool isDoingNavigatorRender() const;

    QRectF visibleSceneRect() const;
    QRect visibleWidgetRect() const;
    void centerOnItem(QGraphicsItem* item);
    void wheelEventInternal(bool ctrlDown, double delta);
    void updateNavigator();
    bool areAllNodesVisible() const;
    QImage getFullSceneScreenShot();
    bool isNavigatorVisible() const;
    /// The node's label prefixed by the labels of the groups that hold it: B/A/N.
    static void makeFullyQualifiedLabel(Node* node, std::string* ret);

    // Node items.
    NodeGuiPtr createNodeGUI(const NodePtr& node, const CreateNodeArgs& args);
    void moveNodesForIdealPosition(const NodeGuiPtr& node, const NodeGuiPtr& selected, bool autoConnect);
    const NodesGuiList& getAllActiveNodes() const;
    /// A copy of the live items. Any thread.
    NodesGuiList getAllActiveNodes_mt_safe() const;
    void moveToTrash(NodeGui* node);
    void restoreFromTrash(NodeGui* node);
    void deleteNodePermanantly(const NodeGuiPtr& node);
    void invalidateAllNodesParenting();
    void getNodesWithinViewportRect(const QRect& rect, std::set<NodeGui*>* ret) const;
    void onNodesCleared() override;

    // Selection and deletion.
    void selectNode(const NodeGuiPtr& node, bool addToSelection);
    void deselectNode(const NodeGuiPtr& node);
    void clearSelection();
    void setSelection(const NodesGuiList& nodes);
    void selectAllNodes(bool onlyInVisiblePortion);
    void deselect();
    void removeNode(const NodeGuiPtr& node);
    /// An edge of a node item is about to be deleted: the graph lets go of it, ending a drag of it or a hint on it.
    void forgetEdge(Edge* edge);
    NodesGuiList getNodesWithinBackdrop(const NodeGuiPtr& backdrop) const;
    ViewerTab* getLastSelectedViewer() const;
    void setLastSelectedViewer(ViewerTab* tab);

    // Display.
    bool areKnobLinksVisible() const;
    bool areOptionalInputsAutoHidden() const;
    void refreshNodesKnobsAtTime(bool onlyTimeEvaluationKnobs, int time);
    /// Gives the texts of the graph the font that the anti-aliasing preference asks for.
    void refreshFontsForAntiAliasing();
    /// The number of steps the history keeps (0: no limit). The steps already made stay: a history that holds some
    /// takes the limit once it is emptied, as a new or another project empties it.
    void setUndoRedoStackLimit(int limit);

    // Mouse.
    HoverTargetEnum hasItemNearbyMouse(const QPoint& widgetPos, NodeGui** node, Edge** edge);
    bool isNearbyNavigator(const QPoint& widgetPos, QPointF& scenePos) const;
    void moveSelectedNodesBy(bool shiftDown, bool controlDown, const QPointF& lastMouseScenePos,
                             const QPointF& newMouseScenePos, const QRectF& visibleSceneRect, bool userEdit);
    void scrollViewIfNeeded(const QPointF& scenePos);
    void checkAndStartAutoScrollTimer(const QPointF& scenePos);
    void moveRootInternal(double dx, double dy);
    void showNodePanel(bool floating, bool openGroup, NodeGui* node);
    void checkForHints(bool shiftDown, bool controlDown, const NodeGuiPtr& node, const QRectF& visibleSceneRect);

    // Clipboard, cloning.
    bool pasteNodeClipBoards(const QPointF& pos);
    void duplicateSelectedNodes(const QPointF& pos);
    void cloneSelectedNodes(const QPointF& pos);
    void copyNodes(const NodesGuiList& nodes, NodeClipBoard& clipboard);
    void pasteCliboard(const NodeClipBoard& clipboard, std::list<std::pair<std::string, NodeGuiPtr>>* newNodes);

    // Groups.
    /// Copies the items into `group` with their connections and links; each copy is appended to `created` with the
    /// script name of the node it copies. False when some item could not be copied (the copies made stay).
    bool copyNodesAndCreateInGroup(const NodesGuiList& items, const NodeCollectionPtr& group,
                                   std::list<std::pair<std::string, NodeGuiPtr>>* created);

public Q_SLOTS:
    void deleteSelection();
    void connectCurrentViewerToSelection(int inputNB, bool isASide);
    void updateCacheSizeText();
    void onRefreshNodesRenderStateTimerTimeout();
    void showMenu(const QPoint& pos);
    void toggleCacheInfo();
    void togglePreviewsForSelectedNodes();
    void showSelectedNodeSettingsPanel();
    void toggleAutoPreview();
    void toggleSelectedNodesEnabled();
    void forceRefreshAllPreviews();
    void toggleKnobLinksVisible();
    void switchInputs1and2ForSelectedNodes();
    void copySelectedNodes();
    void cutSelectedNodes();
    bool pasteNodeClipBoards();
    void duplicateSelectedNodes();
    void cloneSelectedNodes();
    void decloneSelectedNodes();
    void centerOnAllNodes();
    /// Lays out nodes that a project file gave no place (one written by a program without a window): each tree
    /// above its output, every branch in a column of its own, the trees side by side, then frames them.
    void layOutNodesWithoutPlaces();
    /// Frames the nodes once the graph has its place: after a moment, and again at each resize or show that comes
    /// while the panes around it settle (a new layout sizes its panes over several passes of the event loop, and a
    /// window manager may resize the window after that). A press or wheel turn of the user's in the graph ends the
    /// wait, so that a view the user chose is kept.
    void frameNodesOnceSettled();
    void toggleAutoHideInputs(bool setSettings);
    void toggleAutoHideInputs();
    void toggleHideInputs();
    void onNodeCreationDialogFinished(bool accepted);
    void popFindDialog(const QPoint& pos = QPoint());
    void renameNode();
    void onFindNodeDialogFinished();
    void refreshAllKnobsGui();
    void toggleAutoTurbo();
    void onGroupNameChanged(const QString& name);
    void onGroupScriptNameChanged(const QString& name);
    void onAutoScrollTimerTriggered();
    /// Replaces the selection by a group node holding it, as one undo step.
    void createGroupFromSelection();
    /// Replaces the selected groups by copies of their contents, as one undo step.
    void expandSelectedGroups();
    /// Takes the selected nodes out of the flow, keeping their mutual connections, as one undo step.
    void extractSelectedNode();

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void enterEvent(QEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void notifyGuiClosing() override;

private:
    /// Gives the keyboard back to the graph's window and to the graph once its node creation popup closed.
    void giveKeysBack();
    /// Whether the pointer is over the view, for the Tab key that opens the node creation popup.
    bool isPointerOver() const;
    /// Calls `action` on the graph of each group node that this graph shows.
    void forEachNestedGraph(const std::function<void(NodeGraph*)>& action) const;
    /// The navigator's picture, taken while the overlays are placed.
    QImage fullSceneScreenShot();
    /// The scene's `area` drawn `w` by `h` pixels, less the first `dropped` columns and those past the `frame`'s
    /// width, as the navigator shows it: taken from the pictures kept when one was drawn for the same area and frame.
    QImage sceneInNavigator(const QRectF& area, const QSize& frame, int w, int h, int dropped);

    friend class NodeGraphPrivate;
    std::unique_ptr<NodeGraphPrivate> _imp;
};

/// The text of a byte count as the cache-size line writes it: "%1 MB" and so on.
QString formatCacheSize(qint64 bytes);

}  // namespace Ombrix
