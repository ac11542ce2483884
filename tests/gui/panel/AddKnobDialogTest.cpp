#include <array>
#include <cfloat>
#include <climits>
#include <iterator>
#include <vector>

#include <QCheckBox>
#include <QSet>
#include <QTabWidget>
#include <QTextEdit>

#include "engine/animation/Curve.h"
#include "gui/panel/AddKnobDialog.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/SpinBox.h"
#include "tests/gui/panel/PanelFixture.h"

namespace Ombrix::Test {
namespace {

class AddKnob : public PanelFixture {
protected:
    KnobPagePtr userPage(const std::string& name) {
        auto page = KnobFactory::createKnob<KnobPage>(&holder, name, 1, false);
        page->setAsUserKnob(true);
        page->setName(name);
        return page;
    }

    /// A user parameter of class K, the last child of `parent`.
    template <typename K>
    std::shared_ptr<K> userKnob(const std::string& name, const std::shared_ptr<KnobContainer>& parent) {
        auto knob = KnobFactory::createKnob<K>(&holder, name, 1, false);
        knob->setAsUserKnob(true);
        knob->setName(name);
        parent->addKnob(knob);
        return knob;
    }

    template <typename W>
    static W* field(AddKnobDialog& dialog, const char* row) {
        return qobject_cast<W*>(dialog.fieldOf(row));
    }
};

/// The rows of each type, as the visibility table lists them: Label, ToolTip, Animates, Render on change, Hide,
/// Menu items, ranges, Start new line, Multi-line, Rich text, Use sequence dialog, Multiple paths, Group as tab,
/// Group, Page; then the default widgets.
struct VisibilityRow {
    int type;
    const char* shown;
    const char* defaults;  ///< "int1".."int3", "dbl1".."dbl4", "text", "check" or "none"
};

const VisibilityRow kTable[] = {
    {0, "SSSSS-SS-----SS", "int1"},  {1, "SSSSS-SS-----SS", "int2"},  {2, "SSSSS-SS-----SS", "int3"},
    {3, "SSSSS-SS-----SS", "dbl1"},  {4, "SSSSS-SS-----SS", "dbl2"},  {5, "SSSSS-SS-----SS", "dbl3"},
    {6, "SSSSS-SS-----SS", "dbl3"},  {7, "SSSSS-SS-----SS", "dbl4"},  {8, "SSSSSS-S-----SS", "text"},
    {9, "SSSSS--S-----SS", "check"}, {10, "-S--S--S-----SS", "text"}, {11, "SSSSS---SS---SS", "text"},
    {12, "SS-SS-----S--SS", "text"}, {13, "SS-SS-----S--SS", "text"}, {14, "SS-SS------S-SS", "text"},
    {15, "SS--S-------S-S", "none"}, {16, "S--------------", "none"},  {17, "SS-----S-----SS", "none"},
    {18, "SS-----------SS", "none"},
};

QSet<QString> expectedLabels(const VisibilityRow& row) {
    const QStringList columns[] = {{"Label:"},
                                   {"ToolTip:"},
                                   {"Animates:"},
                                   {"Render on change:"},
                                   {"Hide:"},
                                   {"Menu items:"},
                                   {"Minimum:", "Maximum:", "Display Minimum:", "Display Maximum:"},
                                   {"Start new line:"},
                                   {"Multi-line:"},
                                   {"Rich text:"},
                                   {"Use sequence dialog:"},
                                   {"Multiple paths:"},
                                   {"Group as tab:"},
                                   {"Group:"},
                                   {"Page:"}};
    QSet<QString> labels{"Script name:", "Type:"};
    for (int i = 0; i < 15; ++i)
        if (row.shown[i] == 'S')
            for (const QString& label : columns[i]) labels.insert(label);
    if (QString(row.defaults) != "none") labels.insert("Default value:");
    return labels;
}

TEST(AddKnobTypes, EachTypeHasTheNameAndDimensionsOfItsTable) {
    const struct {
        int type;
        const char* name;
        int dimensions;
    } cases[] = {{0, "Integer", 1},           {1, "Integer 2D", 2},         {2, "Integer 3D", 3},
                 {3, "Floating Point", 1},    {4, "Floating Point 2D", 2},  {5, "Floating Point 3D", 3},
                 {6, "Color RGB", 3},         {7, "Color RGBA", 4},         {8, "Choice (Pulldown)", 1},
                 {9, "Checkbox", 1},          {10, "Label", 1},             {11, "Text Input", 1},
                 {12, "Input File", 1},       {13, "Output File", 1},       {14, "Directory", 1},
                 {15, "Group", 1},            {16, "Page", 1},              {17, "Button", 1},
                 {18, "Separator", 1},        {19, nullptr, 1},             {-1, nullptr, 1}};
    for (const auto& c : cases) {
        const auto type = AddKnobDialog::ParamDataTypeEnum(c.type);
        const char* name = AddKnobDialog::dataTypeString(type);
        if (c.name)
            EXPECT_STREQ(name, c.name) << c.type;
        else
            EXPECT_EQ(name, nullptr) << c.type;
        EXPECT_EQ(AddKnobDialog::dataTypeDim(type), c.dimensions) << c.type;
    }
}

TEST_F(AddKnob, EachTypeShowsExactlyTheRowsOfItsTable) {
    auto page = userPage("controls");
    auto group = KnobFactory::createKnob<KnobGroup>(&holder, "options", 1, false);
    group->setAsUserKnob(true);
    page->addKnob(group);
    DockablePanel* p = makePanel();
    AddKnobDialog dialog(p, nullptr, "controls", "", gui.get());
    for (const VisibilityRow& row : kTable) {
        dialog.setType(AddKnobDialog::ParamDataTypeEnum(row.type));
        const QStringList shown = dialog.visibleFieldLabels();
        EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), expectedLabels(row)) << row.type;
        const QString kind = row.defaults;
        const char* boxes[] = {"Default value:", "Default value 1", "Default value 2", "Default value 3"};
        for (int d = 0; d < 4; ++d) {
            const bool numbers = kind.startsWith("int") || kind.startsWith("dbl");
            EXPECT_EQ(dialog.fieldOf(boxes[d])->isVisibleTo(&dialog), numbers && d < kind.right(1).toInt())
                << row.type << " box " << d;
        }
        EXPECT_EQ(dialog.fieldOf("Default text")->isVisibleTo(&dialog), kind == "text") << row.type;
        EXPECT_EQ(dialog.fieldOf("Default check")->isVisibleTo(&dialog), kind == "check") << row.type;
    }
    dialog.setType(AddKnobDialog::eParamDataTypeColorRGBA);
    EXPECT_EQ(field<SpinBox>(dialog, "Display Maximum:")->value(), 1.);
    dialog.setType(AddKnobDialog::eParamDataTypeInteger);
    EXPECT_EQ(field<SpinBox>(dialog, "Minimum:")->value(), -2147483648.);
    dialog.show();
    for (const char* range : {"Minimum:", "Maximum:"}) {
        const SpinBox* box = field<SpinBox>(dialog, range);
        EXPECT_GE(box->contentsRect().width() - box->textMargins().left() - box->textMargins().right(),
                  box->fontMetrics().horizontalAdvance(box->text()))
            << range << " shows " << box->text().toStdString() << " whole";
    }
    EXPECT_EQ(field<SpinBox>(dialog, "Display Maximum:")->value(), 100.);
    dialog.show();
    screenshot("add_parameter");
    dialog.grab().save(qgetenv("OMBRIX_TEST_SCREENSHOTS").isEmpty() ? QString()
                                                                    : qgetenv("OMBRIX_TEST_SCREENSHOTS") + "/add_dialog.png");
}

