/*
 * Checks how a panel arranges its header, page tabs, shared rows, label cells and groups, and what
 * becomes of its undo steps when rows are rebuilt. The tests set up the holder's parameters, build
 * the panel and then mostly change the parameters themselves, reading the outcome from the
 * widgets. Removed widgets go through Qt's deferred deletes, so a test sends those events before
 * it checks that something is gone, and keeps guarded pointers across that step. Visibility is
 * asked relative to the panel where hiding inside the panel is what counts, and on screen
 * elsewhere.
 */
#include <QGridLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTranslator>
#include <QWheelEvent>

#include "gui/knobs/KnobGuiGroup.h"
#include "gui/knobs/TabGroup.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SmallWidgets.h"
#include "tests/gui/panel/PanelFixture.h"

namespace Ombrix::Test {
namespace {

using HB = DockablePanel::HeaderButton;

class PanelLayout : public PanelFixture {};

/// The label of `panel` that reads `text`, or nullptr.
QLabel* labelOf(DockablePanel* panel, const QString& text) {
    // The text must match exactly and the first match wins, so labels looked up in one test have
    // to differ, and a renamed parameter is found by its new label.
    for (auto* label : panel->findChildren<KnobClickableLabel*>())
        if (label->text() == text) return label;
    return nullptr;
}

/// The header's widgets from left to right, by what they are.
QStringList headerOrder(DockablePanel* panel) {
    // Widgets are recognised by identity through getHeaderButton, not by icon or tool tip, so the
    // order found does not depend on how the buttons look.
    const std::pair<HB, const char*> names[] = {{HB::Center, "centre"},   {HB::Undo, "undo"},
                                                {HB::Redo, "redo"},       {HB::RestoreDefaults, "defaults"},
                                                {HB::Help, "help"},       {HB::HideUnmodified, "hide"},
                                                {HB::Minimize, "minimise"}, {HB::Float, "float"},
                                                {HB::Close, "close"}};
    QLayout* layout = panel->getHeaderWidget()->layout();
    QStringList order;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* w = layout->itemAt(i)->widget();
        // A layout item without a widget, such as a spacer, reads as a bar.
        if (!w) {
            order << "|";
            continue;
        }
        // Where the name is a plain label, getNameLineEdit gives nullptr. As w is not null here,
        // the first comparison fails and the cast to Label recognises the name instead.
        if (w == panel->getNameLineEdit() || qobject_cast<Label*>(w)) {
            order << "name";
            continue;
        }
        // A widget that matches no entry adds nothing to the list, so an extra widget in the
        // header would go unnoticed by a comparison of the order.
        for (const auto& [which, name] : names)
            if (panel->getHeaderButton(which) == w) order << name;
    }
    return order;
}

TEST_F(PanelLayout, TheHeaderHoldsItsButtonsInOrderForEachMode) {
    add<KnobDouble>("size");
    DockablePanel* p = makePanel(DockablePanel::eHeaderModeNameLabel);
    // A holder that is not an effect: no centre, help or hide-unchanged buttons, and a read-only name.
    EXPECT_EQ(headerOrder(p), QStringList({"name", "|", "undo", "redo", "defaults", "|", "minimise", "float", "close"}));
    EXPECT_EQ(p->getNameLineEdit(), nullptr);
    EXPECT_EQ(p->getPanelName(), "Blur1");
    const QSize button(scaledX(22), scaledY(22));
    EXPECT_EQ(p->getHeaderButton(HB::Undo)->size(), button);
    // Nothing has been pushed yet, so there is nothing to undo or redo.
    EXPECT_FALSE(p->getHeaderButton(HB::Undo)->isEnabled());
    EXPECT_FALSE(p->getHeaderButton(HB::Redo)->isEnabled());
    screenshot("panel_header");

    // A subclass adds its own buttons and widgets to the header.
    Button* own = p->insertHeaderButton(1);
    ASSERT_TRUE(own);
    auto* extra = new QWidget(p);
    p->appendHeaderWidget(extra);
    QLayout* header = p->getHeaderWidget()->layout();
    // The name stays at 0, and the new button takes index 1, ahead of the spacer that stood there.
    EXPECT_EQ(header->itemAt(1)->widget(), own);
    EXPECT_EQ(header->itemAt(header->count() - 1)->widget(), extra);
    // The button comes bare, and its icon is left to the caller.
    EXPECT_TRUE(own->icon().isNull());

    // This replaces the first panel, so p, own and extra must not be used from here on.
    DockablePanel* hidden = makePanel(DockablePanel::eHeaderModeHidden);
    EXPECT_EQ(hidden->getHeaderWidget(), nullptr);
    // The panel is the parent of both new widgets, so it deletes them although no layout takes
    // them.
    hidden->insertHeaderWidget(0, new QWidget(hidden));  // nothing to insert into
    hidden->appendHeaderWidget(new QWidget(hidden));
    EXPECT_EQ(hidden->insertHeaderButton(0), nullptr);
    EXPECT_EQ(hidden->getHeaderButton(HB::Undo), nullptr);
}

TEST_F(PanelLayout, PagesAreTabsInParameterOrderAndRowsShareWhenAsked) {
    // The empty page stands between the other two. If it got a tab, Second would move from index 1
    // to 2, so both the count and the tab texts would show it.
    auto first = KnobFactory::createKnob<KnobPage>(&holder, "First", 1, true);
    auto empty = KnobFactory::createKnob<KnobPage>(&holder, "Empty", 1, true);
    auto second = KnobFactory::createKnob<KnobPage>(&holder, "Second", 1, true);
    auto x = add<KnobDouble>("x");
    auto y = add<KnobDouble>("y");
    auto z = add<KnobDouble>("z");
    // Three dimensions still make one row, so Second has one row where First has two. The height
    // checks below rest on that difference.
    auto far = add<KnobDouble>("far", 3);
    x->setAddNewLine(false);  // y continues x's row
    first->addKnob(x);
    first->addKnob(y);
    first->addKnob(z);
    second->addKnob(far);
    // A page's help comes from its plug-in or its project: its tab's tool tip shows it without naming a file to read.
    second->setHintToolTip("<b>Far</b> <img src='/tmp/page-help.png'> away");
    DockablePanel* p = makePanel();

    QTabWidget* tabs = p->getTabWidget();
    ASSERT_EQ(tabs->count(), 2) << "a page without parameters gets no tab";
    EXPECT_EQ(tabs->tabText(0), "First");
    EXPECT_EQ(tabs->tabText(1), "Second");
    // A page whose label is taken away keeps a tab to see and click, named by its script name.
    second->setName("second");
    second->setLabel("");
    EXPECT_EQ(tabs->tabText(1), "second");
    // An ampersand shows as itself, not as the mark of a shortcut letter.
    second->setLabel("Near & Far");
    // Qt takes a single ampersand in a tab's text as a shortcut mark and draws a doubled one as
    // one character. The tab's text therefore differs from the page's label, and tabText returns
    // the doubled form.
    EXPECT_EQ(tabs->tabText(1), "Near && Far");
    second->setLabel("Second");
    // The words on both sides of the picture must survive, so dropping the whole help text would
    // fail here as well as keeping the path.
    const QString help = tabs->widget(1)->toolTip();
    EXPECT_TRUE(help.contains("Far") && help.contains("away")) << qPrintable(help);
    EXPECT_FALSE(help.contains("page-help.png")) << qPrintable(help);

    NumberKnobGui* xGui = numberGui(x);
    NumberKnobGui* yGui = numberGui(y);
    ASSERT_TRUE(xGui && yGui);
    EXPECT_EQ(yGui->fields[0]->parentWidget(), xGui->getFieldContainer()) << "y's field is on x's row";
    // x and y share grid row 0, so z comes at 1. Counting parameters instead of rows would put it
    // at 2.
    EXPECT_EQ(xGui->getActualIndexInLayout(), 0);
    EXPECT_EQ(numberGui(z)->getActualIndexInLayout(), 1);

    // One filler, in the last row, across both columns.
    QWidget* firstPage = tabs->widget(0);
    // The page may be wrapped in a scroll area, and the grid then belongs to the widget inside it.
    if (auto* scroller = qobject_cast<QScrollArea*>(firstPage)) firstPage = scroller->widget();
    auto* grid = qobject_cast<QGridLayout*>(firstPage->layout());
    ASSERT_TRUE(grid);
    // The whole grid is searched, so a filler left behind in an earlier row fails the row check as
    // well as the count.
    int fillers = 0;
    for (int i = 0; i < grid->count(); ++i) {
        QWidget* w = grid->itemAt(i)->widget();
        if (!w || w->objectName() != "emptyWidget") continue;
        ++fillers;
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(row, grid->rowCount() - 1);
        EXPECT_EQ(columnSpan, 2);
    }
    EXPECT_EQ(fillers, 1);
    screenshot("panel_pages");

    // The height follows the page shown, not the tallest one.
    const int chrome = tabs->sizeHint().height() - tabs->widget(0)->sizeHint().height();
    // The chrome is what the tab widget adds around its page, measured while page 0 shows. If that
    // page wants 100 pixels and the whole widget 130, the chrome is 30, and switching to a page
    // that wants 70 must bring the whole down to 100. The lower bound makes sure that the tab bar
    // is counted in.
    EXPECT_GE(chrome, 20);
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->sizeHint().height(), tabs->widget(1)->sizeHint().height() + chrome);
    EXPECT_LT(tabs->widget(1)->sizeHint().height(), tabs->widget(0)->sizeHint().height());

