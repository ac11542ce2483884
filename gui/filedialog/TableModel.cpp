/*
 * Implements an item-based table: a flat model that owns its cell and header items, the tree view
 * that shows them, and the editors for their values. Cells lie row by row in one vector, and the
 * length of the header vector is the column count. An item points back to its view, so a change to
 * its values runs from the item through the view to the model, which emits the signals that
 * repaint the cell. Items enter through the view, which marks them as owned before the model
 * stores them; whatever leaves a slot has that mark cleared first. A view needs its model set
 * before its other methods are used, since most of them forward to it unchecked.
 */
#include "gui/filedialog/TableModel.h"

#include <QApplication>
#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>
#include <utility>

#include "gui/filedialog/TableEditors.h"
#include "gui/widgets/Label.h"

namespace Ombrix {

namespace {

// Flags of a new item, and also what the model reports for a cell that holds no item, so that an
// empty cell can be selected, edited and dragged too.
constexpr Qt::ItemFlags kDefaultFlags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                                        Qt::ItemIsDropEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;

// Edit and display share one stored value: writing Qt::EditRole changes what Qt::DisplayRole
// returns, and the reverse. Other roles are kept as they are.
int storedRole(int role) { return role == Qt::EditRole ? Qt::DisplayRole : role; }

// Both spellings of the pointer type lead to the same meta type id, so a lookup by either name
// finds it. The constructor of TableItem refers to this constant.
const int tableItemMetaType = [] {
    const int id = qRegisterMetaType<TableItem*>("OMBRIX_NAMESPACE::TableItem*");
    QMetaType::registerTypedef("TableItem*", id);
    return id;
}();

}  // namespace

// Items

TableItem::TableItem() : _flags(kDefaultFlags) { (void)tableItemMetaType; }

// The column-header mark belongs to where an item is, not to its values: a copy is in no header, and an item given
// another's values stays what it was.
TableItem::TableItem(const TableItem& other)
    : _values(other._values), _flags(other._flags & ~Qt::ItemFlags(kHeaderItemFlag)) {}

// Only values and flags are taken over. The item keeps its own place and view, and no change is
// notified.
TableItem& TableItem::operator=(const TableItem& other) {
    _values = other._values;
    _flags = (other._flags & ~Qt::ItemFlags(kHeaderItemFlag)) | (_flags & Qt::ItemFlags(kHeaderItemFlag));
    return *this;
}

// An item deleted from outside clears its own slot in the model, so no dangling pointer stays
// there. The model's own deletions reset _view first and so do not come back through here.
TableItem::~TableItem() {
    if (_view && _view->tableModel()) _view->tableModel()->removeItem(this);
}

// The copy belongs to no view, so it can be inserted into a table while the source stays in its
// own.
TableItem* TableItem::clone() const { return new TableItem(*this); }

// A linear search over role and value pairs; a role that was never set gives an invalid QVariant.
QVariant TableItem::data(int role) const {
    role = storedRole(role);
    for (const auto& value : _values) {
        if (value.first == role) return value.second;
    }
    return QVariant();
}

void TableItem::setData(int role, const QVariant& value) {
    role = storedRole(role);
    auto found = std::find_if(_values.begin(), _values.end(), [role](const auto& v) { return v.first == role; });
    if (found != _values.end()) {
        // Writing an equal value ends here without a signal, which also stops a slot that writes
        // the same value back from looping.
        if (found->second == value) return;
        found->second = value;
    } else {
        _values.emplace_back(role, value);
    }
    notify();
}

void TableItem::setFlags(Qt::ItemFlags flags) {
    _flags = flags;
    notify();
}

// An item outside a view changes silently. Inside one, the model turns this call into dataChanged
// for a cell or headerDataChanged for a header.
void TableItem::notify() {
    if (_view && _view->tableModel()) _view->tableModel()->itemChanged(this);
}

// The position is looked up in the model at the time of the call. It is -1 for an item in no view,
// and also for a header item, since only the cells are searched.
int TableItem::row() const {
    if (!_view || !_view->tableModel()) return -1;
    const QModelIndex index = _view->tableModel()->index(this);
    return index.isValid() ? index.row() : -1;
}

int TableItem::column() const {
    if (!_view || !_view->tableModel()) return -1;
    const QModelIndex index = _view->tableModel()->index(this);
    return index.isValid() ? index.column() : -1;
}

void TableItem::setSelected(bool selected) {
    if (_view) _view->setItemSelected(this, selected);
}

bool TableItem::isSelected() const { return _view && _view->isItemSelected(this); }

// Model

TableModel::TableModel(int rows, int columns, TableView* view)
    : QAbstractTableModel(view),
      _items(static_cast<std::size_t>(std::max(rows, 0) * std::max(columns, 0)), nullptr),
      _headers(static_cast<std::size_t>(std::max(columns, 0)), nullptr),
      _rows(std::max(rows, 0)) {
    // Every dataChanged emitted by this model, whoever caused it, also passes through
    // onDataChanged, which turns it into the item signal.
    connect(this, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex&) { onDataChanged(topLeft); });
}

