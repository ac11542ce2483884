/*
 * Gathers render statistics per node and shows them in a table that can be sorted and filtered.
 * RenderStatsDialog::addStats hands the statistics of a frame, node by node, to
 * StatsTableModel::editNodeRow, which creates the node's row or adds to it, and then sorts by
 * time. A layout change of the model makes the dialog apply its name and plug-in filters again.
 * The model keeps weak node pointers beside the table, and clearing, adding and sorting must
 * change both together, since selection, filters and accumulation go from a row number to its
 * node.
 */
#include "gui/dialogs/RenderStatsDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRegExp>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/base/time/Timer.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

// Turns plain text into rich text, which Qt wraps in a tooltip instead of showing it as one long
// line. A newline becomes a line break, and characters such as < are escaped.
QString tip(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString cellToolTip(int column) {
    // Indexed directly by StatsTableModel::Column without a range check, so the entries must stay
    // in the order of that enum, one for each column before eColCount. A new column needs its text
    // at the same position here and its header label in the dialog's constructor.
    static const char* const tips[] = {
        "The label of the node as it appears on the nodegraph.",
        "The ID of the plug-in embedded in the node.",
        "The time spent rendering by this node across all threads.",
        "Whether this node has tiles (portions of the final image) support or not.",
        "Whether this node has render scale support or not.\nWhen activated, that means the node can render an image "
        "at a lower scale.",
        "The mipmaplevel rendered (See render-scale). 0 means scale = 100%, 1 means scale = 50%, 2 means scale = 25%, "
        "etc.",
        "The channels processed by this node (corresponding to the RGBA checkboxes).",
        "The alpha premultiplication of the image produced by this node.",
        "The region of definition of the image produced.",
        "When different of \"-\", this node does not render but rather directly returns the image produced by the "
        "node indicated by its label.",
        "The list of the tiles that were identity in the image.\nDouble-click for more info.",
        "The list of the tiles effectivly rendered.\nDouble-click for more infos",
        "The list of the planes rendered by this node.",
        "The number of cache hits.",
        "The number of cache access hits but at higher scale hence requiring downscaling.",
        "The number of cache misses.",
    };
    return tip(QCoreApplication::translate("StatsTableModel", tips[column]));
}

/// A cell of the table: shown and selected with its row, never edited.
TableItem* newCell(int column) {
    auto* item = new TableItem;
    item->setToolTip(cellToolTip(column));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// Coordinates keep six significant digits: 1920.5 is written "1920.5", while 1234567 becomes
// "1.23457e+06".
QString rectText(double x1, double y1, double x2, double y2) {
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(QString::number(x1, 'g', 6), QString::number(y1, 'g', 6), QString::number(x2, 'g', 6),
             QString::number(y2, 'g', 6));
}

// Tile corners are integers and are written in full. The parentheses also separate the tiles in
// the lists built by editNodeRow, where one text directly follows another: "(0, 0, 64, 64)(64, 0,
// 128, 64)".
QString tileText(const RectI& r) {
    return QStringLiteral("(%1, %2, %3, %4)").arg(r.x1).arg(r.y1).arg(r.x2).arg(r.y2);
}

}  // namespace

// The model starts with no rows and no columns; the dialog sets the column count once the model is
// attached to the view.
StatsTableModel::StatsTableModel(TableView* view) : TableModel(0, 0, view), _view(view) {}

void StatsTableModel::clearRows() {
    // The rows go with their cells: an empty row left behind would be shown, and its cells could be typed into.
    setRowCount(0);
    // The nodes must go together with the rows. If they stayed, editNodeRow would find a node at a
    // row that no longer exists and try to add to its cells.
    _rows.clear();
}

// Finds the node's row by identity and fills it column by column. Time, tile counts, tile lists
// and cache counts are added to what the row already holds; the other columns are overwritten with
// the values of the latest statistics. To start a node from zero, its row has to be cleared first,
// as addStats does when it does not accumulate.
void StatsTableModel::editNodeRow(const NodePtr& node, const NodeRenderStats& stats) {
    // A null node has to be refused before the search: the pointer of a deleted node also locks to
    // null, so the two would compare equal and the statistics would land in that node's old row.
    if (!node) return;
    int row = -1;
    for (int i = 0; i < int(_rows.size()); ++i) {
        // A row whose node was deleted locks to null and so never matches here. It keeps its place
        // and its last figures until clearRows.
        if (_rows[i].lock() == node) {
            row = i;
            break;
        }
    }
    const bool existed = row >= 0;
    // A new node takes the first row after those that belong to nodes, which is the index that
    // push_back gives it at the end. A table row is inserted only if there is none at that index
    // yet.
    if (!existed) row = int(_rows.size());
    if (row >= rowCount()) insertRows(row, 1);

    QColor background;
    bool coloured = false;
    if (auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui())) {
        double r = 0, g = 0, b = 0;
        item->getColor(&r, &g, &b);
        // The row takes the colour of the node in the graph. The components are clamped because
        // setRgbF expects values from 0 to 1: a red of 1.2 is used as 1.
        background.setRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.));
        // Without a NodeGui the flag stays false, and the cells keep the colours they have.
        coloured = true;
    }

    for (int column = 0; column < eColCount; ++column) {
        // An existing row may still lack an item in some column. Such a cell is created like that
        // of a new row, and its sums start from zero.
        TableItem* item = existed ? _view->item(row, column) : nullptr;
        const bool isNew = !item;
        if (isNew) item = newCell(column);
        QString text;
        switch (column) {
            case eColName:
                text = QString::fromStdString(node->getLabel_mt_safe());
                // The label is read again with each update, so a renamed node shows its new name
                // after the next frame that includes it.
                break;
            case eColPluginID:
                text = QString::fromStdString(node->getPluginID());
                break;
            case eColTimeSpent: {
                double t = stats.getTotalTimeSpentRendering();
                // The sum is kept as a number under eRoleTime, because the formatted text could be
                // neither added to nor ordered reliably. With 1.5 stored and 0.5 spent in this
                // frame, the role holds 2.0 and the text is made from that.
                if (!isNew) t += item->data(eRoleTime).toDouble();
                item->setData(eRoleTime, t);
                text = Timer::printAsTime(t, false);
                break;
            }
            case eColTilesSupport:
                text = stats.isTilesSupportEnabled() ? QCoreApplication::translate("StatsTableModel", "Yes")
                                                     : QCoreApplication::translate("StatsTableModel", "No");
                break;
            case eColRenderScaleSupport:
                text = stats.isRenderScaleSupportEnabled() ? QCoreApplication::translate("StatsTableModel", "Yes")
                                                           : QCoreApplication::translate("StatsTableModel", "No");
                break;
            case eColMipMapLevels:
                // Levels 0 and 2 give "0 2 ", with a space after each number.
                for (unsigned level : stats.getMipMapLevelsRendered()) text += QString::number(level) + ' ';
                break;
            case eColChannels: {
                // Bits 0 to 3 stand for R, G, B and A. With the first three set the cell reads "R
                // G B ", with only the last one "A".
                const std::bitset<4> channels = stats.getChannelsRendered();
                if (channels[0]) text += QStringLiteral("R ");
                if (channels[1]) text += QStringLiteral("G ");
                if (channels[2]) text += QStringLiteral("B ");
                if (channels[3]) text += QStringLiteral("A");
                break;
            }
            case eColOutputPremult:
                switch (stats.getOutputPremult()) {
                    case eImagePremultiplicationOpaque:
                        text = QCoreApplication::translate("StatsTableModel", "Opaque");
                        break;
                    case eImagePremultiplicationPremultiplied:
                        text = QCoreApplication::translate("StatsTableModel", "Premultiplied");
                        break;
                    case eImagePremultiplicationUnPremultiplied:
                        text = QCoreApplication::translate("StatsTableModel", "Unpremultiplied");
                        break;
                    // A premultiplication outside the three cases leaves the cell empty.
                    default:
                        break;
                }
                break;
            case eColRoD: {
                const RectD& rod = stats.getRoD();
                text = rectText(rod.x1, rod.y1, rod.x2, rod.y2);
                break;
            }
            case eColIdentity: {
                const NodePtr identity = stats.getInputImageIdentity();
                // A dash marks a node that has no identity input, so that the cell does not look
                // unfilled.
                text = identity ? QString::fromStdString(identity->getLabel_mt_safe()) : QStringLiteral("-");
                break;
            }
            case eColIdentityTiles:
            case eColRenderedTiles: {
                // Both tile columns work alike and differ only in the roles they use and in the
                // rectangles they read. The count and the list are stored under roles because the
                // cell's text shows just a summary: a stored count of 3 and two more tiles give "5
                // tiles...", while the list grows by two rectangles.
                const bool identityTiles = column == eColIdentityTiles;
                const int countRole = identityTiles ? eRoleIdentityCount : eRoleRenderedCount;
                const int listRole = identityTiles ? eRoleIdentityList : eRoleRenderedList;
                int count = isNew ? 0 : item->data(countRole).toInt();
                QString list = isNew ? QString() : item->data(listRole).toString();
                if (identityTiles) {
                    // Only the rectangle of an entry goes into the list; its source is not
                    // written.
                    for (const auto& [rect, source] : stats.getIdentityRectangles()) {
                        list += tileText(rect);
                        ++count;
                    }
                } else {
                    for (const RectI& rect : stats.getRenderedRectangles()) {
                        list += tileText(rect);
                        ++count;
                    }
                }
                item->setData(countRole, count);
                item->setData(listRole, list);
                text = QString::number(count) + QCoreApplication::translate("StatsTableModel", " tiles...");
                break;
            }
            case eColRenderedPlanes: {
                QStringList planes;
                for (const std::string& plane : stats.getPlanesRendered()) planes << QString::fromStdString(plane);
                text = planes.join(' ');
                break;
            }
            case eColCacheHits:
            case eColCacheHitsHigherScale:
            case eColCacheMisses: {
                int misses = 0, hits = 0, downscaled = 0;
                // The three results come back through pointers in the order misses, hits,
                // downscaled, which is not the order of the columns.
                stats.getCacheAccessInfos(&misses, &hits, &downscaled);
                int value = column == eColCacheHits ? hits : column == eColCacheMisses ? misses : downscaled;
                // The running total is read back from the cell's own text, so that text must stay
                // a plain integer. A unit or a digit separator would make toInt return 0 and lose
                // the sum. A cell showing "4" that gets 3 more hits shows "7".
                if (!isNew) value += item->text().toInt();
                text = QString::number(value);
                break;
            }
            default:
                break;
        }
        item->setText(text);
        if (coloured) {
            item->setData(Qt::BackgroundRole, background);
            // Black text goes with the node's colour as background, so both are set or neither is.
            item->setData(Qt::ForegroundRole, QColor(Qt::black));
        }
        if (isNew) _view->setItem(row, column, item);
    }
    // The index of the new entry equals the row that was just filled, which keeps row i and node i
    // together.
    if (!existed) _rows.push_back(node);
}