TEST_F(AddKnob, AnInvalidOrDuplicateNameKeepsTheDialogOpenWithItsFields) {
    userPage("controls");
    add<KnobDouble>("gain");
    DockablePanel* p = makePanel();
    AddKnobDialog dialog(p, nullptr, "controls", "", gui.get());
    dialog.show();
    const size_t before = holder.getKnobs().size();
    // Names that scripts could not write as typed too: letters outside ASCII (which the parameter would drop,
    // down to no name at all) and words that Python keeps for itself.
    for (const char* name : {"2fast", "_under", "with space", "dash-ed", "dot.ted", "", "gain", "g\u00e4in", "\u00e9",
                             "x\u00b2", "None", "lambda", "class", "import"}) {
        field<LineEdit>(dialog, "Script name:")->setText(name);
        field<LineEdit>(dialog, "Label:")->setText("My label");
        dialog.onOkClicked();
        EXPECT_TRUE(dialog.isVisible()) << name;
        EXPECT_NE(dialog.result(), QDialog::Accepted) << name;
        EXPECT_EQ(field<LineEdit>(dialog, "Label:")->text(), "My label");
        EXPECT_EQ(holder.getKnobs().size(), before) << name;
    }

    // A choice whose default is not an option fails after the checks, and leaves nothing behind.
    dialog.setType(AddKnobDialog::eParamDataTypeChoice);
    field<LineEdit>(dialog, "Script name:")->setText("mode");
    field<QTextEdit>(dialog, "Menu items:")->setPlainText("Fast\nSlow<?>Takes its time");
    field<LineEdit>(dialog, "Default text")->setText("Medium");
    dialog.onOkClicked();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(holder.getKnobs().size(), before);
    EXPECT_EQ(dialog.getKnob(), nullptr);

    field<LineEdit>(dialog, "Default text")->setText("Slow");
    dialog.onOkClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    auto choice = std::dynamic_pointer_cast<KnobChoice>(dialog.getKnob());
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->getDefaultValue(0), 1);
    EXPECT_EQ(choice->getEntry(1).tooltip, "Takes its time");
}

// A script may name a parameter as the dialog would not: the user edits it under that name, and may not give it
// another such name.
TEST_F(AddKnob, AParameterThatAScriptNamedOutsideTheRulesKeepsItsNameWhenEdited) {
    auto page = userPage("controls");
    for (const char* name : {"class", "_under"}) {
        auto knob = userKnob<KnobDouble>(name, page);
        ASSERT_EQ(knob->getName(), name);
        AddKnobDialog dialog(makePanel(), knob, "", "", gui.get());
        field<LineEdit>(dialog, "Script name:")->setText("import");
        dialog.onOkClicked();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << name;
        field<LineEdit>(dialog, "Script name:")->setText(name);
        field<QTextEdit>(dialog, "ToolTip:")->setPlainText("Edited");
        dialog.onOkClicked();
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << name;
        EXPECT_EQ(knob->getName(), name);
        EXPECT_EQ(knob->getHintToolTip(), "Edited") << name;
    }
}

