// The preferences window in the real windowed program: Discard and Save of a preference, the plug-ins page's
// filter and switches, and the shortcut editor's effect on the menus.

#include <gmock/gmock.h>

#include <functional>

#include <QApplication>
#include <QColorDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QLineEdit>
#include <QTextEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUndoGroup>
#include <QUndoStack>

#include "engine/app/AppManager.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/app/Settings.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/value/Knob.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/dialogs/PreferencesPanel.h"
#include "gui/dialogs/PreferencesPanelPrivate.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiColor.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "gui/window/StyleSheet.h"
#include "tests/gui/dialogs/ModalAnswers.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/StyleChanges.h"

namespace Ombrix::Test {
namespace {

PreferencesPanel* openPreferences(GuiApp& app) {
    Gui* window = app.firstInstance()->getGui();
    window->showSettings();
    PreferencesPanel* panel = window->getPreferencesPanel();
    if (panel) app.waitFor([&] { return panel->isVisible(); });
    return panel;
}

/// Runs `work` on the preferences window of a fresh program whose message boxes `modals` answers; the run's status.
int runOnPreferences(ModalAnswers& modals, const std::function<void(GuiApp&, PreferencesPanel*)>& work) {
    GuiApp program;
    modals.install(program);
    return program.run({}, [&](GuiApp& app) {
        modals.watch();
        PreferencesPanel* panel = openPreferences(app);
        ASSERT_NE(panel, nullptr);
        work(app, panel);
    });
}

/// Opens a second window, made to `second`, and the preferences of both windows, the first window's first; empty
/// where a window or its preferences did not open.
std::vector<PreferencesPanel*> preferencesOfTwoWindows(GuiApp& app, GuiAppInstancePtr& second) {
    second = std::dynamic_pointer_cast<GuiAppInstance>(app.manager().newAppInstance(CLArgs(), false));
    if (!second || !second->getGui()) return {};
    std::vector<PreferencesPanel*> panels;
    for (Gui* window : {app.firstInstance()->getGui(), second->getGui()}) {
        window->showSettings();
        if (!window->getPreferencesPanel()) return {};
        panels.push_back(window->getPreferencesPanel());
    }
    return panels;
}

std::shared_ptr<Knob<int>> maxPanelsKnob() {
    return std::dynamic_pointer_cast<Knob<int>>(appPTR->getCurrentSettings()->getKnobByName("maxPanels"));
}

QMap<QString, QVariant> storeOf(const std::string& file) {
    QSettings store(QString::fromStdString(file), QSettings::IniFormat);
    QMap<QString, QVariant> values;
    for (const QString& key : store.allKeys()) values[key] = store.value(key);
    return values;
}

Plugin* highestVersion(const std::string& id) {
    const auto& plugins = appPTR->getPluginsList();
    const auto found = plugins.find(id);
    return found == plugins.end() || found->second.empty() ? nullptr : *found->second.rbegin();
}

QAction* menuAction(Gui* window, const QString& id) {
    for (QAction* action : window->findChildren<QAction*>())
        if (action->objectName() == id) return action;
    return nullptr;
}

TEST(Preferences, DiscardBringsAnEditBackAndSaveSurvivesARestart) {
    QMap<QString, QVariant> stored;
    {
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            PreferencesPanel* panel = openPreferences(app);
            ASSERT_NE(panel, nullptr);
            const auto knob = maxPanelsKnob();
            ASSERT_NE(knob, nullptr);
            const int before = knob->getValue();
            knob->setValue(before + 7);
            knob->setValue(before + 8);
            EXPECT_EQ(panel->changedKnobs().size(), 1u);
            app.save(panel->grab().toImage(), "preferences");
            QTest::mouseClick(panel->button("Discard"), Qt::LeftButton);
            EXPECT_FALSE(panel->isVisible());
            EXPECT_EQ(knob->getValue(), before);

            // After a Save, a later showing closed through the window frame reverts its own edits.
            panel = openPreferences(app);
            knob->setValue(before + 5);
            QTest::mouseClick(panel->button("Save"), Qt::LeftButton);
            EXPECT_FALSE(panel->isVisible());
            EXPECT_EQ(knob->getValue(), before + 5);
            panel = openPreferences(app);
            knob->setValue(before + 9);
            panel->close();
            EXPECT_EQ(knob->getValue(), before + 5);
            stored = storeOf(app.settingsFile());
        });
        EXPECT_EQ(status, 0);
    }
    ASSERT_TRUE(stored.contains("maxPanels"));
    GuiApp restarted;
    restarted.settings = stored;
    const int status = restarted.run({}, [&](GuiApp&) {
        EXPECT_EQ(maxPanelsKnob()->getValue(), stored["maxPanels"].toInt());
        EXPECT_EQ(appPTR->getCurrentSettings()->getMaxPanelsOpened(), stored["maxPanels"].toInt());
    });
    EXPECT_EQ(status, 0);
}

/// The window's edits end with it, saved or put back: the main window's Undo, which the window's own history
/// joined, must not take a preference back, nor its Redo bring back one that Discard put back, behind the store.
TEST(Preferences, AClosedWindowLeavesNoEditToUndoFromTheMainWindow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const auto knob = maxPanelsKnob();
        ASSERT_NE(knob, nullptr);
        const int before = knob->getValue();
        for (const char* closing : {"Discard", "Save"}) {
            PreferencesPanel* panel = openPreferences(app);
            ASSERT_NE(panel, nullptr);
            const auto knobGui = std::dynamic_pointer_cast<KnobGui>(knob->getKnobGuiPointer());
            ASSERT_TRUE(knobGui && knobGui->getFieldContainer());
            auto* field = knobGui->getFieldContainer()->findChild<SpinBox*>();
            ASSERT_NE(field, nullptr);
            field->selectAll();
            QTest::keyClicks(field, QString::number(before + 3));
            QTest::keyClick(field, Qt::Key_Return);
            ASSERT_EQ(knob->getValue(), before + 3) << closing;
            ASSERT_TRUE(window->getUndoGroup()->canUndo()) << closing;
            QTest::mouseClick(panel->button(closing), Qt::LeftButton);
            const int kept = knob->getValue();
            EXPECT_EQ(kept, std::string(closing) == "Save" ? before + 3 : before);
            app.waitFor([&] { return !window->getUndoGroup()->canUndo(); }, 2000);
            EXPECT_FALSE(window->getUndoGroup()->canUndo()) << closing;
            EXPECT_FALSE(window->getUndoGroup()->canRedo()) << closing;
            if (window->getUndoGroup()->canUndo()) window->getUndoGroup()->undo();
            EXPECT_EQ(knob->getValue(), kept) << closing;
        }
    });
    EXPECT_EQ(status, 0);
}

