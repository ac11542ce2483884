#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QMimeData>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QTest>
#include <QUndoStack>
#include <thread>
#include <unistd.h>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/node/Node.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/python/ScriptEditor.h"
#include "gui/python/ScriptEditorTextEdits.h"
#include "gui/widgets/Button.h"
#include "gui/window/Gui.h"
#include "tests/gui/python/PythonTestSupport.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

enum { kPrevious = 0, kNext = 1 };

ScriptEditor* shownEditor(GuiApp& app) {
    Gui* window = app.firstInstance()->getGui();
    window->ensureScriptEditorVisible();
    ScriptEditor* editor = window->getScriptEditor();
    if (editor) app.waitFor([&] { return editor->isVisible() && editor->getInputEditor()->isVisible(); });
    return editor;
}

/// Key presses that carry the text, one a character, as a keyboard of any language sends them.
void type(QWidget* input, const QString& text) {
    input->setFocus();
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(input, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(input, &release);
    }
}

void execute(QWidget* input) {
    QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
}

/// How many pixels of the image lie within `tolerance` of `colour` in every channel.
int pixelsNear(const QImage& image, QColor colour, int tolerance) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

TEST(ScriptEditorWindow, RunsTypedScriptsKeepsTheGoodOnesAndWalksThem) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ScriptEditor* editor = shownEditor(app);
        ASSERT_TRUE(editor && editor->isVisible());
        InputScriptTextEdit* input = editor->getInputEditor();
        // The preferred family ("Courier New") or, where it is not installed, another fixed-pitch one.
        EXPECT_TRUE(QFontInfo(input->font()).fixedPitch()) << QFontInfo(input->font()).family().toStdString();
        EXPECT_TRUE(QFontInfo(editor->getOutputEditor()->font()).fixedPitch());

        type(input, QStringLiteral("print(1 + 1)"));
        execute(input);
        EXPECT_TRUE(editor->getOutput().contains(QStringLiteral("print(1 + 1)\n#Result:\n2")))
            << editor->getOutput().toStdString();
        EXPECT_EQ(editor->getHistory()->count(), 1);
        EXPECT_EQ(input->toPlainText(), QStringLiteral("print(1 + 1)")) << "the input keeps its text";

        // A failure shows its traceback, escaped, and makes no entry.
        input->setPlainText(QStringLiteral("raise ValueError('<bad> & worse')"));
        execute(input);
        EXPECT_TRUE(editor->getOutput().contains(QStringLiteral("ValueError: <bad> & worse")))
            << editor->getOutput().toStdString();
        EXPECT_TRUE(editor->getOutputEditor()->toHtml().contains(QStringLiteral("&lt;bad&gt; &amp; worse")));
        EXPECT_EQ(editor->getHistory()->count(), 1);

        // What a failing script printed shows above its error: before an exception, or beside a warning on
        // standard error, which also counts as a failure.
        struct Failing {
            const char *script, *printed, *error;
        };
        const Failing failing[] = {
            {"print('step', 1 + 1)\nraise ValueError('late')", "step 2", "ValueError: late"},
            {"import sys\nsys.stderr.write('careful\\n')\nprint('do' + 'ne')", "done", "careful"},
        };
        for (const Failing& f : failing) {
            editor->onClearOutputClicked();
            input->setPlainText(QString::fromLatin1(f.script));
            execute(input);
            const QString output = editor->getOutput();
            const int printed = output.indexOf(QString::fromLatin1(f.printed));
            EXPECT_GE(printed, 0) << output.toStdString();
            EXPECT_LT(printed, output.indexOf(QStringLiteral("Python error:"))) << output.toStdString();
            EXPECT_TRUE(output.contains(QString::fromLatin1(f.error))) << output.toStdString();
        }
        EXPECT_EQ(editor->getHistory()->count(), 1);

        // A script whose text looks like markup is echoed as it was typed.
        input->setPlainText(QStringLiteral("tag = '<b>bold</b>'"));
        execute(input);
        EXPECT_TRUE(editor->getOutput().contains(QStringLiteral("tag = '<b>bold</b>'")));

        for (const char* script : {"a = 1", "a = 2", "a = 3"}) {
            input->setPlainText(QString::fromLatin1(script));
            execute(input);
        }
        EXPECT_EQ(editor->getHistory()->count(), 5);
        const auto previous = [&] { QTest::keyClick(input, Qt::Key_BracketLeft, Qt::ControlModifier); };
        const auto next = [&] { QTest::keyClick(input, Qt::Key_BracketRight, Qt::ControlModifier); };
        previous();
        EXPECT_EQ(input->toPlainText(), QStringLiteral("a = 3"));
        previous();
        EXPECT_EQ(input->toPlainText(), QStringLiteral("a = 2"));
        next();
        EXPECT_EQ(input->toPlainText(), QStringLiteral("a = 2"));
        next();
        EXPECT_EQ(input->toPlainText(), QStringLiteral("a = 3"));
        EXPECT_FALSE(editor->getButton(kNext)->isEnabled());
        EXPECT_TRUE(editor->getButton(kPrevious)->isEnabled());

        // Only the selection runs, and only it becomes the entry.
        input->setPlainText(QStringLiteral("print('all')\nprint('part')"));
        QTextCursor cursor = input->textCursor();
        cursor.setPosition(13);
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        input->setTextCursor(cursor);
        execute(input);
        EXPECT_TRUE(editor->getOutput().endsWith(QStringLiteral("print('part')\n#Result:\npart\n")))
            << editor->getOutput().toStdString();
        EXPECT_EQ(input->toPlainText(), QStringLiteral("print('all')\nprint('part')"));

        // Colours, seen on the screen.
        input->setPlainText(QStringLiteral("def answer(x):\n    return x + 42  # the answer\nprint('text', answer(1))"));
        input->moveCursor(QTextCursor::End);
        app.waitFor([] { return false; }, 200);
        const QImage shot = editor->grab().toImage();
        app.save(shot, QStringLiteral("script_editor"));
        app.save(app.firstInstance()->getGui()->grab().toImage(), QStringLiteral("script_editor_window"));
        const QImage inputShot = input->viewport()->grab().toImage();
        EXPECT_GT(pixelsNear(inputShot, QColor::fromRgbF(0.7, 0.7, 0.), 40), 10) << "keywords";
        EXPECT_GT(pixelsNear(inputShot, QColor::fromRgbF(0.8, 0.2, 0.), 40), 10) << "strings";
        EXPECT_GT(pixelsNear(inputShot, QColor::fromRgbF(0.25, 0.8, 0.9), 40), 10) << "numbers";

        // The panel's keys typed in the input act on the panel, never on the input's text.
        for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
            input->setPlainText(QStringLiteral("keep = 'every word'"));
            input->moveCursor(key == Qt::Key_Backspace ? QTextCursor::End : QTextCursor::Start);
            ASSERT_FALSE(editor->getOutput().isEmpty());
            QTest::keyClick(input, key, Qt::ControlModifier);
            EXPECT_TRUE(editor->getOutput().isEmpty()) << "the output is cleared";
            EXPECT_EQ(input->toPlainText().toStdString(), "keep = 'every word'");
            execute(input);
        }

        // A NUL that a script prints, or that its error holds, shows with everything after it.
        const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        for (const char* script :
             {"print('a\\0b')\nprint('aft' + 'er')", "raise ValueError('a\\0b ' + 'aft' + 'er')"}) {
            editor->onClearOutputClicked();
            input->setPlainText(QString::fromLatin1(script));
            execute(input);
            const QString output = editor->getOutput();
            EXPECT_TRUE(output.contains(nul) && output.contains(QStringLiteral("after"))) << script;
        }

        // Clearing the history clears the input as well.
        editor->onClearHistoryClicked();
        EXPECT_TRUE(input->toPlainText().isEmpty());
        EXPECT_FALSE(editor->getButton(kPrevious)->isEnabled());
        EXPECT_FALSE(editor->getButton(kNext)->isEnabled());
    });
    EXPECT_EQ(status, 0);
}

