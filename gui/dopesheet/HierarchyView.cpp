/*
 * Keeps the dope sheet's tree of node and knob rows: where they hang, which are hidden, which are
 * selected and how they are painted. Adding or removing a node moves rows with moveItem inside
 * moveRowsKeepingSelection, then the visibility checks run again on the moved rows. Selected rows
 * reach the keyframe selection through onSelectionChanged, and selected keys come back through
 * onKeyframeSelectionChanged; the signal is disconnected while the code changes the rows itself,
 * or one side would overwrite the other. Visibility is held twice, as the view's hidden flag and
 * in kItemVisibleRole, which the selection model reads, so the two must be set together.
 */
#include "gui/dopesheet/HierarchyView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>

#include "engine/animation/Curve.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

// A null item, or one with nothing stored in the role, gives 0.
int kindOf(const QTreeWidgetItem* item) { return item ? item->data(0, kItemTypeRole).toInt() : 0; }

// Relies on the order of the enum: a new kind of node row has to be declared between Common and
// Group to be nested, moved and separated like the others.
bool isNodeRowKind(int kind) { return kind >= eDopeSheetItemTypeCommon && kind <= eDopeSheetItemTypeGroup; }

QColor nodeColor(const DSNodePtr& row) {
    const NodeGuiPtr gui = row ? row->getNodeGui() : NodeGuiPtr();
    return gui ? gui->getCurrentColor() : QColor(Qt::gray);
}

// The painting code halves this value, so the fallback of 4 gives lines two pixels thick.
int separationWidth() {
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    return settings ? settings->getDopeSheetEditorNodeSeparationWith() : 4;
}

// Works on its own copy, so the caller's colour keeps its alpha. 87 out of 255 lets about a third
// of the colour through.
QColor dullColor(QColor color) {
    color.setAlpha(87);
    return color;
}

}  // namespace

// Holds the view's state and the helpers that need the model, the view and the main window
// together. The three pointers are plain, and nothing here deletes them.
class HierarchyViewPrivate {
public:
    HierarchyViewPrivate(HierarchyView* view, DopeSheet* model, Gui* gui) : view(view), model(model), gui(gui) {}

    void checkKnobsVisibleState(DSNode* row);
    void checkKnobVisibleState(DSKnob* row);
    void checkNodeVisibleState(DSNode* row);
    void selectKeyframes(const QList<QTreeWidgetItem*>& items);
    QRect getBranchRect(QTreeWidgetItem* item) const;
    QRect getArrowRect(QTreeWidgetItem* item) const;
    QRect getParentArrowRect(QTreeWidgetItem* item, const QRect& r) const;
    void drawColoredIndicators(QPainter* p, QTreeWidgetItem* item, const QRect& rect) const;
    void drawPluginIconArea(QPainter* p, const DSNodePtr& row, const QRect& rowRect, bool drawIcon) const;
    void drawNodeTopSeparation(QPainter* p, QTreeWidgetItem* item, const QRect& rowRect) const;
    void drawNodeBottomSeparation(QPainter* p, const DSNodePtr& row, const DSNodePtr& below,
                                  const QRect& rowRect) const;
    void placeUnder(QTreeWidgetItem* item, QTreeWidgetItem* parent);
    void moveRowsKeepingSelection(const std::function<void()>& moves);

    HierarchyView* view;
    DopeSheet* model;
    Gui* gui;
    // Read by resizeEvent alone: while false, a new width of this tree is not passed on to the
    // curve editor's tree.
    bool canResizeOtherWidget = true;
};

// ---- Selection model --------------------------------------------------------------------------------------------

HierarchyViewSelectionModel::HierarchyViewSelectionModel(DopeSheet* model, HierarchyView* view,
                                                         QAbstractItemModel* itemModel, QObject* parent)
    : QItemSelectionModel(itemModel, parent), _model(model), _view(view) {
    // The selection model refers to the item model, so it goes when that one does. Deletion waits
    // for the event loop, since the signal may arrive in the middle of a call on this object.
    connect(itemModel, &QObject::destroyed, this, &QObject::deleteLater);
}

// Qt calls this override for clicks and keyboard selection, so those always spread to the children
// and parents. Code that needs to choose goes through selectWithRecursion.
void HierarchyViewSelectionModel::select(const QItemSelection& userSelection,
                                         QItemSelectionModel::SelectionFlags command) {
    selectInternal(userSelection, command, true);
}

void HierarchyViewSelectionModel::selectWithRecursion(const QItemSelection& selection,
                                                      QItemSelectionModel::SelectionFlags command, bool recurse) {
    selectInternal(selection, command, recurse);
}

// Adds the whole subtree, hidden rows included, and goes down even into a child already in the
// selection, because its own children may not be.
void HierarchyViewSelectionModel::selectChildren(const QModelIndex& index, QItemSelection* selection) const {
    const int rows = model()->rowCount(index);
    for (int i = 0; i < rows; ++i) {
        const QModelIndex child = model()->index(i, 0, index);
        if (!child.isValid()) continue;
        if (!selection->contains(child)) selection->select(child, child);
        selectChildren(child, selection);
    }
}