// The model owns cells and headers alike. Slots are nulled as they are freed, so none points to a
// deleted item while the rest are being discarded.
TableModel::~TableModel() {
    for (TableItem*& item : _items) {
        discard(item);
        item = nullptr;
    }
    for (TableItem*& item : _headers) {
        discard(item);
        item = nullptr;
    }
}

// The view is the model's QObject parent, so a model made without one has no view. When the parent
// is already down to its QObject destructor and deletes its children, the cast gives null, and the
// view's members are no longer touched.
TableView* TableModel::view() const { return qobject_cast<TableView*>(QObject::parent()); }

// The view's drag list holds plain pointers. An item must leave it before it is deleted or taken
// out, or a later drop would use a stale pointer.
void TableModel::forgetDragged(const TableItem* item) {
    if (TableView* v = view()) v->_dragged.removeAll(const_cast<TableItem*>(item));
}

// Deletes an item the model owns. Clearing _view before the delete keeps the item's destructor
// from calling removeItem while the caller is still changing the vectors. The caller must null or
// erase the slot itself; null items are accepted.
void TableModel::discard(TableItem* item) {
    if (!item) return;
    forgetDragged(item);
    item->_view = nullptr;
    item->_id = -1;
    delete item;
}

// Empties a slot without deleting: ownership passes to the caller, and with _view cleared the item
// can be inserted again. The position must be in range, and no signal is sent from here.
TableItem* TableModel::detach(int position) {
    TableItem* item = _items[static_cast<std::size_t>(position)];
    _items[static_cast<std::size_t>(position)] = nullptr;
    if (item) {
        forgetDragged(item);
        item->_view = nullptr;
        item->_id = -1;
    }
    return item;
}

// A valid parent has no children: the table is flat, although a tree view shows it.
int TableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : _rows; }

// The header vector has one slot per column, null where no header item was set, so the column
// count holds even when there are no rows.
int TableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(_headers.size());
}

QModelIndex TableModel::index(int row, int column, const QModelIndex& parent) const {
    return QAbstractTableModel::index(row, column, parent);
}

// Finds an item's place. Its _id is only a hint, believed if that slot really holds the item;
// otherwise the cells are searched one by one. Position 7 in a table of 3 columns becomes row 7 /
// 3 = 2, column 7 % 3 = 1.
QModelIndex TableModel::index(const TableItem* item) const {
    if (!item) return QModelIndex();
    const int columns = columnCount();
    int position = -1;
    if (item->_id >= 0 && item->_id < static_cast<int>(_items.size()) && _items[static_cast<std::size_t>(item->_id)] == item) {
        position = item->_id;
    } else {
        const auto found = std::find(_items.begin(), _items.end(), item);
        if (found == _items.end()) return QModelIndex();
        position = static_cast<int>(found - _items.begin());
    }
    if (columns == 0) return QModelIndex();
    return createIndex(position / columns, position % columns);
}

bool TableModel::isValid(const QModelIndex& index) const {
    return index.isValid() && index.row() >= 0 && index.row() < _rows && index.column() >= 0 &&
           index.column() < columnCount();
}

TableItem* TableModel::item(const QModelIndex& index) const {
    if (!isValid(index)) return nullptr;
    return _items[static_cast<std::size_t>(index.row() * columnCount() + index.column())];
}

TableItem* TableModel::item(int row, int column) const {
    if (row < 0 || row >= _rows || column < 0 || column >= columnCount()) return nullptr;
    return _items[static_cast<std::size_t>(row * columnCount() + column)];
}

// Stores an item and deletes the one it replaces. The model does not set _view here:
// TableView::setItem does so beforehand, and an item stored without it would not report its
// changes.
void TableModel::setItem(int row, int column, TableItem* item) {
    const int position = column + row * columnCount();
    // The column is checked on its own because the flat position alone could look valid: with 3
    // columns, row 0 and column 4 would give position 4, which is row 1, column 1.
    if (row < 0 || column < 0 || column >= columnCount() || position < 0 ||
        position >= static_cast<int>(_items.size())) {
        throw std::domain_error("TableModel::setItem: index out of range");
    }
    TableItem*& cell = _items[static_cast<std::size_t>(position)];
    // Discarding the old item would delete the very one being stored, so the same item is refused
    // before anything changes.
    if (cell == item) throw std::domain_error("TableModel::setItem: item already in table");
    discard(cell);
    cell = item;
    if (item) {
        item->_id = position;
        // A copy of a header item is a cell here: its changes are the cell's.
        item->_flags &= ~Qt::ItemFlags(TableItem::kHeaderItemFlag);
    }
    const QModelIndex changed = createIndex(row, column);
    Q_EMIT dataChanged(changed, changed);
}

// Hands the item to the caller, who must delete it or insert it again. The cell stays in the
// table, empty; an empty or outside cell gives null and no signal.
TableItem* TableModel::takeItem(int row, int column) {
    if (row < 0 || row >= _rows || column < 0 || column >= columnCount()) return nullptr;
    TableItem* item = detach(row * columnCount() + column);
    if (item) {
        const QModelIndex changed = createIndex(row, column);
        Q_EMIT dataChanged(changed, changed);
    }
    return item;
}