    // The wheel over the tab bar scrolls nothing and switches nothing.
    QTabBar* bar = tabs->tabBar();
    const QPointF centre = QRectF(bar->rect()).center();
    // A turn of +120 is one notch, which on a plain QTabBar picks the tab to the left. Tab 1 is
    // current, so there is a tab 0 to switch to and the check can fail.
    QWheelEvent wheel(centre, bar->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(bar, &wheel);
    EXPECT_EQ(tabs->currentIndex(), 1);
}

// Follows one secret page through the ways its tab can be made again: a refresh, a rebuild of the
// user parameters and a new panel. The flag lives in the parameter, so every rebuild has to read
// it afresh.
TEST_F(PanelLayout, ASecretPageHidesItsTabUntilItShowsAgain) {
    auto first = KnobFactory::createKnob<KnobPage>(&holder, "First", 1, true);
    auto second = KnobFactory::createKnob<KnobPage>(&holder, "Second", 1, true);
    first->addKnob(add<KnobDouble>("x"));
    second->addKnob(add<KnobDouble>("y"));
    DockablePanel* p = makePanel();
    QTabWidget* tabs = p->getTabWidget();
    ASSERT_EQ(tabs->count(), 2);

    // The tab is made invisible rather than removed. The count stays at 2 and index 1 still means
    // the second page, which lets the checks below use fixed indices.
    second->setSecret(true);
    EXPECT_FALSE(tabs->isTabVisible(1)) << "the tab itself goes, not only its page";
    EXPECT_TRUE(tabs->isTabVisible(0));
    second->setSecret(false);
    EXPECT_TRUE(tabs->isTabVisible(1));

    // A rebuild of the tabs keeps a secret page's tab hidden, and a page secret from the start never shows one.
    second->setSecret(true);
    p->refreshGuiForKnobsChanges(true);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_FALSE(tabs->isTabVisible(1)) << "after a rebuild";
    EXPECT_TRUE(tabs->isTabVisible(0));
    p->recreateUserKnobs(true);
    EXPECT_FALSE(tabs->isTabVisible(1)) << "after the user parameters are rebuilt";
    // The new panel replaces the one p points to, so the check goes through the fixture's member.
    makePanel();
    EXPECT_FALSE(panel->getTabWidget()->isTabVisible(1)) << "in a new panel";
}

// A page's label is shown as written: an ampersand in it is a character, not the mark of a key that picks the tab.
TEST_F(PanelLayout, AnAmpersandInAPageLabelShowsOnItsTab) {
    auto marked = KnobFactory::createKnob<KnobPage>(&holder, "W&W", 1, true);
    auto plain = KnobFactory::createKnob<KnobPage>(&holder, "WW", 1, true);
    marked->addKnob(add<KnobDouble>("x"));
    plain->addKnob(add<KnobDouble>("y"));
    DockablePanel* p = makePanel();
    QTabBar* bar = p->getTabWidget()->tabBar();
    ASSERT_EQ(bar->count(), 2);
    // Events run first so that the tab bar has laid itself out for the current labels before it is
    // measured.
    const auto width = [&](int tab) { QApplication::processEvents();
        return bar->tabRect(tab).width(); };
    // The labels differ by the ampersand alone. Taken as a shortcut mark it would not be drawn,
    // both tabs would be equally wide and the difference would be 0.
    EXPECT_GE(width(0) - width(1), bar->fontMetrics().horizontalAdvance('&')) << "the ampersand takes its room";
    // The same once the label changes.
    plain->setLabel("V&V");
    // The two pages swap roles, so the difference is now taken the other way round.
    marked->setLabel("VV");
    EXPECT_GE(width(1) - width(0), bar->fontMetrics().horizontalAdvance('&'));
}

// A file's buttons belong to its field: on a row that it shares, hiding the file or taking it away leaves none of
// them beside the other parameter.
TEST_F(PanelLayout, AFilesButtonsGoWithItsFieldOnASharedRow) {
    // The file comes first in each pair, so it opens the row and the number joins it. Both kinds
    // of file parameter have two buttons.
    const std::vector<std::pair<KnobIPtr, KnobIPtr>> rows = {{add<KnobFile>("plate"), add<KnobDouble>("x")},
                                                             {add<KnobOutputFile>("render"), add<KnobDouble>("y")}};
    for (const auto& [file, other] : rows) file->setAddNewLine(false);  // the number continues the file's row
    DockablePanel* p = makePanel();
    for (const auto& [file, other] : rows) {
        SCOPED_TRACE(file->getName());
        const KnobGuiPtr fileGui = p->getKnobGui(file);
        ASSERT_TRUE(fileGui && numberGui(other));
        QPointer<QWidget> row = numberGui(other)->getFieldContainer();
        ASSERT_TRUE(row);
        const auto shownButtons = [&] {
            // Visibility relative to the panel counts what the rows themselves hide. A button that
            // is hidden, or whose container is, does not count.
            int shown = 0;
            for (Button* button : row->findChildren<Button*>()) shown += button->isVisibleTo(p) ? 1 : 0;
            return shown;
        };
        EXPECT_EQ(shownButtons(), 2) << "browse, and reload or rewrite";
        // The row's container has to stay for the number, so the buttons must be hidden one by one
        // instead of vanishing with the row.
        std::dynamic_pointer_cast<KnobI>(file)->setSecret(true);
        EXPECT_TRUE(row->isVisibleTo(p)) << "the number still shows";
        EXPECT_EQ(shownButtons(), 0);
        std::dynamic_pointer_cast<KnobI>(file)->setSecret(false);
        EXPECT_EQ(shownButtons(), 2);
        fileGui->removeGui();
        // Outside a running event loop, processEvents leaves deferred deletes waiting. Sending
        // them by type makes the removal complete, so that the search below does not find buttons
        // that are about to go.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->findChildren<Button*>().isEmpty());
    }
}

// A text shown as a label beside its icon goes with its parameter from a row that it shares.
TEST_F(PanelLayout, ALabelsTextGoesWithItsParameterFromASharedRow) {
    const auto note = add<KnobString>("note");
    note->setAsLabel();
    note->setIconLabel("note.png");
    note->setValue("take two");
    // The number added next continues the note's row, so the note is the first parameter there and
    // the row must outlast it.
    note->setAddNewLine(false);
    const auto x = add<KnobDouble>("x");
    DockablePanel* p = makePanel();
    ASSERT_TRUE(numberGui(x));
    QPointer<QWidget> row = numberGui(x)->getFieldContainer();
    ASSERT_TRUE(row);
    const auto valueLabels = [&] {
        int count = 0;
        // Looks for the value inside the label's text, so markup around it does not matter. The
        // count of 1 before the removal shows that the search works, which gives the later 0 its
        // meaning.
        for (QLabel* label : row->findChildren<QLabel*>()) count += label->text().contains("take two") ? 1 : 0;
        return count;
    };
    ASSERT_EQ(valueLabels(), 1);
    p->getKnobGui(note)->removeGui();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(row);
    EXPECT_EQ(valueLabels(), 0);
}

TEST_F(PanelLayout, ARowSharedByTwoParametersGoesOnlyWithBoth) {
    auto x = add<KnobDouble>("x");
    auto y = add<KnobDouble>("y");
    x->setAddNewLine(false);  // y continues x's row
    DockablePanel* p = makePanel();
    NumberKnobGui* xGui = numberGui(x);
    NumberKnobGui* yGui = numberGui(y);
    ASSERT_TRUE(xGui && yGui);
    QPointer<QWidget> row = xGui->getFieldContainer();
    ASSERT_TRUE(row);
    // The row shows as long as one of its parameters does. With y hidden it stays for x, with both
    // hidden it goes, and with y alone shown again it returns without x's field.
    y->setSecret(true);
    EXPECT_TRUE(row->isVisibleTo(p)) << "x still shows";
    EXPECT_FALSE(yGui->fields[0]->isVisibleTo(p));
    x->setSecret(true);
    EXPECT_FALSE(row->isVisibleTo(p));
    y->setSecret(false);
    EXPECT_TRUE(row->isVisibleTo(p));
    EXPECT_FALSE(xGui->fields[0]->isVisibleTo(p));
    EXPECT_TRUE(yGui->fields[0]->isVisibleTo(p));

    // The second leaving the row takes its own widgets only; the first no longer counts it on its row.
    x->setSecret(false);
    // The count leaves out the parameter that is asked: it is 1 while x and y share the row and 0
    // once y has left.
    ASSERT_EQ(xGui->getKnobsCountOnSameLine(), 1);
    yGui->removeGui();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row) << "the row stays for x";
    EXPECT_EQ(xGui->getKnobsCountOnSameLine(), 0);
    EXPECT_TRUE(xGui->fields[0] && xGui->fields[0]->isVisibleTo(p));
}