/// Escape, and a close through the window frame, drop a number still being typed into a field, as Discard does: it
/// neither stays in force behind the closed window nor waits in the field for the next Save to store it.
TEST(Preferences, ClosingWithoutSaveDropsANumberStillBeingTyped) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        // A field of the page shown first.
        const auto knob =
            std::dynamic_pointer_cast<Knob<int>>(appPTR->getCurrentSettings()->getKnobByName("autoSaveDelay"));
        ASSERT_NE(knob, nullptr);
        const int before = knob->getValue();
        for (const bool escape : {true, false}) {
            PreferencesPanel* panel = openPreferences(app);
            ASSERT_NE(panel, nullptr);
            panel->activateWindow();
            QApplication::setActiveWindow(panel);
            const auto knobGui = std::dynamic_pointer_cast<KnobGui>(knob->getKnobGuiPointer());
            ASSERT_TRUE(knobGui && knobGui->getFieldContainer());
            auto* field = knobGui->getFieldContainer()->findChild<SpinBox*>();
            ASSERT_NE(field, nullptr);
            field->setFocus(Qt::OtherFocusReason);
            ASSERT_TRUE(app.waitFor([&] { return field->hasFocus(); }, 2000)) << escape;
            field->selectAll();
            QTest::keyClicks(field, QString::number(before + 4));
            if (escape)
                QTest::keyClick(field, Qt::Key_Escape);
            else
                panel->close();
            app.waitFor([&] { return !panel->isVisible(); }, 2000);
            EXPECT_FALSE(panel->isVisible()) << escape;
            EXPECT_EQ(knob->getValue(), before) << escape;

            panel = openPreferences(app);
            EXPECT_EQ(field->text(), QString::number(before)) << escape;
            QTest::mouseClick(panel->button("Save"), Qt::LeftButton);
            EXPECT_EQ(knob->getValue(), before) << escape;
        }
    });
    EXPECT_EQ(status, 0);
}

/// Counts the paint events of the widget it watches.
class Paints : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

/// An interface colour follows its dialog live without restyling the windows at each step, which goes through every
/// widget of a large project: the windows take the colour once the dialog is accepted, and keep their style when it
/// is cancelled. A colour that the style sheet does not hold redraws the windows without restyling them.
TEST(Preferences, AnInterfaceColourRestylesTheWindowsOnlyOnceItsDialogIsAccepted) {
    GuiApp program;
    // The colour dialogs are answered here.
    program.whenModal = [](QWidget*) {};
    const int status = program.run({}, [&](GuiApp& app) {
        ASSERT_TRUE(openPreferences(app));
        const SettingsPtr settings = appPTR->getCurrentSettings();
        const auto base = std::dynamic_pointer_cast<KnobColor>(settings->getKnobByName("base"));
        ASSERT_TRUE(base);
        const auto gui = std::dynamic_pointer_cast<KnobGuiColor>(base->getKnobGuiPointer());
        ASSERT_TRUE(gui);
        Gui* window = app.firstInstance()->getGui();
        StyleChanges restyles;
        window->installEventFilter(&restyles);
        const QString sheet = qApp->styleSheet();
        const QString before = styleSheetColor(base->getValue(0), base->getValue(1), base->getValue(2));
        ASSERT_TRUE(sheet.contains(before));
        const auto baseInSheet = [&] {
            return styleSheetColor(base->getValue(0), base->getValue(1), base->getValue(2));
        };
        const auto runDialog = [&](const std::function<void(QColorDialog&)>& work) {
            QTimer::singleShot(0, [&] {
                QColorDialog* dialog = nullptr;
                ASSERT_TRUE(app.waitFor([&] { return (dialog = gui->getColorDialog()) && dialog->isVisible(); }));
                work(*dialog);
            });
            gui->showColorDialog();
            app.settle();
        };

        runDialog([&](QColorDialog& dialog) {
            for (const QColor& colour : {QColor(Qt::red), QColor(Qt::green), QColor(128, 26, 26)}) {
                dialog.setCurrentColor(colour);
                app.settle();
            }
            EXPECT_NE(baseInSheet(), before) << "the preference follows the dialog";
            EXPECT_EQ(restyles.count, 0) << "no restyle while the colour follows the pointer";
            dialog.reject();
        });
        EXPECT_EQ(restyles.count, 0) << "cancelled: the colour before, and the style before";
        EXPECT_EQ(qApp->styleSheet(), sheet);

        runDialog([&](QColorDialog& dialog) {
            dialog.setCurrentColor(QColor(128, 26, 26));
            app.settle();
            EXPECT_EQ(restyles.count, 0);
            dialog.accept();
        });
        EXPECT_GT(restyles.count, 0) << "accepted: the windows take the colour";
        ASSERT_NE(baseInSheet(), before);
        EXPECT_TRUE(qApp->styleSheet().contains(baseInSheet())) << baseInSheet().toStdString();

        TimeLineGui* timeLine = window->findChild<TimeLineGui*>();
        ASSERT_TRUE(timeLine && timeLine->isVisible());
        Paints paints;
        timeLine->installEventFilter(&paints);
        restyles.count = 0;
        const auto background = std::dynamic_pointer_cast<KnobColor>(settings->getKnobByName("timelineBGColor"));
        ASSERT_TRUE(background);
        background->setValues(0.4, 0.1, 0.1, ViewSpec::all(), eValueChangedReasonUserEdited);
        app.waitFor([&] { return paints.count > 0; });
        app.settle();
        EXPECT_EQ(restyles.count, 0) << "the time line's colour is not the sheet's";
        EXPECT_GT(paints.count, 0) << "the time line is drawn again with it";
    });
    EXPECT_EQ(status, 0);
}

