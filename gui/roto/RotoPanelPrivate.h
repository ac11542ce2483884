#pragma once

// The roto panel's state, shared by the files that build it: the tree and its links to the items, the selection, the
// keyframe table, and the commands of the panel.

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QUndoCommand>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/roto/model/RotoContext.h"
#include "gui/roto/RotoPanel.h"

class QHBoxLayout;
class QVBoxLayout;

namespace Ombrix {

class ClickableLabel;
class SpinBox;

enum RotoColumn {
    kColumnLabel = 0,
    kColumnVisible,
    kColumnLocked,
    kColumnOperator,
    kColumnOverlayColor,
    kColumnColor,
    kColumnCount
};

/// One dragged item of a drop: where it goes, in the layers and in the tree.
struct DroppedTreeItem {
    RotoLayerPtr newParentLayer;
    int insertIndex = -1;
    QTreeWidgetItem* newParentTreeItem = nullptr;
    QTreeWidgetItem* droppedTreeItem = nullptr;
    RotoItemPtr droppedRotoItem;
};
using DroppedTreeItemPtr = std::shared_ptr<DroppedTreeItem>;

/// The panel's tree: keys, the right-click menu and drops, which it turns into the panel's commands.
class RotoTreeWidget : public QTreeWidget {
    Q_OBJECT

public:
    RotoTreeWidget(RotoPanel* panel, QWidget* parent);
    ~RotoTreeWidget() override;

    /// One record per dragged item that moves (an item below another dragged one goes with it); false when the drop
    /// cannot happen at `position`. The dragged items are the tree's selected rows, in the order of the drag data.
    bool dragAndDropHandler(const QMimeData* mime, const QPoint& position, std::list<DroppedTreeItemPtr>* dropped);
    /// Where a drop lands against the row under the pointer, as the view's drop indicator says.
    enum class DropPlace { OnItem, AboveItem, BelowItem, OnViewport };
    /// The same for a place given rather than the view's current drop indicator.
    bool dragAndDropHandler(const QMimeData* mime, const QPoint& position, DropPlace place,
                            std::list<DroppedTreeItemPtr>* dropped);
    /// What a drop of `mime` at `position` does: the move as one command on the settings panel's stack. False, and
    /// nothing changed, when the drop cannot happen there.
    bool dropItems(const QMimeData* mime, const QPoint& position, DropPlace place);

protected:
    DropPlace currentDropPlace() const;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    RotoPanel* _panel;
    /// The row under the last press, and whether it was selected before the press selected it. Only compared.
    QTreeWidgetItem* _pressedRow = nullptr;
    bool _pressedRowWasSelected = false;
};

/// Edits the label column only, and tells the panel when the label editor writes into a row, so that only that write
/// renames the item.
class RotoLabelDelegate : public QStyledItemDelegate {
public:
    RotoLabelDelegate(RotoPanelPrivate* panel, QObject* parent) : QStyledItemDelegate(parent), _panel(panel) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    /// Escape gives up the text typed: the label editor closes and the item keeps its name.
    bool eventFilter(QObject* editor, QEvent* event) override;

private:
    RotoPanelPrivate* _panel;
    bool _reverting = false;
};

struct TreeItemLink {
    QTreeWidgetItem* treeItem = nullptr;
    RotoItemPtr rotoItem;
};

struct ItemKeyframes {
    std::set<double> times;
    bool shownOnTimeline = false;
};

class RotoPanelPrivate {
public:
    RotoPanelPrivate(RotoPanel* panel, const NodeGuiPtr& nodeGui);

    RotoPanel* panel;
    std::weak_ptr<NodeGui> nodeGui;
    RotoContextPtr context;

    QVBoxLayout* mainLayout = nullptr;
    QWidget* keyframeBar = nullptr;
    QHBoxLayout* keyframeBarLayout = nullptr;
    ClickableLabel* keyframeLabel = nullptr;
    SpinBox* currentKeyframeSpin = nullptr;
    ClickableLabel* ofLabel = nullptr;
    SpinBox* keyframeCountSpin = nullptr;
    Button* prevKeyframeButton = nullptr;
    Button* nextKeyframeButton = nullptr;
    Button* addKeyframeButton = nullptr;
    Button* removeKeyframeButton = nullptr;
    Button* removeAnimationButton = nullptr;
    QWidget* buttonBar = nullptr;
    QHBoxLayout* buttonBarLayout = nullptr;
    Button* addLayerButton = nullptr;
    Button* removeItemButton = nullptr;

    QIcon layerIcon, bezierIcon, visibleIcon, hiddenIcon, lockedIcon, unlockedIcon, invertedIcon, uninvertedIcon,
        colorWheelIcon;
    QIcon solidIcon, eraserIcon, smearIcon, sharpenIcon, blurIcon, cloneIcon, revealIcon, dodgeIcon, burnIcon;