// Orders row numbers first and moves the rows afterwards, so that the cells and the node pointers
// follow the same permutation. A column out of range, such as the -1 of a header without a sort
// column, changes nothing.
void StatsTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= eColCount) return;
    const int rows = rowCount();
    // The table may have fewer columns than the enum, for instance before the dialog has set the
    // count.
    const int columns = std::min<int>(eColCount, columnCount());
    // Every cell holds an item: the comparisons and a double-click on a cell read them.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (!item(r, c)) _view->setItem(r, c, newCell(c));
        }
    }
    const auto less = [this, column](int rowA, int rowB) {
        const TableItem* a = item(rowA, column);
        const TableItem* b = item(rowB, column);
        // A missing cell sorts before an existing one, and two missing cells are equal. That keeps
        // the comparison a strict ordering, which std::stable_sort requires.
        if (!a || !b) return !a && b;
        switch (column) {
            case eColTimeSpent:
                // The seconds in the role are compared instead of the formatted time, whose
                // characters need not follow the order of the durations.
                return a->data(eRoleTime).toDouble() < b->data(eRoleTime).toDouble();
            case eColIdentityTiles:
                return a->data(eRoleIdentityCount).toInt() < b->data(eRoleIdentityCount).toInt();
            case eColRenderedTiles:
                return a->data(eRoleRenderedCount).toInt() < b->data(eRoleRenderedCount).toInt();
            case eColCacheHits:
            case eColCacheHitsHigherScale:
            case eColCacheMisses:
                // Counts are numbers: 10 comes after 9.
                return a->text().toInt() < b->text().toInt();
            default:
                // The remaining columns compare as text, with upper and lower case distinct:
                // "Zoom" comes before "blur".
                return a->text() < b->text();
        }
    };
    // Only the rows of a node are ordered; any other stays where it is, after them.
    const int sorted = std::min<int>(int(_rows.size()), rows);
    // Starts as the identity, so the rows past the sorted part map to themselves. With times 2, 5
    // and 3 in descending order it becomes {1, 2, 0}: the new row 0 is the old row 1.
    std::vector<int> orderOfRows(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) orderOfRows[static_cast<std::size_t>(r)] = r;
    // Rows of equal keys keep their order either way: each frame sorts again, and they must not trade places.
    if (order == Qt::DescendingOrder) {
        // Descending order swaps the arguments instead of negating the result. A negated
        // comparison would put each of two equal rows before the other, which std::stable_sort
        // does not allow.
        std::stable_sort(orderOfRows.begin(), orderOfRows.begin() + sorted,
                         [&less](int rowA, int rowB) { return less(rowB, rowA); });
    } else {
        std::stable_sort(orderOfRows.begin(), orderOfRows.begin() + sorted, less);
    }
    // Works on a copy, since the loop still reads the old order from _rows. The new order is in
    // place before permuteRows is called, so a filter pass set off by the move reads nodes that
    // match the rows.
    std::vector<std::weak_ptr<Node>> nodes = _rows;
    for (int r = 0; r < sorted; ++r) nodes[static_cast<std::size_t>(r)] = _rows[static_cast<std::size_t>(orderOfRows[r])];
    _rows = std::move(nodes);
    // The rows move with their items, and the view's selection with them: a sort after each frame keeps the node
    // that the user picked selected.
    permuteRows(orderOfRows);
}