TEST_F(AddKnob, AParameterRemovedWhileItsDialogIsOpenIsLeftAlone) {
    auto page = userPage("controls");
    auto gain = add<KnobDouble>("gain");
    gain->setAsUserKnob(true);
    page->addKnob(gain);
    DockablePanel* p = makePanel();
    AddKnobDialog dialog(p, gain, "", "", gui.get());
    dialog.show();
    // A script takes the parameter away while the user edits it.
    holder.deleteKnob(gain.get(), true);
    field<LineEdit>(dialog, "Script name:")->setText("renamed");
    field<QTextEdit>(dialog, "ToolTip:")->setPlainText("changed");
    dialog.onOkClicked();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(holder.getKnobByName("renamed"));
    EXPECT_EQ(gain->getName(), "gain");
    EXPECT_EQ(gain->getHintToolTip(), "");

    // A group that goes while a parameter is being added for it takes none: the parameter goes on its page.
    auto group = KnobFactory::createKnob<KnobGroup>(&holder, "Group", 1, false);
    group->setAsUserKnob(true);
    group->setName("grp");
    page->addKnob(group);
    page->addKnob(add<KnobDouble>("inside"));
    p->recreateUserKnobs(false);
    AddKnobDialog adding(p, nullptr, "controls", "grp", gui.get());
    ASSERT_EQ(field<ComboBox>(adding, "Group:")->getCurrentIndexText(), "grp");
    holder.deleteKnob(group.get(), true);
    field<LineEdit>(adding, "Script name:")->setText("added");
    adding.onOkClicked();
    ASSERT_EQ(adding.result(), QDialog::Accepted);
    EXPECT_TRUE(adding.getKnob()->getParentKnob() == page);
}

// The page and group chosen are those the user picked from the lists, whatever a script renames meanwhile.
TEST_F(AddKnob, AParameterGoesToThePageOrGroupChosenThoughAScriptRenamesItMeanwhile) {
    auto first = userPage("first");
    auto second = userPage("second");
    auto group = userKnob<KnobGroup>("grp", second);
    DockablePanel* p = makePanel();
    AddKnobDialog onPage(p, nullptr, "second", "", gui.get());
    AddKnobDialog inGroup(p, nullptr, "second", "grp", gui.get());
    ASSERT_EQ(field<ComboBox>(inGroup, "Group:")->getCurrentIndexText(), "grp");
    second->setName("renamedPage");
    group->setName("renamedGroup");
    const std::pair<AddKnobDialog*, KnobIPtr> cases[] = {{&onPage, second}, {&inGroup, group}};
    int n = 0;
    for (const auto& [dialog, parent] : cases) {
        field<LineEdit>(*dialog, "Script name:")->setText(QString("added%1").arg(++n));
        dialog->onOkClicked();
        ASSERT_EQ(dialog->result(), QDialog::Accepted) << n;
        EXPECT_TRUE(dialog->getKnob()->getParentKnob() == parent) << n;
    }
}

TEST_F(AddKnob, ANewParameterGoesOnTheChosenPageWhichBecomesCurrent) {
    auto first = userPage("first");
    auto second = userPage("second");
    first->addKnob(add<KnobDouble>("a"));
    second->addKnob(add<KnobDouble>("b"));
    DockablePanel* p = makePanel();
    QTabWidget* tabs = p->getTabWidget();
    tabs->setCurrentIndex(0);

    AddKnobDialog dialog(p, nullptr, "second", "", gui.get());
    dialog.setType(AddKnobDialog::eParamDataTypeFloatingPoint);
    field<LineEdit>(dialog, "Script name:")->setText("strength");
    field<LineEdit>(dialog, "Label:")->setText("Strength");
    field<SpinBox>(dialog, "Minimum:")->setValue(-1.5);
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    auto strength = std::dynamic_pointer_cast<KnobDouble>(dialog.getKnob());
    ASSERT_TRUE(strength);
    EXPECT_EQ(strength->getParentKnob(), second);
    EXPECT_TRUE(strength->isUserKnob());
    EXPECT_EQ(strength->getMinimum(0), -1.5);
    EXPECT_EQ(strength->getDisplayMaximum(0), 100.);

    p->recreateUserKnobs(true);
    QApplication::processEvents();
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "second");
    ASSERT_TRUE(numberGui(strength));
    EXPECT_TRUE(numberGui(strength)->getFieldContainer()->isVisible());
    screenshot("add_parameter_result");

    // A page that had no parameter yet, and so no tab, becomes current with its first one.
    auto third = userPage("third");
    AddKnobDialog onNewPage(p, nullptr, "third", "", gui.get());
    field<LineEdit>(onNewPage, "Script name:")->setText("softness");
    onNewPage.onOkClicked();
    ASSERT_EQ(onNewPage.result(), QDialog::Accepted);
    p->recreateUserKnobs(true);
    EXPECT_EQ(onNewPage.getKnob()->getParentKnob(), third);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "third");

    // A rebuild keeps the tab that the user looks at.
    tabs->setCurrentIndex(0);
    p->recreateUserKnobs(true);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "first");
    p->refreshGuiForKnobsChanges(true);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "first");
}

TEST_F(AddKnob, AnIntegerTakesItsRangeFromTheDecimalBoxesTruncatedAndWithinTheIntegers) {
    userPage("controls");
    DockablePanel* p = makePanel();
    struct Case {
        const char* minimum;
        const char* maximum;
        int expectedMinimum, expectedMaximum;
    };
    const Case cases[] = {
        {"-1.5", "10.9", -1, 10},
        {"-3e9", "3e9", INT_MIN, INT_MAX},
        {"-2147483648", "2147483647", INT_MIN, INT_MAX},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        AddKnobDialog dialog(p, nullptr, "controls", "", gui.get());
        dialog.setType(AddKnobDialog::eParamDataTypeInteger2D);
        field<LineEdit>(dialog, "Script name:")->setText(QString("count%1").arg(++n));
        field<SpinBox>(dialog, "Minimum:")->setText(c.minimum);
        field<SpinBox>(dialog, "Maximum:")->setText(c.maximum);
        dialog.onOkClicked();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        auto count = std::dynamic_pointer_cast<KnobInt>(dialog.getKnob());
        ASSERT_TRUE(count);
        for (int d = 0; d < 2; ++d) {
            EXPECT_EQ(count->getMinimum(d), c.expectedMinimum);
            EXPECT_EQ(count->getMaximum(d), c.expectedMaximum);
        }
    }
}