TEST(Preferences, ThePluginsPageFiltersByLettersInOrderAndStoresItsSwitches) {
    ModalAnswers modals;
    const int status = runOnPreferences(modals, [&](GuiApp& app, PreferencesPanel* panel) {
        Plugin* grade = highestVersion("kelvo.openfx.GradePlugin");
        Plugin* merge = highestVersion("kelvo.openfx.MergePlugin");
        ASSERT_TRUE(grade && merge);
        QTreeWidgetItem* gradeRow = panel->pluginItem(grade);
        QTreeWidgetItem* mergeRow = panel->pluginItem(merge);
        ASSERT_TRUE(gradeRow && mergeRow);

        const struct {
            const char* filter;
            bool gradeShown, mergeShown;
        } cases[] = {{"gr", true, false}, {"GR", true, false}, {"rg", false, true}, {"zzz", false, false},
                     {"", true, true}};
        for (const auto& c : cases) {
            panel->pluginFilter()->clear();
            QTest::keyClicks(panel->pluginFilter(), c.filter);
            EXPECT_EQ(!gradeRow->isHidden(), c.gradeShown) << c.filter;
            EXPECT_EQ(!mergeRow->isHidden(), c.mergeShown) << c.filter;
            if (!*c.filter || (!c.gradeShown && !c.mergeShown)) {
                // No match hides every grouping too; no filter shows them all again, collapsed.
                QTreeWidget* tree = panel->pluginTree();
                for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                    EXPECT_EQ(tree->topLevelItem(i)->isHidden(), bool(*c.filter)) << c.filter;
                    if (!*c.filter) {
                        EXPECT_FALSE(tree->topLevelItem(i)->isExpanded());
                    }
                }
            }
        }
        {
            // Groupings that end with the same word stay apart; the same path is found again.
            QTreeWidget tree;
            std::vector<PluginTreeRow> rows;
            QTreeWidgetItem* filterBlur = pluginGroupingItem(&tree, rows, {"Filter", "Blur"});
            QTreeWidgetItem* colorBlur = pluginGroupingItem(&tree, rows, {"Color", "Blur"});
            ASSERT_TRUE(filterBlur && colorBlur);
            EXPECT_NE(filterBlur, colorBlur);
            EXPECT_EQ(filterBlur->parent()->text(0), "Filter");
            EXPECT_EQ(colorBlur->parent()->text(0), "Color");
            EXPECT_EQ(pluginGroupingItem(&tree, rows, {"Filter", "Blur"}), filterBlur);
            EXPECT_EQ(pluginGroupingItem(&tree, rows, {}), nullptr);
            EXPECT_EQ(tree.topLevelItemCount(), 2);
            EXPECT_EQ(rows.size(), 2u);
        }
        panel->pluginFilter()->clear();
        QTest::keyClicks(panel->pluginFilter(), "gr");
        if (gradeRow->parent()) {
            EXPECT_TRUE(gradeRow->parent()->isExpanded());
        }

        // A click changes the record at once; Discard reads it back from the store.
        auto* rsBox = qobject_cast<AnimatedCheckBox*>(panel->pluginTree()->itemWidget(gradeRow, 4));
        ASSERT_NE(rsBox, nullptr);
        ASSERT_TRUE(grade->isRenderScaleEnabled());
        QTest::mouseClick(rsBox, Qt::LeftButton);
        EXPECT_FALSE(grade->isRenderScaleEnabled());
        EXPECT_TRUE(panel->pluginSettingsChanged());
        panel->pageTree()->setCurrentItem(panel->pageTree()->findItems("Plug-ins", Qt::MatchRecursive).value(0));
        app.save(panel->grab().toImage(), "preferences_plugins");
        QTest::mouseClick(panel->button("Discard"), Qt::LeftButton);
        EXPECT_TRUE(grade->isRenderScaleEnabled());
        EXPECT_TRUE(rsBox->isChecked());

        // A switch that the store holds as no true or false, as a hand edit may leave it, reads as its default.
        const QString prefix =
            grade->getPluginID() + QStringLiteral("_%1_%2_").arg(grade->getMajorVersion()).arg(grade->getMinorVersion());
        for (const char* damaged : {"", "maybe", "2"}) {
            {
                QSettings store(QString::fromStdString(app.settingsFile()), QSettings::IniFormat);
                store.setValue(prefix + "rs", QString::fromLatin1(damaged));
                store.setValue(prefix + "mt", QString::fromLatin1(damaged));
            }
            panel = openPreferences(app);
            QTest::mouseClick(rsBox, Qt::LeftButton);
            ASSERT_FALSE(grade->isRenderScaleEnabled());
            QTest::mouseClick(panel->button("Discard"), Qt::LeftButton);
            EXPECT_TRUE(grade->isRenderScaleEnabled()) << '"' << damaged << '"';
            EXPECT_TRUE(grade->isMultiThreadingEnabled()) << '"' << damaged << '"';
            EXPECT_TRUE(rsBox->isChecked()) << '"' << damaged << '"';
        }
        {
            QSettings store(QString::fromStdString(app.settingsFile()), QSettings::IniFormat);
            store.remove(prefix + "rs");
            store.remove(prefix + "mt");
        }

        // Saved, it is in the store under the plug-in's ID and version.
        panel = openPreferences(app);
        auto* mtBox = qobject_cast<AnimatedCheckBox*>(panel->pluginTree()->itemWidget(gradeRow, 5));
        QTest::mouseClick(mtBox, Qt::LeftButton);
        EXPECT_FALSE(grade->isMultiThreadingEnabled());
        QTest::mouseClick(panel->button("Save"), Qt::LeftButton);
        const QString key = grade->getPluginID() + QStringLiteral("_%1_%2_mt").arg(grade->getMajorVersion()).arg(
                                                                              grade->getMinorVersion());
        const QMap<QString, QVariant> stored = storeOf(app.settingsFile());
        ASSERT_TRUE(stored.contains(key)) << key.toStdString();
        EXPECT_FALSE(stored[key].toBool());

        // Restore Defaults answered Yes resets the records with the boxes; a Discard then keeps the defaults.
        panel = openPreferences(app);
        modals.answer = "Yes";
        QTest::mouseClick(panel->button("Restore Defaults"), Qt::LeftButton);
        EXPECT_TRUE(grade->isMultiThreadingEnabled());
        EXPECT_TRUE(mtBox->isChecked());
        QTest::mouseClick(panel->button("Discard"), Qt::LeftButton);
        EXPECT_TRUE(grade->isMultiThreadingEnabled());
    });
    EXPECT_EQ(status, 0);
}