// Called from an item's destructor, so the item is only compared by address and never deleted
// here. The slot is nulled before the signal goes out, so onDataChanged finds no item and nobody
// is handed the dying one.
void TableModel::removeItem(TableItem* item) {
    const auto cell = std::find(_items.begin(), _items.end(), item);
    if (cell != _items.end()) {
        forgetDragged(item);
        *cell = nullptr;
        const int position = static_cast<int>(cell - _items.begin());
        const int columns = columnCount();
        if (columns > 0) {
            const QModelIndex changed = createIndex(position / columns, position % columns);
            Q_EMIT dataChanged(changed, changed);
        }
        return;
    }
    const auto header = std::find(_headers.begin(), _headers.end(), item);
    if (header != _headers.end()) {
        *header = nullptr;
        const int c = static_cast<int>(header - _headers.begin());
        Q_EMIT headerDataChanged(Qt::Horizontal, c, c);
    }
}

void TableModel::itemChanged(TableItem* item) {
    if (!item) return;
    // The mark decides which vector is searched: a header item has no cell index, so without this
    // branch its change would be lost.
    if (item->_flags & TableItem::kHeaderItemFlag) {
        const auto header = std::find(_headers.begin(), _headers.end(), item);
        if (header == _headers.end()) return;
        const int c = static_cast<int>(header - _headers.begin());
        Q_EMIT headerDataChanged(Qt::Horizontal, c, c);
        return;
    }
    const QModelIndex changed = index(item);
    if (changed.isValid()) Q_EMIT dataChanged(changed, changed);
}

// Replaces all rows by the given items, laid out row by row, and takes ownership of them; the
// previous cells are deleted. Headers and column count stay. Null entries are allowed and leave
// empty cells.
void TableModel::setTable(const std::vector<TableItem*>& items) {
    const int columns = columnCount();
    if (columns == 0) return;  // Nothing can be placed: the caller keeps the items.
    // Views hear of the rows actually taken away and put in: none for an empty table either way.
    if (_rows > 0) beginRemoveRows(QModelIndex(), 0, _rows - 1);
    for (TableItem*& cell : _items) {
        discard(cell);
        cell = nullptr;
    }
    _items.clear();
    // Remembered before _rows is zeroed, because endRemoveRows must be called exactly when
    // beginRemoveRows was.
    const bool hadRows = _rows > 0;
    _rows = 0;
    if (hadRows) endRemoveRows();
    // Only whole rows count: 7 items in 3 columns give 2 rows, cells 0 to 5 are kept, and the item
    // at position 6 is discarded below.
    const int rows = static_cast<int>(items.size()) / columns;
    if (rows > 0) beginInsertRows(QModelIndex(), 0, rows - 1);
    _rows = rows;
    _items = items;
    _items.resize(static_cast<std::size_t>(_rows * columns), nullptr);
    for (std::size_t i = 0; i < _items.size(); ++i) {
        if (!_items[i]) continue;
        // The items come in directly instead of through TableView::setItem, so place, owner and
        // header mark are set here.
        _items[i]->_id = static_cast<int>(i);
        _items[i]->_view = view();
        _items[i]->_flags &= ~Qt::ItemFlags(TableItem::kHeaderItemFlag);
    }
    if (rows > 0) endInsertRows();
    // Items beyond the last whole row cannot be shown; the model owns them and lets them go.
    for (std::size_t i = _items.size(); i < items.size(); ++i) discard(items[i]);
    if (!_items.empty()) Q_EMIT dataChanged(createIndex(0, 0), createIndex(_rows - 1, columns - 1));
}

// Reorders rows without deleting or creating items. order[i] names the old row that moves to row
// i, so {2, 0, 1} puts old row 2 on top, and the inverse newRowOf becomes {1, 2, 0}: old row 0 is
// now row 1.
void TableModel::permuteRows(const std::vector<int>& order) {
    if (static_cast<int>(order.size()) != _rows) return;
    std::vector<int> newRowOf(order.size(), -1);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const int from = order[i];
        // An old row that is out of range or named twice means this is no permutation. Returning
        // here, before any signal or change, leaves the table as it was; otherwise one item could
        // land in two cells.
        if (from < 0 || from >= _rows || newRowOf[static_cast<std::size_t>(from)] >= 0) return;
        newRowOf[static_cast<std::size_t>(from)] = static_cast<int>(i);
    }
    const int columns = columnCount();
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<TableItem*> items(_items.size(), nullptr);
    for (int r = 0; r < _rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const std::size_t from = static_cast<std::size_t>(order[static_cast<std::size_t>(r)] * columns + c);
            const std::size_t to = static_cast<std::size_t>(r * columns + c);
            if (from >= _items.size() || to >= items.size()) continue;
            items[to] = _items[from];
            if (items[to]) items[to]->_id = static_cast<int>(to);
        }
    }
    _items = std::move(items);
    // Read after layoutAboutToBeChanged, because selection models and views may create persistent
    // indexes in answer to that signal. Moving these indexes is what keeps selection and current
    // cell on the same items.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        const bool inTable = index.isValid() && index.row() < _rows;
        after << (inTable ? createIndex(newRowOf[static_cast<std::size_t>(index.row())], index.column())
                          : QModelIndex());
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Adds empty rows; row may equal the row count, which appends. With 3 columns, inserting 2 rows at
// row 1 puts 6 null cells at position 3.
bool TableModel::insertRows(int row, int count, const QModelIndex&) {
    if (row < 0 || count < 1 || row > _rows) return false;
    beginInsertRows(QModelIndex(), row, row + count - 1);
    _rows += count;
    const std::size_t position = std::min<std::size_t>(static_cast<std::size_t>(row * columnCount()), _items.size());
    _items.insert(_items.begin() + static_cast<std::ptrdiff_t>(position),
                  static_cast<std::size_t>(count * columnCount()), nullptr);
    // Items behind the gap have moved, so their position hints are renewed. Those before it are
    // still right.
    for (std::size_t i = position; i < _items.size(); ++i) {
        if (_items[i]) _items[i]->_id = static_cast<int>(i);
    }
    endInsertRows();
    return true;
}

