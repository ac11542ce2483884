/*
 * Opens a DockablePanel on the fixture's holder, inside a main window of its own, and checks that
 * editors, groups and tabs follow the state of their parameters. Each test sets up its parameters
 * and declares them to scripts before it builds the panel, because the state at opening is part of
 * what is checked. The tests on groups then change a parameter or a group's row, and run the
 * pending events before they look at visibility.
 */
#include <gmock/gmock.h>

#include <QVBoxLayout>

#include "gui/knobs/KnobGuiString.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/panel/DockablePanel.h"
#include "gui/widgets/ScaleSlider.h"
#include "tests/gui/knobs2/PanelFixture.h"

namespace Ombrix::Test {

class RealPanel : public PanelFixture {};

TEST_F(RealPanel, ANodesPanelShowsEachEditorInTheStateOfItsParameter) {
    // Frame 5 is halfway between the keys at 0 and 10, whose values are 2 and 4, so the box must
    // read 3 and show the state for a time between keys.
    holder.frame = 5;
    const auto keyed = holder.add<KnobDouble>("keyed");
    keyed->setKeyFrame(KeyFrame(0., 2.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    keyed->setKeyFrame(KeyFrame(10., 4.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    const auto driven = holder.add<KnobDouble>("driven", 3);
    // Covers the parameters added so far, before an expression is set on one of them; the second
    // call below covers those added since.
    holder.declareKnobsToScripts();
    // Only dimension 1 gets an expression, so that the boxes of one row can be told apart: 3 is
    // expected for this dimension and 0 for dimension 0.
    driven->setExpression(1, "1+1", false, false);
    const auto mix = holder.add<KnobDouble>("mix");
    mix->setDisplayMinimum(0.);
    mix->setDisplayMaximum(1.);
    mix->setValue(0.25);
    const auto count = holder.add<KnobInt>("count");
    count->setEnabled(0, false);
    const auto group = holder.add<KnobGroup>("Options");
    const auto label = holder.add<KnobString>("label");
    group->addKnob(label);
    holder.add<KnobSeparator>("line");
    const auto layers = holder.add<KnobLayers>("layers");
    layers->setTable({{"Mask", "R G B"}, {"Depth", "Z"}});
    holder.declareKnobsToScripts();

    Gui window(nullptr);
    auto* bin = new QWidget(&window);
    auto* binLayout = new QVBoxLayout(bin);
    window.setCentralWidget(bin);
    window.resize(560, 640);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Declared after the window, so it is destroyed first and leaves its parent's list of
    // children; otherwise the window would delete an object that lives on the stack.
    DockablePanel panel(&window, &holder, binLayout, DockablePanel::eHeaderModeFull, false, nullptr, "Node1",
                        QString(), bin);
    binLayout->insertWidget(0, &panel);
    panel.initializeKnobs();
    panel.show();
    QApplication::processEvents();

    // Gives null for a row that is not a KnobGuiValue, so it serves the number parameters only.
    const auto value = [&panel](const KnobIPtr& knob) {
        return std::dynamic_pointer_cast<KnobGuiValue>(panel.getKnobGui(knob));
    };
    SpinBox* box = nullptr;
    value(keyed)->getSpinBox(0, &box);
    EXPECT_EQ(box->getAnimation(), 1) << "between keys";
    EXPECT_EQ(box->value(), 3.);
    value(driven)->getSpinBox(1, &box);
    EXPECT_EQ(box->getAnimation(), 3);
    value(driven)->getSpinBox(0, &box);
    EXPECT_EQ(box->getAnimation(), 0);
    value(count)->getSpinBox(0, &box);
    EXPECT_TRUE(box->isReadOnly());
    ASSERT_TRUE(value(mix)->getSlider());
    EXPECT_TRUE(value(mix)->getSlider()->isVisible());
    const QImage shot = window.grab().toImage();
    // The window is rendered on every run, but the picture is written only when the variable names
    // a folder.
    if (const QByteArray folder = qgetenv("OMBRIX_TEST_SCREENSHOTS"); !folder.isEmpty()) {
        shot.save(QString::fromLocal8Bit(folder) + "/real-panel.png");
    }
    for (const auto& [knob, gui] : container->widgets) gui->setGuiRemoved();
}

}  // namespace Ombrix::Test

#include <QTabWidget>

#include "gui/knobs/KnobGuiGroup.h"
#include "gui/knobs/TabGroup.h"

namespace Ombrix::Test {

/// The holder's panel in a main window of its own, as the properties bin shows it.
struct BinWindow {
    // The holder must have its parameters before this runs, since the rows are made here. Showing
    // the window does not wait for the window system, so each test still waits for the exposure
    // itself.
    explicit BinWindow(RecordingHolder& holder) {
        auto* bin = new QWidget(&window);
        auto* binLayout = new QVBoxLayout(bin);
        window.setCentralWidget(bin);
        window.resize(560, 640);
        window.show();
        panel = std::make_unique<DockablePanel>(&window, &holder, binLayout, DockablePanel::eHeaderModeFull, false,
                                                nullptr, "Node1", QString(), bin);
        binLayout->insertWidget(0, panel.get());
        panel->initializeKnobs();
        panel->show();
        QApplication::processEvents();
    }

    Gui window{nullptr};
    // Comes after the window because members are destroyed in reverse order: the panel goes while
    // its window still exists, and the window then has no panel left to delete.
    std::unique_ptr<DockablePanel> panel;
};

// Two reasons to hide are combined here, a folded group and a secret tab, and lifting the second
// must not lift the first.
TEST_F(RealPanel, TabsInsideAFoldedGroupStayHiddenWhenOneOfThemComesBack) {
    const auto options = holder.add<KnobGroup>("Options");
    const auto first = holder.add<KnobGroup>("First");
    const auto second = holder.add<KnobGroup>("Second");
    for (const auto& tab : {first, second}) {
        tab->setAsTab();
        options->addKnob(tab);
        const auto inside = holder.add<KnobDouble>(tab->getName() + "Amount");
        tab->addKnob(inside);
    }
    // The panel opens with Second secret and the group folded, so First is the only tab that
    // unfolding can show at first.
    second->setSecret(true);
    options->setValue(false);
    holder.declareKnobsToScripts();

    BinWindow shown(holder);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    DockablePanel& panel = *shown.panel;

    const auto group = std::dynamic_pointer_cast<KnobGuiGroup>(panel.getKnobGui(options));
    ASSERT_TRUE(group);
    TabGroup* tabs = group->getOrCreateTabWidget();
    ASSERT_TRUE(tabs);
    EXPECT_FALSE(tabs->isVisible()) << "a group folded when the panel opens shows no tabs";
    // From here the group is folded and unfolded through its row, as a user would do it, and no
    // longer through the parameter's value.
    group->setChecked(true);
    QApplication::processEvents();
    EXPECT_TRUE(tabs->isVisible()) << "the unfolded group shows its tabs";
    const KnobGuiPtr firstAmount = panel.getKnobGui(holder.getKnobByName("FirstAmount"));
    ASSERT_TRUE(firstAmount);
    EXPECT_TRUE(firstAmount->getFieldContainer()->isVisible()) << "and the rows of the tab shown";
    group->setChecked(false);
    QApplication::processEvents();
    EXPECT_FALSE(tabs->isVisible());
    // With the tabs hidden, isVisible() would be false whatever the row's own state.
    // isVisibleTo(tabs) asks whether the row would show if the tabs did, so it proves that folding
    // hid the row itself.
    EXPECT_FALSE(firstAmount->getFieldContainer()->isVisibleTo(tabs));
    // The fold is still on, so this changes which tabs exist but must not show the widget that
    // holds them; the count of 2 is checked only after unfolding.
    second->setSecret(false);
    QApplication::processEvents();
    EXPECT_FALSE(tabs->isVisible()) << "a tab that comes back leaves its folded group folded";
    group->setChecked(true);
    QApplication::processEvents();
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(tabs->tabWidget()->count(), 2);
    second->setLabel("Later");
    EXPECT_EQ(tabs->tabWidget()->tabText(1), "Later") << "a tab renamed from a script shows its new label";
}

// The tabs of a plain group that lies in a tab stand in that tab, below the group's row: they showed below the
// panel's other tabs and stayed in sight whichever tab was chosen.
TEST_F(RealPanel, TabsOfAGroupInsideATabStandInThatTab) {
    // The nesting is Outer (tab), Options (plain group), Inner (tab), amount. Other is a second
    // tab beside Outer, needed to switch away from it.
    const auto outer = holder.add<KnobGroup>("Outer");
    const auto other = holder.add<KnobGroup>("Other");
    const auto options = holder.add<KnobGroup>("Options");
    const auto inner = holder.add<KnobGroup>("Inner");
    const auto amount = holder.add<KnobDouble>("amount");
    outer->setAsTab();
    other->setAsTab();
    other->addKnob(holder.add<KnobDouble>("elsewhere"));
    outer->addKnob(options);
    // Unfolded from the start, so that only the choice of tab decides whether the inner tabs show
    // in the first checks.
    options->setValue(true);
    inner->setAsTab();
    options->addKnob(inner);
    inner->addKnob(amount);
    holder.declareKnobsToScripts();

    BinWindow shown(holder);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    const auto group = std::dynamic_pointer_cast<KnobGuiGroup>(shown.panel->getKnobGui(options));
    ASSERT_TRUE(group);
    TabGroup* innerTabs = group->tabWidget();
    ASSERT_TRUE(innerTabs);
    TabGroup* outerTabs = nullptr;
    // The search goes through all descendants, so it finds the inner tabs as well as the panel's
    // own; the one that is not the inner widget is taken as the outer.
    for (TabGroup* tabs : shown.panel->findChildren<TabGroup*>()) {
        if (tabs != innerTabs) outerTabs = tabs;
    }
    ASSERT_TRUE(outerTabs);
    ASSERT_EQ(outerTabs->tabWidget()->count(), 2);
    EXPECT_TRUE(outerTabs->tabWidget()->widget(0)->isAncestorOf(innerTabs)) << "in the page of the tab Outer";
    const KnobGuiPtr amountRow = shown.panel->getKnobGui(amount);
    ASSERT_TRUE(amountRow);
    EXPECT_TRUE(innerTabs->isVisible());
    EXPECT_TRUE(amountRow->getFieldContainer()->isVisible());
    outerTabs->tabWidget()->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_FALSE(innerTabs->isVisible()) << "the tab Other shows none of Outer's rows";
    EXPECT_FALSE(amountRow->getFieldContainer()->isVisible());
    // Back to Outer before folding: with Other chosen, the inner tabs would be hidden anyway and
    // the check on the fold would prove nothing.
    outerTabs->tabWidget()->setCurrentIndex(0);
    group->setChecked(false);
    QApplication::processEvents();
    EXPECT_FALSE(innerTabs->isVisible()) << "folding the group folds its tabs away";
    group->setChecked(true);
    QApplication::processEvents();
    EXPECT_TRUE(amountRow->getFieldContainer()->isVisible());
}

// A group disabled before its panel opens (by a script, a plug-in) disables its children as the panel makes their
// rows, plain group and tab alike; they stayed editable under the greyed group. Enabling it gives back exactly what
// it took.
TEST_F(RealPanel, AGroupDisabledBeforeItsPanelOpensTakesItsChildrenToo) {
    const auto options = holder.add<KnobGroup>("Options");
    const auto amount = holder.add<KnobDouble>("amount", 2);
    options->addKnob(amount);
    options->setValue(true);
    const auto tab = holder.add<KnobGroup>("Tab");
    tab->setAsTab();
    const auto inTab = holder.add<KnobDouble>("inTab");
    tab->addKnob(inTab);
    // A tab without rows is enough to give the group a tab widget, whose own greying is checked
    // below.
    const auto tabInGroup = holder.add<KnobGroup>("TabInGroup");
    tabInGroup->setAsTab();
    options->addKnob(tabInGroup);
    // Disabled on its own before the group is. Opening the panel then takes dimension 0 as well,
    // and enabling the group must give back dimension 0 alone.
    amount->setEnabled(1, false);
    options->setEnabled(0, false);
    tab->setEnabled(0, false);
    holder.declareKnobsToScripts();

    BinWindow shown(holder);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    EXPECT_FALSE(amount->isEnabled(0));
    EXPECT_FALSE(inTab->isEnabled(0));
    const auto group = std::dynamic_pointer_cast<KnobGuiGroup>(shown.panel->getKnobGui(options));
    ASSERT_TRUE(group && group->tabWidget());
    EXPECT_FALSE(group->tabWidget()->isEnabled()) << "its tabs are greyed with it";
    options->setEnabled(0, true);
    tab->setEnabled(0, true);
    // No events are run since the groups were enabled, so the change must reach the children
    // within the setEnabled calls.
    EXPECT_TRUE(amount->isEnabled(0));
    EXPECT_FALSE(amount->isEnabled(1)) << "disabled on its own before";
    EXPECT_TRUE(inTab->isEnabled(0));
    EXPECT_TRUE(group->tabWidget()->isEnabled());
}

// The tabs of a group that is secret when its panel opens stay hidden with its row, and come back with it; they
// showed, empty, where the group was not.
TEST_F(RealPanel, TheTabsOfASecretGroupShowOnlyWithIt) {
    const auto options = holder.add<KnobGroup>("Options");
    const auto tab = holder.add<KnobGroup>("Tab");
    const auto amount = holder.add<KnobDouble>("amount");
    tab->setAsTab();
    options->addKnob(tab);
    tab->addKnob(amount);
    // Unfolded, so that being secret is the only reason for the tabs to be hidden when the panel
    // opens.
    options->setValue(true);
    options->setSecret(true);
    holder.declareKnobsToScripts();

    BinWindow shown(holder);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    const auto group = std::dynamic_pointer_cast<KnobGuiGroup>(shown.panel->getKnobGui(options));
    ASSERT_TRUE(group && group->tabWidget());
    EXPECT_FALSE(group->tabWidget()->isVisible());
    options->setSecret(false);
    QApplication::processEvents();
    EXPECT_TRUE(group->tabWidget()->isVisible());
    // The row inside the tab must come back as well, not just the frame of tabs around it.
    EXPECT_TRUE(shown.panel->getKnobGui(amount)->getFieldContainer()->isVisible());
}

}  // namespace Ombrix::Test
