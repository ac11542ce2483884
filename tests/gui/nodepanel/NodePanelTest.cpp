/*
 * Exercises a node's settings panel and its add-parameter dialog against a running engine, with
 * widgets built and driven in-process. One engine manager serves the whole suite; before each test
 * a gain node, a window and a panel on that node are made, the node first because the panel is
 * built on it. Tests then act as a user would, by typing, clicking and confirming dialogs, and
 * check the result in the engine: labels, parameters, script variables, expressions or the saved
 * project text. Tests about groups build a second panel on a node of their own. Engine-side
 * changes reach the panel through an explicit rebuild of its user parameters.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/group/NodeGroup.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/node/Node.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/effect/EffectInstance.h"
#include "gui/knobs/KnobGui.h"
#include "engine/project/Project.h"
#include "engine/python/Variables.h"
#include "gui/panel/AddKnobDialog.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "tests/support/TempDir.h"
#include <QFile>
#include "gui/widgets/Button.h"
#include "gui/widgets/LineEdit.h"
#include "gui/window/Gui.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {
namespace {

/// An engine with widgets: the manager makes a widget application, and knows the test's gain node.
class WidgetManager : public AppManager {
public:
    bool isBackground() const override { return true; }

protected:
    // Qt refuses to construct a QWidget under a plain QCoreApplication, so the application object
    // has to be a QApplication before a test builds its window.
    std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv) override {
        return std::make_unique<QApplication>(argc, argv);
    }
    void setLoadingStatus(const QString&) override {}
    void loadBuiltinNodePlugins(IOPluginsMap* readers, IOPluginsMap* writers) override {
        // The base's own nodes are registered first and the gain node is added to them; SetUp
        // creates it by the ID "test.Gain", so this registration must have happened by the time
        // the manager has loaded.
        AppManager::loadBuiltinNodePlugins(readers, writers);
        registerBuiltinPlugin(&GainEffect::BuildEffect);
    }
};

class NodePanel : public testing::Test {
protected:
    // Runs once, before the first fixture object exists, which is why the manager is a static
    // member. The node, window and panel are made afresh for each test.
    static void SetUpTestSuite() {
        manager = new WidgetManager;
        const CLArgs args(QStringList{"test", "--no-settings"}, false);
        ASSERT_TRUE(manager->load(0, nullptr, args));
    }

    void SetUp() override {
        CreateNodeArgs args("test.Gain", {});
        node = appPTR->getAppInstance(0)->createNode(args);
        ASSERT_TRUE(node);
        gui = std::make_unique<Gui>(nullptr);
        // Ownership runs down from the window: it owns the bin, and the bin owns its layout and
        // the panel placed in it. Deleting the window therefore deletes the panel too, unless a
        // test has reparented it.
        auto* bin = new QWidget(gui.get());
        auto* layout = new QVBoxLayout(bin);
        gui->setCentralWidget(bin);
        gui->resize(760, 460);
        panel = new NodeSettingsPanel(gui.get(), nullptr, node, layout, bin);
        layout->insertWidget(0, panel);
        panel->initializeKnobs();
        gui->show();
        // Showing a window is asynchronous on most platforms; waiting here lets the tests start
        // with the window really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(gui.get()));
    }

    // The window goes while the fixture still holds its pointer to the node, so the panel never
    // outlives the node it shows.
    void TearDown() override { gui.reset(); }

    /// A group, into `groupNode`, with a gain node inside it, into `inner`.
    static void makeGroupWithGain(NodePtr& groupNode, NodePtr& inner) {
        const AppInstancePtr app = appPTR->getAppInstance(0);
        CreateNodeArgs groupArgs(kPluginIdGroup, {});
        groupNode = app->createNode(groupArgs);
        // A fatal assertion returns from this helper only, not from the test that called it.
        // Callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well, and the results come
        // back through references because such a function must return void.
        ASSERT_TRUE(groupNode);
        // The container of a new node is the group's effect, not the group's node, hence the cast;
        // SetUp passes an empty container instead.
        CreateNodeArgs innerArgs("test.Gain", std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance()));
        inner = app->createNode(innerArgs);
        ASSERT_TRUE(inner);
    }

    static WidgetManager* manager;
    NodePtr node;
    std::unique_ptr<Gui> gui;
    // Not owned through this pointer: the widget tree deletes the panel. A test that deletes it
    // itself sets this to null.
    NodeSettingsPanel* panel = nullptr;
};

WidgetManager* NodePanel::manager = nullptr;

/// The text of the project as saved now; empty when it cannot be saved or read back.
QByteArray savedProject() {
    const TempDir folder;
    // The trailing slash matters, because the file name is appended directly to this path when the
    // file is read back.
    const QString path = QString::fromStdString(folder.path()) + "/";
    // An empty result contains no parameter name, so a failed save shows up as a failed search in
    // the calling test.
    if (!appPTR->getAppInstance(0)->getProject()->saveProject(path, "saved.oxp")) return {};
    QFile file(path + "saved.oxp");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A panel that is a window of its own goes while its name field has the keyboard focus, a new name typed in it: the
/// field's last edit, reported as the window hides on its way out, finds no panel gone.
TEST_F(NodePanel, APanelDeletedWhileItsNameFieldHasTheFocusHearsNothingFromIt) {
    // Taking the parent away turns the panel into a top-level window and hides it, so it must be
    // shown again. It also leaves the window's ownership, and the test has to delete it.
    panel->setParent(nullptr);
    panel->show();
    panel->activateWindow();
    // A widget reports keyboard focus only while its window is the active one, so the focus check
    // below depends on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    LineEdit* name = panel->getNameLineEdit();
    ASSERT_TRUE(name);
    name->setFocus();
    ASSERT_TRUE(name->hasFocus());
    // No Return key follows, so the typed text is still an unfinished edit when the panel is
    // deleted.
    QTest::keyClicks(name, "Typed");
    delete panel;
    panel = nullptr;
    // Delivers whatever the deletion left in the queue, so that a late rename would already show
    // in the label checked next.
    QApplication::processEvents();
    EXPECT_EQ(node->getLabel(), "Gain1") << "nothing renamed";
}

TEST_F(NodePanel, ANodesHeaderHasItsCentreHelpHideAndColourButtons) {
    using HB = DockablePanel::HeaderButton;
    for (HB which : {HB::Center, HB::Help, HB::HideUnmodified, HB::NodeColor, HB::Undo, HB::Redo,
                     HB::RestoreDefaults, HB::Minimize, HB::Float, HB::Close}) {
        EXPECT_TRUE(panel->getHeaderButton(which)) << int(which);
    }
    EXPECT_FALSE(panel->getHeaderButton(HB::EnterGroup)) << "not a group";
    EXPECT_FALSE(panel->getHeaderButton(HB::OverlayColor)) << "no overlay";
    EXPECT_FALSE(panel->hasOverlayColor());
    EXPECT_TRUE(panel->getHeaderButton(HB::HideUnmodified)->isCheckable());

    // The plug-in's label is its own text: the icon's tool tip shows it without naming a file to read.
    panel->setPluginIDAndVersion("<b>Gain</b><img src='/tmp/plugin-label.png'>", "test.Gain", "Gains.", 2);
    // The icon is found by its tool tip: any widget in the header, at any depth, whose tip
    // mentions a version counts.
    QStringList tips;
    for (QWidget* w : panel->getHeaderWidget()->findChildren<QWidget*>())
        if (w->toolTip().contains("version")) tips << w->toolTip();
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(tips.isEmpty());
    for (const QString& tip : tips) EXPECT_FALSE(tip.contains("plugin-label.png")) << qPrintable(tip);

    // A label or an ID that holds a place marker of its own keeps it: the version goes in its place only.
    panel->setPluginIDAndVersion("Gain %2", "test.%1Gain", "Gains.", 7);
    tips.clear();
    for (QWidget* w : panel->getHeaderWidget()->findChildren<QWidget*>())
        if (w->toolTip().contains("version")) tips << w->toolTip();
    ASSERT_FALSE(tips.isEmpty());
    EXPECT_FALSE(tips.filter("Gain %2 version 7").isEmpty()) << qPrintable(tips.join(" | "));
    EXPECT_TRUE(panel->helpString().contains("test.%1Gain version 7.0")) << qPrintable(panel->helpString());
    // A picture is saved only when the variable names a folder; no check depends on it.
    const QByteArray folder = qgetenv("OMBRIX_TEST_SCREENSHOTS");
    if (!folder.isEmpty()) gui->grab().save(QString::fromLocal8Bit(folder) + "/node_panel.png");
}

TEST_F(NodePanel, TheColourDialogPreviewsOnTheBarAndCancelPutsTheOldColourBack) {
    Button* colorButton = panel->getHeaderButton(DockablePanel::HeaderButton::NodeColor);
    ASSERT_TRUE(colorButton);
    QWidget* bar = panel->getColorBar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->width(), 2) << "the node's colour stands as a two-pixel stripe";
    const QColor before = panel->getCurrentColor();
    QColor previewed;
    // Armed before the button handler is called, because that call is expected to return only once
    // the dialog has closed. The timer fires inside the dialog's own event loop, previews a
    // colour, samples the bar and cancels.
    QTimer::singleShot(100, [&] {
        auto* dialog = panel->findChild<QColorDialog*>();
        ASSERT_TRUE(dialog);
        dialog->setCurrentColor(QColor(200, 10, 10));
        // Samples the middle of what the bar really paints, not a stored colour; with a width of 2
        // the column is 2 / 2 = 1, the second one.
        previewed = bar->grab().toImage().pixelColor(bar->width() / 2, bar->height() / 2);
        dialog->reject();
    });
    // Counts over the preview and the cancel together: neither may announce a colour change, so
    // the total stays 0.
    int emitted = 0;
    QObject::connect(panel, &DockablePanel::colorChanged, [&] { ++emitted; });
    panel->onColorButtonClicked();
    EXPECT_EQ(previewed, QColor(200, 10, 10));
    EXPECT_EQ(emitted, 0);
    const QColor after = bar->grab().toImage().pixelColor(bar->width() / 2, bar->height() / 2);
    EXPECT_EQ(after, before);
}

TEST_F(NodePanel, AUserParameterNeverTakesANameThatTheNodesScriptObjectHasAlready) {
    const KnobPagePtr userPage = node->getEffectInstance()->getOrCreateUserPageKnob();
    // The path by which Python reaches the node: the application's ID, a dot, then the node's
    // fully qualified name.
    const std::string object = appPTR->getAppInstance(0)->getAppIDString() + '.' + node->getFullyQualifiedName();
    // Makes sure the path is right and the method exists; otherwise the refusals below would not
    // show a clash with it.
    ASSERT_TRUE(Python::isVariableDefined(object + ".getParam"));
    AddKnobDialog dialog(panel, nullptr, userPage->getName(), "", gui.get());
    dialog.show();
    auto* name = qobject_cast<LineEdit*>(dialog.fieldOf("Script name:"));
    // Taken after the user page exists, so that only a parameter added by the dialog could change
    // the count.
    const size_t before = node->getKnobs().size();
    // Methods of the node's class: scripts would call the method where they meant the parameter.
    for (const char* taken : {"getParam", "getScriptName", "setColor"}) {
        name->setText(taken);
        dialog.onOkClicked();
        // A dialog's result is already "not accepted" before anyone confirms it, so visibility and
        // the parameter count are checked too: a refusal leaves the dialog open and adds nothing.
        EXPECT_NE(dialog.result(), QDialog::Accepted) << taken;
        EXPECT_TRUE(dialog.isVisible()) << taken;
        EXPECT_EQ(node->getKnobs().size(), before) << taken;
    }
    name->setText("brightness");
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const KnobIPtr brightness = dialog.getKnob();
    ASSERT_TRUE(brightness);
    EXPECT_TRUE(Python::isVariableDefined(object + ".brightness.curve")) << "scripts reach it by its name";

    // The name that is the parameter's own stays its own when the parameter is edited.
    AddKnobDialog edit(panel, brightness, "", "", gui.get());
    edit.show();
    edit.onOkClicked();
    EXPECT_EQ(edit.result(), QDialog::Accepted);
    EXPECT_EQ(edit.getKnob()->getName(), "brightness");
}

TEST_F(NodePanel, AUserParameterAddedInTheDialogIsSavedWithTheProject) {
    const KnobPagePtr userPage = node->getEffectInstance()->getOrCreateUserPageKnob();
    AddKnobDialog dialog(panel, nullptr, userPage->getName(), "", gui.get());
    qobject_cast<LineEdit*>(dialog.fieldOf("Script name:"))->setText("strengthOfGlow");
    qobject_cast<LineEdit*>(dialog.fieldOf("Label:"))->setText("Strength");
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(dialog.getKnob());
    EXPECT_EQ(dialog.getKnob()->getParentKnob(), userPage);
    // The panel builds widgets for user parameters here; the lookup on the next line needs them.
    panel->recreateUserKnobs(true);
    EXPECT_TRUE(panel->getKnobGui(dialog.getKnob()));

    EXPECT_TRUE(savedProject().contains("strengthOfGlow"));

    QString script;
    appPTR->getAppInstance(0)->getProject()->exportGroupToPython("test.Exported", "Exported", "", "", "Other", 1,
                                                                 script);
    EXPECT_TRUE(script.contains("strengthOfGlow")) << "exported with a group";
}

// A script takes away the page that the dialog offers while the user fills it in: the parameter still goes on a
// user page, the only place from which a project keeps it.
TEST_F(NodePanel, AParameterWhosePageGoesWhileItsDialogIsOpenIsStillSavedWithTheProject) {
    const EffectInstancePtr effect = node->getEffectInstance();
    auto looks = KnobFactory::createKnob<KnobPage>(effect.get(), "Looks", 1, false);
    looks->setAsUserKnob(true);
    looks->setName("looks");
    // The dialog is given the page by name, and the page is deleted before the dialog is
    // confirmed, so the name no longer leads to it. The test's own pointer keeps the deleted
    // page's object alive, which makes the later comparison with the new page meaningful.
    AddKnobDialog dialog(panel, nullptr, "looks", "", gui.get());
    effect->deleteKnob(looks.get(), true);
    qobject_cast<LineEdit*>(dialog.fieldOf("Script name:"))->setText("keptGlow");
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const KnobIPtr kept = dialog.getKnob();
    ASSERT_TRUE(kept);
    const KnobPagePtr page = kept->getTopLevelPage();
    ASSERT_TRUE(page) << "the parameter is on a page";
    EXPECT_TRUE(page->isUserKnob());
    EXPECT_NE(page, looks);
    panel->recreateUserKnobs(true);
    EXPECT_TRUE(panel->getKnobGui(kept));

    EXPECT_TRUE(savedProject().contains("keptGlow"));
}

TEST_F(NodePanel, HiddenUnchangedParametersStayHiddenWhenTheUserParametersAreRebuilt) {
    const EffectInstancePtr effect = node->getEffectInstance();
    const KnobPagePtr userPage = effect->getOrCreateUserPageKnob();
    // Adds a parameter straight to the engine, without the dialog, so the panel must be rebuilt
    // before it has widgets for it.
    const auto userParameter = [&](const std::string& name) {
        auto knob = KnobFactory::createKnob<KnobDouble>(effect.get(), name, 1, false);
        knob->setAsUserKnob(true);
        knob->setName(name);
        userPage->addKnob(knob);
        return knob;
    };
    const auto hidden = [&](const KnobIPtr& knob) {
        const KnobGuiPtr gui = panel->getKnobGui(knob);
        // isHidden() tells whether the row itself was hidden, whereas isVisible() would also be
        // false because of a parent that is not shown. A parameter without widgets gives false, so
        // a true answer also proves that the row exists.
        return gui && gui->getFieldContainer() && gui->getFieldContainer()->isHidden();
    };
    const auto extra = userParameter("extra");
    panel->recreateUserKnobs(true);
    Button* hide = panel->getHeaderButton(DockablePanel::HeaderButton::HideUnmodified);
    ASSERT_TRUE(hide);
    hide->click();
    ASSERT_TRUE(hide->isChecked());
    EXPECT_TRUE(hidden(extra));

    // The button still says the unchanged parameters are hidden: so they are, the new one too.
    const auto more = userParameter("more");
    panel->recreateUserKnobs(true);
    EXPECT_TRUE(hidden(extra));
    EXPECT_TRUE(hidden(more));
    hide->click();
    EXPECT_FALSE(hidden(extra));
    EXPECT_FALSE(hidden(more));
}

TEST_F(NodePanel, AGroupsParameterTakesNoNameOfANodeInsideTheGroup) {
    NodePtr groupNode, inner;
    ASSERT_NO_FATAL_FAILURE(makeGroupWithGain(groupNode, inner));
    inner->setScriptName("shade");
    const KnobPagePtr userPage = groupNode->getEffectInstance()->getOrCreateUserPageKnob();
    // A second panel, on the group; the fixture's own panel shows a gain node outside it. Being a
    // child of the window, it is deleted with it.
    auto* groupPanel = new NodeSettingsPanel(gui.get(), nullptr, groupNode, nullptr, gui.get());
    groupPanel->initializeKnobs();
    AddKnobDialog dialog(groupPanel, nullptr, userPage->getName(), "", gui.get());
    dialog.show();
    const size_t before = groupNode->getKnobs().size();
    qobject_cast<LineEdit*>(dialog.fieldOf("Script name:"))->setText("shade");
    // Capture spans just the confirmation, so the text holds only what the refusal reports.
    testing::internal::CaptureStderr();
    dialog.onOkClicked();
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(groupNode->getKnobs().size(), before);
    EXPECT_NE(reported.find("A parameter on a group cannot have the same script-name as a node within the group for "
                            "scripting purposes."),
              std::string::npos)
        << reported;
    // A node of another group is no node of this group.
    NodePtr otherGroup, elsewhere;
    ASSERT_NO_FATAL_FAILURE(makeGroupWithGain(otherGroup, elsewhere));
    elsewhere->setScriptName("shading");
    qobject_cast<LineEdit*>(dialog.fieldOf("Script name:"))->setText("shading");
    dialog.onOkClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(NodePanel, RenamingAGroupsParameterRenamesItInTheExpressionsOfTheNodesInside) {
    NodePtr groupNode, inner;
    ASSERT_NO_FATAL_FAILURE(makeGroupWithGain(groupNode, inner));
    auto* group = dynamic_cast<NodeGroup*>(groupNode->getEffectInstance().get());
    ASSERT_TRUE(group);
    const EffectInstancePtr groupEffect = groupNode->getEffectInstance();
    const KnobPagePtr userPage = groupEffect->getOrCreateUserPageKnob();
    auto strength = KnobFactory::createKnob<KnobDouble>(groupEffect.get(), "Strength", 1, false);
    strength->setAsUserKnob(true);
    strength->setName("strength");
    userPage->addKnob(strength);
    strength->setValue(3.);
    // The inner node reads the group's parameter as a picked copy does, and a parameter of its own as well.
    auto reader = KnobFactory::createKnob<KnobDouble>(inner->getEffectInstance().get(), "Reader", 1, false);
    reader->setName("reader");
    // Has the same script name as the group's parameter, so a rename that merely replaced the word
    // "strength" would wrongly change this reference too.
    auto own = KnobFactory::createKnob<KnobDouble>(inner->getEffectInstance().get(), "Strength", 1, false);
    own->setName("strength");
    // Both nodes must publish their parameters to Python before the expression is set, or the
    // names in it would not resolve.
    groupNode->declarePythonFields();
    inner->declarePythonFields();
    reader->setExpressionInternal(0, "thisGroup.strength.get() + thisNode.strength.get()", false, true, false);
    // 3 from the group's parameter plus 0 from the inner node's own, which was never set. The same
    // sum is expected after the rename.
    ASSERT_EQ(reader->getValue(0), 3.);

    auto* groupPanel = new NodeSettingsPanel(gui.get(), nullptr, groupNode, nullptr, gui.get());
    groupPanel->initializeKnobs();
    AddKnobDialog dialog(groupPanel, strength, "", "", gui.get());
    qobject_cast<LineEdit*>(dialog.fieldOf("Script name:"))->setText("amount");
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(reader->getExpression(0), "thisGroup.amount.get() + thisNode.strength.get()");
    EXPECT_TRUE(reader->isExpressionValid(0)) << "it reads the parameter under its new name";
    EXPECT_EQ(reader->getValue(0), 3.);
}

TEST_F(NodePanel, RenamingAParameterInsideAGroupRenamesItInTheGroupsOwnExpressions) {
    NodePtr groupNode, inner;
    ASSERT_NO_FATAL_FAILURE(makeGroupWithGain(groupNode, inner));
    const EffectInstancePtr innerEffect = inner->getEffectInstance();
    const KnobPagePtr userPage = innerEffect->getOrCreateUserPageKnob();
    auto shade = KnobFactory::createKnob<KnobDouble>(innerEffect.get(), "Shade", 1, false);
    shade->setAsUserKnob(true);
    shade->setName("shade");
    userPage->addKnob(shade);
    ASSERT_EQ(shade->getName(), "shade");
    inner->declarePythonFields();
    // The group shows the inner parameter; its expression fails for now on a name still to come, and so has
    // recorded no dependency on the parameter it reads.
    auto shown = KnobFactory::createKnob<KnobDouble>(groupNode->getEffectInstance().get(), "Shown", 1, false);
    shown->setName("shown");
    groupNode->declarePythonFields();
    // Read from the node rather than written out, since the engine chose the name when it created
    // the node.
    const std::string innerName = inner->getScriptName();
    // Nothing named "offset" exists on the group, so the expression cannot be evaluated, although
    // its text is kept.
    shown->setExpressionInternal(0, "thisNode." + innerName + ".shade.get() + thisNode.offset.get()", false, true,
                                 false);
    ASSERT_FALSE(shown->isExpressionValid(0));

    // Hides the fixture's member of the same name: this panel shows the node inside the group.
    auto* panel = new NodeSettingsPanel(gui.get(), nullptr, inner, nullptr, gui.get());
    panel->initializeKnobs();
    AddKnobDialog dialog(panel, shade, "", "", gui.get());
    qobject_cast<LineEdit*>(dialog.fieldOf("Script name:"))->setText("strength");
    dialog.onOkClicked();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // Only the text is compared, as "offset" is still undefined and there is no value to read. The
    // part after the node's name goes from "shade" to "strength"; the rest stays as it was.
    EXPECT_EQ(shown->getExpression(0), "thisNode." + innerName + ".strength.get() + thisNode.offset.get()");
}

}  // namespace
}  // namespace Ombrix::Test
