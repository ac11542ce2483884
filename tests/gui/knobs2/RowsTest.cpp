#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QClipboard>
#include <QColorDialog>
#include <QMimeData>
#include <QPointer>
#include <QFontComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/filedialog/TableModel.h"
#include "gui/knobs/FilePathRewrites.h"
#include "gui/knobs/KnobGuiButton.h"
#include "gui/knobs/KnobGuiGroup.h"
#include "gui/knobs/KnobGuiParametric.h"
#include "gui/knobs/KnobGuiPath.h"
#include "gui/knobs/KnobGuiString.h"
#include "gui/knobs/KnobGuiTable.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/knobs/TabGroup.h"
#include "gui/dialogs/NewLayerDialog.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/SpinBox.h"
#include "tests/gui/knobs2/PanelFixture.h"
#include "tests/gui/support/ContextMarks.h"

namespace Ombrix::Test {

class Rows : public PanelFixture {
protected:
    /// A multi-line string parameter "text" that holds rich text, set to `value`.
    std::shared_ptr<KnobString> richText(const std::string& value) {
        const auto text = holder.add<KnobString>("text");
        text->setAsMultiLine();
        text->setUsesRichText(true);
        text->setValue(value);
        return text;
    }
};

TEST_F(Rows, AGroupFoldsItsChildrenAndKeepsWhatDisablingTookAcrossARebuild) {
    const auto group = holder.add<KnobGroup>("group");
    const auto p = holder.add<KnobDouble>("p");
    const auto q = holder.add<KnobDouble>("q", 2);
    const auto s = holder.add<KnobDouble>("s");
    s->setSecret(true);
    q->setEnabled(1, false);
    auto groupGui = row<KnobGuiGroup>(group);
    std::vector<KnobGuiPtr> children = {row(p), row(q), row(s)};
    for (const KnobGuiPtr& child : children) groupGui->addKnob(child);
    groupGui->setChecked(true);
    EXPECT_TRUE(group->getValue());
    EXPECT_TRUE(children[0]->getFieldContainer()->isVisibleTo(window()));
    EXPECT_FALSE(children[2]->getFieldContainer()->isVisibleTo(window())) << "a secret child stays hidden";
    groupGui->setChecked(false);
    EXPECT_FALSE(children[0]->getFieldContainer()->isVisibleTo(window()));

    group->setEnabled(0, false);
    EXPECT_FALSE(p->isEnabled(0));
    EXPECT_FALSE(q->isEnabled(0));
    // The panel is rebuilt while the group is disabled.
    container->widgets.clear();
    groupGui = row<KnobGuiGroup>(group);
    for (const KnobIPtr& knob : std::vector<KnobIPtr>{p, q, s}) groupGui->addKnob(row(knob));
    groupGui->setEnabledSlot();
    group->setEnabled(0, true);
    EXPECT_TRUE(p->isEnabled(0));
    EXPECT_TRUE(q->isEnabled(0));
    EXPECT_FALSE(q->isEnabled(1)) << "a dimension disabled before stays so";

    // An expression or a link on the group's value disables it as well, and its end gives the children back.
    const auto other = holder.add<KnobGroup>("other");
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "link" : "expression");
        if (link) {
            group->slaveTo(0, other, 0);
        } else {
            group->setExpression(0, "True", false, false);
        }
        EXPECT_FALSE(p->isEnabled(0));
        EXPECT_FALSE(q->isEnabled(0));
        if (link) {
            group->unSlave(0, true);
        } else {
            group->clearExpression(0, true);
        }
        EXPECT_TRUE(p->isEnabled(0));
        EXPECT_TRUE(q->isEnabled(0));
        EXPECT_FALSE(q->isEnabled(1));
    }
}

/// A click on the group's label folds and unfolds it as the arrow does, and, as the arrow, not while the group is
/// disabled.
TEST_F(Rows, AGroupsLabelFoldsItOnlyWhileItsArrowIsEnabled) {
    const auto group = holder.add<KnobGroup>("group");
    const auto groupGui = row<KnobGuiGroup>(group);
    ASSERT_TRUE(groupGui->arrow());
    Q_EMIT groupGui->labelClicked(true);
    EXPECT_TRUE(group->getValue());
    group->setEnabled(0, false);
    ASSERT_FALSE(groupGui->arrow()->isEnabled());
    Q_EMIT groupGui->labelClicked(false);
    EXPECT_TRUE(group->getValue()) << "a disabled group stays unfolded";
    EXPECT_TRUE(groupGui->arrow()->isChecked());
    group->setEnabled(0, true);
    Q_EMIT groupGui->labelClicked(false);
    EXPECT_FALSE(group->getValue());
}

// Unfolding may make the panel's rows again (a parameter's callback that adds parameters): the group's value is set,
// and the widget of the arrow clicked goes with its row once the click is done.
TEST_F(Rows, AnUnfoldThatRebuildsThePanelLeavesTheGroupsWidgetAlone) {
    const auto group = holder.add<KnobGroup>("group");
    const auto p = holder.add<KnobDouble>("p");
    std::weak_ptr<KnobGuiGroup> weak = row<KnobGuiGroup>(group);
    weak.lock()->addKnob(row(p));
    const QMetaObject::Connection rebuild =
        QObject::connect(group->getSignalSlotHandler().get(), &KnobSignalSlotHandler::valueChanged, [&] {
            for (const KnobIPtr& knob : std::vector<KnobIPtr>{group, p}) {
                knob->setKnobGuiPointer(KnobGuiIPtr());
                if (const KnobGuiPtr gui = container->getKnobGui(knob)) gui->removeGui();
                container->widgets.erase(knob);
            }
        });
    KnobGuiGroup* const widget = weak.lock().get();  // the row alone holds it
    widget->onCheckboxChecked(true);
    QObject::disconnect(rebuild);
    EXPECT_TRUE(group->getValue());
    EXPECT_TRUE(weak.expired());
}

TEST_F(Rows, TablesEditRowsAndValuesKeepTheirCharacters) {
    const auto list = holder.add<KnobPath>("list");
    list->setAsStringList(true);
    auto gui = row<KnobGuiTable>(list);
    gui->onAddButtonClicked();
    gui->onAddButtonClicked();
    gui->onAddButtonClicked();
    EXPECT_EQ(gui->shownRows(), (QList<QStringList>{{"Placeholder"}, {"Placeholder1"}, {"Placeholder2"}}));
    gui->editCell(0, 0, "a<b>&\"c'\td");
    EXPECT_EQ(gui->shownRows().value(0).value(0), "a<b>&\"c'\td");
    EXPECT_THAT(list->getValue(), testing::HasSubstr("a&lt;b&gt;&amp;&quot;c&apos;&#x9;d"));
    gui->moveRow(2, 0);
    EXPECT_EQ(gui->shownRows().value(0).value(0), "Placeholder2");
    gui->selectRows({0, 2});
    gui->onRemoveButtonClicked();
    EXPECT_EQ(gui->shownRows(), (QList<QStringList>{{"a<b>&\"c'\td"}})) << "exactly the rows selected go";
    EXPECT_EQ(stack().index(), 1) << "a table's consecutive edits are one step";
    stack().undo();
    EXPECT_EQ(gui->rowCount(), 0);
    EXPECT_EQ(list->getValue(), "");

    const auto layers = holder.add<KnobLayers>("layers");
    layers->setValue("<Name>Mask</Name><Channels>R G B</Channels><Name>Broken</Name><Channels>A");
    auto layersGui = row<KnobGuiTable>(layers);
    EXPECT_EQ(layersGui->shownRows(), (QList<QStringList>{{"Mask", "R G B"}})) << "the rows before the damage";
    EXPECT_THAT(layersGui->decodingError().toStdString(), testing::HasSubstr("wrongly encoded"));
    EXPECT_THAT(layersGui->getWarningValue(KnobGui::eKnobWarningDamagedValue).toStdString(),
                testing::HasSubstr("wrongly encoded"))
        << "the row's warning indicator tells why rows are missing";
    screenshot("tables");
    layers->setValue("<Name>Mask</Name><Channels>R G B</Channels>");
    EXPECT_EQ(layersGui->getWarningValue(KnobGui::eKnobWarningDamagedValue), "") << "a sound value clears it";

    // A reference to the NUL character (a hand-edited project) is no character: it stays as written, and an edit of
    // the table writes no NUL, which the project file could not hold.
    const auto names = holder.add<KnobPath>("names");
    names->setAsStringList(true);
    names->setValue("<Name>a&#0;b</Name><Name>c&#x00;</Name><Name>d</Name>");
    auto namesGui = row<KnobGuiTable>(names);
    EXPECT_EQ(namesGui->shownRows(), (QList<QStringList>{{"a&#0;b"}, {"c&#x00;"}, {"d"}}));
    namesGui->editCell(2, 0, "e");
    const std::string stored = names->getValue();
    EXPECT_EQ(stored.find('\0'), std::string::npos);
    EXPECT_EQ(stored, "<Name>a&amp;#0;b</Name><Name>c&amp;#x00;</Name><Name>e</Name>");
}

