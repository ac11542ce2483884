// A script's own panel in the real window: it lives in a pane, paints and hears clicks through its Python class, and
// a project keeps its parameters and its own data, whatever its label.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/python/ScriptEditor.h"
#include "gui/window/Gui.h"
#include "tests/gui/python/PythonTestSupport.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

constexpr char kSwatch[] = R"py(
import OmbrixGui
from PySide2 import QtGui, QtWidgets
import gc
clicks = []
class Swatch(OmbrixGui.PyPanel):
    def __init__(self, app):
        OmbrixGui.PyPanel.__init__(self, "swatch", "Swatch", True, app)
        self.note = ""
        self.failing = False
        self.reentering = False
        self.createIntParam("amount", "Amount")
        self.refreshUserParamsGUI()
        self.addWidget(QtWidgets.QPushButton("A PySide button"))
    def save(self):
        if self.failing:
            raise RuntimeError("no data now")
        if self.reentering:
            self.reentering = False
            self.onUserDataChanged()
        return self.note
    def restore(self, text):
        self.note = text
    def mousePressEvent(self, event):
        clicks.append((event.x(), event.y()))
    def paintEvent(self, event):
        painter = QtGui.QPainter(self)
        painter.fillRect(self.rect(), QtGui.QColor(200, 30, 30))
        painter.end()
def makeSwatch():
    panel = Swatch(app)
    app.registerPythonPanel(panel, "makeSwatch")
    app.getTabWidget(paneName).appendTab(panel)
    return panel
)py";

QWidget* swatchOf(const GuiAppInstancePtr& instance) {
    Gui* gui = instance ? instance->getGui() : nullptr;
    PanelWidget* panel = gui ? gui->findExistingTab("swatch") : nullptr;
    return panel ? panel->getWidget() : nullptr;
}