// Widens the given selection before applying it: first down to the descendants of the indexes,
// then up to the parents whose state follows from their children. Without recursion the selection
// is applied exactly as given.
void HierarchyViewSelectionModel::selectInternal(const QItemSelection& userSelection,
                                                 QItemSelectionModel::SelectionFlags command, bool recurse) {
    QItemSelection final = userSelection;
    if (recurse) {
        for (const QModelIndex& index : userSelection.indexes()) {
            if (!index.isValid()) continue;
            selectChildren(index, &final);
            // Works out what would be selected once the command is applied, because the parents
            // must be judged on the result and not on the present state. With Clear the present
            // selection is about to go, so the count starts from nothing.
            QItemSelection united = (command & QItemSelectionModel::Clear) ? QItemSelection() : selection();
            if (command & QItemSelectionModel::Select) {
                united.merge(final, QItemSelectionModel::Select);
            } else if (command & QItemSelectionModel::Deselect) {
                united.merge(final, QItemSelectionModel::Deselect);
            }
            QTreeWidgetItem* item = _view->getTreeItemForModelIndex(index);
            // A node row's state does not spread upwards: selecting a reader nested under a time
            // node leaves the time node as it is.
            if (!isNodeRowKind(kindOf(item)) && index.parent().isValid()) {
                checkParentsSelectedStates(index, command, united, &final);
            }
        }
    }
    // Calls the base class, since this class's own select would spread the selection a second
    // time. One call for the whole set also lets the command's Clear act once, before anything is
    // selected.
    QItemSelectionModel::select(final, command);
}

// Brings the parents in line with their shown children, up to and including the nearest node row.
// Say a knob has dimensions x and y shown and x is selected: selecting y completes the knob's root
// row, which is added, and the node row is then judged with that root counted as selected.
void HierarchyViewSelectionModel::checkParentsSelectedStates(const QModelIndex& index,
                                                             QItemSelectionModel::SelectionFlags command,
                                                             const QItemSelection& united,
                                                             QItemSelection* final) const {
    // Nearest parent first: each decision is recorded in the copy below, and the next parent up
    // depends on it.
    std::vector<QModelIndex> ancestors;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
        ancestors.push_back(parent);
        if (isNodeRowKind(kindOf(_view->getTreeItemForModelIndex(parent)))) break;
    }
    QItemSelection copy = united;
    for (const QModelIndex& ancestor : ancestors) {
        bool allSelected = true;
        const int rows = model()->rowCount(ancestor);
        for (int i = 0; i < rows; ++i) {
            const QModelIndex child = model()->index(i, 0, ancestor);
            // Rows hidden for lack of animation are not counted, or a knob with one animated
            // dimension out of three could never have its root row selected by its children.
            if (!child.data(kItemVisibleRole).toBool()) continue;
            if (!copy.contains(child)) {
                allSelected = false;
                break;
            }
        }
        if (allSelected) {
            if (command & QItemSelectionModel::Select) {
                final->select(ancestor, ancestor);
                if (!copy.contains(ancestor)) copy.select(ancestor, ancestor);
            }
        } else if (command & QItemSelectionModel::Deselect) {
            // The parent joins the set handed to the base class, which then deselects it along
            // with the child. It also leaves the copy, so that the next parent up sees an
            // unselected child.
            final->select(ancestor, ancestor);
            copy.merge(QItemSelection(ancestor, ancestor), QItemSelectionModel::Deselect);
        }
    }
}

// ---- Delegate ---------------------------------------------------------------------------------------------------

HierarchyViewItemDelegate::HierarchyViewItemDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Draws the text alone, dark on ordinary rows and nearly white on selected ones. The background is
// already filled by drawRow, which also sets the selected state in the option.
void HierarchyViewItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    painter->save();
    const double grey = (option.state & QStyle::State_Selected) ? 0.941 : 0.11;
    painter->setPen(QColor::fromRgbF(grey, grey, grey, 1.));
    painter->drawText(option.rect, Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize HierarchyViewItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int kind = index.data(kItemTypeRole).toInt();
    // Rows from Reader to Group, both included, are ten pixels taller than the style asks for. The
    // tree takes its row heights from here, so forEachShownRow reports the same heights.
    if (kind >= eDopeSheetItemTypeReader && kind <= eDopeSheetItemTypeGroup) size.rheight() += 10;
    return size;
}

// ---- The view ---------------------------------------------------------------------------------------------------

