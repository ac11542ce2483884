// The rows of the track table: their cells, tool tips and widgets, the lookups by row and by track, and the painting
// of value cells.

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPainter>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/text/PlainText.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "gui/filedialog/TableModel.h"
#include "gui/tracker/TrackerPanelPrivate.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/SmallWidgets.h"

namespace Ombrix {

namespace {

// Builds the track table's rows, finds them again by index, track or widget, and paints their
// value cells. addTableRow and insertTableRow first make the row in the model, let
// makeTrackRowItems fill its cells, and then store the record in `rows`. The lookups trust that
// `rows` and the model's rows run in the same order, so each insertion or removal has to change
// both. The delegate asks getKnobAt for the parameter behind a cell to choose its background, and
// paints the number itself.
QString tr(const char* text) {
    return QCoreApplication::translate("TrackerPanel", text);
}

// Puts together the parameter's name, its expressions and its hint. When all dimensions share one
// expression it is shown once as "ret"; when they differ, each dimension is listed by name,
// including one whose expression is empty. With no expression at all, that part is left out.
QString knobToolTip(const KnobI& knob) {
    QString tip = QStringLiteral("<font size=\"4\"><b>%1</b></font>").arg(QString::fromStdString(knob.getName()));
    const auto* choice = dynamic_cast<const KnobChoice*>(&knob);
    const QString hint = QString::fromStdString(choice ? choice->getHintToolTipFull() : knob.getHintToolTip());
    const int dimensions = knob.getDimension();
    const std::string first = knob.getExpression(0);
    bool same = true;
    for (int i = 1; i < dimensions; ++i) same = same && knob.getExpression(i) == first;
    // An expression is code, shown as it is written: "frame < 10" keeps its comparison.
    const auto code = [](const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); };
    QString expressions;
    if (same && !first.empty()) {
        expressions = QStringLiteral("ret = <b>%1</b><br />").arg(code(first));
    } else if (!same) {
        for (int i = 0; i < dimensions; ++i) {
            expressions +=
                QStringLiteral("%1 = <b>%2</b><br />")
                    .arg(QString::fromStdString(knob.getDimensionName(i)).toHtmlEscaped(), code(knob.getExpression(i)));
        }
    }
    if (!expressions.isEmpty()) tip += QStringLiteral("<br>") + expressions + QStringLiteral("</br>");
    if (!hint.isEmpty()) tip += convertFromPlainText(hint.trimmed(), eWhiteSpaceNormal);
    return tip;
}

constexpr Qt::ItemFlags kValueFlags = Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;

/// How a value cell shows its value, and how far from the left edge of its text rectangle.
QString valueText(const QVariant& value) {
    return QString::number(value.toDouble(), 'f', 6);
}
// Used by both paint and sizeHint, which have to agree or the end of the number would not fit its
// column.
constexpr int kValueIndent = 5;

// Relies on the order of TrackerColumn: the centre, offset and error columns stand together, 3 to
// 7. A column placed among them would be painted as a number.
bool isValueColumn(int column) {
    return column >= kColumnCenterX && column <= kColumnError;
}

}  // namespace

QString trackLabelToolTip(const TrackMarker& marker) {
    return QStringLiteral("<p><b>") + QString::fromStdString(marker.getScriptName_mt_safe()) +
           QStringLiteral("</b></p>") +
           convertFromPlainText(tr("The label of the track as seen in the viewer."), eWhiteSpaceNormal);
}

void showMotionModel(ComboBox& menu, const KnobChoice& model) {
    // The value counts as a menu entry only if the menu is long enough. With 4 entries, value 2
    // selects the third; value 5 goes on to the parameter's own options.
    const int value = model.getValue(0);
    if (value >= 0 && value < menu.count()) {
        menu.setCurrentIndex_no_emit(value);
        return;
    }
    const std::vector<ChoiceOption> options = model.getEntries_mt_safe();
    // Beyond the menu, the name comes from the parameter's entries. A value outside those too
    // gives an empty text.
    menu.setCurrentText_no_emit(value >= 0 && value < int(options.size()) ? QString::fromStdString(options[value].id)
                                                                          : QString());
}