// The first parameter of a shared row leaving it hands its label cell to the next one, whose label moves there; the
// cell then goes with that parameter, and no empty cell stays before the row.
TEST_F(PanelLayout, TheFirstParameterLeavingASharedRowHandsItsLabelCellToTheNext) {
    auto x = add<KnobDouble>("x");
    auto y = add<KnobDouble>("y");
    x->setAddNewLine(false);  // y continues x's row
    DockablePanel* p = makePanel();
    ASSERT_TRUE(labelOf(p, "x") && labelOf(p, "y"));
    // The label cell and the field container are separate widgets. x's label sits in the cell from
    // the start, and y's label comes there when x leaves, so both are followed by guarded
    // pointers.
    QPointer<QWidget> cell = labelOf(p, "x")->parentWidget();
    QPointer<QWidget> row = numberGui(y)->getFieldContainer();
    ASSERT_TRUE(cell && row && cell != row);

    // The row outlives its first parameter, so what x owned as the opener of the row has to pass
    // to y instead of being deleted with x.
    p->getKnobGui(x)->removeGui();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(cell) << "the cell stays for y";
    EXPECT_EQ(labelOf(p, "x"), nullptr);
    ASSERT_TRUE(labelOf(p, "y"));
    EXPECT_EQ(labelOf(p, "y")->parentWidget(), cell.data());
    EXPECT_TRUE(labelOf(p, "y")->isVisibleTo(p));
    // The cell now follows y's visibility. If it were still tied to x, it would stay on screen as
    // an empty gap before a hidden row.
    y->setSecret(true);
    EXPECT_FALSE(cell->isVisibleTo(p));
    y->setSecret(false);
    EXPECT_TRUE(cell->isVisibleTo(p));
    EXPECT_TRUE(labelOf(p, "y")->isVisibleTo(p));

    p->getKnobGui(y)->removeGui();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(cell) << "the row's label cell goes with its last parameter";
    EXPECT_FALSE(row);
}