TEST(ScriptPanel, PaintsHearsClicksAndComesBackWithAProjectUnderAnotherLabel) {
    GuiApp program;
    const std::string project = program.home().file("panel.oxp");
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const std::string pane = gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython(kSwatch);
        runPython("app = app1\npaneName = '" + pane + "'\npanel = makeSwatch()\n");
        QWidget* swatch = swatchOf(app.firstInstance());
        ASSERT_TRUE(swatch);
        ASSERT_TRUE(app.waitFor([&] { return swatch->isVisible() && swatch->height() > 100; }));
        app.settle();
        GuiApp::save(gui->grab().toImage(), "script-panel");

        // A script's widget handed to the panel lives in it, though the script kept no reference.
        runPython("gc.collect()\n");
        auto* button = swatch->findChild<QPushButton*>();
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), "A PySide button");
        EXPECT_TRUE(button->isVisible());

        // Its own paintEvent fills what its parameters and widgets leave free.
        const QPoint free(swatch->width() / 2, swatch->height() - 10);
        const QColor painted = swatch->grab().toImage().pixelColor(free);
        EXPECT_EQ(painted, QColor(200, 30, 30));
        QTest::mouseClick(swatch, Qt::LeftButton, Qt::NoModifier, free);
        EXPECT_EQ(evalPython("clicks"), "[(" + std::to_string(free.x()) + ", " + std::to_string(free.y()) + ")]");
        // A handler given to the class after the panel has run without one is used from then on.
        QTest::mouseDClick(swatch, Qt::LeftButton, Qt::NoModifier, free);
        runPython("clicks.clear()\nSwatch.mouseDoubleClickEvent = lambda self, event: clicks.append('double')\n");
        QTest::mouseDClick(swatch, Qt::LeftButton, Qt::NoModifier, free);
        EXPECT_EQ(evalPython("clicks[-1]"), "double");

        // Its parameters and its data are saved with the project: an edit of either leaves changes to save.
        const ProjectPtr shown = app.firstInstance()->getProject();
        runPython("assert app1.saveProject(\"" + project + "\")\n");
        ASSERT_TRUE(shown->isSaveUpToDate());
        runPython("panel.getParam(\"amount\").setValue(3)\n");
        EXPECT_FALSE(shown->isSaveUpToDate()) << "a parameter";
        runPython("assert app1.saveProject(\"" + project + "\")\npanel.note = 'first'\npanel.onUserDataChanged()\n");
        EXPECT_FALSE(shown->isSaveUpToDate()) << "its data";

        // Kept data: a save that fails keeps the last good text; a save that asks for itself again does not wait.
        runPython(R"py(
panel.getParam("amount").setValue(5)
panel.note = "kept text, été"
panel.reentering = True
panel.onUserDataChanged()
)py");
        // The failing save prints its traceback, as a failing script does, and the text kept before stays.
        const Python::ScriptResult failed = Python::runScript("panel.failing = True\npanel.onUserDataChanged()\n");
        EXPECT_NE(failed.error.find("no data now"), std::string::npos) << failed.error;
        // A save that answers no text is refused with a warning, and the text kept before stays too.
        runPython(R"py(
import warnings
panel.failing = False
panel.note = 5
with warnings.catch_warnings(record=True) as caught:
    warnings.simplefilter("always")
    panel.onUserDataChanged()
assert "expected QString, got int" in str(caught[0].message), [str(w.message) for w in caught]
# A text with a NUL character, which a project cannot store, is refused with an error, and the text kept before stays.
panel.note = "cut\x00here"
try:
    panel.onUserDataChanged()
    raise AssertionError("a text holding a NUL character was taken")
except ValueError as error:
    assert "holds a NUL character" in str(error), str(error)
panel.setPanelLabel("Other label")
assert panel.getPanelLabel() == "Other label"
assert app1.getUserPanel("swatch") is panel
assert getattr(app1, paneName).swatch is panel, "the pane declares its tabs to Python"
assert app1.saveProject(")py" + project + R"py(")
)py");
        QFile saved(QString::fromStdString(project));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_TRUE(saved.readAll().contains("Other label"));
        ASSERT_TRUE(shown->isSaveUpToDate());
        runPython("panel.setPanelLabel('Other label')\n");
        EXPECT_TRUE(shown->isSaveUpToDate()) << "the label it had";
        runPython("panel.setPanelLabel('Third label')\npanel.setPanelLabel('Other label')\n");
        EXPECT_FALSE(shown->isSaveUpToDate()) << "its label";

        // Gone before the project opens again: the panel comes back from the project alone.
        runPython("app1.unregisterPythonPanel(panel)\nimport shiboken2\nshiboken2.delete(panel)\ndel panel\n");
        ASSERT_FALSE(swatchOf(app.firstInstance()));
        // A window asked for the project it shows only comes forward: the copy opens afresh, in a window of its own.
        const std::string copy = program.home().file("panel-copy.oxp");
        ASSERT_TRUE(QFile::copy(QString::fromStdString(project), QString::fromStdString(copy)));
        runPython("app1.loadProject(\"" + copy + "\")\n");
        GuiAppInstancePtr restoredIn;
        ASSERT_TRUE(app.waitFor([&] {
            for (const GuiAppInstancePtr& window : app.windows()) {
                if (swatchOf(window)) restoredIn = window;
            }
            return restoredIn != nullptr;
        }));
        const std::string appName = restoredIn->getAppIDString();
        runPython("restored = " + appName + ".getUserPanel('swatch')\n");
        EXPECT_EQ(evalPython("type(restored).__name__"), "Swatch");
        EXPECT_EQ(evalPython("restored.note"), "kept text, été");
        EXPECT_EQ(evalPython("restored.getParam('amount').getValue()"), "5");
        GuiApp::save(restoredIn->getGui()->grab().toImage(), "script-panel-restored");

        // Saved again before the script has changed anything, the project keeps the data that it came with.
        const std::string again = program.home().file("panel-again.oxp");
        runPython("assert " + appName + ".saveProject(\"" + again + "\")\n");
        QFile resaved(QString::fromStdString(again));
        ASSERT_TRUE(resaved.open(QIODevice::ReadOnly));
        EXPECT_TRUE(resaved.readAll().contains("kept text")) << "the restored panel's data was dropped";
    });
    EXPECT_EQ(status, 0);
}