/// Python that a script left behind (a timer, a slot, a panel's override that the toolkit calls) prints and raises
/// once that script has ended: the text shows in the output as it is, and the next script is judged on its own.
TEST(ScriptEditorWindow, WhatAScriptLeftRunningWritesIsNoPartOfTheNextScript) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ScriptEditor* editor = shownEditor(app);
        ASSERT_TRUE(editor);
        InputScriptTextEdit* input = editor->getInputEditor();
        input->setPlainText(QStringLiteral("from PySide2 import QtCore\n"
                                           "def later():\n    print('late word')\n    raise ValueError('late failure')\n"
                                           "QtCore.QTimer.singleShot(0, later)"));
        execute(input);
        ASSERT_EQ(editor->getHistory()->count(), 1);
        // It shows without waiting for the next script.
        EXPECT_TRUE(app.waitFor([&] { return editor->getOutput().contains(QStringLiteral("ValueError: late failure")); },
                                3000))
            << editor->getOutput().toStdString();

        input->setPlainText(QStringLiteral("print(6 * 7)"));
        execute(input);
        const QString output = editor->getOutput();
        EXPECT_TRUE(output.endsWith(QStringLiteral("print(6 * 7)\n#Result:\n42\n"))) << output.toStdString();
        EXPECT_EQ(editor->getHistory()->count(), 2) << "the second script ran without error";
        const int late = output.indexOf(QStringLiteral("late word"));
        EXPECT_GE(late, 0) << output.toStdString();
        EXPECT_GT(output.indexOf(QStringLiteral("ValueError: late failure")), late);
        EXPECT_LT(output.indexOf(QStringLiteral("ValueError: late failure")), output.indexOf(QStringLiteral("print(6 * 7)")));
    });
    EXPECT_EQ(status, 0);
}