HierarchyView::HierarchyView(DopeSheet* dopeSheetModel, Gui* gui, QWidget* parent)
    : QTreeWidget(parent), _imp(std::make_unique<HierarchyViewPrivate>(this, dopeSheetModel, gui)) {
    header()->close();
    // Has to come before the connection to selectionChanged below: selectionModel() must already
    // return this object, or the signal would be taken from the default model that it replaces.
    setSelectionModel(new HierarchyViewSelectionModel(dopeSheetModel, this, model(), this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setColumnCount(1);
    // A double click opens the node's settings panel, so it must not fold or unfold the row as
    // well.
    setExpandsOnDoubleClick(false);
    setItemDelegate(new HierarchyViewItemDelegate(this));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Style sheets write the :: of a C++ namespace as two dashes, so the selector has to follow
    // any change of namespace or class name.
    setStyleSheet(QStringLiteral("Ombrix--HierarchyView { border: 0px; }"));
    connect(this, &QTreeWidget::itemDoubleClicked, this, &HierarchyView::onItemDoubleClicked);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &HierarchyView::onSelectionChanged);
}

HierarchyView::~HierarchyView() = default;

// Adds to the list without clearing it, and passes over selected rows that do not map to a knob
// row.
void HierarchyView::getSelectedDSKnobs(std::list<DSKnobPtr>* selectedKnobs) const {
    for (QTreeWidgetItem* item : selectedItems()) {
        if (DSKnobPtr row = _imp->model->mapNameItemToDSKnob(item)) selectedKnobs->push_back(row);
    }
}

// The y is in viewport coordinates and alone picks the row; the x of 5 is just a point inside the
// only column. A node row or the empty space below the rows gives null.
DSKnobPtr HierarchyView::getDSKnobAt(int y) const {
    QTreeWidgetItem* item = itemAt(5, y);
    return item ? _imp->model->mapNameItemToDSKnob(item) : DSKnobPtr();
}

// True when all the parents are unfolded. Neither the item's own hidden flag nor the scroll
// position is considered.
bool HierarchyView::itemIsVisibleFromOutside(QTreeWidgetItem* item) const {
    if (!item || !item->treeWidget()) return false;
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent()) {
        if (!parent->treeWidget() || !parent->isExpanded()) return false;
    }
    return true;
}

// Returns the item itself when it has no shown child, which callers detect by comparing the result
// with what they passed.
QTreeWidgetItem* HierarchyView::lastVisibleChild(QTreeWidgetItem* item) const {
    for (int i = item->childCount() - 1; i >= 0; --i) {
        if (!item->child(i)->isHidden()) return item->child(i);
    }
    return item;
}

// Also true for an item without children, so drawBranches needs no separate test for a leaf.
bool HierarchyView::childrenAreHidden(QTreeWidgetItem* item) const {
    for (int i = 0; i < item->childCount(); ++i) {
        if (!item->child(i)->isHidden()) return false;
    }
    return true;
}

// Measures from the top of the row to the bottom of its last shown child, or of that child's last
// shown child when it is unfolded. A rectangle's bottom is its last pixel inside, hence the + 1:
// from top 40 to bottom 99 is 60 pixels.
int HierarchyView::getHeightForItemAndChildren(QTreeWidgetItem* item) const {
    if (!item->isExpanded()) return visualItemRect(item).height() + 1;
    QTreeWidgetItem* taken = lastVisibleChild(item);
    if (taken != item && taken->childCount() > 0 && taken->isExpanded()) taken = lastVisibleChild(taken);
    return visualItemRect(taken).bottom() - visualItemRect(item).top() + 1;
}

// A top-level item has a null parent in Qt; the invisible root stands in for it, so the result can
// be handed to moveItem as it is.
QTreeWidgetItem* HierarchyView::getParentItem(QTreeWidgetItem* item) const {
    return item->parent() ? item->parent() : invisibleRootItem();
}

// Detaches the child from wherever it hangs and appends it as the last child of the new parent. A
// new item that is in no tree yet is simply added. The child's own unfolding is not restored,
// which is why callers expand it afterwards, and the new parent must not lie below the child.
void HierarchyView::moveItem(QTreeWidgetItem* child, QTreeWidgetItem* newParent) const {
    // Out of the tree the rows under the moved one would lose their unfolding, and a row nested two levels down,
    // a reader under two time nodes say, would be hidden under a folded one: they keep it where they go.
    std::vector<QTreeWidgetItem*> unfolded;
    const std::function<void(QTreeWidgetItem*)> collect = [&](QTreeWidgetItem* item) {
        for (int i = 0; i < item->childCount(); ++i) {
            QTreeWidgetItem* below = item->child(i);
            if (below->isExpanded()) unfolded.push_back(below);
            collect(below);
        }
    };
    // Must run while the child is still in the tree, because the unfolded state belongs to the
    // view and is gone once the item is taken out.
    collect(child);
    QTreeWidgetItem* parent = child->parent();
    if (parent) {
        parent->removeChild(child);
    } else if (child->treeWidget()) {
        const int index = indexOfTopLevelItem(child);
        if (index >= 0) const_cast<HierarchyView*>(this)->takeTopLevelItem(index);
    }
    newParent->addChild(child);
    // Only after addChild: expanding an item that belongs to no view does nothing.
    for (QTreeWidgetItem* item : unfolded) item->setExpanded(true);
}