// The order of construction matters: the check boxes and filter fields exist before the model,
// because a filter pass reads them, and the columns exist before they are labelled, hidden or
// sorted.
RenderStatsDialog::RenderStatsDialog(Gui* gui) : QWidget(gui, Qt::Tool), _gui(gui) {
    setWindowTitle(QCoreApplication::translate("RenderStatsDialog", "Render statistics"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* mainLayout = new QVBoxLayout(this);

    auto* description = new Label(this);
    description->setText(tip(QCoreApplication::translate(
        "RenderStatsDialog",
        "Statistics are accumulated over each frame rendered by default.\nIf you want to display statistics of the "
        "last frame rendered, uncheck the \"Accumulate\" checkbox.\nIf you want to have more detailed informations "
        "besides the time spent rendering for each node,\ncheck the \"Advanced\" checkbox.\n The \"Time spent to "
        "render\" is the time spent to render a frame (or more if \"Accumulate\" is checked).\nIf there are multiple "
        "parallel renders (see preferences) the time will be accumulated across each threads.\nHover the mouse over "
        "each column header to have detailed informations for each statistic.\nBy default, nodes are sorted by "
        "decreasing time spent to render.\nClicking on a node will center the node-graph on it.\nWhen in \"Advanced\" "
        "mode, double-clicking on the \"Rendered Tiles\" or the \"Identity Tiles\" cell\nwill open-up a window "
        "containing detailed informations about the tiles rendered.\n")));
    mainLayout->addWidget(description);

    auto* info = new QWidget(this);
    auto* infoLayout = new QHBoxLayout(info);
    const QString accumulateTip = tip(QCoreApplication::translate(
        "RenderStatsDialog", "When checked, stats are not cleared between the computation of frames."));
    auto* accumulateLabel = new Label(QCoreApplication::translate("RenderStatsDialog", "Accumulate:"), info);
    accumulateLabel->setToolTip(accumulateTip);
    _accumulateBox = new QCheckBox(info);
    _accumulateBox->setToolTip(accumulateTip);
    // No signal is connected to this box: addStats reads its state when a frame arrives, so
    // unchecking it takes effect with the next frame.
    _accumulateBox->setChecked(true);
    infoLayout->addWidget(accumulateLabel);
    infoLayout->addWidget(_accumulateBox);
    infoLayout->addSpacing(10);
    const QString advancedTip = tip(QCoreApplication::translate(
        "RenderStatsDialog", "When checked, more statistics are displayed. Useful mainly for debuging purposes."));
    auto* advancedLabel = new Label(QCoreApplication::translate("RenderStatsDialog", "Advanced:"), info);
    advancedLabel->setToolTip(advancedTip);
    _advancedBox = new QCheckBox(info);
    _advancedBox->setToolTip(advancedTip);
    _advancedBox->setChecked(false);
    // clicked is emitted for the user's clicks, not for setChecked. Code that checks the box
    // through advancedBox() has to call refreshAdvancedColsVisibility itself.
    connect(_advancedBox, &QCheckBox::clicked, this, &RenderStatsDialog::refreshAdvancedColsVisibility);
    infoLayout->addWidget(advancedLabel);
    infoLayout->addWidget(_advancedBox);
    infoLayout->addSpacing(20);
    const QString timeTip = tip(QCoreApplication::translate(
        "RenderStatsDialog", "This is the time spent to compute the frame for the whole tree.\n "));
    auto* timeLabel = new Label(QCoreApplication::translate("RenderStatsDialog", "Time spent to render:"), info);
    timeLabel->setToolTip(timeTip);
    _timeValue = new Label(QStringLiteral("0.0 sec"), info);
    _timeValue->setToolTip(timeTip);
    infoLayout->addWidget(timeLabel);
    infoLayout->addWidget(_timeValue);
    auto* reset = new Button(QCoreApplication::translate("RenderStatsDialog", "Reset"), info);
    reset->setToolTip(QCoreApplication::translate("RenderStatsDialog", "Clears the statistics."));
    connect(reset, &QPushButton::clicked, this, &RenderStatsDialog::resetStats);
    infoLayout->addWidget(reset);
    infoLayout->addStretch();
    mainLayout->addWidget(info);

    auto* filters = new QWidget(this);
    auto* filtersLayout = new QHBoxLayout(filters);
    filtersLayout->addWidget(new Label(QCoreApplication::translate("RenderStatsDialog", "Filters:"), filters));
    filtersLayout->addSpacing(10);
    const QString nameTip = tip(QCoreApplication::translate(
        "RenderStatsDialog",
        "If unix wildcards are enabled, show only nodes with a label matching the filter.\nOtherwise if unix "
        "wildcards are disabled, show only nodes with a label containing the text in the filter."));
    auto* nameLabel = new Label(QCoreApplication::translate("RenderStatsDialog", "Name:"), filters);
    nameLabel->setToolTip(nameTip);
    _nameFilter = new LineEdit(filters);
    _nameFilter->setToolTip(nameTip);
    filtersLayout->addWidget(nameLabel);
    filtersLayout->addWidget(_nameFilter);
    filtersLayout->addSpacing(20);
    const QString idTip = tip(QCoreApplication::translate(
        "RenderStatsDialog",
        "If unix wildcards are enabled, show only nodes with a plugin ID matching the filter.\nOtherwise if unix "
        "wildcards are disabled, show only nodes with a plugin ID containing the text in the filter."));
    auto* idLabel = new Label(QCoreApplication::translate("RenderStatsDialog", "Plugin ID:"), filters);
    idLabel->setToolTip(idTip);
    _idFilter = new LineEdit(filters);
    _idFilter->setToolTip(idTip);
    filtersLayout->addWidget(idLabel);
    filtersLayout->addWidget(_idFilter);
    filtersLayout->addWidget(
        new Label(QCoreApplication::translate("RenderStatsDialog", "Use Unix wildcards (*, ?, etc..)"), filters));
    _wildcardsBox = new QCheckBox(filters);
    _wildcardsBox->setChecked(false);
    filtersLayout->addWidget(_wildcardsBox);
    filtersLayout->addStretch();
    connect(_nameFilter, &QLineEdit::editingFinished, this, &RenderStatsDialog::updateVisibleRows);
    connect(_idFilter, &QLineEdit::editingFinished, this, &RenderStatsDialog::updateVisibleRows);
    // textEdited filters while the user types but stays silent on setText; a filter set by code is
    // applied with the next updateVisibleRows.
    connect(_nameFilter, &QLineEdit::textEdited, this, &RenderStatsDialog::onNameLineEditChanged);
    connect(_idFilter, &QLineEdit::textEdited, this, &RenderStatsDialog::onIDLineEditChanged);
    // toggled, unlike clicked, also fires when the box is changed by code.
    connect(_wildcardsBox, &QCheckBox::toggled, this, &RenderStatsDialog::updateVisibleRows);
    mainLayout->addWidget(filters);

    _view = new TableView(this);
    _model = new StatsTableModel(_view);
    _view->setTableModel(_model);
    _view->setColumnCount(StatsTableModel::eColCount);
    // The labels follow the order of StatsTableModel::Column.
    _view->setHorizontalHeaderLabels({QCoreApplication::translate("RenderStatsDialog", "Node"),
                                      QCoreApplication::translate("RenderStatsDialog", "Plugin ID"),
                                      QCoreApplication::translate("RenderStatsDialog", "Time Spent"),
                                      QCoreApplication::translate("RenderStatsDialog", "Tiles Support"),
                                      QCoreApplication::translate("RenderStatsDialog", "Render-scale Support"),
                                      QCoreApplication::translate("RenderStatsDialog", "Mipmap Level(s)"),
                                      QCoreApplication::translate("RenderStatsDialog", "Channels"),
                                      QCoreApplication::translate("RenderStatsDialog", "Output Premult"),
                                      QCoreApplication::translate("RenderStatsDialog", "RoD"),
                                      QCoreApplication::translate("RenderStatsDialog", "Identity"),
                                      QCoreApplication::translate("RenderStatsDialog", "Identity Tiles"),
                                      QCoreApplication::translate("RenderStatsDialog", "Rendered Tiles"),
                                      QCoreApplication::translate("RenderStatsDialog", "Rendered Planes"),
                                      QCoreApplication::translate("RenderStatsDialog", "Cache Hits"),
                                      QCoreApplication::translate("RenderStatsDialog", "Cache Hits Higher Scale"),
                                      QCoreApplication::translate("RenderStatsDialog", "Cache Misses")});
    _view->setAttribute(Qt::WA_MacShowFocusRect, false);
    _view->setSelectionMode(QAbstractItemView::SingleSelection);
    // One whole row at a time can be selected, so addStats may take the first selected row as the
    // user's choice.
    _view->setSelectionBehavior(QAbstractItemView::SelectRows);
    _view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    _view->header()->setStretchLastSection(true);
    _view->setUniformRowHeights(true);
    _view->setSortingEnabled(true);
    _view->header()->setSortIndicator(StatsTableModel::eColTimeSpent, Qt::DescendingOrder);
    // Sorts explicitly, so that the order does not depend on whether moving the indicator set off
    // a sort.
    _model->sort(StatsTableModel::eColTimeSpent, Qt::DescendingOrder);
    refreshAdvancedColsVisibility();
    // A Qt view gets a new selection model along with a new model, so this connection has to come
    // after the model is attached.
    connect(_view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RenderStatsDialog::onSelectionChanged);
    // The filters are applied again to the new order, after each frame and after a click on a header alike.
    connect(_model, &QAbstractItemModel::layoutChanged, this, [this] { updateVisibleRows(); });
    mainLayout->addWidget(_view);
}

RenderStatsDialog::~RenderStatsDialog() = default;

QString RenderStatsDialog::totalTimeText() const {
    return _timeValue->text();
}

void RenderStatsDialog::addStats(int /*time*/, ViewIdx /*view*/, double wallTime, const RenderStatsMap& stats) {
    double start = 0;
    NodePtr selected;
    if (_accumulateBox->isChecked()) {
        start = _totalTime;
    } else {
        // The rows go with the last frame's statistics; the node the user picked stays picked in the new ones.
        const QModelIndexList rows = _view->selectionModel()->selectedRows();
        // Has to run before clearRows, which drops the node pointers. A selected row beyond the
        // nodes, or one whose node is gone, leaves nothing to restore.
        if (!rows.isEmpty() && rows.front().row() < int(_model->rowNodes().size()))
            selected = _model->rowNodes()[std::size_t(rows.front().row())].lock();
        _model->clearRows();
    }
    _totalTime = start + wallTime;
    _timeValue->setText(Timer::printAsTime(_totalTime, false));
    for (const auto& [node, nodeStats] : stats) _model->editNodeRow(node, nodeStats);
    if (selected) {
        const auto& rows = _model->rowNodes();
        // The node may have a different row now, or none if it took no part in this frame; then
        // nothing is selected.
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const auto& n) { return n.lock() == selected; });
        if (found != rows.end()) {
            // Picked again, not by the user: the graph is not centred on it once more.
            const QScopedValueRollback<bool> restoring(_restoringSelection, true);
            const QModelIndex index = _model->index(int(found - rows.begin()), 0);
            _view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
        }
    }
    // Filters the rows that were just added. With empty statistics no sort follows, so this is the
    // only explicit filter pass of the call.
    updateVisibleRows();
    if (!stats.empty()) {
        // Each frame with statistics returns to decreasing time, even if the user had sorted by
        // another column.
        _view->header()->setSortIndicator(StatsTableModel::eColTimeSpent, Qt::DescendingOrder);
        _model->sort(StatsTableModel::eColTimeSpent, Qt::DescendingOrder);
    }
}

