// The render statistics window and the error log window, filled as the viewer and the main window fill them.

#include <gmock/gmock.h>

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <functional>
#include <list>

#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/base/time/Timer.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dialogs/LogWindow.h"
#include "gui/dialogs/RenderStatsDialog.h"
#include "gui/widgets/LineEdit.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

NodeRenderStats timeStats(double seconds, int hits = 0, int renderedTiles = 0) {
    NodeRenderStats stats;
    stats.addTimeSpentRendering(seconds);
    for (int i = 0; i < hits; ++i) stats.addCacheAccessInfo(false, false);
    for (int i = 0; i < renderedTiles; ++i) stats.addRenderedRectangle(RectI(0, 0, 8, 8));
    return stats;
}

QStringList column(RenderStatsDialog* dialog, int c) {
    QStringList texts;
    for (int r = 0; r < dialog->view()->rowCount(); ++r) {
        TableItem* item = dialog->view()->item(r, c);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

/// Nodes with the labels given, a Grade for each label that starts with "Grade" and a Merge for the others, and the
/// window's render statistics, turned on.
struct StatsOfNodes {
    std::vector<NodePtr> nodes;
    RenderStatsDialog* dialog = nullptr;
};

StatsOfNodes statsOfNodes(GuiApp& app, std::initializer_list<const char*> labels) {
    StatsOfNodes made;
    const GuiAppInstancePtr instance = app.firstInstance();
    for (const char* label : labels) {
        CreateNodeArgs args(QString(label).startsWith("Grade") ? "kelvo.openfx.GradePlugin" : "kelvo.openfx.MergePlugin",
                            instance->getProject());
        const NodePtr node = instance->createNode(args);
        if (!node) return made;
        node->setLabel(label);
        made.nodes.push_back(node);
    }
    Gui* window = instance->getGui();
    window->setRenderStatsEnabled(true);
    made.dialog = window->getRenderStatsDialog();
    return made;
}

/// Runs `body` in a program of its own on the nodes that statsOfNodes makes for `labels` and the statistics dialog;
/// the program then ends well.
void withStatsOf(std::initializer_list<const char*> labels,
                 const std::function<void(const std::vector<NodePtr>& nodes, RenderStatsDialog* dialog)>& body) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const StatsOfNodes made = statsOfNodes(app, labels);
        ASSERT_EQ(made.nodes.size(), labels.size());
        ASSERT_NE(made.dialog, nullptr);
        body(made.nodes, made.dialog);
    });
    EXPECT_EQ(status, 0);
}