/// An integer parameter's range and default are written as integers, whether the dialog adds one or edits one; the
/// range of a decimal type keeps its decimal point.
TEST_F(AddKnob, AnIntegersRangeAndDefaultShowAsIntegers) {
    auto page = userPage("controls");
    auto count = add<KnobInt>("count");
    count->setAsUserKnob(true);
    page->addKnob(count);
    count->setMinimumsAndMaximums({-5}, {7});
    count->setDefaultValue(3, 0);
    DockablePanel* p = makePanel();
    const auto texts = [](AddKnobDialog& dialog,
                          std::initializer_list<const char*> rows = {"Minimum:", "Maximum:", "Display Minimum:",
                                                                     "Display Maximum:", "Default value:"}) {
        QStringList shown;
        for (const char* row : rows) shown << field<SpinBox>(dialog, row)->text();
        return shown.join(' ').toStdString();
    };
    AddKnobDialog added(p, nullptr, "controls", "", gui.get());
    added.setType(AddKnobDialog::eParamDataTypeInteger);
    EXPECT_EQ(texts(added), "-2147483648 2147483647 0 100 0");
    added.setType(AddKnobDialog::eParamDataTypeFloatingPoint);
    EXPECT_EQ(texts(added), "-2147483648.0 2147483647.0 0.0 100.0 0.0");
    added.setType(AddKnobDialog::eParamDataTypeInteger3D);
    EXPECT_EQ(texts(added), "-2147483648 2147483647 0 100 0");
    AddKnobDialog edited(p, count, "", "", gui.get());
    EXPECT_EQ(texts(edited, {"Minimum:", "Maximum:", "Default value:"}), "-5 7 3");
}