// Deletes the rows together with the items still in them; an item that should survive must be
// taken out first. With 3 columns, removing 2 rows from row 1 frees positions 3 to 8.
bool TableModel::removeRows(int row, int count, const QModelIndex&) {
    if (row < 0 || count < 1 || row + count > _rows) return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    const int columns = columnCount();
    const auto first = _items.begin() + row * columns;
    const auto last = first + count * columns;
    for (auto it = first; it != last; ++it) {
        discard(*it);
        *it = nullptr;
    }
    _rows -= count;
    _items.erase(first, last);
    for (std::size_t i = static_cast<std::size_t>(row * columns); i < _items.size(); ++i) {
        if (_items[i]) _items[i]->_id = static_cast<int>(i);
    }
    endRemoveRows();
    return true;
}

// Adds empty columns with no header items. Adding the header slots already changes columnCount(),
// so the old count is kept in a local for the arithmetic on the cells.
bool TableModel::insertColumns(int column, int count, const QModelIndex&) {
    const int columns = columnCount();
    if (column < 0 || count < 1 || column > columns) return false;
    beginInsertColumns(QModelIndex(), column, column + count - 1);
    _headers.insert(_headers.begin() + column, static_cast<std::size_t>(count), nullptr);
    const int newColumns = columns + count;
    if (columns > 0) {
        // Going down the rows, earlier rows are already widened, hence the step of newColumns.
        // Inserting one column at 1 into a 2 by 2 table uses positions 1 and 4.
        for (int r = 0; r < _rows; ++r) {
            _items.insert(_items.begin() + r * newColumns + column, static_cast<std::size_t>(count), nullptr);
        }
    } else {
        // Without columns there were no cells, whatever the row count, so they are all made at
        // once.
        _items.resize(static_cast<std::size_t>(_rows * count), nullptr);
    }
    for (std::size_t i = 0; i < _items.size(); ++i) {
        if (_items[i]) _items[i]->_id = static_cast<int>(i);
    }
    endInsertColumns();
    return true;
}

bool TableModel::removeColumns(int column, int count, const QModelIndex&) {
    const int columns = columnCount();
    if (column < 0 || count < 1 || column + count > columns) return false;
    beginRemoveColumns(QModelIndex(), column, column + count - 1);
    // Working from the last row up keeps the offsets of the rows above valid, since these still
    // have the old width.
    for (int r = _rows - 1; r >= 0; --r) {
        const auto first = _items.begin() + r * columns + column;
        for (auto it = first; it != first + count; ++it) discard(*it);
        _items.erase(first, first + count);
    }
    for (int c = column; c < column + count; ++c) discard(_headers[static_cast<std::size_t>(c)]);
    _headers.erase(_headers.begin() + column, _headers.begin() + column + count);
    for (std::size_t i = 0; i < _items.size(); ++i) {
        if (_items[i]) _items[i]->_id = static_cast<int>(i);
    }
    endRemoveColumns();
    return true;
}

void TableModel::setRowCount(int rows) {
    if (rows < 0 || rows == _rows) return;
    if (rows > _rows) {
        insertRows(_rows, rows - _rows);
    } else {
        removeRows(rows, _rows - rows);
    }
}

void TableModel::setColumnCount(int columns) {
    const int current = columnCount();
    if (columns < 0 || columns == current) return;
    if (columns > current) {
        insertColumns(current, columns - current);
    } else {
        removeColumns(columns, current - columns);
    }
}

// An empty cell answers every role with an invalid QVariant.
QVariant TableModel::data(const QModelIndex& index, int role) const {
    const TableItem* cell = item(index);
    return cell ? cell->data(role) : QVariant();
}

// Writing to an empty cell creates its item, but only for a valid value, so that clearing an empty
// cell makes nothing. The value is set before the item has a view, and the insertion then sends
// the single signal.
bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid()) return false;
    if (TableItem* cell = item(index)) {
        cell->setData(role, value);
        return true;
    }
    TableView* owner = view();
    if (!value.isValid() || !owner || !isValid(index)) return false;
    auto* created = createItem();
    created->setData(role, value);
    owner->setItem(index.row(), index.column(), created);
    return true;
}