// Fills an existing row and appends one CellData per column to `data`, which must arrive empty.
// The order of the blocks is the order of the columns, since getItemAt and getKnobAt use the
// column as index into `cells`; a new column needs its block at the matching place.
void TrackerPanelPrivate::makeTrackRowItems(const TrackMarker& marker, int row, TrackDatas& data) {
    // Enabled: a check box over an item.
    {
        auto* container = new QWidget;
        auto* layout = new QHBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* checkBox = new AnimatedCheckBox(container);
        checkBox->setFixedSize(scaledX(15), scaledY(15));
        layout->addWidget(checkBox, 0, Qt::AlignLeft | Qt::AlignVCenter);
        checkBox->setChecked(marker.isEnabled(marker.getCurrentTime()));
        checkBox->setAnimation(int(marker.getEnabledNessAnimationLevel()));
        QObject::connect(checkBox, &AnimatedCheckBox::clicked, trackerPanel,
                         &TrackerPanel::onItemEnabledCheckBoxChecked);
        auto* item = new TableItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setToolTip(convertFromPlainText(
            tr("When unchecked, this track will no longer be tracked even if selected. Also the transform parameters "
               "in the Transform tab will not take this track into account"),
            eWhiteSpaceNormal));
        // The cell's widget is the container, not the check box in it, so rowOfCellWidget finds
        // this row by the container.
        view->setCellWidget(row, kColumnEnabled, container);
        view->setItem(row, kColumnEnabled, item);
        // No parameter and dimension -1: the cell's item is stored so that the columns stay
        // aligned, but getKnobAt returns null for it.
        data.cells.push_back({item, KnobIWPtr(), -1});
    }
    // Label.
    {
        auto* item = new TableItem;
        item->setToolTip(trackLabelToolTip(marker));
        item->setText(QString::fromStdString(marker.getLabel()));
        item->setFlags(kValueFlags);
        view->setItem(row, kColumnLabel, item);
        data.cells.push_back({item, KnobIWPtr(), -1});
    }
    // Motion model: a combo box over an item.
    {
        const KnobChoicePtr motionModel = marker.getMotionModelKnob();
        auto* combo = new ComboBox;
        combo->setFocusPolicy(Qt::NoFocus);
        QObject::connect(combo, QOverload<int>::of(&ComboBox::currentIndexChanged), trackerPanel,
                         &TrackerPanel::onItemMotionModelChanged);
        std::vector<ChoiceOption> models;
        TrackerContext::getMotionModelsAndHelps(false, &models);
        for (const ChoiceOption& model : models) {
            combo->addItem(QString::fromStdString(model.id), QIcon(), QKeySequence(),
                           QString::fromStdString(model.tooltip));
        }
        if (motionModel) showMotionModel(*combo, *motionModel);
        auto* item = new TableItem;
        if (motionModel) item->setToolTip(knobToolTip(*motionModel));
        item->setText(QString::fromStdString(marker.getScriptName_mt_safe()));
        view->setItem(row, kColumnMotionModel, item);
        view->setCellWidget(row, kColumnMotionModel, combo);
        data.cells.push_back({item, motionModel, 0});
    }
    // The values.
    const KnobDoublePtr center = marker.getCenterKnob();
    const KnobDoublePtr offset = marker.getOffsetKnob();
    const KnobDoublePtr error = marker.getErrorKnob();
    // The parameter and dimension behind each value column, in column order from kColumnCenterX.
    // For i = 3 the column is 6, kColumnOffsetY, and the entry is dimension 1 of the offset.
    // Table, loop count and enum must change together.
    const struct {
        KnobDoublePtr knob;
        int dimension;
    } values[] = {{center, 0}, {center, 1}, {offset, 0}, {offset, 1}, {error, 0}};
    for (int i = 0; i < 5; ++i) {
        const int column = kColumnCenterX + i;
        auto* item = new TableItem;
        // Without the parameter the cell is still made, with no value or tool tip, so that later
        // cells keep their index.
        if (values[i].knob) {
            item->setToolTip(knobToolTip(*values[i].knob));
            item->setData(Qt::DisplayRole, values[i].knob->getValue(values[i].dimension, ViewSpec::current(), true));
        }
        // The error can be selected but not edited. The delegate reads the same flag to choose the
        // text colour.
        item->setFlags(column == kColumnError ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : kValueFlags);
        view->setItem(row, column, item);
        data.cells.push_back({item, values[i].knob, values[i].dimension});
    }
}

