#pragma once

// An item table: one item a cell, owned by the model, in a flat row-major list; a view that selects whole rows, emits
// item signals and moves dragged rows as a block. Main thread.

#include <QAbstractTableModel>
#include <QItemEditorFactory>
#include <QTreeView>
#include <QVariant>
#include <memory>
#include <utility>
#include <vector>

#include "gui/widgets/LineEdit.h"

namespace Ombrix {

class TableModel;
class TableView;

/// One cell or column header. The edit role is the display role.
class TableItem {
    friend class TableModel;
    friend class TableView;

public:
    /// Marks a column-header item, above the toolkit's own flags.
    static constexpr int kHeaderItemFlag = 128;

    TableItem();
    TableItem(const TableItem& other);
    TableItem& operator=(const TableItem& other);
    /// An item still in a table leaves it first.
    virtual ~TableItem();

    virtual TableItem* clone() const;
    virtual QVariant data(int role) const;
    /// Nothing happens, and nothing is notified, when the role already holds an equal value.
    virtual void setData(int role, const QVariant& value);

    Qt::ItemFlags flags() const { return _flags; }
    void setFlags(Qt::ItemFlags flags);

    /// -1 while in no table.
    int row() const;
    int column() const;
    void setSelected(bool selected);
    bool isSelected() const;

    TableView* tableView() const { return _view; }

    QString text() const { return data(Qt::DisplayRole).toString(); }
    void setText(const QString& text) { setData(Qt::DisplayRole, text); }
    void setToolTip(const QString& tip) { setData(Qt::ToolTipRole, tip); }

private:
    void notify();

    std::vector<std::pair<int, QVariant>> _values;
    TableView* _view = nullptr;
    int _id = -1;
    Qt::ItemFlags _flags;
};

/// Owns its items; its QObject parent is the view it serves. Row operations keep the flat list row-major.
class TableModel : public QAbstractTableModel {
    Q_OBJECT
    friend class TableItem;
    friend class TableView;

public:
    TableModel(int rows, int columns, TableView* view);
    ~TableModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    /// Invalid for null, for an item outside the cells, and without columns.
    QModelIndex index(const TableItem* item) const;

    TableItem* item(const QModelIndex& index) const;
    TableItem* item(int row, int column) const;
    bool isValid(const QModelIndex& index) const;

    /// Throws std::domain_error for a cell outside the table or the item it already holds; the previous item goes.
    void setItem(int row, int column, TableItem* item);
    /// The caller owns the item afterwards. Null for an empty cell.
    TableItem* takeItem(int row, int column);
    /// Called by an item being deleted.
    void removeItem(TableItem* item);
    void itemChanged(TableItem* item);

    /// Replaces every cell; the row count becomes items / columns. Needs a column and non-null items.
    void setTable(const std::vector<TableItem*>& items);
    /// Puts the rows in a new order, row `order[i]` becoming row i, as one layout change: the items stay, and the
    /// views keep their selection and current cell on the rows as they move. Nothing happens unless `order` holds
    /// every row once.
    void permuteRows(const std::vector<int>& order);

    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex& parent = QModelIndex()) override;
    void setRowCount(int rows);
    void setColumnCount(int columns);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    bool setItemData(const QModelIndex& index, const QMap<int, QVariant>& roles) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;
    void setHorizontalHeaderItem(int column, TableItem* item);
    TableItem* takeHorizontalHeaderItem(int column);
    TableItem* horizontalHeaderItem(int column) const;

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    /// Rows dragged inside the view are moved.
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    /// The plain table never sorts.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    /// Empties every cell; the headers and the counts stay.
    void clear();
    TableItem* createItem() const { return new TableItem; }

Q_SIGNALS:
    void s_itemChanged(TableItem* item);

public Q_SLOTS:
    void onDataChanged(const QModelIndex& index);

private:
    TableView* view() const;
    /// Clears the item's view and deletes it.
    void discard(TableItem* item);
    /// Takes the item out of the view's list of dragged items.
    void forgetDragged(const TableItem* item);
    /// Takes the item of a cell out without a notification.
    TableItem* detach(int position);

