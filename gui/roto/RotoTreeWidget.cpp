// The roto panel's tree: its keys, the release of the mouse over a selected row's columns, and drops of dragged rows,
// which move the items between and inside layers as one undoable step.

#include <QCoreApplication>
#include <QCursor>
#include <QDataStream>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoLayer.h"
#include "gui/roto/RotoPanelPrivate.h"

namespace Ombrix {

namespace {

constexpr char kItemListMime[] = "application/x-qabstractitemmodeldatalist";

/// The display texts of the dragged entries, in the order of the drag data; entries without one are left out.
QStringList draggedLabels(const QMimeData* mime) {
    QStringList labels;
    if (!mime || !mime->hasFormat(QLatin1String(kItemListMime))) return labels;
    QByteArray data = mime->data(QLatin1String(kItemListMime));
    QDataStream stream(&data, QIODevice::ReadOnly);
    while (!stream.atEnd()) {
        int row = 0, column = 0;
        QMap<int, QVariant> roles;
        stream >> row >> column >> roles;
        if (stream.status() != QDataStream::Ok) break;
        const auto text = roles.find(Qt::DisplayRole);
        if (text != roles.end()) labels.push_back(text->toString());
    }
    return labels;
}

bool isBelow(QTreeWidgetItem* item, const QList<QTreeWidgetItem*>& ancestors) {
    for (QTreeWidgetItem* p = item; p; p = p->parent()) {
        if (ancestors.contains(p)) return true;
    }
    return false;
}

/// Keeps the rows selected while they are taken out of the tree and put in elsewhere, which would deselect them:
/// the same items stay selected, in the tree and in the context, which is told nothing.
class SelectionKeeper {
public:
    explicit SelectionKeeper(RotoPanel* panel) : _panel(panel), _blocker(panel->getTree()) {
        for (QTreeWidgetItem* row : panel->getTree()->selectedItems()) {
            if (const RotoItemPtr item = panel->getRotoItemForTreeItem(row)) _items.push_back(item);
        }
    }
    ~SelectionKeeper() {
        QTreeWidget* tree = _panel->getTree();
        tree->clearSelection();
        for (const RotoItemPtr& item : _items) {
            QTreeWidgetItem* row = _panel->getTreeItemForRotoItem(item);
            if (row && row->treeWidget() == tree) row->setSelected(true);
        }
    }
    SelectionKeeper(const SelectionKeeper&) = delete;
    SelectionKeeper& operator=(const SelectionKeeper&) = delete;

private:
    RotoPanel* _panel;
    const QSignalBlocker _blocker;
    std::vector<RotoItemPtr> _items;
};

int indexIn(const RotoLayerPtr& layer, const RotoItemPtr& item) {
    const int index = layer ? layer->getChildIndex(item) : -1;
    return index < 0 && layer ? int(layer->getItems().size()) : index;
}

}  // namespace

bool isAncestorLayer(const RotoLayerPtr& layer, const RotoItemPtr& item) {
    for (RotoLayerPtr p = item ? item->getParentLayer() : RotoLayerPtr(); p; p = p->getParentLayer()) {
        if (p == layer) return true;
    }
    return false;
}

namespace {

/// Whether `layer` taking `item` would put a layer inside itself.
bool holdsItself(const RotoLayerPtr& layer, const RotoItemPtr& item) {
    const auto itemLayer = std::dynamic_pointer_cast<RotoLayer>(item);
    return layer && itemLayer && (layer == itemLayer || isAncestorLayer(itemLayer, layer));
}

}  // namespace

std::vector<RotoLayerPtr> layersAbove(const RotoLayerPtr& layer) {
    std::vector<RotoLayerPtr> layers;
    for (RotoLayerPtr p = layer ? layer->getParentLayer() : RotoLayerPtr(); p; p = p->getParentLayer())
        layers.push_back(p);
    return layers;
}

RotoLayerPtr livingLayer(const RotoContextPtr& context, const RotoLayerPtr& layer,
                         const std::vector<RotoLayerPtr>& above) {
    if (!context || !layer) return layer;
    const std::list<RotoLayerPtr>& layers = context->getLayers();
    const RotoLayerPtr base = layers.empty() ? RotoLayerPtr() : layers.front();
    // A layer taken out of the tree has no parent any more, nor has the top of a sub-tree taken out with it.
    const auto living = [&](const RotoLayerPtr& candidate) {
        return base && (candidate == base || isAncestorLayer(base, candidate));
    };
    if (living(layer)) return layer;
    for (const RotoLayerPtr& candidate : above) {
        if (living(candidate)) return candidate;
    }
    return base ? base : context->getOrCreateBaseLayer();
}

void refreshRowsBelow(RotoPanel* panel, QTreeWidgetItem* row) {
    if (!row) return;
    panel->updateItemGui(row);
    for (int i = 0; i < row->childCount(); ++i) refreshRowsBelow(panel, row->child(i));
}

void remakeCustomWidgetsRecursively(RotoPanel* panel, const RotoItemPtr& item) {
    if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item)) {
        panel->makeCustomWidgetsForItem(drawable, nullptr);
    } else if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item)) {
        for (const RotoItemPtr& child : layer->getItems()) remakeCustomWidgetsRecursively(panel, child);
    }
}