QMap<int, QVariant> TableModel::itemData(const QModelIndex& index) const {
    QMap<int, QVariant> roles;
    if (const TableItem* cell = item(index)) {
        for (const auto& value : cell->_values) roles.insert(value.first, value.second);
    }
    return roles;
}

bool TableModel::setItemData(const QModelIndex& index, const QMap<int, QVariant>& roles) {
    if (!index.isValid()) return false;
    if (TableItem* cell = item(index)) {
        TableView* owner = cell->_view;
        // With no view, the setData calls below reach no model. The pointer must be put back
        // before itemChanged, or later edits of the cell would stay silent.
        cell->_view = nullptr;  // one notification for all the roles
        bool changed = false;
        for (auto it = roles.begin(); it != roles.end(); ++it) {
            if (cell->data(it.key()) != it.value()) {
                cell->setData(it.key(), it.value());
                changed = true;
            }
        }
        cell->_view = view() ? view() : owner;
        if (changed) itemChanged(cell);
        return true;
    }
    TableView* owner = view();
    if (!owner || !isValid(index)) return false;
    auto* created = createItem();
    for (auto it = roles.begin(); it != roles.end(); ++it) created->setData(it.key(), it.value());
    owner->setItem(index.row(), index.column(), created);
    return true;
}

// A column without a header item shows its number counted from 1, so section 0 reads 1. Rows have
// no headers.
QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return QVariant();
    if (const TableItem* header = _headers[static_cast<std::size_t>(section)]) return header->data(role);
    if (role == Qt::DisplayRole) return section + 1;
    return QVariant();
}

bool TableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return false;
    TableItem* header = _headers[static_cast<std::size_t>(section)];
    // A column showing only its default number has nowhere to store a value, so the write is
    // refused rather than creating an item.
    if (!header) return false;
    header->setData(role, value);
    return true;
}