// A label left empty stays hidden on its shared row: when the row is hidden and shown again, and when the label moves
// into the label cell that the row's first parameter leaves.
TEST_F(PanelLayout, AnEmptyLabelOnASharedRowStaysHidden) {
    auto x = add<KnobDouble>("x");
    auto y = add<KnobDouble>("y");
    x->setAddNewLine(false);  // y continues x's row
    DockablePanel* p = makePanel();
    // Held by pointer because a search for "y" finds nothing once the label is emptied.
    QPointer<QLabel> label = labelOf(p, "y");
    ASSERT_TRUE(label);
    y->setLabel("");
    QApplication::processEvents();
    EXPECT_FALSE(label->isVisibleTo(p));
    // Showing a parameter again must not simply show its label: the label's own reason to stay
    // hidden, its empty text, still holds.
    y->setSecret(true);
    y->setSecret(false);
    EXPECT_FALSE(label->isVisibleTo(p)) << "shown again";

    // With x gone, y's label is moved to another parent. That must not make the empty label
    // visible, nor delete it.
    p->getKnobGui(x)->removeGui();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->isVisibleTo(p)) << "moved into the label cell";
    // A text brings the label back, so it was hidden for being empty and still works after the
    // move.
    y->setLabel("y");
    QApplication::processEvents();
    EXPECT_TRUE(label->isVisibleTo(p));
}