/// The toolkit's event lives for one call to the panel's handler: a script that kept it gets an error once the
/// handler has returned, whether the handler returned, raised or answered a wrong type.
TEST(ScriptPanel, AnEventKeptByAHandlerIsGoneOnceTheHandlerReturns) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const std::string pane = gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython(R"py(
import OmbrixGui
kept = {}
class Keeper(OmbrixGui.PyPanel):
    def mousePressEvent(self, event):
        kept["returned"] = event
    def keyPressEvent(self, event):
        kept["raised"] = event
        raise RuntimeError("a failing handler")
# Apart: an event() of its own would hand the other handlers an event that it made already.
class Answerer(OmbrixGui.PyPanel):
    def event(self, event):
        kept["wrong answer"] = event
        return "no bool"
keeper = Keeper("keeper", "Keeper", False, app1)
answerer = Answerer("answerer", "Answerer", False, app1)
app1.getTabWidget(")py" + pane + R"py(").appendTab(keeper)
)py");
        PanelWidget* panel = gui->findExistingTab("keeper");
        PanelWidget* answerer = gui->findExistingTab("answerer");
        ASSERT_TRUE(panel && answerer);
        QWidget* widget = panel->getWidget();
        ASSERT_TRUE(app.waitFor([&] { return widget->isVisible(); }));
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::keyClick(widget, Qt::Key_A);
        QEvent user(QEvent::User);
        EXPECT_FALSE(QApplication::sendEvent(answerer->getWidget(), &user));
        runPython(R"py(
assert sorted(kept) == ["raised", "returned", "wrong answer"], sorted(kept)
for how, event in kept.items():
    try:
        event.type()
    except RuntimeError:
        continue
    raise AssertionError("the event of the handler that " + how + " outlived it")
)py");
    });
    EXPECT_EQ(status, 0);
}

/// A handler whose answer the toolkit cannot take, an integer out of the range of its type or, where warnings are
/// errors, an answer of the wrong type, is reported as one that raised: the toolkit gets the default, and the panel's
/// next handlers run as before.
TEST(ScriptPanel, AnAnswerTheToolkitCannotTakeIsReportedAndTheNextHandlersRun) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        ScriptEditor* editor = gui->getScriptEditor();
        ASSERT_TRUE(editor);
        const std::string pane = gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython(R"py(
import OmbrixGui
heard = []
class Measured(OmbrixGui.PyPanel):
    def heightForWidth(self, width):
        return 2 ** 40
    def customEvent(self, event):
        heard.append(int(event.type()))
measured = Measured("measured", "Measured", False, app1)
app1.getTabWidget(")py" + pane + R"py(").appendTab(measured)
)py");
        PanelWidget* panel = gui->findExistingTab("measured");
        ASSERT_TRUE(panel);
        QWidget* widget = panel->getWidget();
        EXPECT_EQ(widget->heightForWidth(100), 0);
        QEvent user(QEvent::User);
        QApplication::sendEvent(widget, &user);
        EXPECT_EQ(evalPython("heard"), "[" + std::to_string(int(QEvent::User)) + "]");
        ASSERT_TRUE(app.waitFor([&] { return editor->getOutput().contains("OverflowError"); }))
            << editor->getOutput().toStdString();

        runPython("import warnings\nwarnings.simplefilter('error')\nMeasured.sizeHint = lambda self: 'big'\n");
        EXPECT_FALSE(widget->sizeHint().isValid());
        QApplication::sendEvent(widget, &user);
        runPython("warnings.resetwarnings()\n");
        EXPECT_EQ(evalPython("len(heard)"), "2");
        ASSERT_TRUE(app.waitFor([&] {
            return editor->getOutput().contains("Invalid return value in function PyPanel.sizeHint");
        })) << editor->getOutput().toStdString();
    });
    EXPECT_EQ(status, 0);
}

