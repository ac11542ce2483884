#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "gui/GuiFwd.h"
#include "gui/nodegraph/NodeGraph.h"

class QUndoStack;

namespace Ombrix {

class Edge;
class Menu;
class Navigator;
class NodeGraphSimpleTextItem;
class NodeGraphTextItem;
class NodeGuiSerialization;
struct NodeClipBoard;

/// The state of a graph view. Main thread, except that `nodes` is guarded by `nodesMutex`.
class NodeGraphPrivate {
public:
    explicit NodeGraphPrivate(NodeGraph* graph, const NodeCollectionPtr& collection);

    NodeGraph* publicInterface;
    std::weak_ptr<NodeCollection> group;
    QPoint lastMousePos;
    QPointF selectionAnchor;
    int evtState = eGraphMouseStateIdle;
    NodeGuiPtr magnifiedNode;
    double magnifiedNodeOriginalScale = 1.;
    bool magnifying = false;
    Edge* arrowSelected = nullptr;
    mutable std::mutex nodesMutex;
    NodesGuiList nodes;
    NodesGuiList nodesTrash;
    bool mouseInside = false;
    std::string lastNodeCreatedName;
    NodeGraphTextItem* root = nullptr;
    NodeGraphTextItem* nodeRoot = nullptr;
    NodeGraphSimpleTextItem* cacheSizeText = nullptr;
    bool cacheSizeHidden = true;
    QTimer refreshCacheTextTimer;
    Navigator* navigator = nullptr;
    QUndoStack* undoStack = nullptr;
    /// Set while the history is emptied, which changes nothing in the project.
    bool forgettingHistory = false;
    /// Empties the history without counting it as a change of the project.
    void forgetHistory();
    /// The undo limit asked for while the history held steps. The toolkit's stack takes a new limit only when it is
    /// empty, and the steps are the user's: the limit waits until the history is emptied (a new or another project).
    std::optional<int> pendingUndoLimit;
    /// Gives the stack the pending limit once it holds no step.
    void applyPendingUndoLimit();
    Menu* menu = nullptr;
    NodeGraphTextItem* bottomLeftCorner = nullptr;
    NodeGraphTextItem* bottomRightCorner = nullptr;
    NodeGraphTextItem* topRightCorner = nullptr;
    NodeGraphTextItem* topLeftCorner = nullptr;
    bool refreshOverlays = false;
    Edge* highLightedEdge = nullptr;
    NodeGuiPtr mergeHintNode;
    Edge* hintInputEdge = nullptr;
    Edge* hintOutputEdge = nullptr;
    NodeGuiPtr backdropResized;
    NodesGuiList selection;
    bool cursorSet = false;
    std::map<NodeGuiPtr, NodesGuiList> nodesWithinBackdrops;
    QRectF selectionRect;
    bool bendPointsVisible = false;
    bool knobLinksVisible = true;
    double accumDelta = 0.;
    QPointF deltaSinceMousePress;
    /// How far each item really moved since the press: Control taken or let go during a drag leaves a backdrop's
    /// contents behind for part of it, so one distance does not hold for every item.
    std::map<NodeGuiPtr, QPointF> movedSinceMousePress;
    /// Where each of those stood at the press, which the undo of the move gives back exactly.
    std::map<NodeGuiPtr, QPointF> placeAtMousePress;
    bool hasMovedOnce = false;
    ViewerTab* lastSelectedViewer = nullptr;
    QPixmap unlockIcon;
    bool isDoingNavigatorRender = false;
    /// The scene as the navigator last drew it, for each of the last few areas and frame sizes it was drawn at, the
    /// latest first: a zoom or a resize that comes back to one of them draws no node again. Any change that the scene
    /// reports empties it.
    struct NavigatorPicture {
        QRectF area;
        QSize frame;
        QImage picture;
    };
    std::deque<NavigatorPicture> navigatorPictures;
    /// Set while the graph places or draws its own overlays, which the navigator's pictures do not show.
    bool placingOverlays = false;
    QTimer autoScrollTimer;
    QTimer refreshRenderStateTimer;
    /// Set by frameNodesOnceSettled until the moment ends while the graph is in sight, or the user takes the view:
    /// resizes and shows frame the nodes again meanwhile.
    bool framingPending = false;
    QTimer framingWindow;
    /// The graph was shown once: it has taken its starting place.
    bool shownOnce = false;
    /// The main window closed: the graph handles no more events.
    bool guiClosed = false;

    /// The nodes changed where or whether they lie: the next paint places the overlays and shows or hides the
    /// navigator.
    void refreshOverlaysSoon();
    /// Runs `place`, which changes the overlays alone, with the navigator's pictures kept through what it changes. The
    /// scene reports its changes later, from the event loop: the changes made before are taken first, so that they
    /// drop the pictures they make wrong, and those of `place` right after it.
    void placeOverlays(const std::function<void()>& place);
    QRectF calcNodesBoundingRect() const;
    /// Sets the view's scrollable area to what it must reach, the visible nodes, the part in view and `extra`, with
    /// room around them for a view of the screen's size at the zoom `zoom`: the view can be centred anywhere on them,
    /// and a zoom about any point in view keeps that point under the cursor. Nodes lie anywhere in the scene (an
    /// expanded group spreads its nodes around where it stood, and panning moves the nodes rather than the view), so
    /// the area follows them each time the view is about to move or zoom; it never moves a node or the view.
    void fitSceneRect(double zoom, const QRectF& extra = QRectF());
    /// The current zoom: the width of a scene unit in the view.
    double zoom() const;
    QPoint getPyPlugUnlockPos() const;
    /// Whether the graph takes edits, and whether it is a locked Python plug-in's graph that the user can unlock.
    bool acceptsEdits(bool* lockedButUnlockable = nullptr) const;