// Takes ownership of the item and deletes the header it replaces. Setting the same item again
// returns early, since discarding the slot would delete it.
void TableModel::setHorizontalHeaderItem(int column, TableItem* item) {
    if (column < 0 || column >= columnCount()) return;
    TableItem*& slot = _headers[static_cast<std::size_t>(column)];
    if (slot == item) return;
    // One item in two header slots would be deleted twice, so this is refused before anything
    // changes.
    if (item && std::find(_headers.begin(), _headers.end(), item) != _headers.end()) {
        throw std::domain_error("TableModel::setHorizontalHeaderItem: item already a header");
    }
    discard(slot);
    slot = item;
    if (item) {
        item->_view = view();
        item->_flags |= Qt::ItemFlags(TableItem::kHeaderItemFlag);
    }
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

// The caller becomes the owner. The mark and the view are cleared, so the item can later serve as
// a cell or as another header.
TableItem* TableModel::takeHorizontalHeaderItem(int column) {
    if (column < 0 || column >= columnCount()) return nullptr;
    TableItem*& slot = _headers[static_cast<std::size_t>(column)];
    TableItem* item = slot;
    if (!item) return nullptr;
    slot = nullptr;
    item->_view = nullptr;
    item->_flags &= ~Qt::ItemFlags(TableItem::kHeaderItemFlag);
    return item;
}

TableItem* TableModel::horizontalHeaderItem(int column) const {
    if (column < 0 || column >= columnCount()) return nullptr;
    return _headers[static_cast<std::size_t>(column)];
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const {
    // An invalid index stands for the table's empty area and the root, where a drop must be
    // allowed for rows to go between others.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    if (const TableItem* cell = item(index)) return cell->flags();
    return kDefaultFlags;
}

// Sort requests from the toolkit change nothing; permuteRows is the way to reorder rows.
void TableModel::sort(int, Qt::SortOrder) {}

// Deletes the cell items but keeps rows, columns and headers: the table has the same shape
// afterwards, with empty cells.
void TableModel::clear() {
    beginResetModel();
    for (TableItem*& cell : _items) {
        discard(cell);
        cell = nullptr;
    }
    endResetModel();
}

// Reports the item at the top left of a change. An emptied cell holds no item and so sends
// nothing.
void TableModel::onDataChanged(const QModelIndex& index) {
    if (!isValid(index)) return;
    if (TableItem* cell = item(index)) Q_EMIT s_itemChanged(cell);
}

// View

TableView::TableView(QWidget* parent) : QTreeView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setFont(QApplication::font());
    // Eliding in the middle keeps both the start and the end of a long text readable.
    setTextElideMode(Qt::ElideMiddle);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Must come after setDragDropMode, which switches drops off for NoDragDrop. Drags are still
    // refused in dragEnterEvent until dragging is enabled.
    setAcceptDrops(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

TableView::~TableView() = default;

// Sets the typed pointer along with the toolkit's own. Setting the model through setModel alone
// would leave _model behind.
void TableView::setTableModel(TableModel* model) {
    _model = model;
    setModel(model);
}

void TableView::setRowCount(int rows) { _model->setRowCount(rows); }
int TableView::rowCount() const { return _model->rowCount(); }
void TableView::setColumnCount(int columns) { _model->setColumnCount(columns); }
int TableView::columnCount() const { return _model->columnCount(); }

// The table takes ownership of the item. A null item empties the cell and deletes what it held; on
// an outside cell that does nothing.
void TableView::setItem(int row, int column, TableItem* item) {
    if (!item) {
        delete _model->takeItem(row, column);
        return;
    }
    if (item->_view) {
        throw std::logic_error("TableView::setItem: cannot insert an item that is already owned by another TableView");
    }
    item->_view = this;
    try {
        _model->setItem(row, column, item);
    } catch (...) {
        // The model refused the item, so it stays with the caller; with _view still set, it would
        // look owned and could not be inserted anywhere else.
        item->_view = nullptr;
        throw;
    }
}

TableItem* TableView::item(int row, int column) const { return _model->item(row, column); }
TableItem* TableView::takeItem(int row, int column) { return _model->takeItem(row, column); }

int TableView::row(const TableItem* item) const {
    const QModelIndex index = _model->index(item);
    return index.isValid() ? index.row() : -1;
}

int TableView::column(const TableItem* item) const {
    const QModelIndex index = _model->index(item);
    return index.isValid() ? index.column() : -1;
}

void TableView::setHorizontalHeaderLabels(const QStringList& labels) {
    // Surplus labels are ignored and columns beyond the last label keep their header: 3 labels for
    // 4 columns leave column 3 alone.
    const int count = std::min(columnCount(), static_cast<int>(labels.size()));
    for (int i = 0; i < count; ++i) {
        TableItem* header = _model->horizontalHeaderItem(i);
        if (!header) {
            header = _model->createItem();
            setHorizontalHeaderItem(i, header);
        }
        header->setData(Qt::DisplayRole, labels[i]);
    }
}

void TableView::setHorizontalHeaderItem(int column, TableItem* item) {
    if (item) {
        // Tested before the ownership check, which would otherwise throw for a header that is
        // merely set again.
        if (item == _model->horizontalHeaderItem(column)) return;
        // A cell's item, or another column's header, would then be deleted by both of its holders.
        if (item->_view) {
            throw std::logic_error(
                "TableView::setHorizontalHeaderItem: cannot insert an item that is already owned by a TableView");
        }
        // Out of range, the item is not taken and still belongs to the caller.
        if (column < 0 || column >= columnCount()) return;
        item->_view = this;
        _model->setHorizontalHeaderItem(column, item);
        return;
    }
    if (column < 0 || column >= columnCount()) return;
    delete _model->takeHorizontalHeaderItem(column);
}

TableItem* TableView::horizontalHeaderItem(int column) const { return _model->horizontalHeaderItem(column); }
TableItem* TableView::takeHorizontalHeaderItem(int column) { return _model->takeHorizontalHeaderItem(column); }

void TableView::editItem(TableItem* item) {
    // The qualified name is needed because this class's three-argument edit hides the short
    // overload. That overload calls the virtual one, so the cell is still scrolled into view.
    if (item) QAbstractItemView::edit(_model->index(item));
}

void TableView::openPersistentEditor(TableItem* item) {
    if (item) QAbstractItemView::openPersistentEditor(_model->index(item));
}

void TableView::closePersistentEditor(TableItem* item) {
    if (item) QAbstractItemView::closePersistentEditor(_model->index(item));
}

QWidget* TableView::cellWidget(int row, int column) const { return indexWidget(_model->index(row, column)); }
void TableView::setCellWidget(int row, int column, QWidget* widget) { setIndexWidget(_model->index(row, column), widget); }
void TableView::removeCellWidget(int row, int column) { setIndexWidget(_model->index(row, column), nullptr); }

TableItem* TableView::itemAt(const QPoint& position) const { return _model->item(indexAt(position)); }

QRect TableView::visualItemRect(const TableItem* item) const {
    return item ? visualRect(_model->index(item)) : QRect();
}

TableItem* TableView::currentItem() const { return _model->item(currentIndex()); }

TableItem* TableView::editedItem() const {
    return state() == QAbstractItemView::EditingState ? currentItem() : nullptr;
}

void TableView::setItemSelected(const TableItem* item, bool selected) {
    const QModelIndex index = _model->index(item);
    if (!index.isValid()) return;
    // Selects this one cell, not its row: the row behaviour of the view applies to user clicks,
    // and no Rows flag is passed here.
    selectionModel()->select(index, selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

bool TableView::isItemSelected(const TableItem* item) const {
    const QModelIndex index = _model->index(item);
    return index.isValid() && selectionModel()->isSelected(index);
}

// Lists items, not cells: selected cells that hold no item are left out.
QList<TableItem*> TableView::selectedItems() const {
    QList<TableItem*> items;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (TableItem* cell = _model->item(index)) items << cell;
    }
    return items;
}

// Scrolling first makes the editor open at a visible place. It happens even if the trigger then
// starts no editing.
bool TableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    scrollTo(index, QAbstractItemView::EnsureVisible);
    return QTreeView::edit(index, trigger, event);
}

void TableView::mousePressEvent(QMouseEvent* event) {
    if (_model && _model->item(indexAt(event->pos()))) {
        QTreeView::mousePressEvent(event);
        return;
    }
    // A press where there is no item, beside the rows or on an empty cell, drops both the
    // selection and the current cell, and the toolkit does not see the press.
    selectionModel()->clear();
}

void TableView::mouseReleaseEvent(QMouseEvent* event) {
    // On macOS Qt reports the Control key as Meta, so a Control-click counts as a right click
    // there. With Alt held as well it stays a left click.
    const bool meta = event->modifiers().testFlag(Qt::MetaModifier) && !event->modifiers().testFlag(Qt::AltModifier);
    const bool rightClick = event->button() == Qt::RightButton || (event->button() == Qt::LeftButton && meta);
    const QModelIndex index = indexAt(event->pos());
    if (rightClick && index.isValid()) {
        // The base class is skipped for a right click. The signal carries null if the cell holds
        // no item.
        Q_EMIT itemRightClicked(_model->item(index));
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void TableView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (TableItem* cell = _model ? _model->item(index) : nullptr) {
        // Made current before the signal, so that slots asking for currentItem() get the cell that
        // was double-clicked.
        setCurrentIndex(index);
        Q_EMIT itemDoubleClicked(cell);
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void TableView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        Q_EMIT deleteKeyPressed();
        event->accept();
    }
    QTreeView::keyPressEvent(event);
}

// Collects the items to move from the current selection; cells without an item have nothing to
// carry and are skipped.
void TableView::rebuildDraggedItemsFromSelection() {
    _dragged.clear();
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (TableItem* cell = _model->item(index)) _dragged << cell;
    }
}

void TableView::startDrag(Qt::DropActions actions) {
    rebuildDraggedItemsFromSelection();
    // As the toolkit's drag, except that a move never removes the source rows afterwards: the drop has moved them.
    QModelIndexList indexes;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        if (_model->flags(index).testFlag(Qt::ItemIsDragEnabled)) indexes << index;
    }
    if (indexes.isEmpty()) return;
    QMimeData* data = _model->mimeData(indexes);
    if (!data) return;
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the data.
    drag->setMimeData(data);
    drag->exec(actions, Qt::MoveAction);
}

void TableView::dragEnterEvent(QDragEnterEvent* event) {
    // A drop moves this view's own dragged rows: a view that starts no drag has none, and its rows stay where the
    // panel that fills it put them.
    if (!dragEnabled()) {
        event->ignore();
        return;
    }
    // Collected anew on entry because dragLeaveEvent empties the list: a drag may leave the view
    // and come back.
    rebuildDraggedItemsFromSelection();
    QTreeView::dragEnterEvent(event);
}

void TableView::dragLeaveEvent(QDragLeaveEvent* event) {
    _dragged.clear();
    QTreeView::dragLeaveEvent(event);
}

// Gives the row where the dragged block goes in once its rows have been removed. Dropping rows 1
// and 2 below row 4 of 6 starts at 5; both lie before it, leaving 3. The remaining old rows 0, 3,
// 4, 5 then get the block between 4 and 5. The result is kept within 0 and the number of remaining
// rows, and duplicate rows count once.
int blockInsertionRow(const std::vector<int>& draggedRows, int targetRow, bool below, int rowCount) {
    int insertion = below ? targetRow + 1 : targetRow;
    std::vector<int> rows = draggedRows;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int before = static_cast<int>(std::count_if(rows.begin(), rows.end(), [&](int r) { return r < insertion; }));
    insertion -= before;
    const int remaining = rowCount - static_cast<int>(rows.size());
    return std::clamp(insertion, 0, std::max(remaining, 0));
}

// Moves the dragged rows as one block in their old order: take the items out, remove the emptied
// rows, insert new ones, put the items back. It relies on whole rows being dragged, because
// removeRows deletes any item still in a row.
void TableView::moveDraggedRows(int targetRow, bool below) {
    if (_dragged.isEmpty()) return;
    Q_EMIT aboutToDrop();
    // Taking an item out drops it from the list: walk a copy.
    const QList<TableItem*> draggedItems = std::exchange(_dragged, {});
    // Ordered maps by row and then column bring the rows back in table order, whatever order they
    // were selected in.
    std::map<int, std::map<int, TableItem*>> taken;
    for (TableItem* dragged : draggedItems) {
        const QModelIndex index = _model->index(dragged);
        if (!index.isValid()) continue;
        taken[index.row()][index.column()] = _model->takeItem(index.row(), index.column());
    }
    std::vector<int> rows;
    for (const auto& row : taken) rows.push_back(row.first);
    const int insertion = blockInsertionRow(rows, targetRow, below, _model->rowCount());
    // Removed from the bottom up, so the row numbers still to come stay right: of rows 1 and 4,
    // row 4 goes first.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) _model->removeRows(it->first, 1);
    if (!taken.empty()) _model->insertRows(insertion, static_cast<int>(taken.size()));
    int newRow = insertion;
    QItemSelection moved;
    for (const auto& row : taken) {
        // takeItem cleared the owner of each item, so setItem accepts it again.
        for (const auto& cell : row.second) setItem(newRow, cell.first, cell.second);
        moved.select(_model->index(newRow, 0), _model->index(newRow, std::max(columnCount() - 1, 0)));
        ++newRow;
    }
    // The moved rows stay selected, so that a second drag takes the same block.
    selectionModel()->select(moved, QItemSelectionModel::ClearAndSelect);
    Q_EMIT itemDropped();
}

void TableView::dropEvent(QDropEvent* event) {
    const DropIndicatorPosition position = dropIndicatorPosition();
    // Only a drop between rows has a meaning here; one onto a cell or into the empty area is
    // refused.
    if (!dragEnabled() || (position != QAbstractItemView::AboveItem && position != QAbstractItemView::BelowItem)) {
        event->ignore();
        return;
    }
    TableItem* target = itemAt(event->pos());
    if (!target || _dragged.isEmpty()) return;
    // Read before the move, as the target may itself be among the dragged items and change its
    // row.
    const int targetRow = target->row();
    moveDraggedRows(targetRow, position == QAbstractItemView::BelowItem);
    event->acceptProposedAction();
}

// Editors

ExpandingLineEdit::ExpandingLineEdit(QWidget* parent) : LineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, &ExpandingLineEdit::resizeToContents);
    updateMinimumWidth();
}