/// A script that reads its standard input reads nothing there: the program's own input (here a pipe that holds a
/// line, as a terminal would once something is typed in it) is no part of the window, and waiting on it would hold
/// the whole window, unseen by the user.
TEST(ScriptEditorWindow, AScriptThatReadsItsInputReadsNothingAndTheWindowGoesOn) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "typed\n", 6), 6);
    close(ends[1]);
    const int savedInput = dup(STDIN_FILENO);
    ASSERT_GE(savedInput, 0);
    ASSERT_EQ(dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ScriptEditor* editor = shownEditor(app);
        ASSERT_TRUE(editor);
        InputScriptTextEdit* input = editor->getInputEditor();
        input->setPlainText(QStringLiteral("answer = input('name? ')"));
        execute(input);
        EXPECT_TRUE(editor->getOutput().contains(QStringLiteral("EOFError"))) << editor->getOutput().toStdString();
        EXPECT_EQ(editor->getHistory()->count(), 0);
    });
    EXPECT_EQ(status, 0);
    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
    close(ends[0]);
}

TEST(ScriptEditorWindow, MessagesFromAnyThreadArriveInOrder) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ScriptEditor* editor = shownEditor(app);
        ASSERT_TRUE(editor);
        editor->appendToScriptEditor(QStringLiteral("first"));
        std::thread worker([&] { editor->appendToScriptEditor(QStringLiteral("second")); });
        worker.join();
        ASSERT_TRUE(app.waitFor([&] { return editor->getOutput().contains(QStringLiteral("second")); }));
        EXPECT_LT(editor->getOutput().indexOf(QStringLiteral("first")),
                  editor->getOutput().indexOf(QStringLiteral("second")));

        // What a script hands the application object comes here too.
        editor->getInputEditor()->setPlainText(QStringLiteral("app1.writeToScriptEditor('from the script')"));
        execute(editor->getInputEditor());
        EXPECT_TRUE(app.waitFor([&] { return editor->getOutput().contains(QStringLiteral("\nfrom the script")); }))
            << editor->getOutput().toStdString();
        // What a menu command prints after a NUL comes too.
        Gui* window = app.firstInstance()->getGui();
        runPython("def printsNul():\n    print('a\\0b ' + 'after')\n");
        window->addMenuEntry(QStringLiteral("Tools/Prints NUL"), "printsNul", Qt::Key(0), Qt::NoModifier);
        QAction* command = nullptr;
        for (QAction* action : window->findChildren<QAction*>()) {
            if (action->text() == QStringLiteral("Prints NUL")) command = action;
        }
        ASSERT_NE(command, nullptr);
        command->trigger();
        const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b after");
        EXPECT_TRUE(editor->getOutput().contains(nul + QLatin1Char('\n'))) << editor->getOutput().toStdString();

        // Notices of declared variables, in grey, only while the preference asks for them.
        appPTR->getCurrentSettings()->setAutoDeclaredVariablePrintEnabled(true);
        editor->printAutoDeclaredVariable(QStringLiteral("x = 1\ny = 2"));
        EXPECT_TRUE(editor->getOutput().endsWith(QStringLiteral("x = 1\ny = 2"))) << editor->getOutput().toStdString();
        EXPECT_TRUE(editor->getOutputEditor()->toHtml().contains(QStringLiteral("#808080")));
        window->printAutoDeclaredVariable(std::string("x = 'a\0b after'", 15));
        EXPECT_TRUE(editor->getOutput().endsWith(QStringLiteral("x = '") + nul + QLatin1Char('\'')))
            << editor->getOutput().toStdString();
        // Names and text from outside show as they are, never as markup: no image is read, no link is made.
        const QString marked = QStringLiteral("<img src=\"/tmp/x.png\"><a href=\"file:///etc\">here</a> & <b>bold</b>");
        editor->appendToScriptEditor(marked);
        EXPECT_TRUE(editor->getOutput().contains(marked + QLatin1Char('\n'))) << editor->getOutput().toStdString();
        editor->printAutoDeclaredVariable(QStringLiteral("app1.p = app1.getUserPanel('") + marked + QStringLiteral("')"));
        EXPECT_TRUE(editor->getOutput().endsWith(marked + QStringLiteral("')"))) << editor->getOutput().toStdString();
        const QString html = editor->getOutputEditor()->toHtml();
        EXPECT_FALSE(html.contains(QStringLiteral("<img"))) << html.toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("<a href"))) << html.toStdString();
        appPTR->getCurrentSettings()->setAutoDeclaredVariablePrintEnabled(false);
        editor->printAutoDeclaredVariable(QStringLiteral("z = 3"));
        EXPECT_FALSE(editor->getOutput().contains(QStringLiteral("z = 3")));
    });
    EXPECT_EQ(status, 0);
}