// A cell the table shows otherwise than it is stored (a folder named in bytes that are no UTF-8 text, from an old
// disk or the environment) keeps its bytes through the edits of the other rows: only a cell edited takes new ones.
// Two such cells that show the same text each keep their own.
TEST_F(Rows, EditsOfATableKeepTheBytesOfTheCellsTheyLeave) {
    const std::string latin1 = "/mnt/caf\xe9";
    const std::string other = "/mnt/caf\xe8";
    const auto variables = holder.add<KnobPath>("variables");
    variables->setMultiPath(true);
    variables->setTable({{"Old", latin1}, {"B", "/b"}, {"C", "/c"}, {"Older", other}});
    auto gui = row<KnobGuiTable>(variables);
    const auto oldRowKeepsItsBytes = [&] {
        KnobTable::Table stored;
        variables->getTable(&stored);
        int kept = 0;
        for (const KnobTable::Row& cells : stored) {
            if (cells.front() == "Old" && cells.back() == latin1) ++kept;
            if (cells.front() == "Older" && cells.back() == other) ++kept;
        }
        return kept == 2;
    };
    gui->editCell(1, 1, "/d");
    EXPECT_TRUE(oldRowKeepsItsBytes()) << "another cell edited";
    gui->selectRows({2});
    gui->onRemoveButtonClicked();
    EXPECT_TRUE(oldRowKeepsItsBytes()) << "another row removed";
    gui->moveRow(0, 1);
    EXPECT_TRUE(oldRowKeepsItsBytes()) << "the rows moved";
    EXPECT_EQ(gui->shownRows().value(0), (QStringList{"B", "/d"}));
    ASSERT_EQ(gui->shownRows().value(1).value(0), "Old");
    gui->editCell(1, 1, "/e");
    KnobTable::Table stored;
    variables->getTable(&stored);
    EXPECT_EQ(stored, (KnobTable::Table{{"B", "/d"}, {"Old", "/e"}, {"Older", other}})) << "the cell edited itself";
}

TEST_F(Rows, ACellEditedInPlaceLeavesTheKeyboardOnItsTable) {
    // A field before the table, where the keyboard would go next from the editor once that is gone.
    row<KnobGuiString>(holder.add<KnobString>("name"));
    const auto variables = holder.add<KnobPath>("variables");
    variables->setMultiPath(true);
    variables->setTable({{"A", "/a"}, {"B", "/b"}});
    auto gui = row<KnobGuiTable>(variables);
    auto* view = window()->findChild<TableView*>();
    ASSERT_TRUE(view);
    view->setFocus();
    view->setCurrentIndex(view->tableModel()->index(1, 1));
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor) << "F2 opens the cell's editor";
    editor->selectAll();
    QTest::keyClicks(editor, "/c");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(gui->shownRows().value(1), (QStringList{"B", "/c"}));
    EXPECT_EQ(QApplication::focusWidget(), view) << "the keyboard stays on the table, not on another field";
    EXPECT_EQ(view->currentIndex(), view->tableModel()->index(1, 1)) << "on the cell just edited";
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);
    // The next key goes on through the table: a second edit of the same cell.
    QTest::keyClick(view, Qt::Key_F2);
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), "/c");
    QTest::keyClick(editor, Qt::Key_Escape);
}

TEST_F(Rows, DroppingDraggedRowsMovesThemAsABlockInOneEdit) {
    const auto variables = holder.add<KnobPath>("variables");
    variables->setMultiPath(true);
    variables->setTable({{"A", "/a"}, {"B", "/b"}, {"C", "/c"}, {"D", "/d"}});
    auto gui = row<KnobGuiTable>(variables);
    auto* view = window()->findChild<TableView*>();
    ASSERT_TRUE(view);
    gui->selectRows({0, 1});
    view->rebuildDraggedItemsFromSelection();
    view->moveDraggedRows(3, true);
    const QList<QStringList> moved{{"C", "/c"}, {"D", "/d"}, {"A", "/a"}, {"B", "/b"}};
    EXPECT_EQ(gui->shownRows(), moved);
    KnobTable::Table stored;
    variables->getTable(&stored);
    EXPECT_EQ(stored.front(), (KnobTable::Row{"C", "/c"}));
    EXPECT_EQ(stack().count(), 1) << "the drop is one edit of the parameter";
    // Dropping the block onto itself changes nothing and records nothing.
    gui->selectRows({2, 3});
    view->rebuildDraggedItemsFromSelection();
    view->moveDraggedRows(2, false);
    EXPECT_EQ(gui->shownRows(), moved);
    EXPECT_EQ(stack().count(), 1);
    stack().undo();
    EXPECT_EQ(gui->shownRows().value(0), (QStringList{"A", "/a"}));
    screenshot("table-drop");
}

TEST_F(Rows, DuplicateNamesAreRefusedAndNewVariablesGetAFreeName) {
    const auto layers = holder.add<KnobLayers>("layers");
    layers->setTable({{"Mask", "R G B"}, {"Depth", "Z"}});
    auto gui = row<KnobGuiTable>(layers);
    KnobGuiLayers::setLayerDialogForTests([](QString* name, QStringList* channels) {
        *name = "Mask";
        *channels = QStringList{"A"};
        return true;
    });
    testing::internal::CaptureStderr();
    gui->onAddButtonClicked();
    gui->editCell(1, 0, "Mask");
    const std::string printed = testing::internal::GetCapturedStderr();
    KnobGuiLayers::setLayerDialogForTests(nullptr);
    EXPECT_THAT(printed, testing::HasSubstr("A Layer with the same name already exists"));
    EXPECT_EQ(gui->shownRows(), (QList<QStringList>{{"Mask", "R G B"}, {"Depth", "Z"}}));
    EXPECT_EQ(stack().index(), 0);
    testing::internal::CaptureStderr();
    gui->editCell(1, 0, "");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("A layer must contain"));
    EXPECT_EQ(gui->shownRows().value(1).value(0), "Depth") << "a layer keeps a name";
    EXPECT_EQ(stack().index(), 0);
    gui->editCell(1, 0, "my depth");
    EXPECT_EQ(gui->shownRows().value(1).value(0), "my_depth") << "names are kept fit for scripts";

    const auto variables = holder.add<KnobPath>("variables");
    variables->setMultiPath(true);
    variables->setTable({{"Path0", "/a"}, {"Path2", "/b"}, {"Path5", "/c"}});
    auto paths = row<KnobGuiTable>(variables);
    KnobGuiPath::setDirectoryDialogForTests([](const QString&, QString* chosen) {
        *chosen = "/shots/";
        return true;
    });
    // Each new variable is numbered by the rows above it, past a number that is taken; its path has no final "/".
    for (const auto& [at, name] : std::vector<std::pair<int, QString>>{{3, "Path3"}, {4, "Path4"}, {5, "Path6"}}) {
        paths->onAddButtonClicked();
        EXPECT_EQ(paths->shownRows().value(at), (QStringList{name, "/shots"})) << name.toStdString();
    }
    KnobGuiPath::setDirectoryDialogForTests(nullptr);
    const int steps = stack().index();
    testing::internal::CaptureStderr();
    paths->editCell(0, 0, "");
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("A path variable must have a name"));
    EXPECT_EQ(paths->shownRows().value(0), (QStringList{"Path0", "/a"}));
    EXPECT_EQ(stack().index(), steps);

    // The refusals speak the user's language, title and text.
    const ContextMarks marks({"KnobGuiLayers", "KnobGuiPath"});
    testing::internal::CaptureStderr();
    gui->editCell(1, 0, "Mask");
    paths->editCell(0, 0, "");
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_THAT(shown, testing::HasSubstr(
                           "ERROR: <KnobGuiLayers:Layer>: <KnobGuiLayers:A Layer with the same name already exists>"));
    EXPECT_THAT(shown, testing::HasSubstr("ERROR: <KnobGuiPath:Path>: <KnobGuiPath:A path variable must have a name>"));
    EXPECT_EQ(stack().index(), steps);
}

// A list of names (the project's views) keeps one name per entry, each its own, and says so in its own words: it
// took a nameless entry, which the viewers offered as an empty view, and refused a repeated one as a path variable.
TEST_F(Rows, AListRefusesANamelessOrRepeatedEntryInItsOwnWords) {
    const auto views = holder.add<KnobPath>("views");
    views->setLabel("Views List");
    views->setAsStringList(true);
    views->setTable({{"Main"}, {"Left"}});
    auto gui = row<KnobGuiTable>(views);
    const ContextMarks marks({"KnobGuiPath"});
    for (const QString& name : {QString(), QString("Main")}) {
        SCOPED_TRACE(name.toStdString());
        testing::internal::CaptureStderr();
        gui->editCell(1, 0, name);
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_THAT(shown, testing::HasSubstr(name.isEmpty()
                                                  ? "ERROR: Views List: <KnobGuiPath:An entry of the list must have a name>"
                                                  : "ERROR: Views List: <KnobGuiPath:An entry with the same name is "
                                                    "already in the list>"));
        EXPECT_THAT(shown, testing::Not(testing::HasSubstr("path variable")));
        EXPECT_EQ(gui->shownRows(), (QList<QStringList>{{"Main"}, {"Left"}}));
    }
    EXPECT_EQ(stack().count(), 0);
}

// "Project" and "OCIO" name the program's own rows, which no one can select, edit or remove: a variable or a view
// renamed so would be stuck in the table, and the program would set the variable's value over the user's.
TEST_F(Rows, ARowCannotTakeTheNameOfTheProgramsOwnEntries) {
    const auto variables = holder.add<KnobPath>("variables");
    variables->setMultiPath(true);
    variables->setTable({{"OCIO", ""}, {"Path1", "/a"}});
    const auto views = holder.add<KnobPath>("views");
    views->setLabel("Views List");
    views->setAsStringList(true);
    views->setTable({{"Main"}, {"Left"}});
    auto paths = row<KnobGuiTable>(variables);
    auto list = row<KnobGuiTable>(views);
    for (const QString& name : {QString("Project"), QString("OCIO")}) {
        SCOPED_TRACE(name.toStdString());
        testing::internal::CaptureStderr();
        paths->editCell(1, 0, name);
        list->editCell(1, 0, name);
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_THAT(shown, testing::HasSubstr("ERROR: Path: This name is kept for the program's own entry"));
        EXPECT_THAT(shown, testing::HasSubstr("ERROR: Views List: This name is kept for the program's own entry"));
        EXPECT_EQ(paths->shownRows().value(1), (QStringList{"Path1", "/a"}));
        EXPECT_EQ(list->shownRows().value(1), QStringList{"Left"});
    }
    EXPECT_EQ(stack().count(), 0);
    paths->editCell(1, 0, "Shots");
    EXPECT_EQ(paths->shownRows().value(1), (QStringList{"Shots", "/a"})) << "any other name is taken";
}