void ExpandingLineEdit::changeEvent(QEvent* event) {
    // These events can change the space the frame and text need, so the minimum width is worked
    // out again.
    switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::ContentsRectChange:
            updateMinimumWidth();
            break;
        default:
            break;
    }
    LineEdit::changeEvent(event);
}

void ExpandingLineEdit::updateMinimumWidth() {
    const QMargins text = textMargins();
    const QMargins contents = contentsMargins();
    // The margins plus a little room for the cursor and text; the style then adds its own frame to
    // this content size.
    const int width = text.left() + text.right() + contents.left() + contents.right() + 4;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QSize size = style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(width, height()), this)
                           .expandedTo(QApplication::globalStrut());
    setMinimumWidth(size.width());
}

// Grows the editor with its text, never below its first width nor past the parent's edge. With a
// first width of 80, a hint of 130 and 100 pixels left in the parent, the width becomes 100; with
// a hint of 50 it stays 80.
void ExpandingLineEdit::resizeToContents() {
    const int oldWidth = width();
    // The width at the first text change becomes the lower bound; -1 means it has not been
    // recorded yet.
    if (_initialWidth == -1) _initialWidth = oldWidth;
    QWidget* parent = parentWidget();
    if (!parent) return;
    const QPoint position = pos();
    const int hint = minimumWidth() + fontMetrics().horizontalAdvance(displayText());
    // Right-to-left text grows leftwards, so its room is what lies between the parent's left edge
    // and the editor's right edge.
    const int maxWidth = isRightToLeft() ? position.x() + oldWidth : parent->width() - position.x();
    const int newWidth = std::max(_initialWidth, std::min(hint, maxWidth));
    if (_widgetOwnsGeometry) setMaximumWidth(newWidth);
    // Keeps the right edge in place: at x 200, growing from 80 to 100 moves the editor to x 180,
    // and the edge stays at 280.
    if (isRightToLeft()) move(position.x() - newWidth + oldWidth, position.y());
    resize(newWidth, height());
}