    RotoTreeWidget* tree = nullptr;
    QTreeWidgetItem* headerItem = nullptr;

    std::list<RotoItemPtr> selectedItems;
    std::list<TreeItemLink> itemLinks;
    QTreeWidgetItem* editedItem = nullptr;
    QTreeWidgetItem* lastRightClickedItem = nullptr;
    QList<QTreeWidgetItem*> clipboard;
    std::map<RotoItemPtr, ItemKeyframes, std::owner_less<RotoItemPtr>> keyframeTable;
    int colorDialogTarget = 0;
    /// The drawable items selected when the colour dialog opened: the ones that its live edits change.
    std::vector<RotoDrawableItemPtr> colorDialogItems;
    /// The colour dialog that runs modally, which closes when the panel goes (a script may remove the node meanwhile).
    QPointer<QDialog> colorDialog;
    bool settingNameFromTree = false;
    /// True while the label editor writes its text into a row.
    bool labelEditorCommitting = false;
    /// Whether the settings panel is open, so that the selected shapes' keys belong on the time line.
    bool panelOpen = true;

    // The tree.
    void buildTreeFromContext();
    void insertItemRecursively(double time, const RotoItemPtr& item, int indexInParent);
    void insertItemInternal(int reason, double time, const RotoItemPtr& item, int index);
    void removeItemRecursively(const RotoItemPtr& item);
    void setChildrenActivatedRecursively(bool activated, QTreeWidgetItem* treeItem);
    /// The lock column of the row and of every row below it, from whether each item can be edited.
    void refreshLockIcons(QTreeWidgetItem* row);
    std::list<TreeItemLink>::iterator findItem(const RotoItemPtr& item);
    std::list<TreeItemLink>::iterator findItem(QTreeWidgetItem* treeItem);
    QString labelToolTip(const RotoItemPtr& item) const;
    QIcon kindIcon(const RotoItemPtr& item) const;
    /// Forgets a row that is about to be deleted, with its sub-rows: clipboard, edited and right-clicked row.
    void forgetTreeItem(QTreeWidgetItem* treeItem);
    void addKeyframeEntry(const RotoItemPtr& item);
    /// The colour swatches and operator menus of the rows whose colour or operator is animated or driven, for their
    /// values at `time`.
    void refreshAnimatedColumns(double time);

    // Selection and keyframes.
    void setVisibleItemKeyframes(const std::set<double>& times, bool visible, bool emitSignal);
    /// Shows or hides each set in turn; the time line redraws once, after the last.
    void setVisibleBatch(const std::list<std::set<double>>& sets, bool visible);
    /// Stops following the keyframes of the selected shapes and takes the selection's keyframes off the time line;
    /// the selection itself stays.
    void releaseSelectedKeyframes();
    void updateSplinesInfoGUI(double time);
    void setItemKey(const RotoItemPtr& item, double time);
    void removeItemKey(const RotoItemPtr& item, double time);
    void removeItemAnimation(const RotoItemPtr& item);
    void insertSelectionRecursively(const RotoLayerPtr& layer);
    bool itemHasKey(const RotoItemPtr& item, double time) const;
    void setKeyframeBarEnabled(bool enabled);
    void connectShapeKeyframes(const BezierPtr& bezier, bool connect);
    /// The shape's entry with its times read afresh from the shape; none for an item that is not a shape.
    ItemKeyframes* refreshKeyframeEntry(const RotoItemPtr& item);

    double currentTime() const;
    /// The project has changes to save (and to auto-save) that no render reports.
    void markProjectChanged() const;
    AppInstancePtr app() const;
};

// Undo commands of the panel. Each keeps the items that it takes out or copies alive while it is on the stack.

/// Takes rows out of the tree and their items out of their layers. A row whose parent row is removed too goes
/// with it.
class RemoveItemsUndoCommand : public QUndoCommand {
public:
    RemoveItemsUndoCommand(RotoPanel* panel, const QList<QTreeWidgetItem*>& items);
    ~RemoveItemsUndoCommand() override;
    void undo() override;
    void redo() override;

private:
    struct RemovedItem {
        QTreeWidgetItem* treeItem = nullptr;
        QTreeWidgetItem* parentTreeItem = nullptr;
        RotoLayerPtr parentLayer;
        /// Where redo took the item out: its row among its siblings and its index in its layer then.
        int indexInLayer = -1;
        int indexInTree = -1;
        RotoItemPtr item;
        std::vector<QTreeWidgetItem*> expanded;
        /// The layers above `parentLayer` when the item was taken out.
        std::vector<RotoLayerPtr> layersAbove;
        /// Its index in its layer before any of the items went.
        int originalIndex = -1;
    };
    RotoPanel* _panel;
    std::list<RemovedItem> _items;
    /// Whether the items are out of the tree: then they are the command's alone.
    bool _itemsRemoved = false;
    /// The links to the items' parameters that the last redo let go of, for its undo to tie again.
    RotoContext::FollowerLinks _followers;
};

class AddLayerUndoCommand : public QUndoCommand {
public:
    explicit AddLayerUndoCommand(RotoPanel* panel);
    ~AddLayerUndoCommand() override;
    void undo() override;
    void redo() override;

private:
    void refreshRows();