TEST(RenderStats, AccumulatesSortsByTimeAndNumbersAsNumbersAndFilters) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        CreateNodeArgs gradeArgs("kelvo.openfx.GradePlugin", instance->getProject());
        const NodePtr grade = instance->createNode(gradeArgs);
        CreateNodeArgs mergeArgs("kelvo.openfx.MergePlugin", instance->getProject());
        const NodePtr merge = instance->createNode(mergeArgs);
        ASSERT_TRUE(grade && merge);
        grade->setLabel("Grade1");
        merge->setLabel("Merge1");

        window->setRenderStatsEnabled(true);
        RenderStatsDialog* dialog = window->getRenderStatsDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        dialog->addStats(1, ViewIdx(0), 0.25, {{grade, timeStats(0.2, 10, 9)}, {merge, timeStats(0.4, 9, 10)}});
        dialog->addStats(2, ViewIdx(0), 0.5, {{grade, timeStats(0.3)}, {merge, timeStats(0.01)}});
        // Accumulated: Grade 0.5 s, Merge 0.41 s, largest first; the wall times add up.
        EXPECT_EQ(column(dialog, 0), QStringList({"Grade1", "Merge1"}));
        EXPECT_DOUBLE_EQ(dialog->view()->item(0, 2)->data(StatsTableModel::eRoleTime).toDouble(), 0.5);
        EXPECT_DOUBLE_EQ(dialog->view()->item(1, 2)->data(StatsTableModel::eRoleTime).toDouble(), 0.41);
        EXPECT_EQ(dialog->totalTimeText(), Timer::printAsTime(0.75, false));

        // Counts sort as numbers: 9 before 10.
        dialog->model()->sort(StatsTableModel::eColCacheHits, Qt::AscendingOrder);
        EXPECT_EQ(column(dialog, StatsTableModel::eColCacheHits), QStringList({"9", "10"}));
        dialog->model()->sort(StatsTableModel::eColRenderedTiles, Qt::AscendingOrder);
        EXPECT_EQ(column(dialog, 0), QStringList({"Grade1", "Merge1"}));
        dialog->advancedBox()->click();
        app.save(dialog->grab().toImage(), "render_stats");

        // Filters: plain text is contained case-sensitively, wildcards match the whole label in any case.
        const struct {
            const char* name;
            bool wildcards;
            bool gradeShown, mergeShown;
        } filters[] = {{"grade", false, false, false}, {"Grade", false, true, false}, {"grade*", true, true, false},
                       {"grade", true, false, false},  {"[", true, true, true},      {"", false, true, true}};
        for (const auto& f : filters) {
            if (dialog->wildcardsBox()->isChecked() != f.wildcards) dialog->wildcardsBox()->setChecked(f.wildcards);
            dialog->nameFilter()->selectAll();
            QTest::keyClick(dialog->nameFilter(), Qt::Key_Backspace);
            QTest::keyClicks(dialog->nameFilter(), f.name);
            // "[" is no pattern: the rows stay as the emptied field left them, every one shown.
            const int gradeRow = column(dialog, 0).indexOf("Grade1"), mergeRow = column(dialog, 0).indexOf("Merge1");
            EXPECT_EQ(!dialog->view()->isRowHidden(gradeRow, QModelIndex()), f.gradeShown) << f.name;
            EXPECT_EQ(!dialog->view()->isRowHidden(mergeRow, QModelIndex()), f.mergeShown) << f.name;
        }

        // Without accumulation only the last frame stays.
        dialog->accumulateBox()->setChecked(false);
        dialog->addStats(3, ViewIdx(0), 0.1, {{merge, timeStats(0.05)}});
        EXPECT_EQ(column(dialog, 0), QStringList({"Merge1"}));
        EXPECT_DOUBLE_EQ(dialog->view()->item(0, 2)->data(StatsTableModel::eRoleTime).toDouble(), 0.05);

        // Closing turns the statistics off, with the menu entry; the rows stay.
        dialog->close();
        EXPECT_FALSE(window->areRenderStatsEnabled());
        for (QAction* action : window->findChildren<QAction*>())
            if (action->objectName() == "enableRenderStats") {
                EXPECT_FALSE(action->isChecked());
            }
        EXPECT_EQ(dialog->view()->rowCount(), 1);
    });
    EXPECT_EQ(status, 0);
}

/// The statistics are those of the project's nodes: once it is closed, the next project's renders count alone.
TEST(RenderStats, ClosingTheProjectClearsItsStatistics) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        StatsOfNodes made = statsOfNodes(app, {"Grade1", "Merge1"});
        ASSERT_EQ(made.nodes.size(), 2u);
        ASSERT_NE(made.dialog, nullptr);
        made.dialog->addStats(1, ViewIdx(0), 0.25, {{made.nodes[0], timeStats(0.2)}, {made.nodes[1], timeStats(0.1)}});
        ASSERT_EQ(made.dialog->view()->rowCount(), 2);
        made.nodes.clear();
        Gui* window = app.firstInstance()->getGui();
        ASSERT_TRUE(window->abortProject(false, false, true));
        EXPECT_EQ(made.dialog->view()->rowCount(), 0);
        EXPECT_EQ(made.dialog->totalTimeText(), "0.0 sec");
        // The next project's first frame is counted from nothing.
        CreateNodeArgs args("kelvo.openfx.GradePlugin", app.firstInstance()->getProject());
        const NodePtr next = app.firstInstance()->createNode(args);
        ASSERT_NE(next, nullptr);
        made.dialog->addStats(1, ViewIdx(0), 0.5, {{next, timeStats(0.3)}});
        EXPECT_EQ(made.dialog->view()->rowCount(), 1);
        EXPECT_EQ(made.dialog->totalTimeText(), Timer::printAsTime(0.5, false));
    });
    EXPECT_EQ(status, 0);
}