/// New output follows the end of the view unless the user scrolled away from it; a cleared view shows its end, so that
/// what comes after a clear follows again, wherever the user had scrolled before. The error of a script that printed
/// before it failed shows at the end too.
TEST(ScriptEditorWindow, OutputFollowsTheEndAfterAClearAndAfterAFailure) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ScriptEditor* editor = shownEditor(app);
        ASSERT_TRUE(editor);
        QScrollBar* bar = editor->getOutputEditor()->verticalScrollBar();
        const auto fill = [&] {
            for (int i = 0; i < 200; ++i) editor->appendToScriptEditor(QStringLiteral("line %1").arg(i));
        };
        fill();
        ASSERT_GT(bar->maximum(), 0);
        EXPECT_EQ(bar->value(), bar->maximum());
        for (const int scrolledTo : {bar->maximum() / 2, 0}) {
            bar->setValue(scrolledTo);
            fill();
            EXPECT_EQ(bar->value(), scrolledTo) << "the view stays where the user scrolled to";
            QTest::keyClick(editor->getInputEditor(), Qt::Key_Backspace, Qt::ControlModifier);
            ASSERT_TRUE(editor->getOutput().isEmpty());
            fill();
            EXPECT_EQ(bar->value(), bar->maximum()) << "after a clear from " << scrolledTo;
        }
        // A script that printed before it failed: its error shows at the end, in view.
        editor->setInputScript(QStringLiteral("for i in range(200):\n    print(i)\nraise ValueError('the end')\n"));
        editor->onExecScriptClicked();
        ASSERT_TRUE(editor->getOutput().trimmed().endsWith(QStringLiteral("ValueError: the end"))) << editor->getOutput().toStdString();
        EXPECT_EQ(bar->value(), bar->maximum()) << "the error is out of view";
    });
    EXPECT_EQ(status, 0);
}

