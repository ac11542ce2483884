#pragma once

#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>
#include <list>
#include <memory>

#include "gui/dopesheet/DopeSheet.h"

namespace Ombrix {

class HierarchyView;
class HierarchyViewPrivate;

/// Selecting a row selects what lies under it; a row whose shown children are all selected becomes selected, and
/// deselecting a child deselects its ancestors up to the node row.
class HierarchyViewSelectionModel : public QItemSelectionModel {
    Q_OBJECT

public:
    HierarchyViewSelectionModel(DopeSheet* model, HierarchyView* view, QAbstractItemModel* itemModel,
                                QObject* parent);

    void selectWithRecursion(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command,
                             bool recurse);

public Q_SLOTS:
    void select(const QItemSelection& userSelection, QItemSelectionModel::SelectionFlags command) override;

private:
    void selectInternal(const QItemSelection& userSelection, QItemSelectionModel::SelectionFlags command,
                        bool recurse);
    void selectChildren(const QModelIndex& index, QItemSelection* selection) const;
    void checkParentsSelectedStates(const QModelIndex& index, QItemSelectionModel::SelectionFlags command,
                                    const QItemSelection& united, QItemSelection* final) const;

    DopeSheet* _model;
    HierarchyView* _view;
};

class HierarchyViewItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit HierarchyViewItemDelegate(QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

/// The tree on the left of the dope sheet: where each row sits, which rows show, how they are painted, and the
/// tree's selection kept in step with the keyframe selection. Its layout is the dope sheet's row layout.
/// Main thread.
class HierarchyView : public QTreeWidget {
    Q_OBJECT

public:
    HierarchyView(DopeSheet* dopeSheetModel, Gui* gui, QWidget* parent);
    ~HierarchyView() override;

    /// The parameter rows selected in the tree, in selection order.
    void getSelectedDSKnobs(std::list<DSKnobPtr>* selectedKnobs) const;
    /// The parameter row at that height of the viewport; null when none.
    DSKnobPtr getDSKnobAt(int y) const;
    /// Every ancestor is in a tree and expanded.
    bool itemIsVisibleFromOutside(QTreeWidgetItem* item) const;
    int getHeightForItemAndChildren(QTreeWidgetItem* item) const;
    QTreeWidgetItem* lastVisibleChild(QTreeWidgetItem* item) const;
    bool childrenAreHidden(QTreeWidgetItem* item) const;
    QTreeWidgetItem* getParentItem(QTreeWidgetItem* item) const;
    void moveItem(QTreeWidgetItem* child, QTreeWidgetItem* newParent) const;
    QTreeWidgetItem* getTreeItemForModelIndex(const QModelIndex& index) const;
    void setCanResizeOtherWidget(bool canResize);
    /// Every shown row in tree order with its rectangle in the viewport (full width): the same rectangles as
    /// visualItemRect, found in one pass.
    void forEachShownRow(const std::function<void(QTreeWidgetItem*, const QRect&)>& visit) const;

public Q_SLOTS:
    void onNodeAdded(DSNode* dsNode);
    void onNodeAboutToBeRemoved(DSNode* dsNode);
    void onKeyframeSetOrRemoved(DSKnob* dsKnob);
    void onKeyframeSelectionChanged(bool recurse);
    void onItemDoubleClicked(QTreeWidgetItem* item, int column);
    void onSelectionChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    friend class HierarchyViewPrivate;
    std::unique_ptr<HierarchyViewPrivate> _imp;
};

}  // namespace Ombrix