/// A SystemExit raised in a panel's handler or in a slot of one of its widgets, which the toolkit called, is reported as
/// any other error: the program goes on, with the work it holds, as it does after a script of the script editor that
/// calls sys.exit().
TEST(ScriptPanel, ASysExitInAHandlerOrASlotIsReportedAndTheProgramGoesOn) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        ScriptEditor* editor = gui->getScriptEditor();
        ASSERT_TRUE(editor);
        const std::string pane = gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython(R"py(
import OmbrixGui, sys
from PySide2 import QtWidgets
class Quitter(OmbrixGui.PyPanel):
    def __init__(self):
        OmbrixGui.PyPanel.__init__(self, "quitter", "Quitter", True, app1)
        self.button = QtWidgets.QPushButton("Quit")
        self.button.clicked.connect(lambda: sys.exit(4))
        self.addWidget(self.button)
    def mouseDoubleClickEvent(self, event):
        sys.exit(3)
quitter = Quitter()
app1.getTabWidget(")py" + pane + R"py(").appendTab(quitter)
)py");
        PanelWidget* panel = gui->findExistingTab("quitter");
        ASSERT_TRUE(panel);
        QWidget* widget = panel->getWidget();
        ASSERT_TRUE(app.waitFor([&] { return widget->isVisible(); }));
        QTest::mouseDClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(2, widget->height() - 2));
        auto* button = widget->findChild<QPushButton*>();
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(app.waitFor([&] { return editor->getOutput().count("SystemExit") == 2; }))
            << editor->getOutput().toStdString();
        EXPECT_TRUE(gui->isVisible());
        EXPECT_EQ(evalPython("quitter.getPanelScriptName()"), "quitter");
    });
    EXPECT_EQ(status, 0);
}

/// A script's panel in a floating window hands the keys it leaves to the main window, whose shortcuts then work
/// there as from every other panel.
TEST(ScriptPanel, InAFloatingWindowItHandsTheKeysItLeavesToTheMainWindow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const std::string pane = gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython("import OmbrixGui\nplain = OmbrixGui.PyPanel('plain', 'Plain', False, app1)\napp1.getTabWidget('" +
                  pane + "').appendTab(plain)\n");
        PanelWidget* panel = gui->findExistingTab("plain");
        ASSERT_TRUE(panel);
        TabWidget* docked = panel->getParentPane();
        ASSERT_TRUE(docked);
        docked->setCurrentWidget(panel);
        docked->floatCurrentWidget();
        ASSERT_TRUE(app.waitFor([&] { return panel->getParentPane() && panel->getParentPane()->isFloatingWindowChild(); }));

        struct Counter : QObject {
            int presses = 0, releases = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::KeyPress) ++presses;
                if (e->type() == QEvent::KeyRelease) ++releases;
                return false;
            }
        } counter;
        gui->installEventFilter(&counter);
        QTest::keyClick(panel->getWidget(), Qt::Key_F35);
        gui->removeEventFilter(&counter);
        EXPECT_EQ(counter.presses, 1);
        EXPECT_EQ(counter.releases, 1);
    });
    EXPECT_EQ(status, 0);
}