// The layer table's column titles are the user's language; the value keeps its tags as they are, whatever the
// language, and the path variables' titles are those tags.
TEST_F(Rows, TheLayerTablesTitlesAreTranslatedAndItsValueIsNot) {
    const ContextMarks marks({"KnobLayers"});
    const auto layers = holder.add<KnobLayers>("layers");
    const auto variables = holder.add<KnobPath>("variables");
    variables->setMultiPath(true);
    const TableView* layersView = row(layers)->getFieldContainer()->findChild<TableView*>();
    const TableView* variablesView = row(variables)->getFieldContainer()->findChild<TableView*>();
    ASSERT_TRUE(layersView && variablesView);
    const auto titles = [](const TableView* view) {
        QStringList shown;
        for (int c = 0; c < view->model()->columnCount(); ++c)
            shown << view->model()->headerData(c, Qt::Horizontal).toString();
        return shown.join(",").toStdString();
    };
    EXPECT_EQ(titles(layersView), "<KnobLayers:Name>,<KnobLayers:Channels>");
    EXPECT_EQ(titles(variablesView), "Name,Value");
    layers->setTable({{"Mask", "A"}});
    EXPECT_EQ(layers->getValue(), "<Name>Mask</Name><Channels>A</Channels>");
}

TEST_F(Rows, ASinglePathKeepsALoneRootAndDropsAFinalSlash) {
    const auto path = holder.add<KnobPath>("path");
    auto gui = row<KnobGuiPath>(path);
    for (const auto& [typed, stored] : std::vector<std::pair<QString, std::string>>{
             {"/shots/a/", "/shots/a"}, {"/", "/"}}) {
        gui->lineEdit()->setText(typed);
        gui->lineEdit()->setModified(true);  // as typing leaves it
        QMetaObject::invokeMethod(gui.get(), "onTextEdited");
        EXPECT_EQ(path->getValue(), stored) << typed.toStdString();
    }
}

// A text's key stands for the text that the parameter keeps for its frame: undoing an edit that changed the key, typed
// or a plug-in's, gives that frame its text back; undoing one that added a key takes the key away.
TEST_F(Rows, UndoGivesATextsKeyItsTextBack) {
    const auto text = holder.add<KnobString>("text");
    text->setValueAtTime(1., "a", ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr, false);
    text->setValueAtTime(10., "z", ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr, false);
    holder.frame = 1;
    auto gui = row<KnobGuiString>(text);
    const auto typed = [&](const QString& value) {
        gui->updateGUI(0);
        gui->lineEdit()->setFocus(Qt::TabFocusReason);
        gui->lineEdit()->selectAll();
        QTest::keyClicks(gui->lineEdit(), value);
        QTest::keyClick(gui->lineEdit(), Qt::Key_Return);
    };
    typed("b");
    EXPECT_EQ(text->getValueAtTime(1., 0), "b");
    stack().undo();
    EXPECT_EQ(text->getValueAtTime(1., 0), "a");
    EXPECT_EQ(text->getValueAtTime(10., 0), "z");
    stack().redo();
    EXPECT_EQ(text->getValueAtTime(1., 0), "b");
    holder.frame = 5;
    typed("m");
    EXPECT_EQ(text->getKeyFramesCount(ViewSpec(0), 0), 3);
    stack().undo();
    EXPECT_EQ(text->getKeyFramesCount(ViewSpec(0), 0), 2);
    EXPECT_EQ(text->getValueAtTime(1., 0), "b");

    // A plug-in's changes: a plain one at the frame shown, and one that keys another frame.
    holder.frame = 1;
    const auto pluginSets = [&](const QString& value, bool key, double time) {
        stack().push(new MultipleKnobEditsUndoCommand(gui, eValueChangedReasonPluginEdited, true, key, QVariant(value),
                                                      0, time));
    };
    pluginSets("c", false, 0.);
    EXPECT_EQ(text->getValueAtTime(1., 0), "c");
    stack().undo();
    EXPECT_EQ(text->getValueAtTime(1., 0), "b");
    pluginSets("y", true, 10.);
    EXPECT_EQ(text->getValueAtTime(10., 0), "y");
    stack().undo();
    EXPECT_EQ(text->getValueAtTime(10., 0), "z");
    EXPECT_EQ(text->getKeyFramesCount(ViewSpec(0), 0), 2);
}

// A one-line field holds a value of any length: a field that cut it would set the cut text at its next commit.
TEST_F(Rows, ALongOneLineValueIsShownWholeAndKeptWhole) {
    const std::string long_(40000, 'x');
    const auto name = holder.add<KnobString>("name");
    const auto path = holder.add<KnobPath>("path");
    for (const auto& knob : std::vector<std::shared_ptr<Knob<std::string>>>{name, path}) {
        SCOPED_TRACE(knob->getName());
        knob->setValue(long_);
        const KnobGuiPtr gui = row(knob);
        QLineEdit* field = knob == name ? static_cast<QLineEdit*>(row<KnobGuiString>(knob)->lineEdit())
                                        : row<KnobGuiPath>(knob)->lineEdit();
        EXPECT_EQ(field->text().size(), int(long_.size())) << "shown whole";
        showAndFocus(field);
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, "y");
        QTest::keyClick(field, Qt::Key_Return);
        const std::string value = knob->getValue();
        EXPECT_EQ(value.size(), long_.size() + 1);
        EXPECT_TRUE(value == long_ + "y") << "what was typed goes at the end of the whole value";
    }
}

// A text area shows a long value without a blank (a list of paths, encoded data) and follows its changes at once:
// laid out with breaks anywhere in the word, each showing took a time that grows with the square of its length
// (close to a minute here for this value, plain and rich).
TEST_F(Rows, ATextAreaShowsALongWordWithoutHoldingTheWindow) {
    const std::string word(400000, 'x');
    for (const bool rich : {false, true}) {
        SCOPED_TRACE(rich ? "rich text" : "plain text");
        const auto text = holder.add<KnobString>(rich ? "rich" : "plain");
        text->setAsMultiLine();
        text->setUsesRichText(rich);
        text->setValue(word);
        const auto gui = row<KnobGuiString>(text);
        // Breaking a word anywhere costs the layout a time that grows with the square of the word's length.
        EXPECT_EQ(gui->textEdit()->wordWrapMode(), QTextOption::WordWrap);
        EXPECT_EQ(gui->textEdit()->toPlainText().size(), int(word.size()));
        text->setValue(word + "y");
        QApplication::processEvents();
        EXPECT_TRUE(gui->textEdit()->toPlainText().endsWith("xy"));
    }
}

// A text area shows a value whose markup nests deeper than any text needs as it is written, a label's and a
// plug-in's HTML text alike: laid out as markup, it would hold up the panel as it opens, or overflow the stack.
TEST_F(Rows, ATextAreaShowsMarkupNestedTooDeepAsWritten) {
    const std::string deep = QStringLiteral("<b>").repeated(5000).toStdString() + "deep";
    for (const bool html : {false, true}) {
        SCOPED_TRACE(html ? "HTML text" : "rich text");
        const auto text = holder.add<KnobString>(html ? "html" : "rich");
        text->setAsMultiLine();
        if (html) text->setAsCustomHtmlText(true);
        else text->setUsesRichText(true);
        text->setValue(deep);
        const auto gui = row<KnobGuiString>(text);
        EXPECT_TRUE(gui->textEdit()->toPlainText().toStdString() == deep);
    }
}

// A click in a one-line field and out of it is no edit, even of a value that the field cannot show as it is stored
// (bytes that are no UTF-8 text, from an old plug-in or project): the value keeps its bytes and no step is made.
TEST_F(Rows, AVisitToAFieldLeavesAValueItCannotShowAsItIs) {
    const std::string latin1 = "caf\xe9";
    const auto name = holder.add<KnobString>("name");
    name->setValue(latin1);
    auto gui = row<KnobGuiString>(name);
    showAndFocus(gui->lineEdit());
    QTest::keyClick(gui->lineEdit(), Qt::Key_Return);
    gui->lineEdit()->clearFocus();
    QApplication::processEvents();
    EXPECT_TRUE(name->getValue() == latin1);
    EXPECT_EQ(stack().count(), 0);
}