/// Restore Defaults puts the preferences back; the shortcuts, which have their own restore, stay as the editor shows
/// them, on disk as in force, and still hold after a restart.
TEST(Preferences, RestoreDefaultsKeepsTheShortcutsInTheStore) {
    GuiApp program;
    ModalAnswers modals;
    modals.install(program);
    QMap<QString, QVariant> stored;
    const int status = program.run({}, [&](GuiApp& app) {
        modals.watch();
        auto* entry =
            dynamic_cast<KeyBoundAction*>(guiApp()->getShortcutRegistry().find("Global", "enableRenderStats"));
        ASSERT_NE(entry, nullptr);
        PreferencesPanel* panel = openPreferences(app);
        ASSERT_NE(panel, nullptr);
        entry->modifiers = {Qt::NoModifier};
        entry->keys = {Qt::Key_F9};
        QTest::mouseClick(panel->button("Save"), Qt::LeftButton);
        ASSERT_EQ(storeOf(app.settingsFile()).value("Global/enableRenderStats_Symbol0").toInt(), int(Qt::Key_F9));

        panel = openPreferences(app);
        const auto knob = maxPanelsKnob();
        knob->setValue(knob->getDefaultValue(0) + 4);
        modals.answer = "Yes";
        QTest::mouseClick(panel->button("Restore Defaults"), Qt::LeftButton);
        EXPECT_EQ(knob->getValue(), knob->getDefaultValue(0));
        QTest::mouseClick(panel->button("Discard"), Qt::LeftButton);
        EXPECT_EQ(entry->keys, std::vector<Qt::Key>{Qt::Key_F9});
        stored = storeOf(app.settingsFile());
        EXPECT_FALSE(stored.contains("maxPanels"));
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stored.value("Global/enableRenderStats_Symbol0").toInt(), int(Qt::Key_F9));
    GuiApp restarted;
    restarted.settings = stored;
    EXPECT_EQ(restarted.run({}, [&](GuiApp&) {
        auto* entry =
            dynamic_cast<KeyBoundAction*>(guiApp()->getShortcutRegistry().find("Global", "enableRenderStats"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->keys, std::vector<Qt::Key>{Qt::Key_F9});
    }), 0);
}

/// Every shortcut shows whole in its column, the mouse ones with their long button names too.
TEST(ShortcutEditor, EveryShortcutShowsWholeInItsColumn) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        PreferencesPanel* panel = openPreferences(app);
        ASSERT_NE(panel, nullptr);
        QTreeWidget* tree = panel->shortcutTree();
        QFont font = tree->font();
        font.setPixelSize(11);
        const QFontMetrics metrics(font);
        const auto cut = [&] {
            QStringList texts;
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                if (!(*it)->parent()) continue;
                for (const int column : {1, 2}) {
                    if (metrics.horizontalAdvance((*it)->text(column)) + 6 > tree->columnWidth(column))
                        texts << (*it)->text(column);
                }
            }
            return texts;
        };
        const QList<QTreeWidgetItem*> pickers = tree->findItems("Rectangle Color Picker", Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(pickers.isEmpty());
        EXPECT_TRUE(pickers.front()->text(1).contains("LeftButton")) << pickers.front()->text(1).toStdString();
        EXPECT_TRUE(cut().isEmpty()) << cut().join(", ").toStdString();
    });
    EXPECT_EQ(status, 0);
}

