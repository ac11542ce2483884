// What comes from outside runs nothing unless the user agrees: text and nodes pasted from other programs, dropped
// folders, the panes and script panels that a project file names, and the rich texts of plug-ins.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>
#include <QWidget>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/gui/faults/DrivenProgram.h"

namespace Ombrix::Test {
namespace {

/// Python that leaves the file `marker` behind when it runs.
std::string touching(const QString& marker) {
    return "open(r'" + marker.toStdString() + "', 'w').close()";
}

class UntrustedInput : public ::testing::Test {
protected:
    QString file(const std::string& name) const { return QString::fromStdString(home.path(name)); }

    /// Moves the pointer over the centre of the program's first visible widget of `className`.
    void pointAt(DrivenProgram& program, const std::string& className) {
        const PythonAnswer where =
            program.python("print(ombrixTestCentre(ombrixTestWidgets('" + className + "')[0]), end='')");
        ASSERT_TRUE(where.ok) << where.output;
        const QStringList xy = QString::fromStdString(where.output).split(' ');
        ASSERT_EQ(xy.size(), 2);
        xdotool({"mousemove", xy[0], xy[1]});
    }

    /// Puts `text` on the clipboard, this test's and so another program's.
    void takeClipboard(DrivenProgram& program, const QString& text) {
        // The text is another program's only once the program under test has lost the clipboard: a change of owner
        // that the X server refuses (an older time stamp than the program's own copy) would leave it pasting that.
        // This process's time stamp is that of the last X event it handled, which can be older than the program's
        // copy made by a key since: a pointer move over a small window of its own brings it a fresh one.
        QWidget stamp(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        stamp.setAttribute(Qt::WA_ShowWithoutActivating);
        stamp.setGeometry(0, 0, 8, 8);
        stamp.show();
        const std::string owns = "print(QtWidgets.QApplication.clipboard().ownsClipboard(), end='')";
        bool taken = false;
        for (int attempt = 0; attempt < 20 && !taken; ++attempt) {
            xdotool({"mousemove", "--sync", QString::number(2 + attempt % 4), "2"});
            for (int i = 0; i < 5; ++i) {
                QCoreApplication::processEvents();
                QThread::msleep(10);
            }
            QApplication::clipboard()->setText(text);
            QCoreApplication::processEvents();
            taken = program.python(owns).output == "False";
            if (!taken) QThread::msleep(50);
        }
        ASSERT_TRUE(taken) << "the program still owns the clipboard";
    }

    /// Control+V over the node graph, with `text` on the clipboard, this test's and so another program's.
    void pasteOverTheGraph(DrivenProgram& program, const QString& text) {
        takeClipboard(program, text);
        ASSERT_NE(program.focusMainWindow(), 0u);
        pointAt(program, "Ombrix::NodeGraph");
        xdotool({"key", "--clearmodifiers", "ctrl+v"});
    }

    /// The program has handled what came before: it answers.
    void settle(DrivenProgram& program) { ASSERT_TRUE(program.python("pass").ok); }

    std::string count(DrivenProgram& program, const std::string& pluginID) {
        return program
            .python("print(len([n for n in app1.getChildren() if n.getPluginID() == '" + pluginID + "']), end='')")
            .output;
    }

    ProgramHome home;
};

TEST_F(UntrustedInput, PastedPythonAndPastedScriptPathsRunOnlyOnceTheUserAgrees) {
    DrivenProgram program(home);
    ASSERT_TRUE(program.waitUntilReady());
    const QString marker = file("pasted-text-ran");
    // The question quotes the text as it is: markup in it names no image to read (opening a pipe to read it would
    // wait for a writer, and the question would never show).
    const QString fifo = file("paste-pipe");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString pasted = QString::fromStdString(touching(marker)) + "  # <b>bold</b> <img src='" + fifo + "'>";
    pasteOverTheGraph(program, pasted);
    ASSERT_TRUE(answerWindow(program.run(), "^Paste$", "Escape")) << "the paste asks first";
    settle(program);
    EXPECT_FALSE(QFile::exists(marker)) << "refused, the text did not run";
    const int writer = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1) << "nobody reads the pipe";
    if (writer >= 0) ::close(writer);
    pasteOverTheGraph(program, pasted);
    ASSERT_TRUE(answerWindow(program.run(), "^Paste$", "alt+y"));
    settle(program);
    EXPECT_TRUE(QFile::exists(marker)) << "agreed, it ran";

