#pragma once

#include <QItemSelection>
#include <QStyledItemDelegate>
#include <QUndoCommand>
#include <list>
#include <memory>
#include <utility>

#include "engine/base/geometry/ViewIdx.h"
#include "engine/knobs/core/KnobHolder.h"
#include "gui/GuiFwd.h"
#include "gui/nodegraph/NodeTies.h"

class QHBoxLayout;
class QVBoxLayout;

namespace Ombrix {

class KnobButton;
class MultiInstancePanelPrivate;
class TableItem;
class TableView;

/// The settings of a multi-instance node: a main node whose children are instances of the same plug-in (the old
/// point tracker, one child per track). The panel is the holder of the panel's parameters, which mirror the main
/// node's shared parameters: editing one edits the instances whose rows are selected. Below them a table lists the
/// instances, one row each, with their instance-specific parameters in columns, and buttons add, remove, select all
/// and reset instances. A subclass extends it through the virtual hooks. Main thread.
class MultiInstancePanel : public NamedKnobHolder {
    Q_OBJECT

public:
    /// The instances, in row order, each with whether it is linked to the panel's parameters now.
    using Instances = std::list<std::pair<std::weak_ptr<Node>, bool>>;

    explicit MultiInstancePanel(const NodeGuiPtr& node);
    ~MultiInstancePanel() override;

    NodePtr getMainInstance() const;
    NodeGuiPtr getMainInstanceGui() const;
    Gui* getGui() const;
    std::string getScriptName_mt_safe() const override;

    bool isGuiCreated() const;
    /// Builds the table and the buttons into `layout`, once.
    void createMultiInstanceGui(QVBoxLayout* layout);
    void setRedrawOnSelectionChanged(bool redraw);
    const Instances& getInstances() const;
    bool isSettingsPanelVisible() const;
    /// The row of the node; -1 when it is no instance.
    int getNodeIndex(const NodePtr& node) const;
    /// The parameter and dimension in the item's cell; null, and -1, for the first two columns.
    KnobIPtr getKnobForItem(TableItem* item, int* dimension) const;
    TableView* getView() const;

    /// Appends a row for the node and selects it alone; nothing for a node listed already.
    void onChildCreated(const NodePtr& node);
    void addRow(const NodePtr& node);
    /// A new instance; with `useUndoRedoStack`, its creation is undoable. Null when it could not be made.
    NodePtr createNewInstance(bool useUndoRedoStack);
    /// Takes the rows of the nodes out and the nodes out of the graph; a node without a row is skipped.
    void removeInstances(const std::list<NodePtr>& nodes);
    /// Appends their rows again, selected, and puts the nodes back into the graph.
    void addInstances(const std::list<NodePtr>& nodes);
    /// Takes the row and its instance out of the table (the node stays in the graph). Throws std::invalid_argument
    /// for a row out of range, and then changes nothing.
    void removeRow(int index);
    /// The instances of the selected rows, disabled ones included, in row order.
    void getSelectedInstances(std::list<Node*>* instances) const;
    void selectNode(const NodePtr& node, bool addToSelection);
    void selectNodes(const std::list<Node*>& nodes, bool addToSelection);
    void removeNodeFromSelection(const NodePtr& node);
    void clearSelection();
    void resetInstances(const std::list<Node*>& instances);
    void resetAllInstances();

    // Hooks for a subclass.
    virtual void setIconForButton(KnobButton* /*button*/) {}
    virtual void appendExtraGui(QVBoxLayout* /*layout*/) {}
    virtual void appendButtons(QHBoxLayout* /*layout*/) {}
    virtual void initializeExtraKnobs() {}
    virtual void showMenuForInstance(Node* /*instance*/) {}
    /// A mirrored button was pressed: the selected instances' buttons of that name are pressed too.
    virtual void onButtonTriggered(KnobButton* button);

public Q_SLOTS:
    void onAddButtonClicked();
    void onRemoveButtonClicked();
    void onSelectAllButtonClicked();
    void onSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void onItemDataChanged(TableItem* item);
    void onCheckBoxChecked(bool checked);
    void onDeleteKeyPressed();
    void onInstanceKnobValueChanged(ViewSpec view, int dimension, int reason);
    void resetSelectedInstances();
    void onSettingsPanelClosed(bool closed);
    void onItemRightClicked(TableItem* item);
    /// An instance's keys changed: while they are marked on the time line, the marks follow them.
    void onInstanceKeyframesChanged();

protected:
    void initializeKnobs() override;
    bool onKnobValueChanged(KnobI* knob, ValueChangedReasonEnum reason, double time, ViewSpec view,
                            bool originatedFromMainThread) override;
    /// The instance with the undo command that makes it undoable when asked.
    NodePtr addInstanceInternal(bool useUndoRedoStack);
    /// Makes the creation of an instance made without its undo command undoable; the step is named after the
    /// instance's label as it is now.
    void pushAddInstanceCommand(const NodePtr& node);

private:
    friend class MultiInstancePanelPrivate;
    std::unique_ptr<MultiInstancePanelPrivate> _imp;
};

/// Paints the instance table's cells: the value over the keyframe or interpolated colour of its dimension.
class TableItemDelegate : public QStyledItemDelegate {
public:
    TableItemDelegate(TableView* view, MultiInstancePanel* panel);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TableView* _view;
    MultiInstancePanel* _panel;
};

/// The columns of a node's instance-specific parameters: those of the five value types, in the node's order, each
/// with one column per dimension. Column 2 is the first; `column` maps back to a parameter and its dimension.
std::vector<KnobIPtr> instanceColumnKnobs(const Node& node);
KnobIPtr knobForColumn(const std::vector<KnobIPtr>& knobs, int column, int* dimension);
/// The column of a parameter's first dimension; -1 when it has none.
int firstColumnOf(const std::vector<KnobIPtr>& knobs, const KnobI* knob);

class AddNodeCommand : public QUndoCommand {
public:
    AddNodeCommand(MultiInstancePanel* panel, const NodePtr& node);
    void undo() override;
    void redo() override;

private:
    bool _firstRedoCalled = false;
    NodePtr _node;
    MultiInstancePanel* _panel;
    /// The links to the instance that its undo lets go of, tied again by the redo.
    NodeTies _ties;
};

class RemoveNodeCommand : public QUndoCommand {
public:
    RemoveNodeCommand(MultiInstancePanel* panel, const std::list<NodePtr>& nodes);
    void undo() override;
    void redo() override;

private:
    /// Takes the instances out of the panel (or puts them back), then saves and redraws.
    void apply(bool remove);

    MultiInstancePanel* _panel;
    std::list<NodePtr> _nodes;
    /// The links to the instances that the removal lets go of, tied again by the undo.
    NodeTies _ties;
};

}  // namespace Ombrix