TEST_F(Rows, TextCommitsOnceWhenEditingFinishes) {
    const auto name = holder.add<KnobString>("name");
    auto gui = row<KnobGuiString>(name);
    gui->lineEdit()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(gui->lineEdit(), "hello");
    QTest::keyClick(gui->lineEdit(), Qt::Key_Return);
    QTest::keyClick(gui->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(name->getValue(), "hello");
    EXPECT_EQ(stack().index(), 1);
    stack().undo();
    EXPECT_EQ(name->getValue(), "");
    EXPECT_EQ(gui->lineEdit()->text(), "");
}

TEST_F(Rows, ATextAreaCommitsOnControlReturnOrOnLeavingOnlyAfterTyping) {
    const auto notes = holder.add<KnobString>("notes");
    notes->setAsMultiLine();
    auto gui = row<KnobGuiString>(notes);
    AnimatingTextEdit* area = gui->textEdit();
    ASSERT_TRUE(area);
    int commits = 0;
    QObject::connect(area, &AnimatingTextEdit::editingFinished, [&] { ++commits; });
    QLineEdit elsewhere(area->window());
    elsewhere.show();

    // In and out without typing: nothing.
    area->setFocus(Qt::MouseFocusReason);
    elsewhere.setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(commits, 0);

    area->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(area, "ab");
    const Qt::KeyboardModifiers control = Qt::ControlModifier;
    QTest::keyClick(area, Qt::Key_Return, control | Qt::ShiftModifier);
    QTest::keyClick(area, Qt::Key_Return, control | Qt::AltModifier);
    QTest::keyClick(area, Qt::Key_Enter, control);
    EXPECT_EQ(commits, 0) << "only Return with Control alone commits";
    area->selectAll();
    QTest::keyClicks(area, "ab");  // over whatever the refused keys typed
    QTest::keyClick(area, Qt::Key_Return, control);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(notes->getValue(), "ab");
    EXPECT_EQ(stack().index(), 1);
    // The commit key counts as typing: leaving commits once more, and only once.
    elsewhere.setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(commits, 2);
    EXPECT_EQ(notes->getValue(), "ab");
    area->setFocus(Qt::MouseFocusReason);
    elsewhere.setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(commits, 2);
    stack().undo();
    EXPECT_EQ(notes->getValue(), "");

    // A letter typed and taken back again changes nothing: leaving makes no step.
    stack().clear();
    area->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(area, Qt::Key_X);
    QTest::keyClick(area, Qt::Key_Backspace);
    elsewhere.setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(commits, 3);
    EXPECT_EQ(stack().count(), 0);
}

TEST_F(Rows, ATextAreasToolTipGivesEachOfItsSentencesALineOfItsOwn) {
    for (bool rich : {false, true}) {
        const auto notes = holder.add<KnobString>(rich ? "rich" : "plain");
        notes->setAsMultiLine();
        notes->setUsesRichText(rich);
        notes->setHintToolTip("What the node is for.");
        auto gui = row<KnobGuiString>(notes);
        QTextDocument tip;
        tip.setHtml(gui->textEdit()->toolTip());
        const QStringList lines = tip.toPlainText().split('\n');
        EXPECT_TRUE(lines.contains("What the node is for.")) << tip.toPlainText().toStdString();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith("Use ") && line.endsWith(" to validate changes made to the text.");
        })) << tip.toPlainText().toStdString();
        EXPECT_EQ(lines.filter("supports html").size(), rich ? 1 : 0) << tip.toPlainText().toStdString();
    }
}

TEST_F(Rows, AnOutsideChangeKeepsTheTextAreasSelectionOrEndsTheCursor) {
    const auto notes = holder.add<KnobString>("notes");
    notes->setAsMultiLine();
    notes->setValue("hello world");
    auto gui = row<KnobGuiString>(notes);
    AnimatingTextEdit* area = gui->textEdit();
    QTextCursor cursor = area->textCursor();
    cursor.setPosition(6);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    area->setTextCursor(cursor);
    notes->setValue("hello there");
    EXPECT_EQ(area->toPlainText(), "hello there");
    EXPECT_EQ(area->textCursor().selectedText(), "there");
    notes->setValue("hi");
    EXPECT_EQ(area->textCursor().position(), 2) << "at the end of the shorter text";
}

/// A value that a script sets while the user types in the field takes nothing away from what is typed: committing
/// it then sets it over the script's value, which undo brings back. Once committed, the field follows again.
TEST_F(Rows, WhatTheUserTypesSurvivesAValueSetFromOutside) {
    const auto notes = holder.add<KnobString>("notes");
    notes->setAsMultiLine();
    notes->setValue("draft");
    const auto name = holder.add<KnobString>("name");
    name->setValue("draft");
    auto notesGui = row<KnobGuiString>(notes);
    auto nameGui = row<KnobGuiString>(name);
    AnimatingTextEdit* area = notesGui->textEdit();
    KnobLineEdit* line = nameGui->lineEdit();
    ASSERT_TRUE(area && line);

    struct Editor {
        std::shared_ptr<KnobString> knob;
        QWidget* widget;
        std::function<QString()> text;
        std::function<void()> commit;
    };
    const Editor editors[] = {
        {notes, area, [&] { return area->toPlainText(); },
         [&] { QTest::keyClick(area, Qt::Key_Return, Qt::ControlModifier); }},
        {name, line, [&] { return line->text(); }, [&] { QTest::keyClick(line, Qt::Key_Return); }},
    };
    for (const Editor& e : editors) {
        SCOPED_TRACE(e.knob->getName());
        e.widget->setFocus(Qt::MouseFocusReason);  // leaving the text area commits it once more
        const int steps = stack().index();
        QTest::keyClick(e.widget, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(e.widget, " typed");
        e.knob->setValue("from a script");
        EXPECT_EQ(e.text(), "draft typed");
        e.commit();
        EXPECT_EQ(e.knob->getValue(), "draft typed");
        EXPECT_EQ(stack().index(), steps + 1);
        stack().undo();
        EXPECT_EQ(e.knob->getValue(), "from a script");
        EXPECT_EQ(e.text(), "from a script");
        e.knob->setValue("later");
        EXPECT_EQ(e.text(), "later") << "with nothing typed the field shows every new value";
    }
}

TEST_F(Rows, TheFormatBarOfARichTextIsOffWhileItsTextCannotBeEdited) {
    const auto label = holder.add<KnobString>("label");
    label->setAsMultiLine();
    label->setUsesRichText(true);
    label->setValue("x");
    auto gui = row<KnobGuiString>(label);
    QList<QAbstractButton*> bar;
    for (QAbstractButton* button : gui->textEdit()->parentWidget()->findChildren<QAbstractButton*>()) bar << button;
    ASSERT_EQ(bar.size(), 3) << "bold, italic and colour";
    const auto barEnabled = [&] {
        return std::all_of(bar.begin(), bar.end(), [](QAbstractButton* b) { return b->isEnabledTo(b->window()); });
    };
    EXPECT_TRUE(barEnabled());
    label->setEnabled(0, false);
    gui->setEnabledSlot();
    EXPECT_FALSE(barEnabled());
    bar.front()->click();
    EXPECT_EQ(label->getValue(), "x") << "a disabled text takes no format";
    EXPECT_EQ(stack().count(), 0);
    label->setEnabled(0, true);
    gui->setEnabledSlot();
    EXPECT_TRUE(barEnabled());
    label->setExpression(0, "'y'", false, false);
    gui->onExprChanged(0);
    EXPECT_FALSE(barEnabled()) << "an expression gives the text";
}

// The panel scrolls under the wheel over the format bar's font box: only once the user is in it does the wheel pick
// another font for the text.
TEST_F(Rows, TheFontBoxTakesTheWheelOnlyOnceTheUserIsInIt) {
    const auto label = holder.add<KnobString>("label");
    label->setAsMultiLine();
    label->setUsesRichText(true);
    label->setValue("x");
    auto gui = row<KnobGuiString>(label);
    auto* face = gui->textEdit()->parentWidget()->findChild<QFontComboBox*>();
    ASSERT_TRUE(face && face->count() > 1);
    const std::string before = face->currentText().toStdString();
    QWheelEvent turn(QPointF(5, 5), face->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(face, &turn);
    EXPECT_FALSE(turn.isAccepted()) << "left to the panel";
    EXPECT_EQ(face->currentText().toStdString(), before);
    EXPECT_EQ(label->getValue(), "x");
    EXPECT_EQ(stack().count(), 0);
    showAndFocus(face);
    wheel(face, -120);
    EXPECT_NE(face->currentText().toStdString(), before);
    EXPECT_EQ(stack().count(), 1);
}

// A face name being typed into the font box keeps the keyboard when the pointer passes over another field, as a name
// typed into a text field does.
TEST_F(Rows, AFaceBeingTypedKeepsTheKeyboardUnderThePointer) {
    const auto label = holder.add<KnobString>("label");
    label->setAsMultiLine();
    label->setUsesRichText(true);
    const auto name = holder.add<KnobString>("name");
    auto gui = row<KnobGuiString>(label);
    auto other = row<KnobGuiString>(name);
    auto* face = gui->textEdit()->parentWidget()->findChild<QFontComboBox*>();
    auto* field = other->getFieldContainer()->findChild<QLineEdit*>();
    ASSERT_TRUE(face && face->isEditable() && field);
    showAndFocus(face);
    QTest::keyClicks(face, "Mo");
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(field, &enter);
    QApplication::processEvents();
    EXPECT_TRUE(face->hasFocus());
    EXPECT_FALSE(field->hasFocus());
}

TEST_F(Rows, ButtonsThatChangeAValueAreOffWhileTheParameterIsDisabled) {
    const auto layers = holder.add<KnobLayers>("layers");
    layers->setValue("<Name>Mask</Name><Channels>R G B</Channels>");
    auto table = row<KnobGuiTable>(layers);
    const auto size = holder.add<KnobDouble>("size", 2);
    size->setDisplayMinimum(0., 0);
    size->setDisplayMaximum(10., 0);
    size->setValue(2., ViewSpec::all(), 1);
    auto numbers = row<KnobGuiValue>(size);
    ASSERT_TRUE(numbers->getFoldButton());
    table->selectRows({0});
    for (bool enabled : {false, true}) {
        layers->setEnabled(0, enabled);
        table->setEnabledSlot();
        size->setEnabled(0, enabled);
        size->setEnabled(1, enabled);
        numbers->setEnabledSlot();
        EXPECT_EQ(table->editButton()->isEnabled(), enabled) << "Edit... changes the selected row";
        EXPECT_EQ(numbers->getFoldButton()->isEnabled(), enabled) << "folding gives every dimension the first's value";
    }
    size->setExpression(1, "3", false, false);
    numbers->onExprChanged(1);
    EXPECT_FALSE(numbers->getFoldButton()->isEnabled()) << "an expression gives the second value";
    size->setExpression(1, "", false, false);
    numbers->onExprChanged(1);
    ASSERT_TRUE(numbers->getFoldButton()->isEnabled());
    numbers->getFoldButton()->click();
    EXPECT_EQ(size->getValue(1), 0.) << "folded while editable";
}

TEST_F(Rows, HtmlAndCustomStringsStayReadOnly) {
    const auto info = holder.add<KnobString>("info");
    info->setAsMultiLine();
    info->setAsCustomHtmlText(true);
    const auto custom = holder.add<KnobString>("custom");
    custom->setAsCustom();
    auto infoGui = row<KnobGuiString>(info);
    auto customGui = row<KnobGuiString>(custom);
    ASSERT_TRUE(infoGui->textEdit() && customGui->lineEdit());
    const auto readOnly = [&] { return infoGui->textEdit()->isReadOnly() && customGui->lineEdit()->isReadOnly(); };
    EXPECT_TRUE(readOnly());
    infoGui->setReadOnly_(false, 0);
    customGui->setReadOnly_(false, 0);
    EXPECT_TRUE(readOnly());
    infoGui->setEnabledSlot();
    customGui->setEnabledSlot();
    EXPECT_TRUE(readOnly());
    // An expression set and cleared again.
    for (const auto& knob : {info, custom}) {
        knob->setExpression(0, "'x'", false, false);
        knob->clearExpression(0, true);
    }
    EXPECT_TRUE(readOnly());
}

// Keys that move or copy in a text area that cannot be edited (the program's HTML, text given by an expression)
// commit nothing on leaving: the HTML would be replaced by its plain text.
TEST_F(Rows, LeavingATextAreaThatCannotBeEditedCommitsNothing) {
    const auto info = holder.add<KnobString>("info");
    info->setAsMultiLine();
    info->setAsCustomHtmlText(true);
    info->setValue("<p><b>Info</b> text</p>");
    const auto notes = holder.add<KnobString>("notes");
    notes->setAsMultiLine();
    auto infoGui = row<KnobGuiString>(info);
    auto notesGui = row<KnobGuiString>(notes);
    notes->setExpression(0, "'given'", false, false);
    notesGui->onExprChanged(0);
    for (const auto& [knob, gui] : {std::pair{info, infoGui}, std::pair{notes, notesGui}}) {
        SCOPED_TRACE(knob->getName());
        const std::string before = knob->getValue();
        AnimatingTextEdit* area = gui->textEdit();
        ASSERT_TRUE(area && area->isReadOnly());
        showAndFocus(area);
        QTest::keyClick(area, Qt::Key_Right);
        QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(area, Qt::Key_Return, Qt::ControlModifier);
        area->clearFocus();
        QApplication::processEvents();
        EXPECT_EQ(knob->getValue(), before);
        EXPECT_EQ(stack().count(), 0);
    }
}

// A text area that cannot be edited keeps the typing an editable one takes, as a read-only field does: a digit or a
// letter typed into it reaches no shortcut of the window, while Escape and the keys with Control still do.
TEST_F(Rows, ATextAreaThatCannotBeEditedKeepsTheTypingFromTheWindowsShortcuts) {
    const auto notes = holder.add<KnobString>("notes");
    notes->setAsMultiLine();
    notes->setValue("some notes");
    auto gui = row<KnobGuiString>(notes);
    AnimatingTextEdit* area = gui->textEdit();
    ASSERT_TRUE(area);
    QWidget* window = area->window();
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool reachesTheWindow;
    };
    const Case cases[] = {{Qt::Key_1, Qt::NoModifier, false},       {Qt::Key_S, Qt::NoModifier, false},
                          {Qt::Key_Space, Qt::NoModifier, false},   {Qt::Key_S, Qt::ShiftModifier, false},
                          {Qt::Key_Escape, Qt::NoModifier, true},   {Qt::Key_S, Qt::ControlModifier, true},
                          {Qt::Key_PageUp, Qt::ControlModifier, true}};
    std::vector<std::unique_ptr<QAction>> actions;
    std::vector<int> fired(std::size(cases), 0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        actions.push_back(std::make_unique<QAction>(window));
        actions.back()->setShortcut(QKeySequence(int(cases[i].key) | int(cases[i].modifiers)));
        actions.back()->setShortcutContext(Qt::WindowShortcut);
        window->addAction(actions.back().get());
        QObject::connect(actions.back().get(), &QAction::triggered, [&fired, i] { ++fired[i]; });
    }
    // The window's own keys are those handed on to it, as a press the area does not take.
    struct PressesHandedOn : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            const int key = e->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(e)->key() : 0;
            if (key != 0 && key != Qt::Key_Shift && key != Qt::Key_Control) ++count;
            return false;
        }
        int count = 0;
    } handedOn;
    window->installEventFilter(&handedOn);
    // Read-only, then made editable again.
    for (const bool readOnly : {true, false}) {
        area->setReadOnlyOmbrix(readOnly);
        showAndFocus(area);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            fired[i] = handedOn.count = 0;
            QTest::keyClick(area, cases[i].key, cases[i].modifiers);
            const std::string shown = QKeySequence(int(cases[i].key) | int(cases[i].modifiers)).toString().toStdString() +
                                      (readOnly ? " read-only" : " editable");
            EXPECT_EQ(fired[i] + handedOn.count, cases[i].reachesTheWindow ? 1 : 0) << shown;
        }
        if (readOnly) EXPECT_EQ(area->toPlainText(), "some notes");
    }
}