QTreeWidgetItem* HierarchyView::getTreeItemForModelIndex(const QModelIndex& index) const { return itemFromIndex(index); }

void HierarchyView::setCanResizeOtherWidget(bool canResize) { _imp->canResizeOtherWidget = canResize; }

// Visits the unhidden rows from top to bottom, parents before their children, leaving out whatever
// lies under a folded row. Rectangles are in viewport coordinates and span its full width, so rows
// scrolled above the top have a negative y.
void HierarchyView::forEachShownRow(const std::function<void(QTreeWidgetItem*, const QRect&)>& visit) const {
    int y = 0;
    bool first = true;
    const int width = viewport()->width();
    // Each row's height from the tree, its top from the row above: one pass, where asking the tree for every
    // row's rectangle would count the rows above each one again.
    const std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem* child = parent->child(i);
            if (child->isHidden()) continue;
            const QModelIndex index = indexFromItem(child);
            if (first) {
                // The first row's place carries the scroll offset for all the others: with its top
                // at -30 and a height of 20, the second row starts at -10.
                y = visualItemRect(child).top();
                first = false;
            }
            const int height = rowHeight(index);
            visit(child, QRect(0, y, width, height));
            y += height;
            if (child->isExpanded()) walk(child);
        }
    };
    walk(invisibleRootItem());
}

void HierarchyViewPrivate::placeUnder(QTreeWidgetItem* item, QTreeWidgetItem* parent) {
    view->moveItem(item, parent ? parent : view->invisibleRootItem());
}

// Runs the given moves with the selection signal disconnected, then selects the same rows again.
// The items selected beforehand must still exist afterwards, because their pointers are read
// again.
void HierarchyViewPrivate::moveRowsKeepingSelection(const std::function<void()>& moves) {
    // A row taken out of the tree loses its selection, which would then take its keys out of the keyframe
    // selection: the rows moved are selected again where they now are, and the keys stay as they were.
    const QList<QTreeWidgetItem*> selected = view->selectedItems();
    // Items are remembered and not indexes, since an index no longer points to its row once the
    // row has moved.
    auto* selection = dynamic_cast<HierarchyViewSelectionModel*>(view->selectionModel());
    if (selection) {
        QObject::disconnect(selection, &QItemSelectionModel::selectionChanged, view,
                            &HierarchyView::onSelectionChanged);
    }
    moves();
    if (!selection) return;
    QItemSelection kept;
    for (QTreeWidgetItem* item : selected) {
        // A row taken out for good, as when its node is removed, no longer belongs to this view
        // and is left out.
        const QModelIndex index = item->treeWidget() == view ? view->indexFromItem(item) : QModelIndex();
        if (index.isValid() && !selection->isSelected(index)) kept.select(index, index);
    }
    // Without recursion: spreading would also select children that were not selected before the
    // move.
    selection->selectWithRecursion(kept, QItemSelectionModel::Select, false);
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, view, &HierarchyView::onSelectionChanged,
                     Qt::UniqueConnection);
}

// Hangs the new row under the nearest time node downstream, else under its group, else at the top
// level. Rows that the new node spans are then pulled under it, which needs its own item to be in
// the tree first.
void HierarchyView::onNodeAdded(DSNode* dsNode) {
    if (!dsNode) return;
    const DSNodePtr timeNode = _imp->model->getNearestTimeNodeFromOutputs(dsNode);
    const DSNodePtr group = _imp->model->getGroupDSNode(dsNode);
    QTreeWidgetItem* item = dsNode->getTreeItem();
    _imp->placeUnder(item, timeNode ? timeNode->getTreeItem() : group ? group->getTreeItem() : nullptr);
    _imp->moveRowsKeepingSelection([&] {
        for (const DSNodePtr& spanned : _imp->model->getImportantNodes(dsNode)) {
            if (spanned.get() == dsNode) continue;
            // A row that a nearer time node holds stays under it, whichever of them got its row first.
            const DSNodePtr nearer = _imp->model->getNearestTimeNodeFromOutputs(spanned.get());
            if (nearer && nearer.get() != dsNode) continue;
            moveItem(spanned->getTreeItem(), item);
            // The hidden flag is kept by the view and lost when a row is taken out, so it is
            // worked out again for the knob rows and then for the node row itself.
            _imp->checkKnobsVisibleState(spanned.get());
            _imp->checkNodeVisibleState(spanned.get());
            spanned->getTreeItem()->setExpanded(true);
        }
    });
    _imp->checkKnobsVisibleState(dsNode);
    _imp->checkNodeVisibleState(dsNode);
    item->setExpanded(true);
    // The rows are painted in their node's colour, which the panel or a script may change at any time.
    if (const NodeGuiPtr gui = dsNode->getNodeGui()) {
        // The unique connection keeps a single repaint per colour change when a row is added again
        // for the same node.
        connect(gui.get(), &NodeGui::colorChanged, viewport(), qOverload<>(&QWidget::update), Qt::UniqueConnection);
    }
}

