// A script's modal dialog in the real window: its parameters tell the script's callback of every change, and its
// buttons end it with the values still readable. Its file and colour dialogs leave the interpreter to others.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/base/time/TimeLine.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/knobs/KnobGuiColor.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/panes/TabWidget.h"
#include "engine/knobs/core/KnobI.h"
#include "gui/python/PyModalDialog.h"
#include "gui/python/ScriptEditor.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"
#include "gui/widgets/SpinBox.h"
#include "tests/gui/python/PythonTestSupport.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

QWidget* scriptDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("Scripting::PyModalDialog") && widget->isVisible()) return widget;
    }
    return nullptr;
}

/// Clicks a button of the modal dialog as soon as it shows.
void clickWhenShown(QDialogButtonBox::StandardButton which) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, which] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = modal ? modal->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        if (!box || !box->button(which)) return;
        QTest::mouseClick(box->button(which), Qt::LeftButton);
        poll->deleteLater();
    });
    poll->start(50);
}

TEST(ScriptDialog, CallsTheCallbackForEditsAndScriptChangesAndKeepsValuesAfterOk) {
    GuiApp program;
    // The test answers the dialogs itself.
    program.whenModal = [](QWidget*) {};
    const int status = program.run({}, [&](GuiApp& app) {
        runPython(R"py(
calls = []
def onChanged(paramName, app, userEdited):
    calls.append((paramName, app is app1, userEdited))
def misnamed(name, app, edited):
    calls.append("misnamed")
dialog = app1.createModalDialog()
size = dialog.createIntParam("size", "Size")
dialog.refreshUserParamsGUI()
dialog.setParamChangedCallback("onChanged")
size.setValue(3)
from PySide2 import QtWidgets
dialog.insertWidget(0, QtWidgets.QLabel("Above the parameters"))
dialog.addWidget(QtWidgets.QLabel("Below the parameters"))
dialog.show()
)py");
        EXPECT_EQ(evalPython("calls"), "[('size', True, False)]");
        QWidget* dialog = scriptDialog();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(app.waitFor([&] { return dialog->findChild<SpinBox*>() != nullptr; }));
        auto* box = dialog->findChild<SpinBox*>();
        QLabel* above = nullptr;
        QLabel* below = nullptr;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text() == "Above the parameters") above = label;
            if (label->text() == "Below the parameters") below = label;
        }
        ASSERT_TRUE(above && below);
        const auto top = [dialog](QWidget* widget) { return widget->mapTo(dialog, QPoint()).y(); };
        EXPECT_LT(top(above), top(box));
        EXPECT_LT(top(box), top(below));
        EXPECT_LT(top(below), top(dialog->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)));
        GuiApp::save(dialog->grab().toImage(), "script-dialog");
        box->selectAll();
        QTest::keyClicks(box, "7");
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_EQ(evalPython("calls[-1]"), "('size', True, True)");
        EXPECT_EQ(evalPython("size.getValue()"), "7");

        // A callback that names its arguments otherwise is never called.
        runPython("dialog.setParamChangedCallback('misnamed')\nsize.setValue(4)\n");
        EXPECT_EQ(evalPython("'misnamed' in calls"), "False");

        runPython("dialog.hide()\n");
        clickWhenShown(QDialogButtonBox::Ok);
        runPython("result = dialog.exec_()\n");
        EXPECT_EQ(evalPython("result"), "1");
        EXPECT_EQ(evalPython("dialog.getParam('size').getValue()"), "4");
        EXPECT_EQ(evalPython("dialog.getParam('missing')"), "None");
        clickWhenShown(QDialogButtonBox::Cancel);
        runPython("result = dialog.exec_()\n");
        EXPECT_EQ(evalPython("result"), "0");
        EXPECT_EQ(evalPython("dialog.getParam('size').getValue()"), "4");
    });
    EXPECT_EQ(status, 0);
}