    // A path that names a script on disk.
    const QString scriptMarker = file("pasted-script-ran");
    const QString script = QString::fromStdString(home.dir().write("paste-me.py", touching(scriptMarker) + "\n"));
    pasteOverTheGraph(program, script);
    ASSERT_TRUE(answerWindow(program.run(), "^Paste$", "Escape")) << "a pasted script path asks first";
    settle(program);
    EXPECT_FALSE(QFile::exists(scriptMarker));
    pasteOverTheGraph(program, script);
    ASSERT_TRUE(answerWindow(program.run(), "^Paste$", "alt+y"));
    ASSERT_TRUE(program.waitUntil("print('yes' if os.path.exists(r'" + scriptMarker.toStdString() + "') else 'no')",
                                  10000))
        << "agreed, the script ran";
    screenshot("untrusted-paste");
}

TEST_F(UntrustedInput, PythonPastedIntoANumericFieldRunsOnlyOnceTheUserAgrees) {
    DrivenProgram program(home);
    ASSERT_TRUE(program.waitUntilReady());
    const QString marker = file("pasted-number-ran");
    const QString pasted = QString::fromStdString(touching(marker)) + " or 5";
    for (const std::string answer : {"Escape", "alt+y"}) {
        SCOPED_TRACE(answer);
        takeClipboard(program, pasted);
        ASSERT_NE(program.focusMainWindow(), 0u);
        pointAt(program, "Ombrix::KnobSpinBox");
        xdotool({"click", "1"});
        xdotool({"key", "--clearmodifiers", "ctrl+a", "ctrl+v", "Return"});
        ASSERT_TRUE(answerWindow(program.run(), "^Paste$", QString::fromStdString(answer)))
            << "the field asks before it runs the text";
        settle(program);
        EXPECT_EQ(QFile::exists(marker), answer != "Escape");
    }
}

TEST_F(UntrustedInput, AnExpressionPastedFromAnotherProgramRunsOnlyOnceItIsSet) {
    DrivenProgram program(home);
    ASSERT_TRUE(program.waitUntilReady());
    const QString marker = file("pasted-expression-ran");
    // The node's panel, opened with a double click on it.
    const PythonAnswer where = program.python(
        "node = app1.createNode('kelvo.openfx.GradePlugin')\n"
        "graph = ombrixTestWidgets('Ombrix::NodeGraph')[0]\n"
        "x, y = node.getPosition()\n"
        "node.setPosition(x + 200, y + 100)\n"
        "x, y = node.getPosition()\n"
        "w, h = node.getSize()\n"
        "point = graph.mapFromScene(QtCore.QPointF(x + w / 2, y + h / 2))\n"
        "print(ombrixTestCentre(graph.viewport(), point.x(), point.y()), end='')\n");
    ASSERT_TRUE(where.ok) << where.output;
    const QStringList xy = QString::fromStdString(where.output).split(' ');
    ASSERT_EQ(xy.size(), 2);
    ASSERT_NE(program.focusMainWindow(), 0u);
    xdotool({"mousemove", xy[0], xy[1]});
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    // The field of Mix, on the row of its label.
    const std::string mixField =
        "labels = [l for l in ombrixTestWidgets('Ombrix::KnobClickableLabel') if l.text() == 'Mix']\n"
        "rowY = labels[0].mapToGlobal(labels[0].rect().center()).y() if labels else -100\n"
        "fields = [f for f in ombrixTestWidgets('Ombrix::KnobSpinBox')\n"
        "          if abs(f.mapToGlobal(f.rect().center()).y() - rowY) < 8]\n";
    ASSERT_TRUE(program.waitUntil(mixField + "print('yes' if fields else 'no')", 20000)) << "the panel opens";
    const PythonAnswer field = program.python(mixField + "print(ombrixTestCentre(fields[0]), end='')\n");
    ASSERT_TRUE(field.ok) << field.output;
    const QStringList fieldXY = QString::fromStdString(field.output).split(' ');
    xdotool({"mousemove", fieldXY[0], fieldXY[1]});
    xdotool({"click", "3"});
    // Its menu's entry opens the expression dialog.
    const std::string entry =
        "menus = [m for m in QtWidgets.QApplication.topLevelWidgets() if isinstance(m, QtWidgets.QMenu)\n"
        "         and m.isVisible()]\n"
        "actions = [(m, a) for m in menus for a in m.actions() if a.text() == 'Set expression...']\n";
    ASSERT_TRUE(program.waitUntil(entry + "print('yes' if actions else 'no')", 20000)) << "the menu shows";
    const PythonAnswer item = program.python(entry +
                                             "m, a = actions[0]\n"
                                             "c = m.actionGeometry(a).center()\n"
                                             "print(ombrixTestCentre(m, c.x(), c.y()), end='')\n");
    ASSERT_TRUE(item.ok) << item.output;
    const QStringList itemXY = QString::fromStdString(item.output).split(' ');
    xdotool({"mousemove", itemXY[0], itemXY[1]});
    xdotool({"click", "1"});
    const std::string dialog = "dialogs = ombrixTestWidgets('Ombrix::EditExpressionDialog')\n";
    ASSERT_TRUE(program.waitUntil(dialog + "print('yes' if dialogs else 'no')", 20000)) << "the dialog opens";

    // Pasted into the dialog, the text of another program does not run to show its result.
    const QString pasted = QString::fromStdString(touching(marker)) + " or 0.5";
    takeClipboard(program, pasted);
    const PythonAnswer input = program.python(
        dialog + "edit = dialogs[0].findChildren(QtWidgets.QPlainTextEdit)[0]\n"
                 "print(ombrixTestCentre(edit), end='')\n");
    ASSERT_TRUE(input.ok) << input.output;
    const QStringList inputXY = QString::fromStdString(input.output).split(' ');
    xdotool({"mousemove", inputXY[0], inputXY[1]});
    xdotool({"click", "1"});
    xdotool({"key", "--clearmodifiers", "ctrl+v"});
    ASSERT_TRUE(program.waitUntil(dialog + "edit = dialogs[0].findChildren(QtWidgets.QPlainTextEdit)[0]\n"
                                           "print('yes' if 'or 0.5' in edit.toPlainText() else 'no')",
                                  20000))
        << "the text is in the dialog";
    QThread::msleep(1000);  // well past the pause after which a typed text runs
    settle(program);
    EXPECT_FALSE(QFile::exists(marker)) << "pasted, the text did not run";
    screenshot("untrusted-expression");

    // Ok sets it: the expression then runs, as every expression of the project does.
    const PythonAnswer ok = program.python(
        dialog + "box = dialogs[0].findChildren(QtWidgets.QDialogButtonBox)[0]\n"
                 "button = box.button(QtWidgets.QDialogButtonBox.Ok)\n"
                 "print(ombrixTestCentre(button), end='')\n");
    ASSERT_TRUE(ok.ok) << ok.output;
    const QStringList okXY = QString::fromStdString(ok.output).split(' ');
    xdotool({"mousemove", okXY[0], okXY[1]});
    xdotool({"click", "1"});
    ASSERT_TRUE(program.waitUntil("print('yes' if 'or 0.5' in node.getParam('mix').getExpression(0)[0] else 'no')",
                                  20000))
        << "Ok sets the expression";
    EXPECT_TRUE(program.waitUntil("print('yes' if os.path.exists(r'" + marker.toStdString() + "') else 'no')", 20000))
        << "set, it runs";
}

TEST_F(UntrustedInput, PastedNodesFromAnotherProgramThatHoldPythonComeInOnlyOnceTheUserAgrees) {
    DrivenProgram program(home);
    ASSERT_TRUE(program.waitUntilReady());
    const QString marker = file("pasted-nodes-ran");
    const PythonAnswer made = program.python(
        "constant = app1.createNode('kelvo.openfx.ConstantPlugin')\n"
        "grade = app1.createNode('kelvo.openfx.GradePlugin')\n"
        "grade.connectInput(0, constant)\n"
        "grade.getParam('onInputChanged').setValue(\"" + touching(marker) + " or print\")\n"
        "grade.getParam('gain').setExpression(\"" + touching(marker) + " or 1.0\", False, 0)\n"
        "app1.selectNode(constant, True)\n"
        "app1.selectNode(grade, False)\n");
    ASSERT_TRUE(made.ok) << made.output;
    // The program copies the two nodes; the text then comes back to it from this test, another program.
    ASSERT_NE(program.focusMainWindow(), 0u);
    pointAt(program, "Ombrix::NodeGraph");
    QApplication::clipboard()->clear();
    xdotool({"key", "--clearmodifiers", "ctrl+c"});
    QString archive;
    for (int i = 0; i < 100 && !archive.contains("Clipboard"); ++i) {
        QThread::msleep(50);
        QCoreApplication::processEvents();
        archive = QApplication::clipboard()->text();
    }
    ASSERT_TRUE(archive.contains("onInputChanged")) << archive.left(200).toStdString();
    ASSERT_TRUE(program.python("constant.destroy()\ngrade.destroy()\n").ok);
    settle(program);
    QFile::remove(marker);

    pasteOverTheGraph(program, archive);
    ASSERT_TRUE(answerWindow(program.run(), "^Paste$", "Escape")) << "foreign nodes with Python ask first";
    settle(program);
    EXPECT_EQ(count(program, "kelvo.openfx.GradePlugin"), "0") << "refused, nothing pasted";
    EXPECT_FALSE(QFile::exists(marker));

    pasteOverTheGraph(program, archive);
    ASSERT_TRUE(answerWindow(program.run(), "^Paste$", "alt+y"));
    settle(program);
    EXPECT_EQ(count(program, "kelvo.openfx.GradePlugin"), "1") << "agreed, pasted";
    EXPECT_TRUE(QFile::exists(marker)) << "and its Python ran";
}

TEST_F(UntrustedInput, ADroppedFolderGivesReadersForItsImagesAndRunsNoScriptInside) {
    const QString folder = file("dropped");
    const QString marker = file("dropped-script-ran");
    home.dir().write("dropped/setup.py", touching(marker) + "\n");
    home.dir().write("dropped/deeper/also.py", touching(marker) + "\n");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(folder + "/deeper/plate.png"));
    DrivenProgram program(home);
    ASSERT_TRUE(program.waitUntilReady());
    const PythonAnswer dropped = program.python(
        "graph = ombrixTestWidgets('Ombrix::NodeGraph')[0]\n"
        "window = graph.window()\n"
        "data = QtCore.QMimeData()\n"
        "data.setUrls([QtCore.QUrl.fromLocalFile(r'" + folder.toStdString() + "')])\n"
        "at = window.mapFromGlobal(graph.mapToGlobal(graph.rect().center()))\n"
        "enter = QtGui.QDragEnterEvent(at, QtCore.Qt.CopyAction, data, QtCore.Qt.LeftButton, QtCore.Qt.NoModifier)\n"
        "assert QtWidgets.QApplication.sendEvent(window, enter) and enter.isAccepted()\n"
        "drop = QtGui.QDropEvent(QtCore.QPointF(at), QtCore.Qt.CopyAction, data, QtCore.Qt.LeftButton,\n"
        "                        QtCore.Qt.NoModifier)\n"
        "assert window.event(drop) and drop.isAccepted()\n"
        "print([(n.getPluginID(), n.getParam('filename').getValue() if n.getParam('filename') else '') for n in app1.getChildren()])\n",
        60000);
    ASSERT_TRUE(dropped.ok) << dropped.output;
    EXPECT_NE(dropped.output.find("plate.png"), std::string::npos) << dropped.output;
    EXPECT_FALSE(QFile::exists(marker)) << "no script of the folder ran";
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

QString xmlEscaped(const QString& text) {
    QString escaped = text.toHtmlEscaped();
    return escaped.replace('\'', "&apos;");
}

TEST_F(UntrustedInput, AProjectFileCallsOnlyPythonFunctionsForItsPanelsAndGivesItsPanesPlainNames) {
    const QString saved = file("made.oxp");
    const QString marker = file("project-code-ran");
    {
        DrivenProgram maker(home);
        ASSERT_TRUE(maker.waitUntilReady());
        const PythonAnswer made = maker.python(
            "import OmbrixGui\n"
            "panels = []\n"
            "for name in ('First', 'Second', 'Third', 'Fourth', 'Fifth'):\n"
            "    panel = OmbrixGui.PyPanel('panel' + name, name, False, app1)\n"
            "    app1.registerPythonPanel(panel, 'make' + name)\n"
            "    panels.append(panel)\n"
            // A callback that is code rather than a function's name.
            "app1.getProjectParam('afterProjectLoad').setValue(\"\"\"" + touching(marker) + "\"\"\")\n"
            "print(app1.saveTempProject(r'" + saved.toStdString() + "'))\n");
        ASSERT_TRUE(made.ok && made.output == "True\n") << made.output;
    }
    QFile project(saved);
    ASSERT_TRUE(project.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(project.readAll());
    project.close();
    // A call that is not a name; built-ins, which end the program or wait for input (the start-up scripts of users
    // import `os` too); a function of the user's that makes no panel, which is called as the file asks; and one that
    // raises, whose failure is told with the interpreter's text.
    const QString called = file("user-function-called");
    home.writePluginFile("init.py", "def ombrixTestMakesNoPanel():\n    " + touching(called) + "\n"
                                    "def ombrixTestPanelFails():\n    raise ValueError('the plate is missing')\n");
    const QStringList functions{QString::fromStdString(touching(marker)), "os.abort", "__builtins__.input",
                                "ombrixTestMakesNoPanel", "ombrixTestPanelFails"};
    const QStringList names{"makeFirst", "makeSecond", "makeThird", "makeFourth", "makeFifth"};
    for (int i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(text.contains("<PythonFunction>" + names[i] + "</PythonFunction>")) << names[i].toStdString();
        text.replace("<PythonFunction>" + names[i] + "</PythonFunction>",
                     "<PythonFunction>" + xmlEscaped(functions[i]) + "</PythonFunction>");
    }
    ASSERT_TRUE(text.contains("<Name>pane1</Name>"));
    text.replace("<Name>pane1</Name>", "<Name>" + xmlEscaped("x = 1; " + QString::fromStdString(touching(marker))) +
                                           "</Name>");
    text.replace("<Name>pane2</Name>", "<Name>../../pane</Name>");
    // A plain name is kept: it shows that the program did lay its panes out from the file.
    ASSERT_TRUE(text.contains("<Name>pane3</Name>"));
    text.replace("<Name>pane3</Name>", "<Name>paneFromTheFile</Name>");
    const QString crafted = file("crafted.oxp");
    home.dir().write("crafted.oxp", text.toStdString());

    home.dir().write(".config/Velka/Ombrix.conf", "[General]\ncheckForUpdates=false\nloadProjectWorkspace=true\n");
    DrivenProgram program(home, {crafted});
    // The script editor says what was not called, and the program lives on.
    const std::string scriptOutput =
        "said = ''.join(w.toPlainText() for w in QtWidgets.QApplication.allWidgets()\n"
        "               if w.metaObject().className() == 'Ombrix::OutputScriptTextEdit')\n";
    ASSERT_TRUE(program.waitUntil(scriptOutput + "print('yes' if 'ombrixTestPanelFails' in said else 'no')"))
        << program.python(scriptOutput + "print(said)").output;
    const PythonAnswer said = program.python(scriptOutput + "print(said)");
    EXPECT_NE(said.output.find("os.abort is not a function of the user's scripts"), std::string::npos) << said.output;
    EXPECT_NE(said.output.find("__builtins__.input is not a function of the user's scripts"), std::string::npos)
        << said.output;
    EXPECT_NE(said.output.find("is not a function name"), std::string::npos) << said.output;
    EXPECT_NE(said.output.find("The function ombrixTestPanelFails that makes the panel \"Fifth\" failed.\n"
                               "Python exception: the plate is missing"),
              std::string::npos)
        << said.output;
    EXPECT_NE(said.output.find("ValueError: the plate is missing"), std::string::npos) << "the traceback";
    EXPECT_NE(said.output.find("Failed to run onProjectLoaded callback: "), std::string::npos) << said.output;
    const PythonAnswer panes = program.python(
        "print(sorted(w.objectName() for w in QtWidgets.QApplication.allWidgets()\n"
        "             if w.metaObject().className() == 'Ombrix::TabWidget'))\n");
    ASSERT_TRUE(panes.ok) << panes.output;
    EXPECT_EQ(panes.output.find("/"), std::string::npos) << panes.output;
    EXPECT_EQ(panes.output.find(";"), std::string::npos) << panes.output;
    EXPECT_NE(panes.output.find("'paneFromTheFile'"), std::string::npos) << panes.output;
    EXPECT_TRUE(QFile::exists(called)) << "the user's own function was called";
    EXPECT_FALSE(QFile::exists(marker));
    screenshot("untrusted-project");
}

}  // namespace
}  // namespace Ombrix::Test

namespace Ombrix::Test {
namespace {

/// A Python plug-in whose help, parameter label and parameter help are rich text naming `fifo` as an image, with a
/// link to a local file.
std::string richTextPlugIn(const QString& fifo) {
    const std::string image = "<img src='" + fifo.toStdString() + "'>";
    return "def getPluginID(): return 'test.RichHelp'\n"
           "def getLabel(): return 'RichHelp'\n"
           "def getVersion(): return 1\n"
           "def getGrouping(): return 'Other'\n"
           "def getPluginDescription(): return \"<p>Help " + image + " <a href='file:///etc/passwd'>local</a></p>\"\n"
           "def createInstance(app, group):\n"
           "    param = group.createDoubleParam('amount', \"" + image + "Amount\")\n"
           "    param.setHelp(\"" + image + " <b>more</b>\")\n"
           "    group.refreshUserParamsGUI()\n";
}

TEST_F(UntrustedInput, APlugInsRichTextsShowWithoutReadingAnyFile) {
    // Opening a pipe to read waits for a writer: a text that read it as an image would stop the program.
    const QString fifo = file("image-pipe");
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    home.writePluginFile("RichHelp.py", richTextPlugIn(fifo));
    DrivenProgram program(home);
    ASSERT_TRUE(program.waitUntilReady());
    const PythonAnswer where = program.python(
        "node = app1.createNode('test.RichHelp')\n"
        "graph = ombrixTestWidgets('Ombrix::NodeGraph')[0]\n"
        "x, y = node.getPosition()\n"
        "node.setPosition(x + 200, y + 100)  # off the viewer node, which starts at the same place\n"
        "x, y = node.getPosition()\n"
        "w, h = node.getSize()\n"
        "point = graph.mapFromScene(QtCore.QPointF(x + w / 2, y + h / 2))\n"
        "print(ombrixTestCentre(graph.viewport(), point.x(), point.y()), end='')\n");
    ASSERT_TRUE(where.ok) << where.output;
    const QStringList xy = QString::fromStdString(where.output).split(' ');
    ASSERT_EQ(xy.size(), 2);
    ASSERT_NE(program.focusMainWindow(), 0u);
    xdotool({"mousemove", xy[0], xy[1]});
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    // The panel's page of the plug-in's parameters shows the label; then the pointer rests on the help button, whose
    // tool tip shows the help.
    const std::string userTab =
        "bars = [b for b in QtWidgets.QApplication.allWidgets() if isinstance(b, QtWidgets.QTabBar) and b.isVisible()\n"
        "        and 'User' in [b.tabText(i) for i in range(b.count())]]\n";
    ASSERT_TRUE(program.waitUntil(userTab + "print('yes' if bars else 'no')", 20000)) << "the panel opens";
    const PythonAnswer tab = program.python(userTab +
                                            "bar = bars[0]\n"
                                            "index = [bar.tabText(i) for i in range(bar.count())].index('User')\n"
                                            "centre = bar.tabRect(index).center()\n"
                                            "print(ombrixTestCentre(bar, centre.x(), centre.y()), end='')\n");
    ASSERT_TRUE(tab.ok) << tab.output;
    const QStringList tabXY = QString::fromStdString(tab.output).split(' ');
    xdotool({"mousemove", tabXY[0], tabXY[1]});
    xdotool({"click", "1"});
    ASSERT_TRUE(program.waitUntil("print('yes' if [l for l in ombrixTestWidgets('Ombrix::KnobClickableLabel')\n"
                                  "                 if 'Amount' in l.text()] else 'no')",
                                  20000))
        << "the panel shows, and the program answers";
    // The tool tips, of the help button and of the parameter, name no file to read when they show.
    const PythonAnswer tips = program.python(
        "buttons = [b for b in QtWidgets.QApplication.allWidgets() if isinstance(b, QtWidgets.QAbstractButton)\n"
        "           and b.isVisible() and 'test.RichHelp version' in b.toolTip()]\n"
        "labels = [l for l in ombrixTestWidgets('Ombrix::KnobClickableLabel') if 'Amount' in l.text()]\n"
        "assert buttons and labels\n"
        "for tip in (buttons[0].toolTip(), labels[0].toolTip(), labels[0].text()):\n"
        "    assert '<img' not in tip and 'file:' not in tip, tip\n"
        "assert 'Help' in buttons[0].toolTip()\n");
    EXPECT_TRUE(tips.ok) << tips.output;
    screenshot("untrusted-rich-text");
    // Nobody has the pipe open to read it.
    const int writer = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
    EXPECT_EQ(writer, -1);
    EXPECT_EQ(errno, ENXIO);
    if (writer >= 0) ::close(writer);
}

}  // namespace
}  // namespace Ombrix::Test