// Moves the nested node rows up to the removed row's parent, so that they outlive it, while knob
// rows leave together with their node. The item is only detached, not deleted.
void HierarchyView::onNodeAboutToBeRemoved(DSNode* dsNode) {
    if (!dsNode) return;
    QTreeWidgetItem* item = dsNode->getTreeItem();
    // Gathered before anything moves, since each move shortens the child list and would make a
    // loop by position skip rows.
    std::vector<QTreeWidgetItem*> children;
    for (int i = 0; i < item->childCount(); ++i) {
        if (isNodeRowKind(kindOf(item->child(i)))) children.push_back(item->child(i));
    }
    QTreeWidgetItem* newParent = getParentItem(item);
    _imp->moveRowsKeepingSelection([&] {
        for (QTreeWidgetItem* child : children) {
            moveItem(child, newParent);
            if (const DSNodePtr row = _imp->model->mapNameItemToDSNode(child)) {
                _imp->checkKnobsVisibleState(row.get());
                _imp->checkNodeVisibleState(row.get());
            }
            child->setExpanded(true);
        }
        // The row's keys have left the keyframe selection already; the other keys stay as they are.
        if (QTreeWidgetItem* parent = item->parent()) {
            parent->removeChild(item);
        } else {
            const int index = indexOfTopLevelItem(item);
            if (index >= 0) takeTopLevelItem(index);
        }
    });
}

// The first key on a curve brings its row up and the loss of the last one hides it. The node row
// is checked too, because a common node is shown only while it has animation.
void HierarchyView::onKeyframeSetOrRemoved(DSKnob* dsKnob) {
    if (!dsKnob) return;
    _imp->checkKnobVisibleState(dsKnob);
    if (const DSNodePtr row = _imp->model->findParentDSNode(dsKnob->getTreeItem())) {
        _imp->checkNodeVisibleState(row.get());
    }
}

void HierarchyViewPrivate::checkKnobsVisibleState(DSNode* row) {
    for (const auto& [item, knobRow] : row->getItemKnobMap()) {
        if (item->childCount() > 0) item->setExpanded(true);
        // Rows of dimension 1 and above are passed over: the root row of a knob with several
        // dimensions sets the state of its dimension rows itself.
        if (knobRow->getDimension() <= 0) checkKnobVisibleState(knobRow.get());
    }
}

// A row is shown while its curve is animated, and a root row while at least one dimension is. With
// three dimensions and only the second animated, the second row and the root are shown and the
// other two hidden. Without a knob or its interface the row keeps its state.
void HierarchyViewPrivate::checkKnobVisibleState(DSKnob* row) {
    const KnobGuiPtr gui = row->getKnobGui();
    const KnobIPtr knob = row->getInternalKnob();
    if (!gui || !knob) return;
    const auto animated = [&](int dimension) {
        const CurvePtr curve = gui->getCurve(ViewSpec(0), dimension);
        return curve && curve->isAnimated();
    };
    bool shown = false;
    if (row->isMultiDimRoot()) {
        for (int i = 0; i < knob->getDimension(); ++i) {
            const bool dimensionShown = animated(i);
            if (QTreeWidgetItem* item = row->findDimTreeItem(i)) {
                item->setHidden(!dimensionShown);
                // The role repeats the hidden flag for the selection model, which reads it through
                // the index when it decides whether a parent is fully selected.
                item->setData(0, kItemVisibleRole, dimensionShown);
            }
            shown = shown || dimensionShown;
        }
    } else {
        shown = animated(row->getDimension());
    }
    row->getTreeItem()->setHidden(!shown);
    row->getTreeItem()->setData(0, kItemVisibleRole, shown);
}

// A common node needs animation to be shown, while readers, time nodes and other special kinds
// have a clip to show without any. In both cases the settings panel must be open too.
void HierarchyViewPrivate::checkNodeVisibleState(DSNode* row) {
    const NodeGuiPtr gui = row->getNodeGui();
    bool shown = row->getItemType() == eDopeSheetItemTypeCommon ? nodeHasAnimation(gui) : true;
    // A track's own panel never opens: its row shows while its tracker's panel is open.
    NodeGuiPtr panelOwner = gui;
    const NodePtr node = gui ? gui->getNode() : NodePtr();
    if (const NodePtr parent = node ? node->getParentMultiInstance() : NodePtr()) {
        panelOwner = std::dynamic_pointer_cast<NodeGui>(parent->getNodeGui());
    }
    shown = shown && panelOwner && panelOwner->isSettingsPanelVisible();
    row->getTreeItem()->setData(0, kItemVisibleRole, shown);
    row->getTreeItem()->setHidden(!shown);
}

void HierarchyView::onSelectionChanged() { _imp->selectKeyframes(selectedItems()); }