/// Escape in a script's dialog is the dialog's: it cancels it, and the parameters are there when it shows again. In a
/// script's panel it closes nothing: neither has a header to open the parameters again.
TEST(ScriptDialog, EscapeCancelsTheDialogAndHidesNoScriptParameters) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const std::string pane = gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython("import OmbrixGui\n"
                  "dialog = app1.createModalDialog()\n"
                  "dialog.createIntParam('size', 'Size')\n"
                  "dialog.refreshUserParamsGUI()\n"
                  "panel = OmbrixGui.PyPanel('scripted', 'Scripted', True, app1)\n"
                  "panel.createIntParam('count', 'Count')\n"
                  "panel.refreshUserParamsGUI()\n"
                  "app1.getTabWidget('" + pane + "').appendTab(panel)\n"
                  "dialog.show()\n");
        QWidget* dialog = scriptDialog();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(app.waitFor([&] { return dialog->findChild<SpinBox*>() != nullptr; }));
        auto* size = dialog->findChild<SpinBox*>();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        size->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(size, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(dialog->isVisible()) << "Escape cancels the dialog";
        EXPECT_TRUE(size->isVisibleTo(dialog)) << "and leaves its parameters to show next time";

        PanelWidget* scripted = gui->findExistingTab("scripted");
        ASSERT_TRUE(scripted && scripted->getParentPane());
        scripted->getParentPane()->setCurrentWidget(scripted);
        gui->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(gui));
        auto* count = scripted->getWidget()->findChild<SpinBox*>();
        ASSERT_TRUE(app.waitFor([&] { return count && count->isVisible(); }));
        QCursor::setPos(count->mapToGlobal(count->rect().center()));
        count->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(count, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_TRUE(count->isVisible()) << "the panel's parameters stay";
    });
    EXPECT_EQ(status, 0);
}

/// A colour of a script's dialog or panel picks from the viewer only while its dialog or panel is there: once the
/// dialog is cancelled, or the panel's tab closed, a click in the viewer sets nothing behind the user's back.
TEST(ScriptDialog, ClosingADialogOrPanelEndsThePickingOfItsColours) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        const std::string pane = gui->getPanes().front()->objectName_mt_safe().toStdString();
        runPython("import OmbrixGui\n"
                  "dialog = app1.createModalDialog()\n"
                  "dialog.createColorParam('tint', 'Tint', True)\n"
                  "dialog.refreshUserParamsGUI()\n"
                  "panel = OmbrixGui.PyPanel('scripted', 'Scripted', True, app1)\n"
                  "panel.createColorParam('tint', 'Tint', True)\n"
                  "panel.refreshUserParamsGUI()\n"
                  "app1.getTabWidget('" + pane + "').appendTab(panel)\n"
                  "dialog.show()\n");
        QWidget* dialog = scriptDialog();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(app.waitFor([&] { return dialog->findChild<ColorPickerLabel*>() != nullptr; }));
        QTest::mouseClick(dialog->findChild<ColorPickerLabel*>(), Qt::LeftButton);
        ASSERT_TRUE(gui->hasPickers());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QApplication::processEvents();
        ASSERT_FALSE(dialog->isVisible());
        EXPECT_FALSE(gui->hasPickers()) << "the cancelled dialog's colour";

        PanelWidget* scripted = gui->findExistingTab("scripted");
        ASSERT_TRUE(scripted && scripted->getParentPane());
        scripted->getParentPane()->setCurrentWidget(scripted);
        auto* label = scripted->getWidget()->findChild<ColorPickerLabel*>();
        ASSERT_TRUE(app.waitFor([&] { return label && label->isVisible(); }));
        QTest::mouseClick(label, Qt::LeftButton);
        ASSERT_TRUE(gui->hasPickers());
        TabWidget* parent = scripted->getParentPane();
        int index = 0;
        while (index < parent->count() && parent->tabAt(index) != scripted) ++index;
        ASSERT_TRUE(parent->closeTab(index));
        QApplication::processEvents();
        EXPECT_FALSE(gui->hasPickers()) << "the closed panel's colour";

        // A script that takes the panel out of its pane, by the panel or by its index, hides it as a close does.
        for (const char* removal : {"pane.removeTab(panel)", "pane.removeTab(pane.count() - 1)"}) {
            runPython("pane = app1.getTabWidget('" + pane + "')\nassert pane.appendTab(panel)\n");
            ASSERT_TRUE(app.waitFor([&] { return label->isVisible(); }));
            QTest::mouseClick(label, Qt::LeftButton);
            ASSERT_TRUE(gui->hasPickers());
            runPython(removal);
            QApplication::processEvents();
            EXPECT_FALSE(gui->hasPickers()) << removal;
        }
    });
    EXPECT_EQ(status, 0);
}

