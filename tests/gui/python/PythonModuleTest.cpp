// The OmbrixGui module in the real program: its types, its refusals and its wrong calls.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>

#include "engine/base/threading/MainThread.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/python/ScriptEditor.h"
#include "gui/window/Gui.h"
#include "tests/gui/python/PythonTestSupport.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ProgramRun.h"

namespace Ombrix::Test {
namespace {

// Each script runs inside the body given to run(). A Python assert that fails there becomes a
// gtest failure with its traceback through runPython, which does not stop the body, so one broken
// script still lets the lines after it run. The tests here share that pattern and check the status
// from run() last.
TEST(GuiModule, ImportsWithItsTypesAndRefusesWhatOnlyTheProgramMakes) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        // The types that the program alone makes must refuse both a call and a subclass with
        // TypeError, while PyPanel must take a subclass, since scripts build their panels that
        // way. QDialog must come before UserParamHolder in the dialog's method resolution order: a
        // name that both have is then looked up on the Qt side first. Asking twice for instance 0
        // gives two distinct objects, so scripts cannot compare such handles with "is". A number
        // with no window, 5 here, answers None rather than raising.
        runPython(R"py(
import OmbrixGui, OmbrixEngine
from PySide2 import QtWidgets
assert type(app1) is OmbrixGui.GuiApp, type(app1)
assert isinstance(app1, OmbrixEngine.App)
for made in ("GuiApp", "PyModalDialog", "PyTabWidget", "PyViewer"):
    try:
        getattr(OmbrixGui, made)()
    except TypeError:
        pass
    else:
        raise AssertionError(made + "() made an object")
    try:
        type("Sub", (getattr(OmbrixGui, made),), {})
    except TypeError:
        pass
    else:
        raise AssertionError(made + " took a subclass")
assert isinstance(OmbrixGui.PyGuiApplication(1, 2, x=3), OmbrixEngine.PyCoreApplication)
class MyPanel(OmbrixGui.PyPanel):
    pass
dialog = app1.createModalDialog()
for base in (QtWidgets.QDialog, QtWidgets.QWidget, OmbrixEngine.UserParamHolder):
    assert isinstance(dialog, base), base
mro = type(dialog).__mro__
assert mro.index(QtWidgets.QDialog) < mro.index(OmbrixEngine.UserParamHolder)
assert OmbrixGui.ombrix.getGuiInstance(0) is not OmbrixGui.ombrix.getGuiInstance(0)
assert OmbrixGui.ombrix.getGuiInstance(5) is None
)py");
    });
    EXPECT_EQ(status, 0);
}

/// Without the widget toolkit's bindings the module cannot be made: the program stops at its start with the error of
/// that import, not with a half-made module.
TEST(GuiModule, AFailedImportOfTheToolkitStopsTheStartWithItsError) {
    // Declared before the process below, so it is destroyed after it: if an ASSERT returns early,
    // QProcess ends a child that is still running before the folder that child imports from is
    // removed.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // QFile creates a file but not the folder above it, so the package folder has to exist before
    // the loop writes into it.
    ASSERT_TRUE(QDir(folder.path()).mkdir("PySide2"));
    // A package that is the installed one, but for its QtGui.
    const std::pair<const char*, const char*> files[] = {
        {"PySide2/__init__.py", R"py(import os, sys
_here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
for _entry in sys.path:
    _real = os.path.join(_entry, "PySide2")
    if os.path.abspath(_entry or ".") != _here and os.path.isfile(os.path.join(_real, "__init__.py")):
        break
__path__.append(_real)
__file__ = os.path.join(_real, "__init__.py")
exec(compile(open(__file__).read(), __file__, "exec"))
)py"},
        {"PySide2/QtGui.py", "raise ImportError('no QtGui for this program')\n"},
    };
    for (const auto& [name, text] : files) {
        // Opened and destroyed within one turn of the loop: the destructor flushes and closes the
        // file, so both are complete on disk before the program starts.
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    seedSettingsStore();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PYTHONPATH", folder.path());
    // A start that ends this early unloads the GL driver with the application, and the address checker then takes
    // the block that the driver keeps for its whole life as leaked. Only a full stack of that allocation reaches the
    // driver's entry that the leak suppressions name; the quick one ends in the unloaded driver.
    if (environment.contains("ASAN_OPTIONS")) {
        environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":fast_unwind_on_malloc=0");
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(OMBRIX_BINARY_DIR "/bin/Ombrix"), QStringList());
    // A start that got past the import would enter its event loop and never end by itself, so
    // running into the 60 second limit is the sign of failure. The exit code and the complete
    // error output can be read only after this wait.
    ASSERT_TRUE(program.waitForFinished(60000)) << "the start went on without the module";
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_NE(program.exitCode(), 0) << errors.toStdString();
    // Two texts are needed: this one shows that the program noticed which module failed, the next
    // that the original ImportError's words reached the output instead of being replaced by a
    // general message.
    EXPECT_TRUE(errors.contains("Error while loading python module OmbrixGui")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("no QtGui for this program")) << errors.toStdString();
}