    /// Gives the magnified node back its size, when a magnification is on.
    void endMagnification();
    /// The selection rectangle from `selectionAnchor` to the scene point.
    void stretchSelectionRect(const QPointF& to);
    void resetSelection();
    void editSelectionFromSelectionRectangle(bool addToSelection);
    void toggleSelectedNodesEnabled();
    bool rearrangeSelectedNodes();
    void setNodesBendPointsVisible(bool visible);
    /// The items and those inside selected backdrops, at any depth.
    void getNodeSet(const NodesGuiList& nodes, std::set<NodeGuiPtr>& out) const;
    /// Asks once when removing `nodes` would break a link from a node that stays; false when the user declined.
    bool confirmLinksBreak(const NodesGuiList& nodes, bool excuseRemoved) const;

    void dropEdge(const QPoint& pos);
    /// Inserts a dot into the edge at the scene point; false when that could not be done.
    bool insertDotOnEdge(Edge* edge, const QPointF& scenePos);
    void applyHint();
    /// Resizes `backdropResized` so that its bottom-right corner is at the scene point, as one step of the drag.
    void resizeBackdropTo(const QPointF& scenePos);
    /// Turns off the hints of a drag without applying them.
    void clearHints();
    /// Records what the drag of nodes since the press moved as one undo step, and forgets it.
    void recordNodesMove();
    /// Ends what the mouse gesture in progress does with a node item that leaves the graph (an undo or a script takes
    /// it away while the button is held): the edge of it being dragged, the resize of it, the hints that involve it,
    /// and its part of a move. The gesture goes on with the other nodes, or ends.
    void endGesturesOn(const NodeGui* item);
    /// Hands the items that the placement of `created` moved (their positions before it are in `before`) to the
    /// step that records its creation, when that step is the last on the stack.
    void recordPlacementMoves(const NodeGui* created, const std::map<NodeGuiPtr, QPointF>& before);

    void copyNodesInternal(const NodesGuiList& nodes, NodeClipBoard& clipboard) const;
    /// Puts the selection on both clipboards. When it cannot be written, says so with `failure` (%1: the reason)
    /// under `title`, leaves both clipboards as they were and answers false.
    bool copySelectionToClipboards(const QString& title, const QString& failure) const;
    void pasteNodesInternal(const NodeClipBoard& clipboard, const QPointF& pos, bool useUndoCommand,
                            std::list<std::pair<std::string, NodeGuiPtr>>* newNodes);
    NodeGuiPtr pasteNode(const NodeSerializationPtr& internalSerialization,
                         const std::shared_ptr<NodeGuiSerialization>& guiSerialization, const QPointF& offset,
                         const NodeCollectionPtr& group, const std::string& parentName, bool clone,
                         std::map<std::string, std::string>* oldNewScriptNameMapping);
    static void restoreConnections(const std::list<NodeSerializationPtr>& serializations,
                                   const std::list<std::pair<std::string, NodeGuiPtr>>& newNodes,
                                   const std::map<std::string, std::string>& oldNewScriptNameMapping);
    /// The nodes that the parameter links of nodes pasted into `collection` may name, nearest first: the active
    /// nodes of `collection`, the node of the group it is, then the same for the graph holding that group, up to
    /// the project's top. A name found in the graph itself wins over the same name further out.
    static NodesList linkTargetsAround(const NodeCollectionPtr& collection);

    /// The cursor in `root`'s coordinates.
    QPointF cursorInRoot() const;
    /// Where copies of the nodes in `sources` are centred when asked for at `centre`: there, unless they would cover
    /// some of the nodes they were made from, in which case they go just right of them.
    static QPointF besideSourcesIfCovering(const QRectF& sources, const QPointF& centre);
    /// Moves a shown popup by the least amount that puts it whole on the screen that holds `near`.
    static void keepOnScreen(QWidget* popup, const QPoint& near);
    /// The box of the copied nodes when some of those they were copied from still stand where they were copied;
    /// a null box otherwise.
    QRectF boxOfCopiedNodesInPlace(const NodeClipBoard& clipboard) const;
    /// The cursor in scene coordinates.
    QPointF cursorInScene() const;
};

/// A text of the graph, translated in the graph's own context.
inline QString graphText(const char* text) {
    return QCoreApplication::translate("NodeGraph", text);
}

/// The application-wide node clipboard record. Main thread.
NodeClipBoard& applicationNodeClipBoard();

/// Reads the nodes on the system clipboard, whichever program put them there, into `clipboard`; false when it holds
/// no text or a text that is not a node archive. Only parses: nothing of what it reads runs. When the text is a copy
/// of nodes that cannot be read, `error` (when given) receives why. Main thread.
bool readSystemNodeClipBoard(NodeClipBoard& clipboard, std::string* error = nullptr);

/// Pushes every node of `items` that `room`, the place a new node or new nodes take, would cover out of its way, down
/// (with the nodes it feeds) or up (with the nodes feeding it). A node pushed aside, here or before (a node not where
/// `before` has it), pushes in turn the nodes it would land on, so that none hides another. `placed` and `selected`
/// (either may be null) and backdrops, which hold nodes, stay.
void pushOutOf(const NodesGuiList& items, const NodeGui* placed, const NodeGui* selected, const QRectF& room,
               bool down, const std::map<NodeGuiPtr, QPointF>& before);

}  // namespace Ombrix