/// Whatever goes wrong with a callback ends as one message in the script editor per change, and the change stands.
/// The holder answers that it handled the change only when the callback was called, whether or not it raised.
TEST(ScriptDialog, EachCallbackProblemIsOneMessageInTheScriptEditor) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ScriptEditor* editor = app.firstInstance()->getGui()->getScriptEditor();
        ASSERT_TRUE(editor);
        runPython("dialog = app1.createModalDialog()\nsize = dialog.createIntParam('size', 'Size')\n");
        Scripting::PyModalDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<Scripting::PyModalDialog*>(widget)) dialog = found;
        }
        ASSERT_TRUE(dialog);
        const KnobIPtr sizeKnob = dialog->getKnobsHolder()->getKnobByName("size");
        ASSERT_TRUE(sizeKnob);
        const auto handled = [&] {
            const bool answer = dialog->getKnobsHolder()->onKnobValueChanged_public(
                sizeKnob.get(), eValueChangedReasonPluginEdited, 0, ViewSpec(0), true);
            app.settle();
            editor->onClearOutputClicked();
            return answer;
        };
        struct Case {
            const char* definition;
            const char* expected;
            bool handled;
        };
        const Case cases[] = {
            {"def cb(paramName, app):\n    pass\n",
             "Failed to run onParamChanged callback: The param changed callback supports the following signature(s):\n"
             "- callback(paramName,app,userEdited)",
             false},
            {"def cb(paramName, app, userEdited, extra):\n    pass\n",
             "The param changed callback supports the following signature(s)", false},
            {"def cb(*args):\n    pass\n",
             "Failed to run onParamChanged callback: Function contains variadic arguments which is unsupported.", false},
            {"cb = None\ndel cb\n", "Failed to run onParamChanged callback: ", false},
            // What it printed before it raised is not lost.
            {"def cb(paramName, app, userEdited):\n    print('half', 'way')\n    raise ValueError('then this')\n",
             "half way", true},
            {"def cb(paramName, app, userEdited):\n    raise ValueError('not this value')\n",
             "Failed to execute callback: ", true},
            {"def cb(paramName, app, userEdited):\n    print('seen', paramName)\n", "seen size", true},
        };
        int value = 0;
        for (const Case& c : cases) {
            runPython(c.definition);
            runPython("dialog.setParamChangedCallback('cb')\nsize.setValue(" + std::to_string(++value) + ")\n");
            const QString expected = QString::fromUtf8(c.expected);
            ASSERT_TRUE(app.waitFor([&] { return editor->getOutput().contains(expected); })) << c.definition;
            EXPECT_EQ(editor->getOutput().count(expected), 1) << c.definition;
            EXPECT_EQ(evalPython("size.getValue()"), std::to_string(value)) << "the change stands";
            editor->onClearOutputClicked();
            EXPECT_EQ(handled(), c.handled) << c.definition;
        }
        runPython("def cb(paramName, app, userEdited):\n    raise ValueError('not this value')\n");
        // The raising callback's message carries its error; an empty name stops every message.
        runPython("size.setValue(10)\n");
        ASSERT_TRUE(app.waitFor([&] { return editor->getOutput().contains("not this value"); }));
        editor->onClearOutputClicked();
        runPython("dialog.setParamChangedCallback('')\nsize.setValue(11)\n");
        app.settle();
        EXPECT_EQ(editor->getOutput().trimmed().toStdString(), "");
        EXPECT_FALSE(handled()) << "no callback";
    });
    EXPECT_EQ(status, 0);
}