// Two kinds of argument are told apart: a wrong type or count raises a TypeError that carries the
// method's full name, while None in the place of an object is accepted and has no effect.
TEST(GuiModule, WrongCallsRaiseTypeErrorsThatNameTheMethodAndNoneCrashesNothing) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        // The lambdas in the filter loop read the loop's variables when called, which works
        // because refused() calls them within the same turn. The script is cut where a path from
        // C++ is spliced in. Deleting the panel through shiboken2 destroys the C++ object under
        // its live Python wrapper, so the save that follows would trip over any pointer to it that
        // was left registered. For the override, the base save() gives "", so kept.save() gives
        // "mine ". Extra keywords set Qt properties, as objectName shows, and an unknown one is
        // refused by its name.
        runPython(R"py(
import OmbrixGui
def refused(call, name):
    try:
        call()
    except TypeError as error:
        assert name in str(error), str(error)
    else:
        raise AssertionError(name + " took a wrong call")
refused(lambda: app1.getTabWidget(3), "OmbrixGui.GuiApp.getTabWidget")
refused(lambda: app1.getFilenameDialog(location="/tmp"), "OmbrixGui.GuiApp.getFilenameDialog")
# Filters are a list of strings: a bare string is not its letters, and no item is anything but a string.
for dialog, filters in ((app1.getFilenameDialog, "exr"), (app1.getSequenceDialog, ["exr", 1]),
                        (app1.saveFilenameDialog, [None]), (app1.saveSequenceDialog, {"exr": 1})):
    refused(lambda: dialog(filters), "OmbrixGui.GuiApp." + dialog.__name__)
refused(lambda: app1.clearSelection(None, group=None), "OmbrixGui.GuiApp.clearSelection")
refused(lambda: app1.renderBlocking(None, 1), "OmbrixGui.GuiApp.renderBlocking")
refused(lambda: OmbrixGui.ombrix.addMenuCommand("Tools/Mine", "f", 3), "OmbrixGui.PyGuiApplication.addMenuCommand")
refused(lambda: OmbrixGui.PyPanel("p", "P", True), "PyPanel")
refused(lambda: app1.getViewer("Viewer1").setProxyIndex("x"), "OmbrixGui.PyViewer.setProxyIndex")
# None where a panel, a pane, a group or an application goes does nothing.
app1.registerPythonPanel(None, "f")
app1.unregisterPythonPanel(None)
assert not app1.moveTab("Viewer1", None)
app1.selectNode(None, True)
app1.deselectNode(None)
app1.setSelection([])
app1.clearSelection(None)
assert app1.getSelectedNodes(None) == []
alone = OmbrixGui.PyPanel("alone", "Alone", True, None)
assert alone.getParams() == [] and alone.getParam("x") is None
alone.createIntParam("n", "N")
alone.onUserDataChanged()
# A panel of no window goes into no pane and no project: gone, it leaves nothing behind for a save to read.
app1.registerPythonPanel(alone, "makeAlone")
pane = app1.getTabWidget("pane1")
assert pane is not None
tabs = pane.count()
assert not pane.appendTab(alone)
pane.insertTab(0, alone)
assert pane.count() == tabs
import shiboken2
shiboken2.delete(alone)
assert app1.saveProject(")py" + program.home().file("alone.oxp") + R"py(")
# The base operations, as an override reaches them.
class Kept(OmbrixGui.PyPanel):
    def save(self):
        return "mine " + OmbrixGui.PyPanel.save(self)
kept = Kept("kept", "Kept", True, app1, objectName="keptObject")
assert kept.objectName() == "keptObject", kept.objectName()
assert OmbrixGui.PyPanel.save(kept) == "" and kept.save() == "mine ", (OmbrixGui.PyPanel.save(kept), kept.save())
assert OmbrixGui.PyPanel.restore(kept, "x") is None
kept.createIntParam("n", "N")
assert kept.getParam("n") is not kept.getParam("n")
assert "n" in [p.getScriptName() for p in kept.getParams()], [p.getScriptName() for p in kept.getParams()]
refused(lambda: OmbrixGui.PyPanel("p", "P", True, app1, noSuchProperty=1), "noSuchProperty")
)py");
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiModule, RenderBlockingReturnsOnceTheFramesAreWritten) {
    GuiApp program;
    // Computed outside the body because several scripts below splice it into their text. It lies
    // in the program's own home folder, and the first script creates it, so the file counts start
    // from an empty folder.
    const std::string folder = program.home().file("renders");
    const int status = program.run({}, [&](GuiApp&) {
        // The folder is listed right after each call with no wait between, so the counts hold only
        // if renderBlocking returns after the files are written. Frames 1 to 3 fill "####" as 0001
        // to 0003, and frames 4 and 5 with a step of 1 bring the count to 5. Each wrong argument
        // must be refused with a text that tells what is wrong with it: a tuple of two items, an
        // item that is no tuple, a frame that is no number, or a bare tuple in place of the list.
        runPython("import os\nos.makedirs('" + folder + "')\n" + R"py(
source = app1.createNode("kelvo.openfx.ConstantPlugin")
writer = app1.createWriter(os.path.join(")py" + folder + R"py(", "out.####.exr"))
writer.connectInput(0, source)
app1.renderBlocking([(writer, 1, 3)])
written = sorted(os.listdir(")py" + folder + R"py("))
assert written == ["out.0001.exr", "out.0002.exr", "out.0003.exr"], written
app1.renderBlocking(writer, 4, 5, frameStep=1)
assert len(os.listdir(")py" + folder + R"py(")) == 5
for wrong, text in (([(writer, 1)], "3 or 4 items"), ([writer], "list of tuple"), ([(writer, 1, "x")], "a task is"),
                    ((writer, 1, 3), "OmbrixGui.GuiApp.renderBlocking(list)")):
    try:
        app1.renderBlocking(wrong)
    except TypeError as error:
        assert text in str(error), str(error)
    else:
        raise AssertionError(wrong)
)py");
        // A plug-in that is no writer is refused in words, as a node of no kind of writer is, and renders nothing.
        testing::internal::CaptureStderr();
        // These calls must return normally, since an exception would fail the script. The second
        // list puts a valid task for frame 6 before the bad one: the count staying at 5 shows that
        // the whole list is checked before anything renders.
        runPython(R"py(
app1.renderBlocking(source, 1, 3)
app1.renderBlocking([(writer, 6, 6), (source, 1, 3)])
assert len(os.listdir(")py" + folder + R"py(")) == 5
)py");
        // An exact comparison: one line for each of the two calls, and nothing else on the error
        // stream. Reading the text also ends the capture, so later output goes to the real stream
        // again.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Invalid write node\nInvalid write node\n");
        // A deleted writer is refused in words too, and nothing renders, not even the live writer listed before it.
        runPython(R"py(
gone = app1.createWriter(os.path.join(")py" + folder + R"py(", "gone.####.exr"))
gone.connectInput(0, source)
goneName = gone.getScriptName()
gone.destroy()
for call in (lambda: app1.renderBlocking(gone, 1, 1), lambda: app1.renderBlocking([(writer, 6, 6), (gone, 1, 1)])):
    try:
        call()
    except RuntimeError as error:
        assert str(error) == 'The node "%s" of this Effect no longer exists.' % goneName, str(error)
    else:
        raise AssertionError("a deleted writer was taken")
assert len(os.listdir(")py" + folder + R"py(")) == 5
)py");
    });
    EXPECT_EQ(status, 0);
}