TEST_F(PanelLayout, ARowsWarningIndicatorComesWithItsFirstWarningBeforeItsLabel) {
    auto x = add<KnobDouble>("x");
    auto y = add<KnobDouble>("y");
    x->setAddNewLine(false);  // y continues x's row
    DockablePanel* p = makePanel();
    // The widget laid out just before a label in its row.
    const auto before = [](QLabel* label) -> QLabel* {
        // Gives nullptr when the label is not in its parent's layout, stands first there, or
        // follows something that is not a QLabel.
        QLayout* layout = label->parentWidget()->layout();
        const int at = layout ? layout->indexOf(label) : -1;
        return at > 0 ? qobject_cast<QLabel*>(layout->itemAt(at - 1)->widget()) : nullptr;
    };
    // Taken before the first warning, so the later comparison counts exactly the widgets that
    // warnings add.
    const int widgets = p->findChildren<QWidget*>().size();
    for (const auto& [knob, name] : {std::pair<KnobIPtr, QString>{x, "x"}, {y, "y"}}) {
        QLabel* label = labelOf(p, name);
        ASSERT_TRUE(label) << qPrintable(name);
        EXPECT_EQ(before(label), nullptr) << qPrintable(name) << ": a row without warnings has no indicator";
        const KnobGuiPtr gui = p->getKnobGui(knob);
        gui->setWarningValue(KnobGui::eKnobWarningBadExpression, "No such name");
        QLabel* indicator = before(label);
        ASSERT_TRUE(indicator) << qPrintable(name);
        EXPECT_TRUE(indicator->isVisibleTo(p));
        EXPECT_FALSE(indicator->pixmap(Qt::ReturnByValue).isNull());
        EXPECT_TRUE(indicator->toolTip().contains("No such name")) << qPrintable(indicator->toolTip());
        // An empty message takes this kind of warning away. The indicator is hidden but kept in
        // the layout, so the next kind of warning finds the same widget.
        gui->setWarningValue(KnobGui::eKnobWarningBadExpression, "");
        EXPECT_FALSE(indicator->isVisibleTo(p));
        gui->setWarningValue(KnobGui::eKnobWarningDamagedValue, "Cannot be read");
        EXPECT_EQ(before(label), indicator) << qPrintable(name) << ": one indicator for every warning";
        EXPECT_TRUE(indicator->isVisibleTo(p));
    }
    // Four warnings were set, two for each parameter, yet two widgets were added: the first
    // warning makes a parameter's indicator and the second reuses it.
    EXPECT_EQ(p->findChildren<QWidget*>().size(), widgets + 2);

    // Hidden, a parameter that continues a row hides its warning with its label; shown again, both come back.
    y->setSecret(true);
    ASSERT_TRUE(before(labelOf(p, "y")));
    // The two indicators are in one row but belong to different parameters, so hiding y must leave
    // x's on screen.
    EXPECT_FALSE(before(labelOf(p, "y"))->isVisibleTo(p));
    EXPECT_TRUE(before(labelOf(p, "x"))->isVisibleTo(p));
    y->setLabel("Why");
    ASSERT_TRUE(labelOf(p, "Why"));
    EXPECT_FALSE(labelOf(p, "Why")->isVisibleTo(p)) << "a new label of a hidden parameter stays hidden";
    y->setSecret(false);
    EXPECT_TRUE(labelOf(p, "Why")->isVisibleTo(p));
    EXPECT_TRUE(before(labelOf(p, "Why"))->isVisibleTo(p));
    // Puts the old label back, since the lookups below search for "y".
    y->setLabel("y");

    // Taken off the row it shares, a parameter takes its indicator with its label; the other keeps its own.
    const QPointer<QLabel> yIndicator = before(labelOf(p, "y"));
    ASSERT_TRUE(yIndicator);
    p->deleteKnobGui(y);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deleting the indicator and merely hiding it both pass, as the row itself stays for x.
    EXPECT_FALSE(yIndicator && yIndicator->isVisibleTo(p)) << "no warning of a parameter that left the row";
    ASSERT_TRUE(labelOf(p, "x"));
    ASSERT_TRUE(before(labelOf(p, "x")));
    EXPECT_TRUE(before(labelOf(p, "x"))->isVisibleTo(p));
}

/// A command whose redo clears the stack it is pushed onto, as a rebuild of the panel does.
class ClearingCommand : public QUndoCommand {
public:
    explicit ClearingCommand(KnobGuiContainerHelper* container) : _container(container) {}
    // QUndoStack runs a command's redo before it stores the command. A clear carried out on the
    // spot would come too early to remove this one, and it would be left on the stack alone.
    void redo() override { _container->clearUndoRedoStack(); }

private:
    KnobGuiContainerHelper* _container;
};

TEST_F(PanelLayout, ACommandThatClearsTheStackIsNotLeftToUndoOnceTheEventLoopTurns) {
    auto x = add<KnobDouble>("x");
    DockablePanel* p = makePanel();
    QUndoStack* stack = p->getUndoStack().get();
    p->pushUndoCommand(new SetNumberCommand(x, 0, 2.));
    // Two commands are on their way here, the number and the clear. The count is checked after a
    // turn of the event loop, since the clear cannot be complete while its own redo still runs.
    p->pushUndoCommand(new ClearingCommand(p));
    QApplication::processEvents();
    EXPECT_EQ(stack->count(), 0) << "nothing pushed before the clear stays undoable, nor the command itself";

    // Without a clear, a later turn of the event loop leaves the pushed command.
    p->pushUndoCommand(new SetNumberCommand(x, 0, 3.));
    QApplication::processEvents();
    EXPECT_EQ(stack->count(), 1);
    // Clearing a stack drops its steps without undoing them, so x still held 2 when the last
    // command was built. That command has old 2 and new 3, and undoing it gives 2, not the value
    // from before the first push.
    stack->undo();
    EXPECT_EQ(x->getValue(), 2.);
}

/// A command whose undo and redo rebuild the rows, as a change of a reader's file name does; it notes whether it was
/// deleted while it ran.
class RebuildingCommand : public QUndoCommand {
public:
    RebuildingCommand(KnobGuiContainerHelper* container, std::shared_ptr<bool> deletedWhileRunning)
        : _container(container), _deletedWhileRunning(std::move(deletedWhileRunning)) {}
    // Tells run, through the shared flag, that the command is gone.
    ~RebuildingCommand() override { *_alive = false; }
    void undo() override { run(); }
    void redo() override {
        // The first redo comes from the push and only notes that it happened. Later ones, which
        // follow an undo, rebuild the rows.
        if (std::exchange(_pushed, true)) run();
    }

private:
    void run() {
        // Copies are taken before the clear because it could delete this command, and its members
        // with it. The local pointers stay valid then, and the destructor's write to the shared
        // flag can still be read through them.
        const std::shared_ptr<bool> alive = _alive;
        const std::shared_ptr<bool> deleted = _deletedWhileRunning;
        _container->clearUndoRedoStack();
        if (!*alive) *deleted = true;
    }
    KnobGuiContainerHelper* _container;
    std::shared_ptr<bool> _deletedWhileRunning;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    bool _pushed = false;
};