TEST_F(AddKnob, EditingKeepsValuesKeysLinksAndTheExpressionsThatReadIt) {
    auto page = userPage("controls");
    auto gain = add<KnobDouble>("gain", 2);
    auto gainMax = add<KnobDouble>("gainMax");
    auto follower = add<KnobDouble>("follower", 2);
    auto reader = add<KnobDouble>("reader");
    for (const auto& k : {gain, gainMax, follower, reader}) {
        k->setAsUserKnob(true);
        page->addKnob(k);
    }
    gain->setMinimumsAndMaximums({0., 1.}, {10., 50.});
    gain->setValue(3., ViewSpec::all(), 1);
    gain->setKeyFrame(KeyFrame(4., 2.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    ASSERT_EQ(gain->getKeyFramesCount(ViewSpec(0), 0), 1);
    ASSERT_TRUE(follower->slaveTo(0, gain, 0));
    reader->setExpressionInternal(0, "thisNode.gain.get()[0] + gainMax.get() + gain.get()[1] + other.gain.get()",
                                  false, true, false);
    DockablePanel* p = makePanel();

    {  // Cancelled: nothing changes.
        AddKnobDialog dialog(p, gain, "", "", gui.get());
        field<LineEdit>(dialog, "Script name:")->setText("renamed");
        dialog.reject();
        EXPECT_EQ(gain->getName(), "gain");
    }
    {  // A name that is refused leaves the parameter as it was.
        AddKnobDialog dialog(p, gain, "", "", gui.get());
        dialog.show();
        field<LineEdit>(dialog, "Script name:")->setText("gainMax");
        field<QTextEdit>(dialog, "ToolTip:")->setPlainText("changed");
        dialog.onOkClicked();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(gain->getName(), "gain");
        EXPECT_EQ(gain->getHintToolTip(), "");
    }

    AddKnobDialog dialog(p, gain, "", "", gui.get());
    field<LineEdit>(dialog, "Script name:")->setText("gain2");
    field<QTextEdit>(dialog, "ToolTip:")->setPlainText("How strong");
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.getKnob(), gain) << "edited in place";
    p->recreateUserKnobs(true);

    EXPECT_EQ(gain->getName(), "gain2");
    EXPECT_EQ(gain->getHintToolTip(), "How strong");
    EXPECT_EQ(gain->getValue(1), 3.);
    EXPECT_EQ(gain->getKeyFramesCount(ViewSpec(0), 0), 1);
    EXPECT_EQ(gain->getMaximum(1), 50.) << "each dimension keeps its range";
    EXPECT_EQ(follower->getMaster(0).second, gain) << "the link stays";
    EXPECT_EQ(reader->getExpression(0),
              "thisNode.gain2.get()[0] + gainMax.get() + gain2.get()[1] + other.gain.get()");
    const KnobsVec children = page->getChildren();
    EXPECT_EQ(children[0], gain) << "at the same place";
}

TEST_F(AddKnob, EditingAnUnboundedDecimalShowsItsRangeWholeAndKeepsIt) {
    auto page = userPage("controls");
    auto gain = add<KnobDouble>("gain");
    gain->setAsUserKnob(true);
    page->addKnob(gain);
    ASSERT_EQ(gain->getMaximum(0), DBL_MAX);
    gain->setDisplayMinimumsAndMaximums({-1e300}, {12345.5});
    AddKnobDialog dialog(makePanel(), gain, "", "", gui.get());
    dialog.show();
    const struct {
        const char* row;
        double value;
    } rows[] = {{"Minimum:", -DBL_MAX}, {"Maximum:", DBL_MAX}, {"Display Minimum:", -1e300}, {"Display Maximum:", 12345.5}};
    for (const auto& r : rows) {
        const SpinBox* box = field<SpinBox>(dialog, r.row);
        EXPECT_EQ(box->value(), r.value) << r.row;
        EXPECT_GE(box->contentsRect().width() - box->textMargins().left() - box->textMargins().right(),
                  box->fontMetrics().horizontalAdvance(box->text()))
            << r.row << " shows " << box->text().toStdString() << " whole";
    }
    EXPECT_FALSE(field<SpinBox>(dialog, "Display Maximum:")->text().contains('e')) << "a short number stays fixed";
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(gain->getMinimum(0), -DBL_MAX);
    EXPECT_EQ(gain->getMaximum(0), DBL_MAX);
    EXPECT_EQ(gain->getDisplayMinimum(0), -1e300);
}

// A default or a bound that a script computed may need every digit a double holds: left as shown, an edit keeps it
// exactly, and a bound keeps what each dimension had.
TEST_F(AddKnob, EditingADecimalKeepsTheDefaultsAndBoundsLeftAsShown) {
    auto page = userPage("controls");
    auto offset = add<KnobDouble>("offset", 2);
    offset->setAsUserKnob(true);
    page->addKnob(offset);
    const double third = 0.1 + 0.2;  // 0.30000000000000004
    offset->setDefaultValue(third, 0);
    offset->setDefaultValue(2.5, 1);
    offset->setMinimumsAndMaximums({third, -1.}, {10., 20.});
    offset->setDisplayMinimumsAndMaximums({third, 0.}, {5., 6.});
    AddKnobDialog dialog(makePanel(), offset, "", "", gui.get());
    field<SpinBox>(dialog, "Default value 1")->setValue(4.);
    field<SpinBox>(dialog, "Display Maximum:")->setValue(8.);
    field<QTextEdit>(dialog, "ToolTip:")->setPlainText("Moves it");
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(offset->getDefaultValue(0), third);
    EXPECT_EQ(offset->getDefaultValue(1), 4.) << "a default the user changed is his";
    const struct {
        int dimension;
        double min, max, displayMin, displayMax;
    } expected[] = {{0, third, 10., third, 8.}, {1, -1., 20., 0., 8.}};
    for (const auto& e : expected) {
        EXPECT_EQ(offset->getMinimum(e.dimension), e.min) << e.dimension;
        EXPECT_EQ(offset->getMaximum(e.dimension), e.max) << e.dimension;
        EXPECT_EQ(offset->getDisplayMinimum(e.dimension), e.displayMin) << e.dimension;
        EXPECT_EQ(offset->getDisplayMaximum(e.dimension), e.displayMax) << e.dimension << ": the bound the user set";
    }
}

// A bound that one dimension kept gives way to the other bound of its pair set across it, rather than leave that
// dimension with a range that holds no value.
TEST_F(AddKnob, ABoundSetAcrossADimensionsOwnOtherBoundTakesThatOneAlong) {
    const struct {
        const char* box;
        double value;
        double min1, max1, displayMin1, displayMax1;
    } cases[] = {{"Maximum:", 3., 3., 3., 6., 7.},
                 {"Minimum:", 25., 25., 25., 6., 7.},
                 {"Display Maximum:", 4., 5., 20., 4., 4.},
                 {"Display Minimum:", 9., 5., 20., 9., 9.}};
    auto page = userPage("controls");
    for (const auto& c : cases) {
        auto offset = add<KnobDouble>(std::string("offset") + std::to_string(&c - cases), 2);
        offset->setAsUserKnob(true);
        page->addKnob(offset);
        offset->setMinimumsAndMaximums({0., 5.}, {30., 20.});
        offset->setDisplayMinimumsAndMaximums({0., 6.}, {10., 7.});
        AddKnobDialog dialog(makePanel(), offset, "", "", gui.get());
        field<SpinBox>(dialog, c.box)->setValue(c.value);
        dialog.onOkClicked();
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << c.box;
        EXPECT_EQ(offset->getMinimum(1), c.min1) << c.box;
        EXPECT_EQ(offset->getMaximum(1), c.max1) << c.box;
        EXPECT_EQ(offset->getDisplayMinimum(1), c.displayMin1) << c.box;
        EXPECT_EQ(offset->getDisplayMaximum(1), c.displayMax1) << c.box;
    }
}

TEST_F(AddKnob, EditingAChoiceKeepsItsOptionLabelsAndAGroupKeepsItsChildren) {
    auto page = userPage("controls");
    auto choice = KnobFactory::createKnob<KnobChoice>(&holder, "Mode", 1, false);
    choice->setAsUserKnob(true);
    choice->setName("mode");
    choice->populateChoices({ChoiceOption("fast", "Fast mode", "quick"), ChoiceOption("slow", "Slow mode", "")});
    auto group = KnobFactory::createKnob<KnobGroup>(&holder, "More", 1, false);
    group->setAsUserKnob(true);
    group->setName("more");
    auto inner = add<KnobDouble>("inner");
    inner->setAsUserKnob(true);
    page->addKnob(choice);
    page->addKnob(group);
    group->addKnob(inner);
    DockablePanel* p = makePanel();

    AddKnobDialog choiceDialog(p, choice, "", "", gui.get());
    EXPECT_EQ(field<QTextEdit>(choiceDialog, "Menu items:")->toPlainText(), "fast<?>quick\nslow\n");
    field<QTextEdit>(choiceDialog, "ToolTip:")->setPlainText("The speed");
    choiceDialog.onOkClicked();
    ASSERT_EQ(choiceDialog.result(), QDialog::Accepted);
    EXPECT_EQ(choice->getEntry(0).label, "Fast mode");
    EXPECT_EQ(choice->getEntry(1).label, "Slow mode");

    // Options put in another order: the parameter keeps the option it was on, not its place in the list.
    choice->setValue(1);
    AddKnobDialog reorderDialog(p, choice, "", "", gui.get());
    field<QTextEdit>(reorderDialog, "Menu items:")->setPlainText("slow\nfast<?>quick\n");
    field<LineEdit>(reorderDialog, "Default text")->setText("fast");
    reorderDialog.onOkClicked();
    ASSERT_EQ(reorderDialog.result(), QDialog::Accepted);
    EXPECT_EQ(choice->getValue(), 0);
    EXPECT_EQ(choice->getActiveEntry().id, "slow");
    EXPECT_EQ(choice->getDefaultValue(0), 1);

    AddKnobDialog groupDialog(p, group, "", "", gui.get());
    EXPECT_TRUE(field<QCheckBox>(groupDialog, "Group as tab:")->isEnabled()) << "a folding group may become a tab";
    field<LineEdit>(groupDialog, "Label:")->setText("Even more");
    groupDialog.onOkClicked();
    ASSERT_EQ(groupDialog.result(), QDialog::Accepted);
    EXPECT_EQ(group->getLabel(), "Even more");
    EXPECT_EQ(inner->getParentKnob(), group);
    EXPECT_EQ(group->getChildren().size(), 1u);

    // A tab stays a tab: the box shows it and cannot be unchecked.
    group->setAsTab();
    AddKnobDialog tabDialog(p, group, "", "", gui.get());
    EXPECT_TRUE(field<QCheckBox>(tabDialog, "Group as tab:")->isChecked());
    EXPECT_FALSE(field<QCheckBox>(tabDialog, "Group as tab:")->isEnabled());

    // A page is renamed where it stands: its tab takes the new label and keeps its rows.
    AddKnobDialog pageDialog(p, page, "", "", gui.get());
    field<LineEdit>(pageDialog, "Script name:")->setText("main");
    field<LineEdit>(pageDialog, "Label:")->setText("Main");
    pageDialog.onOkClicked();
    ASSERT_EQ(pageDialog.result(), QDialog::Accepted);
    EXPECT_EQ(page->getName(), "main");
    QTabWidget* tabs = p->getTabWidget();
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "Main");
    EXPECT_EQ(choice->getParentKnob(), page);
}