/// The window belongs to the main thread: a thread that a script starts gets a refusal that says why, where it would
/// otherwise make widgets that no event loop serves or change a graph while the window draws it.
TEST(GuiModule, CallsFromAScriptsOwnThreadAreRefusedWithTheReason) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        // Counted before the thread runs, so that a splitVertically() that went through in spite
        // of its refusal would show as an extra pane afterwards.
        const size_t panes = app.firstInstance()->getGui()->getPanes().size();
        // Each entry pairs the start of the expected message with a call. The name is that of the
        // class the message must give, which need not be the object's own: app1.createNode()
        // answers as "App.createNode()", although app1 is a GuiApp. The thread catches
        // RuntimeError alone, so another exception ends it early and leaves answers shorter than
        // calls, which the length check in the next script reports. A call that goes through is
        // recorded as "ran" and fails the prefix check.
        runPython(R"py(
import threading
import OmbrixGui
# Handles made on the main thread, then used from another one.
pane = app1.getTabWidget("pane1")
viewer = app1.getViewer("Viewer1")
panel = OmbrixGui.PyPanel("mainMade", "Main made", True, app1)
dialog = app1.createModalDialog()
kept = panel.createIntParam("kept", "Kept")
panel.refreshUserParamsGUI()
writer = app1.createWriter("threaded_###.png")
calls = (("GuiApp.createModalDialog", lambda: app1.createModalDialog()),
         ("GuiApp.getSelectedNodes", lambda: app1.getSelectedNodes()),
         ("GuiApp.selectAllNodes", lambda: app1.selectAllNodes()),
         ("GuiApp.getTabWidget", lambda: app1.getTabWidget("pane1")),
         ("GuiApp.renderBlocking", lambda: app1.renderBlocking([])),
         ("PyTabWidget.splitVertically", lambda: pane.splitVertically()),
         ("PyTabWidget.appendTab", lambda: pane.appendTab(panel)),
         ("PyTabWidget.count", lambda: pane.count()),
         ("PyViewer.seek", lambda: viewer.seek(7)),
         ("PyViewer.getFrameRange", lambda: viewer.getFrameRange()),
         ("PyPanel.__init__", lambda: OmbrixGui.PyPanel("threaded", "Threaded", True, app1)),
         ("PyPanel.setPanelLabel", lambda: panel.setPanelLabel("Threaded")),
         ("PyPanel.addWidget", lambda: panel.addWidget(None)),
         ("PyModalDialog.insertWidget", lambda: dialog.insertWidget(0, None)),
         # The parameters' widgets are made and deleted with the window's.
         ("UserParamHolder.refreshUserParamsGUI", lambda: panel.refreshUserParamsGUI()),
         ("UserParamHolder.refreshUserParamsGUI", lambda: dialog.refreshUserParamsGUI()),
         ("UserParamHolder.removeParam", lambda: panel.removeParam(kept)),
         ("PyGuiApplication.addMenuCommand", lambda: OmbrixGui.ombrix.addMenuCommand("Tools/Threaded", "f")),
         # A node made there would belong to that thread, which no event loop serves.
         ("App.createNode", lambda: app1.createNode("velkafx.built-in.Dot")),
         ("App.createReader", lambda: app1.createReader("plate.png")),
         ("App.createWriter", lambda: app1.createWriter("out.png")),
         ("App.newProject", lambda: app1.newProject()),
         ("App.loadProject", lambda: app1.loadProject("elsewhere.oxp")),
         ("App.resetProject", lambda: app1.resetProject()),
         ("App.closeProject", lambda: app1.closeProject()),
         # Its progress shows in the window.
         ("App.render", lambda: app1.render(writer, 1, 1)),
         ("App.render", lambda: app1.render([(writer, 1, 1)])),
         # Its item leaves the graph that the window draws.
         ("Effect.destroy", lambda: writer.destroy()))
nodes = len(app1.getChildren())
answers = []
def work():
    for name, call in calls:
        try:
            call()
        except RuntimeError as error:
            answers.append((name, str(error)))
        else:
            answers.append((name, "ran"))
worker = threading.Thread(target=work)
worker.start()
)py");
        // evalPython returns printed text, hence the comparison with "False". A failing ASSERT
        // leaves this lambda but not the test, so the status is still checked; the script below
        // must not run before the thread has filled its list.
        ASSERT_TRUE(app.waitFor([] { return evalPython("worker.is_alive()") == "False"; }));
        EXPECT_EQ(app.firstInstance()->getGui()->getPanes().size(), panes);
        // The state checks use values that the refused calls would have left behind: the label
        // "Threaded", frame 7, the removed parameter, more or fewer nodes. The calls repeated at
        // the end then succeed on the main thread, which shows that the thread was the reason for
        // the refusals and not the arguments or the handles.
        runPython(R"py(
assert len(answers) == len(calls), answers
for name, answer in answers:
    assert answer.startswith(name + "()") and "main thread" in answer, (name, answer)
# Nothing of the window changed.
assert app1.getUserPanel("threaded") is None and panel.getPanelLabel() == "Main made"
assert viewer.getCurrentFrame() != 7
assert panel.getParam("kept") is not None
assert len(app1.getChildren()) == nodes
# The same calls on the main thread.
assert app1.getTabWidget("pane1") is not None
app1.selectAllNodes()
assert len(app1.getSelectedNodes()) > 0
assert pane.appendTab(panel) and pane.currentWidget() is panel
)py");
    });
    EXPECT_EQ(status, 0);
}