/// The pages put in order again (a page made or removed does it) while the shortcut editor is shown: it stays the
/// page shown, and gives its place to the next page picked.
TEST(ShortcutEditor, StaysThePageShownThroughANewOrderOfThePagesAndLeavesForTheNextPicked) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        PreferencesPanel* panel = openPreferences(app);
        ASSERT_NE(panel, nullptr);
        QTreeWidget* tree = panel->pageTree();
        const auto itemNamed = [&](const QString& text) {
            const QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
            return found.isEmpty() ? nullptr : found.front();
        };
        auto* splitter = qobject_cast<QSplitter*>(tree->parentWidget());
        ASSERT_TRUE(splitter);
        const auto shownPages = [&] {
            int shown = 0;
            for (int i = 0; i < splitter->count(); ++i)
                if (splitter->widget(i) != tree && splitter->widget(i)->isVisible()) ++shown;
            return shown;
        };
        ASSERT_TRUE(itemNamed("Shortcut Editor"));
        tree->setCurrentItem(itemNamed("Shortcut Editor"));
        ASSERT_TRUE(panel->shortcutTree()->isVisible());
        const int alone = shownPages();

        panel->refreshPagesOrder(panel->getCurrentPage(), true);
        EXPECT_TRUE(panel->shortcutTree()->isVisible());
        ASSERT_TRUE(itemNamed("Shortcut Editor"));
        EXPECT_TRUE(itemNamed("Shortcut Editor")->isSelected());
        EXPECT_EQ(shownPages(), alone);

        QTreeWidgetItem* first = tree->topLevelItem(0);
        ASSERT_TRUE(first);
        tree->setCurrentItem(first);
        const KnobPageGuiPtr picked = panel->getCurrentPage();
        ASSERT_TRUE(picked && picked->tab);
        EXPECT_TRUE(picked->tab->isVisible());
        EXPECT_FALSE(panel->shortcutTree()->isVisible()) << "one page at a time";
        EXPECT_EQ(shownPages(), alone);

        // A new order that shows another page, or none, leaves the shortcut editor hidden.
        for (const bool restore : {true, false}) {
            tree->setCurrentItem(itemNamed("Shortcut Editor"));
            ASSERT_TRUE(panel->shortcutTree()->isVisible());
            panel->refreshPagesOrder(picked, restore);
            EXPECT_FALSE(panel->shortcutTree()->isVisible()) << restore;
            EXPECT_EQ(shownPages(), restore ? alone : 0) << restore;
            tree->setCurrentItem(itemNamed("Shortcut Editor"));
            tree->setCurrentItem(tree->topLevelItem(0));
            EXPECT_FALSE(panel->shortcutTree()->isVisible()) << restore;
            EXPECT_EQ(shownPages(), alone) << restore;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(ShortcutEditor, ARebindShowsInTheMenuAtOnceAClearStopsTheKeyAndAConflictIsRefused) {
    GuiApp program;
    ModalAnswers modals;
    modals.install(program);
    const int status = program.run({}, [&](GuiApp& app) {
        modals.watch();
        Gui* window = app.firstInstance()->getGui();
        QAction* stats = menuAction(window, "enableRenderStats");
        ASSERT_NE(stats, nullptr);
        EXPECT_EQ(stats->shortcut(), QKeySequence(Qt::Key_F2));
        PreferencesPanel* panel = openPreferences(app);
        ShortcutRegistry& registry = guiApp()->getShortcutRegistry();
        auto* entry = dynamic_cast<KeyBoundAction*>(registry.find("Global", "enableRenderStats"));
        ASSERT_NE(entry, nullptr);
        QTreeWidgetItem* row = panel->shortcutItem(entry);
        ASSERT_NE(row, nullptr);
        QTreeWidgetItem* editorPage = panel->pageTree()->findItems("Shortcut Editor", Qt::MatchRecursive).value(0);
        ASSERT_NE(editorPage, nullptr);
        panel->pageTree()->setCurrentItem(editorPage);
        panel->shortcutTree()->setCurrentItem(row);
        EXPECT_EQ(panel->shortcutRecorder()->text(), QKeySequence(Qt::Key_F2).toString(QKeySequence::NativeText));

        panel->activateWindow();
        QApplication::setActiveWindow(panel);
        // Tab is a key like the others for the recorder: it is recorded, and the focus stays.
        panel->shortcutRecorder()->setFocus();
        panel->shortcutRecorder()->clear();
        QTest::keyClick(panel->shortcutRecorder(), Qt::Key_Tab);
        EXPECT_EQ(panel->shortcutRecorder()->text(), QKeySequence(Qt::Key_Tab).toString(QKeySequence::NativeText));
        // Rebinding: the menu entry takes the key at once, and the key works.
        panel->shortcutRecorder()->clear();
        QTest::keyClick(panel->shortcutRecorder(), Qt::Key_F9);
        EXPECT_EQ(panel->shortcutRecorder()->text(), "F9");
        QTest::mouseClick(panel->button("Validate"), Qt::LeftButton);
        EXPECT_EQ(stats->shortcut(), QKeySequence(Qt::Key_F9));
        EXPECT_EQ(row->text(1), "F9");
        app.save(panel->grab().toImage(), "shortcut_editor");
        panel->close();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        const bool before = window->areRenderStatsEnabled();
        QTest::keyClick(window, Qt::Key_F9);
        EXPECT_NE(window->areRenderStatsEnabled(), before);
        QTest::keyClick(window, Qt::Key_F2);
        EXPECT_NE(window->areRenderStatsEnabled(), before) << "the old key still works";

        // Another action's key, as primary or as alternative, is refused and changes nothing; only the field at
        // fault is emptied, so a sound primary stays typed when its alternative is refused.
        panel = openPreferences(app);
        panel->activateWindow();
        QApplication::setActiveWindow(panel);
        panel->shortcutTree()->setCurrentItem(row);
        const struct {
            Qt::Key primary, alternative;
            const char* primaryLeft;
            const char* alternativeLeft;
        } conflicts[] = {{Qt::Key_F5, Qt::Key(0), "", ""},
                         {Qt::Key_F5, Qt::Key_F12, "", "F12"},
                         {Qt::Key_F10, Qt::Key_F7, "F10", ""},
                         {Qt::Key_F10, Qt::Key_F10, "F10", ""}};
        for (const auto& c : conflicts) {
            panel->shortcutRecorder()->clear();
            panel->altShortcutRecorder()->clear();
            QTest::keyClick(panel->shortcutRecorder(), c.primary);
            if (c.alternative) QTest::keyClick(panel->altShortcutRecorder(), c.alternative);
            modals.texts.clear();
            QTest::mouseClick(panel->button("Validate"), Qt::LeftButton);
            app.waitFor([&] { return !modals.texts.isEmpty(); }, 3000);
            EXPECT_FALSE(modals.texts.isEmpty()) << c.primary << " " << c.alternative;
            EXPECT_EQ(stats->shortcut(), QKeySequence(Qt::Key_F9));
            EXPECT_EQ(panel->shortcutRecorder()->text(), c.primaryLeft) << c.primary << " " << c.alternative;
            EXPECT_EQ(panel->altShortcutRecorder()->text(), c.alternativeLeft) << c.primary << " " << c.alternative;
            ASSERT_EQ(entry->keys.size(), 1u);
            EXPECT_EQ(entry->keys[0], Qt::Key_F9);
        }
        // A combination typed after another one replaces it; modifiers pressed one by one wait for their key.
        const struct {
            std::vector<Qt::Key> keys;
            const char* recorded;
        } typings[] = {{{Qt::Key_Control, Qt::Key_Shift, Qt::Key_K, Qt::Key_Control, Qt::Key_Alt, Qt::Key_J},
                        "Ctrl+Alt+J"},
                       {{Qt::Key_X, Qt::Key_Backspace}, "Backspace"},
                       {{Qt::Key_Alt, Qt::Key_Shift}, "Alt+Shift+"},
                       {{Qt::Key_Control, Qt::Key_Shift, Qt::Key_Control, Qt::Key_S}, "Ctrl+Shift+S"},
                       // A key without a name of its own is no part of a combination, and leaves the field alone.
                       {{Qt::Key_Control, Qt::Key_AltGr, Qt::Key_J}, "Ctrl+J"},
                       {{Qt::Key_Super_L}, ""},
                       {{Qt::Key_F9, Qt::Key_Dead_Acute, Qt::Key_Multi_key}, "F9"}};
        for (const auto& c : typings) {
            panel->shortcutRecorder()->clear();
            for (Qt::Key key : c.keys) {
                // Sent as the window system sends it: the test library cannot type a key without a name.
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
                QApplication::sendEvent(panel->shortcutRecorder(), &press);
            }
            EXPECT_EQ(panel->shortcutRecorder()->text().toStdString(), c.recorded);
        }
        panel->shortcutTree()->clearSelection();
        panel->shortcutTree()->setCurrentItem(row);
        ASSERT_EQ(panel->shortcutRecorder()->text(), "F9");
        QTest::keyClick(panel->shortcutRecorder(), Qt::Key_Control);
        QTest::keyClick(panel->shortcutRecorder(), Qt::Key_Alt);
        QTest::keyClick(panel->shortcutRecorder(), Qt::Key_J);
        QTest::mouseClick(panel->button("Validate"), Qt::LeftButton);
        EXPECT_EQ(stats->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_J));
        EXPECT_EQ(row->text(1), "Ctrl+Alt+J");
        panel->shortcutRecorder()->clear();
        QTest::keyClick(panel->shortcutRecorder(), Qt::Key_F9);
        QTest::mouseClick(panel->button("Validate"), Qt::LeftButton);
        ASSERT_EQ(stats->shortcut(), QKeySequence(Qt::Key_F9));

        // What the recorders cannot bind (two keys one after the other, a modifier alone) is refused too, rather
        // than taken for no shortcut at all.
        const struct {
            std::vector<Qt::Key> primary;
            const char* alternative;
        } unbindable[] = {{{}, nullptr}, {{Qt::Key_Control}, nullptr}, {{Qt::Key_F9}, "X, Y"}};
        for (const auto& c : unbindable) {
            panel->shortcutRecorder()->clear();
            panel->altShortcutRecorder()->clear();
            for (Qt::Key key : c.primary) QTest::keyClick(panel->shortcutRecorder(), key);
            // Typing never leaves two keys in a row, but a script or a paste from the field's menu can.
            if (c.primary.empty()) panel->shortcutRecorder()->setText("X, Backspace");
            if (c.alternative) panel->altShortcutRecorder()->setText(c.alternative);
            const QString typed =
                c.alternative ? panel->altShortcutRecorder()->text() : panel->shortcutRecorder()->text();
            modals.texts.clear();
            QTest::mouseClick(panel->button("Validate"), Qt::LeftButton);
            app.waitFor([&] { return !modals.texts.isEmpty(); }, 3000);
            EXPECT_THAT(modals.texts.toStdString(), testing::HasSubstr(typed.toStdString())) << typed.toStdString();
            ASSERT_EQ(entry->keys.size(), 1u) << typed.toStdString();
            EXPECT_EQ(entry->keys[0], Qt::Key_F9) << typed.toStdString();
            EXPECT_EQ(stats->shortcut(), QKeySequence(Qt::Key_F9));
            EXPECT_EQ(row->text(1), "F9");
        }

        // Nor may the key be another action's alternative binding.
        auto* renderAll = dynamic_cast<KeyBoundAction*>(registry.find("Global", "renderAll"));
        ASSERT_NE(renderAll, nullptr);
        panel->shortcutTree()->setCurrentItem(panel->shortcutItem(renderAll));
        panel->altShortcutRecorder()->clear();
        QTest::keyClick(panel->altShortcutRecorder(), Qt::Key_F11);
        QTest::mouseClick(panel->button("Validate"), Qt::LeftButton);
        ASSERT_EQ(renderAll->keys.size(), 2u);
        EXPECT_EQ(panel->shortcutItem(renderAll)->text(2), "F11");
        panel->shortcutTree()->setCurrentItem(row);
        panel->shortcutRecorder()->clear();
        panel->altShortcutRecorder()->clear();
        QTest::keyClick(panel->shortcutRecorder(), Qt::Key_F11);
        modals.texts.clear();
        QTest::mouseClick(panel->button("Validate"), Qt::LeftButton);
        app.waitFor([&] { return !modals.texts.isEmpty(); }, 3000);
        EXPECT_THAT(modals.texts.toStdString(), testing::HasSubstr("Render All Writers"));
        ASSERT_EQ(entry->keys.size(), 1u);
        EXPECT_EQ(entry->keys[0], Qt::Key_F9);

        panel->shortcutRecorder()->clear();
        panel->altShortcutRecorder()->clear();
        QTest::keyClick(panel->shortcutRecorder(), Qt::Key_F5);
        modals.texts.clear();
        QTest::mouseClick(panel->button("Validate"), Qt::LeftButton);
        app.waitFor([&] { return !modals.texts.isEmpty(); }, 3000);
        EXPECT_THAT(modals.texts.toStdString(), testing::HasSubstr("Render All Writers"));

        // Clear: the menu loses the key, and the key does nothing any more.
        QTest::mouseClick(panel->button("Clear"), Qt::LeftButton);
        EXPECT_TRUE(stats->shortcut().isEmpty());
        EXPECT_TRUE(entry->keys.empty());
        EXPECT_TRUE(row->text(1).isEmpty());
        EXPECT_TRUE(row->text(2).isEmpty());
        panel->close();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        const bool now = window->areRenderStatsEnabled();
        QTest::keyClick(window, Qt::Key_F9);
        EXPECT_EQ(window->areRenderStatsEnabled(), now);

        // Reset brings the default back into the menu.
        panel = openPreferences(app);
        panel->shortcutTree()->setCurrentItem(row);
        QTest::mouseClick(panel->button("Reset"), Qt::LeftButton);
        EXPECT_EQ(stats->shortcut(), QKeySequence(Qt::Key_F2));
        EXPECT_EQ(row->text(1), "F2");

        // A default that another action took meanwhile is refused: the key would otherwise work for neither.
        QTest::mouseClick(panel->button("Clear"), Qt::LeftButton);
        panel->shortcutTree()->setCurrentItem(panel->shortcutItem(renderAll));
        panel->shortcutRecorder()->clear();
        panel->altShortcutRecorder()->clear();
        QTest::keyClick(panel->shortcutRecorder(), Qt::Key_F2);
        QTest::mouseClick(panel->button("Validate"), Qt::LeftButton);
        ASSERT_EQ(renderAll->keys.size(), 1u);
        ASSERT_EQ(renderAll->keys[0], Qt::Key_F2);
        panel->shortcutTree()->setCurrentItem(row);
        modals.texts.clear();
        QTest::mouseClick(panel->button("Reset"), Qt::LeftButton);
        app.waitFor([&] { return !modals.texts.isEmpty(); }, 3000);
        EXPECT_THAT(modals.texts.toStdString(), testing::HasSubstr("Render All Writers"));
        EXPECT_TRUE(entry->keys.empty());
        EXPECT_TRUE(stats->shortcut().isEmpty());
        EXPECT_TRUE(row->text(1).isEmpty());
    });
    EXPECT_EQ(status, 0);
}