RotoTreeWidget::RotoTreeWidget(RotoPanel* panel, QWidget* parent) : QTreeWidget(parent), _panel(panel) {}

RotoTreeWidget::~RotoTreeWidget() = default;

// ---- Keys and the mouse -----------------------------------------------------------------------------------------

void RotoTreeWidget::keyPressEvent(QKeyEvent* event) {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty() || !selected.front()) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    _panel->setLastRightClickedItem(selected.front());
    const Qt::KeyboardModifiers held = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool ctrlOnly = held == Qt::ControlModifier;
    const bool altOnly = held == Qt::AltModifier;
    const int key = event->key();
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
        _panel->onRemoveItemButtonClicked();
    } else if (key == Qt::Key_C && ctrlOnly) {
        _panel->onCopyItemActionTriggered();
    } else if (key == Qt::Key_V && ctrlOnly) {
        _panel->onPasteItemActionTriggered();
    } else if (key == Qt::Key_X && ctrlOnly) {
        _panel->onCutItemActionTriggered();
    } else if (key == Qt::Key_C && altOnly) {
        _panel->onDuplicateItemActionTriggered();
    } else if (key == Qt::Key_A && ctrlOnly) {
        _panel->selectAll();
    } else {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void RotoTreeWidget::mousePressEvent(QMouseEvent* event) {
    // The press selects the row under it, with either button: whether the row was part of the selection is known
    // only now.
    _pressedRow = itemAt(event->pos());
    _pressedRowWasSelected = _pressedRow && _pressedRow->isSelected();
    QTreeWidget::mousePressEvent(event);
}

void RotoTreeWidget::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    QTreeWidgetItem* item = itemAt(event->pos());
    const QList<QTreeWidgetItem*> selected = selectedItems();
    // A row that the press has just selected was not selected: a right click on its visibility or lock opens the
    // menu rather than switching them.
    const bool wasSelected = item && item == _pressedRow ? _pressedRowWasSelected : selected.contains(item);
    _pressedRow = nullptr;
    if (index.isValid() && index.column() != 0 && wasSelected) {
        // A click on the visibility or lock of a selected row acts on the whole selection, which must stay.
        Q_EMIT itemClicked(item, index.column());
        return;
    }
    const bool controlClick =
        event->button() == Qt::LeftButton && (event->modifiers() & Qt::MetaModifier) &&
        !(event->modifiers() & Qt::AltModifier);
    if ((event->button() == Qt::RightButton || controlClick) && index.isValid()) {
        _panel->showItemMenu(item, event->globalPos());
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

// ---- Drag and drop ----------------------------------------------------------------------------------------------

bool RotoTreeWidget::dragAndDropHandler(const QMimeData* mime, const QPoint& position,
                                        std::list<DroppedTreeItemPtr>* dropped) {
    return dragAndDropHandler(mime, position, currentDropPlace(), dropped);
}

RotoTreeWidget::DropPlace RotoTreeWidget::currentDropPlace() const {
    switch (dropIndicatorPosition()) {
        case QAbstractItemView::OnItem: return DropPlace::OnItem;
        case QAbstractItemView::AboveItem: return DropPlace::AboveItem;
        case QAbstractItemView::BelowItem: return DropPlace::BelowItem;
        case QAbstractItemView::OnViewport: break;
    }
    return DropPlace::OnViewport;
}

bool RotoTreeWidget::dragAndDropHandler(const QMimeData* mime, const QPoint& position, DropPlace place,
                                        std::list<DroppedTreeItemPtr>* dropped) {
    // The dragged rows are the selected ones. The drag data names them only by label, which two rows may share, so
    // each label is matched with the first selected row of that label that is not taken yet.
    QList<QTreeWidgetItem*> candidates = selectedItems();
    QList<QTreeWidgetItem*> accepted;
    for (const QString& label : draggedLabels(mime)) {
        QTreeWidgetItem* into = itemAt(position);
        if (!into) return false;
        const RotoItemPtr intoItem = _panel->getRotoItemForTreeItem(into);
        const auto intoLayer = std::dynamic_pointer_cast<RotoLayer>(intoItem);

        const auto match = std::find_if(candidates.begin(), candidates.end(),
                                        [&](QTreeWidgetItem* row) { return row->text(kColumnLabel) == label; });
        if (match == candidates.end()) return false;
        QTreeWidgetItem* draggedRow = *match;
        candidates.erase(match);
        if (isBelow(draggedRow, accepted)) continue;
        const RotoItemPtr draggedItem = _panel->getRotoItemForTreeItem(draggedRow);

        auto record = std::make_shared<DroppedTreeItem>();
        record->droppedTreeItem = draggedRow;
        record->droppedRotoItem = draggedItem;
        switch (place) {
            case DropPlace::OnItem:
                if (!intoLayer) return false;
                record->newParentLayer = intoLayer;
                record->insertIndex = 0;
                record->newParentTreeItem = into;
                break;
            case DropPlace::AboveItem: {
                record->newParentLayer = intoItem ? intoItem->getParentLayer() : RotoLayerPtr();
                if (!record->newParentLayer) return false;
                record->newParentTreeItem = into->parent();
                int index = indexIn(record->newParentLayer, intoItem);
                const int draggedIndex = record->newParentLayer->getChildIndex(draggedItem);
                if (draggedIndex >= 0 && draggedIndex < index) --index;
                record->insertIndex = index;
                break;
            }
            case DropPlace::BelowItem: {
                if ((intoLayer && isAncestorLayer(intoLayer, draggedItem)) || !intoItem ||
                    !intoItem->getParentLayer()) {
                    if (!intoLayer) return false;
                    record->newParentLayer = intoLayer;
                    record->insertIndex = int(intoLayer->getItems().size());
                    record->newParentTreeItem = into;
                } else {
                    record->newParentLayer = intoItem->getParentLayer();
                    record->newParentTreeItem = into->parent();
                    int index = indexIn(record->newParentLayer, intoItem) + 1;
                    const int draggedIndex = record->newParentLayer->getChildIndex(draggedItem);
                    if (draggedIndex >= 0 && draggedIndex < index - 1) --index;
                    record->insertIndex = index;
                }
                break;
            }
            case DropPlace::OnViewport:
                return false;
        }
        if (!record->newParentTreeItem) return false;
        // A layer cannot go into itself or into a layer of its own.
        if (const auto draggedLayer = std::dynamic_pointer_cast<RotoLayer>(draggedItem)) {
            if (record->newParentLayer == draggedLayer || isAncestorLayer(draggedLayer, record->newParentLayer))
                return false;
        }
        dropped->push_back(record);
        accepted.push_back(draggedRow);
    }
    return true;
}

bool RotoTreeWidget::dropItems(const QMimeData* mime, const QPoint& position, DropPlace place) {
    std::list<DroppedTreeItemPtr> dropped;
    if (!dragAndDropHandler(mime, position, place, &dropped)) return false;
    _panel->pushUndoCommand(new DragItemsUndoCommand(_panel, dropped));
    return true;
}

void RotoTreeWidget::startDrag(Qt::DropActions) {
    // The drop's command moves the rows and the items, and the rows stay selected. The view's own drag would remove
    // the selected rows once a move ends, and with them the rows of items that are still in their layers.
    QModelIndexList indexes;
    QRect area;
    for (const QModelIndex& index : selectedIndexes()) {
        if (!(model()->flags(index) & Qt::ItemIsDragEnabled)) continue;
        indexes.push_back(index);
        area |= visualRect(index);
    }
    if (indexes.isEmpty()) return;
    QMimeData* data = model()->mimeData(indexes);
    if (!data) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    area &= viewport()->rect();
    if (!area.isEmpty()) {
        drag->setPixmap(viewport()->grab(area));
        drag->setHotSpot(viewport()->mapFromGlobal(QCursor::pos()) - area.topLeft());
    }
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void RotoTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    // The view's own handling first: it sets the drop indicator for this position, which the rules then read. Read
    // before, the indicator would be that of the previous position, and a place that the rules accept could show
    // as refused (and its drop be lost) while the pointer rests there.
    QTreeWidget::dragMoveEvent(event);
    std::list<DroppedTreeItemPtr> scratch;
    if (!dragAndDropHandler(event->mimeData(), event->pos(), &scratch)) event->ignore();
}

void RotoTreeWidget::dropEvent(QDropEvent* event) {
    if (dropItems(event->mimeData(), event->pos(), currentDropPlace())) {
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- The command ------------------------------------------------------------------------------------------------

DragItemsUndoCommand::DragItemsUndoCommand(RotoPanel* panel, const std::list<DroppedTreeItemPtr>& items)
    : _panel(panel) {
    for (const DroppedTreeItemPtr& dropped : items) {
        // The base layer holds everything and never moves.
        if (!dropped->droppedTreeItem || !dropped->droppedTreeItem->parent() || !dropped->droppedRotoItem) continue;
        MovedItem moved;
        moved.dropped = dropped;
        moved.oldParentLayer = dropped->droppedRotoItem->getParentLayer();
        moved.oldParentTreeItem = dropped->droppedTreeItem->parent();
        _items.push_back(moved);
    }
}

void DragItemsUndoCommand::redo() {
    const RotoContextPtr context = _panel->getContext();
    const SelectionKeeper keeper(_panel);
    for (MovedItem& moved : _items) {
        const RotoItemPtr& item = moved.dropped->droppedRotoItem;
        const RotoLayerPtr parent = item ? item->getParentLayer() : RotoLayerPtr();
        moved.originalIndex = parent ? parent->getChildIndex(item) : -1;
    }
    // Each item's former place is read when it is taken out, so that undo, in the reverse order, restores the
    // former order exactly.
    for (MovedItem& moved : _items) {
        DroppedTreeItem& d = *moved.dropped;
        moved.moved = false;
        if (!findRows(d)) continue;
        // A script may have put the new layer inside the dragged one since the undo: it cannot go into a layer of
        // its own, and stays where it is.
        if (holdsItself(d.newParentLayer, d.droppedRotoItem)) continue;
        moved.moved = true;
        moved.oldParentLayer = d.droppedRotoItem->getParentLayer();
        moved.oldIndexInLayer = moved.oldParentLayer ? moved.oldParentLayer->getChildIndex(d.droppedRotoItem) : -1;
        moved.layersAbove = layersAbove(moved.oldParentLayer);
        moved.oldParentTreeItem = d.droppedTreeItem->parent();
        moved.oldIndexInTree = moved.oldParentTreeItem ? moved.oldParentTreeItem->indexOfChild(d.droppedTreeItem) : -1;
        moved.expanded = expandedRows(d.droppedTreeItem);
        if (moved.oldParentTreeItem) moved.oldParentTreeItem->removeChild(d.droppedTreeItem);
        if (moved.oldParentLayer) moved.oldParentLayer->removeItem(d.droppedRotoItem);
        insertChildClamped(d.newParentTreeItem, d.insertIndex, d.droppedTreeItem);
        d.newParentTreeItem->setExpanded(true);
        expandRows(_panel, moved.expanded);
        d.newParentLayer->insertItem(d.droppedRotoItem, d.insertIndex);
        // A row taken out of the tree lost its menus.
        remakeCustomWidgetsRecursively(_panel, d.droppedRotoItem);
        refreshRowsBelow(_panel, d.droppedTreeItem);
    }
    finish(context);
}

void DragItemsUndoCommand::undo() {
    const RotoContextPtr context = _panel->getContext();
    const SelectionKeeper keeper(_panel);
    const auto putBack = [&](MovedItem& moved) {
        DroppedTreeItem& d = *moved.dropped;
        // A script may have put the former layer inside the moved one since: the item stays where it is.
        if (holdsItself(moved.oldParentLayer, d.droppedRotoItem)) return;
        moved.oldParentTreeItem =
            moved.oldParentLayer ? _panel->getTreeItemForRotoItem(moved.oldParentLayer) : nullptr;
        if (QTreeWidgetItem* parent = d.droppedTreeItem->parent()) parent->removeChild(d.droppedTreeItem);
        if (const RotoLayerPtr layer = d.droppedRotoItem->getParentLayer()) layer->removeItem(d.droppedRotoItem);
        if (moved.oldParentTreeItem)
            insertChildClamped(moved.oldParentTreeItem, moved.oldIndexInTree, d.droppedTreeItem);
        expandRows(_panel, moved.expanded);
        d.droppedRotoItem->setParentLayer(moved.oldParentLayer);
        if (context) addItemWithNestedLayers(context, moved.oldParentLayer, moved.oldIndexInLayer, d.droppedRotoItem,
                                             RotoItem::eSelectionReasonPanel);
        remakeCustomWidgetsRecursively(_panel, d.droppedRotoItem);
        refreshRowsBelow(_panel, d.droppedTreeItem);
    };
    std::vector<MovedItem*> homeless;
    for (auto it = _items.rbegin(); it != _items.rend(); ++it) {
        if (!it->moved || !findRows(*it->dropped)) continue;
        it->moved = false;
        if (const RotoLayerPtr home = livingLayer(context, it->oldParentLayer, it->layersAbove);
            home != it->oldParentLayer) {
            it->oldParentLayer = home;
            it->oldIndexInLayer = it->oldIndexInTree = -1;
            homeless.push_back(&*it);
            continue;
        }
        putBack(*it);
    }
    // The items whose layer went meanwhile (a script removed it) go to the end of the nearest layer still there, in
    // the order that they had.
    std::stable_sort(homeless.begin(), homeless.end(),
                     [](const MovedItem* a, const MovedItem* b) { return a->originalIndex < b->originalIndex; });
    for (MovedItem* moved : homeless) putBack(*moved);
    finish(context);
}

bool DragItemsUndoCommand::findRows(DroppedTreeItem& dropped) const {
    // The rows are found again through the items: the viewer or a script may have made them anew since the drop.
    dropped.droppedTreeItem = _panel->getTreeItemForRotoItem(dropped.droppedRotoItem);
    dropped.newParentTreeItem = _panel->getTreeItemForRotoItem(dropped.newParentLayer);
    return dropped.droppedTreeItem && dropped.newParentTreeItem;
}

void DragItemsUndoCommand::finish(const RotoContextPtr& context) {
    if (context) {
        context->refreshRotoPaintTree();
        context->evaluateChange();
    }
    setText(QCoreApplication::translate("DragItemsUndoCommand", "Re-organize items of %2")
                .arg(QString::fromStdString(_panel->getNodeName())));
}

}  // namespace Ombrix