TEST_F(AddKnob, AFollowedChoiceRefusesADefaultOutsideItsMenuNamingTheDefault) {
    auto page = userPage("controls");
    const auto makeChoice = [&](const std::string& name) {
        auto choice = KnobFactory::createKnob<KnobChoice>(&holder, name, 1, false);
        choice->setAsUserKnob(true);
        choice->setName(name);
        choice->populateChoices({ChoiceOption("fast", "", ""), ChoiceOption("slow", "", "")});
        page->addKnob(choice);
        return choice;
    };
    auto master = makeChoice("mode");
    auto follower = makeChoice("copy");
    ASSERT_TRUE(follower->setKnobAsAliasOfThis(master, true));
    DockablePanel* p = makePanel();

    // Its menu is not shown: only the default was typed, and the message names it.
    AddKnobDialog dialog(p, master, "", "", gui.get());
    dialog.show();
    EXPECT_FALSE(field<QTextEdit>(dialog, "Menu items:")->isVisibleTo(&dialog));
    field<LineEdit>(dialog, "Default text")->setText("medium");
    testing::internal::CaptureStderr();
    dialog.onOkClicked();
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_THAT(reported, testing::HasSubstr("Error while creating parameter"));
    EXPECT_THAT(reported, testing::HasSubstr("The default value \"medium\" does not exist in the defined menu items."));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(master->getDefaultValue(0), 0);

    field<LineEdit>(dialog, "Default text")->setText("slow");
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(master->getDefaultValue(0), 1);
    EXPECT_EQ(follower->getAliasMaster(), master);
}

TEST_F(AddKnob, AnEditLeavesAGroupInsideAGroupWhereItIsUnlessTheUserChoosesAPage) {
    // A script may put a group into a group; the dialog offers no group for a group, and an edit of its help alone
    // must not take it out to the end of its page.
    auto controls = userPage("controls");
    auto more = userPage("more");
    auto outer = KnobFactory::createKnob<KnobGroup>(&holder, "Outer", 1, false);
    outer->setAsUserKnob(true);
    outer->setName("outer");
    auto inner = KnobFactory::createKnob<KnobGroup>(&holder, "Inner", 1, false);
    inner->setAsUserKnob(true);
    inner->setName("inner");
    auto after = add<KnobDouble>("after");
    after->setAsUserKnob(true);
    controls->addKnob(outer);
    outer->addKnob(inner);
    controls->addKnob(after);
    DockablePanel* p = makePanel();

    {
        AddKnobDialog dialog(p, inner, "", "", gui.get());
        field<QTextEdit>(dialog, "ToolTip:")->setPlainText("More");
        dialog.onOkClicked();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(inner->getHintToolTip(), "More");
        EXPECT_EQ(inner->getParentKnob(), outer);
    }
    // Another page chosen, the group goes there.
    AddKnobDialog move(p, inner, "", "", gui.get());
    field<ComboBox>(move, "Page:")->setCurrentIndex(1);
    move.onOkClicked();
    ASSERT_EQ(move.result(), QDialog::Accepted);
    EXPECT_EQ(inner->getParentKnob(), more);
}