// Turns the selected rows into a key selection: knob rows contribute their keys and node rows are
// passed on as nodes. The Clear flag makes the result replace the previous selection, so an empty
// list of rows leaves nothing selected.
void HierarchyViewPrivate::selectKeyframes(const QList<QTreeWidgetItem*>& items) {
    std::vector<DopeSheetKey> keys;
    std::vector<DSNodePtr> nodes;
    DopeSheetSelectionModel* selection = model->getSelectionModel();
    for (QTreeWidgetItem* item : items) {
        if (const DSKnobPtr row = model->mapNameItemToDSKnob(item)) {
            selection->makeDopeSheetKeyframesForKnob(row, &keys);
        } else if (const DSNodePtr node = model->mapNameItemToDSNode(item)) {
            nodes.push_back(node);
        }
    }
    selection->makeSelection(keys, nodes,
                             DopeSheetSelectionModel::eSelectionTypeClear | DopeSheetSelectionModel::eSelectionTypeAdd |
                                 DopeSheetSelectionModel::eSelectionTypeRecurse);
}

// Carries the key selection back to the rows. A knob row is selected only when all the keys of its
// curve are: with keys at 1, 10 and 20 and only 1 and 10 selected, the row stays unselected.
void HierarchyView::onKeyframeSelectionChanged(bool recurse) {
    // The rows' parents and children follow each other only through the tree's own selection model.
    auto* hierarchySelection = dynamic_cast<HierarchyViewSelectionModel*>(selectionModel());
    if (!hierarchySelection) throw std::logic_error("HierarchyView::onKeyframeSelectionChanged");
    DopeSheetSelectionModel* keySelection = _imp->model->getSelectionModel();
    std::list<DSKeyPtr> keys;
    std::vector<DSNodePtr> nodes;
    keySelection->getCurrentSelection(&keys, &nodes);
    std::vector<DSKnobPtr> rows;
    for (const DSKeyPtr& key : keys) {
        const DSKnobPtr row = key->getContext();
        // Several selected keys usually share a row, which is listed once so that its curve is
        // examined once.
        if (row && std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    }
    // With the signal connected, the row selection would at once replace the key selection it came
    // from, and a partly selected curve, whose row is not selected, would lose its selected keys.
    disconnect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &HierarchyView::onSelectionChanged);
    if (!rows.empty() || !nodes.empty()) {
        std::set<QModelIndex> indexes;
        const std::map<const DSKnob*, std::set<double>> selectedTimes = keySelection->getSelectedTimesByRow();
        for (const DSKnobPtr& row : rows) {
            const auto times = selectedTimes.find(row.get());
            const KnobGuiPtr gui = row->getKnobGui();
            const CurvePtr curve = gui ? gui->getCurve(ViewSpec(0), row->getDimension()) : CurvePtr();
            if (!curve) continue;
            bool all = true;
            for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
                // Times are compared exactly, so the selection has to hold the very values found
                // on the curve.
                if (times == selectedTimes.end() || !times->second.count(key.getTime())) {
                    all = false;
                    break;
                }
            }
            if (all) indexes.insert(indexFromItem(row->getTreeItem()));
        }
        for (const DSNodePtr& node : nodes) indexes.insert(indexFromItem(node->getTreeItem()));
        QItemSelection selection;
        for (const QModelIndex& index : indexes) {
            if (index.isValid()) selection.select(index, index);
        }
        hierarchySelection->selectWithRecursion(selection, QItemSelectionModel::ClearAndSelect, recurse);
    } else {
        hierarchySelection->selectWithRecursion(QItemSelection(), QItemSelectionModel::Clear, recurse);
    }
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &HierarchyView::onSelectionChanged);
}

// Works from any row, since a knob row leads to the node row that holds it. The panel is created
// if needed, opened, and brought to the front of the settings panels.
void HierarchyView::onItemDoubleClicked(QTreeWidgetItem* item, int /*column*/) {
    const DSNodePtr row = _imp->model->findParentDSNode(item);
    NodeGuiPtr nodeGui = row ? row->getNodeGui() : NodeGuiPtr();
    if (!nodeGui) return;
    nodeGui->ensurePanelCreated();
    NodeGuiPtr shown = nodeGui;
    const NodePtr node = nodeGui->getNode();
    if (const NodePtr parent = node ? node->getParentMultiInstance() : NodePtr()) {
        if (auto parentGui = std::dynamic_pointer_cast<NodeGui>(parent->getNodeGui())) shown = parentGui;
    }
    // A track of a tracker has no item of its own in the graph and no panel shown apart: its tracker's item and
    // panel stand for it.
    shown->ensurePanelCreated();
    DockablePanel* panel = shown->getSettingsPanel();
    // A node whose item is not visible in the graph is left alone, and its panel stays as it was.
    if (!panel || !shown->isVisible()) return;
    if (!shown->isSettingsPanelVisible()) shown->setVisibleSettingsPanel(true);
    shown->beginEditKnobs();
    if (_imp->gui) {
        _imp->gui->putSettingsPanelFirst(panel);
        if (const GuiAppInstancePtr app = _imp->gui->getApp()) app->redrawAllViewers();
    }
}