TEST_F(PanelLayout, AStepThatRebuildsTheRowsWhenUndoneOrRedoneOutlivesItsRunAndThenGoes) {
    auto x = add<KnobDouble>("x");
    DockablePanel* p = makePanel();
    QUndoStack* stack = p->getUndoStack().get();
    // Both rounds use the same panel. The first leaves the stack empty after its turn of the event
    // loop, so the second starts from the same state, except that x already holds 2.
    for (const bool undo : {true, false}) {
        SCOPED_TRACE(undo ? "undo" : "redo");
        auto deleted = std::make_shared<bool>(false);
        p->pushUndoCommand(new SetNumberCommand(x, 0, 2.));
        p->pushUndoCommand(new RebuildingCommand(p, deleted));
        if (undo) {
            stack->undo();
        } else {
            // This undo already asks for a clear. The clear has to wait for the event loop,
            // otherwise the step would be gone and the redo on the next line would have nothing to
            // run.
            stack->undo();
            stack->redo();
        }
        // The flag is read while the clear is still pending, so it speaks for the run itself. The
        // command may be deleted later, when events are processed.
        EXPECT_FALSE(*deleted);
        EXPECT_EQ(p->getLastUndoCommand(), nullptr) << "the steps to be cleared are not offered for merging";
        QApplication::processEvents();
        EXPECT_EQ(stack->count(), 0);
        EXPECT_EQ(p->getLastUndoCommand(), nullptr);
    }
}

// The page's first parameter is refused a widget through the panel's name list. Its row flag asks
// the next one to continue a row that was never made, so that one has to open row 0 itself.
TEST_F(PanelLayout, AParameterAfterOneWithoutWidgetStartsItsOwnRow) {
    auto page = KnobFactory::createKnob<KnobPage>(&holder, "Controls", 1, true);
    auto hidden = add<KnobDouble>("hidden");
    auto next = add<KnobDouble>("next");
    hidden->setAddNewLine(false);  // next would continue hidden's row, which does not exist
    page->addKnob(hidden);
    page->addKnob(next);
    DockablePanel* p = makePanel(DockablePanel::eHeaderModeFull, nullptr, nullptr, {"hidden"});
    EXPECT_FALSE(p->getKnobGui(hidden));
    ASSERT_TRUE(numberGui(next));
    EXPECT_TRUE(numberGui(next)->getFieldContainer()->isVisible());
    EXPECT_EQ(numberGui(next)->getActualIndexInLayout(), 0);
}

/// Translates every text, marking it.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char*, const char* text, const char*, int) const override {
        return QStringLiteral("<%1>").arg(QString::fromUtf8(text));
    }
    // A QTranslator without a loaded catalogue calls itself empty. This one has an answer for each
    // text, so it must say otherwise.
    bool isEmpty() const override { return false; }
};

TEST_F(PanelLayout, AHolderWithoutPagesGetsASettingsPage) {
    auto size = add<KnobDouble>("size");
    DockablePanel* p = makePanel();
    ASSERT_EQ(p->getTabWidget()->count(), 1);
    EXPECT_EQ(p->getTabWidget()->tabText(0), "Settings");
    // The panel does more than draw a tab: it gives the holder a page parameter and puts the loose
    // parameter into it.
    EXPECT_TRUE(size->getParentKnob());

    // In another language the page reads differently but keeps its script name.
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    // A second holder is needed because the first already has its Settings page from the panel
    // above and would not get a new one.
    RecordingHolder other;
    auto width = KnobFactory::createKnob<KnobDouble>(&other, "width", 1, true);
    DockablePanel* translated = makePanel(DockablePanel::eHeaderModeFull, nullptr, &other);
    // The translator is needed only while the panel is built. The tab keeps the text it was made
    // with, as the check for the marked title shows.
    QCoreApplication::removeTranslator(&translator);
    ASSERT_EQ(translated->getTabWidget()->count(), 1);
    EXPECT_EQ(translated->getTabWidget()->tabText(0), "<Settings>");
    ASSERT_TRUE(width->getParentKnob());
    // The script name must not depend on the language, so the marks that show on the tab must be
    // missing here.
    EXPECT_EQ(width->getParentKnob()->getName(), "Settings");
    panel.reset();  // before the holder it shows
}

TEST_F(PanelLayout, AGroupFoldsAndUnfoldsItsRows) {
    auto page = KnobFactory::createKnob<KnobPage>(&holder, "Controls", 1, true);
    auto group = KnobFactory::createKnob<KnobGroup>(&holder, "Advanced", 1, true);
    auto inside = add<KnobDouble>("inside");
    auto after = add<KnobDouble>("after");
    page->addKnob(group);
    group->addKnob(inside);
    page->addKnob(after);
    group->setValue(true);  // open
    DockablePanel* p = makePanel();
    auto* groupGui = dynamic_cast<KnobGuiGroup*>(p->getKnobGui(group).get());
    ASSERT_TRUE(groupGui);
    QWidget* row = numberGui(inside)->getFieldContainer();
    EXPECT_TRUE(row->isVisible());
    screenshot("panel_group_open");

    // Folds through the group's widget. The test of nested groups further down folds through the
    // parameter's value, so both ways in are covered.
    groupGui->setChecked(false);
    QApplication::processEvents();
    EXPECT_FALSE(row->isVisible());
    // The parameter after the group is on the page itself, so folding must leave its row alone.
    EXPECT_TRUE(numberGui(after)->getFieldContainer()->isVisible());
    screenshot("panel_group_folded");

    groupGui->setChecked(true);
    EXPECT_TRUE(row->isVisible());
}

