#include "gui/knobs/KnobGuiTable.h"

#include "gui/dialogs/NewLayerDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <set>
#include <stdexcept>

#include "engine/app/Dialogs.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobLayers.h"
#include "engine/node/Node.h"
#include "engine/python/ScriptNames.h"
#include "gui/filedialog/TableModel.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/GuiScale.h"
#include "gui/window/Gui.h"

namespace Ombrix {

QString firstUnusedName(const QString& base, const QStringList& taken) {
    if (!taken.contains(base)) return base;
    for (int i = 1;; ++i) {
        const QString name = base + QString::number(i);
        if (!taken.contains(name)) return name;
    }
}

namespace {

/// The editors of the table's cells.
TableItemEditorFactory& editorFactory() {
    static TableItemEditorFactory factory;
    return factory;
}

/// Draws enabled cells in light grey and reserved ones in black, with a variable's name in brackets.
class TableDelegate : public QStyledItemDelegate {
public:
    TableDelegate(const std::weak_ptr<KnobTable>& knob, QObject* parent) : QStyledItemDelegate(parent), _knob(knob) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto knob = _knob.lock();
        if (!index.isValid() || option.state.testFlag(QStyle::State_Selected) || !knob) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const bool enabled = index.flags().testFlag(Qt::ItemIsEnabled);
        QString text = index.data(Qt::DisplayRole).toString();
        if (knob->isCellBracketDecorated(index.row(), index.column())) text = "[" + text + "]";
        painter->save();
        painter->setPen(enabled ? QColor(200, 200, 200) : QColor(Qt::black));
        const QStyle* style = option.widget ? option.widget->style() : nullptr;
        const QRect rect = style ? style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget)
                                 : option.rect;
        painter->drawText(rect, Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft, text);
        painter->restore();
    }

    /// A name drawn in brackets needs their room too, or the column cuts it.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const auto knob = _knob.lock();
        if (knob && index.isValid() && knob->isCellBracketDecorated(index.row(), index.column())) {
            size.rwidth() += option.fontMetrics.horizontalAdvance(QStringLiteral("[]"));
        }
        return size;
    }

private:
    std::weak_ptr<KnobTable> _knob;
};

QStringList toQt(const std::vector<std::string>& row) {
    QStringList list;
    for (const std::string& cell : row) list << QString::fromStdString(cell);
    return list;
}

/// The role in which a cell keeps its stored bytes when they are no UTF-8 text (a folder of an old disk, or of the
/// environment): the cell shows them otherwise than they are, and two such cells may show the same text.
constexpr int kStoredBytesRole = Qt::UserRole + 1;

/// The cells of a table as its value stores them, for the texts that the table's rows show. A cell still showing
/// what its item was filled with keeps the bytes it was filled from, wherever its row went since; a cell edited, or
/// one of a row that no item holds yet, is taken as it is shown.
class StoredCells {
public:
    explicit StoredCells(const TableView* view) : _view(view) {}

    std::string cell(int row, int column, const QString& text) const {
        const TableItem* item = _view ? _view->item(row, column) : nullptr;
        const QByteArray bytes = item ? item->data(kStoredBytesRole).toByteArray() : QByteArray();
        if (!bytes.isNull() && QString::fromUtf8(bytes) == text) return bytes.toStdString();
        return text.toStdString();
    }

    KnobTable::Row row(int row, const QStringList& texts) const {
        KnobTable::Row cells;
        for (int c = 0; c < texts.size(); ++c) cells.push_back(cell(row, c, texts[c]));
        return cells;
    }

private:
    const TableView* _view;
};

}  // namespace

struct KnobGuiTable::Private {
    QWidget* container = nullptr;
    TableView* view = nullptr;
    QLabel* error = nullptr;
    Button* addButton = nullptr;
    Button* removeButton = nullptr;
    Button* editButton = nullptr;
    bool fillingItems = false;
    QString decodingError;
    /// The table's own handling of an edit or a double-click is under way, and may wait for the user.
    int viewBusy = 0;
    /// The table that left its row while it was busy: it goes once it is done.
    QPointer<QWidget> leftOver;
};