/// A saved script keeps the line ends of its file: saved over a file, those that file had; saved anew, those of the
/// script last opened. The editor itself holds plain lines.
TEST(ScriptEditorWindow, ASavedScriptKeepsTheLineEndsOfItsFile) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ScriptEditor* editor = shownEditor(app);
        ASSERT_TRUE(editor);
        const auto path = [&](const char* name) { return QString::fromStdString(program.home().file(name)); };
        const auto write = [](const QString& file, const QByteArray& bytes) {
            QFile out(file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        };
        const auto bytesOf = [](const QString& file) {
            QFile in(file);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        };
        write(path("crlf.py"), "a = 1\r\nb = 2\r\n");
        write(path("lf.py"), "a = 1\nb = 2\n");
        const struct {
            const char* opened;
            const char* savedTo;
            QByteArray written;
        } cases[] = {
            {"crlf.py", "crlf.py", "a = 1\r\nb = 2\r\nc = 3"},
            {"crlf.py", "new.py", "a = 1\r\nb = 2\r\nc = 3"},
            {"lf.py", "lf.py", "a = 1\nb = 2\nc = 3"},
            {"lf.py", "crlf-copy.py", "a = 1\r\nb = 2\r\nc = 3"},
        };
        write(path("crlf-copy.py"), "x = 0\r\n");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.opened) + " saved to " + c.savedTo);
            ASSERT_TRUE(editor->loadScript(path(c.opened)));
            EXPECT_EQ(editor->getInputScript(), QStringLiteral("a = 1\nb = 2\n"));
            QTextCursor end(editor->getInputEditor()->document());
            end.movePosition(QTextCursor::End);
            end.insertText(QStringLiteral("c = 3"));
            ASSERT_TRUE(editor->saveScript(path(c.savedTo)));
            EXPECT_EQ(bytesOf(path(c.savedTo)), c.written);
            write(path("crlf.py"), "a = 1\r\nb = 2\r\n");
            write(path("lf.py"), "a = 1\nb = 2\n");
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(ScriptEditorWindow, ScriptFilesKeepTheirTextAndAFailedSaveSaysSo) {
    GuiApp program;
    QStringList boxes;
    program.whenModal = [&](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) boxes << box->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    const std::string file = program.home().file("script.py");
    const int status = program.run({}, [&](GuiApp& app) {
        ScriptEditor* editor = shownEditor(app);
        ASSERT_TRUE(editor);
        const QString path = QString::fromStdString(file);
        {
            QFile longer(path);
            ASSERT_TRUE(longer.open(QIODevice::WriteOnly));
            longer.write(QByteArray(1000, 'x'));
        }
        const QString script = QStringLiteral("s = 'h\u00e9llo \u2013 \u65e5\u672c'\nprint(s)\n");
        editor->setInputScript(script);
        ASSERT_TRUE(editor->saveScript(path));
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), script.toUtf8()) << "exactly the script, in UTF-8";
        editor->setInputScript(QString());
        ASSERT_TRUE(editor->loadScript(path));
        EXPECT_EQ(editor->getInputScript(), script);

        // Sourcing loads and runs. A file that comes in, by Load or by Source, takes the place of what was typed as
        // one edit: Undo gives the typed text back.
        editor->setInputScript(QString());
        type(editor->getInputEditor(), QStringLiteral("typed = 1"));
        editor->sourceScript(path);
        EXPECT_TRUE(editor->getOutput().contains(QStringLiteral("#Result:\nh\u00e9llo \u2013 \u65e5\u672c")))
            << editor->getOutput().toStdString();
        EXPECT_FALSE(editor->getOutput().contains(QStringLiteral("typed"))) << "the whole file runs, alone";
        QTest::keyClick(editor->getInputEditor(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(editor->getInputScript(), QStringLiteral("typed = 1"));
        ASSERT_TRUE(editor->loadScript(path));
        QTest::keyClick(editor->getInputEditor(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(editor->getInputScript(), QStringLiteral("typed = 1"));
        editor->sourceScript(path);

        EXPECT_FALSE(editor->saveScript(QString::fromStdString(program.home().file("missing/dir/script.py"))));
        app.waitFor([&] { return !boxes.isEmpty(); }, 2000);
        editor->sourceScript(QStringLiteral("/no/such/script.py"));
        app.waitFor([&] { return boxes.size() >= 2; }, 2000);
        EXPECT_EQ(editor->getInputScript(), script) << "a file that cannot be read changes nothing";
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[0], QStringLiteral("Failure to save the file"));
    EXPECT_EQ(boxes[1], QStringLiteral("Failed to open /no/such/script.py"));
}

TEST(ScriptEditorWindow, TheProjectKeepsWhatWasTypedJustBeforeItWasSaved) {
    const QString typed = QStringLiteral("print('kept \u00e9')");
    const TempDir folder;
    const std::string project = folder.file("typed.oxp");
    {
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            ScriptEditor* editor = shownEditor(app);
            ASSERT_TRUE(editor);
            type(editor->getInputEditor(), typed);
            ASSERT_TRUE(app.firstInstance()->getGui()->saveProjectAs(project));
        });
        EXPECT_EQ(status, 0);
    }
    GuiApp reopened;
    const int status = reopened.run({QString::fromStdString(project)}, [&](GuiApp& app) {
        ScriptEditor* editor = app.firstInstance()->getGui()->getScriptEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->getInputScript(), typed);
        EXPECT_EQ(editor->getAutoSavedScript(), typed) << "the loaded text is what the next save keeps";
    });
    EXPECT_EQ(status, 0);
}