// A rich text keeps its user's text as plain text: a rich snippet pasted into it comes in as its text alone, without
// an image (which would read its file, and leave an object character in the value) nor a look that the value loses.
TEST_F(Rows, ARichTextPastedIntoATextAreaComesInAsItsText) {
    const auto label = holder.add<KnobString>("label");
    label->setAsMultiLine();
    label->setUsesRichText(true);
    auto gui = row<KnobGuiString>(label);
    AnimatingTextEdit* area = gui->textEdit();
    showAndFocus(area);
    auto* copied = new QMimeData;
    copied->setHtml("<b>hi</b><img src='/absent/picture.png'>");
    copied->setText("hi");
    QApplication::clipboard()->setMimeData(copied);
    QTest::keyClick(area, Qt::Key_V, Qt::ControlModifier);
    EXPECT_THAT(area->toHtml().toStdString(), testing::Not(testing::HasSubstr("picture")));
    QTest::keyClick(area, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(KnobGuiString::removeAutoAddedHtmlTags(QString::fromStdString(label->getValue())), "hi");
}

// Text that comes into a text area without a key (dropped onto it, or pasted with the middle button) is an edit as
// typing is: it is committed, at once for a drop onto an area that the user is not in, else on leaving the area.
TEST_F(Rows, TextDroppedOrPastedWithTheMouseIntoATextAreaIsCommitted) {
    const auto notes = holder.add<KnobString>("notes");
    notes->setAsMultiLine();
    auto gui = row<KnobGuiString>(notes);
    AnimatingTextEdit* area = gui->textEdit();
    ASSERT_TRUE(area);
    QMimeData data;
    data.setText("dropped");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area->viewport(), &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area->viewport(), &drop);
    QApplication::processEvents();
    if (area->hasFocus()) area->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(notes->getValue(), "dropped");
    EXPECT_EQ(stack().count(), 1);

    if (QApplication::clipboard()->supportsSelection()) {
        QApplication::clipboard()->setText(" and selected", QClipboard::Selection);
        showAndFocus(area);
        area->moveCursor(QTextCursor::End);
        const QRect end = area->cursorRect();
        QTest::mouseClick(area->viewport(), Qt::MiddleButton, Qt::NoModifier, end.center());
        area->clearFocus();
        QApplication::processEvents();
        EXPECT_EQ(notes->getValue(), "dropped and selected");
        stack().undo();  // the edits of one text merge into one step
        EXPECT_EQ(notes->getValue(), "");
    }
}

TEST_F(Rows, StringsShownAsRichTextNameNoFileToRead) {
    const QString picture = QStringLiteral("/absent/picture.png");
    const std::string image = "<img src='" + picture.toStdString() + "'>";
    const auto info = holder.add<KnobString>("info");
    info->setAsMultiLine();
    info->setAsCustomHtmlText(true);
    info->setValue("<p>Info " + image + "</p>");
    const auto note = holder.add<KnobString>("note");
    note->setAsLabel();
    note->setIconLabel("/absent/icon.png");
    note->setValue("<b>Note</b>\n" + image);
    auto infoGui = row<KnobGuiString>(info);
    auto noteGui = row<KnobGuiString>(note);
    ASSERT_TRUE(infoGui->textEdit() && noteGui->valueLabel());
    EXPECT_THAT(infoGui->textEdit()->toHtml().toStdString(), testing::Not(testing::HasSubstr("picture")));
    EXPECT_THAT(infoGui->textEdit()->toPlainText().toStdString(), testing::HasSubstr("Info"));
    EXPECT_THAT(noteGui->valueLabel()->text().toStdString(), testing::Not(testing::HasSubstr("picture")));
    EXPECT_THAT(noteGui->valueLabel()->text().toStdString(), testing::HasSubstr("Note"));
}

TEST(RichText, StoredFormRoundTrips) {
    const QString value = "<i><b><font size=\"12\" color=\"#ff0000\" face=\"Arial\"><Ombrix>(over)</Ombrix>Hi"
                          "</font></b></i>";
    EXPECT_EQ(KnobGuiString::removeAutoAddedHtmlTags(value), "Hi");
    EXPECT_EQ(KnobGuiString::getOmbrixHtmlTagContent(value), "(over)Hi");
    EXPECT_EQ(KnobGuiString::removeOmbrixHtmlTag(value),
              "<i><b><font size=\"12\" color=\"#ff0000\" face=\"Arial\">Hi</font></b></i>");
    QFont font;
    QColor color;
    KnobGuiString::parseFont("<i><font size=\"9\" color=\"#00ff00\" face=\"Courier\">x</font></i>", &font, &color);
    EXPECT_EQ(font.pointSize(), 9);
    EXPECT_EQ(font.family(), "Courier");
    EXPECT_TRUE(font.italic());
    EXPECT_EQ(color, QColor(0, 255, 0));
    QString sizeAndFace = "<font size=\"6\" face=\"Arial\">x</font>";
    KnobGuiString::findReplaceColorName(sizeAndFace, QColor(0, 0, 255));
    EXPECT_EQ(sizeAndFace, "<font size=\"6\" color=\"#0000ff\" face=\"Arial\">x</font>");
    EXPECT_EQ(KnobGuiString::removeAutoAddedHtmlTags("<font size=\"6\" color=\"#000000\" face=\"A\">a</b>c</font>"),
              "a</b>c")
        << "a closer typed by the user stays";
}