TEST(RenderStats, AFilterKeepsHidingTheSameNodesThroughNewFramesSortsAndReset) {
    withStatsOf({"Grade1", "Merge1", "Grade2"}, [&](const std::vector<NodePtr>& nodes, RenderStatsDialog* dialog) {
        const auto shownLabels = [&] {
            QStringList shown;
            const QStringList labels = column(dialog, 0);
            for (int r = 0; r < labels.size(); ++r)
                if (!labels[r].isEmpty() && !dialog->view()->isRowHidden(r, QModelIndex())) shown << labels[r];
            shown.sort();
            return shown.join(' ').toStdString();
        };
        dialog->addStats(1, ViewIdx(0), 0.1,
                         {{nodes[0], timeStats(0.3)}, {nodes[1], timeStats(0.2)}, {nodes[2], timeStats(0.1)}});
        QTest::keyClicks(dialog->nameFilter(), "Grade");
        EXPECT_EQ(shownLabels(), "Grade1 Grade2");

        // The next frames put Merge1 first, then last: the rows move, and what the filter hides moves with them.
        dialog->addStats(2, ViewIdx(0), 0.1, {{nodes[1], timeStats(1.0)}});
        EXPECT_EQ(column(dialog, 0).value(0), "Merge1");
        EXPECT_EQ(shownLabels(), "Grade1 Grade2");
        dialog->addStats(3, ViewIdx(0), 0.1, {{nodes[2], timeStats(2.0)}, {nodes[0], timeStats(2.0)}});
        EXPECT_EQ(column(dialog, 0).value(2), "Merge1");
        EXPECT_EQ(shownLabels(), "Grade1 Grade2");
        // A sort asked for by a click on a header keeps the filter as well.
        QHeaderView* header = dialog->view()->header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
        EXPECT_EQ(header->sortIndicatorSection(), 0);
        EXPECT_EQ(shownLabels(), "Grade1 Grade2");

        // Without accumulation each frame starts again: the filter holds on the new rows too.
        dialog->accumulateBox()->setChecked(false);
        dialog->addStats(4, ViewIdx(0), 0.1, {{nodes[1], timeStats(0.5)}, {nodes[2], timeStats(0.1)}});
        EXPECT_EQ(shownLabels(), "Grade2");
        dialog->nameFilter()->clear();
        dialog->updateVisibleRows();
        EXPECT_EQ(shownLabels(), "Grade2 Merge1");
        // With accumulation, an empty frame adds its time but does not sort the rows again.
        dialog->accumulateBox()->setChecked(true);
        dialog->model()->sort(StatsTableModel::eColName, Qt::AscendingOrder);
        const QStringList byName = column(dialog, 0);
        dialog->addStats(6, ViewIdx(0), 0.25, {});
        EXPECT_EQ(column(dialog, 0), byName);
        EXPECT_EQ(dialog->totalTimeText(), Timer::printAsTime(0.35, false));

        // Reset keeps no node, no time and no row: an empty row left behind would show, and could be typed into.
        dialog->resetStats();
        EXPECT_EQ(dialog->totalTimeText(), "0.0 sec");
        EXPECT_EQ(shownLabels(), "");
        EXPECT_TRUE(dialog->model()->rowNodes().empty());
        EXPECT_EQ(dialog->view()->rowCount(), 0);
        // So does a frame that renders nothing, without accumulation.
        dialog->addStats(7, ViewIdx(0), 0.1, {{nodes[0], timeStats(0.1)}, {nodes[1], timeStats(0.2)}});
        dialog->accumulateBox()->setChecked(false);
        dialog->addStats(8, ViewIdx(0), 0.1, {});
        EXPECT_EQ(dialog->view()->rowCount(), 0);
    });
}

