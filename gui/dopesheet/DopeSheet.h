#pragma once

// The dope sheet's model: one row per node that has something on a time axis, one row per animatable parameter and
// per dimension under it, the lookups between rows, tree items, nodes and widgets, and the edits of keys and clips.
// The two views follow it through its signals. Main thread.

#include <QObject>
#include <QString>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/animation/KeyFrame.h"
#include "gui/GuiFwd.h"

class QTreeWidgetItem;
class QUndoCommand;
class QUndoStack;

namespace Ombrix {

namespace Transform {
struct Matrix3x3;
}

class DopeSheet;
class DopeSheetEditor;
class DopeSheetSelectionModel;
class DSKnob;
class DSPasteKeysCommand;
class DSNode;
struct DopeSheetKey;

using DSNodePtr = std::shared_ptr<DSNode>;
using DSNodeWPtr = std::weak_ptr<DSNode>;
using DSKnobPtr = std::shared_ptr<DSKnob>;
using DSKnobWPtr = std::weak_ptr<DSKnob>;
using DSKeyPtr = std::shared_ptr<DopeSheetKey>;

/// The kind of a row. Up to 1006 a node row; 1002 to 1006 the range nodes, whose clip the view draws.
enum DopeSheetItemType {
    eDopeSheetItemTypeCommon = 1001,
    eDopeSheetItemTypeReader,
    eDopeSheetItemTypeRetime,
    eDopeSheetItemTypeTimeOffset,
    eDopeSheetItemTypeFrameRange,
    eDopeSheetItemTypeGroup,
    eDopeSheetItemTypeKnobRoot,
    eDopeSheetItemTypeKnobDim,
};

/// Data of a row's tree item, in column 0.
constexpr int kItemTypeRole = Qt::UserRole + 1;       ///< the DopeSheetItemType
constexpr int kItemDimensionRole = Qt::UserRole + 2;  ///< parameter rows: the dimension, -1 on a root
constexpr int kItemVisibleRole = Qt::UserRole + 3;    ///< whether the row is shown

/// One keyframe of one parameter row: the row of its own dimension and a copy of the key. Two keys are the same
/// when both rows are alive, are the same row, and the times are equal.
struct DopeSheetKey {
    DopeSheetKey(const DSKnobPtr& row, const KeyFrame& keyframe) : context(row), key(keyframe) {}

    DSKnobPtr getContext() const { return context.lock(); }
    bool isSameKey(const DopeSheetKey& other) const;

    DSKnobWPtr context;
    KeyFrame key;
};

/// One parameter row: a one-dimension parameter, one dimension of a multi-dimension one, or its root (-1).
class DSKnob {
public:
    DSKnob(int dimension, QTreeWidgetItem* item, const KnobGuiPtr& knobGui);

    QTreeWidgetItem* getTreeItem() const { return _item; }
    int getDimension() const { return _dimension; }
    bool isMultiDimRoot() const { return _dimension == -1; }
    KnobGuiPtr getKnobGui() const { return _knobGui.lock(); }
    KnobIPtr getInternalKnob() const { return _knob.lock(); }
    /// The item of one dimension: this row's own for its own dimension (-1 on a root, 0 on a single row), else the
    /// child whose dimension it is; null when none.
    QTreeWidgetItem* findDimTreeItem(int dimension) const;

private:
    int _dimension;
    QTreeWidgetItem* _item;
    KnobGuiWPtr _knobGui;
    KnobIWPtr _knob;
};

/// One node row. It owns its tree item, and with it the items of its parameter rows.
class DSNode {
public:
    using ItemKnobMap = std::map<QTreeWidgetItem*, DSKnobPtr>;

    /// Builds the parameter rows from the node's panel and follows their widgets and the node's label.
    DSNode(DopeSheet* model, DopeSheetItemType type, const NodeGuiPtr& nodeGui, QTreeWidgetItem* nameItem);
    ~DSNode();
    DSNode(const DSNode&) = delete;
    DSNode& operator=(const DSNode&) = delete;

    QTreeWidgetItem* getTreeItem() const { return _nameItem; }
    NodeGuiPtr getNodeGui() const { return _nodeGui.lock(); }
    /// Null when the node GUI or its node is gone.
    NodePtr getInternalNode() const;
    const ItemKnobMap& getItemKnobMap() const { return _knobs; }
    DopeSheetItemType getItemType() const { return _type; }

    /// Retime, time offset or frame range.
    bool isTimeNode() const;
    /// Reader, time nodes and group: the view draws their clip.
    bool isRangeDrawingEnabled() const;
    /// Some row of another node sits under this one.
    bool containsNodeContext() const;

private:
    DopeSheetItemType _type;
    NodeGuiWPtr _nodeGui;
    QTreeWidgetItem* _nameItem;
    ItemKnobMap _knobs;
};

/// True as soon as one parameter of the node has an expression or keys, the keys as its widget shows them.
bool nodeHasAnimation(const NodeGuiPtr& nodeGui);
/// The kind of row a node gets, or 0 when it gets none.
int dopeSheetItemTypeOf(const NodePtr& node);
/// The parameters of a node's settings panel with their widgets, in panel order; empty without a panel.
std::list<std::pair<KnobIWPtr, KnobGuiPtr>> knobsOfNodeGui(const NodeGuiPtr& nodeGui);

class DopeSheet : public QObject {
    Q_OBJECT

public:
    using ItemNodeMap = std::map<QTreeWidgetItem*, DSNodePtr>;