TEST(ShortcutEditor, AShortcutRegisteredLaterReachesTheWindowsEditorAsANewRow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ShortcutRegistry& registry = guiApp()->getShortcutRegistry();
        // Another editor comes and goes before the window's own preferences open.
        auto* first = new PreferencesPanel(window);
        first->createGui();
        delete first;
        window->showSettings();
        ASSERT_TRUE(window->getPreferencesPanel());
        PreferencesPanel& second = *window->getPreferencesPanel();

        registry.addKeybind("Global", "laterAction", "Later Action", Qt::NoModifier, Qt::Key_F12);
        registry.addKeybind("LaterGroup", "laterOther", "Later Other", Qt::ControlModifier, Qt::Key_F12);
        BoundAction* later = registry.find("Global", "laterAction");
        BoundAction* other = registry.find("LaterGroup", "laterOther");
        ASSERT_TRUE(later && other);
        QTreeWidgetItem* row = second.shortcutItem(later);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(0), "Later Action");
        EXPECT_EQ(row->text(1), "F12");
        ASSERT_NE(row->parent(), nullptr);
        EXPECT_EQ(row->parent()->indexOfChild(row), row->parent()->childCount() - 1) << "at the end of its group";
        const int rowsInGroup = row->parent()->childCount();
        second.addShortcut(later);  // as the main window passes it on too
        EXPECT_EQ(row->parent()->childCount(), rowsInGroup);
        QTreeWidget* tree = second.shortcutTree();
        QTreeWidgetItem* otherRow = second.shortcutItem(other);
        ASSERT_NE(otherRow, nullptr);
        EXPECT_EQ(tree->indexOfTopLevelItem(otherRow->parent()), tree->topLevelItemCount() - 1)
            << "a new group at the end of the tree";

        // Groups named by paths: the first part is the outer row; paths ending alike stay apart.
        registry.addKeybind("Alpha/Tools", "alphaTool", "Alpha Tool", Qt::NoModifier, Qt::Key_F12);
        registry.addKeybind("Beta/Tools", "betaTool", "Beta Tool", Qt::AltModifier, Qt::Key_F12);
        QTreeWidgetItem* alpha = second.shortcutItem(registry.find("Alpha/Tools", "alphaTool"));
        QTreeWidgetItem* beta = second.shortcutItem(registry.find("Beta/Tools", "betaTool"));
        ASSERT_TRUE(alpha && beta);
        EXPECT_NE(alpha->parent(), beta->parent());
        ASSERT_TRUE(alpha->parent()->parent() && beta->parent()->parent());
        EXPECT_EQ(alpha->parent()->parent()->text(0), "Alpha");
        EXPECT_EQ(beta->parent()->parent()->text(0), "Beta");
        EXPECT_TRUE(alpha->parent()->parent()->isExpanded());
        EXPECT_FALSE(alpha->parent()->isExpanded());

        registry.removeKeybind("Global", "laterAction");
        EXPECT_EQ(second.shortcutItem(later), nullptr);
        registry.removeKeybind("LaterGroup", "laterOther");
        registry.removeKeybind("Alpha/Tools", "alphaTool");
        registry.removeKeybind("Beta/Tools", "betaTool");
        app.settle();
    });
    EXPECT_EQ(status, 0);
}