TEST(RenderStats, TheSelectedNodeStaysSelectedAsItsRowMovesWithEachFrame) {
    withStatsOf({"Grade1", "Grade2", "Grade3"}, [&](const std::vector<NodePtr>& nodes, RenderStatsDialog* dialog) {
        TableView* view = dialog->view();
        const auto selectedLabels = [&] {
            QStringList labels;
            for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
                const NodePtr node = dialog->model()->rowNodes().at(std::size_t(index.row())).lock();
                labels << (node ? QString::fromStdString(node->getLabel()) : QString());
            }
            return labels;
        };
        dialog->addStats(1, ViewIdx(0), 0.1,
                         {{nodes[0], timeStats(0.3)}, {nodes[1], timeStats(0.2)}, {nodes[2], timeStats(0.1)}});
        ASSERT_EQ(column(dialog, 0), QStringList({"Grade1", "Grade2", "Grade3"}));
        // The user picks Grade3, in the last row.
        const QRect cell = view->visualRect(view->tableModel()->index(2, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        ASSERT_EQ(selectedLabels(), QStringList({"Grade3"}));

        // Each frame sorts the rows again; the selection follows the node, not the row it was in.
        dialog->addStats(2, ViewIdx(0), 0.1, {{nodes[2], timeStats(1.0)}});
        EXPECT_EQ(column(dialog, 0), QStringList({"Grade3", "Grade1", "Grade2"}));
        EXPECT_EQ(selectedLabels(), QStringList({"Grade3"}));
        EXPECT_EQ(view->currentIndex().row(), 0);
        dialog->addStats(3, ViewIdx(0), 0.1, {{nodes[1], timeStats(2.0)}, {nodes[0], timeStats(1.5)}});
        EXPECT_EQ(column(dialog, 0), QStringList({"Grade2", "Grade1", "Grade3"}));
        EXPECT_EQ(selectedLabels(), QStringList({"Grade3"}));
        // So does a sort asked for by the user, and the cells of the row are the node's own.
        dialog->model()->sort(StatsTableModel::eColName, Qt::AscendingOrder);
        EXPECT_EQ(column(dialog, 0), QStringList({"Grade1", "Grade2", "Grade3"}));
        EXPECT_EQ(selectedLabels(), QStringList({"Grade3"}));
        EXPECT_DOUBLE_EQ(view->item(2, StatsTableModel::eColTimeSpent)->data(StatsTableModel::eRoleTime).toDouble(),
                         1.1);
        EXPECT_EQ(view->item(2, StatsTableModel::eColTimeSpent)->row(), 2);

        // Showing the last frame alone, the rows are made anew at each frame: the node stays selected in them, while
        // it has statistics to show.
        dialog->accumulateBox()->setChecked(false);
        dialog->addStats(4, ViewIdx(0), 0.1, {{nodes[2], timeStats(0.1)}, {nodes[0], timeStats(0.5)}});
        EXPECT_EQ(column(dialog, 0), QStringList({"Grade1", "Grade3"}));
        EXPECT_EQ(selectedLabels(), QStringList({"Grade3"}));
        EXPECT_EQ(view->currentIndex().row(), 1);
        dialog->addStats(5, ViewIdx(0), 0.1, {{nodes[1], timeStats(0.5)}});
        EXPECT_EQ(selectedLabels(), QStringList());
    });
}

// Each frame sorts the rows again, largest time first: rows of equal times keep their order, frame after frame and
// whichever way the user sorts, rather than trade places each time.
TEST(RenderStats, RowsOfEqualTimesKeepTheirOrderThroughEverySort) {
    withStatsOf({"Grade1", "Grade2", "Grade3"}, [&](const std::vector<NodePtr>& nodes, RenderStatsDialog* dialog) {
        dialog->addStats(1, ViewIdx(0), 0.1,
                         {{nodes[0], timeStats(0.5)}, {nodes[1], timeStats(0.2)}, {nodes[2], timeStats(0.2)}});
        const auto rows = [&] { return column(dialog, 0).join(' ').toStdString(); };
        const QStringList first = column(dialog, 0);
        ASSERT_EQ(first.at(0), "Grade1");
        for (int frame = 2; frame < 5; ++frame) {
            dialog->addStats(frame, ViewIdx(0), 0.1, {{nodes[0], timeStats(0.1)}});
            EXPECT_EQ(rows(), first.join(' ').toStdString()) << "frame " << frame;
        }
        dialog->model()->sort(StatsTableModel::eColTimeSpent, Qt::AscendingOrder);
        EXPECT_EQ(rows(), (first.mid(1) << "Grade1").join(' ').toStdString());
        dialog->model()->sort(StatsTableModel::eColTimeSpent, Qt::DescendingOrder);
        EXPECT_EQ(rows(), first.join(' ').toStdString());
    });
}

LogEntry entry(const QString& name, const QString& message, bool html, double r, double g, double b) {
    LogEntry e;
    e.context = name;
    e.date = QDateTime(QDate(2026, 1, 2), QTime(10, 11, 12, 345));
    e.message = message;
    e.isHtml = html;
    e.color.r = r;
    e.color.g = g;
    e.color.b = b;
    return e;
}

TEST(LogWindow, ShowsTimeNameInItsColourAndPlainMessagesAsTheyAreWritten) {
    LogEntry::LogEntryColor c;
    c.r = 0.5, c.g = 1.2, c.b = -0.1;
    EXPECT_EQ(logEntryColorName(c), "#80ff00");
    EXPECT_EQ(logEntryColorName(LogEntry::LogEntryColor()), "#000000");

    const QString text = formatLogEntries({entry("Read1 %2", "<b>bold</b>\nnext", false, 1, 0, 0),
                                           entry("Script", "<i>rich</i>", true, 0, 0, 0)});
    EXPECT_EQ(text, "[10:11:12.345] <font color=#ff0000><b>Read1 %2</b></font>: &lt;b&gt;bold&lt;/b&gt;<br />next"
                    "<br /><br />"
                    "[10:11:12.345] <font color=#000000><b>Script</b></font>: <i>rich</i>");
    EXPECT_EQ(formatLogEntries({entry("a&b", "x", false, 0, 0, 0)}),
              "[10:11:12.345] <font color=#000000><b>a&amp;b</b></font>: x");
}

// An HTML message whose markup nests deeper than any message needs shows as written, and the others keep their form;
// so do all of them when what they leave open adds up to that from one entry to the next.
TEST(LogWindow, HtmlMessagesNestedTooDeepShowAsWritten) {
    const QString deep = QStringLiteral("<b>").repeated(5000) + QStringLiteral("deep");
    const QString text =
        formatLogEntries({entry("Script", deep, true, 0, 0, 0), entry("Script", "<i>rich</i>", true, 0, 0, 0)});
    EXPECT_TRUE(text.contains(deep.toHtmlEscaped()));
    EXPECT_TRUE(text.endsWith(": <i>rich</i>")) << text.right(40).toStdString();

    const QString open = QStringLiteral("<font color=red>").repeated(200) + QStringLiteral("open");
    QTextDocument shown;
    shown.setHtml(formatLogEntries(std::list<LogEntry>(20, entry("Script", open, true, 0, 0, 0))));
    EXPECT_EQ(shown.toPlainText().count(open), 20);
}

TEST(LogWindow, ClearEmptiesTheApplicationsLogAndKeysHideTheWindow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        appPTR->writeToErrorLog_mt_safe("Blur1", QDateTime::currentDateTime(), "<b>not bold</b>", false);
        Gui* window = app.firstInstance()->getGui();
        window->showErrorLog();
        auto* log = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* l = qobject_cast<LogWindow*>(w)) return l;
            return static_cast<LogWindow*>(nullptr);
        }();
        ASSERT_NE(log, nullptr);
        ASSERT_TRUE(app.waitFor([&] { return log->isVisible(); }));
        EXPECT_THAT(log->browser()->toPlainText().toStdString(), testing::HasSubstr("Blur1: <b>not bold</b>"));
        // The first showing has room for a whole line of a message.
        const QFontMetrics metrics = log->browser()->fontMetrics();
        EXPECT_GE(log->browser()->viewport()->width(), metrics.averageCharWidth() * 80);
        EXPECT_GE(log->browser()->viewport()->height(), metrics.lineSpacing() * 12);
        app.save(log->grab().toImage(), "log_window");
        QTest::keyClick(log, Qt::Key_Escape);
        EXPECT_FALSE(log->isVisible());
        window->showErrorLog();
        QTest::mouseClick(log->clearButton(), Qt::LeftButton);
        EXPECT_TRUE(log->browser()->toPlainText().isEmpty());
        std::list<LogEntry> entries;
        appPTR->getErrorLog_mt_safe(&entries);
        EXPECT_TRUE(entries.empty());
        window->showErrorLog();
        EXPECT_TRUE(log->browser()->toPlainText().isEmpty());
    });
    EXPECT_EQ(status, 0);
}