/// A script's edit calls the callback in the middle of the script: what the script wrote before the edit stays the
/// script's own, on standard output and on standard error, and the callback answers only for what it wrote itself.
TEST(ScriptDialog, TheCallbackOfAScriptsEditTakesNothingTheScriptWrote) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ScriptEditor* editor = app.firstInstance()->getGui()->getScriptEditor();
        ASSERT_TRUE(editor);
        runPython(R"py(
dialog = app1.createModalDialog()
size = dialog.createIntParam('size', 'Size')
def cb(paramName, app, userEdited):
    print('from the callback')
dialog.setParamChangedCallback('cb')
)py");
        editor->onClearOutputClicked();
        const Python::ScriptResult printed = Python::runScript("print('before')\nsize.setValue(3)\nprint('after')\n");
        EXPECT_TRUE(printed.succeeded()) << printed.error;
        EXPECT_EQ(printed.output, "before\nafter\n");
        const Python::ScriptResult warned =
            Python::runScript("import sys\nsys.stderr.write('careful\\n')\nsize.setValue(4)\n");
        EXPECT_FALSE(warned.succeeded()) << "what the script wrote to standard error is its own failure";
        EXPECT_NE(warned.error.find("careful"), std::string::npos) << warned.error;
        ASSERT_TRUE(app.waitFor([&] { return editor->getOutput().count(QStringLiteral("from the callback")) == 2; }));
        app.settle();
        const QString output = editor->getOutput();
        EXPECT_FALSE(output.contains(QStringLiteral("before"))) << output.toStdString();
        EXPECT_FALSE(output.contains(QStringLiteral("Failed to execute callback"))) << output.toStdString();
    });
    EXPECT_EQ(status, 0);
}

/// While the script waits in a dialog, another thread that needs the interpreter gets it.
TEST(ScriptDialog, FileAndColourDialogsLeaveTheInterpreterToOtherThreads) {
    GuiApp program;
    // The test answers the dialogs itself.
    program.whenModal = [](QWidget*) {};
    const int status = program.run({}, [&](GuiApp& app) {
        for (const char* call : {"app1.getFilenameDialog(['png'])", "app1.getDirectoryDialog()",
                                 "app1.saveFilenameDialog(['png'])", "app1.getRGBColorDialog()"}) {
            std::atomic<bool> otherRan{false};
            std::thread other;
            auto* poll = new QTimer;
            QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal) return;
                poll->stop();
                other = std::thread([&] {
                    Python::runScript("otherThread = 1\n");
                    otherRan = true;
                });
                // The other thread finishes while the dialog is still up, and only then the dialog goes.
                const bool ran = app.waitFor([&] { return otherRan.load(); }, 5000);
                EXPECT_TRUE(ran) << call;
                modal->close();
                poll->deleteLater();
            });
            poll->start(50);
            runPython(std::string("chosen = ") + call + "\n");
            if (other.joinable()) other.join();
            EXPECT_TRUE(otherRan) << call;
        }
        EXPECT_EQ(evalPython("chosen.r, chosen.g, chosen.b, chosen.a"), "0.0 0.0 0.0 0.0");
    });
    EXPECT_EQ(status, 0);
}

/// Playback renders frames whose colour is a Python expression: it goes on while the script waits in its dialog,
/// and the dialog closes at once.
TEST(ScriptDialog, PlaybackWithPythonExpressionsGoesOnWhileADialogIsOpen) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        // Small frames: playback renders one frame per core ahead, which at the default HD format took a gigabyte
        // on 15 cores (four under the thread sanitizer); what this test follows is the frame number.
        instance->getProject()->setProjectDefaultFormat(Format(0, 0, 256, 144, "Playback", 1.));
        runPython(R"py(
source = app1.createNode("kelvo.openfx.ConstantPlugin")
color = source.getParam("color")
assert color.setExpression("frame / 100.0", False, 0)
app1.Viewer1.connectInput(0, source)
viewer = app1.getViewer("Viewer1")
viewer.seek(1)
)py");
        runPython("import OmbrixGui\ndialog = app1.createModalDialog()\n");
        for (const char* call : {"app1.getRGBColorDialog()", "app1.getFilenameDialog(['exr'])", "dialog.exec_()",
                                 "OmbrixGui.ombrix.informationDialog('Playing', 'Frames go on')"}) {
            int framesWhileOpen = 0;
            auto* poll = new QTimer;
            QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal) return;
                poll->stop();
                const int start = instance->getTimeLine()->currentFrame();
                app.waitFor([&] { return instance->getTimeLine()->currentFrame() >= start + 5; }, 5000);
                framesWhileOpen = instance->getTimeLine()->currentFrame() - start;
                GuiApp::save(instance->getGui()->grab().toImage(), "playback-under-dialog");
                modal->close();
                poll->deleteLater();
            });
            poll->start(50);
            runPython(std::string("viewer.startForward()\nchosen = ") + call + "\nviewer.pause()\n");
            EXPECT_GE(framesWhileOpen, 5) << call;
        }
    });
    EXPECT_EQ(status, 0);
}