namespace {

/// While a row is made, the header keeps its columns' widths: measuring them to the contents of every row for each
/// cell made would cost as much as the table is long, for every row, and hold the window for seconds when hundreds
/// of tracks come at once. The columns fit their contents again once the row is made, when the window next lays out.
class HeldColumnWidths {
public:
    explicit HeldColumnWidths(TableView* view) : _header(view->header()) {
        _header->setSectionResizeMode(QHeaderView::Interactive);
    }
    // Sets the mode outright instead of restoring the one it found, so the header is expected to
    // fit its contents whenever no row is being made.
    ~HeldColumnWidths() { _header->setSectionResizeMode(QHeaderView::ResizeToContents); }

private:
    QHeaderView* _header;
};

}  // namespace

void TrackerPanel::addTableRow(const TrackMarkerPtr& marker) {
    if (!marker) return;
    // The new row goes at the end of both the view and `rows`, which must be equally long here for
    // the record to match its row.
    const int row = _imp->view->rowCount();
    TrackDatas record;
    record.marker = marker;
    {
        // The scope ends before the record is stored and the track selected, so the header is back
        // in its usual mode by then.
        const HeldColumnWidths held(_imp->view);
        _imp->model->insertRows(row, 1);
        _imp->makeTrackRowItems(*marker, row, record);
    }
    _imp->rows.push_back(std::move(record));
    // Must follow the push_back, because markersToSelection looks the track up in `rows`. The
    // internal reason makes selectInternal write the table's selection as well as the context's.
    if (_imp->selectionBlocked == 0) selectInternal({marker}, TrackerContext::eTrackSelectionReasonInternal);
}

void TrackerPanel::insertTableRow(const TrackMarkerPtr& marker, int index) {
    if (!marker) return;
    // An index out of range is moved to the nearest end: with 5 rows, -1 inserts at 0 and 12 at 5,
    // after the last. Unlike addTableRow, this leaves the selection alone.
    index = std::clamp(index, 0, int(_imp->rows.size()));
    TrackDatas record;
    record.marker = marker;
    {
        const HeldColumnWidths held(_imp->view);
        _imp->model->insertRows(index, 1);
        _imp->makeTrackRowItems(*marker, index, record);
    }
    _imp->rows.insert(_imp->rows.begin() + index, std::move(record));
}

void TrackerPanel::removeRow(int row) {
    if (row < 0 || row >= int(_imp->rows.size())) return;
    // Removing a model row can change the table's selection while `rows` still holds the old
    // record. Blocked, onModelSelectionChanged does not translate row numbers through a list that
    // is one row out of step.
    blockSelection();
    _imp->model->removeRows(row, 1);
    unblockSelection();
    // Follows the model's removal directly, since the record's cells point to items that the model
    // owns.
    _imp->rows.erase(_imp->rows.begin() + row);
}

void TrackerPanel::removeMarker(const TrackMarkerPtr& marker) {
    // A track without a row gives -1, which removeRow ignores.
    removeRow(getMarkerRow(marker));
}

int TrackerPanel::getMarkerRow(const TrackMarkerPtr& marker) const {
    // A null marker has to be turned away first: the lock of a row whose track is gone is null
    // too, and would match.
    if (!marker) return -1;
    for (std::size_t i = 0; i < _imp->rows.size(); ++i) {
        if (_imp->rows[i].marker.lock() == marker) return int(i);
    }
    return -1;
}

// Null means either a row out of range or a row whose track no longer exists.
TrackMarkerPtr TrackerPanel::getRowMarker(int row) const {
    if (row < 0 || row >= int(_imp->rows.size())) return nullptr;
    return _imp->rows[row].marker.lock();
}

TableItem* TrackerPanel::getItemAt(int row, int column) const {
    if (row < 0 || row >= int(_imp->rows.size()) || column < 0 || column >= kColumnCount) return nullptr;
    return _imp->rows[row].cells[column].item;
}

TableItem* TrackerPanel::getItemAt(const TrackMarkerPtr& marker, int column) const {
    return getItemAt(getMarkerRow(marker), column);
}