/// Each window has its own preferences over the one set of plug-in records: a switch clicked in one window shows in
/// the others, and so does its return when that window is closed without a save.
TEST(Preferences, ThePluginSwitchesOfEachWindowShowTheRecords) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        GuiAppInstancePtr secondInstance;
        const std::vector<PreferencesPanel*> windows = preferencesOfTwoWindows(app, secondInstance);
        ASSERT_EQ(windows.size(), 2u);
        Plugin* grade = highestVersion("kelvo.openfx.GradePlugin");
        ASSERT_TRUE(grade);
        const auto rsBox = [&](PreferencesPanel* panel) {
            return qobject_cast<AnimatedCheckBox*>(panel->pluginTree()->itemWidget(panel->pluginItem(grade), 4));
        };
        ASSERT_TRUE(rsBox(windows[0]) && rsBox(windows[1]));
        const bool before = grade->isRenderScaleEnabled();
        rsBox(windows[0])->show();
        QTest::mouseClick(rsBox(windows[0]), Qt::LeftButton);
        ASSERT_NE(grade->isRenderScaleEnabled(), before);
        EXPECT_EQ(rsBox(windows[1])->isChecked(), grade->isRenderScaleEnabled()) << "clicked in the other window";
        QTest::mouseClick(windows[0]->button("Discard"), Qt::LeftButton);
        ASSERT_EQ(grade->isRenderScaleEnabled(), before);
        EXPECT_EQ(rsBox(windows[1])->isChecked(), before) << "discarded in the other window";
        windows[1]->close();
        app.settle();
    });
    EXPECT_EQ(status, 0);
}