/// What a script's own thread changes on a node that the window shows is done by the main thread, which the caller
/// waits for: the thread reads its changes back at once, and the node's box and panel are never touched elsewhere.
TEST(GuiModule, NodeChangesFromAScriptsOwnThreadAreMadeOnTheMainThread) {
    // Static because a Qt message handler is a plain function pointer: the lambda installed below
    // cannot capture, but it can name a static. It is cleared at the start since it keeps its
    // content when the test is repeated in one process.
    static QStringList threadWarnings;
    threadWarnings.clear();
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        // The previous handler is kept so that it can be put back at the end of the body. While
        // this one is installed, messages without the word "thread" are dropped.
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
                if (text.contains("thread", Qt::CaseInsensitive)) threadWarnings << text;
            });
        runPython(R"py(
import threading
shown = app1.createNode("kelvo.openfx.TransformPlugin")
closed = app1.createNode("kelvo.openfx.TransformPlugin")
)py");
        // Goes from a Python variable to its box in the graph: the variable's script name is read
        // through evalPython, looked up in the project, and the node's GUI object is cast to
        // NodeGui. An unknown name gives a null pointer, which the ASSERT after the two lookups
        // catches.
        const auto itemOf = [&](const char* name) {
            const NodePtr node = app.firstInstance()->getProject()->getNodeByName(evalPython(name + std::string(".getScriptName()")));
            return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : NodeGuiPtr();
        };
        // The two nodes stand for two cases: one whose settings panel is open while the thread
        // adds a parameter, and one that has no panel yet, so its parameter must turn up when the
        // panel is first made.
        const NodeGuiPtr shown = itemOf("shown"), closed = itemOf("closed");
        ASSERT_TRUE(shown && closed);
        shown->setVisibleSettingsPanel(true);
        ASSERT_FALSE(closed->getSettingsPanel()) << "the other node's panel was never opened";
        // Where the box's and the panel's own code runs.
        std::vector<bool> onMain;
        for (const NodeGuiPtr& item : {shown, closed}) {
            // The direct connection is essential: the slot then runs in the thread that emits the
            // signal, so isMainThread() tells where the change was made. An automatic connection
            // would be queued to the item's own thread and hide a change made elsewhere. One
            // position and one color for each of two nodes make 4 entries.
            QObject::connect(item.get(), &NodeGui::positionChanged, item.get(),
                             [&] { onMain.push_back(isMainThread()); }, Qt::DirectConnection);
            QObject::connect(item.get(), &NodeGui::colorChanged, item.get(),
                             [&] { onMain.push_back(isMainThread()); }, Qt::DirectConnection);
        }
        // The script returns at once and the thread sleeps first, so its changes come when no
        // script holds the main thread. Every setter is followed by a getter in the same thread,
        // which reads the new value only if the setter waited for the main thread to finish.
        runPython(R"py(
import time
answers = []
def work():
    # Until the main thread is back in its event loop, as the window is between the artist's scripts.
    time.sleep(0.3)
    for node, x in ((shown, 310), (closed, 470)):
        node.setPosition(x, 220)
        node.setSize(140, 60)
        node.setColor(0.2, 0.4, 0.6)
        param = node.createIntParam("threaded", "Threaded")
        param.setValue(7)
        answers.append((node.getPosition(), node.getSize(), node.getColor(), param.getValue()))
worker = threading.Thread(target=work)
worker.start()
)py");
        // Waited for without Python on the main thread, which would have it make the changes otherwise.
        ASSERT_TRUE(app.waitFor([&] { return onMain.size() >= 4; }));
        // The wait above ends with the fourth signal, the second node's color, but the thread
        // still has to make that node's parameter and append its answer. The join lets it finish
        // before the list is read. Colors are compared with a tolerance of 0.01, as they need not
        // come back exactly.
        runPython(R"py(
worker.join()
assert len(answers) == 2, answers
for (position, size, color, value), x in zip(answers, (310, 470)):
    assert tuple(position) == (x, 220), position
    assert tuple(size) == (140, 60), size
    assert all(abs(c - e) < 0.01 for c, e in zip(color, (0.2, 0.4, 0.6))), color
    assert value == 7
)py");
        EXPECT_EQ(shown->pos(), QPointF(310, 220));
        EXPECT_EQ(closed->pos(), QPointF(470, 220));
        // Compared as "#rrggbb" text, which has 8 bits per channel: 0.2, 0.4 and 0.6 become 51,
        // 102 and 153, so both sides read "#336699" whatever is lost in the floating point steps.
        EXPECT_EQ(shown->getCurrentColor().name().toStdString(), QColor::fromRgbF(0.2, 0.4, 0.6).name().toStdString());
        // Checked before the next script, whose move is one more change of position and is made by
        // the thread itself. Exactly 4 entries also means that no change was announced twice.
        EXPECT_EQ(onMain, std::vector<bool>(4, true)) << "every change of a box on the main thread";
        // A script of the main thread that waits for its thread to end: the thread makes its change itself.
        runPython(R"py(
mover = threading.Thread(target=lambda: shown.setPosition(20, 30))
mover.start()
mover.join(5)
assert not mover.is_alive(), "the thread waits for the main thread, which waits for it"
)py");
        EXPECT_EQ(shown->pos(), QPointF(20, 30));
        // The panel opened after the thread made its parameter shows it, and it lives where the window does.
        closed->setVisibleSettingsPanel(true);
        QApplication::processEvents();
        const KnobIPtr made = closed->getNode()->getKnobByName("threaded");
        ASSERT_TRUE(made);
        EXPECT_TRUE(closed->getSettingsPanel()->getKnobGui(made));
        // A QObject belongs to the thread that creates it unless it is moved. A handler left with
        // the script's thread would have its queued signals wait for an event loop that is not
        // there.
        EXPECT_EQ(made->getSignalSlotHandler()->thread(), QApplication::instance()->thread());
        qInstallMessageHandler(previous);
    });
    EXPECT_EQ(status, 0);
    // Qt reports objects used across threads by warnings, for example when a child is created for
    // a parent in a different thread, and carries on. Such a misuse might pass all the checks
    // above, so the collected texts are checked as well.
    EXPECT_TRUE(threadWarnings.isEmpty()) << threadWarnings.join('\n').toStdString();
}