/// A project opened again in its own window gives the script panel that the window shows the project's state: the
/// panel's function is not run a second time, which would add a twin beside the panel holding the dropped edits.
TEST(ScriptPanel, AReloadedProjectGivesTheShownPanelItsSavedState) {
    GuiApp program;
    const std::string saved = program.home().file("saved.oxp");
    const std::string edited = program.home().file("edited.oxp");
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const std::string pane = gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython(kSwatch);
        runPython("app = app1\npaneName = '" + pane + "'\npanel = makeSwatch()\n" + R"py(
panel.note = "saved"
panel.onUserDataChanged()
panel.getParam("amount").setValue(2)
assert app1.saveProject(")py" + saved + R"py(")
panel.note = "edited"
panel.onUserDataChanged()
panel.getParam("amount").setValue(7)
assert app1.saveProject(")py" + edited + R"py(")
)py");
        // The file on disk goes back to the saved state, and the window reads it again.
        ASSERT_TRUE(QFile::remove(QString::fromStdString(edited)));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(saved), QString::fromStdString(edited)));
        gui->reloadProject();
        ASSERT_TRUE(app.waitFor([&] { return !app.firstInstance()->getProject()->isLoadingProject(); }));
        PanelWidget* shown = gui->findExistingTab("swatch");
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->getParentPane()) << "the panel is in no pane";
        runPython(R"py(
shown = app1.getUserPanel("swatch")
assert shown is not None
assert (shown.note, shown.getParam("amount").getValue()) == ("saved", 2), (shown.note, shown.getParam("amount").getValue())
assert app1.getUserPanel("swatch1") is None, "a second panel was made"
)py");
    });
    EXPECT_EQ(status, 0);
}

/// A panel of the project whose function makes none here (a tool not installed on this machine) gives its state to
/// no panel that the window shows already under its label or name, listed under another function or not listed at
/// all: that one keeps its own. A panel that the function makes and leaves unlisted takes its state by its name.
TEST(ScriptPanel, APanelThatCannotBeMadeAgainGivesItsStateToNoOtherPanel) {
    GuiApp program;
    const std::string project = program.home().file("tools.oxp");
    const int status = program.run({}, [&](GuiApp& app) {
        runPython(R"py(
import OmbrixGui, shiboken2
app = app1
class Tools(OmbrixGui.PyPanel):
    def __init__(self, name, note, label="Tools"):
        OmbrixGui.PyPanel.__init__(self, name, label, True, app)
        self.note = note
        self.createIntParam("amount", "Amount")
        self.onUserDataChanged()
    def save(self):
        return self.note
    def restore(self, text):
        self.note = text
def makeTheirs():
    panel = Tools("theirs", "their notes")
    app.registerPythonPanel(panel, "makeTheirs")
    return panel
theirs = makeTheirs()
theirs.getParam("amount").setValue(2)
mine = Tools("mine", "my notes")
mine.getParam("amount").setValue(1)
plain = Tools("Plain", "plain notes", "Plain")
plain.getParam("amount").setValue(3)
app.registerPythonPanel(plain, "makePlain")
# Another tool's panel, which it does not list: it bears the label as its name.
stranger = Tools("Tools", "stranger notes")
stranger.getParam("amount").setValue(4)
assert stranger.getPanelScriptName() == "Tools"
assert app1.saveProject(")py" + project + R"py(")
for gone in (theirs, plain):
    app1.unregisterPythonPanel(gone)
    shiboken2.delete(gone)
def makeTheirs():
    raise ImportError("their tools are not installed here")
def makePlain():
    global plain
    plain = Tools("Plain", "", "Plain")
app1.registerPythonPanel(mine, "makeMine")
)py");
        ASSERT_TRUE(app.firstInstance()->getProject()->isSaveUpToDate());
        app.firstInstance()->getGui()->reloadProject();
        ASSERT_TRUE(app.waitFor([&] { return !app.firstInstance()->getProject()->isLoadingProject(); }));
        runPython(R"py(
for name, expected in (("mine", ("my notes", 1)), ("Tools", ("stranger notes", 4)), ("Plain", ("plain notes", 3))):
    panel = app1.getUserPanel(name)
    state = (panel.note, panel.getParam("amount").getValue())
    assert state == expected, (name, state)
)py");
    });
    EXPECT_EQ(status, 0);
}