/// Each window has its own preferences over the one registry: a shortcut registered later reaches the editor of every
/// window, not only that of the window in front, and a binding changed in one editor shows in the others.
TEST(ShortcutEditor, EachWindowsEditorShowsTheShortcutsAsTheRegistryHoldsThem) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        GuiAppInstancePtr secondInstance;
        const std::vector<PreferencesPanel*> editors = preferencesOfTwoWindows(app, secondInstance);
        ASSERT_EQ(editors.size(), 2u);
        ASSERT_NE(editors[0], editors[1]);
        ShortcutRegistry& registry = guiApp()->getShortcutRegistry();
        registry.addKeybind("Global", "laterInBoth", "Later In Both", Qt::NoModifier, Qt::Key_F12);
        BoundAction* later = registry.find("Global", "laterInBoth");
        ASSERT_TRUE(later);
        for (PreferencesPanel* editor : editors) {
            QTreeWidgetItem* row = editor->shortcutItem(later);
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->text(1), "F12");
        }
        PreferencesPanel* first = editors[0];
        PreferencesPanel* second = editors[1];
        second->shortcutTree()->setCurrentItem(second->shortcutItem(later));
        ASSERT_EQ(second->shortcutRecorder()->text(), "F12");
        first->shortcutTree()->setCurrentItem(first->shortcutItem(later));
        first->shortcutRecorder()->clear();
        QTest::keyClick(first->shortcutRecorder(), Qt::Key_F11);
        QTest::mouseClick(first->button("Validate"), Qt::LeftButton);
        EXPECT_EQ(editors[1]->shortcutItem(later)->text(1), "F11") << "validated in the other window";
        // The other window's fields follow its selected row: its Validate keeps the new key.
        EXPECT_EQ(second->shortcutRecorder()->text(), "F11");
        QTest::mouseClick(second->button("Validate"), Qt::LeftButton);
        EXPECT_EQ(first->shortcutItem(later)->text(1), "F11");
        EXPECT_EQ(dynamic_cast<KeyBoundAction*>(later)->keys.front(), Qt::Key_F11);
        QTest::mouseClick(first->button("Clear"), Qt::LeftButton);
        EXPECT_EQ(editors[1]->shortcutItem(later)->text(1), "") << "cleared in the other window";
        QTest::mouseClick(first->button("Reset"), Qt::LeftButton);
        EXPECT_EQ(editors[1]->shortcutItem(later)->text(1), "F12") << "reset in the other window";
        registry.removeKeybind("Global", "laterInBoth");
        for (PreferencesPanel* editor : editors) EXPECT_EQ(editor->shortcutItem(later), nullptr);
        for (PreferencesPanel* editor : editors) editor->close();
        app.settle();
    });
    EXPECT_EQ(status, 0);
}

// Shortcut conflicts, as the program matches key presses.

/// A binding that one key press would fire together with another action's is refused, as an equal one is: the
/// program takes Delete for Backspace and Enter for Return, a key typed on the keypad for the same key elsewhere,
/// and a modifier that an action ignores as held or not. A binding that no press shares with another stays.
TEST(ShortcutEditor, ABindingThatAPressWouldShareWithAnotherActionIsRefused) {
    ModalAnswers modals;
    const int status = runOnPreferences(modals, [&](GuiApp& app, PreferencesPanel* panel) {
        ShortcutRegistry& registry = guiApp()->getShortcutRegistry();
        const struct {
            const char* group;
            const char* id;
            std::vector<Qt::Key> typed;  // empty: `text` is pasted
            const char* text;
            const char* clashesWith;  // null: accepted
        } cases[] = {
            {"NodeGraph", "disable", {Qt::Key_Delete}, "Del", "Remove Nodes"},
            {"NodeGraph", "disable", {Qt::Key_Enter}, "Enter", "Open Node Settings Panel"},
            {"Viewer", "refresh", {Qt::Key_Shift, Qt::Key_Plus}, "Shift++", "Zoom In"},
            {"Viewer", "refresh", {}, "Num++", "Zoom In"},
            {"Viewer", "refresh", {Qt::Key_Shift, Qt::Key_Alt, Qt::Key_1}, "Shift+Alt+1", "Proxy Level 2"},
            {"Viewer", "refresh", {Qt::Key_Control, Qt::Key_Alt, Qt::Key_1}, "Ctrl+Alt+1", nullptr},
            // With Shift held the 1 key arrives as "!", which a press matches with the bindings of 1 as well.
            {"Global", "reloadProject", {}, "Shift+!", "Connect Viewer B Side to Input 1"},
            {"Viewer", "refresh", {}, "Shift+Alt+!", "Proxy Level 2"},
            {"Viewer", "refresh", {}, "Alt+!", nullptr},
            // The keypad's 4 arrives as Left while NumLock is off.
            {"Player", "stop", {}, "Num+4", "Previous Frame"},
            // Keys of the window's own actions, which have no row.
            {"Global", "reloadProject", {}, "Ctrl+Z", "Undo"},
            {"Global", "reloadProject", {}, "Ctrl+2", "Display Right View"},
        };
        for (const auto& c : cases) {
            auto* entry = dynamic_cast<KeyBoundAction*>(registry.find(c.group, c.id));
            ASSERT_NE(entry, nullptr) << c.id;
            const std::vector<Qt::Key> keys = entry->keys;
            panel->shortcutTree()->setCurrentItem(panel->shortcutItem(entry));
            panel->shortcutRecorder()->clear();
            panel->altShortcutRecorder()->clear();
            for (Qt::Key key : c.typed) QTest::keyClick(panel->shortcutRecorder(), key);
            if (c.typed.empty()) panel->shortcutRecorder()->setText(c.text);
            ASSERT_EQ(panel->shortcutRecorder()->text(), c.text);
            modals.texts.clear();
            QTest::mouseClick(panel->button("Validate"), Qt::LeftButton);
            if (c.clashesWith) {
                app.waitFor([&] { return !modals.texts.isEmpty(); }, 3000);
                EXPECT_THAT(modals.texts.toStdString(), testing::HasSubstr(c.clashesWith)) << c.text;
                EXPECT_EQ(entry->keys, keys) << c.text;
            } else {
                // A refusal's dialog runs within the click.
                EXPECT_EQ(modals.texts, "") << c.text;
                EXPECT_EQ(registry.getKeySequenceForAction(c.group, c.id),
                          std::list<QKeySequence>{QKeySequence(c.text)});
                QTest::mouseClick(panel->button("Reset"), Qt::LeftButton);
            }
        }
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