// A parameter that a script or the user adds to a group after a group or tabs nested in it goes below their rows, not
// onto one of them.
TEST_F(PanelLayout, AParameterAddedToAGroupTakesARowBelowNestedRows) {
    auto page = KnobFactory::createKnob<KnobPage>(&holder, "User", 1, true);
    auto group = KnobFactory::createKnob<KnobGroup>(&holder, "Advanced", 1, true);
    auto inner = KnobFactory::createKnob<KnobGroup>(&holder, "Inner", 1, true);
    auto tab = KnobFactory::createKnob<KnobGroup>(&holder, "Tab", 1, true);
    auto inside = add<KnobDouble>("inside");
    auto deep = add<KnobDouble>("deep");
    auto inTab = add<KnobDouble>("inTab");
    auto after = add<KnobDouble>("after");
    // recreateUserKnobs deals with user parameters, so the whole tree is marked as such, pages and
    // groups included.
    for (const KnobIPtr& knob : std::vector<KnobIPtr>{page, group, inner, tab, inside, deep, inTab, after}) {
        knob->setAsUserKnob(true);
    }
    tab->setAsTab();
    page->addKnob(group);
    group->addKnob(inside);
    group->addKnob(inner);
    inner->addKnob(deep);
    group->addKnob(tab);
    tab->addKnob(inTab);
    page->addKnob(after);
    group->setValue(true);
    inner->setValue(true);
    DockablePanel* p = makePanel();

    auto added = add<KnobDouble>("added");
    added->setAsUserKnob(true);
    group->addKnob(added);
    // The parameter was added after the panel was built and has no widget yet. The rebuild makes
    // one, and it has to find a free row under the nested group and the tabs instead of counting
    // the group's direct children.
    p->recreateUserKnobs(false);
    QApplication::processEvents();
    ASSERT_TRUE(numberGui(added));
    // inTab is left out because its row lies in the tab's own grid, where its index says nothing
    // about the page.
    const std::vector<KnobIPtr> order = {group, inside, inner, deep, added, after};
    std::vector<int> rows;
    for (const KnobIPtr& knob : order) rows.push_back(p->getKnobGui(knob)->getActualIndexInLayout());
    // Just the order is checked, not exact numbers, so the tab widget may take up an index in
    // between.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_LT(rows[i - 1], rows[i]) << order[i - 1]->getName() << " before " << order[i]->getName();
    }
    auto* groupGui = dynamic_cast<KnobGuiGroup*>(p->getKnobGui(group).get());
    ASSERT_TRUE(groupGui && groupGui->getOrCreateTabWidget());
    // A geometry is relative to the widget's parent, so these comparisons have a meaning only
    // between widgets laid out in the same page.
    const QRect addedRow = numberGui(added)->getFieldContainer()->geometry();
    for (QWidget* other : {numberGui(deep)->getFieldContainer(), numberGui(after)->getFieldContainer(),
                           static_cast<QWidget*>(groupGui->getOrCreateTabWidget())}) {
        EXPECT_FALSE(addedRow.intersects(other->geometry())) << "no row on top of another";
    }
    // The tabs were in the group before the new parameter, so its row must start lower than they
    // do.
    EXPECT_LT(groupGui->getOrCreateTabWidget()->geometry().top(), addedRow.top()) << "below the tabs";
    screenshot("panel_group_added_row");
}

// A row may show only while every group around it is open. The test opens the inner group first,
// when nothing may appear yet, and then the outer one, which has to bring up both levels at once.
// The inner group's tab widget must follow the same rule as its plain rows.
TEST_F(PanelLayout, AGroupUnfoldedInsideAFoldedOneKeepsItsRowsHidden) {
    auto page = KnobFactory::createKnob<KnobPage>(&holder, "Controls", 1, true);
    auto outer = KnobFactory::createKnob<KnobGroup>(&holder, "Outer", 1, true);
    auto inner = KnobFactory::createKnob<KnobGroup>(&holder, "Inner", 1, true);
    auto deep = add<KnobDouble>("deep");
    auto tab = KnobFactory::createKnob<KnobGroup>(&holder, "Tab", 1, true);
    tab->setAsTab();
    auto inTab = add<KnobDouble>("inTab");
    page->addKnob(outer);
    outer->addKnob(inner);
    inner->addKnob(deep);
    inner->addKnob(tab);
    tab->addKnob(inTab);
    DockablePanel* p = makePanel();  // both folded
    QWidget* row = numberGui(deep)->getFieldContainer();
    QWidget* innerRow = p->getKnobGui(inner)->getFieldContainer();
    auto* innerGui = dynamic_cast<KnobGuiGroup*>(p->getKnobGui(inner).get());
    ASSERT_TRUE(row && innerRow && innerGui);
    TabGroup* tabs = innerGui->getOrCreateTabWidget();
    EXPECT_FALSE(row->isVisible());
    EXPECT_FALSE(innerRow->isVisible());
    EXPECT_FALSE(tabs->isVisible());

    inner->setValue(true);  // from a script
    QApplication::processEvents();
    EXPECT_FALSE(row->isVisible()) << "the outer group is folded still";
    EXPECT_FALSE(tabs->isVisible());
    outer->setValue(true);
    QApplication::processEvents();
    // The inner group was opened while it was out of sight and its value was kept, so deep appears
    // together with the inner group's own row.
    EXPECT_TRUE(innerRow->isVisible());
    EXPECT_TRUE(row->isVisible());
    EXPECT_TRUE(tabs->isVisible());
    // The inner group's value is still true here. Its rows have to go because of the outer one
    // alone.
    outer->setValue(false);
    QApplication::processEvents();
    EXPECT_FALSE(row->isVisible());
    EXPECT_FALSE(tabs->isVisible());
}