TEST(GuiModule, MenuCommandsOfScriptsRunFromTheWindowsMenu) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        // The command is given as the name of a function in __main__, not as the function. The
        // function reads a variable named app that the script never sets, so it works only if the
        // program provides it when the command runs.
        runPython(R"py(
import OmbrixGui
ran = []
def mine():
    ran.append(app.getAppID())
OmbrixGui.ombrix.addMenuCommand("Tools/Mine", "mine")
)py");
        QAction* found = nullptr;
        // The path "Tools/Mine" must have become an entry "Mine" in a top-level menu "Tools".
        // Top-level actions without a menu are skipped, and found stays null if nothing matches,
        // which stops the body before the trigger.
        for (QAction* top : app.firstInstance()->getGui()->menuBar()->actions()) {
            if (top->text() != "Tools" || !top->menu()) continue;
            for (QAction* action : top->menu()->actions()) {
                if (action->text() == "Mine") found = action;
            }
        }
        ASSERT_TRUE(found);
        found->trigger();
        // One entry shows that the function ran once for one trigger, and its value 0 that app was
        // the first window.
        EXPECT_EQ(evalPython("ran"), "[0]");
    });
    EXPECT_EQ(status, 0);
}

TEST(GuiModule, SelectionOfTheProjectsGraph) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp&) {
        // The second argument of selectNode() decides whether the old selection goes: a with True
        // and then b with False gives both, and b with True gives b alone. Names are sorted
        // because the order of a selection is not part of what is tested. setSelection() takes a
        // tuple as well as a list, and an empty one clears.
        runPython(R"py(
a = app1.createNode("kelvo.openfx.ConstantPlugin")
b = app1.createNode("kelvo.openfx.ConstantPlugin")
def names(effects):
    return sorted(effect.getScriptName() for effect in effects)
app1.selectNode(a, True)
app1.selectNode(b, False)
assert names(app1.getSelectedNodes()) == names([a, b]), names(app1.getSelectedNodes())
app1.selectNode(b, True)
assert names(app1.getSelectedNodes(app1)) == names([b])
app1.deselectNode(b)
assert app1.getSelectedNodes(app1) == []
app1.setSelection((a, b))
assert names(app1.getSelectedNodes(app1)) == names([a, b])
app1.setSelection([])
assert app1.getSelectedNodes(app1) == []
app1.selectAllNodes(app1)
assert len(app1.getSelectedNodes(app1)) == len(app1.getChildren())
app1.clearSelection(app1)
assert app1.getSelectedNodes(app1) == []

# A viewer inside a group answers to its dotted name only.
group = app1.createNode("velkafx.built-in.Group")
inside = app1.createNode("velkafx.built-in.Viewer", -1, group)
assert inside.setScriptName("InsideViewer")
assert app1.getViewer(group.getScriptName() + ".InsideViewer") is not None
assert app1.getViewer("InsideViewer") is None
)py");
    });
    EXPECT_EQ(status, 0);
}