/// A script typed but not run that the history (one of its scripts, or its clearing) or an opened project puts
/// another text in place of comes back with the input's own undo.
TEST(ScriptEditorWindow, WhatWasTypedComesBackWithUndoAfterTheHistoryOrAProjectReplacedIt) {
    const TempDir folder;
    const std::string project = folder.file("replacing.oxp");
    const auto undoTyping = [](QWidget* input) { QTest::keyClick(input, Qt::Key_Z, Qt::ControlModifier); };
    {
        GuiApp program;
        const int status = program.run({}, [&](GuiApp& app) {
            ScriptEditor* editor = shownEditor(app);
            ASSERT_TRUE(editor);
            InputScriptTextEdit* input = editor->getInputEditor();
            type(input, QStringLiteral("a = 1"));
            execute(input);
            input->selectAll();
            type(input, QStringLiteral("draft = 1"));
            QTest::keyClick(input, Qt::Key_BracketLeft, Qt::ControlModifier);
            ASSERT_EQ(input->toPlainText(), QStringLiteral("a = 1"));
            undoTyping(input);
            EXPECT_EQ(input->toPlainText(), QStringLiteral("draft = 1"));
            editor->onClearHistoryClicked();
            ASSERT_TRUE(input->toPlainText().isEmpty());
            undoTyping(input);
            EXPECT_EQ(input->toPlainText(), QStringLiteral("draft = 1"));

            input->selectAll();
            type(input, QStringLiteral("saved = 1"));
            ASSERT_TRUE(app.firstInstance()->getGui()->saveProjectAs(project));
        });
        EXPECT_EQ(status, 0);
    }
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ScriptEditor* editor = shownEditor(app);
        ASSERT_TRUE(editor);
        InputScriptTextEdit* input = editor->getInputEditor();
        type(input, QStringLiteral("draft = 2"));
        // A new window holds nothing to keep: the project opens in it, with the input it was saved with.
        ASSERT_EQ(app.firstInstance()->getGui()->openProject(project), app.firstInstance());
        ASSERT_EQ(input->toPlainText(), QStringLiteral("saved = 1"));
        undoTyping(input);
        EXPECT_EQ(input->toPlainText(), QStringLiteral("draft = 2"));
    });
    EXPECT_EQ(status, 0);
}