TEST_F(AddKnob, AParameterMovedToAnotherPageLeavesTheRowsOfThoseAfterItAsTheyWere) {
    // Three parameters in a row: whether the one before the moved one ends its row afterwards. The flag that puts
    // the next parameter beside one belongs to that one.
    const struct {
        bool beforeEndsRow;
        bool movedEndsRow;
        bool beforeEndsRowAfterwards;
    } cases[] = {
        {false, true, true},    // [before moved] [after]: after keeps its own row
        {false, false, false},  // [before moved after]: before and after stay together
        {true, false, true},    // [before] [moved after]: after keeps a row of its own
    };
    auto controls = userPage("controls");
    userPage("more");
    std::vector<std::array<KnobDoublePtr, 3>> rows;
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::array<KnobDoublePtr, 3> row;
        for (int k = 0; k < 3; ++k) {
            row[k] = add<KnobDouble>(std::string("knob") + char('a' + k) + std::to_string(i));
            row[k]->setAsUserKnob(true);
            controls->addKnob(row[k]);
        }
        row[0]->setAddNewLine(cases[i].beforeEndsRow);
        row[1]->setAddNewLine(cases[i].movedEndsRow);
        rows.push_back(row);
    }
    DockablePanel* p = makePanel();
    for (size_t i = 0; i < std::size(cases); ++i) {
        AddKnobDialog move(p, rows[i][1], "", "", gui.get());
        field<ComboBox>(move, "Page:")->setCurrentIndex(1);
        move.onOkClicked();
        ASSERT_EQ(move.result(), QDialog::Accepted) << i;
        EXPECT_NE(rows[i][1]->getParentKnob(), controls) << i;
        EXPECT_EQ(rows[i][0]->isNewLineActivated(), cases[i].beforeEndsRowAfterwards) << i;
    }
}

// The menu keeps the option it was on where the edit keeps it; an option taken out of the menu leaves the choice on
// the new default, never past the menu's end nor on whichever option took the old place.
TEST_F(AddKnob, EditingAChoicesMenuLeavesItOnAnOptionItOffers) {
    struct Case {
        int value;
        const char* menu;
        const char* defaultId;
        int index;
        const char* id;
    };
    const Case cases[] = {
        {2, "c\na\n", "a", 0, "c"},     // kept by its name at its new place
        {2, "a\nb\n", "b", 1, "b"},     // its place is past the end of the new menu
        {1, "a\nc\nd\n", "d", 2, "d"},  // its place now holds another option
    };
    auto page = userPage("controls");
    auto choice = userKnob<KnobChoice>("mode", page);
    DockablePanel* p = makePanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu);
        choice->populateChoices({ChoiceOption("a"), ChoiceOption("b"), ChoiceOption("c")});
        choice->setValue(c.value);
        AddKnobDialog dialog(p, choice, "", "", gui.get());
        field<QTextEdit>(dialog, "Menu items:")->setPlainText(c.menu);
        field<LineEdit>(dialog, "Default text")->setText(c.defaultId);
        dialog.onOkClicked();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(choice->getValue(), c.index);
        EXPECT_EQ(choice->getActiveEntry().id, c.id);
        EXPECT_TRUE(choice->isActiveEntryPresentInEntries());
    }
}