/// The folder dialog opens where the script asks and answers the folder chosen; a cancelled file dialog answers "";
/// an accepted colour dialog answers the colour.
TEST(ScriptDialog, DialogsAnswerWhatTheUserChoseAndNothingWhenCancelled) {
    GuiApp program;
    program.whenModal = [](QWidget*) {};
    const std::string folder = program.home().file("shots");
    const int status = program.run({}, [&](GuiApp&) {
        QDir().mkpath(QString::fromStdString(folder));
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [poll] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal) return;
            GuiApp::save(modal->grab().toImage(), "folder-dialog");
            modal->accept();
            poll->deleteLater();
        });
        poll->start(50);
        runPython("chosen = app1.getDirectoryDialog('" + folder + "')\n");
        EXPECT_EQ(QDir(QString::fromStdString(evalPython("chosen"))).absolutePath().toStdString(), folder);

        auto* cancel = new QTimer;
        QObject::connect(cancel, &QTimer::timeout, cancel, [cancel] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal) return;
            modal->reject();
            cancel->deleteLater();
        });
        cancel->start(50);
        runPython("chosen = app1.getSequenceDialog(['exr'], location='" + folder + "')\n");
        EXPECT_EQ(evalPython("repr(chosen)"), "''");

        // An accepted colour answers its components in 0..1 and an alpha of 1.
        auto* pick = new QTimer;
        QObject::connect(pick, &QTimer::timeout, pick, [pick] {
            auto* modal = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!modal) return;
            modal->setCurrentColor(QColor(51, 102, 153));
            modal->accept();
            pick->deleteLater();
        });
        pick->start(50);
        runPython("chosen = app1.getRGBColorDialog()\n");
        EXPECT_EQ(evalPython("chosen.r, chosen.g, chosen.b, chosen.a"), "0.2 0.4 0.6 1.0");
    });
    EXPECT_EQ(status, 0);
}

/// A dialog or a panel cannot be put inside itself, nor inside a widget of its own: the toolkit would walk the loop
/// of parents forever and the window would hang. The widget stays where it was.
TEST(ScriptDialog, ADialogOrPanelGoesInsideNoneOfItsOwnWidgets) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const std::string pane = app.firstInstance()->getGui()->getPanes().front()->objectName_mt_safe().toStdString();
        runPython(R"py(
import OmbrixGui
dialog = app1.createModalDialog()
panel = OmbrixGui.PyPanel("holder", "Holder", True, app1)
app1.getTabWidget(")py" + pane + R"py(").appendTab(panel)
def refused(call):
    try:
        call()
    except RuntimeError as error:
        return "cannot go inside itself" in str(error)
    return False
import shiboken2
for call in (lambda: dialog.addWidget(dialog), lambda: dialog.insertWidget(0, dialog), lambda: panel.addWidget(panel),
             lambda: panel.insertWidget(0, panel.parentWidget())):
    assert refused(call)
assert shiboken2.isValid(dialog) and shiboken2.isValid(panel)
assert app1.getTabWidget(")py" + pane + R"py(").currentWidget() is panel
from PySide2 import QtWidgets
dialog.addWidget(QtWidgets.QLabel("Taken"))
)py");
    });
    EXPECT_EQ(status, 0);
}