void HierarchyView::keyPressEvent(QKeyEvent* e) {
    // The panel's keys come first: a letter would otherwise start a search of the row names, and Ctrl+A or Ctrl+C
    // act on the rows instead of the keys.
    if (DopeSheetEditor* editor = _imp->model->getEditor()) {
        if (editor->runShortcut(e)) return;
    }
    QTreeWidget::keyPressEvent(e);
}

void HierarchyView::resizeEvent(QResizeEvent* e) {
    QTreeWidget::resizeEvent(e);
    // The width is passed on only while the editors are synchronised. The flag lets a caller that
    // sets this tree's width stop it from being sent back.
    if (_imp->canResizeOtherWidget && _imp->gui && _imp->gui->isTripleSyncEnabled()) {
        _imp->gui->setCurveEditorTreeWidth(e->size().width());
    }
}

// ---- Painting ---------------------------------------------------------------------------------------------------

QRect HierarchyViewPrivate::getBranchRect(QTreeWidgetItem* item) const {
    const QRect r = view->visualItemRect(item);
    return QRect(QPoint(0, r.top()), QPoint(r.left() - 1, r.bottom()));
}

QRect HierarchyViewPrivate::getArrowRect(QTreeWidgetItem* item) const {
    const QRect r = view->visualItemRect(item);
    // A nested row's strip runs from its parent's left edge to just before its own: with the
    // parent at x 20 and the row at 40, it covers 20 to 38. A top-level row's strip starts at 0.
    if (QTreeWidgetItem* parent = item->parent()) {
        return QRect(QPoint(view->visualItemRect(parent).left(), r.top()), QPoint(r.left() - 2, r.bottom()));
    }
    return QRect(QPoint(0, r.top()), QPoint(r.left() - 1, r.bottom()));
}

// Narrows the branch area to the part right of the parent's left edge, so that the arrow is
// centred in the row's own level of indentation. A top-level row uses the whole area.
QRect HierarchyViewPrivate::getParentArrowRect(QTreeWidgetItem* item, const QRect& r) const {
    if (QTreeWidgetItem* parent = item->parent()) {
        return QRect(QPoint(view->visualItemRect(parent).left(), r.top()), QPoint(r.right() - 1, r.bottom()));
    }
    return r;
}

// Paints the whole row without the base class, in an order that matters because later parts cover
// earlier ones: background, text, node strips, branch arrow, icon column, then the separation
// lines on top.
void HierarchyView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QTreeWidgetItem* item = itemFromIndex(index);
    if (!item) return;
    const int kind = kindOf(item);
    const DSNodePtr row = _imp->model->findParentDSNode(item);
    // This rectangle spans the full width of the row, while the item's own starts after the
    // indentation; the difference on the left is the branch area.
    const QRect rowRect = option.rect;
    const QRect itemRect = visualItemRect(item);
    const QRect branchRect(QPoint(0, rowRect.top()), QPoint(itemRect.left() - 1, rowRect.bottom()));
    painter->save();
    const QColor color = nodeColor(row);
    const bool nodeRow = isNodeRowKind(kind);
    // Full colour is kept for node rows that can hold other nodes; the remaining rows get the
    // faded one.
    const QColor background = nodeRow && row && row->containsNodeContext() ? color : dullColor(color);
    painter->fillRect(itemRect.adjusted(-1, 0, 0, 0), background);
    QStyleOptionViewItem options = viewOptions();
    options.rect = itemRect;
    if (selectionModel()->isSelected(index)) options.state |= QStyle::State_Selected;
    itemDelegate()->paint(painter, options, index);
    _imp->drawColoredIndicators(painter, item, itemRect);
    drawBranches(painter, branchRect, index);
    // The column is filled on all of the node's rows so that it runs down without gaps, but the
    // icon is drawn only on kinds below the knob rows.
    _imp->drawPluginIconArea(painter, row, rowRect, kind < eDopeSheetItemTypeKnobRoot);
    // The topmost row has nothing above to be separated from, so it gets no line.
    if (itemAbove(item) && nodeRow) _imp->drawNodeTopSeparation(painter, item, rowRect);
    if (QTreeWidgetItem* below = itemBelow(item)) {
        if (isNodeRowKind(kindOf(below))) {
            _imp->drawNodeBottomSeparation(painter, row, _imp->model->mapNameItemToDSNode(below), rowRect);
        }
    }
    painter->restore();
}

