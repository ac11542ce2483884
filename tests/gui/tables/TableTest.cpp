/*
 * Tests the table view, its model and its items in three groups: item ownership and change
 * signals, drops that move rows, and mouse and key input. Most tests build a filled, shown Table
 * and check it through column(), which reads the texts back in row order. The synthetic drags send
 * enter, move and drop events straight to the viewport, while one test drives the real pointer
 * from a second thread. The widgets need the single QApplication that application() makes, so a
 * test that builds a bare TableView calls it first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QThread>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <QProcess>

#include "gui/filedialog/TableModel.h"
#include "gui/widgets/SpinBox.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ProgramRun.h"

namespace Ombrix::Test {
namespace {

// QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
// static. The application is made on the first call and never deleted, so no widget can outlive
// it.
QApplication& application() {
    static int argc = 1;
    static char name[] = "test_gui_tables";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

/// A shown view over rows "A0".."A<n-1>", two columns ("Ar", "Br").
struct Table {
    explicit Table(int rows, int columns = 2) : app(application()) {
        view.setTableModel(new TableModel(0, 0, &view));
        // The model starts at 0 by 0. The columns must exist before the labels, since extra labels
        // add no column, and the rows before the items, since the model refuses an item outside
        // its range.
        view.setColumnCount(columns);
        view.setHorizontalHeaderLabels({"Name", "Value"});
        view.setRowCount(rows);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                auto* item = new TableItem;
                // The text names the column and the first row of an item: row 3 holds "A3" and
                // "B3". After a move it still tells where the item came from.
                item->setText(QString(QChar('A' + c)) + QString::number(r));
                view.setItem(r, c, item);
            }
        }
        // Drag-and-drop rather than internal move: the synthetic drags of these tests come from no source widget.
        view.setDragDropMode(QAbstractItemView::DragDrop);
        view.resize(300, 300);
        view.show();
        // An ASSERT returns from its function and cannot stand in a constructor, so a window that
        // never shows is recorded as a failure and the test runs on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // The texts of one column from top to bottom, with "-" for a cell that holds no item, so that
    // an emptied cell shows up in a comparison.
    QStringList column(int c = 0) const {
        QStringList texts;
        for (int r = 0; r < view.rowCount(); ++r) texts << (view.item(r, c) ? view.item(r, c)->text() : "-");
        return texts;
    }

    // Replaces the selection with these whole rows, added in the order given. Clearing the
    // selection model also drops the current index, so a test that needs one sets it afterwards.
    // The Rows flag takes in every column, which puts all cells of a row into the drag's data.
    void selectRows(const QList<int>& rows) {
        view.selectionModel()->clear();
        for (int r : rows) {
            view.selectionModel()->select(view.tableModel()->index(r, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    /// A drag of the selection that enters the view, moves to `position` in the viewport, and drops there.
    void dragSelectionTo(const QPoint& position) {
        // The caller owns the data, and the events hold only a bare pointer to it. sendEvent
        // returns once the event is handled, so the data can go right after the drop.
        QMimeData* mime = view.tableModel()->mimeData(view.selectionModel()->selectedIndexes());
        QWidget* viewport = view.viewport();
        QDragEnterEvent enter(position, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(position, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QDropEvent drop(position, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        delete mime;
    }

    /// A point just inside the top or bottom edge of a row's first cell.
    QPoint edgeOf(int row, bool below) const {
        const QRect rect = view.visualRect(view.tableModel()->index(row, 0));
        // QRect::bottom() is the last row of pixels inside the rectangle. For a cell with top 30
        // and height 30 it is 59, so the point lies at y = 58 for the bottom edge and y = 31 for
        // the top one.
        return QPoint(rect.center().x(), below ? rect.bottom() - 1 : rect.top() + 1);
    }

    // Declared before the view because members are initialised in this order: the application must
    // exist before the first widget is constructed.
    QApplication& app;
    TableView view;
};

TEST(TableItems, RolesNotifyOnlyOnChangeAndTheEditRoleIsTheDisplayRole) {
    Table table(2);
    // Attached after the table is filled, so that the signals of filling it are not counted.
    QSignalSpy changed(table.view.tableModel(), &TableModel::s_itemChanged);
    TableItem* item = table.view.item(1, 0);
    item->setData(Qt::EditRole, "renamed");
    EXPECT_EQ(item->data(Qt::DisplayRole).toString(), "renamed");
    // Has to be an ASSERT, since the next line reads the first signal, which an empty list does
    // not have.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().front().value<TableItem*>(), item);
    item->setData(Qt::DisplayRole, "renamed");
    EXPECT_EQ(changed.count(), 1) << "an equal value notifies nothing";
    EXPECT_EQ(table.view.tableModel()->data(table.view.tableModel()->index(1, 0)).toString(), "renamed");
}

TEST(TableItems, HeadersFlagsAndOwnership) {
    Table table(3);
    TableModel* model = table.view.tableModel();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_FALSE(model->headerData(0, Qt::Vertical).isValid());
    // The invalid index stands for the area outside the cells: it takes drops and nothing else.
    EXPECT_EQ(model->flags(QModelIndex()), Qt::ItemIsDropEnabled);

    // A copy of a header item put into a cell is a cell: a change to it repaints the cell, not the header.
    TableItem* copy = table.view.horizontalHeaderItem(0)->clone();
    table.view.setItem(2, 1, copy);
    QSignalSpy cellChanged(model, &TableModel::s_itemChanged);
    copy->setText("copied");
    ASSERT_EQ(cellChanged.count(), 1);
    EXPECT_EQ(cellChanged.front().front().value<TableItem*>(), copy);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Name");
    // So is a cell given a header item's values.
    TableItem* cell = table.view.item(1, 1);
    *cell = *table.view.horizontalHeaderItem(0);
    cell->setText("assigned");
    // Two in all: one from the copy above and one from this setText. The assignment itself has
    // announced nothing.
    ASSERT_EQ(cellChanged.count(), 2);
    EXPECT_EQ(cellChanged.back().front().value<TableItem*>(), cell);

    // An item held already, as another column's header or as a cell, is refused and stays where it is: taken twice,
    // it would be deleted twice. Given to its own column again, it stays.
    TableItem* name = table.view.horizontalHeaderItem(0);
    table.view.setHorizontalHeaderItem(0, name);
    EXPECT_EQ(table.view.horizontalHeaderItem(0), name);
    TableItem* value = table.view.horizontalHeaderItem(1);
    EXPECT_THROW(table.view.setHorizontalHeaderItem(1, name), std::logic_error);
    EXPECT_THROW(table.view.setHorizontalHeaderItem(1, table.view.item(0, 0)), std::logic_error);
    // The model throws the narrower type. std::domain_error derives from std::logic_error, so the
    // checks on the view above would accept it too.
    EXPECT_THROW(model->setHorizontalHeaderItem(1, name), std::domain_error);
    EXPECT_EQ(table.view.horizontalHeaderItem(1), value);
    EXPECT_EQ(table.view.horizontalHeaderItem(0), name);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Value");

    // Deleting a header item: the column shows its number again.
    delete table.view.horizontalHeaderItem(1);
    // Sections are shown counting from one, so column 1 reads 2.
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toInt(), 2);
    EXPECT_EQ(table.view.horizontalHeaderItem(1), nullptr);

    // Deleting an item that sits in a cell empties the cell; an empty valid cell reports the default flags.
    delete table.view.item(0, 1);
    EXPECT_EQ(table.view.item(0, 1), nullptr);
    EXPECT_EQ(int(model->flags(model->index(0, 1))), 63);

    // An item of another view must be taken out first.
    Table other(1);
    EXPECT_THROW(table.view.setItem(0, 1, other.view.item(0, 0)), std::logic_error);
    // Taking an item out empties its cell without deleting the item. It then reports row -1 and
    // may go into another table.
    TableItem* moved = other.view.takeItem(0, 0);
    EXPECT_EQ(moved->row(), -1);
    table.view.setItem(0, 1, moved);
    EXPECT_EQ(moved->row(), 0);
    EXPECT_EQ(moved->column(), 1);
    // For the model, an item that is already held is refused even for the very cell it sits in.
    EXPECT_THROW(model->setItem(0, 1, moved), std::domain_error);
    // A refused item stays the caller's.
    const auto outside = std::make_unique<TableItem>();
    // Row 5 is past the three rows. The unique_ptr still frees the item at the end, so a model
    // that kept it despite the exception would lead to a second delete.
    EXPECT_THROW(model->setItem(5, 0, outside.get()), std::domain_error);
    EXPECT_EQ(outside->row(), -1);

    // Null into a filled cell deletes its item; into an empty one changes nothing.
    table.view.setItem(0, 1, nullptr);
    table.view.setItem(0, 1, nullptr);
    EXPECT_EQ(table.view.item(0, 1), nullptr);

    // Rows below a removed one move up and know their new rows.
    TableItem* third = table.view.item(2, 0);
    model->removeRows(0, 1);
    EXPECT_EQ(table.column(), (QStringList{"A1", "A2"}));
    EXPECT_EQ(third->row(), 1);

    table.view.setHorizontalHeaderLabels({"One", "Two", "Three"});
    EXPECT_EQ(table.view.columnCount(), 2) << "extra labels add no column";
    model->clear();
    // Clearing deletes the items but keeps the two rows left after the removal, and the header
    // labels with them.
    EXPECT_EQ(table.view.rowCount(), 2);
    EXPECT_EQ(table.view.item(0, 0), nullptr);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "One");
}

TEST(TableItems, ATableWithoutColumnsTakesNoItemsAndTheUnsignedEditorRefusesNegatives) {
    application();
    TableView view;
    view.setTableModel(new TableModel(0, 0, &view));
    TableItem loose;
    // With no columns no row can be formed, so the item must be left alone. It lives on the stack,
    // and a table that took it over would delete it wrongly.
    view.tableModel()->setTable({&loose});
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_EQ(loose.tableView(), nullptr);

    TableItemEditorFactory factory;
    std::unique_ptr<QWidget> editor(factory.createEditor(QVariant::UInt, nullptr));
    auto* box = qobject_cast<SpinBox*>(editor.get());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getMinimum(), 0);
    // The name of the property through which an editor's value is read and written; it has to fit
    // the widget that the factory makes for the type.
    EXPECT_EQ(factory.valuePropertyName(QVariant::UInt), QByteArray("value"));
    EXPECT_EQ(factory.valuePropertyName(QVariant::String), QByteArray("text"));
}

TEST(TableItems, ReplacingTheTableAnnouncesOnlyTheRowsTakenAndPut) {
    application();
    TableView view;
    view.setTableModel(new TableModel(0, 2, &view));
    TableModel* model = view.tableModel();
    QSignalSpy removing(model, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy inserting(model, &QAbstractItemModel::rowsAboutToBeInserted);
    // Both signals carry the parent, the first row and the last row, so arguments 1 and 2 give the
    // span of the latest one, or "-" when none came.
    const auto span = [](const QSignalSpy& spy) {
        return spy.isEmpty() ? QString("-") : spy.last().at(1).toString() + ".." + spy.last().at(2).toString();
    };

    model->setTable({});
    EXPECT_TRUE(removing.isEmpty()) << "an empty table has no row to take away";
    EXPECT_TRUE(inserting.isEmpty()) << "nor any to put in";

    model->setTable({new TableItem, new TableItem, new TableItem, new TableItem});
    EXPECT_TRUE(removing.isEmpty());
    // Four items over two columns fill rows 0 and 1.
    EXPECT_EQ(span(inserting), "0..1");
    EXPECT_EQ(view.rowCount(), 2);

    model->setTable({new TableItem});  // less than a whole row: nothing is put in
    EXPECT_EQ(span(removing), "0..1");
    EXPECT_EQ(inserting.size(), 1);
    EXPECT_EQ(view.rowCount(), 0);
}

// The insertion row is counted in the table as it stands once the dragged rows are taken out.
TEST(TableDrops, TheBlockInsertionRowCountsOnlyRowsStrictlyBeforeIt) {
    struct Case {
        std::vector<int> dragged;
        int target;
        bool below;
        int expected;
    };
    // For {0, 1} below row 3, rows 0 to 3 lie before the gap; less the two dragged ones, that
    // gives 2. Above row 3 only rows 0 to 2 do, which gives 1. For {4, 0} below row 2, only row 0
    // is subtracted, since row 4 lies after the gap, so the result is 2.
    const Case cases[] = {
        {{0, 1}, 3, false, 1}, {{0, 1}, 3, true, 2}, {{1, 2}, 2, false, 1},
        {{1, 2}, 2, true, 1},  {{2, 1}, 1, false, 1}, {{3, 4}, 0, false, 0},
        {{0}, 4, true, 4},     {{4, 0}, 2, true, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blockInsertionRow(c.dragged, c.target, c.below, 5), c.expected)
            << "target " << c.target << (c.below ? " below" : " above");
    }
}

TEST(TableDrops, DraggingRowsMovesThemAsABlockInOrderAndOntoItselfChangesNothing) {
    struct Case {
        QList<int> selected;
        int target;
        bool below;
        QStringList expected;
    };
    // The block keeps the order of the table, not that of the selection: {4, 1} dropped above row
    // 0 puts A1 before A4.
    const Case cases[] = {
        {{0, 1}, 3, false, {"A2", "A0", "A1", "A3", "A4"}},
        {{0, 1}, 3, true, {"A2", "A3", "A0", "A1", "A4"}},
        {{1, 2}, 2, false, {"A0", "A1", "A2", "A3", "A4"}},
        {{2, 1}, 1, true, {"A0", "A1", "A2", "A3", "A4"}},
        {{4, 1}, 0, false, {"A1", "A4", "A0", "A2", "A3"}},
    };
    for (const Case& c : cases) {
        Table table(5);
        QSignalSpy dropped(&table.view, &TableView::itemDropped);
        table.selectRows(c.selected);
        table.dragSelectionTo(table.edgeOf(c.target, c.below));
        // A drop that leaves the order as it was is still announced, once.
        EXPECT_EQ(dropped.count(), 1);
        EXPECT_EQ(table.column(0), c.expected) << "target " << c.target;
        QStringList second = c.expected;
        second.replaceInStrings("A", "B");
        EXPECT_EQ(table.column(1), second) << "every column moves with its row";
        // Each item must know its new row as well as be found there.
        for (int r = 0; r < 5; ++r) EXPECT_EQ(table.view.item(r, 0)->row(), r);
    }
    // The moved rows stay selected and a second drag of them works the same way.
    Table table(5);
    table.selectRows({0, 1});
    table.dragSelectionTo(table.edgeOf(3, false));
    // The first drop gave A2, A0, A1, A3, A4 with rows 1 and 2 selected. Below row 4 there are
    // five rows before the gap, less two dragged, so the block lands at row 3.
    table.dragSelectionTo(table.edgeOf(4, true));
    EXPECT_EQ(table.column(), (QStringList{"A2", "A3", "A4", "A0", "A1"}));
    const QImage shot = table.view.grab().toImage();
    if (const char* dir = std::getenv("OMBRIX_TEST_SCREENSHOTS")) shot.save(QString(dir) + "/table-after-drops.png");
}

TEST(TableDrops, ARealMouseDragOfTwoRowsMovesThemTogether) {
    Table table(5);
    // Here the view is the source of its own drag, so the internal move that the synthetic drags
    // cannot use does work.
    table.view.setDragDropMode(QAbstractItemView::InternalMove);
    table.view.setDragEnabled(true);
    table.view.move(0, 0);
    table.view.activateWindow();
    // Without a window manager the view may never be reported active; the drag below does not need it.
    (void)QTest::qWaitForWindowActive(&table.view);
    table.selectRows({0, 1});
    const auto screen = [&](int row, bool below) { return table.view.viewport()->mapToGlobal(table.edgeOf(row, below)); };
    // The press lands on a row that is already selected, so that the drag carries both rows.
    // Positions are in screen co-ordinates, as dragPointer takes them.
    const QPoint from = table.view.viewport()->mapToGlobal(table.view.visualRect(table.view.tableModel()->index(1, 0)).center());
    const QPoint to = screen(3, true);
    // Real pointer input from outside the process, while the event loop runs the drag.
    std::atomic<bool> released = false;
    // The points are computed beforehand and copied, because widgets may be used only from the GUI
    // thread. The flag is shared by reference, so the thread must end before this scope does.
    std::thread pointer([from, to, &released] {
        dragPointer(from, to);
        released = true;
    });
    const QStringList moved{"A2", "A3", "A0", "A1", "A4"};
    // Waits for the button's release as well as for the new order, so that the test does not go on
    // in the middle of a drag. If the time runs out, the comparison below shows the order that was
    // reached.
    GuiApp::waitFor([&] { return released && table.column() == moved; });
    // Nothing between the start of the thread and this line may return early: destroying a thread
    // that has not been joined ends the whole program.
    pointer.join();
    GuiApp::settle();
    EXPECT_EQ(table.column(), moved);
    if (const char* dir = std::getenv("OMBRIX_TEST_SCREENSHOTS")) {
        table.view.grab().toImage().save(QString(dir) + "/table-after-mouse-drag.png");
    }
}

// The table's owner may delete or replace items while a drag is over the view (a script, a refresh of the rows):
// the drop moves only the dragged items that are still in the table.
TEST(TableDrops, ItemsDeletedDuringADragAreLeftOutOfTheDrop) {
    struct Case {
        const char* change;
        // Runs after the move event and before the drop, which is why this test sends the events
        // itself instead of calling dragSelectionTo.
        std::function<void(TableView&)> during;
        QStringList expected;
    };
    const Case cases[] = {
        {"one dragged row deleted",
         [](TableView& view) {
             // Row 0 stays as an empty row, and A1 is all that is left to move. Below row 3, rows
             // 0 to 3 lie before the gap, less the dragged row 1, so A1 lands at row 3.
             delete view.item(0, 0);
             delete view.item(0, 1);
         },
         {"-", "A2", "A3", "A1", "A4"}},
        {"every row rebuilt",
         [](TableView& view) {
             // All old items go before the first new one is made. A new item may then get the
             // address of a deleted one, and it must still not be taken for a dragged item.
             for (int r = 0; r < view.rowCount(); ++r) {
                 for (int c = 0; c < view.columnCount(); ++c) delete view.item(r, c);
             }
             for (int r = 0; r < view.rowCount(); ++r) {
                 for (int c = 0; c < view.columnCount(); ++c) {
                     auto* item = new TableItem;
                     item->setText(QString(QChar('R' + c)) + QString::number(r));
                     view.setItem(r, c, item);
                 }
             }
         },
         {"R0", "R1", "R2", "R3", "R4"}},
    };
    for (const Case& c : cases) {
        Table table(5);
        table.selectRows({0, 1});
        QMimeData* mime = table.view.tableModel()->mimeData(table.view.selectionModel()->selectedIndexes());
        const QPoint at = table.edgeOf(3, true);
        QWidget* viewport = table.view.viewport();
        QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        c.during(table.view);
        QDropEvent drop(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        delete mime;
        EXPECT_EQ(table.column(), c.expected) << c.change;
    }
}

TEST(TableDrops, ADropOnAnItemsMiddleIsIgnored) {
    Table table(5);
    QSignalSpy dropped(&table.view, &TableView::itemDropped);
    table.selectRows({0});
    const QRect rect = table.view.visualRect(table.view.tableModel()->index(3, 0));
    table.dragSelectionTo(rect.center());
    // The middle of a row names no gap between rows, so nothing moves and no drop is announced,
    // unlike a drop at the edge of a dragged row.
    EXPECT_EQ(dropped.count(), 0);
    EXPECT_EQ(table.column(), (QStringList{"A0", "A1", "A2", "A3", "A4"}));
}

TEST(TableMouse, PressBelowTheRowsClearsAndARightClickOnAnEmptyCellNamesNoItem) {
    Table table(2);
    table.selectRows({1});
    // Selecting rows sets no current index. Without this line the check below that the click
    // cleared it would prove nothing.
    table.view.setCurrentIndex(table.view.tableModel()->index(1, 0));
    // Two rows leave the lower part of the 300-pixel view empty, so a point 5 pixels above the
    // viewport's bottom hits no row.
    QTest::mouseClick(table.view.viewport(), Qt::LeftButton, {}, QPoint(20, table.view.viewport()->height() - 5));
    EXPECT_TRUE(table.view.selectionModel()->selectedIndexes().isEmpty());
    EXPECT_FALSE(table.view.currentIndex().isValid());

    delete table.view.item(0, 1);
    QSignalSpy right(&table.view, &TableView::itemRightClicked);
    const QRect cell = table.view.visualRect(table.view.tableModel()->index(0, 1));
    QTest::mouseClick(table.view.viewport(), Qt::RightButton, {}, cell.center());
    ASSERT_EQ(right.count(), 1);
    // The click on an empty cell is still announced, with a null item, so receivers of the signal
    // must allow for null.
    EXPECT_EQ(right.front().front().value<TableItem*>(), nullptr);
    QTest::mouseClick(table.view.viewport(), Qt::RightButton, {}, QPoint(20, table.view.viewport()->height() - 5));
    EXPECT_EQ(right.count(), 1) << "outside every row nothing is emitted";

    QSignalSpy deleted(&table.view, &TableView::deleteKeyPressed);
    // Backspace counts as the delete key. It goes to the view itself, whereas mouse events go to
    // the viewport.
    QTest::keyClick(&table.view, Qt::Key_Backspace);
    EXPECT_EQ(deleted.count(), 1);
}

}  // namespace
}  // namespace Ombrix::Test