TEST_F(Rows, ResetOfAParametricCurveIsOneUndoStepAndOffWhileLinked) {
    const auto curves = holder.add<KnobParametric>("curves", 2);
    for (int d = 0; d < 2; ++d) {
        curves->addControlPoint(eValueChangedReasonUserEdited, d, 0., 0.);
        curves->addControlPoint(eValueChangedReasonUserEdited, d, 1., 1.);
    }
    curves->setDefaultCurvesFromCurves();
    for (int d = 0; d < 2; ++d) curves->addControlPoint(eValueChangedReasonUserEdited, d, 0.5, 0.9);
    auto gui = row<KnobGuiParametric>(curves);
    gui->resetButton()->click();
    int count = 0;
    curves->getNControlPoints(1, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(stack().index(), 1);
    stack().undo();
    curves->getNControlPoints(0, &count);
    EXPECT_EQ(count, 3);
    curves->getNControlPoints(1, &count);
    EXPECT_EQ(count, 3);
    screenshot("parametric");
    ASSERT_TRUE(gui->curveOf(0) && gui->curveOf(1));
    EXPECT_TRUE(gui->curveOf(0)->isVisible() && gui->curveOf(1)->isVisible());
    std::vector<CurveGuiPtr> selected;
    gui->getSelectedCurves(&selected);
    EXPECT_EQ(selected.size(), 2u) << "the curve view edits the curves selected in the list";

    // A render freezes the curves with the other parameters, and gives them back when it ends.
    gui->onFrozenChanged(true);
    EXPECT_FALSE(gui->resetButton()->isEnabled());
    EXPECT_FALSE(gui->curveWidget()->isEnabled());
    gui->onFrozenChanged(false);
    EXPECT_TRUE(gui->resetButton()->isEnabled());
    EXPECT_TRUE(gui->curveWidget()->isEnabled());

    curves->setEnabled(0, false);
    gui->setEnabledSlot();
    EXPECT_FALSE(gui->resetButton()->isEnabled());
    EXPECT_FALSE(gui->curveWidget()->isEnabled()) << "the curves cannot be dragged either";
}

// The curve view shows the curves whose items are selected in the list and that have points; a plug-in's new colour
// or dimension name reaches the curve and its item.
TEST_F(Rows, TheParametricListChoosesTheCurvesShownAndFollowsThePlugin) {
    const auto curves = holder.add<KnobParametric>("curves", 3);
    curves->addControlPoint(eValueChangedReasonUserEdited, 1, 0., 0.);
    curves->addControlPoint(eValueChangedReasonUserEdited, 1, 1., 1.);
    const auto gui = row<KnobGuiParametric>(curves);
    QTreeWidget* tree = gui->tree();
    const auto shown = [&] {
        std::vector<bool> visible;
        for (int d = 0; d < 3; ++d) visible.push_back(gui->curveOf(d)->isVisible());
        return visible;
    };
    for (int d = 0; d < 3; ++d) EXPECT_TRUE(tree->topLevelItem(d)->isSelected()) << d;
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false})) << "a curve without points stays hidden";
    tree->clearSelection();
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
    tree->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, false}));
    curves->addControlPoint(eValueChangedReasonUserEdited, 0, 0.5, 0.5);
    curves->addControlPoint(eValueChangedReasonUserEdited, 2, 0.5, 0.5);
    QApplication::processEvents();
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false})) << "a new point shows a selected curve only";

    curves->setCurveColor(2, 0.25, 0.5, 0.75);
    curves->setDimensionName(2, "blue");
    QApplication::processEvents();
    EXPECT_EQ(gui->curveOf(2)->getColor(), QColor::fromRgbF(0.25, 0.5, 0.75));
    EXPECT_EQ(gui->curveOf(2)->getName(), "blue");
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "blue");
}

// Resetting some of the curves is one step too, and it renders the node once, not once a curve; so do its undo and
// its redo. The curves left out keep their points.
TEST_F(Rows, ResetOfSomeParametricCurvesRendersOnceAndLeavesTheOthers) {
    const auto curves = holder.add<KnobParametric>("curves", 3);
    for (int d = 0; d < 3; ++d) {
        curves->addControlPoint(eValueChangedReasonUserEdited, d, 0., 0.);
        curves->addControlPoint(eValueChangedReasonUserEdited, d, 1., 1.);
    }
    curves->setDefaultCurvesFromCurves();
    for (int d = 0; d < 3; ++d) curves->addControlPoint(eValueChangedReasonUserEdited, d, 0.5, 0.9);
    auto gui = row<KnobGuiParametric>(curves);
    gui->tree()->topLevelItem(1)->setSelected(false);
    const auto points = [&] {
        std::vector<int> counts(3, 0);
        for (int d = 0; d < 3; ++d) curves->getNControlPoints(d, &counts[d]);
        return counts;
    };
    const int stepsBefore = stack().index();
    holder.evaluations = 0;
    gui->resetButton()->click();
    EXPECT_EQ(points(), (std::vector<int>{2, 3, 2}));
    EXPECT_EQ(holder.evaluations, 1) << "reset";
    EXPECT_EQ(stack().index(), stepsBefore + 1);
    holder.evaluations = 0;
    stack().undo();
    EXPECT_EQ(points(), (std::vector<int>{3, 3, 3}));
    EXPECT_EQ(holder.evaluations, 1) << "undo";
    holder.evaluations = 0;
    stack().redo();
    EXPECT_EQ(points(), (std::vector<int>{2, 3, 2}));
    EXPECT_EQ(holder.evaluations, 1) << "redo";
}

// Curves that a reset emptied and its undo gives back show again in the curve view, with their items selected.
TEST_F(Rows, CurvesThatAnUndoGivesBackShowAgain) {
    const auto curves = holder.add<KnobParametric>("curves", 2);
    curves->setDefaultCurvesFromCurves();  // no points
    for (int d = 0; d < 2; ++d) {
        curves->addControlPoint(eValueChangedReasonUserEdited, d, 0., 0.);
        curves->addControlPoint(eValueChangedReasonUserEdited, d, 1., 1.);
    }
    const auto gui = row<KnobGuiParametric>(curves);
    const auto shown = [&] { return std::vector<bool>{gui->curveOf(0)->isVisible(), gui->curveOf(1)->isVisible()}; };
    ASSERT_EQ(shown(), (std::vector<bool>{true, true}));
    gui->resetButton()->click();
    EXPECT_EQ(shown(), (std::vector<bool>{false, false})) << "no points to show";
    stack().undo();
    EXPECT_EQ(shown(), (std::vector<bool>{true, true}));
    stack().redo();
    EXPECT_EQ(shown(), (std::vector<bool>{false, false}));
    stack().undo();
    gui->tree()->topLevelItem(1)->setSelected(false);
    gui->resetButton()->click();
    stack().undo();
    EXPECT_EQ(shown(), (std::vector<bool>{true, false})) << "the curve whose item is not selected stays hidden";
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(Rows, OpeningARichTextChangesNothingUntilItsFirstEdit) {
    const std::vector<std::string> values = {"", "Hello", "a <b>bold</b> word"};
    std::vector<std::shared_ptr<KnobString>> texts;
    std::vector<std::shared_ptr<KnobGuiString>> guis;
    for (std::size_t i = 0; i < values.size(); ++i) {
        texts.push_back(holder.add<KnobString>("text" + std::to_string(i)));
        texts.back()->setAsMultiLine();
        texts.back()->setUsesRichText(true);
        texts.back()->setValue(values[i]);
        guis.push_back(row<KnobGuiString>(texts.back()));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(texts[i]->getValue(), values[i]) << "showing it wrote nothing";
        EXPECT_EQ(guis[i]->textEdit()->toPlainText().toStdString(), values[i]) << "the user's own tags show";
    }
    EXPECT_EQ(stack().count(), 0);
    // Nor does moving the cursor in it and leaving: keys that change no text are no edit.
    showAndFocus(guis[1]->textEdit());
    QTest::keyClick(guis[1]->textEdit(), Qt::Key_End);
    QTest::keyClick(guis[1]->textEdit(), Qt::Key_Left, Qt::ShiftModifier);
    guis[1]->textEdit()->clearFocus();
    QApplication::processEvents();
    EXPECT_EQ(texts[1]->getValue(), "Hello");
    EXPECT_EQ(stack().count(), 0);
    // The first format edit puts the value in the font tag, and the tags come off again as they went on.
    guis[1]->boldChanged(true);
    const QString value = QString::fromStdString(texts[1]->getValue());
    EXPECT_TRUE(value.startsWith("<b><font size=\"6\" color=\"#000000\" face=\"")) << value.toStdString();
    EXPECT_TRUE(value.endsWith(">Hello</font></b>")) << value.toStdString();
    EXPECT_EQ(guis[1]->textEdit()->toPlainText(), "Hello");
    stack().undo();
    EXPECT_EQ(texts[1]->getValue(), "Hello");
}

// A font tag inside the text (a script's, or typed) is the user's: the text area shows it, an edit keeps it, and the
// format bar puts the text in a font tag of its own around it.
TEST_F(Rows, AFontTagOfTheUsersOwnIsNeitherHiddenNorLostNorReformatted) {
    const std::string own = "Hi <font size=\"3\" color=\"#ff0000\">there</font>";
    const auto text = richText(own);
    auto gui = row<KnobGuiString>(text);
    AnimatingTextEdit* area = gui->textEdit();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->toPlainText().toStdString(), own);

    area->setFocus(Qt::MouseFocusReason);
    area->moveCursor(QTextCursor::End);
    QTest::keyClicks(area, "!");
    QTest::keyClick(area, Qt::Key_Return, Qt::ControlModifier);
    const QString edited = QString::fromStdString(text->getValue());
    EXPECT_TRUE(edited.endsWith(QString::fromStdString(own) + "!</font>")) << edited.toStdString();
    EXPECT_EQ(area->toPlainText().toStdString(), own + "!");

    stack().undo();
    ASSERT_EQ(text->getValue(), own);
    gui->onFontSizeChanged(9);
    const QString sized = QString::fromStdString(text->getValue());
    EXPECT_TRUE(sized.startsWith("<font size=\"9\" ")) << sized.toStdString();
    EXPECT_TRUE(sized.endsWith(QString::fromStdString(own) + "</font>")) << "the user's own size stays 3";
}