/// A syntax colour chosen in the preferences shows on the script already typed, without a restart.
TEST(ScriptEditorWindow, ASyntaxColourChosenInThePreferencesRecoloursTheInput) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ScriptEditor* editor = shownEditor(app);
        ASSERT_TRUE(editor);
        editor->setInputScript(QStringLiteral("def f(): pass"));
        const auto colourOfDef = [&] {
            const QTextBlock block = editor->getInputEditor()->document()->firstBlock();
            for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
                if (range.start == 0 && range.length > 0) return range.format.foreground().color();
            }
            return QColor();
        };
        ASSERT_EQ(colourOfDef(), QColor::fromRgbF(0.7, 0.7, 0.));
        const auto keyword = appPTR->getCurrentSettings()->getKnobByNameAndType<KnobColor>("keywordColor");
        ASSERT_TRUE(keyword);
        const double chosen[3] = {0.1, 0.2, 0.9};
        for (int c = 0; c < 3; ++c) keyword->setValue(chosen[c], ViewSpec::all(), c, eValueChangedReasonUserEdited, nullptr);
        EXPECT_TRUE(app.waitFor([&] { return colourOfDef() == QColor::fromRgbF(0.1, 0.2, 0.9); }))
            << colourOfDef().name().toStdString();
    });
    EXPECT_EQ(status, 0);
}

/// A parameter dropped on the input becomes a line that reads its value when it runs, for a node inside a group too.
TEST(ScriptEditorWindow, AParameterDroppedOnTheInputRunsAndReadsItsValue) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        ScriptEditor* editor = shownEditor(app);
        ASSERT_TRUE(editor);
        runPython(R"py(
group = app1.createNode("velkafx.built-in.Group")
inner = app1.createNode("kelvo.openfx.TransformPlugin", -1, group)
inner.getParam("rotate").setValue(12.5)
inner.getParam("translate").setValue(7.25, 1)
)py");
        const NodePtr node = app.firstInstance()->getNodeByFullySpecifiedName("Group1.Transform1");
        ASSERT_TRUE(node);
        InputScriptTextEdit* input = editor->getInputEditor();
        struct Case {
            const char* knob;
            int dimension;
            const char* shown;
            const char* printed;
        };
        // A parameter dragged whole is read whole.
        const Case cases[] = {{"rotate", -1, "value", "12.5"},
                              {"translate", 1, "value", "7.25"},
                              {"translate", -1, "(value[0], value[1])", "(0.0, 7.25)"}};
        for (const Case& c : cases) {
            input->setPlainText(QStringLiteral("value = ("));
            const KnobIPtr knob = node->getKnobByName(c.knob);
            ASSERT_TRUE(knob) << c.knob;
            app.firstInstance()->setKnobDnDData(nullptr, knob, c.dimension);
            QMimeData data;
            data.setData(QStringLiteral("KnobLink"), QByteArray());
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(input->viewport(), &enter);
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(input->viewport(), &drop);
            ASSERT_TRUE(drop.isAccepted()) << c.knob;
            input->appendPlainText(QStringLiteral(")\nprint(%1)").arg(QLatin1String(c.shown)));
            editor->onClearOutputClicked();
            execute(input);
            EXPECT_EQ(editor->getHistory()->count(), 1) << input->toPlainText().toStdString() << '\n'
                                                         << editor->getOutput().toStdString();
            EXPECT_TRUE(editor->getOutput().contains(QStringLiteral("#Result:\n") + QString::fromLatin1(c.printed)))
                << editor->getOutput().toStdString();
            editor->onClearHistoryClicked();
        }
        app.firstInstance()->setKnobDnDData(nullptr, KnobIPtr(), -1);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