TEST_F(PanelLayout, GroupsAsTabsShareTheirPagesTabWidgetUntilTheLastGoes) {
    auto page = KnobFactory::createKnob<KnobPage>(&holder, "Controls", 1, true);
    std::vector<KnobGroupPtr> groups;
    std::vector<std::shared_ptr<KnobDouble>> inside;
    for (const char* name : {"Front", "Back"}) {
        auto group = KnobFactory::createKnob<KnobGroup>(&holder, name, 1, true);
        group->setAsTab();
        page->addKnob(group);
        auto knob = add<KnobDouble>(std::string("in") + name);
        group->addKnob(knob);
        groups.push_back(group);
        inside.push_back(knob);
    }
    DockablePanel* p = makePanel();
    ASSERT_EQ(p->getPages().size(), 1u);
    // The page's widget record is held by shared pointer and outlives the tab widget, so its
    // tabGroup can be read after the last tab has gone.
    const KnobPageGuiPtr pageGui = p->getPages().begin()->second;
    TabGroup* tabs = pageGui->tabGroup;
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->tabWidget()->count(), 2);
    EXPECT_EQ(tabs->tabWidget()->tabText(0), "Front");
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(numberGui(inside[i]));
        EXPECT_TRUE(tabs->tabWidget()->widget(i)->isAncestorOf(numberGui(inside[i])->getFieldContainer()))
            << "the rows of a tab group are in its tab";
    }
    screenshot("panel_tab_groups");

    // Guarded, because the page is deleted while the tab widget around it stays.
    const QPointer<QWidget> frontPage = tabs->tabWidget()->widget(0);
    p->deleteKnobGui(groups[0]);
    // The same tab widget must still be there with one tab less, not a new one built for the tab
    // that remains.
    EXPECT_EQ(pageGui->tabGroup, tabs);
    EXPECT_EQ(tabs->tabWidget()->count(), 1);
    EXPECT_FALSE(p->getKnobGui(inside[0])) << "a group's children go with it";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frontPage.isNull()) << "and so does its page, while the tab widget stays";
    p->deleteKnobGui(groups[1]);
    EXPECT_EQ(pageGui->tabGroup, nullptr) << "the last tab takes the tab widget";

    // The deletions above took widgets, not parameters. The holder still has both groups, so going
    // through its list again rebuilds the tab widget with two tabs.
    p->initializeKnobVector(holder.getKnobs());
    ASSERT_TRUE(pageGui->tabGroup);
    EXPECT_EQ(pageGui->tabGroup->tabWidget()->count(), 2);
}

TEST_F(PanelLayout, ATabGroupThatWasSecretShowsItsRowsWhenItShowsAgain) {
    auto page = KnobFactory::createKnob<KnobPage>(&holder, "Controls", 1, true);
    auto tab = KnobFactory::createKnob<KnobGroup>(&holder, "Points", 1, true);
    tab->setAsTab();
    // Secret before the panel exists, so the tab's rows are laid out while hidden. That is the
    // state the first step of the loop has to get out of.
    tab->setSecret(true);
    page->addKnob(tab);
    auto inTab = add<KnobDouble>("inTab");
    tab->addKnob(inTab);
    makePanel();
    ASSERT_TRUE(numberGui(inTab));
    QWidget* row = numberGui(inTab)->getFieldContainer();
    EXPECT_FALSE(row->isVisible());

    // Begins with showing because the tab starts out hidden, then hides and shows once more to
    // cover a tab that has been visible before.
    for (const bool secret : {false, true, false}) {
        tab->setSecret(secret);
        QApplication::processEvents();
        EXPECT_EQ(row->isVisible(), !secret) << "the tab " << (secret ? "hidden" : "shown");
    }
}

TEST_F(PanelLayout, ATabGroupInsideATabGroupLaysItsRowsInItsOwnTab) {
    auto page = KnobFactory::createKnob<KnobPage>(&holder, "Controls", 1, true);
    auto outer = KnobFactory::createKnob<KnobGroup>(&holder, "Outer", 1, true);
    auto inner = KnobFactory::createKnob<KnobGroup>(&holder, "Inner", 1, true);
    outer->setAsTab();
    inner->setAsTab();
    auto deep = add<KnobDouble>("deep");
    page->addKnob(outer);
    outer->addKnob(inner);
    inner->addKnob(deep);
    DockablePanel* p = makePanel();
    TabGroup* pageTabs = p->getPages().begin()->second->tabGroup;
    ASSERT_TRUE(pageTabs);
    // The inner tab group must not appear beside the outer one in the page's tab widget, which
    // would give a count of 2.
    ASSERT_EQ(pageTabs->tabWidget()->count(), 1);
    EXPECT_EQ(pageTabs->tabWidget()->tabText(0), "Outer");
    ASSERT_TRUE(numberGui(deep));
    QWidget* row = numberGui(deep)->getFieldContainer();
    EXPECT_TRUE(pageTabs->tabWidget()->widget(0)->isAncestorOf(row)) << "inside the outer tab";
    // The outer group has a tab widget of its own for the tab groups directly inside it, apart
    // from the one that the page holds.
    auto* innerTabs = dynamic_cast<KnobGuiGroup*>(p->getKnobGui(outer).get())->getOrCreateTabWidget();
    ASSERT_TRUE(innerTabs);
    EXPECT_EQ(innerTabs->tabWidget()->tabText(0), "Inner");
    // Both ancestor checks are needed. Rows laid straight into the outer tab would pass the first
    // and fail this one.
    EXPECT_TRUE(innerTabs->tabWidget()->widget(0)->isAncestorOf(row)) << "inside the inner tab";
    EXPECT_TRUE(row->isVisible());
    screenshot("panel_nested_tabs");
}

}  // namespace
}  // namespace Ombrix::Test