/// A group's nodes are selected in the group's own graph, never in the project's, and one selection never spans two
/// graphs.
TEST(GuiModule, SelectionInsideAGroupStaysInTheGroupsGraph) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        // The refusal of a mixed selection is a message in the script editor rather than a Python
        // exception, so the test reads it from there.
        ScriptEditor* editor = app.firstInstance()->getGui()->getScriptEditor();
        ASSERT_TRUE(editor);
        // Selecting c with True clears the group's graph but not the project's: top stays selected
        // to the end of the script. That makes it the witness that each of the group's operations,
        // selectAllNodes() and clearSelection() included, stays inside the group.
        runPython(R"py(
def names(effects):
    return sorted(effect.getScriptName() for effect in effects)
top = app1.createNode("kelvo.openfx.ConstantPlugin")
group = app1.createNode("velkafx.built-in.Group")
c = app1.createNode("kelvo.openfx.ConstantPlugin", -1, group)
d = app1.createNode("kelvo.openfx.ConstantPlugin", -1, group)
app1.selectNode(top, True)
app1.selectNode(c, True)
app1.selectNode(d, False)
assert names(app1.getSelectedNodes(group)) == names([c, d]), names(app1.getSelectedNodes(group))
assert names(app1.getSelectedNodes(app1)) == names([top]), names(app1.getSelectedNodes(app1))
# A node that is not a group reads the project's graph.
assert names(app1.getSelectedNodes(top)) == names([top])
app1.deselectNode(c)
assert names(app1.getSelectedNodes(group)) == names([d])
app1.clearSelection(group)
assert app1.getSelectedNodes(group) == []
assert names(app1.getSelectedNodes(app1)) == names([top])
app1.selectAllNodes(group)
assert names(app1.getSelectedNodes(group)) == names(group.getChildren()), names(app1.getSelectedNodes(group))
assert names(app1.getSelectedNodes(app1)) == names([top])
app1.setSelection([c])
assert names(app1.getSelectedNodes(group)) == names([c])
assert names(app1.getSelectedNodes(app1)) == names([top])
)py");
        // Across groups: one message however many nodes are off the first one's group, and no selection changes.
        editor->onClearOutputClicked();
        // The first node, d, sets the group, so both mentions of top are off it and would give two
        // messages if each were reported. The output was cleared just before, so the count covers
        // this call alone. The last node, c, is in the right group again and must not rescue the
        // call.
        runPython("app1.setSelection([d, top, top, c])\n");
        const QString message = QStringLiteral(
            "Python: Invalid selection from setSelection(): Some nodes in the list do not belong to the same group.");
        ASSERT_TRUE(app.waitFor([&] { return editor->getOutput().contains(message); }));
        EXPECT_EQ(editor->getOutput().count(message), 1);
        // The names defined by earlier scripts are still there, since all of them run in __main__.
        // The selection is still c in the group and top in the project: d, though valid by itself,
        // was not taken. The deleted node's name is read before destroy() for comparison with the
        // error's text.
        runPython(R"py(
assert names(app1.getSelectedNodes(group)) == names([c]), names(app1.getSelectedNodes(group))
assert names(app1.getSelectedNodes(app1)) == names([top])
# A deleted group, or a deleted node, is refused in words: the project's graph is no stand-in for the one that went.
gone = app1.createNode("velkafx.built-in.Group")
goneName = gone.getScriptName()
gone.destroy()
for call in (lambda: app1.getSelectedNodes(gone), lambda: app1.selectAllNodes(gone), lambda: app1.clearSelection(gone),
             lambda: app1.selectNode(gone, True), lambda: app1.deselectNode(gone), lambda: app1.setSelection([top, gone])):
    try:
        call()
    except RuntimeError as error:
        assert str(error) == 'The node "%s" of this Effect no longer exists.' % goneName, str(error)
    else:
        raise AssertionError("a deleted node was taken")
assert names(app1.getSelectedNodes(app1)) == names([top]), names(app1.getSelectedNodes(app1))
assert names(app1.getSelectedNodes(group)) == names([c])
)py");
    });
    EXPECT_EQ(status, 0);
}