namespace {

/// Marks the table busy while its view's own handler is on the stack (a cell's editor committing, a double-click):
/// a dialog shown meanwhile runs events, and the panel may make its rows again or close. The table then leaves its
/// row at once but goes only once the handler is done, as the view, its editor and its model are still in use.
class ViewBusy {
public:
    ViewBusy(int* busy, QPointer<QWidget>* leftOver) : _busy(busy), _leftOver(leftOver) { ++*_busy; }
    ~ViewBusy() {
        if (--*_busy == 0 && *_leftOver) (*_leftOver)->deleteLater();
    }
    ViewBusy(const ViewBusy&) = delete;
    ViewBusy& operator=(const ViewBusy&) = delete;

private:
    int* _busy;
    QPointer<QWidget>* _leftOver;
};

/// Where the row a dialog was opened on stands once the dialog is done: a script run meanwhile may have added,
/// removed or moved rows. The row is found at its place or, moved, by its texts; a row that is gone, or that can no
/// longer be told from another with the same texts, takes no edit (-1).
int rowAfterDialog(const QList<QStringList>& rows, int opened, const QStringList& texts) {
    if (rows.value(opened) == texts) return opened;
    return rows.count(texts) == 1 ? int(rows.indexOf(texts)) : -1;
}

}  // namespace

KnobGuiTable::KnobGuiTable(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _imp(std::make_unique<Private>()) {}

KnobGuiTable::~KnobGuiTable() = default;

KnobTablePtr KnobGuiTable::getTableKnob() const { return std::dynamic_pointer_cast<KnobTable>(getKnob()); }

int KnobGuiTable::rowCount() const { return _imp->view ? _imp->view->rowCount() : 0; }

Button* KnobGuiTable::addButton() const { return _imp->addButton; }
Button* KnobGuiTable::removeButton() const { return _imp->removeButton; }
Button* KnobGuiTable::editButton() const { return _imp->editButton; }
QString KnobGuiTable::decodingError() const { return _imp->decodingError; }

QList<QStringList> KnobGuiTable::shownRows() const {
    QList<QStringList> rows;
    for (int r = 0; r < rowCount(); ++r) {
        QStringList texts;
        for (int c = 0; c < _imp->view->columnCount(); ++c) {
            const TableItem* item = _imp->view->item(r, c);
            texts << (item ? item->text() : QString());
        }
        rows << texts;
    }
    return rows;
}

std::string KnobGuiTable::encodeShown() const {
    const KnobTablePtr knob = getTableKnob();
    if (!knob) return std::string();
    const StoredCells cells(_imp->view);
    const QList<QStringList> rows = shownRows();
    KnobTable::Table table;
    for (int r = 0; r < rows.size(); ++r) table.push_back(cells.row(r, rows[r]));
    return knob->encodeToKnobTableFormat(table);
}

void KnobGuiTable::createWidget(QHBoxLayout* layout) {
    const KnobTablePtr knob = getTableKnob();
    if (!knob) return;
    QWidget* parent = layout->parentWidget();
    _imp->container = new QWidget(parent);
    auto* box = new QVBoxLayout(_imp->container);
    box->setContentsMargins(0, 0, 0, 0);
    _imp->error = new QLabel(_imp->container);
    _imp->error->setStyleSheet("color: rgb(230, 80, 60)");
    _imp->error->setWordWrap(true);
    _imp->error->hide();
    box->addWidget(_imp->error);
    _imp->view = new TableView(_imp->container);
    _imp->view->setTableModel(new TableModel(0, 0, _imp->view));
    // The rows being moved are not edits of their cells: one edit of the whole table follows the drop.
    connect(_imp->view, &TableView::aboutToDrop, this, [this] { _imp->fillingItems = true; });
    connect(_imp->view, &TableView::itemDropped, this, [this] {
        _imp->fillingItems = false;
        onRowsDropped();
    });
    parent->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _imp->view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _imp->view->setAttribute(Qt::WA_MacShowFocusRect, false);
    _imp->view->setRootIsDecorated(false);
    _imp->view->setUniformRowHeights(true);
    _imp->view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    _imp->view->setSelectionBehavior(QAbstractItemView::SelectRows);
    _imp->view->setDragEnabled(true);
    _imp->view->setDragDropMode(QAbstractItemView::InternalMove);
    _imp->view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                                QAbstractItemView::EditKeyPressed);
    _imp->view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _imp->view->header()->setStretchLastSection(true);
    auto* delegate = new TableDelegate(knob, _imp->view);
    delegate->setItemEditorFactory(&editorFactory());
    _imp->view->setItemDelegate(delegate);
    const int columns = knob->columnCount();
    _imp->view->setColumnCount(columns);
    QStringList headers;
    for (int c = 0; c < columns; ++c) headers << columnHeader(c);
    _imp->view->setHorizontalHeaderLabels(headers);
    if (columns == 1) _imp->view->setHeaderHidden(true);
    _imp->view->setFixedHeight(scaledY(120));
    connect(_imp->view->tableModel(), &TableModel::s_itemChanged, this, [this] { onItemChanged(); });
    connect(_imp->view, &TableView::itemDoubleClicked, this, [this] { onItemDoubleClicked(); });
    box->addWidget(_imp->view);
    enableRightClickMenu(_imp->view, 0);

    auto* buttons = new QWidget(_imp->container);
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    _imp->addButton = new Button(QCoreApplication::translate("KnobGuiTable", "Add..."), buttons);
    _imp->addButton->setToolTip(QCoreApplication::translate("KnobGuiTable", "Add a new value"));
    connect(_imp->addButton, &QAbstractButton::clicked, this, &KnobGuiTable::onAddButtonClicked);
    _imp->removeButton = new Button(QCoreApplication::translate("KnobGuiTable", "Remove"), buttons);
    _imp->removeButton->setToolTip(QCoreApplication::translate("KnobGuiTable", "Remove selected values"));
    connect(_imp->removeButton, &QAbstractButton::clicked, this, &KnobGuiTable::onRemoveButtonClicked);
    _imp->editButton = new Button(QCoreApplication::translate("KnobGuiTable", "Edit..."), buttons);
    _imp->editButton->setToolTip(QCoreApplication::translate("KnobGuiTable", "Click to edit seleted value."));
    connect(_imp->editButton, &QAbstractButton::clicked, this, &KnobGuiTable::onEditButtonClicked);
    buttonsLayout->addWidget(_imp->addButton);
    buttonsLayout->addWidget(_imp->removeButton);
    buttonsLayout->addWidget(_imp->editButton);
    buttonsLayout->addStretch();
    box->addWidget(buttons);
    if (!knob->showsEditButton()) _imp->editButton->hide();
    layout->addWidget(_imp->container);
}