// Returns null for a cell without a parameter, with `dimension` set to -1. For a row or column out
// of range `dimension` is not written, so callers give it a starting value, as paint does.
KnobIPtr TrackerPanel::getKnobAt(int row, int column, int* dimension) const {
    if (row < 0 || row >= int(_imp->rows.size()) || column < 0 || column >= kColumnCount) return nullptr;
    const CellData& cell = _imp->rows[row].cells[column];
    if (dimension) *dimension = cell.dimension;
    return cell.knob.lock();
}

// Compares with the widget set on the cell itself; one nested inside it is not found and gives -1.
int TrackerPanelPrivate::rowOfCellWidget(int column, const QWidget* widget) const {
    if (!widget) return -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (view->cellWidget(int(i), column) == widget) return int(i);
    }
    return -1;
}

void TrackerPanel::onTrackInserted(const TrackMarkerPtr& marker, int index) {
    insertTableRow(marker, index);
}

void TrackerPanel::onTrackRemoved(const TrackMarkerPtr& marker) {
    removeMarker(marker);
    // A track that leaves the list leaves the marks too, whether or not the selection says so yet.
    _imp->syncMarksToSelection();
}

// Painting.

TrackerTableItemDelegate::TrackerTableItemDelegate(TableView* view, TrackerPanel* panel)
    : QStyledItemDelegate(view), _view(view), _panel(panel) {}

void TrackerTableItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    auto* model = index.isValid() ? qobject_cast<TableModel*>(_view->model()) : nullptr;
    TableItem* item = model ? model->item(index) : nullptr;
    // Other columns keep the standard look. So does the cell being edited, so that its number is
    // not painted here while the editor is open.
    if (!item || !isValueColumn(index.column()) || _view->editedItem() == item) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QRect textRect = QApplication::style()->subElementRect(QStyle::SE_ItemViewItemText, &option);
    // Stays 0, with no background of its own, when the cell has no parameter or no dimension.
    int level = 0;
    int dimension = -1;
    if (const KnobIPtr knob = _panel->getKnobAt(index.row(), index.column(), &dimension)) {
        if (dimension != -1) level = int(knob->getAnimationLevel(dimension));
    }
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : SettingsPtr();
    // Reads a colour through the given Settings getter, or takes the fallback when there are no
    // settings. The components are clamped because fromRgbF expects them between 0 and 1.
    const auto colour = [&](void (Settings::*getter)(double*, double*, double*) const, QColor fallback) {
        if (!settings) return fallback;
        double r = 0, g = 0, b = 0;
        ((*settings).*getter)(&r, &g, &b);
        return QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.));
    };
    // Selection wins over animation: a selected cell shows the highlight whatever its level.
    // Otherwise level 2 takes the keyframe colour and level 1 the interpolated one.
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(textRect, option.palette.brush(QPalette::Highlight));
    } else if (level == 2) {
        painter->fillRect(textRect, colour(&Settings::getKeyframeColor, QColor(21, 97, 248)));
    } else if (level == 1) {
        painter->fillRect(textRect, colour(&Settings::getInterpolatedColor, QColor(86, 117, 156)));
    }
    QPen pen = painter->pen();
    pen.setColor((item->flags() & Qt::ItemIsEditable) ? colour(&Settings::getTextColor, QColor(200, 200, 200))
                                                      : QColor(Qt::black));
    painter->setPen(pen);
    painter->drawText(textRect.adjusted(kValueIndent, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      valueText(item->data(Qt::DisplayRole)));
}

QSize TrackerTableItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (!index.isValid() || !isValueColumn(index.column())) return size;
    // The standard hint measures the value as the model gives it ("12.5"); the cell paints more ("12.500000").
    QStyleOptionViewItem measured = option;
    // Fills in the text and font the standard hint goes by, so that both widths are measured with
    // the same font.
    initStyleOption(&measured, index);
    const QString shown = measured.text;
    measured.text = valueText(index.data(Qt::DisplayRole));
    const int extra = measured.fontMetrics.horizontalAdvance(measured.text) -
                      measured.fontMetrics.horizontalAdvance(shown) + kValueIndent;
    // The hint only ever grows. A value with many decimals, such as 0.123456789, can be shorter as
    // painted, and then the standard width stays.
    if (extra > 0) size.rwidth() += extra;
    return size;
}

}  // namespace Ombrix
