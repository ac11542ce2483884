#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "engine/base/geometry/ViewIdx.h"
#include "engine/base/time/SequenceTime.h"
#include "engine/roto/model/RotoItem.h"
#include "gui/GuiFwd.h"

class QTreeWidgetItem;
class QUndoCommand;

namespace Ombrix {

class RotoPanelPrivate;
class RotoTreeWidget;

/// The copy name of an item: its script name followed by "_copy", or by "_copy N" with the first N from 1 whose
/// name, or its identifier form, no other item of the context bears. `taken` answers whether an item other than the
/// copied one bears a script name.
std::string makeCopyName(const std::string& scriptName, const std::function<bool(const std::string&)>& taken);

/// What the keyframe bar shows for the union of the selected shapes' keyframe times at `time`: the position of
/// `time` among them, counted from 1 (fractional between two keys), and its look: 0 without keys, 2 on a key, 1
/// elsewhere.
struct RotoKeyframeBarState {
    double position = 1.;
    int look = 0;
};
RotoKeyframeBarState rotoKeyframeBarState(const std::set<double>& times, double time);

/// The block of a roto or roto-paint node's settings panel that lists its layers, shapes and strokes as a tree, with
/// their visibility, lock, compositing operator, overlay colour and colour in columns; a keyframe bar for the selected
/// shapes above it, and buttons that add a layer and remove the selection below it.
///
/// The tree mirrors the node's roto context: whatever changes the items (the viewer, their parameters, scripts,
/// undo) comes back through the context's and the items' signals and refreshes the rows. Attribute edits made in the
/// tree go straight to the items; structural edits (add, remove, drag, paste, duplicate) are undo commands on the
/// settings panel's stack. Selection follows both ways, and while the panel is open the keyframes of the selected
/// shapes are marked on the time line. Main thread.
class RotoPanel : public QWidget {
    Q_OBJECT

public:
    /// The node must have a roto context.
    RotoPanel(const NodeGuiPtr& nodeGui, QWidget* parent);
    ~RotoPanel() override;

    /// Null once it is gone.
    NodeGuiPtr getNode() const;
    RotoContextPtr getContext() const;
    /// The node's script name; empty once it is gone.
    std::string getNodeName() const;

    /// Null (empty) when the row or the item has no link.
    RotoItemPtr getRotoItemForTreeItem(QTreeWidgetItem* treeItem) const;
    QTreeWidgetItem* getTreeItemForRotoItem(const RotoItemPtr& item) const;

    /// Makes the compositing-operator menu of a drawable item's row; with a null row the item's own row, nothing when
    /// it has none.
    void makeCustomWidgetsForItem(const RotoDrawableItemPtr& item, QTreeWidgetItem* treeItem = nullptr);
    /// Closes the label editor, if one is open.
    void onTreeOutOfFocusEvent();

    /// Onto the node's settings-panel stack, which runs it; deleted unrun when the node's item or panel is gone.
    void pushUndoCommand(QUndoCommand* command);
    /// The item menu at `globalPos`; nothing for a row without an item.
    void showItemMenu(QTreeWidgetItem* item, const QPoint& globalPos);
    void setLastRightClickedItem(QTreeWidgetItem* item);
    /// The rows copied or cut last, in the order the tree listed them; rows deleted since are dropped.
    QList<QTreeWidgetItem*> getClipboard() const;

    /// Empties the panel's copy of the selection, then the context's.
    void clearSelection();
    void clearAndSelectPreviousItem(const RotoItemPtr& item);
    /// Copies the context's selection into the panel: keyframe bar, time line marks and notifications.
    void onSelectionChangedInternal();

    // For the window and for tests.
    RotoTreeWidget* getTree() const;
    /// The keyframe bar: the position and count boxes, then the previous, next, add, remove and clear buttons.
    QWidget* getKeyframeBarWidget(int index) const;
    /// Whether a colour dialog is running.
    bool isColorDialogOpen() const;

public Q_SLOTS:
    void onGoToPrevKeyframeButtonClicked();
    void onGoToNextKeyframeButtonClicked();
    void onAddKeyframeButtonClicked();
    void onRemoveKeyframeButtonClicked();
    void onRemoveAnimationButtonClicked();
    void onAddLayerButtonClicked();
    void onRemoveItemButtonClicked();
    void onSelectionChanged(int reason);
    void onSelectedBezierKeyframeSet(double time);
    void onSelectedBezierKeyframeRemoved(double time);
    void onSelectedBezierAnimationRemoved();
    void onSelectedBezierAboutToClone();
    void onSelectedBezierCloned();
    void onTimeChanged(SequenceTime time, int reason);
    void onItemInserted(int index, int reason);
    void onItemRemoved(const RotoItemPtr& item, int reason);
    void onRotoItemInvertedStateChanged();
    void onRotoItemShapeColorChanged();
    void onRotoItemOverlayColorChanged();
    /// The viewer's overlays are drawn anew: a script may have shown or hidden items.
    void onOverlaysRefreshed();
    void onRotoItemCompOperatorChanged(ViewSpec view, int dim, int reason);
    void onCurrentItemCompOperatorChanged(int index);
    void onCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void onItemChanged(QTreeWidgetItem* item, int column);
    void onItemClicked(QTreeWidgetItem* item, int column);
    void onItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onFocusChanged(QWidget* old, QWidget* now);
    void onItemSelectionChanged();
    void onAddLayerActionTriggered();
    void onDeleteItemActionTriggered();
    void onCutItemActionTriggered();
    void onCopyItemActionTriggered();
    void onPasteItemActionTriggered();
    void onDuplicateItemActionTriggered();
    void updateItemGui(QTreeWidgetItem* treeItem);
    void selectAll();
    void onSettingsPanelClosed(bool closed);
    void onItemColorDialogEdited(QColor color);
    void onItemLabelChanged(const RotoItemPtr& item);
    void onItemScriptNameChanged(const RotoItemPtr& item);
    void onItemLockChanged(int reason);
    void onOperatorColMinimumSizeChanged(QSize size);

private:
    friend class RotoPanelPrivate;
    friend class RotoTreeWidget;
    std::unique_ptr<RotoPanelPrivate> _imp;
};

}  // namespace Ombrix