// Fills the indentation from the owning node's left edge with its faded colour, then draws the
// arrow over it. Rows without an owning node are left unpainted.
void HierarchyView::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const {
    QTreeWidgetItem* item = itemFromIndex(index);
    const DSNodePtr row = item ? _imp->model->findParentDSNode(item) : DSNodePtr();
    if (!item || !row) return;
    const QRect nodeRect = visualItemRect(row->getTreeItem());
    painter->fillRect(QRect(QPoint(nodeRect.left() - 1, rect.top()), QPoint(rect.right() - 1, rect.bottom())),
                      dullColor(nodeColor(row)));
    QStyleOptionViewItem options = viewOptions();
    options.rect = _imp->getParentArrowRect(item, rect);
    options.displayAlignment = Qt::AlignCenter;
    options.state = QStyle::State_None;
    // Hidden children do not count, or a node without animated knobs would show an arrow that
    // opens onto nothing.
    if (!childrenAreHidden(item)) {
        options.state |= QStyle::State_Children;
        if (item->isExpanded()) options.state |= QStyle::State_Open;
    }
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &options, painter, this);
}

// Draws one opaque strip for the row's node and one for each node row around it, so that nesting
// shows as coloured bars on the left. A knob row of a reader under a time node gets two strips,
// the reader's and the time node's. The depth limit ends the climb after 100 levels.
void HierarchyViewPrivate::drawColoredIndicators(QPainter* p, QTreeWidgetItem* item, const QRect& rect) const {
    for (int depth = 0; item && depth < 100; ++depth) {
        const DSNodePtr row = model->findParentDSNode(item);
        if (!row) break;
        QRect arrow = getArrowRect(row->getTreeItem());
        // The strip's sides come from the node's row, but its height must be that of the row being
        // painted, which may be a knob row further down.
        arrow.setTop(rect.top());
        arrow.setBottom(rect.bottom());
        QColor color = nodeColor(row);
        color.setAlpha(255);
        p->fillRect(arrow, color);
        item = row->getTreeItem()->parent();
    }
}

void HierarchyViewPrivate::drawPluginIconArea(QPainter* p, const DSNodePtr& row, const QRect& rowRect,
                                              bool drawIcon) const {
    const NodePtr node = row ? row->getInternalNode() : NodePtr();
    const std::string path = node ? node->getPluginIconFilePath() : std::string();
    if (path.empty()) return;
    QImage image(QString::fromStdString(path));
    if (image.isNull()) return;
    // The longer side is brought to 18 pixels and the proportions kept, so an image of 36 by 24
    // becomes 18 by 12.
    if (std::max(image.width(), image.height()) != 18) {
        image = image.scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Three pixels are left beside the icon. With the row ending at x 199 and an icon 18 wide, the
    // column runs from 178 to 199, its centre is at 188 and the icon starts at 179.
    const QRect column(QPoint(rowRect.right() - image.width() - 3, rowRect.top()), rowRect.bottomRight());
    int r = 50, g = 50, b = 50;
    if (const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr()) {
        settings->getPluginIconFrameColor(&r, &g, &b);
    }
    p->fillRect(column, QColor(r, g, b, 255));
    if (drawIcon) {
        const int cx = (column.left() + column.right()) / 2;
        const int cy = (rowRect.top() + rowRect.bottom()) / 2;
        p->drawImage(cx - image.width() / 2, cy - image.height() / 2, image);
    }
}

void HierarchyViewPrivate::drawNodeTopSeparation(QPainter* p, QTreeWidgetItem* item, const QRect& rowRect) const {
    const int s = separationWidth();
    // Integer division: a width of 1 gives a pen of 0, which Qt still draws one pixel wide.
    p->setPen(QPen(Qt::black, s / 2));
    QTreeWidgetItem* parent = item->parent();
    // The line starts just inside the parent node's left edge, so the strips of the nodes further
    // out run on unbroken. With a width of 4 it is drawn one pixel below the top of the row.
    const int x = parent && isNodeRowKind(kindOf(parent)) ? view->visualItemRect(parent).left() + 1 : 0;
    const int y = rowRect.top() + s / 2 - 1;
    p->drawLine(x, y, rowRect.right(), y);
}

// Draws the lower half of the separation on the last row before another node's row. With a width
// of 4 the line falls exactly on the bottom pixel of the row, next to the line that the following
// row draws at its top.
void HierarchyViewPrivate::drawNodeBottomSeparation(QPainter* p, const DSNodePtr& row, const DSNodePtr& below,
                                                    const QRect& rowRect) const {
    const int s = separationWidth();
    p->setPen(QPen(Qt::black, s / 2));
    int x = 0;
    if (row && row->containsNodeContext()) {
        // When an unfolded node that can hold others is followed by a node row, the line starts at
        // its own left edge, leaving the outer strips whole. Folded, the line crosses the full
        // width.
        x = row->getTreeItem()->isExpanded() ? view->visualItemRect(row->getTreeItem()).left() + 1 : 0;
    } else if (below) {
        // For the remaining rows the row below decides: the line starts at the left edge of the
        // node that holds it, or at 0 when it is at the top level.
        QTreeWidgetItem* parent = below->getTreeItem()->parent();
        x = parent && isNodeRowKind(kindOf(parent)) ? view->visualItemRect(parent).left() + 1 : 0;
    }
    const int y = rowRect.bottom() - s / 2 + 2;
    p->drawLine(x, y, rowRect.right(), y);
}

}  // namespace Ombrix