void RenderStatsDialog::resetStats() {
    _model->clearRows();
    _timeValue->setText(QStringLiteral("0.0 sec"));
    // The total must be zeroed along with its label, or the next accumulated frame would continue
    // from the old sum.
    _totalTime = 0;
}

void RenderStatsDialog::refreshAdvancedColsVisibility() {
    const bool advanced = _advancedBox->isChecked();
    // Relies on the enum order: name, plug-in ID and time come before eColTilesSupport and stay
    // visible, and whatever follows is advanced.
    for (int c = StatsTableModel::eColTilesSupport; c < StatsTableModel::eColCount; ++c)
        _view->setColumnHidden(c, !advanced);
}

// Centres the node graph on the node of the newly selected row. It does nothing when rows were
// merely deselected, or while addStats restores a selection.
void RenderStatsDialog::onSelectionChanged(const QItemSelection& selected, const QItemSelection&) {
    const QModelIndexList indexes = selected.indexes();
    if (indexes.isEmpty() || _restoringSelection) return;
    // A selected row yields one index per column, all with the same row number, so the first is
    // enough.
    const int row = indexes.front().row();
    const auto& rows = _model->rowNodes();
    // The table can briefly hold more rows than there are nodes, since editNodeRow adds the node
    // last.
    if (row < 0 || row >= int(rows.size())) return;
    const NodePtr node = rows[row].lock();
    if (!node) return;
    if (auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui())) {
        if (NodeGraph* graph = item->getDagGui()) graph->centerOnItem(item.get());
    }
}