    RotoPanel* _panel;
    bool _firstRedoCalled = false;
    RotoLayerPtr _parentLayer;
    QTreeWidgetItem* _parentTreeItem = nullptr;
    QTreeWidgetItem* _treeItem = nullptr;
    RotoLayerPtr _layer;
    int _indexInParentLayer = -1;
    std::vector<RotoLayerPtr> _layersAbove;
    /// Whether the layer is out of the tree by the step's undo: then it is the command's alone.
    bool _undone = false;
    /// The links to the parameters of what the layer held that the last undo let go of, for the redo to tie again.
    RotoContext::FollowerLinks _followers;
};

class DragItemsUndoCommand : public QUndoCommand {
public:
    DragItemsUndoCommand(RotoPanel* panel, const std::list<DroppedTreeItemPtr>& items);
    void undo() override;
    void redo() override;

private:
    /// Has the roto tree and render follow the new order, and names the step.
    void finish(const RotoContextPtr& context);
    /// Points the record at the current rows of its item and of its new layer; false when either has none.
    bool findRows(DroppedTreeItem& dropped) const;

    struct MovedItem {
        DroppedTreeItemPtr dropped;
        RotoLayerPtr oldParentLayer;
        /// Where redo took the item out, in its layer and among its sibling rows.
        int oldIndexInLayer = -1;
        int oldIndexInTree = -1;
        QTreeWidgetItem* oldParentTreeItem = nullptr;
        std::vector<QTreeWidgetItem*> expanded;
        /// The layers above `oldParentLayer` when the item left it.
        std::vector<RotoLayerPtr> layersAbove;
        /// Its index in its layer before any of the items moved.
        int originalIndex = -1;
        /// Whether the last redo moved it: undo puts back only what redo took away.
        bool moved = false;
    };
    RotoPanel* _panel;
    std::list<MovedItem> _items;
};

/// A link held by one of a shape's or stroke's parameters, which is known by its place among them; an alias for
/// `dimension` -1.
struct RotoItemLink {
    size_t knob = 0;
    int dimension = -1;
    KnobIWPtr master;
    int masterDimension = -1;
};

class PasteItemUndoCommand : public QUndoCommand {
public:
    PasteItemUndoCommand(RotoPanel* panel, QTreeWidgetItem* target, const QList<QTreeWidgetItem*>& pasted);
    ~PasteItemUndoCommand() override;
    void undo() override;
    void redo() override;

private:
    enum PasteModeEnum { ePasteModeIntoLayer, ePasteModeOntoItem };
    struct PastedItem {
        QTreeWidgetItem* treeItem = nullptr;
        RotoItemPtr rotoItem;
        RotoItemPtr itemCopy;
    };
    RotoPanel* _panel;
    PasteModeEnum _mode = ePasteModeIntoLayer;
    QTreeWidgetItem* _targetTreeItem = nullptr;
    RotoItemPtr _targetItem;
    /// An expression that the last redo gave the target where it had none: the parameter by its place among the
    /// target's parameters, its dimension and the expression.
    struct BroughtExpression {
        size_t knob = 0;
        int dimension = 0;
        std::string expression;
    };
    /// Gives the target `state` and `label` (the state's own when null), keeping its script name and its layer.
    /// The expressions that `state` lacks go, or when `brought` is given only those of them that the paste brought
    /// and that the target still holds unchanged: one set since then is an edit of its own.
    void restoreTarget(const RotoItem* state, const std::string* label,
                       const std::vector<BroughtExpression>* brought = nullptr);
    /// Selects the target when it is in the tree.
    void selectTargetInTree();