    DopeSheet(Gui* gui, DopeSheetEditor* editor, const TimeLinePtr& timeline);
    ~DopeSheet() override;

    DopeSheetSelectionModel* getSelectionModel() const;
    DopeSheetEditor* getEditor() const;
    QUndoStack* getUndoStack() const;
    int getCurrentFrame() const;
    ItemNodeMap getItemNodeMap() const;

    // Rows

    /// Gives the node a row when it is one of the kinds above and emits nodeAdded. The caller removes a node before
    /// adding it again.
    void addNode(const NodeGuiPtr& nodeGui);
    void removeNode(NodeGui* nodeGui);
    DSNodePtr createDSNode(const NodeGuiPtr& nodeGui, DopeSheetItemType type);

    // Lookups; null when nothing matches.

    DSNodePtr findDSNode(Node* node) const;
    DSNodePtr findDSNode(const KnobIPtr& knob) const;
    /// For a parameter of several dimensions, the row of the whole parameter.
    DSKnobPtr findDSKnob(const KnobGui* knobGui) const;
    /// The row of one dimension of a parameter (-1: the row of the whole parameter of several dimensions).
    DSKnobPtr findDSKnob(const KnobIPtr& knob, int dimension) const;
    DSNodePtr mapNameItemToDSNode(QTreeWidgetItem* item) const;
    /// The node row that owns the item: the item's own row, or the nearest ancestor's.
    DSNodePtr findParentDSNode(QTreeWidgetItem* item) const;
    DSKnobPtr mapNameItemToDSKnob(QTreeWidgetItem* item) const;

    // Graph queries

    bool isPartOfGroup(DSNode* row) const;
    /// The row of the group node that holds the node; null when it is at the project's top or the group has none.
    DSNodePtr getGroupDSNode(DSNode* row) const;
    /// The rows that a group (its nodes) or a time node (everything upstream, each node once) spans.
    std::vector<DSNodePtr> getImportantNodes(DSNode* row) const;
    DSNodePtr getNearestTimeNodeFromOutputs(DSNode* row) const;
    /// Upstream through the inputs, out of a group through its Input nodes to what feeds the group, and into a group
    /// through what its Output node shows.
    NodePtr getNearestReader(DSNode* row) const;
    /// The same, with the nodes that the walk passed between the row's node and the reader, nearest the row first.
    NodePtr getNearestReader(DSNode* row, std::vector<NodePtr>* between) const;
    /// The nodes whose inputs decide what `row` reads: its own, those the walk of getNearestReader() can reach, and
    /// the group and Output nodes by which that walk leaves or enters a group.
    std::vector<NodePtr> getNodesFeeding(DSNode* row) const;

    // Edits. Each pushes one undo command through the editor, or nothing when there is nothing to do.

    void deleteSelectedKeyframes();
    /// Moves the selected keys and clips by `dt` frames, stopping one frame before an unselected key of the same
    /// curve. What lies inside a selected group, or upstream of a selected time offset, moves with it only. Gives
    /// the frames moved.
    double moveSelectedKeysAndNodes(double dt);
    void trimReaderLeft(const DSNodePtr& reader, double newFirstFrame);
    void trimReaderRight(const DSNodePtr& reader, double newLastFrame);
    /// Whether a trim may change the reader's first frame (`first`) or its last: not one that a link or an expression
    /// drives, or that is disabled.
    bool canTrimReader(const DSNodePtr& reader, bool first) const;
    bool canSlipReader(const DSNodePtr& reader) const;
    /// Gives the frames slipped, within the media.
    double slipReader(const DSNodePtr& reader, double dt);
    void copySelectedKeys();
    /// Onto the parameter rows selected in the tree; relative: the earliest key at the current frame.
    void pasteKeys(bool relative);
    void pasteKeys(const std::vector<DopeSheetKey>& keys, bool relative);
    /// Sets each key on its own row at its own time, as one undoable paste (the view's Ctrl+double-click).
    void insertKeys(const std::vector<DopeSheetKey>& keys);
    void setSelectedKeysInterpolation(KeyframeTypeEnum type);
    void transformSelectedKeys(const Transform::Matrix3x3& matrix);
    void renameSelectedNode();
    const std::vector<DopeSheetKey>& getKeyClipboard() const;

    /// A drag of the view's left button, from its first move to its release (or the next press, or the view losing
    /// the keyboard, when the release went elsewhere). While the stack holds steps to redo, the steps that the
    /// drag's moves push, each between beginDragStep() and endDragStep(), are run and merged here, and go to the
    /// stack at the drag's end only when they change something: a drag brought back to where it started leaves the
    /// steps to redo as they were. Any other edit goes to the stack at once, after what the drag did so far.
    void beginDragStep();
    void endDragStep();
    void endDrag();

Q_SIGNALS:
    void modelChanged();
    void nodeAdded(DSNode* dsNode);
    void nodeAboutToBeRemoved(DSNode* dsNode);
    void keyframeSetOrRemoved(DSKnob* dsKnob);

public Q_SLOTS:
    void onNodeNameChanged(QString name);
    void onKeyframeSetOrRemoved();

private:
    void pushUndoCommand(QUndoCommand* command);
    void pushPaste(DSPasteKeysCommand* command);
    /// As pasteKeys(keys, relative), the keys of animated text parameters designating `texts` when given.
    void pasteKeys(const std::vector<DopeSheetKey>& keys, bool relative,
                   const std::vector<std::optional<std::string>>* texts);

    struct Implementation;
    std::unique_ptr<Implementation> _imp;
};

}  // namespace Ombrix