    std::vector<TableItem*> _items;
    std::vector<TableItem*> _headers;
    int _rows = 0;
};

/// A flat table of whole-row selections. Owners construct it, then `new TableModel(0, 0, view)`, `setTableModel`,
/// `setColumnCount` and `setHorizontalHeaderLabels`. Dragging, once enabled, moves the selected rows as a block.
class TableView : public QTreeView {
    Q_OBJECT
    friend class TableModel;

public:
    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    void setTableModel(TableModel* model);
    TableModel* tableModel() const { return _model; }

    void setRowCount(int rows);
    int rowCount() const;
    void setColumnCount(int columns);
    int columnCount() const;

    /// Null deletes the cell's item. Throws std::logic_error for an item that already belongs to a view.
    void setItem(int row, int column, TableItem* item);
    TableItem* item(int row, int column) const;
    TableItem* takeItem(int row, int column);
    int row(const TableItem* item) const;
    int column(const TableItem* item) const;

    void setHorizontalHeaderLabels(const QStringList& labels);
    void setHorizontalHeaderItem(int column, TableItem* item);
    TableItem* horizontalHeaderItem(int column) const;
    TableItem* takeHorizontalHeaderItem(int column);

    void editItem(TableItem* item);
    void openPersistentEditor(TableItem* item);
    void closePersistentEditor(TableItem* item);
    QWidget* cellWidget(int row, int column) const;
    void setCellWidget(int row, int column, QWidget* widget);
    void removeCellWidget(int row, int column);

    TableItem* itemAt(const QPoint& position) const;
    TableItem* itemAt(int x, int y) const { return itemAt(QPoint(x, y)); }
    QRect visualItemRect(const TableItem* item) const;
    TableItem* currentItem() const;
    TableItem* editedItem() const;
    void setItemSelected(const TableItem* item, bool selected);
    bool isItemSelected(const TableItem* item) const;
    QList<TableItem*> selectedItems() const;

    void rebuildDraggedItemsFromSelection();

    /// Moves the dragged items' rows as a block to `targetRow`, above it or below: what a drop between rows does.
    void moveDraggedRows(int targetRow, bool below);

    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

Q_SIGNALS:
    void aboutToDrop();
    void itemDropped();
    void deleteKeyPressed();
    void itemRightClicked(TableItem* item);
    void itemDoubleClicked(TableItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions actions) override;

private:
    TableModel* _model = nullptr;
    /// Each leaves the list when it leaves the table or is deleted, so a drop never reaches an item its owner
    /// deleted while the drag was under way.
    QList<TableItem*> _dragged;
};

/// The rows that a block drop puts back, from the rows dragged (any order) and the target row: where the block
/// starts among the rows that remain once the dragged ones are out. A target that is itself dragged keeps the block
/// in place.
int blockInsertionRow(const std::vector<int>& draggedRows, int targetRow, bool below, int rowCount);

/// A line edit that grows with its text, up to its parent's edge.
class ExpandingLineEdit : public LineEdit {
    Q_OBJECT

public:
    explicit ExpandingLineEdit(QWidget* parent = nullptr);
    void setWidgetOwnsGeometry(bool owns) { _widgetOwnsGeometry = owns; }

public Q_SLOTS:
    void resizeToContents();

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateMinimumWidth();

    int _initialWidth = -1;
    bool _widgetOwnsGeometry = false;
};

/// The editors of table cells by value type: spin boxes for numbers, a label for pixmaps, a growing line edit else.
class TableItemEditorFactory : public QItemEditorFactory {
public:
    QWidget* createEditor(int userType, QWidget* parent) const override;
    QByteArray valuePropertyName(int userType) const override;
};

}  // namespace Ombrix

Q_DECLARE_METATYPE(Ombrix::TableItem*)