/// A new project answers, as a loaded one does, with the object its window is known by, which has the window's
/// operations.
TEST(GuiModule, ANewProjectAnswersWithItsWindowsObject) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        runPython("import OmbrixGui\nsecond = app1.newProject()\n");
        // The second window is waited for before windows().back() is used: until then the last
        // window in the list could be the first one.
        ASSERT_TRUE(app.waitFor([&] { return app.windows().size() == 2; }));
        // The ID string is spliced in as the name of a Python variable, so "is" tests that
        // newProject() returned the very object bound to that name and not another handle on the
        // same project.
        runPython("assert second is " + app.windows().back()->getAppIDString() + "\n" + R"py(
assert type(second) is OmbrixGui.GuiApp, type(second)
made = second.createNode("kelvo.openfx.ConstantPlugin")
second.selectNode(made, True)
assert [n.getScriptName() for n in second.getSelectedNodes()] == [made.getScriptName()]
)py");
    });
    EXPECT_EQ(status, 0);
}

/// The object of a window that has closed still tells which window it was, so that asking the application for that
/// window finds none, rather than the first window, whose number a closed handle would otherwise give.
TEST(GuiModule, AClosedWindowsObjectLeadsToNoOtherWindow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        // Numbers count from 0, so the second window has 1. It is stored while the window is open,
        // to be compared with what the handle says after the close.
        runPython("import OmbrixGui, OmbrixEngine\nsecond = app1.newProject()\nnumber = second.getAppID()\n");
        ASSERT_TRUE(app.waitFor([&] { return app.windows().size() == 2; }));
        runPython("assert number == 1, number\nassert second.closeProject()\n");
        // Both the window and the manager's entry for instance 1 must be gone before the lookups
        // below, as a lookup made too early could still find the closing instance.
        ASSERT_TRUE(app.waitFor([&] { return app.windows().size() == 1 && !app.manager().getAppInstance(1); }));
        // The handle must still say 1, for which both lookups give None. The last line is the
        // counterpart: the number of app1 leads to a window that really answers, so the None above
        // does not come from a lookup that finds nothing at all.
        runPython(R"py(
assert second.getAppID() == number, second.getAppID()
assert OmbrixGui.ombrix.getGuiInstance(second.getAppID()) is None
assert OmbrixGui.ombrix.getInstance(second.getAppID()) is None
assert OmbrixGui.ombrix.getGuiInstance(app1.getAppID()).getTabWidget("pane1") is not None
)py");
    });
    EXPECT_EQ(status, 0);
}

