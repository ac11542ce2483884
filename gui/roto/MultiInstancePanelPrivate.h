#pragma once

#include <QModelIndexList>
#include <QVariant>
#include <list>
#include <memory>
#include <utility>

#include "gui/roto/MultiInstancePanel.h"

class QUndoCommand;

namespace Ombrix {

class TableModel;

class MultiInstancePanelPrivate {
public:
    MultiInstancePanelPrivate(MultiInstancePanel* panel, const NodeGuiPtr& node);

    MultiInstancePanel* publicInterface;
    bool guiCreated = false;
    std::weak_ptr<NodeGui> mainInstance;
    MultiInstancePanel::Instances instances;
    TableView* view = nullptr;
    TableModel* model = nullptr;
    QWidget* buttonsContainer = nullptr;
    QHBoxLayout* buttonsLayout = nullptr;
    Button* addButton = nullptr;
    Button* removeButton = nullptr;
    Button* selectAll = nullptr;
    Button* resetButton = nullptr;
    /// While the panel writes a cell itself.
    bool executingKnobValueChanged = false;
    /// While a value that an instance's plug-in set is carried up into a mirror.
    int knobValueRecursion = 0;
    bool redrawOnSelectionChanged = true;

    void addTableRow(const NodePtr& node);
    void removeRow(int index);
    void removeInstancesInternal();
    NodePtr getInstanceFromItem(TableItem* item) const;
    /// The instances of the rows of `indexes`, each row once, ascending, with their linked flags.
    std::list<std::pair<Node*, bool>> getNodesFromSelection(const QModelIndexList& indexes) const;
    std::pair<std::weak_ptr<Node>, bool>* entryOf(const Node* node);
    int currentFrame() const;
    void pushUndoCommand(QUndoCommand* command);
    /// What a cell shows for a dimension of a parameter, at the current view.
    static QVariant cellValue(const KnobIPtr& knob, int dimension);
};

}  // namespace Ombrix