// Each key of a menu names an option: put in another order, the keys follow their options; a key whose option the
// user took out goes to the new default, as the value does.
TEST_F(AddKnob, EditingAKeyedMenuKeepsEachKeyOnItsOption) {
    auto page = userPage("controls");
    auto choice = userKnob<KnobChoice>("mode", page);
    choice->populateChoices({ChoiceOption("a"), ChoiceOption("b"), ChoiceOption("c")});
    choice->setKeyFrame(KeyFrame(1., 1.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);   // b
    choice->setKeyFrame(KeyFrame(10., 2.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);  // c
    choice->setKeyFrame(KeyFrame(20., 0.), ViewSpec::all(), 0, eValueChangedReasonUserEdited);  // a
    DockablePanel* p = makePanel();
    AddKnobDialog dialog(p, choice, "", "", gui.get());
    field<QTextEdit>(dialog, "Menu items:")->setPlainText("c\nd\nb\n");
    field<LineEdit>(dialog, "Default text")->setText("d");
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    std::vector<std::pair<double, double>> keys;
    for (const KeyFrame& key : choice->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe())
        keys.emplace_back(key.getTime(), key.getValue());
    const std::vector<std::pair<double, double>> expected{{1., 2.}, {10., 0.}, {20., 1.}};
    EXPECT_EQ(keys, expected);
}

TEST_F(AddKnob, AChoiceWithoutOptionsOpensForEditingAndTakesItsFirstOnes) {
    // A script may make the menu and fill it later, or never: the dialog is where the user fills it.
    auto page = userPage("controls");
    auto choice = KnobFactory::createKnob<KnobChoice>(&holder, "Mode", 1, false);
    choice->setAsUserKnob(true);
    choice->setName("mode");
    page->addKnob(choice);
    DockablePanel* p = makePanel();

    AddKnobDialog dialog(p, choice, "", "", gui.get());
    EXPECT_EQ(field<QTextEdit>(dialog, "Menu items:")->toPlainText(), "");
    EXPECT_EQ(field<LineEdit>(dialog, "Default text")->text(), "");
    field<QTextEdit>(dialog, "Menu items:")->setPlainText("soft\nhard\n");
    field<LineEdit>(dialog, "Default text")->setText("hard");
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(choice->getEntries_mt_safe().size(), 2u);
    EXPECT_EQ(choice->getEntry(1).id, "hard");
    EXPECT_EQ(choice->getDefaultValue(0), 1);
}

// A script's options may hold what one line of the menu cannot: a help of several lines, a name with the help mark.
// Left as the dialog shows them, they stay the options they were; only a line the user changes is read anew.
TEST_F(AddKnob, MenuOptionsThatOneLineCannotHoldStayAsTheyWereUnlessEdited) {
    auto page = userPage("controls");
    auto choice = userKnob<KnobChoice>("mode", page);
    const std::vector<ChoiceOption> options{ChoiceOption("fast", "Fast", "quick\nbut rough"),
                                            ChoiceOption("a<?>b", "", ""), ChoiceOption("slow", "", "")};
    choice->populateChoices(options);
    choice->setValue(2);
    DockablePanel* p = makePanel();

    AddKnobDialog dialog(p, choice, "", "", gui.get());
    EXPECT_EQ(field<QTextEdit>(dialog, "Menu items:")->toPlainText().toStdString(),
              "fast<?>quick but rough\na<?>b\nslow\n");
    field<QTextEdit>(dialog, "ToolTip:")->setPlainText("The speed");
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const std::vector<ChoiceOption> kept = choice->getEntries_mt_safe();
    ASSERT_EQ(kept.size(), options.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].id, options[i].id) << i;
        EXPECT_EQ(kept[i].tooltip, options[i].tooltip) << i;
    }
    EXPECT_EQ(choice->getActiveEntry().id, "slow");

    // A line the user rewrites is read as he wrote it.
    AddKnobDialog edit(p, choice, "", "", gui.get());
    field<QTextEdit>(edit, "Menu items:")->setPlainText("fast<?>quick\na<?>b\nslow\n");
    field<LineEdit>(edit, "Default text")->setText("fast");
    edit.onOkClicked();
    ASSERT_EQ(edit.result(), QDialog::Accepted);
    EXPECT_EQ(choice->getEntry(0).tooltip, "quick");
    EXPECT_EQ(choice->getEntry(1).id, "a<?>b");
}

// A parameter of a class without a type in the list, as a script makes a parametric curve, is edited with the rows that
// apply to any parameter: no range, default, menu or text field is offered that the edit would then ignore.
TEST_F(AddKnob, AParameterWithoutATypeOffersOnlyTheRowsItsEditApplies) {
    auto page = userPage("controls");
    auto curves = KnobFactory::createKnob<KnobParametric>(&holder, "Curves", 3, false);
    curves->setAsUserKnob(true);
    curves->setName("curves");
    page->addKnob(curves);
    DockablePanel* p = makePanel();

    AddKnobDialog dialog(p, curves, "", "", gui.get());
    const QStringList shown = dialog.visibleFieldLabels();
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()),
              QSet<QString>({"Script name:", "Label:", "Hide:", "Start new line:", "Render on change:", "ToolTip:",
                             "Page:"}))
        << qPrintable(shown.join(" | "));
    field<LineEdit>(dialog, "Label:")->setText("Lookup");
    field<QTextEdit>(dialog, "ToolTip:")->setPlainText("Per channel.");
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.getKnob(), curves);
    EXPECT_EQ(curves->getLabel(), "Lookup");
    EXPECT_EQ(curves->getHintToolTip(), "Per channel.");
    EXPECT_EQ(curves->getParentKnob(), page);
}

TEST(RenameParameterInExpression, RenamesWholeReferencesToThisParameterOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"gain", "gain2"},
        {"gainMax + gain", "gainMax + gain2"},
        {"thisNode.gain.get()", "thisNode.gain2.get()"},
        {"Blur1.gain.get()", "Blur1.gain2.get()"},
        {"Other.gain.get()", "Other.gain.get()"},
        {"'gain' + mygain + gain_", "'gain' + mygain + gain_"},
        {"thisNode.getParam('gain').get() + Blur1.getParam( \"gain\" )",
         "thisNode.getParam('gain2').get() + Blur1.getParam( \"gain2\" )"},
        {"Other.getParam('gain') + thisNode.getParam('gainMax') + getLabel('gain')",
         "Other.getParam('gain') + thisNode.getParam('gainMax') + getLabel('gain')"},
    };
    for (const auto& [before, after] : cases)
        EXPECT_EQ(renameParameterInExpression(before, "gain", "gain2", {"thisNode", "Blur1"}), after) << before;

    // Read from a node inside the group whose parameter it is: "thisGroup" names that group there, while
    // "thisNode" is the reading node itself.
    EXPECT_EQ(renameParameterInExpression("thisGroup.gain.get() + thisNode.gain.get() + Group1.gain.get()", "gain",
                                          "gain2", {"thisGroup", "Group1"}),
              "thisGroup.gain2.get() + thisNode.gain.get() + Group1.gain2.get()");

    // Read from the group that holds the parameter's node: only the whole path names it.
    EXPECT_EQ(renameParameterInExpression("thisNode.Blur1.gain + Blur1.gain + Other.Blur1.gain + xthisNode.Blur1.gain",
                                          "gain", "gain2", {"thisNode.Blur1"}),
              "thisNode.Blur1.gain2 + Blur1.gain + Other.Blur1.gain + xthisNode.Blur1.gain");
}

}  // namespace
}  // namespace Ombrix::Test