TEST(LogWindow, ShowsTheNewestEntryOfALongLogAtEachShowing) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        std::list<LogEntry> entries;
        for (int i = 1; i <= 150; ++i)
            entries.push_back(entry(QString("Read%1").arg(i), "A line of text\nand another", false, 1, 0, 0));
        LogWindow log;
        const auto atEnd = [&] {
            const QScrollBar* bar = log.browser()->verticalScrollBar();
            return bar->maximum() > 0 && bar->value() == bar->maximum();
        };
        // The first showing, as the main window does it: the log, then the window.
        log.displayLog(entries);
        log.show();
        ASSERT_TRUE(app.waitFor([&] { return log.isVisible(); }));
        app.waitFor(atEnd);
        app.settle();
        EXPECT_TRUE(atEnd());
        // Scrolled up, then shown again with one more entry while open.
        log.browser()->verticalScrollBar()->setValue(0);
        entries.push_back(entry("Last", "the newest", false, 0, 0, 1));
        log.displayLog(entries);
        app.waitFor(atEnd);
        app.settle();
        EXPECT_TRUE(atEnd());
        // Hidden, then shown again with more.
        log.hide();
        log.browser()->verticalScrollBar()->setValue(0);
        for (int i = 0; i < 20; ++i) entries.push_back(entry("More", "text", false, 0, 0, 1));
        log.displayLog(entries);
        log.show();
        app.waitFor(atEnd);
        app.settle();
        EXPECT_TRUE(atEnd());
    });
    EXPECT_EQ(status, 0);
}

TEST(LogWindowModal, OpensOnTheEndOfALongLog) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        QString text;
        for (int line = 1; line <= 200; ++line) text += QString("Message received: -r%1-p0.5\n").arg(line);
        text += "The render process exited with code 3.\n";
        LogWindowModal log(text);
        log.show();
        ASSERT_TRUE(app.waitFor([&] { return log.isVisible(); }));
        QApplication::processEvents();
        const QScrollBar* bar = log.browser()->verticalScrollBar();
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_GE(bar->value(), bar->maximum() - log.browser()->fontMetrics().lineSpacing());
        EXPECT_TRUE(log.browser()->viewport()->rect().contains(log.browser()->cursorRect()));
        EXPECT_EQ(log.browser()->toPlainText(), text);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