// The format bar follows the value: a format undone, or set by a script, is what the next edit of the text keeps.
TEST_F(Rows, TheFormatBarFollowsAFormatUndoneOrSetFromElsewhere) {
    const QString plain = "<font size=\"6\" color=\"#000000\" face=\"Sans\">x</font>";
    const auto text = richText(plain.toStdString());
    auto gui = row<KnobGuiString>(text);
    AnimatingTextEdit* area = gui->textEdit();
    ASSERT_TRUE(area);
    const auto commitTyping = [&](const char* typed) {
        area->setFocus(Qt::MouseFocusReason);
        area->moveCursor(QTextCursor::End);
        QTest::keyClicks(area, typed);
        QTest::keyClick(area, Qt::Key_Return, Qt::ControlModifier);
        return QString::fromStdString(text->getValue());
    };
    gui->boldChanged(true);
    gui->onFontSizeChanged(12);
    stack().undo();
    stack().undo();
    ASSERT_EQ(QString::fromStdString(text->getValue()), plain);
    EXPECT_EQ(commitTyping("y"), "<font size=\"6\" color=\"#000000\" face=\"Sans\">xy</font>")
        << "neither the bold nor the size undone comes back";

    text->setValue("<i><font size=\"9\" color=\"#ff0000\" face=\"Sans\">xy</font></i>");
    EXPECT_EQ(commitTyping("z"), "<i><font size=\"9\" color=\"#ff0000\" face=\"Sans\">xyz</font></i>")
        << "a format set from elsewhere stays";
}

TEST_F(Rows, BoldAndItalicWrapTheFontOpenerAndComeOffAgain) {
    const QString plain = "<font size=\"6\" color=\"#000000\" face=\"Sans\">x</font>";
    const auto text = richText(plain.toStdString());
    auto gui = row<KnobGuiString>(text);
    gui->boldChanged(true);
    gui->italicChanged(true);
    EXPECT_EQ(QString::fromStdString(text->getValue()), "<i><b>" + plain + "</b></i>");
    gui->boldChanged(false);
    gui->italicChanged(false);
    EXPECT_EQ(QString::fromStdString(text->getValue()), plain);
    EXPECT_EQ(gui->textEdit()->toPlainText(), "x") << "the tags never show";
}

// A font opener without a face (a value that a script wrote): the new face goes into the opener, and text of the
// user's that reads like the attribute stays as it was.
TEST_F(Rows, ANewFaceGoesIntoTheFontOpenerOnly) {
    const auto text = richText("<font size=\"6\" color=\"#000000\">say face=\"x\" now</font>");
    auto gui = row<KnobGuiString>(text);
    QFont font;
    font.setFamily("Courier");
    gui->onCurrentFontChanged(font);
    EXPECT_EQ(text->getValue(), "<font size=\"6\" color=\"#000000\" face=\"" + font.family().toStdString() +
                                    "\">say face=\"x\" now</font>");
    EXPECT_EQ(gui->textEdit()->toPlainText().toStdString(), "say face=\"x\" now");
}

// While the font colour dialog waits, a script may make the panel's rows again: the text area goes, the dialog with
// it, and nothing is set.
TEST_F(Rows, AFontColourPickedForARowThatWentMeanwhileSetsNothing) {
    const std::string value = "<font size=\"6\" color=\"#000000\" face=\"Sans\">x</font>";
    const auto text = richText(value);
    std::weak_ptr<KnobGui> weak = row(text);
    bool shown = false;
    QTimer::singleShot(0, [&] {
        const QPointer<QColorDialog> dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = true;
        dialog->setCurrentColor(Qt::red);
        text->setKnobGuiPointer(KnobGuiIPtr());
        if (const KnobGuiPtr gui = weak.lock()) gui->removeGui();
        container->widgets.erase(text);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (dialog) dialog->accept();
    });
    auto* const widget = static_cast<KnobGuiString*>(weak.lock().get());  // the row alone holds it
    widget->colorFontButtonClicked();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(text->getValue(), value);
    EXPECT_EQ(stack().count(), 0);
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST(FilePathRewrites, UndoGivesEveryRewrittenPathItsValueBack) {
    RecordingHolder holder;
    const auto plate = holder.add<KnobFile>("plate");
    const auto matte = holder.add<KnobFile>("matte");
    const auto other = holder.add<KnobFile>("other");
    plate->setValue("[Shots]/plate.exr");
    matte->setValue("[Shots]/matte.exr");
    other->setValue("/elsewhere/a.exr");
    const std::vector<std::shared_ptr<Knob<std::string>>> knobs = {plate, matte, other};
    QUndoStack stack;
    auto* step = new QUndoCommand("rename");
    new RewriteFilePathsCommand([&] { return knobs; },
                                [&] {
                                    for (const auto& knob : knobs) {
                                        std::string path = knob->getValue();
                                        if (path.rfind("[Shots]", 0) == 0) knob->setValue("[Plates]" + path.substr(7));
                                    }
                                },
                                step);
    stack.push(step);
    EXPECT_EQ(plate->getValue(), "[Plates]/plate.exr");
    EXPECT_EQ(matte->getValue(), "[Plates]/matte.exr");
    stack.undo();
    EXPECT_EQ(plate->getValue(), "[Shots]/plate.exr");
    EXPECT_EQ(matte->getValue(), "[Shots]/matte.exr");
    EXPECT_EQ(other->getValue(), "/elsewhere/a.exr");
    stack.redo();
    EXPECT_EQ(matte->getValue(), "[Plates]/matte.exr");
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {

TEST_F(Rows, EditingALayerKeepsItsOwnNameAndRefusesAnothersName) {
    const auto layers = holder.add<KnobLayers>("layers");
    layers->setTable({{"Mask", "R G B"}, {"Depth", "Z"}});
    auto gui = row<KnobGuiTable>(layers);
    QString answer = "Mask";
    KnobGuiLayers::setLayerDialogForTests([&answer](QString* name, QStringList* channels) {
        *name = answer;
        *channels = QStringList{"A"};
        return true;
    });
    auto* view = window()->findChild<TableView*>();
    ASSERT_TRUE(view && view->item(0, 0) && view->item(0, 1));
    EXPECT_TRUE(view->item(0, 0)->flags().testFlag(Qt::ItemIsEditable)) << "a name is typed in the table";
    EXPECT_FALSE(view->item(0, 1)->flags().testFlag(Qt::ItemIsEditable)) << "channels are edited in the dialog";
    gui->selectRows({0});
    gui->onEditButtonClicked();
    EXPECT_EQ(gui->shownRows().value(0), (QStringList{"Mask", "A"})) << "its own name is no duplicate";
    answer = "Depth";
    testing::internal::CaptureStderr();
    gui->selectRows({0});
    gui->onEditButtonClicked();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("A Layer with the same name already exists"));
    KnobGuiLayers::setLayerDialogForTests(nullptr);
    EXPECT_EQ(gui->shownRows().value(0), (QStringList{"Mask", "A"}));
}

/// A row's dialog accepted as it opened is an edit all the same, one undo step, from the Edit button as from a
/// double-click.
TEST_F(Rows, ARowsDialogAcceptedAsItOpenedIsOneStep) {
    const auto layers = holder.add<KnobLayers>("layers");
    layers->setTable({{"Mask", "R G B"}});
    const auto variables = holder.add<KnobPath>("variables");
    variables->setMultiPath(true);
    variables->setTable({{"Shots", "/shots"}});
    auto layersGui = row<KnobGuiTable>(layers);
    auto paths = row<KnobGuiTable>(variables);
    KnobGuiLayers::setLayerDialogForTests([](QString*, QStringList*) { return true; });
    KnobGuiPath::setDirectoryDialogForTests([](const QString& start, QString* chosen) {
        *chosen = start;
        return true;
    });
    layersGui->selectRows({0});
    layersGui->onEditButtonClicked();
    EXPECT_EQ(stack().count(), 1) << "the layer's Edit button";
    paths->selectRows({0});
    paths->onEditButtonClicked();
    EXPECT_EQ(stack().count(), 2) << "the path variable's Edit button";
    auto* view = layersGui->getFieldContainer()->findChild<TableView*>();
    ASSERT_TRUE(view);
    stack().setIndex(0);
    view->setCurrentIndex(view->tableModel()->index(0, 1));
    QMetaObject::invokeMethod(layersGui.get(), "onItemDoubleClicked", Qt::DirectConnection);
    EXPECT_EQ(stack().count(), 1) << "a double-click on the channels";
    KnobGuiLayers::setLayerDialogForTests(nullptr);
    KnobGuiPath::setDirectoryDialogForTests(nullptr);
    EXPECT_EQ(layers->getValue(), "<Name>Mask</Name><Channels>R G B</Channels>");
    EXPECT_EQ(variables->getValue(), "<Name>Shots</Name><Value>/shots</Value>");
}

/// The layer dialog goes while it waits, as with its parent, the window, on a quit: adding and editing then change
/// nothing.
TEST_F(Rows, ALayerDialogThatGoesWhileItWaitsChangesNoLayer) {
    const auto layers = holder.add<KnobLayers>("layers");
    layers->setTable({{"Mask", "R G B"}, {"Depth", "Z"}});
    auto gui = row<KnobGuiTable>(layers);
    int deleted = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<NewLayerDialog*>(QApplication::activeModalWidget())) {
            ++deleted;
            delete dialog;
        }
    });
    watcher.start(20);
    gui->onAddButtonClicked();
    gui->selectRows({1});
    gui->onEditButtonClicked();
    watcher.stop();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(gui->shownRows(), (QList<QStringList>{{"Mask", "R G B"}, {"Depth", "Z"}}));
    EXPECT_EQ(stack().count(), 0);
}