// Chooses the editor by the type of the cell's value. The kinds made here must match
// valuePropertyName, which tells the delegate the property to read and write.
QWidget* TableItemEditorFactory::createEditor(int userType, QWidget* parent) const {
    switch (userType) {
        case QVariant::Int: {
            auto* box = new TableSpinBox(parent, SpinBox::eSpinBoxTypeInt);
            box->setMinimum(std::numeric_limits<int>::min());
            box->setMaximum(std::numeric_limits<int>::max());
            return box;
        }
        case QVariant::UInt: {
            auto* box = new TableSpinBox(parent, SpinBox::eSpinBoxTypeInt);
            box->setMinimum(0);  // an unsigned value has no negative
            box->setMaximum(std::numeric_limits<int>::max());
            return box;
        }
        case QVariant::Double: {
            auto* box = new TableSpinBox(parent, SpinBox::eSpinBoxTypeDouble);
            // The lowest double is the negated maximum; numeric_limits<double>::min() is the
            // smallest positive normal value and would shut out zero and negatives.
            box->setMinimum(-std::numeric_limits<double>::max());
            box->setMaximum(std::numeric_limits<double>::max());
            return box;
        }
        case QVariant::Pixmap:
            return new Label(parent);
        default: {
            auto* edit = new ExpandingLineEdit(parent);
            edit->setFrame(edit->style()->styleHint(QStyle::SH_ItemView_DrawDelegateFrame, nullptr, edit));
            if (!edit->style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected)) edit->setWidgetOwnsGeometry(true);
            return edit;
        }
    }
}

// The number types get a TableSpinBox, which declares the property "value"; the other editors are
// addressed through "text". A new numeric case in createEditor needs its type added here as well.
QByteArray TableItemEditorFactory::valuePropertyName(int userType) const {
    if (userType == QVariant::Int || userType == QVariant::UInt || userType == QVariant::Double) return "value";
    return "text";
}

}  // namespace Ombrix