/// A project names the leader of a link by its node and finds it among the nodes at load: a link to or from a
/// panel's parameter would be gone after a save and a load, so it is refused where it is made.
TEST(ScriptPanel, ItsParametersTakeNoLinksThatTheProjectWouldLose) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const std::string pane = gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython(kSwatch);
        runPython("app = app1\npaneName = '" + pane + "'\npanel = makeSwatch()\n" + R"py(
mix = panel.createDoubleParam("mix", "Mix")
other = panel.createDoubleParam("other", "Other")
rotate = app1.createNode("kelvo.openfx.TransformPlugin").getParam("rotate")
for follower, leader in ((rotate, mix), (mix, rotate), (mix, other)):
    assert not follower.slaveTo(leader, 0, 0), (follower.getScriptName(), leader.getScriptName())
    assert not leader.setAsAlias(follower), (leader.getScriptName(), follower.getScriptName())
)py");
    });
    EXPECT_EQ(status, 0);
}

/// A callback may delete the panel or the dialog whose parameter called it, as a "Done" button of its own does, or
/// an edit typed into one of its boxes: the change that called it ends without the parameters' holder, the widget
/// that made the change finishes its event, and the window goes on.
TEST(ScriptPanel, ACallbackMayDeleteThePanelOrDialogThatCalledIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const std::string pane = gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython(R"py(
import OmbrixGui, shiboken2
def closingPanel(name, makeParam):
    panel = OmbrixGui.PyPanel(name, name, True, app1)
    makeParam(panel)
    panel.refreshUserParamsGUI()
    app1.getTabWidget(")py" + pane + R"py(").appendTab(panel)
    globals()[name] = panel
    exec("def close_%s(paramName, app, userEdited):\n    shiboken2.delete(%s)" % (name, name), globals())
    panel.setParamChangedCallback("close_" + name)
closingPanel("byButton", lambda panel: panel.createButtonParam("done", "Done"))
closingPanel("byTyping", lambda panel: panel.createIntParam("size", "Size"))
)py");
        const auto widgetOf = [&](const char* name) {
            PanelWidget* panel = gui->findExistingTab(name);
            return panel ? panel->getWidget() : nullptr;
        };
        QWidget* byButton = widgetOf("byButton");
        ASSERT_TRUE(byButton);
        QPushButton* button = nullptr;
        for (QPushButton* candidate : byButton->findChildren<QPushButton*>()) {
            if (candidate->text() == "Done") button = candidate;
        }
        ASSERT_TRUE(button);
        gui->getPanes().front()->setCurrentWidget(gui->findExistingTab("byButton"));
        ASSERT_TRUE(app.waitFor([&] { return button->isVisible(); }));
        QTest::mouseClick(button, Qt::LeftButton);
        app.waitFor([&] { return gui->findExistingTab("byButton") == nullptr; });
        EXPECT_EQ(gui->findExistingTab("byButton"), nullptr);

        QWidget* byTyping = widgetOf("byTyping");
        ASSERT_TRUE(byTyping);
        gui->getPanes().front()->setCurrentWidget(gui->findExistingTab("byTyping"));
        auto* box = byTyping->findChild<QLineEdit*>();
        ASSERT_TRUE(box);
        ASSERT_TRUE(app.waitFor([&] { return box->isVisible(); }));
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, "5");
        QTest::keyClick(box, Qt::Key_Return);
        app.waitFor([&] { return gui->findExistingTab("byTyping") == nullptr; });
        EXPECT_EQ(gui->findExistingTab("byTyping"), nullptr);

        runPython(R"py(
dialog = app1.createModalDialog()
size = dialog.createIntParam("size", "Size")
dialog.refreshUserParamsGUI()
def closeDialog(paramName, app, userEdited):
    shiboken2.delete(dialog)
dialog.setParamChangedCallback("closeDialog")
size.setValue(3)
assert not shiboken2.isValid(dialog)
)py");
        // What the deliveries kept goes with the next events.
        app.settle();
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