    /// Detached copies of the target, each with nodes of its own: as it was just before the last redo, kept for
    /// undo, and as it was just before the last undo, kept for the redo after it. Only the one that the next step
    /// needs is held.
    RotoDrawableItemPtr _targetBackup, _pastedState;
    /// The target's labels that go with them.
    std::string _targetLabel, _pastedLabel;
    /// What the last redo brought, for its undo to take away.
    std::vector<BroughtExpression> _broughtExpressions;
    /// The links of the target's parameters that go with `_targetBackup` and `_pastedState`.
    std::vector<RotoItemLink> _targetLinks, _pastedLinks;
    std::list<PastedItem> _pastedItems;
    /// Whether the copies pasted into a layer are in it: undone, they are the command's alone.
    bool _copiesInTree = false;
    /// The links to the copies' parameters that the last undo let go of, for the redo to tie again.
    RotoContext::FollowerLinks _copyFollowers;
};

class DuplicateItemUndoCommand : public QUndoCommand {
public:
    DuplicateItemUndoCommand(RotoPanel* panel, QTreeWidgetItem* item);
    ~DuplicateItemUndoCommand() override;
    void undo() override;
    void redo() override;

private:
    RotoPanel* _panel;
    QTreeWidgetItem* _treeItem = nullptr;
    RotoItemPtr _item;
    /// The layer that held the item when it was duplicated: the duplicate goes there when the item is in no layer
    /// any more (a script took it away).
    RotoLayerPtr _layer;
    RotoItemPtr _duplicate;
    /// Whether the duplicate is in the tree: undone, it is the command's alone.
    bool _duplicateInTree = false;
    /// The links to the duplicate's parameters that the last undo let go of, for the redo to tie again.
    RotoContext::FollowerLinks _followers;
};

/// A keyframe edit of the keyframe bar on the selected shapes (and the shapes of the selected layers): the shapes are
/// kept as they were before and after it, so that undo and redo give each its whole animation back. An edit that
/// changed no key leaves no step.
class ShapeKeyframesUndoCommand : public QUndoCommand {
public:
    enum EditEnum { eEditAddKeyframe, eEditRemoveKeyframe, eEditRemoveAnimation };

    ShapeKeyframesUndoCommand(RotoPanel* panel, EditEnum edit);
    void undo() override;
    void redo() override;

private:
    /// Gives each shape its points' animation from `states`, keeping the keys set on them since the step gave them
    /// `given`.
    void restore(const std::vector<BezierPtr>& states, const std::vector<BezierPtr>& given);

    RotoPanel* _panel;
    EditEnum _edit;
    bool _firstRedoCalled = false;
    std::vector<BezierPtr> _shapes, _before, _after;
};

/// An edit made in the columns of rows (visibility, lock, label, colours, operator), done before it is pushed: undo
/// and redo give the items what they had before and after it.
class ItemAttributesUndoCommand : public QUndoCommand {
public:
    using Step = std::function<void()>;
    /// `text` is translated in this class's context, its "%1" being the node's name.
    ItemAttributesUndoCommand(RotoPanel* panel, const char* text, Step undo, Step redo);
    void undo() override;
    void redo() override;

private:
    RotoPanel* _panel;
    const char* _text;
    bool _firstRedoCalled = false;
    Step _undo, _redo;
};

/// Puts an item (back) into a layer through the context, registering every layer below it with the context as
/// well, so that its shapes can be picked in the viewer and count in the mask's region.
void addItemWithNestedLayers(const RotoContextPtr& context, const RotoLayerPtr& layer, int index,
                             const RotoItemPtr& item, RotoItem::SelectionReasonEnum reason);

/// `makeCopyName` for an item of the panel's context.
std::string makeCopyName(RotoPanel* panel, const RotoItemPtr& item);
/// Gives the copy of `source`, and every item below it, the copy name of the item it copies as script name, and
/// that item's label.
void renameCopyRecursively(RotoPanel* panel, const RotoItemPtr& copy, const RotoItemPtr& source);

/// Whether `layer` holds `item`, at any depth.
bool isAncestorLayer(const RotoLayerPtr& layer, const RotoItemPtr& item);
/// The layers above `layer`, nearest first.
std::vector<RotoLayerPtr> layersAbove(const RotoLayerPtr& layer);
/// Where an item that `layer` held goes back: `layer` while it is in the context's tree, else the nearest of
/// `above` (the layers that held `layer`, nearest first) that still is, else the base layer. A script may have
/// removed the layer meanwhile: an item put back into it would be in no tree.
RotoLayerPtr livingLayer(const RotoContextPtr& context, const RotoLayerPtr& layer,
                         const std::vector<RotoLayerPtr>& above);
/// Shows the row and every row below it afresh: an item put into or out of a locked layer is locked or unlocked
/// with it.
void refreshRowsBelow(RotoPanel* panel, QTreeWidgetItem* row);
/// Rebuilds the operator menus of the item's rows, or of every drawable item below a layer.
void remakeCustomWidgetsRecursively(RotoPanel* panel, const RotoItemPtr& item);

/// Inserts the row among the parent's children at `index`, clamped as layers clamp an index: a negative index or one
/// past the end appends.
void insertChildClamped(QTreeWidgetItem* parent, int index, QTreeWidgetItem* child);

/// The rows at and below `row` that are open. A row taken out of the tree comes back folded, with its sub-rows: these
/// open them again as they were.
std::vector<QTreeWidgetItem*> expandedRows(QTreeWidgetItem* row);
void expandRows(RotoPanel* panel, const std::vector<QTreeWidgetItem*>& rows);

}  // namespace Ombrix