void RenderStatsDialog::updateVisibleRows() {
    updateVisibleRowsInternal(_nameFilter->text(), _idFilter->text());
}

void RenderStatsDialog::onNameLineEditChanged(const QString& filter) {
    // The edited text comes with the signal, and the other filter is read from its field, so both
    // conditions keep applying together.
    updateVisibleRowsInternal(filter, _idFilter->text());
}

void RenderStatsDialog::onIDLineEditChanged(const QString& filter) {
    updateVisibleRowsInternal(_nameFilter->text(), filter);
}

// A row is shown when its node passes both filters, and an empty filter passes any node. Wildcard
// patterns ignore case and must cover the whole text: "blur*" matches "Blur1", while "blur" does
// not. Without wildcards the text has to occur somewhere in the label or ID, in the same case.
void RenderStatsDialog::updateVisibleRowsInternal(const QString& nameFilter, const QString& idFilter) {
    const auto& rows = _model->rowNodes();
    const bool wildcards = _wildcardsBox->isChecked();
    const QRegExp namePattern(nameFilter, Qt::CaseInsensitive, QRegExp::Wildcard);
    const QRegExp idPattern(idFilter, Qt::CaseInsensitive, QRegExp::Wildcard);
    // A pattern that does not parse, perhaps because it is still being typed, leaves the rows as
    // they were.
    if (wildcards && (!namePattern.isValid() || !idPattern.isValid())) return;
    for (int i = 0; i < int(rows.size()); ++i) {
        const NodePtr node = rows[i].lock();
        // The row of a deleted node has no label to test and keeps its present visibility.
        if (!node) continue;
        const QString label = QString::fromStdString(node->getLabel_mt_safe());
        const QString id = QString::fromStdString(node->getPluginID());
        bool shown;
        if (wildcards) {
            shown = (nameFilter.isEmpty() || namePattern.exactMatch(label)) &&
                    (idFilter.isEmpty() || idPattern.exactMatch(id));
        } else {
            shown = (nameFilter.isEmpty() || label.contains(nameFilter)) && (idFilter.isEmpty() || id.contains(idFilter));
        }
        // Hidden equal to shown means that the row is in the wrong state. Rows already in the
        // right one are left alone, which spares the view needless updates.
        if (_view->isRowHidden(i, QModelIndex()) == shown) _view->setRowHidden(i, QModelIndex(), !shown);
    }
}

void RenderStatsDialog::closeEvent(QCloseEvent* e) {
    // Closing the window also tells the Gui that render statistics are no longer enabled.
    if (_gui) _gui->setRenderStatsEnabled(false);
    e->accept();
    QWidget::closeEvent(e);
}

}  // namespace Ombrix