/// A window's selection holds only its own project's nodes: one of another window is left alone.
TEST(GuiModule, SelectionLeavesTheNodesOfAnotherWindowAlone) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        runPython("second = app1.newProject()\n");
        ASSERT_TRUE(app.waitFor([&] { return app.windows().size() == 2; }));
        // Labels identify the nodes, because two projects can each hold a node of the same script
        // name. A mixed list keeps its own part: [theirs, mine] selects mine alone. Naming only a
        // foreign node does not even clear: selectNode(theirs, True) leaves mine selected. At the
        // end the same group gives two answers, this window's own selection through app1 and
        // "Inside" through other, where the group has its graph.
        runPython("other = " + app.windows().back()->getAppIDString() + "\n" + R"py(
mine = app1.createNode("kelvo.openfx.ConstantPlugin")
theirs = other.createNode("kelvo.openfx.ConstantPlugin")
theirs.setLabel("Theirs")
def labels(window):
    return [effect.getLabel() for effect in window.getSelectedNodes(window)]
app1.selectNode(mine, True)
other.selectNode(theirs, True)
app1.selectNode(theirs, False)
app1.deselectNode(theirs)
assert labels(app1) == [mine.getLabel()] and labels(other) == ["Theirs"], (labels(app1), labels(other))
app1.setSelection([theirs, mine])
assert labels(app1) == [mine.getLabel()] and labels(other) == ["Theirs"], (labels(app1), labels(other))
app1.selectNode(theirs, True)
assert labels(app1) == [mine.getLabel()], labels(app1)
# Their group has no graph in this window: naming it selects, clears and reads this window's own graph.
theirGroup = other.createNode("velkafx.built-in.Group")
inside = other.createNode("kelvo.openfx.ConstantPlugin", -1, theirGroup)
inside.setLabel("Inside")
other.selectNode(inside, True)
app1.selectAllNodes(theirGroup)
assert labels(app1) == [e.getLabel() for e in app1.getChildren()], labels(app1)
app1.clearSelection(theirGroup)
assert app1.getSelectedNodes(app1) == []
app1.selectNode(mine, True)
assert [e.getLabel() for e in app1.getSelectedNodes(theirGroup)] == [mine.getLabel()]
assert [e.getLabel() for e in other.getSelectedNodes(theirGroup)] == ["Inside"]
)py");
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