QString KnobGuiTable::columnHeader(int column) const {
    const KnobTablePtr knob = getTableKnob();
    return knob ? QString::fromStdString(knob->columnLabel(column)) : QString();
}

void KnobGuiTable::updateGUI(int) {
    const KnobTablePtr knob = getTableKnob();
    if (!knob || !_imp->view) return;
    KnobTable::Table table;
    _imp->decodingError.clear();
    try {
        knob->getTable(&table);
    } catch (const std::exception& error) {
        // A damaged value (a hand-edited project, say): show what could be read, and why the rest could not.
        _imp->decodingError = QString::fromStdString(error.what());
    }
    _imp->error->setText(_imp->decodingError);
    _imp->error->setVisible(!_imp->decodingError.isEmpty());
    setWarningValue(eKnobWarningDamagedValue, _imp->decodingError.toHtmlEscaped());
    _imp->fillingItems = true;
    const int columns = _imp->view->columnCount();
    std::vector<TableItem*> items;
    int r = 0;
    for (const KnobTable::Row& row : table) {
        const QStringList texts = toQt(row);
        for (int c = 0; c < columns; ++c) {
            // A cell that is edited in a dialog (a layer's channels) is not edited in the table itself.
            Qt::ItemFlags flags;
            if (knob->isCellEnabled(r, c, texts)) {
                flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
                if (knob->isColumnEditable(c)) flags |= Qt::ItemIsEditable;
            }
            auto* item = new TableItem;
            item->setText(texts.value(c));
            if (c < int(row.size()) && texts.value(c).toStdString() != row[c]) {
                item->setData(kStoredBytesRole, QByteArray(row[c].data(), int(row[c].size())));
            }
            item->setFlags(flags);
            items.push_back(item);
        }
        ++r;
    }
    if (columns > 0) {
        // The new rows take the place of the old: the keyboard stays on the table, rather than going on to another
        // field with the editor of a cell just committed. With as many rows as before, the current cell and the
        // selected rows stay too; rows added or taken away leave nothing selected, that a Remove could take.
        TableView* view = _imp->view;
        QWidget* focus = QApplication::focusWidget();
        const bool hadFocus = focus && (focus == view || view->isAncestorOf(focus));
        const QModelIndex current = view->currentIndex();
        const int currentRow = current.isValid() ? current.row() : -1;
        const int currentColumn = current.isValid() ? current.column() : -1;
        const int rowsBefore = view->rowCount();
        std::set<int> selected;
        for (const QModelIndex& index : view->selectionModel()->selectedRows()) selected.insert(index.row());
        view->tableModel()->setTable(items);
        if (view->rowCount() == rowsBefore) {
            if (currentRow >= 0) {
                view->selectionModel()->setCurrentIndex(view->tableModel()->index(currentRow, currentColumn),
                                                        QItemSelectionModel::NoUpdate);
            }
            for (const int r : selected) {
                view->selectionModel()->select(view->tableModel()->index(r, 0),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        }
        if (hadFocus && view->isVisible()) view->setFocus(Qt::OtherFocusReason);
    } else {
        for (TableItem* item : items) delete item;
    }
    _imp->fillingItems = false;
}

void KnobGuiTable::selectRows(const QList<int>& rows) {
    if (!_imp->view) return;
    _imp->view->selectionModel()->clearSelection();
    for (int r : rows) {
        if (r < 0 || r >= rowCount()) continue;
        _imp->view->selectionModel()->select(_imp->view->tableModel()->index(r, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

QUndoCommand* KnobGuiTable::makeEditCommand(const std::string& oldValue, const std::string& newValue) {
    const KnobGuiPtr self = std::static_pointer_cast<KnobGui>(shared_from_this());
    return new KnobUndoCommand<std::string>(self, oldValue, newValue, 0, true);
}

void KnobGuiTable::pushEdit(const std::string& oldValue, const std::string& newValue) {
    pushUndoCommand(makeEditCommand(oldValue, newValue));
}

void KnobGuiTable::onAddButtonClicked() {
    const KnobTablePtr knob = getTableKnob();
    if (!knob || !_imp->view) return;
    QStringList row;
    if (knob->columnCount() == 1) {
        QStringList taken;
        for (const QStringList& shown : shownRows()) taken << shown.value(0);
        row << firstUnusedName(QStringLiteral("Placeholder"), taken);
    } else {
        // The panel may rebuild its rows while the dialog waits (a script, a reload): this widget then has no table
        // left to add to, and its rows are read only once the dialog is done.
        const KnobGuiPtr alive = shared_from_this();
        if (!addNewUserEntry(row) || !_imp->view) return;
    }
    const std::string oldValue = knob->getValue(0, ViewSpec::current());
    const StoredCells cells(_imp->view);
    const QList<QStringList> rows = shownRows();
    KnobTable::Table table;
    for (int r = 0; r < rows.size(); ++r) table.push_back(cells.row(r, rows[r]));
    table.push_back(cells.row(-1, row));
    pushEdit(oldValue, knob->encodeToKnobTableFormat(table));
}

void KnobGuiTable::onEditButtonClicked() {
    const KnobTablePtr knob = getTableKnob();
    if (!knob || !_imp->view) return;
    const QModelIndexList selected = _imp->view->selectionModel()->selectedRows();
    if (selected.size() != 1) return;
    const int opened = selected.front().row();
    const QStringList before = shownRows().value(opened);
    QStringList texts = before;
    const KnobGuiPtr alive = shared_from_this();
    if (!editUserEntry(texts)) return;
    QList<QStringList> rows = shownRows();
    const int r = rowAfterDialog(rows, opened, before);
    if (r < 0) {
        entryEditDropped();
        return;
    }
    const std::string oldValue = knob->getValue(0, ViewSpec::current());
    rows[r] = texts;
    const StoredCells cells(_imp->view);
    KnobTable::Table table;
    for (int at = 0; at < rows.size(); ++at) table.push_back(cells.row(at, rows[at]));
    pushEdit(oldValue, knob->encodeToKnobTableFormat(table));
}

void KnobGuiTable::onRemoveButtonClicked() {
    const KnobTablePtr knob = getTableKnob();
    if (!knob || !_imp->view) return;
    std::set<int> selected;
    for (const QModelIndex& index : _imp->view->selectionModel()->selectedRows()) selected.insert(index.row());
    if (selected.empty()) return;
    // Exactly the rows selected go, whether or not they are one block.
    const QList<QStringList> rows = shownRows();
    const StoredCells cells(_imp->view);
    KnobTable::Table kept;
    for (int r = 0; r < rows.size(); ++r) {
        if (selected.count(r)) {
            entryRemoved(rows[r]);
        } else {
            kept.push_back(cells.row(r, rows[r]));
        }
    }
    const std::string oldValue = knob->getValue(0, ViewSpec::current());
    pushEdit(oldValue, knob->encodeToKnobTableFormat(kept));
}

void KnobGuiTable::editCell(int row, int column, const QString& text) {
    if (!_imp->view) return;
    if (TableItem* item = _imp->view->item(row, column)) item->setText(text);
}

void KnobGuiTable::onItemChanged() {
    const KnobTablePtr knob = getTableKnob();
    if (_imp->fillingItems || !knob || !_imp->view) return;
    const std::string oldValue = knob->getValue(0, ViewSpec::current());
    std::string newValue = encodeShown();
    if (newValue == oldValue) return;
    // Find the changed cell by comparing with the stored table.
    KnobTable::Table stored;
    try {
        knob->getTable(&stored);
    } catch (const std::exception&) {
    }
    const QList<QStringList> rows = shownRows();
    const StoredCells cells(_imp->view);
    int changedRow = -1, changedColumn = -1;
    auto old = stored.begin();
    for (int r = 0; r < rows.size() && changedRow < 0; ++r, ++old) {
        for (int c = 0; c < rows[r].size(); ++c) {
            if (old == stored.end() || c >= int(old->size()) || cells.cell(r, c, rows[r][c]) != (*old)[c]) {
                changedRow = r;
                changedColumn = c;
                break;
            }
        }
        if (old == stored.end()) break;
    }
    // A refusal says why in a dialog, and the panel may make its rows again or close while it waits: this widget then
    // has no table left to show the value in again, and stays until the edit is done.
    const KnobGuiPtr alive = shared_from_this();
    const ViewBusy busy(&_imp->viewBusy, &_imp->leftOver);
    if (!tableChanged(changedRow, changedColumn, &newValue)) {
        if (!isGuiRemoved()) updateGUI(0);  // refused: the table shows the value again
        return;
    }
    pushEdit(oldValue, newValue);
}

void KnobGuiTable::onItemDoubleClicked() {
    const KnobTablePtr knob = getTableKnob();
    if (!knob || !_imp->view) return;
    const QModelIndex current = _imp->view->currentIndex();
    const int r = current.isValid() ? current.row() : -1;
    const int c = current.isValid() ? current.column() : -1;
    if (r < 0 || c < 0) return;
    const QStringList before = shownRows().value(r);
    QStringList texts = before;
    if (!knob->isCellEnabled(r, c, texts) || knob->isColumnEditable(c)) return;
    const KnobGuiPtr alive = shared_from_this();
    const ViewBusy busy(&_imp->viewBusy, &_imp->leftOver);
    if (!editUserEntry(texts)) return;
    QList<QStringList> rows = shownRows();
    const int at = rowAfterDialog(rows, r, before);
    if (at < 0) {
        entryEditDropped();
        return;
    }
    rows[at] = texts;
    const StoredCells cells(_imp->view);
    KnobTable::Table table;
    for (int r = 0; r < rows.size(); ++r) table.push_back(cells.row(r, rows[r]));
    pushEdit(knob->getValue(0, ViewSpec::current()), knob->encodeToKnobTableFormat(table));
}

void KnobGuiTable::moveRow(int from, int to) {
    if (!_imp->view || from < 0 || from >= rowCount()) return;
    TableModel* model = _imp->view->tableModel();
    _imp->fillingItems = true;
    std::vector<TableItem*> taken;
    for (int c = 0; c < model->columnCount(); ++c) taken.push_back(model->takeItem(from, c));
    model->removeRows(from, 1);
    const int row = std::clamp(to, 0, rowCount());
    model->insertRows(row, 1);
    for (int c = 0; c < static_cast<int>(taken.size()); ++c) {
        if (taken[c]) _imp->view->setItem(row, c, taken[c]);
    }
    _imp->fillingItems = false;
    onRowsDropped();
}

void KnobGuiTable::onRowsDropped() {
    const KnobTablePtr knob = getTableKnob();
    if (!knob) return;
    const std::string oldValue = knob->getValue(0, ViewSpec::current());
    const std::string newValue = encodeShown();
    if (newValue != oldValue) pushEdit(oldValue, newValue);
}

void KnobGuiTable::removeSpecificGui() {
    if (_imp->container && _imp->viewBusy > 0) {
        _imp->container->hide();
        _imp->container->setParent(nullptr);
        _imp->leftOver = _imp->container;
    } else if (_imp->container) {
        _imp->container->deleteLater();
    }
    _imp->container = nullptr;
    _imp->view = nullptr;
}

void KnobGuiTable::_hide() {
    if (_imp->container) _imp->container->hide();
}

void KnobGuiTable::_show() {
    if (_imp->container) _imp->container->show();
}

void KnobGuiTable::setEnabled() {
    const KnobIPtr knob = getKnob();
    if (!_imp->view || !knob) return;
    KnobGuiTable::setReadOnly(!knob->isEnabled(0), 0);
}

void KnobGuiTable::setReadOnly(bool readOnly, int) {
    if (!_imp->view) return;
    setEditorEnabled(_imp->view, !readOnly);
    setEditorEnabled(_imp->addButton, !readOnly);
    setEditorEnabled(_imp->removeButton, !readOnly);
    // Edit... changes the selected row, which a row selected before stays.
    setEditorEnabled(_imp->editButton, !readOnly);
}

void KnobGuiTable::updateToolTip() {
    if (_imp->view && hasToolTip()) _imp->view->setToolTip(toolTip());
}

// Layers

namespace {

KnobGuiLayers::LayerDialog& layerDialog() {
    static KnobGuiLayers::LayerDialog dialog;
    return dialog;
}

/// Asks for a layer's name and its channels in the layer dialog, starting from `name` and `channels` (a new layer
/// when the name is empty). False when cancelled; entries that make no layer come back empty.
bool askLayer(QWidget* parent, QString* name, QStringList* channels) {
    if (layerDialog()) return layerDialog()(name, channels);
    std::vector<std::string> names;
    for (const QString& channel : *channels) names.push_back(channel.toStdString());
    const ImagePlaneDesc original = name->isEmpty() ? ImagePlaneDesc::getNoneComponents()
                                                    : ImagePlaneDesc(name->toStdString(), name->toStdString(), "", names);
    // The dialog goes with its parent, the window, when a quit comes while it waits: then nothing is asked.
    const QPointer<NewLayerDialog> dialog = new NewLayerDialog(original, parent);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog) return false;
    const ImagePlaneDesc plane = dialog->getComponents();
    delete dialog.data();
    if (!accepted) return false;
    if (plane == ImagePlaneDesc::getNoneComponents()) {
        name->clear();
        channels->clear();
        return true;
    }
    *name = QString::fromStdString(plane.getPlaneLabel());
    channels->clear();
    for (const std::string& channel : plane.getChannels()) *channels << QString::fromStdString(channel);
    return true;
}

/// The layer the entries make, in script-friendly names; false when they make none.
bool makeLayer(QString* name, QStringList* channels) {
    *name = QString::fromStdString(Python::makeNameScriptFriendlyWithDots(name->toStdString()));
    if (name->isEmpty() || channels->isEmpty()) return false;
    for (QString& channel : *channels) {
        channel = QString::fromStdString(Python::makeNameScriptFriendlyWithDots(channel.toStdString()));
        if (channel.isEmpty()) return false;
    }
    return true;
}

const char kLayerInvalid[] = QT_TRANSLATE_NOOP(
    "KnobGuiLayers", "A layer must contain at least 1 channel and channel names must be Python compliant.");
const char kLayerDuplicate[] = QT_TRANSLATE_NOOP("KnobGuiLayers", "A Layer with the same name already exists");

/// The titles of the layer table's columns, which the value keeps untranslated as its tags.
const char* const kLayerColumns[] = {QT_TRANSLATE_NOOP("KnobLayers", "Name"), QT_TRANSLATE_NOOP("KnobLayers", "Channels")};

/// Why a layer was refused, in an error dialog titled "Layer", in the user's language.
void showLayerError(const char* message) {
    Dialogs::errorDialog(QCoreApplication::translate("KnobGuiLayers", "Layer").toStdString(),
                         QCoreApplication::translate("KnobGuiLayers", message).toStdString());
}

}  // namespace

KnobGuiLayers::KnobGuiLayers(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGuiTable(knob, container), _knob(std::dynamic_pointer_cast<KnobLayers>(knob)) {}

KnobGui* KnobGuiLayers::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiLayers(knob, container);
}

KnobIPtr KnobGuiLayers::getKnob() const { return _knob.lock(); }

void KnobGuiLayers::setLayerDialogForTests(LayerDialog dialog) { layerDialog() = std::move(dialog); }

bool KnobGuiLayers::addNewUserEntry(QStringList& row) {
    if (!_knob.lock()) return false;
    QString name;
    QStringList channels;
    if (!askLayer(getGui(), &name, &channels)) return false;
    if (!makeLayer(&name, &channels)) {
        showLayerError(kLayerInvalid);
        return false;
    }
    for (const QStringList& shown : shownRows()) {
        if (shown.value(0) == name) {
            showLayerError(kLayerDuplicate);
            return false;
        }
    }
    row << name << channels.join(' ');
    return true;
}

bool KnobGuiLayers::editUserEntry(QStringList& row) {
    if (!_knob.lock()) return false;
    const QString oldName = row.value(0);
    QString name = oldName;
    QStringList channels = row.value(1).split(' ');
    if (!askLayer(getGui(), &name, &channels)) return false;
    if (!makeLayer(&name, &channels)) {
        showLayerError(kLayerInvalid);
        return false;
    }
    for (const QStringList& shown : shownRows()) {
        if (shown.value(0) != oldName && shown.value(0) == name) {
            showLayerError(kLayerDuplicate);
            return false;
        }
    }
    row = QStringList() << name << channels.join(' ');
    return true;
}

QString KnobGuiLayers::columnHeader(int column) const {
    const QString tag = KnobGuiTable::columnHeader(column);
    for (const char* title : kLayerColumns) {
        if (tag == QLatin1String(title)) return QCoreApplication::translate("KnobLayers", title);
    }
    return tag;
}

bool KnobGuiLayers::tableChanged(int row, int column, std::string* newValue) {
    const auto knob = _knob.lock();
    if (!knob || column != 0) return true;
    KnobTable::Table table;
    try {
        knob->decodeFromKnobTableFormat(*newValue, &table);
    } catch (const std::exception&) {
        return true;
    }
    if (row < 0 || row >= int(table.size())) return true;
    auto edited = std::next(table.begin(), row);
    const std::string friendly = Python::makeNameScriptFriendlyWithDots((*edited)[0]);
    if (friendly.empty()) {
        // A layer without a name would be offered to the nodes as a nameless plane.
        showLayerError(kLayerInvalid);
        return false;
    }
    int index = 0;
    for (const KnobTable::Row& other : table) {
        if (index++ != row && !other.empty() && other[0] == friendly) {
            showLayerError(kLayerDuplicate);
            return false;
        }
    }
    if (friendly != (*edited)[0]) {
        (*edited)[0] = friendly;
        *newValue = knob->encodeToKnobTableFormat(table);
    }
    return true;
}

}  // namespace Ombrix