/// The window's own panels (here the node graph and the viewer that a pane hands out), and whatever lies inside them,
/// stay in their panes: put inside a script's dialog, the graph would go with the dialog, and the next node made would
/// reach a graph that is gone. A script's panel that is a tab of a pane stays there too, until the script takes it out.
/// What the script's own dialogs and panels hold may move between them.
TEST(ScriptDialog, TheWindowsOwnPanelsGoInsideNoScriptsDialogOrPanel) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* gui = app.firstInstance()->getGui();
        NodeGraph* graph = gui->getNodeGraph();
        ASSERT_TRUE(graph && graph->getParentPane());
        ASSERT_FALSE(gui->getViewersList().empty());
        TabWidget* viewerPane = gui->getViewersList().front()->getParentPane();
        ASSERT_TRUE(viewerPane && viewerPane != graph->getParentPane());
        runPython("graphPane = app1.getTabWidget('" + graph->getParentPane()->objectName_mt_safe().toStdString() +
                  "')\nviewer = app1.getTabWidget('" + viewerPane->objectName_mt_safe().toStdString() + "')\n" + R"py(
import OmbrixGui, shiboken2
from PySide2 import QtWidgets
dialog = app1.createModalDialog()
panel = OmbrixGui.PyPanel("holder", "Holder", True, app1)
graph = graphPane.currentWidget()
viewerWidget = viewer.currentWidget()
assert graph is not None and viewerWidget is not None
def refused(call):
    try:
        call()
    except RuntimeError as error:
        return "the window's own panels" in str(error)
    return False
for holder in (dialog, panel):
    for widget in (graph, graph.viewport(), viewerWidget):
        assert refused(lambda: holder.addWidget(widget)), (holder, widget)
        assert refused(lambda: holder.insertWidget(0, widget)), (holder, widget)
assert graphPane.currentWidget() is graph
# A script's panel that is a tab of a pane stays there until the script takes it out.
tabbed = OmbrixGui.PyPanel("tabbed", "Tabbed", False, app1)
assert graphPane.appendTab(tabbed)
try:
    dialog.addWidget(tabbed)
except RuntimeError as error:
    assert "remove it from its pane first" in str(error), error
else:
    raise AssertionError("a pane's tab went into the dialog")
assert graphPane.currentWidget() is tabbed and tabbed.window() is not dialog
graphPane.removeTab(tabbed)
dialog.addWidget(tabbed)
assert tabbed.window() is dialog
graphPane.setCurrentIndex(0)
label = QtWidgets.QLabel("Moves")
panel.addWidget(label)
dialog.insertWidget(0, label)
assert label.parentWidget() is not None and label.window() is dialog
shiboken2.delete(dialog)
made = app1.createNode("kelvo.openfx.ConstantPlugin")
app1.selectNode(made, True)
assert [e.getScriptName() for e in app1.getSelectedNodes()] == [made.getScriptName()]
)py");
        EXPECT_EQ(gui->getNodeGraph(), graph);
        EXPECT_TRUE(graph->isVisible());
    });
    EXPECT_EQ(status, 0);
}

/// Asking a dialog for its parent leaves the script's handle on the dialog as it was, whether the script keeps the
/// answer or drops it: the window is not the script's, and neither is the dialog that it holds.
TEST(ScriptDialog, AskingForTheParentKeepsTheDialogHandle) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        runPython(R"py(
import gc, shiboken2
dialog = app1.createModalDialog()
size = dialog.createIntParam('size', 'Size')
for ask in (dialog.parentWidget, dialog.parent):
    assert ask() is not None and ask().isWindow(), ask
    kept = ask()
    del kept
    gc.collect()
    assert shiboken2.isValid(dialog), ask
assert dialog.parentWidget() is dialog.parent()
assert dialog.getParam('size').getScriptName() == 'size'
dialog.setWindowTitle('Still here')
)py");
        EXPECT_EQ(evalPython("dialog.windowTitle()"), "Still here");
        QWidget* window = app.firstInstance()->getGui();
        const auto dialogs = window->findChildren<QDialog*>();
        EXPECT_TRUE(std::any_of(dialogs.begin(), dialogs.end(),
                                [](QDialog* d) { return d->windowTitle() == QStringLiteral("Still here"); }));
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