/// The panel rebuilds its rows while the layer dialog waits (a script recreating the parameters, say): the widget
/// that asked has no table left, and neither an add nor an edit through it may replace the stored layers.
TEST_F(Rows, ARebuildWhileTheLayerDialogWaitsKeepsTheStoredLayers) {
    const auto layers = holder.add<KnobLayers>("layers");
    const KnobTable::Table before{{"Mask", "R G B"}, {"Depth", "Z"}};
    layers->setTable(before);
    auto gui = row<KnobGuiTable>(layers);
    KnobGuiLayers::setLayerDialogForTests([&gui](QString* name, QStringList* channels) {
        gui->removeGui();
        *name = "Extra";
        *channels = QStringList{"A"};
        return true;
    });
    gui->onAddButtonClicked();
    KnobTable::Table stored;
    layers->getTable(&stored);
    EXPECT_EQ(stored, before) << "an add";

    gui = row<KnobGuiTable>(layers);
    gui->selectRows({1});
    gui->onEditButtonClicked();
    KnobGuiLayers::setLayerDialogForTests(nullptr);
    stored.clear();
    layers->getTable(&stored);
    EXPECT_EQ(stored, before) << "an edit";
    EXPECT_EQ(stack().count(), 0);
}

/// A script changes the rows while the layer dialog waits: the edit goes to the row it was opened on, wherever that
/// row now stands, and nowhere once that row is gone.
TEST_F(Rows, ALayerDialogsEditGoesToItsOwnRowWhateverAScriptDidMeanwhile) {
    const auto layers = holder.add<KnobLayers>("layers");
    const KnobTable::Table start{{"Mask", "R G B"}, {"Depth", "Z"}, {"Motion", "U V"}};
    struct Case {
        const char* script;
        KnobTable::Table meanwhile;
        KnobTable::Table after;
    };
    const Case cases[] = {
        {"removes a row before it", {{"Depth", "Z"}, {"Motion", "U V"}}, {{"Depth", "A"}, {"Motion", "U V"}}},
        {"removes it", {{"Mask", "R G B"}, {"Motion", "U V"}}, {{"Mask", "R G B"}, {"Motion", "U V"}}},
        {"adds a row before it",
         {{"Extra", "X"}, {"Mask", "R G B"}, {"Depth", "Z"}, {"Motion", "U V"}},
         {{"Extra", "X"}, {"Mask", "R G B"}, {"Depth", "A"}, {"Motion", "U V"}}},
    };
    layers->setTable(start);
    auto gui = row<KnobGuiTable>(layers);
    auto* view = gui->getFieldContainer()->findChild<TableView*>();
    ASSERT_TRUE(view);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        for (const bool doubleClick : {false, true}) {
            SCOPED_TRACE(doubleClick ? "double-click" : "Edit button");
            layers->setTable(start);
            KnobGuiLayers::setLayerDialogForTests([&](QString* name, QStringList* channels) {
                layers->setTable(c.meanwhile);
                *name = "Depth";
                *channels = QStringList{"A"};
                return true;
            });
            gui->selectRows({1});
            if (doubleClick) {
                view->setCurrentIndex(view->tableModel()->index(1, 1));
                QMetaObject::invokeMethod(gui.get(), "onItemDoubleClicked", Qt::DirectConnection);
            } else {
                gui->onEditButtonClicked();
            }
            KnobGuiLayers::setLayerDialogForTests(nullptr);
            KnobTable::Table stored;
            layers->getTable(&stored);
            EXPECT_EQ(stored, c.after);
        }
    }
}

TEST_F(Rows, AnEditorGreyedOutWithTheFocusHandsItToThePanel) {
    // A field ahead of the rows in the window's focus chain, where the properties bin's spin box would be: a widget
    // disabled with the focus would pass it on along the chain, and the keys typed next would land in some field.
    auto* field = new QLineEdit(window());
    form->addRow(field);
    window()->setFocusPolicy(Qt::ClickFocus);
    const auto group = holder.add<KnobGroup>("group");
    group->setAsTab();
    const auto groupGui = row<KnobGuiGroup>(group);
    TabGroup* tabs = groupGui->getOrCreateTabWidget();
    tabs->addTab(group, QStringLiteral("Group"));
    form->addRow(tabs);
    const auto list = holder.add<KnobPath>("list");
    list->setAsStringList(true);
    const auto listGui = row<KnobGuiTable>(list);
    const auto curves = holder.add<KnobParametric>("curves", 1);
    const auto curvesGui = row<KnobGuiParametric>(curves);
    const auto press = holder.add<KnobButton>("press");
    const auto pressGui = row<KnobGuiButton>(press);
    const auto label = holder.add<KnobString>("label");
    label->setAsMultiLine();
    label->setUsesRichText(true);
    const auto labelGui = row<KnobGuiString>(label);
    QApplication::processEvents();
    struct Case {
        KnobIPtr knob;
        KnobGuiPtr gui;
        QWidget* editor;
    };
    const Case cases[] = {
        {group, groupGui, tabs->tabWidget()->tabBar()},
        {list, listGui, listGui->getFieldContainer()->findChild<QAbstractItemView*>()},
        {curves, curvesGui, curvesGui->tree()},
        {press, pressGui, pressGui->getButton()},
        {label, labelGui, labelGui->getFieldContainer()->findChild<SpinBox*>()},  // the format bar's size
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.editor) << c.knob->getName();
        c.editor->setFocus(Qt::TabFocusReason);  // a spin box takes the mouse's focus only from a press
        ASSERT_TRUE(c.editor->hasFocus()) << c.knob->getName();
        c.knob->setEnabled(0, false);
        c.gui->setEnabledSlot();
        EXPECT_FALSE(c.editor->isEnabled()) << c.knob->getName();
        EXPECT_EQ(QApplication::focusWidget(), window()) << c.knob->getName();
        c.knob->setEnabled(0, true);
        c.gui->setEnabledSlot();
        EXPECT_TRUE(c.editor->isEnabled()) << c.knob->getName();
    }
}

}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

/// A layer table whose refusals wait for the user, as the error dialog does, while `meanwhile` runs.
class WaitingLayers : public KnobGuiLayers {
public:
    using KnobGuiLayers::KnobGuiLayers;
    std::function<void()> meanwhile;

protected:
    bool tableChanged(int row, int column, std::string* newValue) override {
        const bool accepted = KnobGuiLayers::tableChanged(row, column, newValue);
        if (!accepted && meanwhile) meanwhile();
        return accepted;
    }
};

}  // namespace

/// The panel makes its rows again, or closes, while a dialog that the table opened waits: one that refuses a cell's
/// edit, or the layer dialog of a double-clicked cell. The widget that asked goes once the dialog is done, with the
/// table whose view or editor is still handling the edit, and the stored layers stay.
TEST_F(Rows, ATableWhoseRowGoesWhileItsDialogWaitsChangesNothing) {
    const auto layers = holder.add<KnobLayers>("layers");
    const KnobTable::Table before{{"Mask", "R G B"}, {"Depth", "Z"}};
    layers->setTable(before);
    std::weak_ptr<WaitingLayers> weak;
    const auto rowGoes = [&] {
        layers->setKnobGuiPointer(KnobGuiIPtr());
        if (const auto gui = weak.lock()) gui->removeGui();
        container->widgets.erase(layers);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    int asked = 0;
    KnobGuiLayers::setLayerDialogForTests([&](QString* name, QStringList* channels) {
        ++asked;
        rowGoes();
        *name = "Depth";
        *channels = QStringList{"A"};
        return true;
    });
    enum Way { eSetInTheCell, eTypedIntoTheCell, eDoubleClicked };
    for (const Way way : {eSetInTheCell, eTypedIntoTheCell, eDoubleClicked}) {
        SCOPED_TRACE(way);
        auto made = place<WaitingLayers>(std::make_shared<WaitingLayers>(layers, container.get()));
        weak = made;
        made->meanwhile = rowGoes;
        WaitingLayers* const table = made.get();
        made.reset();  // the panel alone holds it
        auto* view = window()->findChild<TableView*>();
        ASSERT_TRUE(view);
        testing::internal::CaptureStderr();
        if (way == eSetInTheCell) {
            table->editCell(1, 0, "Mask");
        } else if (way == eTypedIntoTheCell) {
            const QModelIndex cell = view->model()->index(1, 0);
            view->setCurrentIndex(cell);
            static_cast<QAbstractItemView*>(view)->edit(cell);
            auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(cell));
            ASSERT_TRUE(editor);
            editor->setText("Mask");
            QTest::keyClick(editor, Qt::Key_Return);
            QApplication::processEvents();  // the editor commits once the key is handled
        } else {
            const QRect cell = view->visualRect(view->model()->index(1, 1));
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        }
        const std::string printed = testing::internal::GetCapturedStderr();
        if (way != eDoubleClicked) {
            EXPECT_THAT(printed, testing::HasSubstr("same name already exists"));
        }
        EXPECT_EQ(asked, way == eDoubleClicked ? 1 : 0) << "the layer dialog asked";
        EXPECT_TRUE(weak.expired());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window()->findChild<TableView*>()) << "the table went with its row";
        KnobTable::Table stored;
        layers->getTable(&stored);
        EXPECT_EQ(stored, before);
        EXPECT_EQ(stack().count(), 0);
    }
    KnobGuiLayers::setLayerDialogForTests(nullptr);
}

}  // namespace Ombrix::Test
