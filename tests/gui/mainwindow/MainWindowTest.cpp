// The main window in the real program: project commands and the close question, its place after a restart, drops
// and pastes, the panel limit and the undo stacks that follow the panels, render warnings, colours, viewer tabs,
// the about window and the group export.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <deque>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QUndoGroup>
#include <QUndoStack>
#include <QWheelEvent>

#include "engine/app/AppManager.h"
#include "engine/base/geometry/RenderScale.h"
#include "engine/base/gl/GLRenderer.h"
#include "engine/app/Settings.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/Version.h"
#include "engine/app/cli/CLArgs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/value/Knob.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/base/time/TimeLine.h"
#include "engine/cache/CacheSignalEmitter.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "engine/python/Interpreter.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveGui.h"
#include "gui/curves/CurveWidget.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/overlays/InfoViewerWidget.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/LineEdit.h"
#include "gui/app/toolbuttons/ToolButton.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/MoveMultipleNodesCommand.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/RearrangeNodesCommand.h"
#include "gui/nodegraph/RenameNodeUndoRedoCommand.h"
#include "gui/nodegraph/ResizeBackdropCommand.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/ProjectGui.h"
#include "gui/widgets/SpinBox.h"
#include "gui/panes/TabBar.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/python/ScriptEditor.h"
#include "gui/python/ScriptEditorTextEdits.h"
#include "gui/window/AboutWindow.h"
#include "gui/dialogs/LogWindow.h"
#include "gui/dialogs/ManageUserParamsDialog.h"
#include "gui/dialogs/PickKnobDialog.h"
#include "gui/dialogs/PreferencesPanel.h"
#include "gui/dialogs/ProgressPanel.h"
#include "gui/dialogs/RenderStatsDialog.h"
#include "gui/nodegraph/FindNodeDialog.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/overlays/Histogram.h"
#include "gui/panes/AddFormatDialog.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/window/ExportGroupTemplateDialog.h"
#include "engine/base/sequences/SequenceFromFiles.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/ContextMarks.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ProgramRun.h"

namespace Ombrix::Test {
namespace {

NodePtr create(const AppInstancePtr& app, const std::string& pluginID, const NodeCollectionPtr& group = {}) {
    CreateNodeArgs args(pluginID, group ? group : NodeCollectionPtr(app->getProject()));
    args.disableInteraction();
    return app->createNode(args);
}

/// A new backdrop's settings panel, shown in the properties bin (null when the backdrop could not be made).
DockablePanel* showBackdropPanel(const AppInstancePtr& instance) {
    const NodePtr node = create(instance, kPluginIdBackdrop);
    const auto item = node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
    if (!item) return nullptr;
    item->setVisibleSettingsPanel(true);
    return item->getSettingsPanel();
}

/// The answers to the message boxes that the program shows, in order: each box is answered with the next button
/// (Escape once none is left, or when the box has no such button) and its text is kept.
struct Boxes {
    std::deque<QMessageBox::StandardButton> replies;
    QStringList texts;
    /// The number of next boxes closed without any button, as the window system may close them.
    int dismiss = 0;

    explicit Boxes(GuiApp& program) {
        program.whenModal = [this](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            texts << (box ? box->text() : QString("(%1)").arg(dialog->metaObject()->className()));
            if (dismiss > 0 && box) {
                --dismiss;
                box->done(0);
                return;
            }
            const QMessageBox::StandardButton reply = replies.empty() ? QMessageBox::NoButton : replies.front();
            if (!replies.empty()) replies.pop_front();
            if (QAbstractButton* chosen = box ? box->button(reply) : nullptr) {
                QTest::mouseClick(chosen, Qt::LeftButton);
            } else {
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        };
    }
    /// The text of the last box, or empty when none came since the last call.
    QString take() {
        const QString text = texts.isEmpty() ? QString() : texts.back();
        texts.clear();
        return text;
    }
};

/// The last single-shot timer of the main thread, of its own (no parent) and of `intervalMs`, that came due: as the
/// program's auto-save timer, seen before its timeout is handled.
class DueTimers : public QObject {
public:
    explicit DueTimers(int intervalMs) : _intervalMs(intervalMs) { qApp->installEventFilter(this); }
    ~DueTimers() override { qApp->removeEventFilter(this); }
    QPointer<QTimer> seen;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* timer = event->type() == QEvent::Timer ? qobject_cast<QTimer*>(watched) : nullptr;
        if (timer && !timer->parent() && timer->isSingleShot() && timer->interval() == _intervalMs) seen = timer;
        return false;
    }

private:
    const int _intervalMs;
};

QMenu* menuNamed(Gui* gui, const QString& title) {
    for (QAction* action : gui->menuBar()->actions()) {
        if (action->text() == title) return action->menu();
    }
    return nullptr;
}

/// The entries of "Open Recent" as the menu shows them: an "&" of the text marks a shortcut letter and is not shown.
QStringList recentEntries(Gui* gui) {
    QStringList texts;
    for (QAction* action : menuNamed(gui, "File")->actions()) {
        if (action->text() != "Open Recent") continue;
        for (QAction* entry : action->menu()->actions()) {
            if (entry->isVisible()) texts << entry->iconText();
        }
    }
    return texts;
}

void writeScript(const QString& path, const QByteArray& text) {
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly)) << path.toStdString();
    script.write(text);
}

void writePng(const QString& path, QColor colour = Qt::red) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

/// An orange image of 64 by 32 pixels saved in the program's home, for a file dialog to preview; its path.
std::string savePlate(GuiApp& program) {
    QImage plate(64, 32, QImage::Format_RGB32);
    plate.fill(QColor(200, 100, 50));
    const std::string path = program.home().file("plate.png");
    plate.save(QString::fromStdString(path));
    return path;
}

/// Shows the file dialog and, once its folder is listed, previews the first entry.
void previewFirstEntry(GuiApp& app, SequenceFileDialog& dialog) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QModelIndex root = dialog.fileView()->rootIndex();
    ASSERT_TRUE(app.waitFor([&] { return dialog.getModel()->rowCount(root) > 0; }));
    dialog.fileView()->selectionModel()->select(dialog.getModel()->index(0, 0, root),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    dialog.previewButton()->click();
}

std::string fileOf(const NodePtr& node) {
    const auto knob = std::dynamic_pointer_cast<KnobStringBase>(node->getKnobByName("filename"));
    return knob ? knob->getValue() : std::string("(no filename parameter)");
}

std::vector<NodePtr> readersOf(const AppInstancePtr& app) {
    std::vector<NodePtr> readers;
    for (const NodePtr& node : app->getProject()->getNodes()) {
        if (node->getPluginID() == kPluginIdRead && node->isActivated()) readers.push_back(node);
    }
    return readers;
}

/// The nodes of `pluginID` in `collection`, active or not.
int countIn(const NodeCollection& collection, const std::string& pluginID) {
    int count = 0;
    for (const NodePtr& node : collection.getNodes()) count += node->getPluginID() == pluginID;
    return count;
}

/// The graph of `group`, shown in front in the pane of the top-level graph `root` (null when it has none).
NodeGraph* showGroupGraph(GuiApp& app, NodeGroup& group, NodeGraph* root) {
    auto* inner = dynamic_cast<NodeGraph*>(group.getNodeGraph());
    TabWidget* pane = root->getParentPane();
    if (!inner || !pane) return nullptr;
    if (inner->getParentPane() != pane) pane->appendTab(inner, inner);
    pane->setCurrentWidget(inner);
    return app.waitFor([&] { return inner->isVisible(); }) ? inner : nullptr;
}

/// While the window asks whether to save its changes, the project is not auto-saved behind the question: the
/// auto-save waits until it has been answered.
TEST(MainWindowProgram, NoAutoSaveIsWrittenWhileTheWindowAsksToSaveChanges) {
    GuiApp program;
    program.settings["autoSaveDelay"] = 1;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const QDir autoSaves(QString::fromStdString(app.autoSavesDir()));
        const auto written = [&] {
            for (const QString& name : autoSaves.entryList(QDir::Files)) {
                if (name.contains(".oxp.autosave") && !name.endsWith(".lock")) return true;
            }
            return false;
        };
        ASSERT_FALSE(written());
        QString asked;
        bool counted = false;
        bool writtenWhileAsked = true;
        DueTimers due(1000);
        app.whenModal = [&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            asked = box ? box->text() : QString();
            counted = instance->isShowingDialog();
            // The auto-save comes due behind the question. Put off, its timer runs again; gone ahead, it writes.
            const bool cameDue = app.waitFor([&] { return bool(due.seen); });
            EXPECT_TRUE(app.waitFor([&] { return (due.seen && due.seen->isActive()) || written(); }))
                << "the auto-save came due and was neither put off nor written";
            writtenWhileAsked = !cameDue || written();
            QTest::keyClick(dialog, Qt::Key_Escape);
        };
        ASSERT_NE(create(instance, kPluginIdDot), nullptr);
        instance->triggerAutoSave();  // as each edit does: the auto-save is due in a second
        EXPECT_EQ(window->saveWarning(), 2) << "Escape keeps the window";
        EXPECT_EQ(asked, "Save changes to Untitled.oxp?");
        EXPECT_TRUE(counted);
        EXPECT_FALSE(writtenWhileAsked);
        EXPECT_FALSE(instance->isShowingDialog());
        EXPECT_TRUE(app.waitFor(written)) << "the auto-save comes once the question is answered";
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, SaveAsShowsTheNameAndTheCloseQuestionKeepsOrDiscardsTheProject) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const ProjectPtr project = instance->getProject();
        create(instance, kPluginIdDot);
        QDir home(QString::fromStdString(program.home().path()));
        ASSERT_TRUE(home.mkpath("a") && home.mkpath("b"));

        ASSERT_TRUE(window->saveProjectAs(home.filePath("a/shot").toStdString()));
        EXPECT_TRUE(QFileInfo::exists(home.filePath("a/shot.oxp")));
        EXPECT_TRUE(window->windowFilePath().endsWith("a/shot.oxp")) << window->windowFilePath().toStdString();
        EXPECT_FALSE(window->isWindowModified());
        ASSERT_TRUE(window->saveProjectAs(home.filePath("b/shot.oxp").toStdString()));
        EXPECT_FALSE(QFileInfo::exists(home.filePath("b/shot.oxp.oxp")));
        EXPECT_EQ(recentEntries(window), QStringList({"shot.oxp - b", "shot.oxp - a"}));
        // A folder that is not there fails the save, says so, and the next dialog still starts where the last save
        // went; the project stays the file it was.
        boxes.take();
        EXPECT_FALSE(window->saveProjectAs(home.filePath("gone/shot").toStdString()));
        EXPECT_TRUE(boxes.take().contains(home.filePath("gone/shot.oxp"))) << "the failure is told";
        EXPECT_EQ(window->getLastSaveProjectDirectory().toStdString(), (home.filePath("b") + "/").toStdString());
        EXPECT_TRUE(window->windowFilePath().endsWith("b/shot.oxp")) << window->windowFilePath().toStdString();
        {
            // A save asked for while one runs (here by a script the running one calls) is refused in words.
            std::string error, output;
            ASSERT_TRUE(Python::interpretPythonScript(
                "inner = []\ndef saving(filename, app, autoSave):\n"
                "    inner.append(app.saveProjectAs(filename + '.inner'))\n"
                "app1.getProjectParam('beforeProjectSave').setValue('saving')\n",
                &error, &output))
                << error;
            boxes.take();
            EXPECT_TRUE(window->saveProject());
            EXPECT_EQ(boxes.take().toStdString(),
                      "Another save or a load of this project is under way, so it was not saved now. Save it again "
                      "once that has ended.");
            ASSERT_TRUE(Python::interpretPythonScript(
                "assert inner == [False], inner\napp1.getProjectParam('beforeProjectSave').setValue('')\n", &error,
                &output))
                << error;
            EXPECT_FALSE(QFileInfo::exists(home.filePath("b/shot.oxp.inner")));
        }

        create(instance, kPluginIdDot);
        ASSERT_TRUE(app.waitFor([&] { return window->isWindowModified(); })) << "the title shows the edit";
        app.save(window->grab().toImage(), "mainwindow_modified");
        const qint64 savedSize = QFileInfo(home.filePath("b/shot.oxp")).size();

        // A second window keeps the program running once this one closes.
        ASSERT_TRUE(window->createNewProject());
        QPointer<Gui> guard(window);
        for (const QMessageBox::StandardButton keep : {QMessageBox::Cancel, QMessageBox::NoButton}) {
            boxes.replies.push_back(keep);
            window->close();
            app.settle();
            EXPECT_EQ(boxes.take(), "Save changes to shot.oxp?");
            ASSERT_TRUE(guard) << "Cancel and Escape keep the window";
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(project->getNodes().size(), 3u) << "and the project as it was";
            EXPECT_FALSE(project->isSaveUpToDate());
        }
        {
            // Save, when the file cannot be written: the user is told, and the window keeps its unsaved edits.
            ASSERT_TRUE(home.rename("b", "b-away"));
            QFile blocker(home.filePath("b"));
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            boxes.texts.clear();
            boxes.replies.push_back(QMessageBox::Save);
            window->close();
            app.settle();
            const QStringList said = boxes.texts;
            boxes.take();
            ASSERT_EQ(said.size(), 2) << said.join("\n").toStdString();
            EXPECT_EQ(said[0], "Save changes to shot.oxp?");
            EXPECT_TRUE(said[1].contains("b/shot.oxp")) << said[1].toStdString();
            ASSERT_TRUE(guard) << "a failed save keeps the window";
            EXPECT_EQ(project->getNodes().size(), 3u);
            EXPECT_FALSE(project->isSaveUpToDate());
            EXPECT_TRUE(window->isWindowModified());
            ASSERT_TRUE(QFile::remove(home.filePath("b")) && home.rename("b-away", "b"));
        }
        boxes.replies.push_back(QMessageBox::Discard);
        window->close();
        ASSERT_TRUE(app.waitFor([&] { return guard.isNull(); })) << "Discard closes";
        EXPECT_EQ(QFileInfo(home.filePath("b/shot.oxp")).size(), savedSize) << "without saving";
    });
    EXPECT_EQ(status, 0);
}

/// A new project runs the preferences' callback for created projects once, as the first window's project had it.
TEST(MainWindowProgram, ANewProjectRunsTheCreatedProjectCallbackOnce) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        std::string error, output;
        ASSERT_TRUE(Python::interpretPythonScript("created = []\ndef onCreated(app):\n    created.append(app)\n", &error,
                                                  &output))
            << error;
        appPTR->getCurrentSettings()->setOnProjectCreatedCB("onCreated");
        const AppInstancePtr made = window->createNewProject();
        ASSERT_TRUE(made);
        ASSERT_TRUE(Python::interpretPythonScript("print(len(created))\n", &error, &output)) << error;
        EXPECT_EQ(QString::fromStdString(output).trimmed().toStdString(), "1");
        appPTR->getCurrentSettings()->setOnProjectCreatedCB("");
    });
    EXPECT_EQ(status, 0);
}

/// Reload refuses a project never saved; on a saved one it asks before dropping an edit, here of a project setting:
/// Cancel keeps the edit, Discard reads the file again into the same window. A project whose file is gone is kept.
TEST(MainWindowProgram, ReloadAsksBeforeItDropsAnEditAndRefusesAProjectNeverSaved) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const ProjectPtr project = instance->getProject();
        ASSERT_TRUE(create(instance, kPluginIdDot));
        const std::size_t nodes = project->getNodes().size();
        boxes.take();
        window->reloadProject();
        EXPECT_EQ(boxes.take(), "This project has not been saved yet");
        EXPECT_EQ(project->getNodes().size(), nodes);

        const QString file = QDir(QString::fromStdString(program.home().path())).filePath("shot.oxp");
        ASSERT_TRUE(window->saveProjectAs(file.toStdString()));
        const auto range = std::dynamic_pointer_cast<KnobInt>(project->getKnobByName("frameRange"));
        ASSERT_TRUE(range);
        const int saved = range->getValue(1);
        range->setValue(saved + 20, ViewSpec::all(), 1, eValueChangedReasonUserEdited, nullptr);
        boxes.replies.push_back(QMessageBox::Cancel);
        window->reloadProject();
        EXPECT_EQ(boxes.take(), "Save changes to shot.oxp?");
        EXPECT_EQ(range->getValue(1), saved + 20) << "Cancel keeps the edit";
        EXPECT_EQ(project->getNodes().size(), nodes);

        boxes.replies.push_back(QMessageBox::Discard);
        window->reloadProject();
        EXPECT_EQ(boxes.take(), "Save changes to shot.oxp?");
        ASSERT_TRUE(app.waitFor([&] { return project->getNodes().size() == nodes && !project->isLoadingProject(); }));
        const auto reloaded = std::dynamic_pointer_cast<KnobInt>(project->getKnobByName("frameRange"));
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(reloaded->getValue(1), saved) << "the file's value again";
        EXPECT_EQ(app.windows().size(), 1u) << "in the same window";
        EXPECT_TRUE(project->isSaveUpToDate());

        // A reload asked while the load lets events through, as it does when it ends, waits for the load to end.
        QString during;
        int loadingWhenAsked = -1;
        boxes.replies.push_back(QMessageBox::Discard);
        reloaded->setValue(saved + 20, ViewSpec::all(), 1, eValueChangedReasonUserEdited, nullptr);
        const auto askAgain = [&] {
            if (loadingWhenAsked >= 0) return;
            loadingWhenAsked = project->isLoadingProject() ? 1 : 0;
            boxes.take();
            window->reloadProject();
            during = boxes.take();
        };
        // Asked once the load has named the project, as a key press would be taken at the load's end.
        const QMetaObject::Connection named = QObject::connect(project.get(), &Project::projectNameChanged, window,
                                                               askAgain, Qt::QueuedConnection);
        window->reloadProject();
        QObject::disconnect(named);
        ASSERT_TRUE(app.waitFor([&] { return loadingWhenAsked >= 0 && !project->isLoadingProject(); }));
        EXPECT_EQ(loadingWhenAsked, 1);
        EXPECT_EQ(during.toStdString(), "This project is being loaded or saved: reload it once that has ended.");
        EXPECT_EQ(std::dynamic_pointer_cast<KnobInt>(project->getKnobByName("frameRange"))->getValue(1), saved);
        EXPECT_EQ(app.windows().size(), 1u);

        // With the file gone nothing could be read back: the project stays as it is, and the user is told.
        ASSERT_TRUE(QFile::remove(file));
        boxes.take();
        window->reloadProject();
        EXPECT_EQ(boxes.take().toStdString(),
                  QString("The file %1 does not exist.").arg(QFileInfo(file).absoluteFilePath()).toStdString());
        EXPECT_EQ(project->getNodes().size(), nodes) << "the project is kept";

        // Nor from a file cut short, or from one that is no project: the project that is open stays, with its name.
        ASSERT_TRUE(window->saveProjectAs(file.toStdString()));
        QFile copy(file);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        const QByteArray whole = copy.readAll();
        copy.close();
        for (const QByteArray& text : {whole.left(whole.size() / 3), QByteArray("not a project\n")}) {
            QFile damaged(file);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(text);
            damaged.close();
            boxes.take();
            window->reloadProject();
            EXPECT_EQ(boxes.take().toStdString(),
                      QString("The file %1 cannot be read as a project.").arg(QFileInfo(file).absoluteFilePath()).toStdString());
            app.settle();
            EXPECT_EQ(project->getNodes().size(), nodes) << "the project is kept";
            EXPECT_EQ(project->getProjectFilename().toStdString(), "shot.oxp");
            EXPECT_TRUE(project->hasProjectBeenSavedByUser());
        }
        // A file a more recent version saved says which version wrote it, as opening it would.
        QString newer = QString::fromUtf8(whole);
        const int major = newer.indexOf("<VersionMajor>");
        ASSERT_GE(major, 0);
        newer.replace(major, newer.indexOf("</VersionMajor>") - major, "<VersionMajor>97");
        newer.replace(newer.lastIndexOf("CreationDate"), 12, "Novelty");
        QFile later(file);
        ASSERT_TRUE(later.open(QIODevice::WriteOnly | QIODevice::Truncate));
        later.write(newer.toUtf8());
        later.close();
        boxes.take();
        window->reloadProject();
        const std::string said = boxes.take().toStdString();
        EXPECT_NE(said.find("cannot be read as a project."), std::string::npos) << said;
        EXPECT_NE(said.find("saved with a more recent version (97."), std::string::npos) << said;
        EXPECT_EQ(project->getNodes().size(), nodes) << "the project is kept";
    });
    EXPECT_EQ(status, 0);
}

/// Every edit made in the node graph leaves changes to save, so that closing asks first; undoing one does too.
TEST(MainWindowProgram, EditsInTheNodeGraphLeaveChangesToSave) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const ProjectPtr project = instance->getProject();
        const auto itemOf = [](const NodePtr& node) { return std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()); };
        const NodeGuiPtr dot = itemOf(create(instance, kPluginIdDot));
        const NodeGuiPtr other = itemOf(create(instance, kPluginIdDot));
        const NodeGuiPtr backdrop = itemOf(create(instance, kPluginIdBackdrop));
        ASSERT_TRUE(dot && other && backdrop);
        QUndoStack* stack = window->getNodeGraph()->getUndoStack();
        const std::string file = program.home().file("graph.oxp");
        const struct {
            const char* what;
            std::function<QUndoCommand*()> make;
        } edits[] = {
            {"move",
             [&]() -> QUndoCommand* {
                 const QPointF at = dot->getPos_mt_safe();
                 dot->setPosition(at.x() + 40, at.y());
                 return new MoveMultipleNodesCommand({dot}, 40, 0);
             }},
            {"rename", [&]() -> QUndoCommand* { return new RenameNodeUndoRedoCommand(dot, "Dot1", "Renamed"); }},
            {"resize backdrop", [&]() -> QUndoCommand* { return new ResizeBackdropCommand(backdrop, 420, 310); }},
            {"rearrange", [&]() -> QUndoCommand* { return new RearrangeNodesCommand({dot, other}); }},
        };
        for (const auto& edit : edits) {
            ASSERT_TRUE(window->saveProjectAs(file));
            ASSERT_TRUE(project->isSaveUpToDate()) << edit.what;
            stack->push(edit.make());
            EXPECT_FALSE(project->isSaveUpToDate()) << edit.what;
            ASSERT_TRUE(window->saveProjectAs(file));
            stack->undo();
            EXPECT_FALSE(project->isSaveUpToDate()) << "undo of " << edit.what;
        }
        // In the node's panel: a new name, and a new colour.
        backdrop->ensurePanelCreated();
        DockablePanel* panel = backdrop->getSettingsPanel();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(window->saveProjectAs(file));
        panel->pushUndoCommand(
            new RenameNodeUndoRedoCommand(backdrop, QString::fromStdString(backdrop->getNode()->getLabel()), "Named"));
        EXPECT_EQ(backdrop->getNode()->getLabel(), "Named");
        EXPECT_FALSE(project->isSaveUpToDate()) << "rename in the panel";
        ASSERT_TRUE(window->saveProjectAs(file));
        Q_EMIT panel->colorChanged(QColor(10, 200, 30));
        EXPECT_EQ(backdrop->getCurrentColor(), QColor(10, 200, 30));
        EXPECT_FALSE(project->isSaveUpToDate()) << "colour from the panel";
        // Read back, names and colour and all, the project has nothing to save.
        ASSERT_TRUE(window->saveProjectAs(file));
        const std::size_t nodes = project->getNodes().size();
        window->reloadProject();
        ASSERT_TRUE(app.waitFor([&] { return !project->isLoadingProject() && project->getNodes().size() == nodes; }));
        app.settle();
        EXPECT_TRUE(project->isSaveUpToDate()) << "after reading it back";
        // A new undo limit keeps the history and changes nothing to save.
        ASSERT_TRUE(window->saveProjectAs(file));
        const int steps = stack->count();
        window->setUndoRedoStackLimit(20);
        EXPECT_EQ(stack->count(), steps);
        EXPECT_TRUE(project->isSaveUpToDate());
    });
    EXPECT_EQ(status, 0);
}

/// Closing the project in its window, or reading another into it, leaves no stack of the window with a step: the
/// graph's, the curve editor's and the project settings' steps all edit what went with the old project, and an undo
/// tried afterwards does nothing.
TEST(MainWindowProgram, ClosingOrReloadingTheProjectLeavesNoStepInAnyStackOfTheWindow) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const ProjectPtr project = instance->getProject();
        const std::string file = program.home().file("stacks.oxp");
        auto* curves = dynamic_cast<CurveEditor*>(window->getCurveEditor());
        ASSERT_TRUE(curves);
        QUndoStack* graphStack = window->getNodeGraph()->getUndoStack();
        QUndoStack* curveStack = curves->getCurveWidget()->getUndoStack();
        for (const bool reload : {false, true}) {
            SCOPED_TRACE(reload ? "reload" : "close");
            const NodePtr merge = create(instance, kPluginIdOfxMerge);
            ASSERT_TRUE(merge);
            const auto mix = std::dynamic_pointer_cast<KnobDouble>(merge->getKnobByName("mix"));
            ASSERT_TRUE(mix);
            mix->setValueAtTime(10, 0.2, ViewSpec::all(), 0);
            mix->setValueAtTime(30, 0.8, ViewSpec::all(), 0);
            const NodeGuiPtr item = std::dynamic_pointer_cast<NodeGui>(merge->getNodeGui());
            ASSERT_TRUE(item);
            item->setVisibleSettingsPanel(true);
            ASSERT_TRUE(window->saveProjectAs(file));

            // One step on each stack that outlives the project.
            const QPointF at = item->getPos_mt_safe();
            item->setPosition(at.x() + 40, at.y());
            graphStack->push(new MoveMultipleNodesCommand({item}, 40, 0));
            const auto mixGui = std::dynamic_pointer_cast<KnobGui>(mix->getKnobGuiPointer());
            ASSERT_TRUE(mixGui);
            const std::list<CurveGuiPtr> mixCurve = curves->findCurve(mixGui, 0);
            ASSERT_EQ(mixCurve.size(), 1u);
            curves->setSelectedCurve(mixCurve.front());
            curves->setSelectedCurveExpression("0.5");
            ASSERT_EQ(mix->getExpression(0), "0.5");
            window->getProjectGui()->setVisible(true);
            DockablePanel* settings = window->getProjectGui()->getPanel();
            ASSERT_TRUE(settings);
            const auto range = std::dynamic_pointer_cast<KnobInt>(project->getKnobByName("frameRange"));
            ASSERT_TRUE(range);
            const auto rangeGui = std::dynamic_pointer_cast<KnobGui>(range->getKnobGuiPointer());
            ASSERT_TRUE(rangeGui);
            const int last = range->getValue(1);
            settings->pushUndoCommand(new KnobUndoCommand<int>(rangeGui, last, last + 20, 1, true));
            ASSERT_EQ(range->getValue(1), last + 20);
            QUndoStack* settingsStack = settings->getUndoStack().get();
            for (QUndoStack* stack : {graphStack, curveStack, settingsStack}) ASSERT_TRUE(stack->canUndo());

            if (reload) {
                boxes.replies.push_back(QMessageBox::Discard);
                window->reloadProject();
                ASSERT_TRUE(app.waitFor([&] { return !project->isLoadingProject() && project->getNodes().size() == 1; }));
            } else {
                ASSERT_TRUE(window->abortProject(false, false, true));
                ASSERT_TRUE(project->getNodes().empty());
            }
            for (QUndoStack* stack : window->getUndoGroup()->stacks()) {
                EXPECT_FALSE(stack->canUndo() || stack->canRedo()) << stack->undoText().toStdString();
            }
            // The curve editor lists the nodes that are there: the merge read again once, with its panel open, and
            // no row of the merge that went.
            int listed = 0;
            QTreeWidget* tree = curves->getTreeWidget();
            for (int i = 0; i < tree->topLevelItemCount(); ++i) listed += tree->topLevelItem(i)->text(0) == "Merge1";
            EXPECT_EQ(listed, reload ? 1 : 0);
            for (QUndoStack* stack : {graphStack, curveStack, settingsStack}) stack->undo();
            app.settle();
            if (reload) {
                EXPECT_TRUE(project->isSaveUpToDate()) << "the project read again has nothing to save";
            }
            // Back to an empty project for the next round.
            ASSERT_TRUE(window->abortProject(false, false, true));
        }
    });
    EXPECT_EQ(status, 0);
}

/// The bin's minimise-all toggle starts each project released: after a reset its first click folds the new
/// project's panels, instead of only releasing itself over panels that are gone.
TEST(MainWindowProgram, TheMinimiseAllToggleIsReleasedWhenTheProjectIsReset) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        QPushButton* toggle = nullptr;
        for (QPushButton* button : window->getPropertiesBin()->findChildren<QPushButton*>()) {
            if (button->toolTip() == "Minimize / Maximize all panels.") toggle = button;
        }
        ASSERT_TRUE(toggle);
        const auto openPanel = [&] {
            const NodePtr node = create(instance, kPluginIdOfxMerge);
            const NodeGuiPtr item = node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : NodeGuiPtr();
            if (!item) return static_cast<DockablePanel*>(nullptr);
            item->setVisibleSettingsPanel(true);
            return item->getSettingsPanel();
        };
        DockablePanel* before = openPanel();
        ASSERT_TRUE(before);
        QTest::mouseClick(toggle, Qt::LeftButton);
        ASSERT_TRUE(toggle->isChecked());
        ASSERT_TRUE(before->isMinimized());

        ASSERT_TRUE(window->abortProject(false, false, true));
        EXPECT_FALSE(toggle->isChecked());
        DockablePanel* after = openPanel();
        ASSERT_TRUE(after);
        ASSERT_FALSE(after->isMinimized());
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_TRUE(after->isMinimized()) << "one click folds the new project's panel";
    });
    EXPECT_EQ(status, 0);
}

/// A tool bar shown only under the pointer comes back when the pointer reaches the window's left edge over a pane's
/// contents (here the node graph), and goes once the pointer moves on past it.
TEST(MainWindowProgram, TheToolBarShownOnHoverComesBackAtTheLeftEdgeOverAPane) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        window->activateWindow();
        QWidget* viewport = window->getNodeGraph()->viewport();
        QTest::mouseMove(viewport, viewport->rect().center());
        window->setLeftToolBarDisplayedOnMouseHoverOnly(true);
        auto* splitter = window->findChild<QSplitter*>("ToolbarSplitter");
        ASSERT_TRUE(splitter);
        QWidget* bar = splitter->widget(0);
        ASSERT_TRUE(app.waitFor([&] { return !bar->isVisible(); }));
        const int middle = viewport->height() / 2;
        // The window's first column, on the node graph's pane beside the graph's own area.
        const QPoint edge = viewport->mapFrom(window, QPoint(0, viewport->mapTo(window, QPoint(0, middle)).y()));
        ASSERT_EQ(QApplication::widgetAt(viewport->mapToGlobal(edge))->window(), window);
        QTest::mouseMove(viewport, edge);
        EXPECT_TRUE(app.waitFor([&] { return bar->isVisible(); }, 2000)) << "at the left edge, over the node graph";
        app.settle();
        app.save(window->grab().toImage(), "mainwindow_hover_toolbar");
        QTest::mouseMove(viewport, QPoint(viewport->width() / 2, middle));
        EXPECT_TRUE(app.waitFor([&] { return !bar->isVisible(); }, 2000)) << "past it";

        // A menu that opens over the bar, from the keys as well, takes the pointer, and the window system tells the
        // bar that the pointer left it: the bar stays while the pointer is on it, and goes once it is not.
        QTest::mouseMove(viewport, edge);
        ASSERT_TRUE(app.waitFor([&] { return bar->isVisible(); }, 2000));
        QCursor::setPos(bar->mapToGlobal(QPoint(bar->sizeHint().width() / 2, bar->height() / 2)));
        QEvent grabbed(QEvent::Leave);
        QApplication::sendEvent(bar, &grabbed);
        EXPECT_TRUE(bar->isVisible()) << "the pointer is still on the bar";
        QCursor::setPos(viewport->mapToGlobal(QPoint(viewport->width() / 2, middle)));
        QEvent left(QEvent::Leave);
        QApplication::sendEvent(bar, &left);
        EXPECT_FALSE(bar->isVisible()) << "the pointer left it";
    });
    EXPECT_EQ(status, 0);
}

/// A window opened with File > New Project, and the first one, have nothing to save until the user changes
/// something: building the workspace, or turning a page of the project settings, is no change.
TEST(MainWindowProgram, ANewProjectWindowHasNothingToSaveUntilTheUserEditsIt) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        EXPECT_TRUE(first->getProject()->isSaveUpToDate()) << "the first window";
        ASSERT_TRUE(first->getGui()->createNewProject());
        ASSERT_EQ(app.windows().size(), 2u);
        const GuiAppInstancePtr second = app.windows().back();
        const ProjectPtr project = second->getProject();
        app.settle();
        EXPECT_TRUE(project->isSaveUpToDate()) << "the window opened by New Project";
        QTabWidget* pages = second->getGui()->getProjectGui()->getPanel()->getTabWidget();
        ASSERT_TRUE(pages && pages->count() > 1);
        pages->setCurrentIndex(1);
        app.settle();
        EXPECT_TRUE(project->isSaveUpToDate()) << "after turning a page of the project settings";
        // Closing it asks nothing.
        QPointer<Gui> window(second->getGui());
        boxes.take();
        window->close();
        ASSERT_TRUE(app.waitFor([&] { return window.isNull(); }));
        EXPECT_EQ(boxes.take(), QString());

        // An edit of the settings alone is work: closing asks, and Cancel keeps the window.
        const auto range = first->getProject()->getKnobByNameAndType<KnobInt>("frameRange");
        ASSERT_TRUE(range);
        range->setValue(100, ViewSpec::all(), 1, eValueChangedReasonUserEdited, nullptr);
        boxes.replies.push_back(QMessageBox::Cancel);
        EXPECT_FALSE(first->getGui()->closeProject());
        EXPECT_EQ(boxes.take(), QStringLiteral("Save changes to Untitled.oxp?"));
        EXPECT_EQ(range->getValue(1), 100);
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, QuittingWithoutTheQuestionKeepsTheAutoSaveOfUnsavedWork) {
    GuiApp program;
    const QDir autoSaves(QString::fromStdString(program.autoSavesDir()));
    const auto saved = [&] { return autoSaves.entryList(QDir::Files).size(); };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        create(instance, kPluginIdDot);
        instance->getGui()->autoSave();
        ASSERT_TRUE(app.waitFor([&] { return saved() > 0; }));
        // The end of the body quits as a termination signal does: no question is asked.
    });
    EXPECT_EQ(status, 0);
    EXPECT_GT(saved(), 0) << "the next start can still offer the work back";
}

/// The folders the file dialogs start in come back after a restart, but for one that has gone since: that one is
/// forgotten. The plug-in folder is kept as it was stored. Closing the project writes them back as they stand.
TEST(MainWindowProgram, TheDialogFoldersComeBackUnlessTheyAreGone) {
    GuiApp program;
    const QDir home(QString::fromStdString(program.home().path()));
    ASSERT_TRUE(home.mkpath("shots"));
    const QString shots = home.filePath("shots");
    const QString gone = home.filePath("gone");
    program.settings["LastOpenProjectDialogPath"] = shots;
    program.settings["LastSaveProjectDialogPath"] = gone;
    program.settings["LastPluginDir"] = gone;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        EXPECT_EQ(window->getLastLoadProjectDirectory(), shots);
        EXPECT_EQ(window->getLastSaveProjectDirectory(), QString());
        EXPECT_EQ(window->getLastPluginDirectory(), gone);
        window->updateLastSavedProjectPath(shots);
        ASSERT_TRUE(window->abortProject(false, false, true));
        const QSettings store(QString::fromStdString(app.settingsFile()), QSettings::IniFormat);
        EXPECT_EQ(store.value("LastSaveProjectDialogPath").toString(), shots);
        EXPECT_EQ(store.value("LastLoadSequenceDialogPath", "unset").toString(), QString()) << "written empty";
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, ComesBackAtItsPlaceAndSizeAfterARestart) {
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    QCoreApplication core(argc, argv);
    const auto placed = [](unsigned long window) {
        const QString geometry = xdotool({"getwindowgeometry", QString::number(window)});
        return geometry.contains("Position: 130,90") && geometry.contains("Geometry: 1100x700");
    };
    {
        ProgramRun run({});
        const unsigned long window = run.waitForWindow("Untitled");
        ASSERT_NE(window, 0u);
        const QString id = QString::number(window);
        xdotool({"windowsize", id, "1100", "700"});
        xdotool({"windowmove", id, "130", "90"});
        // The server sends the program the new place and size before the request to close, which comes after.
        ASSERT_TRUE(GuiApp::waitFor([&] { return placed(window); }))
            << xdotool({"getwindowgeometry", id}).toStdString();
        ASSERT_TRUE(closeWindow(window));
        ASSERT_EQ(run.waitForExit(), 0);
    }
    ProgramRun again({});
    const unsigned long window = again.waitForWindow("Untitled");
    ASSERT_NE(window, 0u);
    GuiApp::waitFor([&] { return placed(window); });
    const QString geometry = xdotool({"getwindowgeometry", QString::number(window)});
    EXPECT_TRUE(geometry.contains("Position: 130,90")) << geometry.toStdString();
    EXPECT_TRUE(geometry.contains("Geometry: 1100x700")) << geometry.toStdString();
    ASSERT_TRUE(closeWindow(window));
    again.waitForExit();
}

TEST(MainWindowProgram, ADroppedFolderAndAPastedPathMakeReadersWhereTheyLand) {
    GuiApp program;
    const QDir home(QString::fromStdString(program.home().path()));
    ASSERT_TRUE(home.mkpath("plates/more"));
    for (int frame = 1; frame <= 10; ++frame) writePng(home.filePath(QString("plates/img.%1.png").arg(frame, 4, 10, QChar('0'))));
    // Nothing found inside a folder runs or opens: scripts and projects there are left alone.
    writeScript(home.filePath("plates/more/evil.py"), "import os\nopen(os.path.expanduser('~/ran'), 'w').write('x')\n");
    writePng(home.filePath("single.png"), Qt::green);
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_TRUE(app.waitFor([&] { return graph->isVisible(); }));
        const QPoint inGraph = graph->viewport()->rect().center() + QPoint(-120, 40);
        const QPointF expectedAt = graph->mapToScene(inGraph);

        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(home.filePath("plates"))});
        // As the desktop delivers a drag: it enters the window, which accepts it, then drops.
        const QPoint dropAt = graph->viewport()->mapTo(window, inGraph);
        QDragEnterEvent enter(dropAt, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(dropAt, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        ASSERT_TRUE(app.waitFor([&] { return readersOf(instance).size() == 1; })) << boxes.texts.join("\n").toStdString();
        const NodePtr sequence = readersOf(instance).front();
        EXPECT_EQ(fileOf(sequence), home.filePath("plates/img.####.png").toStdString());
        const auto item = std::dynamic_pointer_cast<NodeGui>(sequence->getNodeGui());
        ASSERT_TRUE(item);
        EXPECT_NEAR(item->pos().x(), expectedAt.x(), 5.) << "the graph snaps to its grid";
        EXPECT_NEAR(item->pos().y(), expectedAt.y(), 5.);
        EXPECT_FALSE(QFileInfo::exists(home.filePath("ran"))) << "a script inside the folder did not run";
        delete data;

        // Ctrl+V of an image path: a reader under the cursor.
        const QPoint elsewhere = graph->viewport()->rect().center() + QPoint(150, -60);
        QCursor::setPos(graph->viewport()->mapToGlobal(elsewhere));
        QApplication::clipboard()->setText(home.filePath("single.png"));
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(app.waitFor([&] { return readersOf(instance).size() == 2; }));
        const NodePtr pasted = readersOf(instance).back();
        EXPECT_EQ(fileOf(pasted), home.filePath("single.png").toStdString());
        const auto pastedItem = std::dynamic_pointer_cast<NodeGui>(pasted->getNodeGui());
        const QPointF cursorAt = graph->mapToScene(graph->mapFromGlobal(QCursor::pos()));
        EXPECT_NEAR(pastedItem->pos().x(), cursorAt.x(), 5.);
        EXPECT_NEAR(pastedItem->pos().y(), cursorAt.y(), 5.);

        // A bare name is no path, even where the program runs holds a folder of that name: nothing opens from it.
        {
            const QString wasCurrent = QDir::currentPath();
            QDir::setCurrent(home.path());
            QApplication::clipboard()->setText("plates");
            boxes.take();
            boxes.replies.push_back(QMessageBox::No);
            QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
            QDir::setCurrent(wasCurrent);
            // The question shows that the paste took the text for no file; what it queued runs before the count.
            EXPECT_TRUE(boxes.take().contains("Run it as a Python script?"));
            QApplication::processEvents();
            EXPECT_EQ(readersOf(instance).size(), 2u);
        }
        // A relative path is one, from where the program runs: the folder opens as a dropped one does, with no
        // question about Python.
        {
            const QString wasCurrent = QDir::currentPath();
            QDir::setCurrent(home.path());
            QApplication::clipboard()->setText("./plates");
            boxes.take();
            QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
            QDir::setCurrent(wasCurrent);
            EXPECT_EQ(boxes.take(), "");
            ASSERT_TRUE(app.waitFor([&] { return readersOf(instance).size() == 3; }));
            EXPECT_EQ(fileOf(readersOf(instance).back()), home.filePath("plates/img.####.png").toStdString());
            EXPECT_FALSE(QFileInfo::exists(home.filePath("ran")));
        }

        // Text from another program is not a file: it runs only once the user agrees.
        QApplication::clipboard()->setText("import os\nopen(os.path.expanduser('~/ran'), 'w').write('x')\n");
        boxes.take();
        boxes.replies.push_back(QMessageBox::No);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        const QString question = boxes.take();
        EXPECT_TRUE(question.contains("Run it as a Python script?")) << question.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.filePath("ran")));
        // A script copied from this program's script editor runs at once, its output in the script editor.
        QPlainTextEdit* input = window->getScriptEditor()->getInputEditor();
        input->setPlainText("print('pasted' +\n 'script')");
        input->selectAll();
        input->copy();
        input->clear();
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        EXPECT_TRUE(app.waitFor([&] { return window->getScriptEditor()->getOutput().contains("pastedscript"); }))
            << window->getScriptEditor()->getOutput().toStdString();
        EXPECT_TRUE(boxes.take().isEmpty()) << "without a question";
        app.save(window->grab().toImage(), "mainwindow_dropped_readers");
    });
    EXPECT_EQ(status, 0);
}

/// Nodes copied in the graph and pasted with the pointer elsewhere in the window come back as nodes, in the middle of
/// the graph's view, with no question about running them as a script.
TEST(MainWindowProgram, NodesCopiedInTheGraphPasteAsNodesWithThePointerAnywhereInTheWindow) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_TRUE(app.waitFor([&] { return graph->isVisible(); }));
        const NodePtr dot = create(instance, kPluginIdDot);
        ASSERT_TRUE(dot);
        graph->selectNode(std::dynamic_pointer_cast<NodeGui>(dot->getNodeGui()), false);
        graph->copySelectedNodes();
        const std::size_t before = instance->getProject()->getNodes().size();

        // The pointer over another pane of the window: the graph does not have the keyboard.
        QWidget* elsewhere = window->getPropertiesBin();
        ASSERT_TRUE(elsewhere && elsewhere->isVisible());
        QCursor::setPos(elsewhere->mapToGlobal(elsewhere->rect().center()));
        boxes.take();
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(boxes.take().toStdString(), "") << "no question about the copied nodes";
        ASSERT_TRUE(app.waitFor([&] { return instance->getProject()->getNodes().size() == before + 1; }));
        const NodePtr pasted = instance->getProject()->getNodes().back();
        EXPECT_EQ(pasted->getPluginID(), kPluginIdDot);
        const auto item = std::dynamic_pointer_cast<NodeGui>(pasted->getNodeGui());
        ASSERT_TRUE(item);
        const QRectF shown = graph->mapToScene(graph->viewport()->rect()).boundingRect();
        EXPECT_TRUE(shown.contains(item->mapToScene(item->boundingRect().center()))) << "in sight in the graph";
    });
    EXPECT_EQ(status, 0);
}

/// Files copied in a file manager come as links, with their names as text beside them: the paste opens the files
/// and asks nothing about running the text.
TEST(MainWindowProgram, FilesCopiedInAFileManagerPasteAsReaders) {
    GuiApp program;
    const QDir home(QString::fromStdString(program.home().path()));
    writePng(home.filePath("a.png"));
    writePng(home.filePath("b.png"), Qt::blue);
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_TRUE(app.waitFor([&] { return graph->isVisible(); }));
        QCursor::setPos(graph->viewport()->mapToGlobal(graph->viewport()->rect().center()));
        const QList<QUrl> files = {QUrl::fromLocalFile(home.filePath("a.png")), QUrl::fromLocalFile(home.filePath("b.png"))};
        const struct {
            QList<QUrl> urls;
            QString text;
        } cases[] = {{{files[0]}, files[0].toString()},
                     {files, home.filePath("a.png") + "\n" + home.filePath("b.png")}};
        size_t expected = 0;
        for (const auto& c : cases) {
            auto* data = new QMimeData;
            data->setUrls(c.urls);
            data->setText(c.text);
            QApplication::clipboard()->setMimeData(data);
            boxes.take();
            QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
            expected += c.urls.size();
            EXPECT_TRUE(app.waitFor([&] { return readersOf(instance).size() == expected; }))
                << c.text.toStdString() << ": " << readersOf(instance).size();
            EXPECT_TRUE(boxes.take().isEmpty()) << c.text.toStdString();
        }
    });
    EXPECT_EQ(status, 0);
}

/// Files dropped together that are no sequence each give a reader, side by side from the point of the drop: the next
/// one starts 10 units right of the last one's box, at the same height. A web link dropped with them is left out.
TEST(MainWindowProgram, ReadersOfFilesDroppedTogetherLandSideBySide) {
    GuiApp program;
    const QDir home(QString::fromStdString(program.home().path()));
    writePng(home.filePath("a.png"));
    writePng(home.filePath("b.png"), Qt::blue);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_TRUE(app.waitFor([&] { return graph->isVisible(); }));
        auto* data = new QMimeData;
        // A web link among them names no file here: it is left out.
        data->setUrls({QUrl::fromLocalFile(home.filePath("a.png")), QUrl("https://example.com/c.png"),
                       QUrl::fromLocalFile(home.filePath("b.png"))});
        const QPoint dropAt = graph->viewport()->mapTo(window, graph->viewport()->rect().center() + QPoint(-200, 0));
        QDragEnterEvent enter(dropAt, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        QDropEvent drop(dropAt, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        ASSERT_TRUE(app.waitFor([&] { return readersOf(instance).size() == 2; }));
        app.settle();
        ASSERT_EQ(readersOf(instance).size(), 2u);
        std::vector<NodePtr> readers = readersOf(instance);
        std::sort(readers.begin(), readers.end(), [](const NodePtr& a, const NodePtr& b) { return fileOf(a) < fileOf(b); });
        const auto first = std::dynamic_pointer_cast<NodeGui>(readers[0]->getNodeGui());
        const auto second = std::dynamic_pointer_cast<NodeGui>(readers[1]->getNodeGui());
        ASSERT_TRUE(first && second);
        double w = 0, h = 0;
        readers[0]->getSize(&w, &h);
        EXPECT_GT(w, 0.);
        EXPECT_NEAR(second->pos().x(), first->pos().x() + w + 10, 5.);
        EXPECT_NEAR(second->pos().y(), first->pos().y(), 5.);
        app.save(window->grab().toImage(), "mainwindow_side_by_side");
        delete data;
    });
    EXPECT_EQ(status, 0);
}

/// A file dropped on a group's graph gives a reader inside that group; dropped on the viewer, one in the project's
/// top level, where the viewer's graph is.
TEST(MainWindowProgram, AFileDroppedOnAGroupsGraphMakesItsReaderInTheGroupAndOnTheViewerAtTheTop) {
    GuiApp program;
    const QDir home(QString::fromStdString(program.home().path()));
    writePng(home.filePath("single.png"));
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* root = window->getNodeGraph();
        ASSERT_TRUE(app.waitFor([&] { return root->isVisible(); }));
        const NodePtr groupNode = create(instance, kPluginIdGroup);
        ASSERT_TRUE(groupNode);
        NodeGroup* group = groupNode->isEffectGroup();
        NodeGraph* inner = showGroupGraph(app, *group, root);
        ASSERT_TRUE(inner);
        TabWidget* pane = root->getParentPane();

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(home.filePath("single.png"))});
        const auto dropOn = [&](QWidget* target, QPoint at) {
            const QPoint dropAt = target->mapTo(window, at);
            QDragEnterEvent enter(dropAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window, &enter);
            QDropEvent drop(dropAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window, &drop);
        };
        const auto readersIn = [](const NodeCollection& collection) { return countIn(collection, kPluginIdRead); };
        dropOn(inner->viewport(), inner->viewport()->rect().center());
        ASSERT_TRUE(app.waitFor([&] { return readersIn(*group) == 1; })) << boxes.texts.join("\n").toStdString();
        EXPECT_EQ(readersIn(*instance->getProject()), 0);

        const std::list<ViewerTab*> viewers = window->getViewersList();
        ASSERT_FALSE(viewers.empty());
        ViewerTab* viewer = viewers.front();
        viewer->getParentPane()->setCurrentWidget(viewer);
        ASSERT_TRUE(app.waitFor([&] { return viewer->getViewer() && viewer->getViewer()->isVisible(); }));
        dropOn(viewer->getViewer(), viewer->getViewer()->rect().center());
        ASSERT_TRUE(app.waitFor([&] { return readersIn(*instance->getProject()) == 1; }))
            << boxes.texts.join("\n").toStdString();
        EXPECT_EQ(readersIn(*group), 1);

        // The inside of a Python plug-in not opened for editing takes no reader, nor does one go elsewhere.
        groupNode->setPluginPythonModule("/plugs/Sharpen.py");
        groupNode->setPyPlugEdited(false);
        ASSERT_TRUE(groupNode->isPyPlug());
        pane->setCurrentWidget(inner);
        ASSERT_TRUE(app.waitFor([&] { return inner->isVisible(); }));
        dropOn(inner->viewport(), inner->viewport()->rect().center());
        app.settle();
        EXPECT_EQ(readersIn(*group), 1);
        EXPECT_EQ(readersIn(*instance->getProject()), 1);
    });
    EXPECT_EQ(status, 0);
}

/// The window's commands that make nodes where the user works ("New Viewer" of the menu and of a pane, the tool bar, a
/// paste of copied nodes) make them in a group whose graph had the focus last; the inside of a Python plug-in not
/// opened for editing takes none of them, as its graph takes none itself: they go to the project's top level.
TEST(MainWindowProgram, ALockedPlugInsGraphLastInFocusGetsNoNodeFromTheWindowsCommands) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* root = window->getNodeGraph();
        ASSERT_TRUE(app.waitFor([&] { return root->isVisible(); }));
        QAction* newViewer = nullptr;
        for (QAction* action : menuNamed(window, "Display")->actions()) {
            if (action->text() == "New Viewer") newViewer = action;
        }
        ASSERT_TRUE(newViewer);
        const auto viewersIn = [](const NodeCollection& collection) { return countIn(collection, kPluginIdViewer); };
        const auto dotsIn = [](const NodeCollection& collection) { return countIn(collection, kPluginIdDot); };
        // Nodes copied in the top-level graph, pasted with the pointer over the properties bin.
        const NodePtr dot = create(instance, kPluginIdDot);
        ASSERT_TRUE(dot);
        root->selectNode(std::dynamic_pointer_cast<NodeGui>(dot->getNodeGui()), false);
        root->copySelectedNodes();
        QWidget* bin = window->getPropertiesBin();
        ASSERT_TRUE(bin && bin->isVisible());
        for (const bool locked : {false, true}) {
            const NodePtr groupNode = create(instance, kPluginIdGroup);
            ASSERT_TRUE(groupNode);
            NodeGroup* group = groupNode->isEffectGroup();
            if (locked) {
                groupNode->setPluginPythonModule("/plugs/Sharpen.py");
                groupNode->setPyPlugEdited(false);
                ASSERT_TRUE(groupNode->isPyPlug());
            }
            NodeGraph* inner = showGroupGraph(app, *group, root);
            ASSERT_TRUE(inner);
            TabWidget* pane = root->getParentPane();
            // What a click into the graph does.
            window->setLastSelectedGraph(inner);
            const int atTop = viewersIn(*instance->getProject());
            const int inside = viewersIn(*group);
            newViewer->trigger();
            // The pane's own "New Viewer" too.
            pane->addNewViewer();
            app.settle();
            EXPECT_EQ(viewersIn(*group), inside + (locked ? 0 : 2)) << "locked " << locked;
            EXPECT_EQ(viewersIn(*instance->getProject()), atTop + (locked ? 2 : 0)) << "locked " << locked;
            // The new viewers' panes came in front of the graph.
            pane->setCurrentWidget(inner);
            ASSERT_TRUE(app.waitFor([&] { return inner->isVisible(); }));
            window->setLastSelectedGraph(inner);
            const int dotsAtTop = dotsIn(*instance->getProject());
            QCursor::setPos(bin->mapToGlobal(bin->rect().center()));
            QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
            ASSERT_TRUE(app.waitFor([&] { return dotsIn(*instance->getProject()) + dotsIn(*group) == dotsAtTop + 1; }))
                << boxes.texts.join("\n").toStdString();
            EXPECT_EQ(dotsIn(*group), locked ? 0 : 1) << "pasted nodes, locked " << locked;
            const NodeCollectionPtr target = window->getLastSelectedNodeCollection();
            EXPECT_EQ(target.get(), locked ? static_cast<NodeCollection*>(instance->getProject().get())
                                           : static_cast<NodeCollection*>(group))
                << "the collection the tool bar fills, locked " << locked;
        }
    });
    EXPECT_EQ(status, 0);
}

/// A dropped script runs in the script editor, which comes into view; a dropped project opens, whatever the case of
/// its extension, and one whose file is gone says so.
TEST(MainWindowProgram, ADroppedScriptRunsInTheScriptEditorAndADroppedProjectOpens) {
    GuiApp program;
    const QDir home(QString::fromStdString(program.home().path()));
    writeScript(home.filePath("hello.py"), "print('dropped' + 'script')\n");
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_TRUE(app.waitFor([&] { return graph->isVisible(); }));
        {
            // A project given an upper-case name, as another system may write it; the window then starts afresh.
            create(instance, kPluginIdDot);
            ASSERT_TRUE(window->saveProjectAs(home.filePath("made.oxp").toStdString()));
            ASSERT_TRUE(QFile::copy(home.filePath("made.oxp"), home.filePath("SHOT.OXP")));
            boxes.replies = {QMessageBox::Discard};
            ASSERT_TRUE(instance->resetProject());
        }
        const auto drop = [&](const QString& file) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(file)});
            const QPoint dropAt = graph->viewport()->mapTo(window, graph->viewport()->rect().center());
            QDragEnterEvent enter(dropAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window, &enter);
            QDropEvent dropped(dropAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window, &dropped);
        };
        ScriptEditor* editor = window->getScriptEditor();
        drop(home.filePath("hello.py"));
        EXPECT_TRUE(app.waitFor([&] { return editor->getOutput().contains("droppedscript"); }))
            << editor->getOutput().toStdString();
        ASSERT_TRUE(editor->getParentPane());
        EXPECT_EQ(editor->getParentPane()->currentWidget(), editor) << "the script editor is in view";

        boxes.take();
        drop(home.filePath("SHOT.OXP"));
        EXPECT_TRUE(app.waitFor([&] {
            return instance->getProject()->getProjectFilename() == "SHOT.OXP" && !instance->getProject()->isLoadingProject();
        })) << boxes.texts.join("\n").toStdString();
        EXPECT_EQ(app.windows().size(), 1u) << "in the window whose project held nothing";

        // A project file gone before the drop is read, as one moved away while it was dragged: the user is told.
        boxes.take();
        drop(home.filePath("gone.oxp"));
        EXPECT_TRUE(boxes.take().contains("gone.oxp does not exist")) << boxes.texts.join("\n").toStdString();
        EXPECT_EQ(instance->getProject()->getProjectFilename(), "SHOT.OXP");
        EXPECT_EQ(app.windows().size(), 1u);
    });
    EXPECT_EQ(status, 0);
}

/// What a drop holds opens in the order of the drop: a script dropped after an image runs once the image's reader
/// exists, and one dropped before it runs before the reader is made. A file that the drop gives twice, as a folder
/// and a file inside it selected together do, opens once.
TEST(MainWindowProgram, ADroppedScriptRunsWhereItLiesAmongTheDroppedImages) {
    GuiApp program;
    const QDir home(QString::fromStdString(program.home().path()));
    ASSERT_TRUE(home.mkpath("shots"));
    writePng(home.filePath("shots/plate.png"));
    writeScript(home.filePath("count.py"), "print('readers=%d' % len([n for n in app1.getChildren() "
                                           "if n.getPluginID() == 'velkafx.built-in.Read']))\n");
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_TRUE(app.waitFor([&] { return graph->isVisible(); }));
        ScriptEditor* editor = window->getScriptEditor();
        const QPoint at = graph->viewport()->mapToGlobal(graph->viewport()->rect().center());
        const QUrl plate = QUrl::fromLocalFile(home.filePath("shots/plate.png"));
        const QUrl script = QUrl::fromLocalFile(home.filePath("count.py"));
        // The counts that the script printed, in order (its echoed text reads "readers=%d").
        const auto counts = [&] {
            QStringList found;
            QRegularExpressionMatchIterator it = QRegularExpression("readers=\\d+").globalMatch(editor->getOutput());
            while (it.hasNext()) found << it.next().captured(0);
            return found;
        };
        const auto lastCount = [&] { return counts().isEmpty() ? QString() : counts().back(); };
        window->handleOpenFilesFromUrls({plate, script}, at);
        ASSERT_TRUE(app.waitFor([&] { return !lastCount().isEmpty(); })) << boxes.texts.join("\n").toStdString();
        EXPECT_EQ(lastCount().toStdString(), "readers=1") << "the script after the image";
        ASSERT_EQ(readersOf(instance).size(), 1u);

        window->handleOpenFilesFromUrls({script, plate}, at);
        ASSERT_TRUE(app.waitFor([&] { return readersOf(instance).size() == 2 && counts().size() == 2; }));
        EXPECT_EQ(lastCount().toStdString(), "readers=1") << "the script before the image";

        window->handleOpenFilesFromUrls({QUrl::fromLocalFile(home.filePath("shots")), plate, script, plate, script}, at);
        ASSERT_TRUE(app.waitFor([&] { return readersOf(instance).size() >= 3 && counts().size() >= 3; }));
        app.settle();
        EXPECT_EQ(readersOf(instance).size(), 3u) << "one reader for the plate given twice";
        EXPECT_EQ(counts().join(", ").toStdString(), "readers=1, readers=1, readers=3") << "the script given twice runs once";
    });
    EXPECT_EQ(status, 0);
}

/// A dropped script that deletes the group the drop went into, with the group's graph still on screen, leaves the
/// images after it nowhere: no reader is made inside the group that is gone, nor elsewhere.
TEST(MainWindowProgram, ImagesDroppedAfterAScriptThatDeletesTheirGroupMakeNoReaders) {
    GuiApp program;
    const QDir home(QString::fromStdString(program.home().path()));
    writePng(home.filePath("plate.png"));
    writeScript(home.filePath("remove.py"), "app1.Group1.destroy()\nprint('removed')\n");
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* root = window->getNodeGraph();
        ASSERT_TRUE(app.waitFor([&] { return root->isVisible(); }));
        const NodePtr groupNode = create(instance, kPluginIdGroup);
        ASSERT_TRUE(groupNode);
        ASSERT_EQ(groupNode->getScriptName(), "Group1");
        NodeGroup* group = groupNode->isEffectGroup();
        NodeGraph* inner = showGroupGraph(app, *group, root);
        ASSERT_TRUE(inner);
        // Held here, the group's nodes can still be counted once the script has destroyed it.
        const auto kept = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
        ASSERT_TRUE(kept);
        const QPoint at = inner->viewport()->mapToGlobal(inner->viewport()->rect().center());
        window->handleOpenFilesFromUrls(
            {QUrl::fromLocalFile(home.filePath("remove.py")), QUrl::fromLocalFile(home.filePath("plate.png"))}, at);
        app.settle();
        ASSERT_TRUE(window->getScriptEditor()->getOutput().contains("removed")) << boxes.texts.join("\n").toStdString();
        EXPECT_FALSE(groupNode->isActivated());
        EXPECT_EQ(readersOf(instance).size(), 0u);
        EXPECT_EQ(countIn(*kept, kPluginIdRead), 0) << "no reader inside the group that went";
    });
    EXPECT_EQ(status, 0);
}

/// A dropped folder gives the images that lie in it: a link inside it that leads out of it, to a folder or to a
/// file elsewhere on the disk, brings in nothing from there, while a link that stays inside the folder counts. A
/// sequence is read by its pattern, which names every file of its numbering on the disk: one whose numbering takes
/// in such a link is not brought in, whether its folder or its files were dropped.
TEST(MainWindowProgram, ADroppedFolderGivesNothingThatItsLinksReachOutsideIt) {
    GuiApp program;
    const QDir home(QString::fromStdString(program.home().path()));
    ASSERT_TRUE(home.mkpath("drop/plates") && home.mkpath("drop/shots") && home.mkpath("drop/takes") &&
                home.mkpath("elsewhere"));
    writePng(home.filePath("drop/plates/own.png"));
    writePng(home.filePath("elsewhere/private.png"));
    writePng(home.filePath("lone.png"));
    ASSERT_TRUE(QFile::link(home.filePath("elsewhere"), home.filePath("drop/out")));
    ASSERT_TRUE(QFile::link(home.filePath("lone.png"), home.filePath("drop/lone.png")));
    ASSERT_TRUE(QFile::link(home.filePath("drop/plates/own.png"), home.filePath("drop/again.png")));
    // Frame 2 of the shots leads out of the folder; frame 2 of the takes stays inside it.
    for (const char* own : {"drop/shots/shot1.png", "drop/shots/shot3.png", "drop/takes/take1.png"}) {
        writePng(home.filePath(own));
    }
    ASSERT_TRUE(QFile::link(home.filePath("elsewhere/private.png"), home.filePath("drop/shots/shot2.png")));
    ASSERT_TRUE(QFile::link(home.filePath("drop/plates/own.png"), home.filePath("drop/takes/take2.png")));
    const int status = program.run({}, [&](GuiApp&) {
        const auto given = [](const QList<QUrl>& urls) {
            std::vector<std::shared_ptr<FileSequences::SequenceFromFiles>> sequences;
            Gui::fileSequencesFromUrls(urls, &sequences);
            QStringList files;
            for (const auto& sequence : sequences) {
                for (const auto& frame : sequence->getFrameIndexes()) {
                    files << QString::fromStdString(frame.second.absoluteFileName());
                }
            }
            files.sort();
            return files.join(", ").toStdString();
        };
        const auto at = [&](const char* path) { return QUrl::fromLocalFile(home.filePath(path)); };
        EXPECT_EQ(given({at("drop")}), (QStringList{home.filePath("drop/again.png"),
                                                    home.filePath("drop/plates/own.png"),
                                                    home.filePath("drop/takes/take1.png"),
                                                    home.filePath("drop/takes/take2.png")})
                                           .join(", ")
                                           .toStdString());
        EXPECT_EQ(given({at("drop/shots/shot1.png"), at("drop/shots/shot3.png")}), "");
    });
    EXPECT_EQ(status, 0);
}

/// A node graph in a floating window takes dropped files as the docked one does: a reader where they land.
TEST(MainWindowProgram, AFileDroppedOnAFloatingGraphMakesItsReaderThere) {
    GuiApp program;
    const QDir home(QString::fromStdString(program.home().path()));
    writePng(home.filePath("single.png"));
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_TRUE(app.waitFor([&] { return graph->isVisible(); }));
        graph->getParentPane()->floatPane();
        FloatingWidget* floating = floatingWindowOf(graph);
        ASSERT_TRUE(floating);
        ASSERT_TRUE(app.waitFor([&] { return floating->isVisible() && graph->isVisible(); }));
        const QPoint inGraph = graph->viewport()->rect().center() + QPoint(-60, 30);
        const QPointF expectedAt = graph->mapToScene(inGraph);

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(home.filePath("single.png"))});
        // As the desktop delivers a drag: to the window under the pointer, which must take it.
        const QPoint dropAt = graph->viewport()->mapTo(floating, inGraph);
        QDragEnterEvent enter(dropAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(floating, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(dropAt, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(floating, &drop);
        ASSERT_TRUE(app.waitFor([&] { return readersOf(instance).size() == 1; })) << boxes.texts.join("\n").toStdString();
        const NodePtr reader = readersOf(instance).front();
        EXPECT_EQ(fileOf(reader), home.filePath("single.png").toStdString());
        const auto item = std::dynamic_pointer_cast<NodeGui>(reader->getNodeGui());
        ASSERT_TRUE(item);
        EXPECT_NEAR(item->pos().x(), expectedAt.x(), 5.);
        EXPECT_NEAR(item->pos().y(), expectedAt.y(), 5.);

        // Text without files is not taken.
        QMimeData text;
        text.setText("hello");
        QDragEnterEvent textEnter(dropAt, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        textEnter.ignore();
        QApplication::sendEvent(floating, &textEnter);
        EXPECT_FALSE(textEnter.isAccepted());
    });
    EXPECT_EQ(status, 0);
}

/// Keys pressed in one window while the pointer rests over another project's window act on the window that took
/// them: a pasted path makes its reader there, never in the other project's graph, and Escape closes none of the
/// other window's panels.
TEST(MainWindowProgram, APasteOrEscapeWithThePointerOverAnotherProjectsWindowStaysInItsOwnProject) {
    GuiApp program;
    const QDir home(QString::fromStdString(program.home().path()));
    writePng(home.filePath("single.png"));
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        ASSERT_TRUE(first->getGui()->createNewProject());
        const GuiAppInstancePtr second = app.windows().back();
        ASSERT_NE(second, first);
        NodeGraph* otherGraph = second->getGui()->getNodeGraph();
        ASSERT_TRUE(app.waitFor([&] { return otherGraph->isVisible(); }));
        QCursor::setPos(otherGraph->viewport()->mapToGlobal(otherGraph->viewport()->rect().center()));
        ASSERT_TRUE(app.waitFor([&] { return QApplication::widgetAt(QCursor::pos()) == otherGraph->viewport(); }));

        const size_t otherNodes = second->getProject()->getNodes().size();
        QApplication::clipboard()->setText(home.filePath("single.png"));
        QTest::keyClick(first->getGui(), Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(app.waitFor([&] { return readersOf(first).size() == 1; }))
            << readersOf(second).size() << " in the other project; " << boxes.texts.join("\n").toStdString();
        EXPECT_TRUE(readersOf(second).empty());
        EXPECT_EQ(second->getProject()->getNodes().size(), otherNodes) << "the other project is left as it was";
        const NodePtr reader = readersOf(first).front();
        EXPECT_EQ(reader->getApp().get(), first.get());
        EXPECT_EQ(fileOf(reader), home.filePath("single.png").toStdString());

        DockablePanel* otherPanel = second->getGui()->getProjectGui()->getPanel();
        ASSERT_TRUE(otherPanel);
        ASSERT_TRUE(app.waitFor([&] { return otherPanel->isVisible(); }));
        QCursor::setPos(otherPanel->mapToGlobal(otherPanel->rect().center()));
        ASSERT_TRUE(app.waitFor([&] { return otherPanel->isAncestorOf(QApplication::widgetAt(QCursor::pos())); }));
        QTest::keyClick(first->getGui(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(otherPanel->isClosed());
        EXPECT_TRUE(otherPanel->isVisible());
    });
    EXPECT_EQ(status, 0);
}

/// A pane made full size keeps the properties bin beside it when it shows a node graph, a group's as well as the
/// project's, so that the nodes picked there can still be edited; a viewer's pane takes the whole window.
TEST(MainWindowProgram, AMaximisedGraphPaneKeepsThePropertiesBinInSight) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const NodePtr group = create(instance, kPluginIdGroup);
        ASSERT_TRUE(group);
        auto* groupGraph = dynamic_cast<NodeGraph*>(
            dynamic_cast<NodeGroup*>(group->getEffectInstance().get())->getNodeGraph());
        ASSERT_TRUE(groupGraph);
        TabWidget *viewers = window->getAnchor(), *properties = nullptr;
        for (TabWidget* pane : window->getPanes()) {
            if (pane->getTabScriptNames().contains("properties")) properties = pane;
        }
        ASSERT_TRUE(viewers && properties && viewers != properties);
        const auto visibleAfterMaximising = [&](TabWidget* pane) {
            pane->togglePaneFullScreen();
            QApplication::processEvents();
            const bool shown = properties->isVisible();
            pane->togglePaneFullScreen();
            QApplication::processEvents();
            EXPECT_TRUE(properties->isVisible()) << "back to its size, every pane shows again";
            return shown;
        };
        EXPECT_TRUE(visibleAfterMaximising(window->getNodeGraph()->getParentPane()));
        EXPECT_FALSE(visibleAfterMaximising(viewers)) << "a viewer's pane alone";
        TabWidget::moveTab(groupGraph, groupGraph, viewers);
        ASSERT_EQ(groupGraph->getParentPane(), viewers);
        EXPECT_TRUE(visibleAfterMaximising(viewers)) << "the pane now shows the group's graph";
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, TheFourthPanelClosesTheOldestAndTheEditMenuFollowsTheFocusedPanel) {
    GuiApp program;
    program.settings["maxPanels"] = 3;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const auto docked = [&] {
            std::vector<DockablePanel*> panels;
            for (DockablePanel* panel : window->getVisiblePanels()) {
                if (!panel->isFloating()) panels.push_back(panel);
            }
            return panels;
        };
        const std::vector<DockablePanel*> shownAtStart = docked();
        ASSERT_FALSE(shownAtStart.empty()) << "the project settings";
        std::vector<NodeGuiPtr> items;
        for (int i = 0; i < 3; ++i) {
            const NodePtr node = create(instance, kPluginIdBackdrop);
            items.push_back(std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()));
            items.back()->setVisibleSettingsPanel(true);
        }
        // Three docked: the panels shown at start went as the nodes' panels opened.
        EXPECT_EQ(docked().size(), 3u);
        for (DockablePanel* panel : shownAtStart) EXPECT_TRUE(panel->isClosed());
        for (const NodeGuiPtr& item : items) EXPECT_TRUE(item->isSettingsPanelVisible());
        // Showing an open one again closes none and brings it to the top.
        window->addVisibleDockablePanel(items[0]->getSettingsPanel());
        EXPECT_EQ(docked().size(), 3u);
        for (const NodeGuiPtr& item : items) EXPECT_TRUE(item->isSettingsPanelVisible());
        EXPECT_EQ(window->getVisiblePanels().front(), items[0]->getSettingsPanel());
        // A fourth closes the least recently shown: the second node's.
        const NodePtr fourth = create(instance, kPluginIdBackdrop);
        const auto fourthItem = std::dynamic_pointer_cast<NodeGui>(fourth->getNodeGui());
        fourthItem->setVisibleSettingsPanel(true);
        EXPECT_EQ(docked().size(), 3u);
        EXPECT_FALSE(items[1]->isSettingsPanelVisible());
        EXPECT_TRUE(items[0]->isSettingsPanelVisible());
        EXPECT_TRUE(items[2]->isSettingsPanelVisible());

        // Focus on panel A, then on panel B: the Edit menu's Undo and Redo are B's.
        DockablePanel* a = items[0]->getSettingsPanel();
        DockablePanel* b = items[2]->getSettingsPanel();
        QApplication::setActiveWindow(window);
        a->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(app.waitFor([&] { return window->getCurrentUndoAction() &&
                                              window->getCurrentUndoAction()->parent() == a->getUndoStack().get(); }));
        b->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(app.waitFor([&] { return window->getCurrentUndoAction() &&
                                              window->getCurrentUndoAction()->parent() == b->getUndoStack().get(); }));
        const QList<QAction*> edit = menuNamed(window, "Edit")->actions();
        EXPECT_TRUE(edit.contains(window->getCurrentUndoAction()));
        EXPECT_TRUE(edit.contains(window->getCurrentRedoAction()));
        EXPECT_EQ(window->getCurrentRedoAction()->parent(), b->getUndoStack().get());
        EXPECT_EQ(edit.size(), 3) << "Preferences, Undo and Redo";
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, MovingTheTimeLineRefreshesOpenPanelsUnlessTheWindowIsFrozen) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        CreateNodeArgs args(kPluginIdOfxMerge, std::static_pointer_cast<NodeCollection>(instance->getProject()));
        const NodePtr node = instance->createNode(args);
        ASSERT_TRUE(node);
        const auto mix = std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName("mix"));
        ASSERT_TRUE(mix);
        mix->setValueAtTime(10, 0.2, ViewSpec::all(), 0);
        mix->setValueAtTime(30, 0.8, ViewSpec::all(), 0);
        const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        item->setVisibleSettingsPanel(true);
        DockablePanel* panel = item->getSettingsPanel();
        const auto shows = [&](double value, int timeoutMs) {
            return GuiApp::waitFor([&] {
                for (SpinBox* box : panel->findChildren<SpinBox*>()) {
                    if (box->isVisible() && std::abs(box->value() - value) < 1e-9) return true;
                }
                return false;
            }, timeoutMs);
        };
        const TimeLinePtr timeline = instance->getTimeLine();
        timeline->seekFrame(20, false, nullptr, eTimelineChangeReasonUserSeek);
        EXPECT_TRUE(shows(0.5, 3000)) << "the panel follows the time line";

        window->onFreezeUIButtonClicked(true);
        EXPECT_TRUE(window->isGUIFrozen());
        EXPECT_FALSE(window->getPropertiesBin()->isEnabled());
        timeline->seekFrame(30, false, nullptr, eTimelineChangeReasonPlaybackSeek);
        EXPECT_FALSE(shows(0.8, 300)) << "frozen during playback";
        EXPECT_TRUE(shows(0.5, 100));
        // A viewer's render that ends while the window stays frozen brings the panel to the current frame.
        NodesList nodes;
        instance->getProject()->getActiveNodes(&nodes);
        const auto viewer = std::find_if(nodes.begin(), nodes.end(), [](const NodePtr& n) { return n->isEffectViewer(); });
        ASSERT_NE(viewer, nodes.end());
        Q_EMIT (*viewer)->isEffectViewer()->getRenderEngine()->refreshAllKnobs();
        EXPECT_TRUE(shows(0.8, 3000)) << "the render ended";
        EXPECT_TRUE(window->isGUIFrozen());
        window->onFreezeUIButtonClicked(false);
        EXPECT_TRUE(window->getPropertiesBin()->isEnabled());
        EXPECT_TRUE(shows(0.8, 3000)) << "unfreezing refreshes the panel";
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, RenderWithoutAnEnabledWriterWarnsAndColoursFollowThePreferences) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const NodePtr writer = create(instance, kPluginIdWrite);
        ASSERT_TRUE(writer);
        writer->setNodeDisabled(true);
        boxes.take();
        window->renderAllWriters();
        EXPECT_EQ(boxes.take(), "Project file is missing a writer node. This project cannot render anything.");
        // Chosen by hand, a disabled writer is not passed over in silence.
        window->getNodeGraph()->selectNode(std::dynamic_pointer_cast<NodeGui>(writer->getNodeGui()), false);
        window->renderSelectedNode();
        EXPECT_EQ(boxes.take(), "Every selected writer is disabled. Enable a writer to render it.");
        // Beside one that renders already (its parameters frozen, as while it renders), the disabled writer is no
        // reason to say that every selected writer is disabled: one renders.
        const NodePtr rendering = create(instance, kPluginIdWrite);
        ASSERT_TRUE(rendering);
        rendering->getEffectInstance()->setKnobsFrozen(true);
        boxes.take();
        window->getNodeGraph()->selectNode(std::dynamic_pointer_cast<NodeGui>(rendering->getNodeGui()), true);
        ASSERT_EQ(window->getNodeGraph()->getSelectedNodes().size(), 2u);
        window->renderSelectedNode();
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.take().toStdString();
        rendering->getEffectInstance()->setKnobsFrozen(false);

        // One that an expression turns off at the time line's frame alone is on at other frames of its range: both
        // commands hand it to the render queue, Render All Writers also beside a writer that renders already.
        const int here = static_cast<int>(writer->getEffectInstance()->getCurrentTime());
        writer->getDisabledKnob()->setExpression(0, "frame == " + std::to_string(here), false, false);
        ASSERT_TRUE(writer->isNodeDisabled());
        const auto* offHere = dynamic_cast<OutputEffectInstance*>(writer->getEffectInstance().get());
        window->getNodeGraph()->selectNode(std::dynamic_pointer_cast<NodeGui>(writer->getNodeGui()), false);
        rendering->getEffectInstance()->setKnobsFrozen(true);
        for (const auto& [what, command] : {std::make_pair("all", &Gui::renderAllWriters),
                                            std::make_pair("selected", &Gui::renderSelectedNode)}) {
            SCOPED_TRACE(what);
            boxes.texts.clear();
            (window->*command)();
            EXPECT_TRUE(instance->isRenderWaitingOrRunning(offHere)) << boxes.texts.join('\n').toStdString();
            EXPECT_TRUE(app.waitFor([&] { return !instance->isRenderWaitingOrRunning(offHere); }, 30000));
        }
        rendering->getEffectInstance()->setKnobsFrozen(false);
        writer->getDisabledKnob()->clearExpression(0, true);

        // The panel, a spin box and a pane's tab bar take the style sheet's colours, and follow a changed preference.
        QWidget* bin = window->getPropertiesBin();
        auto* spinBox = bin->findChild<QSpinBox*>();
        ASSERT_TRUE(spinBox);
        const auto colourAt = [](QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); };
        TabWidget* pane = window->getNodeGraph()->getParentPane();
        ASSERT_TRUE(pane);
        const QPoint emptyTabBarPoint(pane->width() - 80, 4);
        const QColor binBefore = colourAt(bin, QPoint(bin->width() - 4, bin->height() - 4));
        const QColor spinBefore = colourAt(spinBox, QPoint(3, spinBox->height() / 2));
        const QColor tabsBefore = colourAt(pane, emptyTabBarPoint);
        app.save(bin->grab().toImage(), "mainwindow_colours_before");
        std::string error, output;
        ASSERT_TRUE(Python::interpretPythonScript(
            "import OmbrixEngine\np = OmbrixEngine.ombrix.getSettings().getParam('base')\n"
            "p.setValue(0.5, 0)\np.setValue(0.1, 1)\np.setValue(0.1, 2)\n"
            "q = OmbrixEngine.ombrix.getSettings().getParam('raised')\n"
            "q.setValue(0.1, 0)\nq.setValue(0.5, 1)\nq.setValue(0.1, 2)\n"
            "r = OmbrixEngine.ombrix.getSettings().getParam('sunken')\n"
            "r.setValue(0.1, 0)\nr.setValue(0.1, 1)\nr.setValue(0.5, 2)\n",
            &error, &output))
            << error;
        app.waitFor([&] {
            return colourAt(bin, QPoint(bin->width() - 4, bin->height() - 4)) == QColor(128, 26, 26) &&
                   colourAt(spinBox, QPoint(3, spinBox->height() / 2)) == QColor(26, 128, 26) &&
                   colourAt(pane, emptyTabBarPoint) == QColor(26, 26, 128);
        });
        const QColor binAfter = colourAt(bin, QPoint(bin->width() - 4, bin->height() - 4));
        const QColor spinAfter = colourAt(spinBox, QPoint(3, spinBox->height() / 2));
        const QColor tabsAfter = colourAt(pane, emptyTabBarPoint);
        app.save(bin->grab().toImage(), "mainwindow_colours_after");
        app.save(window->grab().toImage(), "mainwindow_colours_window");
        EXPECT_NE(binBefore, binAfter);
        EXPECT_NE(spinBefore, spinAfter);
        EXPECT_NE(tabsBefore, tabsAfter);
        EXPECT_EQ(binAfter, QColor(128, 26, 26)) << binAfter.name().toStdString() << " the bin takes the base colour";
        EXPECT_EQ(spinAfter, QColor(26, 128, 26)) << spinAfter.name().toStdString() << " a spin box the raised one";
        EXPECT_EQ(tabsAfter, QColor(26, 26, 128)) << tabsAfter.name().toStdString() << " a pane's tab bar the sunken one";

        // A style sheet file of the user's that cannot be read is reported, once for all windows, and the sheet in
        // use stays.
        ASSERT_TRUE(window->createNewProject());
        ASSERT_EQ(app.windows().size(), 2u);
        const QString sheet = qApp->styleSheet();
        const std::string missing = program.home().file("gone.qss");
        boxes.take();
        ASSERT_TRUE(Python::interpretPythonScript("import OmbrixEngine\n"
                                                  "OmbrixEngine.ombrix.getSettings().getParam('stylesheetFile')"
                                                  ".setValue('" + missing + "')\n",
                                                  &error, &output))
            << error;
        app.settle();
        EXPECT_EQ(boxes.texts.size(), 1) << boxes.texts.join('\n').toStdString();
        EXPECT_EQ(boxes.take().toStdString(), "Failure to load stylesheet file " + missing);
        EXPECT_EQ(qApp->styleSheet(), sheet);
        EXPECT_EQ(colourAt(bin, QPoint(bin->width() - 4, bin->height() - 4)), binAfter);
    });
    EXPECT_EQ(status, 0);
}

/// A pane's tab bar tells which pane has the click focus and which the pointer is over, by the colour of its tab texts:
/// the selection colour for the click focus, the pale orange for the pointer, the plain text colour otherwise.
TEST(MainWindowProgram, APanesTabTextsShowWhetherItHasTheFocusOrThePointer) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        TabWidget* pane = window->getNodeGraph()->getParentPane();
        ASSERT_TRUE(pane);
        TabBar* bar = pane->getTabBar();
        // Off the window, so that no tab shows the colour of a hovered one and no panel reports the pointer.
        QCursor::setPos(window->mapToGlobal(QPoint(window->width() + 20, window->height() + 20)));
        app.settle();
        // Pixels of a tab's text in a colour near `colour` (anti-aliased text reaches it in its cores only); the tab's
        // close button is no text.
        const auto textPixels = [&](const QColor& colour) {
            const QImage image = bar->grab().toImage();
            int count = 0;
            for (int i = 0; i < bar->count(); ++i) {
                const QRect tab = bar->tabRect(i);
                QRect button;
                for (const auto side : {QTabBar::LeftSide, QTabBar::RightSide}) {
                    if (QWidget* closing = bar->tabButton(i, side)) button |= closing->geometry();
                }
                for (int y = tab.top(); y <= tab.bottom(); ++y) {
                    for (int x = tab.left(); x <= tab.right(); ++x) {
                        if (button.contains(x, y)) continue;
                        const QColor c = image.pixelColor(x, y);
                        count += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                                     std::abs(c.blue() - colour.blue()) < 40;
                    }
                }
            }
            return count;
        };
        const QColor selection(242, 138, 0), pointer(255, 191, 120), text(199, 199, 199);
        const struct {
            bool clickFocus, mouseOver;
            QColor shown;
            const char* what;
        } cases[] = {{true, false, selection, "click focus"},
                     {true, true, selection, "click focus under the pointer"},
                     {false, true, pointer, "pointer"},
                     {false, false, text, "neither"}};
        for (const auto& c : cases) {
            bar->setClickFocus(c.clickFocus);
            bar->setMouseOverFocus(c.mouseOver);
            app.settle();
            EXPECT_GT(textPixels(c.shown), 10) << c.what;
            for (const QColor& other : {selection, pointer, text}) {
                if (other != c.shown) EXPECT_EQ(textPixels(other), 0) << c.what << ": " << other.name().toStdString();
            }
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, ClosingAViewerTabRemovesItsNodeAndUndoBringsBothBack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        ASSERT_EQ(window->getViewersList().size(), 1u);
        ViewerTab* viewer = window->getViewersList().front();
        TabWidget* anchor = window->getAnchor();
        ASSERT_EQ(viewer->getParentPane(), anchor);
        const NodePtr node = viewer->getInternalNode()->getNode();
        const int index = anchor->getTabScriptNames().indexOf(viewer->getScriptName());
        ASSERT_GE(index, 0);
        instance->setLastViewerUsingTimeline(node);  // as its playback or its time line would
        ASSERT_EQ(instance->getLastViewerUsingTimeline(), viewer->getInternalNode());
        anchor->closeTab(index);
        EXPECT_FALSE(node->isActivated()) << "the viewer node went with its tab";
        EXPECT_EQ(instance->getLastViewerUsingTimeline(), nullptr) << "a viewer without its tab leads no playback";
        EXPECT_EQ(viewer->getParentPane(), nullptr);
        EXPECT_FALSE(anchor->getTabScriptNames().contains(viewer->getScriptName()));
        window->getNodeGraph()->getUndoStack()->undo();
        EXPECT_TRUE(node->isActivated());
        EXPECT_EQ(viewer->getParentPane(), anchor) << "the tab comes back into the anchor pane";
        EXPECT_TRUE(viewer->isVisible());
        window->getNodeGraph()->getUndoStack()->redo();
        EXPECT_EQ(viewer->getParentPane(), nullptr);
    });
    EXPECT_EQ(status, 0);
}

/// Closing a viewer's tab asks first when another node reads the viewer's parameters: kept, the viewer keeps its tab
/// where it stood, still the window's active viewer and its graph's, found by its name; let go, both go.
TEST(MainWindowProgram, AViewerTabWhoseNodeTheUserKeepsStaysWhereItWas) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        ASSERT_EQ(window->getViewersList().size(), 1u);
        ViewerTab* viewer = window->getViewersList().front();
        const NodePtr node = viewer->getInternalNode()->getNode();
        const NodePtr merge = create(instance, kPluginIdOfxMerge);
        ASSERT_TRUE(merge);
        std::string error, output;
        ASSERT_TRUE(Python::interpretPythonScript(
            "app1." + node->getScriptName() + ".createDoubleParam('level', 'Level')\n"
            "app1." + merge->getScriptName() + ".getParam('mix').setExpression('" + node->getScriptName() +
                ".level.get()', False)\n",
            &error, &output))
            << error;
        window->setActiveViewer(viewer);
        window->getNodeGraph()->setLastSelectedViewer(viewer);
        TabWidget* anchor = window->getAnchor();
        const std::string tabs = anchor->getTabScriptNames().join(' ').toStdString();
        const int index = anchor->getTabScriptNames().indexOf(viewer->getScriptName());
        ASSERT_GE(index, 0);

        boxes.replies.push_back(QMessageBox::No);
        EXPECT_FALSE(anchor->closeTab(index));
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts.front().contains("may break this link")) << boxes.texts.front().toStdString();
        EXPECT_TRUE(node->isActivated());
        EXPECT_EQ(anchor->getTabScriptNames().join(' ').toStdString(), tabs);
        EXPECT_EQ(viewer->getParentPane(), anchor);
        EXPECT_EQ(window->findExistingTab(viewer->getScriptName().toStdString()), viewer);
        EXPECT_EQ(window->getActiveViewer(), viewer);
        EXPECT_EQ(window->getNodeGraph()->getLastSelectedViewer(), viewer);

        boxes.replies.push_back(QMessageBox::Yes);
        EXPECT_TRUE(anchor->closeTab(anchor->getTabScriptNames().indexOf(viewer->getScriptName())));
        EXPECT_FALSE(node->isActivated());
        EXPECT_EQ(viewer->getParentPane(), nullptr);
        EXPECT_EQ(window->getActiveViewer(), nullptr);
    });
    EXPECT_EQ(status, 0);
}

/// Viewers deleted together come back as they stood, whatever order the undo brings their nodes back in: between the
/// same tabs, with the tab that was in front in front again, and those of a floating pane in one window again. A
/// viewer of a floating window comes back in that window.
TEST(MainWindowProgram, ViewersDeletedTogetherComeBackInTheirOrderAndTheirWindow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        TabWidget* anchor = window->getAnchor();
        const auto tabOf = [&](const NodePtr& node) {
            return window->getViewerTabForInstance(dynamic_cast<ViewerInstance*>(node->getEffectInstance().get()));
        };
        const auto deleteTogether = [&](const std::vector<NodePtr>& nodes) {
            graph->clearSelection();
            for (const NodePtr& node : nodes) graph->selectNode(std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()), true);
            graph->deleteSelection();
        };
        ASSERT_EQ(window->getViewersList().size(), 1u);
        const NodePtr first = window->getViewersList().front()->getInternalNode()->getNode();
        const NodePtr second = create(instance, kPluginIdViewer);
        const NodePtr third = create(instance, kPluginIdViewer);
        anchor->newHistogramHere();
        const auto tabsOf = [](TabWidget* pane) { return pane->getTabScriptNames().join(' ').toStdString(); };
        ASSERT_EQ(tabsOf(anchor), "Viewer1 Viewer2 Viewer3 histogram1");
        ASSERT_EQ(anchor->activeIndex(), 3);
        deleteTogether({first, second});
        ASSERT_EQ(tabsOf(anchor), "Viewer3 histogram1");
        for (int round = 0; round < 2; ++round) {
            graph->getUndoStack()->undo();
            EXPECT_EQ(tabsOf(anchor), "Viewer1 Viewer2 Viewer3 histogram1") << "round " << round;
            EXPECT_EQ(anchor->activeIndex(), 3) << "the histogram is in front again, round " << round;
            graph->getUndoStack()->redo();
        }
        graph->getUndoStack()->undo();

        // A pane floating alone with two viewers, both deleted: its window closes, and opens again once for both.
        TabWidget* floating = anchor->splitHorizontally(false);
        TabWidget::moveTab(tabOf(second), tabOf(second), floating);
        TabWidget::moveTab(tabOf(third), tabOf(third), floating);
        floating->floatPane();
        ASSERT_EQ(window->getFloatingWindows().size(), 1u);
        deleteTogether({second, third});
        ASSERT_TRUE(app.waitFor([&] { return window->getFloatingWindows().empty(); }));
        graph->getUndoStack()->undo();
        ASSERT_TRUE(app.waitFor([&] { return window->getFloatingWindows().size() == 1u; }));
        TabWidget* back = tabOf(second)->getParentPane();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back, tabOf(third)->getParentPane());
        EXPECT_EQ(tabsOf(back), "Viewer2 Viewer3");
        EXPECT_TRUE(back->isFloatingWindowChild());

        // A viewer alone in one half of a floating window: that half closes with it, the window stays with the other
        // half, and the undo brings the viewer back into that window.
        TabWidget* side = back->splitHorizontally(false);
        TabWidget::moveTab(tabOf(third), tabOf(third), side);
        const QPointer<TabWidget> closing(back);
        deleteTogether({second});
        ASSERT_TRUE(app.waitFor([&] { return closing.isNull(); })) << "the emptied half closes";
        ASSERT_EQ(window->getFloatingWindows().size(), 1u);
        graph->getUndoStack()->undo();
        ASSERT_NE(tabOf(second)->getParentPane(), nullptr);
        EXPECT_TRUE(tabOf(second)->getParentPane()->isFloatingWindowChild()) << "not in the main window's anchor";
        EXPECT_EQ(window->getFloatingWindows().size(), 1u);
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, AScriptsMenuCommandMakesItsMenusAndPrintsIntoTheScriptEditor) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        std::string error, output;
        ASSERT_TRUE(Python::interpretPythonScript("import OmbrixGui\n"
                                                  "def f():\n    print('denoised by ' + app.getAppID().__str__())\n"
                                                  "OmbrixGui.ombrix.addMenuCommand('Tools/Denoise/Fast', 'f')\n",
                                                  &error, &output))
            << error;
        QMenu* tools = menuNamed(window, "Tools");
        ASSERT_TRUE(tools);
        QMenu* denoise = nullptr;
        for (QAction* action : tools->actions()) {
            if (action->text() == "Denoise") denoise = action->menu();
        }
        ASSERT_TRUE(denoise);
        ASSERT_EQ(denoise->actions().size(), 1);
        QAction* fast = denoise->actions().front();
        EXPECT_EQ(fast->text(), "Fast");
        EXPECT_TRUE(fast->shortcut().isEmpty());
        fast->trigger();
        EXPECT_TRUE(app.waitFor([&] { return window->getScriptEditor()->getOutput().contains("denoised by 0"); }))
            << window->getScriptEditor()->getOutput().toStdString();
    });
    EXPECT_EQ(status, 0);
}

/// A project name typed in the open dialog that names no file is reported, not dropped without a word.
TEST(MainWindowProgram, OpeningANameThatIsNoFileSaysSo) {
    GuiApp program;
    QStringList said;
    program.whenModal = [&](QWidget* dialog) {
        if (auto* files = qobject_cast<SequenceFileDialog*>(dialog)) {
            // A name in the folder shown: above every folder a bare name names no place.
            files->setDirectory(QString::fromStdString(program.home().path()));
            files->selectionLineEdit()->setText("gone.oxp");
            QTest::mouseClick(files->acceptButton(), Qt::LeftButton);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) said << box->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        window->openProject();
        ASSERT_EQ(said.size(), 1);
        EXPECT_TRUE(said.front().contains("gone.oxp")) << said.front().toStdString();
        EXPECT_EQ(app.windows().size(), 1u);
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, AFolderIsNeitherOpenedNorListedAmongTheRecentFiles) {
    GuiApp program;
    QDir home(QString::fromStdString(program.home().path()));
    ASSERT_TRUE(home.mkpath("old.oxp") && home.mkpath("shots"));
    // A folder that an earlier run left in the list.
    program.settings["recentFileList"] = QStringList{home.filePath("old.oxp")};
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        create(app.firstInstance(), kPluginIdDot);
        ASSERT_TRUE(window->saveProjectAs(home.filePath("shot.oxp").toStdString()));
        EXPECT_EQ(recentEntries(window).join(", ").toStdString(), "shot.oxp");
        for (const char* folder : {"shots", "old.oxp"}) {
            EXPECT_FALSE(window->openProject(home.filePath(folder).toStdString())) << folder;
            EXPECT_EQ(recentEntries(window).join(", ").toStdString(), "shot.oxp") << folder;
        }
        EXPECT_EQ(app.windows().size(), 1u);
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, ANameWithoutAFolderIsSavedInTheWorkingDirectoryAndListedThere) {
    GuiApp program;
    QDir home(QString::fromStdString(program.home().path()));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        create(app.firstInstance(), kPluginIdDot);
        ASSERT_TRUE(window->saveProjectAs("bare"));
        EXPECT_TRUE(QFileInfo::exists(home.filePath("bare.oxp")));
        EXPECT_EQ(recentEntries(window).join(", ").toStdString(), "bare.oxp");
        const QStringList stored = QSettings("Velka", "Ombrix").value("recentFileList").toStringList();
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_EQ(stored.front().toStdString(), QFileInfo(home.filePath("bare.oxp")).absoluteFilePath().toStdString());
        EXPECT_EQ(QDir(window->getLastSaveProjectDirectory()), home);
    });
    QDir::setCurrent(before);
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, ARecentFileGoneSinceTheMenuWasMadeIsReportedAndLeavesTheProjectAsItWas) {
    GuiApp program;
    QDir home(QString::fromStdString(program.home().path()));
    {
        QFile file(home.filePath("gone.oxp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    program.settings["recentFileList"] = QStringList{home.filePath("gone.oxp")};
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const ProjectPtr project = app.firstInstance()->getProject();
        const NodesList before = project->getNodes();
        ASSERT_FALSE(before.empty());
        QAction* entry = nullptr;
        QAction* openRecent = nullptr;
        for (QAction* action : menuNamed(window, "File")->actions()) {
            if (action->text() != "Open Recent") continue;
            openRecent = action;
            for (QAction* recent : action->menu()->actions()) {
                if (recent->isVisible() && recent->text() == "gone.oxp") entry = recent;
            }
        }
        ASSERT_TRUE(entry);
        EXPECT_TRUE(openRecent->isEnabled());
        ASSERT_TRUE(QFile::remove(home.filePath("gone.oxp")));
        boxes.take();
        entry->trigger();
        const QString said = boxes.take();
        EXPECT_TRUE(said.contains("gone.oxp") && said.contains("does not exist")) << said.toStdString();
        EXPECT_EQ(project->getNodes(), before) << "the window's project is not reset for a file that is not there";
        EXPECT_TRUE(recentEntries(window).isEmpty()) << "and the menu no longer lists the file";
        EXPECT_FALSE(openRecent->isEnabled()) << "an empty list leaves nothing to open";
        EXPECT_EQ(app.windows().size(), 1u);
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, ARecentFileWithAnAmpersandInItsNameShowsItsWholeName) {
    GuiApp program;
    QDir home(QString::fromStdString(program.home().path()));
    for (const char* name : {"R&D.oxp", "A&&B.oxp"}) {
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    program.settings["recentFileList"] = QStringList{home.filePath("R&D.oxp"), home.filePath("A&&B.oxp")};
    const int status = program.run({}, [&](GuiApp& app) {
        EXPECT_EQ(recentEntries(app.firstInstance()->getGui()).join(", ").toStdString(), "R&D.oxp, A&&B.oxp");
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, AProjectReachedThroughALinkedFolderIsOneRecentFile) {
    GuiApp program;
    QDir home(QString::fromStdString(program.home().path()));
    ASSERT_TRUE(home.mkpath("real"));
    ASSERT_TRUE(home.mkpath("other"));
    ASSERT_TRUE(QFile::link(home.filePath("real"), home.filePath("linked")));
    for (const char* name : {"real/shot.oxp", "other/shot.oxp"}) {
        QFile file(home.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    program.settings["recentFileList"] =
        QStringList{home.filePath("linked/shot.oxp"), home.filePath("other/shot.oxp"), home.filePath("real/shot.oxp")};
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        EXPECT_EQ(recentEntries(window).join(", ").toStdString(), "shot.oxp - real, shot.oxp - other");
        // The entry kept is the most recent, as it was stored.
        for (QAction* action : menuNamed(window, "File")->actions()) {
            if (action->text() != "Open Recent") continue;
            EXPECT_EQ(action->menu()->actions().front()->data().toString(), home.filePath("linked/shot.oxp"));
        }
    });
    EXPECT_EQ(status, 0);
}

/// The recent files are listed as they are when the File menu opens: a project on a drive mounted after start-up
/// appears, one deleted since goes, without waiting for the next save or opening to rebuild the list.
TEST(MainWindowProgram, TheRecentFilesFollowTheFilesOnDiskWhenTheFileMenuOpens) {
    GuiApp program;
    QDir home(QString::fromStdString(program.home().path()));
    {
        QFile file(home.filePath("here.oxp"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    program.settings["recentFileList"] = QStringList{home.filePath("later.oxp"), home.filePath("here.oxp")};
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        QMenu* file = menuNamed(window, "File");
        ASSERT_TRUE(file);
        EXPECT_EQ(recentEntries(window).join(", ").toStdString(), "here.oxp");
        {
            QFile later(home.filePath("later.oxp"));
            ASSERT_TRUE(later.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::remove(home.filePath("here.oxp")));
        Q_EMIT file->aboutToShow();
        EXPECT_EQ(recentEntries(window).join(", ").toStdString(), "later.oxp");
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, PanesPanelsAndDialogsTranslateTheirTextsInTheirOwnContexts) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const ContextMarks marks({"ViewerTab", "DockablePanel", "AboutWindow", "PreferencesPanel", "RenderStatsDialog",
                                  "AddFormatDialog", "FindNodeDialog", "NodeCreationDialog", "Histogram",
                                  "ExportGroupTemplateDialog", "CurveEditor", "ProgressPanel", "ScriptEditor",
                                  "SequenceFileDialog", "ManageUserParamsDialog", "PickKnobDialog", "LogWindow"});
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        create(instance, kPluginIdViewer);
        ASSERT_FALSE(window->getViewersList().empty());
        const NodePtr roto = create(instance, kPluginIdRoto);
        const auto item = std::dynamic_pointer_cast<NodeGui>(roto->getNodeGui());
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        ASSERT_TRUE(item->getSettingsPanel());
        AboutWindow about(window);
        PreferencesPanel preferences(window);
        preferences.createGui();
        RenderStatsDialog stats(window);
        AddFormatDialog format(instance->getProject().get(), window);
        FindNodeDialog find(window->getNodeGraph(), window);
        NodeCreationDialog creation(QString(), window);
        Histogram histogram(window);
        ExportGroupTemplateDialog exportGroup(instance->getProject().get(), window, window);
        CurveEditor curves(window, instance->getTimeLine(), window);
        ProgressPanel progress(window);
        ScriptEditor script(window);
        SequenceFileDialog files(window, {}, true, SequenceFileDialog::eFileDialogModeOpen, std::string(), window,
                                 false);
        ManageUserParamsDialog userParams(item->getSettingsPanel(), window);
        PickKnobDialog pick(item->getSettingsPanel(), window);
        LogWindow log(window);

        const struct {
            QWidget* widget;
            const char* context;
        } rooms[] = {{window->getViewersList().back(), "ViewerTab"},
                     {item->getSettingsPanel(), "DockablePanel"},
                     {&about, "AboutWindow"},
                     {&preferences, "PreferencesPanel"},
                     {&stats, "RenderStatsDialog"},
                     {&format, "AddFormatDialog"},
                     {&find, "FindNodeDialog"},
                     {&creation, "NodeCreationDialog"},
                     {&histogram, "Histogram"},
                     {&exportGroup, "ExportGroupTemplateDialog"},
                     {&curves, "CurveEditor"},
                     {&progress, "ProgressPanel"},
                     {&script, "ScriptEditor"},
                     {&files, "SequenceFileDialog"},
                     {&userParams, "ManageUserParamsDialog"},
                     {&pick, "PickKnobDialog"},
                     {&log, "LogWindow"}};
        for (const auto& room : rooms) {
            bool own = false;
            for (const QString& text : shownTexts(room.widget)) {
                EXPECT_FALSE(text.contains("<Ombrix::") || text.contains("&lt;Ombrix::"))
                    << room.context << ": " << text.toStdString();
                own = own || text.contains(QStringLiteral("<%1:").arg(room.context)) ||
                      text.contains(QStringLiteral("&lt;%1:").arg(room.context));
            }
            EXPECT_TRUE(own) << room.context;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, TheAboutWindowListsThisBuildsLibraries) {
    GuiApp program;
    // The about window stays until the timer below has looked at it; any other window is answered as usual.
    program.whenModal = [](QWidget* dialog) {
        if (!qobject_cast<AboutWindow*>(dialog)) QTest::keyClick(dialog, Qt::Key_Escape);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        AboutWindow* about = window->getAboutWindow();
        QTabWidget* tabs = about->getTabWidget();
        ASSERT_EQ(tabs->count(), 6);
        // Its links are drawn in the palette's link colour, the selection colour of the preferences: readable on the
        // dark page, where black ones were not. The palette takes the other interface colours too.
        const QPalette palette = QApplication::palette();
        EXPECT_EQ(palette.color(QPalette::Link), QColor(242, 138, 0));
        EXPECT_EQ(palette.color(QPalette::LinkVisited), QColor(242, 138, 0));
        EXPECT_EQ(palette.color(QPalette::Window), QColor(31, 31, 31));
        EXPECT_EQ(palette.color(QPalette::Text), QColor(199, 199, 199));
        int links = 0;
        const QTextDocument* aboutPage = qobject_cast<QTextBrowser*>(tabs->widget(0))->document();
        for (QTextBlock block = aboutPage->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (!format.isAnchor()) continue;
                ++links;
                EXPECT_EQ(format.foreground().color(), QColor(242, 138, 0)) << it.fragment().text().toStdString();
            }
        }
        EXPECT_GE(links, 3) << "the website, the branch and the revision";
        const QString libraries = qobject_cast<QTextBrowser*>(tabs->widget(2))->toPlainText();
        for (const QString& library : QStringList{"Python 3.", QString("Qt ") + QT_VERSION_STR, "Boost 1.", "Cairo 1.",
                                                  "md4c 0.", "Ceres ", "Eigen 3."}) {
            EXPECT_TRUE(libraries.contains(library)) << library.toStdString() << " in " << libraries.toStdString();
        }
        // The renderers that the program found are listed, also once its viewers have drawn with the window system's
        // OpenGL.
        const std::vector<OpenGLRendererInfo>& renderers = appPTR->getOpenGLRenderers();
        ASSERT_FALSE(renderers.empty()) << "the test machine has a software renderer";
        EXPECT_TRUE(libraries.contains("OpenGL renderers:")) << libraries.toStdString();
        EXPECT_TRUE(libraries.contains(QString::fromStdString(renderers.front().rendererString + " from " +
                                                              renderers.front().vendorString)))
            << libraries.toStdString();
        // The About tab names the plug-in bundles that this build delivers, each built at the program's revision.
        const QString aboutText = qobject_cast<QTextBrowser*>(tabs->widget(0))->toPlainText();
        const QStringList bundles =
            QDir(OMBRIX_BINARY_DIR "/Plugins/OFX/Ombrix").entryList({"*.ofx.bundle"}, QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_FALSE(bundles.isEmpty());
        EXPECT_EQ(aboutText.count("The bundled "), bundles.size()) << aboutText.toStdString();
        for (QString bundle : bundles) {
            bundle.chop(QString(".ofx.bundle").size());
            const QString line = QString("The bundled %1 plugins were compiled from version %2.")
                                     .arg(bundle, QString::fromLatin1(getGitCommit()).left(7));
            EXPECT_TRUE(aboutText.contains(line)) << line.toStdString() << " in " << aboutText.toStdString();
        }
        tabs->setCurrentIndex(2);
        bool shown = false;
        QTimer::singleShot(300, about, [&] {
            shown = about->isVisible();
            app.save(about->grab().toImage(), "mainwindow_about");
            about->accept();
        });
        window->showAbout();
        EXPECT_TRUE(shown) << "the window's loop ran until the window was accepted";
        EXPECT_EQ(about->result(), QDialog::Accepted);
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, TheGroupExportWritesAScriptThatLoadsAgainAsANode) {
    const std::string id = "org.test.pyplugs.MyPlugin";
    GuiApp program;
    const QString folder = QString::fromStdString(program.home().path()) + "/pyplugs";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString script = folder + "/My_Plugin.py";
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const NodePtr groupNode = create(instance, kPluginIdGroup);
        ASSERT_TRUE(groupNode);
        const auto group = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
        ASSERT_TRUE(group);
        create(instance, kPluginIdDot, group);

        const auto fill = [&](ExportGroupTemplateDialog& dialog) {
            dialog.show();
            dialog.labelField()->setText("My Plugin");
            dialog.idField()->setText(QString::fromStdString(id));
            dialog.groupingField()->setText("Other/Tests");
            dialog.directoryField()->setText(folder + "/");
        };
        {
            // Not in the search path yet: the directory is added.
            ExportGroupTemplateDialog dialog(group.get(), window, window);
            fill(dialog);
            // The version is the program's own number field, which starts at the group's version and takes what
            // is typed; the directory button shows its icon at the small size of the program's file buttons.
            auto* version = dialog.findChild<SpinBox*>();
            ASSERT_TRUE(version);
            EXPECT_EQ(version->value(), groupNode->getMajorVersion());
            version->setFocus();
            version->selectAll();
            QTest::keyClicks(version, "3");
            QTest::keyClick(version, Qt::Key_Return);
            auto* browse = dialog.findChild<Button*>();
            ASSERT_TRUE(browse);
            EXPECT_FALSE(browse->icon().isNull());
            EXPECT_EQ(browse->iconSize(), QSize(18, 18));
            GuiApp::save(dialog.grab().toImage(), "group_export");
            boxes.take();
            boxes.replies = {QMessageBox::Yes};
            dialog.onOkClicked();
            const QString question = boxes.take();
            EXPECT_TRUE(question.contains("is not in the group plug-in search path")) << question.toStdString();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            ASSERT_TRUE(QFileInfo::exists(script)) << "My Plugin is written as My_Plugin.py";
            QFile written(script);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(written.readAll());
            EXPECT_TRUE(text.contains(QRegularExpression("def getVersion\\(\\):\\s*return 3\\n"))) << text.toStdString();
        }
        {
            // Each refusal names its field, keeps the dialog open and writes nothing.
            QFile::remove(script);
            const QString blocked = folder + "/Blocked_Plugin.py";
            ASSERT_TRUE(QDir().mkpath(blocked)) << "a folder where the script would go cannot be opened as a file";
            const struct {
                const char* label;
                const char* id;
                QString directory;
                const char* error;
            } refusals[] = {
                {"My Plugin", "org.test.x", "", "You must specify a directory to save the script"},
                {"My Plugin", "org.test.x", folder + "/missing", "You must specify a directory to save the script"},
                {"", "org.test.x", folder, "You must specify a label to name the script"},
                {"My Plugin", "", folder, "You must specify a unique ID to identify the script"},
                {"Blocked Plugin", "org.test.x", folder, "Cannot open "},
            };
            for (const auto& refusal : refusals) {
                ExportGroupTemplateDialog dialog(group.get(), window, window);
                dialog.show();
                dialog.labelField()->setText(refusal.label);
                dialog.idField()->setText(refusal.id);
                dialog.directoryField()->setText(refusal.directory);
                boxes.take();
                dialog.onOkClicked();
                const QString said = boxes.take();
                EXPECT_TRUE(said.startsWith(refusal.error)) << refusal.error << " / " << said.toStdString();
                EXPECT_TRUE(dialog.isVisible()) << refusal.error;
                EXPECT_NE(dialog.result(), QDialog::Accepted) << refusal.error;
            }
            EXPECT_FALSE(QFileInfo::exists(script));
        }
        {
            // A link in the directory by the script's name, to a file outside it or to none yet, is not written
            // through: the file it leads to stays as it was, or is not made.
            const QString outside = QString::fromStdString(program.home().path()) + "/outside.txt";
            QFile kept(outside);
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            kept.write("kept");
            kept.close();
            const QString nowhere = QString::fromStdString(program.home().path()) + "/nowhere.py";
            for (const QString& target : {outside, nowhere}) {
                ASSERT_TRUE(QFile::link(target, script));
                ExportGroupTemplateDialog dialog(group.get(), window, window);
                fill(dialog);
                boxes.take();
                boxes.replies = {QMessageBox::Yes, QMessageBox::Yes};
                dialog.onOkClicked();
                const QString said = boxes.take();
                EXPECT_TRUE(said.contains("which lies outside the directory")) << said.toStdString();
                EXPECT_NE(dialog.result(), QDialog::Accepted);
                EXPECT_TRUE(QFileInfo(script).isSymLink());
                ASSERT_TRUE(QFile::remove(script));
            }
            // Nor one put there while the overwrite question waits for its answer.
            {
                QFile existing(script);
                ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
                existing.close();
                const auto answer = program.whenModal;
                program.whenModal = [&](QWidget* box) {
                    QFile::remove(script);
                    QFile::link(outside, script);
                    answer(box);
                };
                ExportGroupTemplateDialog dialog(group.get(), window, window);
                fill(dialog);
                boxes.take();
                boxes.replies = {QMessageBox::Yes, QMessageBox::Yes};
                dialog.onOkClicked();
                program.whenModal = answer;
                const QString said = boxes.take();
                EXPECT_TRUE(said.contains("which lies outside the directory")) << said.toStdString();
                EXPECT_NE(dialog.result(), QDialog::Accepted);
                EXPECT_TRUE(QFileInfo(script).isSymLink());
                ASSERT_TRUE(QFile::remove(script));
            }
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), QByteArray("kept"));
            EXPECT_FALSE(QFileInfo::exists(nowhere));
        }
        {
            // A file whose name differs only in case is another file, which the export leaves alone: no question.
            const QString other = folder + "/my_plugin.py";
            QFile file(other);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
            file.close();
            ExportGroupTemplateDialog dialog(group.get(), window, window);
            fill(dialog);
            boxes.take();
            dialog.onOkClicked();
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("\n").toStdString();
            boxes.take();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_GT(QFileInfo(script).size(), 0);
            EXPECT_EQ(QFileInfo(other).size(), 1);
            QFile::remove(other);
        }
        QFile existing(script);
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.close();
        // A question closed without an answer (NoButton) keeps the existing plug-in as No does.
        for (const QMessageBox::StandardButton reply : {QMessageBox::No, QMessageBox::NoButton, QMessageBox::Yes}) {
            ExportGroupTemplateDialog dialog(group.get(), window, window);
            fill(dialog);
            // The directory is in the search path now: the only question is the one about the existing file.
            boxes.replies = {reply};
            boxes.dismiss = reply == QMessageBox::NoButton ? 1 : 0;
            dialog.onOkClicked();
            const QStringList questions = boxes.texts;
            boxes.take();
            ASSERT_EQ(questions.size(), 1) << questions.join("\n").toStdString();
            const QString question = questions.front();
            EXPECT_TRUE(question.contains("A group plug-in with the name \"My_Plugin\" already exists"))
                << question.toStdString();
            if (reply != QMessageBox::Yes) {
                EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
                EXPECT_NE(dialog.result(), QDialog::Accepted);
                EXPECT_EQ(QFileInfo(script).size(), 0) << "and writes nothing";
            } else {
                EXPECT_EQ(dialog.result(), QDialog::Accepted);
                EXPECT_GT(QFileInfo(script).size(), 0);
            }
        }
        {
            // A script takes the group out of the project while a question of its export waits for its answer: the
            // export says that it is gone and writes nothing.
            const NodePtr otherNode = create(instance, kPluginIdGroup);
            const auto other = std::dynamic_pointer_cast<NodeGroup>(otherNode ? otherNode->getEffectInstance() : nullptr);
            ASSERT_TRUE(other);
            const auto answer = program.whenModal;
            program.whenModal = [&](QWidget* box) {
                std::string error, output;
                if (otherNode->isActivated()) {
                    EXPECT_TRUE(Python::interpretPythonScript(
                        instance->getAppIDString() + "." + otherNode->getScriptName() + ".destroy()\n", &error, &output))
                        << error;
                }
                answer(box);
            };
            ExportGroupTemplateDialog dialog(other.get(), window, window);
            fill(dialog);
            dialog.labelField()->setText("Gone Meanwhile");
            dialog.directoryField()->setText(folder + "/elsewhere");
            ASSERT_TRUE(QDir().mkpath(folder + "/elsewhere"));
            boxes.take();
            boxes.replies = {QMessageBox::No, QMessageBox::No};
            dialog.onOkClicked();
            program.whenModal = answer;
            ASSERT_FALSE(otherNode->isActivated()) << "a question was asked";
            const QString said = boxes.take();
            EXPECT_TRUE(said.contains("no longer in the project")) << said.toStdString();
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(QFileInfo::exists(folder + "/elsewhere/Gone_Meanwhile.py"));
        }
        {
            // A file put where the script goes while the search path question waits is not replaced unasked.
            const QString came = folder + "/meanwhile/Came_Meanwhile.py";
            ASSERT_TRUE(QDir().mkpath(folder + "/meanwhile"));
            const auto answer = program.whenModal;
            program.whenModal = [&](QWidget* box) {
                if (QFile file(came); !file.exists() && file.open(QIODevice::WriteOnly)) file.write("theirs");
                answer(box);
            };
            ExportGroupTemplateDialog dialog(group.get(), window, window);
            fill(dialog);
            dialog.labelField()->setText("Came Meanwhile");
            dialog.directoryField()->setText(folder + "/meanwhile");
            boxes.take();
            boxes.replies = {QMessageBox::No, QMessageBox::No};
            dialog.onOkClicked();
            program.whenModal = answer;
            const QString said = boxes.take();
            EXPECT_TRUE(said.contains("already exists")) << said.toStdString();
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            QFile theirs(came);
            ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
            EXPECT_EQ(theirs.readAll(), QByteArray("theirs"));
        }
        {
            // A script takes the group out of the project while its dialog is open: Ok says that it is gone and
            // writes nothing.
            ExportGroupTemplateDialog dialog(group.get(), window, window);
            fill(dialog);
            dialog.labelField()->setText("Gone");
            std::string error, output;
            ASSERT_TRUE(Python::interpretPythonScript(
                instance->getAppIDString() + "." + groupNode->getScriptName() + ".destroy()\n", &error, &output))
                << error;
            ASSERT_FALSE(groupNode->isActivated());
            boxes.take();
            boxes.replies = {QMessageBox::No};
            dialog.onOkClicked();
            const QString said = boxes.take();
            EXPECT_TRUE(said.contains("no longer in the project")) << said.toStdString();
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(QFileInfo::exists(folder + "/Gone.py"));
        }
    });
    EXPECT_EQ(status, 0);

    // The next start finds the plug-in on its path and makes a node of it.
    GuiApp again;
    qputenv("OMBRIX_PLUGIN_PATH", folder.toUtf8());
    const int second = again.run({}, [&](GuiApp& app) {
        ASSERT_NE(appPTR->getPluginBinary(QString::fromStdString(id), -1, -1, false), nullptr);
        const NodePtr node = create(app.firstInstance(), id);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->getPluginID(), id);

        // Made as the user makes it, with the viewer selected, the plug-in's node is placed once its script has
        // filled it, and then is the selection.
        const GuiAppInstancePtr first = app.firstInstance();
        NodeGraph* graph = first->getGui()->getNodeGraph();
        NodeGuiPtr viewer;
        for (const NodePtr& each : first->getProject()->getNodes())
            if (each->isEffectViewer()) viewer = std::dynamic_pointer_cast<NodeGui>(each->getNodeGui());
        ASSERT_TRUE(graph && viewer);
        graph->selectNode(viewer, false);
        CreateNodeArgs args(id, first->getProject());
        const NodePtr made = first->createNode(args);
        ASSERT_TRUE(made);
        const auto item = std::dynamic_pointer_cast<NodeGui>(made->getNodeGui());
        ASSERT_TRUE(item);
        EXPECT_EQ(graph->getSelectedNodes(), NodesGuiList{item});
    });
    qunsetenv("OMBRIX_PLUGIN_PATH");
    EXPECT_EQ(second, 0);
}

/// The whole project exported as a group has no version of its own: the field starts at the first version, the
/// least it takes, and the script says so, rather than a version 0 that the field refuses when it is typed.
TEST(MainWindowProgram, TheProjectExportedAsAGroupStartsAtTheFirstVersion) {
    GuiApp program;
    const QString folder = QString::fromStdString(program.home().path()) + "/projectplug";
    ASSERT_TRUE(QDir().mkpath(folder));
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        ASSERT_TRUE(create(instance, kPluginIdOutput));
        ExportGroupTemplateDialog dialog(instance->getProject().get(), window, window);
        dialog.show();
        auto* version = dialog.findChild<SpinBox*>();
        ASSERT_TRUE(version);
        EXPECT_EQ(version->getMinimum(), 1);
        EXPECT_EQ(version->value(), 1) << version->text().toStdString();
        dialog.labelField()->setText("Whole");
        dialog.idField()->setText("org.test.pyplugs.Whole");
        dialog.directoryField()->setText(folder);
        boxes.replies = {QMessageBox::No};
        dialog.onOkClicked();
        boxes.take();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        QFile written(folder + "/Whole.py");
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        EXPECT_TRUE(text.contains(QRegularExpression("def getVersion\\(\\):\\s*return 1\\n"))) << text.toStdString();
    });
    EXPECT_EQ(status, 0);
}

/// An empty field of the group export shows its example dimmer than typed text: "Color/Transform" in the grouping
/// field, or the description's example, must not read as something that the user gave and that the written script
/// would then lack. Restyled, as a field is when its state changes, the example stays dim.
TEST(MainWindowProgram, TheGroupExportShowsItsExamplesDimmerThanTypedText) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ExportGroupTemplateDialog dialog(app.firstInstance()->getProject().get(), window, window);
        dialog.labelField()->setText("Color/Transform");
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // The brightest grey inside the field's frame: that of its text on the dark field.
        const auto brightest = [](QWidget* field) {
            const QImage image = field->grab().toImage();
            int most = 0;
            for (int y = 3; y < image.height() - 3; ++y) {
                for (int x = 3; x < image.width() - 3; ++x) most = std::max(most, qGray(image.pixel(x, y)));
            }
            return most;
        };
        ASSERT_TRUE(dialog.groupingField()->text().isEmpty());
        const int typed = brightest(dialog.labelField());
        EXPECT_LT(brightest(dialog.groupingField()), typed - 30) << "typed text " << typed;
        auto* grouping = qobject_cast<LineEdit*>(dialog.groupingField());
        ASSERT_TRUE(grouping);
        grouping->setAnimation(1);
        grouping->setAnimation(0);
        EXPECT_LT(brightest(dialog.groupingField()), typed - 30) << "after a restyle";

        // The description shows its example once it has been left empty, dimmed too; what is typed there is not.
        PlaceHolderTextEdit* description = dialog.descriptionField();
        const auto focus = [&](QEvent::Type type) {
            QFocusEvent event(type, Qt::TabFocusReason);
            QApplication::sendEvent(description, &event);
        };
        focus(QEvent::FocusIn);
        focus(QEvent::FocusOut);
        ASSERT_FALSE(description->toPlainText().isEmpty()) << "the example is shown";
        EXPECT_TRUE(description->getText().isEmpty());
        EXPECT_LT(brightest(description), typed - 30) << "the description's example";
        focus(QEvent::FocusIn);
        QTest::keyClicks(description, "Sharpens");
        EXPECT_EQ(description->getText(), "Sharpens");
        EXPECT_GT(brightest(description), typed - 10) << "a typed description";
    });
    EXPECT_EQ(status, 0);
}

/// The histograms list the viewers by name: renaming a viewer node tells them, renaming any other node does not.
TEST(MainWindowProgram, RenamingAViewerNodeTellsTheViewerListsAndRenamingAnotherNodeDoesNot) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        int changes = 0;
        // Held by this scope: the window tells of its viewers again while it closes, after the counter is gone.
        const QObject counting;
        QObject::connect(window, &Gui::viewersChanged, &counting, [&] { ++changes; });
        const struct {
            const char* pluginID;
            int changes;
        } renames[] = {{kPluginIdViewer, 1}, {kPluginIdDot, 0}, {kPluginIdBackdrop, 0}};
        for (const auto& rename : renames) {
            const NodePtr node = create(instance, rename.pluginID);
            ASSERT_TRUE(node) << rename.pluginID;
            app.settle();
            changes = 0;
            node->setLabel(node->getLabel() + "Renamed");
            EXPECT_EQ(changes, rename.changes) << rename.pluginID;
        }
    });
    EXPECT_EQ(status, 0);
}

/// A panel floated in its own window while the project has unsaved changes shows them in its title, as the main
/// window does, and both show none once the project is saved.
TEST(MainWindowProgram, AFloatingPanelShowsTheUnsavedChangesAsTheMainWindowDoes) {
    GuiApp program;
    program.settings["autoSaveDelay"] = 0;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const NodePtr node = create(instance, kPluginIdBackdrop);
        const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_TRUE(item);
        ASSERT_TRUE(app.waitFor([&] { return window->isWindowModified(); })) << "the main window shows the edit";
        item->setVisibleSettingsPanel(true);
        QWidget* floating = item->getSettingsPanel()->floatPanel();
        ASSERT_TRUE(floating);
        EXPECT_TRUE(floating->isWindowModified());
        ASSERT_TRUE(window->saveProjectAs(QDir(QString::fromStdString(program.home().path())).filePath("shot").toStdString()));
        EXPECT_FALSE(window->isWindowModified());
        EXPECT_FALSE(floating->isWindowModified());
        EXPECT_TRUE(floating->windowFilePath().endsWith("shot.oxp")) << floating->windowFilePath().toStdString();
    });
    EXPECT_EQ(status, 0);
}

/// An edit to a project whose auto-save cannot be written, as in a folder the user may only read, still shows in the
/// title as unsaved.
TEST(MainWindowProgram, TheTitleShowsAnEditWhoseAutoSaveCouldNotBeWritten) {
    GuiApp program;
    program.settings["autoSaveDelay"] = 0;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        const QDir home(QString::fromStdString(program.home().path()));
        ASSERT_TRUE(window->saveProjectAs(home.filePath("shot.oxp").toStdString()));
        ASSERT_FALSE(window->isWindowModified());
        // A folder where the auto-save goes: no file can be written there, whoever runs the program.
        ASSERT_TRUE(home.mkpath("shot.oxp.autosave"));
        create(instance, kPluginIdDot);
        ASSERT_TRUE(app.waitFor([&] { return window->isWindowModified(); })) << "the title shows the edit";
        EXPECT_FALSE(instance->getProject()->isSaveUpToDate());
        EXPECT_FALSE(QFileInfo(home.filePath("shot.oxp.autosave")).isFile());
    });
    EXPECT_EQ(status, 0);
}

/// After a reset the project settings panel that stays open in the bin is one of its panels again: the bin's clear
/// button closes it, and it counts towards the limit of open panels.
TEST(MainWindowProgram, ThePanelThatStaysOpenAfterAResetIsStillOneOfTheBinsPanels) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        DockablePanel* settings = window->getProjectGui()->getPanel();
        ASSERT_TRUE(settings);
        const auto item = std::dynamic_pointer_cast<NodeGui>(create(instance, kPluginIdBackdrop)->getNodeGui());
        item->setVisibleSettingsPanel(true);
        boxes.replies = {QMessageBox::Discard};
        ASSERT_TRUE(instance->resetProject());
        app.settle();
        ASSERT_FALSE(settings->isClosed());
        EXPECT_EQ(window->getVisiblePanels(), std::list<DockablePanel*>{settings});
        window->clearAllVisiblePanels();
        EXPECT_TRUE(settings->isClosed()) << "the clear button closes it";
    });
    EXPECT_EQ(status, 0);
}

/// A reset keeps the stack that was active, and the Edit menu keeps its Undo and Redo: the next edit there can be
/// undone from the menu and with its keys.
TEST(MainWindowProgram, AfterAResetTheEditMenuStillOffersUndoAndRedoOfTheActiveStack) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        QUndoStack* graphStack = window->getNodeGraph()->getUndoStack();
        graphStack->setActive(true);
        create(instance, kPluginIdDot);
        boxes.replies = {QMessageBox::Discard};
        ASSERT_TRUE(instance->resetProject());
        app.settle();
        ASSERT_EQ(window->getUndoGroup()->activeStack(), graphStack);
        graphStack->setActive(true);
        QAction* undo = window->getCurrentUndoAction();
        QAction* redo = window->getCurrentRedoAction();
        ASSERT_TRUE(undo && redo);
        EXPECT_EQ(undo->parent(), graphStack);
        const QList<QAction*> edit = menuNamed(window, "Edit")->actions();
        EXPECT_EQ(edit.size(), 3) << "Preferences, Undo and Redo, each once";
        EXPECT_TRUE(edit.contains(undo) && edit.contains(redo));
    });
    EXPECT_EQ(status, 0);
}

/// The bin's box for the limit of open panels shows the preference, 0 (no limit) included, sets it and follows it.
TEST(MainWindowProgram, TheBinsPanelLimitBoxShowsAndSetsNoLimitAsZero) {
    GuiApp program;
    program.settings["maxPanels"] = 0;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        QSpinBox* limit = nullptr;
        for (QSpinBox* box : window->getPropertiesBin()->findChildren<QSpinBox*>()) {
            if (box->toolTip().contains("maximum of panels")) limit = box;
        }
        ASSERT_TRUE(limit);
        EXPECT_TRUE(Qt::mightBeRichText(limit->toolTip())) << "its long tip wraps";
        EXPECT_EQ(limit->value(), 0) << "no limit";
        EXPECT_GE(limit->width(), limit->minimumSizeHint().width()) << "its largest value, 100, shows whole";
        limit->setValue(4);
        EXPECT_EQ(appPTR->getCurrentSettings()->getMaxPanelsOpened(), 4);
        limit->setValue(0);
        EXPECT_EQ(appPTR->getCurrentSettings()->getMaxPanelsOpened(), 0);
        // Changed elsewhere (in the preferences, or in another window's box), the box follows, 0 included.
        window->onMaxVisibleDockablePanelChanged(7);
        EXPECT_EQ(limit->value(), 7);
        std::size_t open = window->getVisiblePanels().size();
        window->onMaxVisibleDockablePanelChanged(0);
        EXPECT_EQ(limit->value(), 0);
        EXPECT_EQ(window->getVisiblePanels().size(), open) << "no limit closes nothing";
        // A number typed into the box is taken whole: its first digit alone closes no panel.
        const auto item =
            std::dynamic_pointer_cast<NodeGui>(create(app.firstInstance(), kPluginIdBackdrop)->getNodeGui());
        item->setVisibleSettingsPanel(true);
        ASSERT_EQ(window->getVisiblePanels().size(), open + 1);
        ++open;
        limit->selectAll();
        QTest::keyClicks(limit, "12");
        EXPECT_EQ(window->getVisiblePanels().size(), open) << "while typing";
        QTest::keyClick(limit, Qt::Key_Return);
        EXPECT_EQ(appPTR->getCurrentSettings()->getMaxPanelsOpened(), 12);
        EXPECT_EQ(window->getVisiblePanels().size(), open);
    });
    EXPECT_EQ(status, 0);
}

/// The bin's buttons and the preference of open panels reach floating panels too: the clear button leaves them
/// open, the minimise toggle folds and unfolds them, and a lower limit closes the least recently shown panels,
/// floating or docked, down to the limit.
TEST(MainWindowProgram, TheBinsButtonsAndTheLimitTreatFloatingPanelsAsTheyShould) {
    GuiApp program;
    program.settings["maxPanels"] = 0;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        std::vector<DockablePanel*> panels;
        for (int i = 0; i < 3; ++i) {
            panels.push_back(showBackdropPanel(instance));
            ASSERT_TRUE(panels.back());
        }
        DockablePanel* floating = panels.front();
        ASSERT_TRUE(floating->floatPanel());
        app.settle();
        ASSERT_TRUE(floating->isFloating());

        window->minimizeMaximizeAllPanels(true);
        for (DockablePanel* panel : window->getVisiblePanels()) EXPECT_TRUE(panel->isMinimized());
        window->minimizeMaximizeAllPanels(false);
        for (DockablePanel* panel : window->getVisiblePanels()) EXPECT_FALSE(panel->isMinimized());

        window->clearAllVisiblePanels();
        EXPECT_EQ(window->getVisiblePanels(), std::list<DockablePanel*>{floating}) << "only the floating one stays";
        EXPECT_FALSE(floating->isClosed());
        EXPECT_TRUE(panels[1]->isClosed() && panels[2]->isClosed());

        for (DockablePanel* panel : {panels[1], panels[2]}) panel->setClosed(false);
        app.settle();
        ASSERT_EQ(window->getVisiblePanels().size(), 3u);
        window->onMaxVisibleDockablePanelChanged(1);
        EXPECT_EQ(window->getVisiblePanels().size(), 1u) << "the limit counts the floating panel too";
    });
    EXPECT_EQ(status, 0);
}

/// Floating a closed panel, as a layout that floats a node's panel does, opens it in a window of its own: at the
/// bin's limit it takes no place there and closes no docked panel.
TEST(MainWindowProgram, FloatingAClosedPanelAtTheLimitClosesNoDockedPanel) {
    GuiApp program;
    program.settings["maxPanels"] = 2;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        std::vector<DockablePanel*> panels;
        for (int i = 0; i < 3; ++i) {
            panels.push_back(showBackdropPanel(instance));
            ASSERT_TRUE(panels.back());
        }
        app.settle();
        ASSERT_TRUE(panels[0]->isClosed()) << "the third panel closed the least recently shown";
        ASSERT_FALSE(panels[1]->isClosed() || panels[2]->isClosed());
        ASSERT_TRUE(panels[0]->floatPanel());
        app.settle();
        EXPECT_TRUE(panels[0]->isFloating());
        EXPECT_FALSE(panels[0]->isClosed());
        EXPECT_FALSE(panels[1]->isClosed()) << "the floating panel takes no place in the bin";
        EXPECT_FALSE(panels[2]->isClosed());
        // Docked again, it takes its place like any panel shown: the least recently shown docked one closes.
        EXPECT_FALSE(panels[0]->floatPanel());
        app.settle();
        EXPECT_FALSE(panels[0]->isFloating() || panels[0]->isClosed());
        EXPECT_TRUE(panels[1]->isClosed() != panels[2]->isClosed()) << "one docked panel gives way";
    });
    EXPECT_EQ(status, 0);
}

/// Help > Documentation with no documentation source says so, in the window's own words and translation context.
TEST(MainWindowProgram, TheHelpDocumentationEntryWithoutASourceSaysSoInTheWindowsContext) {
    GuiApp program;
    program.settings["documentationSource"] = "None";
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const ContextMarks marks({"Gui"});
        QMenu* help = menuNamed(window, "Help");
        ASSERT_TRUE(help);
        boxes.take();
        help->actions().front()->trigger();
        EXPECT_EQ(boxes.take().toStdString(),
                  "<Gui:Missing documentation, please go to settings and select local or online documentation "
                  "source.>");
    });
    EXPECT_EQ(status, 0);
}

/// With the properties bin's tab closed, showing the project settings or a node's panel brings the bin back, into
/// the anchor pane, instead of filling a bin that no pane shows.
TEST(MainWindowProgram, APanelShownAfterThePropertiesTabWasClosedBringsTheBinBack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        PanelWidget* bin = window->findExistingTab("properties");
        ASSERT_TRUE(bin && bin->getParentPane());
        DockablePanel* settings = window->getProjectGui()->getPanel();
        const auto closeBin = [&] {
            TabWidget* pane = bin->getParentPane();
            ASSERT_TRUE(pane);
            pane->closeTab(pane->getTabScriptNames().indexOf("properties"));
            ASSERT_EQ(bin->getParentPane(), nullptr);
        };
        closeBin();
        window->setVisibleProjectSettingsPanel();  // "Show Project Settings..." with its panel still open
        EXPECT_EQ(bin->getParentPane(), window->getAnchor());
        EXPECT_TRUE(settings->isVisible());

        closeBin();
        const NodePtr grade = create(instance, kPluginIdOfxGrade);
        const auto item = std::dynamic_pointer_cast<NodeGui>(grade->getNodeGui());
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);  // as a double click on the node does
        EXPECT_EQ(bin->getParentPane(), window->getAnchor());
        ASSERT_TRUE(item->getSettingsPanel());
        EXPECT_TRUE(item->getSettingsPanel()->isVisible());
    });
    EXPECT_EQ(status, 0);
}

/// With the node graph's tab closed, a node made from the plug-in tool bar brings the graph back into the anchor
/// pane, where the new node shows, instead of making it in a graph that no pane shows.
TEST(MainWindowProgram, ANodeMadeAfterTheGraphTabWasClosedBringsTheGraphBack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_TRUE(graph && graph->getParentPane());
        TabWidget* pane = graph->getParentPane();
        pane->closeTab(pane->getTabScriptNames().indexOf("nodeGraph"));
        ASSERT_EQ(graph->getParentPane(), nullptr);
        EXPECT_FALSE(graph->isVisible());

        QAction* gradeAction = nullptr;
        for (ToolButton* button : window->findChildren<ToolButton*>())
            if (button->getID() == QLatin1String(kPluginIdOfxGrade)) gradeAction = button->getAction();
        ASSERT_TRUE(gradeAction);
        gradeAction->trigger();
        int grades = 0;
        for (const NodePtr& node : instance->getProject()->getNodes()) grades += node->getPluginID() == kPluginIdOfxGrade;
        EXPECT_EQ(grades, 1);
        EXPECT_EQ(graph->getParentPane(), window->getAnchor());
        EXPECT_TRUE(GuiApp::waitFor([&] { return graph->isVisible(); }, 2000)) << "the graph is the pane's shown tab";
    });
    EXPECT_EQ(status, 0);
}

/// Without a web browser to start, a help entry says so and names its address, instead of doing nothing at all.
TEST(MainWindowProgram, AHelpEntryThatNoBrowserCanShowSaysWhereItLeads) {
    GuiApp program;
    program.settings["documentationSource"] = "Online";
    Boxes boxes(program);
    // A handler without the slot that it names: the desktop's services answer that nothing opened the address.
    QObject noBrowser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &noBrowser, "missingSlot");
    const int status = program.run({}, [&](GuiApp& app) {
        QMenu* help = menuNamed(app.firstInstance()->getGui(), "Help");
        ASSERT_TRUE(help);
        for (QAction* entry : help->actions()) {
            boxes.take();
            entry->trigger();
            const QString said = boxes.take();
            EXPECT_TRUE(said.contains("No web browser could be started to show https://")) << said.toStdString();
        }
    });
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(status, 0);
}

/// Saving as the file that another window has open is refused: that window's next save would overwrite it.
/// A project reached through a linked folder is the same project: opening it so brings its window forward, and a
/// save as over it from another window is refused, as with the path it was opened by.
TEST(MainWindowProgram, AProjectOpenedThroughALinkedFolderIsTheOneAlreadyOpen) {
    GuiApp program;
    Boxes boxes(program);
    QDir home(QString::fromStdString(program.home().path()));
    ASSERT_TRUE(home.mkpath("real"));
    ASSERT_TRUE(QFile::link(home.filePath("real"), home.filePath("linked")));
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        create(first, kPluginIdDot);
        ASSERT_TRUE(first->getGui()->saveProjectAs(home.filePath("real/shot.oxp").toStdString()));
        const size_t windows = app.windows().size();
        const AppInstancePtr opened = first->getGui()->openProject(home.filePath("linked/shot.oxp").toStdString());
        EXPECT_EQ(opened.get(), first.get());
        EXPECT_EQ(app.windows().size(), windows) << "no second window on the same file";

        ASSERT_TRUE(first->getGui()->createNewProject());
        const GuiAppInstancePtr second = app.windows().back();
        create(second, kPluginIdBackdrop);
        boxes.take();
        EXPECT_FALSE(second->getGui()->saveProjectAs(home.filePath("linked/shot.oxp").toStdString()));
        EXPECT_TRUE(boxes.take().contains("is open in another window"));
    });
    EXPECT_EQ(status, 0);
}

TEST(MainWindowProgram, SavingAsTheFileThatAnotherWindowHasOpenIsRefused) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        const QString file = QDir(QString::fromStdString(program.home().path())).filePath("shot.oxp");
        create(first, kPluginIdDot);
        ASSERT_TRUE(first->getGui()->saveProjectAs(file.toStdString()));
        const QByteArray written = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        ASSERT_TRUE(first->getGui()->createNewProject());
        const GuiAppInstancePtr second = app.windows().back();
        ASSERT_NE(second, first);
        create(second, kPluginIdBackdrop);
        boxes.take();
        EXPECT_FALSE(second->getGui()->saveProjectAs(file.toStdString()));
        EXPECT_TRUE(boxes.take().startsWith("The project " + file + " is open in another window"));
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), written) << "the other window's file is untouched";
        EXPECT_TRUE(first->getGui()->saveProjectAs(file.toStdString())) << "its own window saves it again";
    });
    EXPECT_EQ(status, 0);
}

/// The bin's clear and minimise buttons show images, the minimise one the image of what it does next, and no text.
TEST(MainWindowProgram, TheBinsButtonsShowTheirImagesWithoutText) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        QPushButton* clear = nullptr;
        QPushButton* minimise = nullptr;
        for (QPushButton* button : window->getPropertiesBin()->findChildren<QPushButton*>()) {
            if (button->toolTip().contains("Clears all the panels")) clear = button;
            if (button->toolTip().contains("Minimize / Maximize all panels")) minimise = button;
        }
        ASSERT_TRUE(clear && minimise);
        for (QPushButton* button : {clear, minimise}) {
            EXPECT_TRUE(button->text().isEmpty()) << button->text().toStdString();
            EXPECT_FALSE(button->icon().isNull());
        }
        const QSize size = minimise->iconSize();
        EXPECT_NE(minimise->icon().pixmap(size, QIcon::Normal, QIcon::On).toImage(),
                  minimise->icon().pixmap(size, QIcon::Normal, QIcon::Off).toImage());
    });
    EXPECT_EQ(status, 0);
}

/// Of two project windows, the one the user works in is the program's top-level one, whose time line marks the frames
/// that the viewer cache takes: a click in its graph, a key in its viewer or the wheel over a graph in one of its
/// floating windows makes it so, though those widgets keep the input for themselves.
TEST(MainWindowProgram, TheWindowTheUserWorksInIsTheTopLevelOneAndItsTimeLineMarksTheCachedFrames) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        const auto second = std::dynamic_pointer_cast<GuiAppInstance>(app.manager().newAppInstance(CLArgs(), false));
        ASSERT_TRUE(second && second->getGui());
        const std::vector<Gui*> windows = {first->getGui(), second->getGui()};
        std::vector<ViewerTab*> viewers;
        for (Gui* window : windows) {
            ASSERT_FALSE(window->getViewersList().empty());
            viewers.push_back(window->getViewersList().front());
        }
        // The second window's graph floats in a window of its own.
        TabWidget* floated = windows[1]->getNodeGraph()->getParentPane();
        ASSERT_TRUE(floated);
        floated->floatPane();
        ASSERT_TRUE(app.waitFor([&] { return windows[1]->getNodeGraph()->isVisible(); }));
        const std::shared_ptr<CacheSignalEmitter> cache = appPTR->getOrActivateViewerCacheSignalEmitter();
        ASSERT_TRUE(cache);
        const auto marked = [](ViewerTab* viewer, SequenceTime frame) {
            const auto* line = viewer->findChild<TimeLineGui*>();
            if (!line) return false;
            for (const auto& [time, storage] : line->cachedFrames())
                if (time == frame) return true;
            return false;
        };
        struct Step {
            const char* what;
            size_t window;
            std::function<void()> act;
        };
        const Step steps[] = {
            {"a click in the first window's graph", 0,
             [&] { QTest::mouseClick(windows[0]->getNodeGraph()->viewport(), Qt::LeftButton); }},
            {"a key in the second window's viewer", 1,
             [&] { QTest::keyClick(viewers[1]->getViewer(), Qt::Key_Shift); }},
            {"a click in the first window's viewer", 0,
             [&] { QTest::mouseClick(viewers[0]->getViewer(), Qt::LeftButton); }},
            {"the wheel over the second window's floating graph", 1,
             [&] {
                 QWidget* viewport = windows[1]->getNodeGraph()->viewport();
                 const QPoint at = viewport->rect().center();
                 QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                                   Qt::NoModifier, Qt::NoScrollPhase, false);
                 QApplication::sendEvent(viewport, &wheel);
             }},
        };
        SequenceTime frame = 100;
        for (const Step& step : steps) {
            step.act();
            ASSERT_TRUE(app.manager().getTopLevelInstance());
            EXPECT_EQ(app.manager().getTopLevelInstance()->getAppID(), windows[step.window]->getApp()->getAppID())
                << step.what;
            Q_EMIT cache->addedEntry(++frame);
            EXPECT_TRUE(marked(viewers[step.window], frame)) << step.what;
            EXPECT_FALSE(marked(viewers[1 - step.window], frame)) << step.what;
        }
    });
    EXPECT_EQ(status, 0);
}

/// A tab's close button shows a mark that stands out from the dark tab bar, on the current tab and the others.
TEST(MainWindowProgram, TheCloseButtonOfEveryTabCanBeSeenOnTheTabBar) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        TabWidget* pane = window->getNodeGraph()->getParentPane();
        ASSERT_TRUE(pane);
        auto* bar = pane->findChild<QTabBar*>();
        ASSERT_TRUE(bar);
        ASSERT_GE(bar->count(), 2);
        double sunken[3];
        appPTR->getCurrentSettings()->getSunkenColor(&sunken[0], &sunken[1], &sunken[2]);
        const int barLightness = QColor::fromRgbF(sunken[0], sunken[1], sunken[2]).lightness();
        for (int i = 0; i < bar->count(); ++i) {
            QWidget* button = bar->tabButton(i, QTabBar::RightSide);
            if (!button) button = bar->tabButton(i, QTabBar::LeftSide);
            ASSERT_TRUE(button && button->isVisible()) << bar->tabText(i).toStdString();
            const QImage image = button->grab().toImage();
            int lightest = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) lightest = std::max(lightest, image.pixelColor(x, y).lightness());
            }
            app.save(image, "tab_close_button_" + QString::number(i));
            // The mark is as light as text is against the bar: far more than the bar's own shade.
            EXPECT_GT(lightest - barLightness, 100) << bar->tabText(i).toStdString() << ": " << lightest;
        }
    });
    EXPECT_EQ(status, 0);
}

/// The full-screen key works with several project windows open, on the window that has the focus, also from one of
/// its floating windows: each window's key is its own, where one key for the whole program would be ambiguous.
TEST(MainWindowProgram, TheFullScreenKeyWorksWithSeveralWindowsOnTheOneThatHasTheFocus) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* first = app.firstInstance()->getGui();
        ASSERT_TRUE(first->createNewProject());
        const GuiAppInstancePtr instance = app.windows().back();
        Gui* second = instance->getGui();
        ASSERT_NE(first, second);
        QApplication::setActiveWindow(second);
        app.settle();
        QTest::keyClick(second, Qt::Key_S, Qt::AltModifier);
        ASSERT_TRUE(app.waitFor([&] { return second->isFullScreen(); }));
        EXPECT_FALSE(first->isFullScreen());
        const auto item = std::dynamic_pointer_cast<NodeGui>(create(instance, kPluginIdBackdrop)->getNodeGui());
        item->setVisibleSettingsPanel(true);
        QWidget* floating = item->getSettingsPanel()->floatPanel();
        ASSERT_TRUE(floating);
        QApplication::setActiveWindow(floating);
        app.settle();
        QTest::keyClick(floating, Qt::Key_S, Qt::AltModifier);
        EXPECT_TRUE(app.waitFor([&] { return !second->isFullScreen(); })) << "from its floating window";
        EXPECT_FALSE(first->isFullScreen());
    });
    EXPECT_EQ(status, 0);
}

/// Pasting a clipboard whose text is empty, or blank, does nothing: there is no script to ask about.
TEST(MainWindowProgram, PastingAnEmptyOrBlankTextAsksNothing) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        for (const char* text : {"", "  \n\t "}) {
            QApplication::clipboard()->setText(text);
            app.settle();
            boxes.texts.clear();
            window->pasteFromClipboard(QCursor::pos());
            EXPECT_TRUE(boxes.texts.isEmpty()) << "[" << text << "] " << boxes.texts.join("|").toStdString();
        }
    });
    EXPECT_EQ(status, 0);
}

/// The script editor brought into view to show why a pasted script failed is the window's own doing: the project
/// has nothing more to save for it.
TEST(MainWindowProgram, TheScriptEditorBroughtUpByAFailedPasteLeavesNothingToSave) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        ScriptEditor* editor = window->getScriptEditor();
        ASSERT_EQ(editor->getParentPane(), nullptr) << "the default layout shows no script editor";
        ASSERT_TRUE(instance->getProject()->isSaveUpToDate());
        QApplication::clipboard()->setText("this is ( not python");
        app.settle();
        boxes.replies.push_back(QMessageBox::Yes);
        window->pasteFromClipboard(QCursor::pos());
        ASSERT_NE(editor->getParentPane(), nullptr) << "the error is shown";
        EXPECT_TRUE(app.waitFor([&] { return editor->getOutput().contains("SyntaxError"); }))
            << editor->getOutput().toStdString();
        app.settle();
        EXPECT_TRUE(instance->getProject()->isSaveUpToDate());
    });
    EXPECT_EQ(status, 0);
}

/// A pasted text too long for the question to show whole says so: the user is not asked to run lines never shown.
TEST(MainWindowProgram, PastingALongTextSaysHowMuchOfItTheQuestionDoesNotShow) {
    GuiApp program;
    Boxes boxes(program);
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const QString marker = QString::fromStdString(program.home().file("tail-ran"));
        const QString tail = "open(r'" + marker + "', 'w').close()\n";
        const QString text = "x = 1\n" + QString(2500, '#') + "\n" + tail;
        QApplication::clipboard()->setText(text);
        app.settle();
        boxes.texts.clear();
        window->pasteFromClipboard(QCursor::pos());
        const QString asked = boxes.take();
        EXPECT_FALSE(asked.contains(tail)) << "the tail is beyond what the box shows";
        EXPECT_TRUE(asked.contains(QString("and %1 more characters, not shown").arg(text.size() - 2000)))
            << asked.right(200).toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker)) << "refused, nothing ran";
    });
    EXPECT_EQ(status, 0);
}

/// A termination signal that comes while one of the window's modal dialogs or menus waits for the user (a file
/// dialog, the about window, the group export, a pane's menu) closes it and then the window, without pulling it out
/// from under the command that runs it.
TEST(MainWindowProgram, AQuitWhileADialogOfTheWindowWaitsClosesTheDialogThenTheWindow) {
    const std::vector<std::pair<const char*, std::function<void(Gui*)>>> commands = {
        {"open project", [](Gui* window) { window->openProject(); }},
        {"about", [](Gui* window) { window->showAbout(); }},
        {"export as group", [](Gui* window) { window->exportProjectAsGroup(); }},
        {"pane menu", [](Gui* window) { window->getNodeGraph()->getParentPane()->createMenu(); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        GuiApp program;
        QString seen;
        program.whenModal = [&](QWidget* dialog) {
            seen = dialog->metaObject()->className();
            program.manager().exitApp(false);
        };
        bool returned = false;
        const int status = program.run({}, [&](GuiApp& app) {
            const GuiAppInstancePtr instance = app.firstInstance();
            const ProjectPtr project = instance->getProject();
            create(instance, kPluginIdOutput);
            QPointer<Gui> window(instance->getGui());
            // A menu is no modal dialog: it is looked for.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (QWidget* menu = QApplication::activePopupWidget(); menu && seen.isEmpty()) {
                    seen = menu->metaObject()->className();
                    program.manager().exitApp(false);
                }
            });
            poll.start(50);
            command(window);
            returned = true;
            EXPECT_FALSE(seen.isEmpty()) << "the dialog was open";
            ASSERT_TRUE(app.waitFor([&] { return window.isNull(); })) << "the window goes once its dialog is closed";
            EXPECT_TRUE(project->getNodes().empty()) << "and so does its project";
        });
        EXPECT_TRUE(returned);
        EXPECT_EQ(status, 0);
    }
}

/// A window that a quit closes from inside its own dialog's loop goes only once every loop over that dialog has
/// returned, also that of another window's question, which waits on top of it: here a quit that asks to save comes
/// while the file dialog of the first window waits, and the second window, which has work in it, asks about it.
TEST(MainWindowProgram, AWindowClosedFromItsDialogWaitsForTheQuestionOfAnotherWindowOverIt) {
    GuiApp program;
    QPointer<Gui> first;
    bool stayedWhileAsked = false;
    program.whenModal = [&](QWidget* modal) {
        if (auto* question = qobject_cast<QMessageBox*>(modal)) {
            // The first window has nothing to save: it closes while the question waits.
            EXPECT_TRUE(GuiApp::waitFor([&] { return !first || first->isHidden(); }));
            stayedWhileAsked = !first.isNull();
            question->button(QMessageBox::Discard)->click();
        } else {
            QTimer::singleShot(0, modal, [&] { program.manager().exitApp(true); });
        }
    };
    bool returned = false;
    const int status = program.run({}, [&](GuiApp& app) {
        first = app.firstInstance()->getGui();
        const AppInstancePtr second = app.manager().newAppInstance(CLArgs(), false);
        ASSERT_TRUE(second);
        create(second, kPluginIdDot);
        first->openProject();
        returned = true;
        EXPECT_TRUE(app.waitFor([&] { return first.isNull(); })) << "the window goes once its dialog is closed";
    });
    EXPECT_TRUE(returned);
    EXPECT_TRUE(stayedWhileAsked) << "the window stays, hidden, while the question over its dialog waits";
    EXPECT_EQ(status, 0);
}

/// A quit that comes while a long operation lets events through to show its progress closes the window, and lets go of
/// the project, only once the operation has its frame back: the progress panel that let the quit in, and the
/// operation after it, still use the window and the nodes.
TEST(MainWindowProgram, AQuitWhileAnOperationShowsItsProgressClosesTheWindowOnceTheOperationReturns) {
    GuiApp program;
    bool returned = false;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const ProjectPtr project = instance->getProject();
        const NodePtr node = create(instance, kPluginIdDot);
        ASSERT_TRUE(node);
        const size_t nodeCount = project->getNodes().size();
        QPointer<Gui> window(instance->getGui());
        window->progressStart(node, "Working", "", true);
        QMetaObject::invokeMethod(qApp, [&] { app.manager().exitApp(false); }, Qt::QueuedConnection);
        // The window's instance goes on a later turn of the events than the quit itself: the operation goes on
        // reporting meanwhile, as a long one does, until it is told to stop.
        bool stopped = false;
        for (int step = 0; step < 100 && !stopped; ++step) {
            stopped = !instance->progressUpdate(node, step / 100.0);
            QThread::msleep(5);
        }
        EXPECT_EQ(app.manager().getNumInstances(), 0) << "the quit came during the updates";
        EXPECT_TRUE(stopped) << "the operation is cancelled by the quit: no one is left to see it";
        ASSERT_FALSE(window.isNull()) << "the window stays while the operation runs";
        EXPECT_TRUE(window->isHidden());
        EXPECT_EQ(project->getNodes().size(), nodeCount) << "the project stays while the operation runs";
        EXPECT_TRUE(node->isActivated());
        window->progressUpdate(node, 1);
        window->progressEnd(node);
        returned = true;
        EXPECT_TRUE(app.waitFor([&] { return window.isNull(); })) << "the window goes once the operation returned";
        EXPECT_TRUE(project->getNodes().empty()) << "and the project is closed";
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(status, 0);
}

/// The window hands the modifier keys to the first viewer pane. A deleted viewer's pane stays, hidden, while an undo
/// may bring it back: the keys go past it to the first viewer shown, and it does not become the active viewer, which
/// the histograms and scripts follow. Undone, the viewer takes them again.
TEST(MainWindowProgram, ModifierKeysGoPastTheHiddenPaneOfADeletedViewer) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        ASSERT_TRUE(create(instance, kPluginIdViewer));
        ASSERT_TRUE(app.waitFor([&] { return window->getViewersList().size() == 2; }));
        ViewerTab* first = window->getViewersList().front();
        ViewerTab* second = window->getViewersList().back();
        const NodePtr firstNode = first->getInternalNode()->getNode();
        const auto shift = [&] {
            window->setActiveViewer(nullptr);
            QTest::keyPress(window, Qt::Key_Shift);
            QTest::keyRelease(window, Qt::Key_Shift);
            return window->getActiveViewer();
        };
        window->getNodeGraph()->takeClickFocus();
        EXPECT_EQ(shift(), first);

        window->getNodeGraph()->removeNode(std::dynamic_pointer_cast<NodeGui>(firstNode->getNodeGui()));
        ASSERT_FALSE(firstNode->isActivated());
        ASSERT_EQ(window->getViewersList().front(), first) << "the deleted viewer's pane is kept for an undo";
        EXPECT_EQ(shift(), second);

        window->getNodeGraph()->getUndoStack()->undo();
        ASSERT_TRUE(firstNode->isActivated());
        EXPECT_EQ(shift(), first);
    });
    EXPECT_EQ(status, 0);
}

/// A press on the pane of a viewer that lies inside a group selects that viewer in the group's graph. In the
/// top-level graph's selection, where nothing shows it, a deletion there would remove it from the group unseen; the
/// top-level graph keeps what it shows selected.
TEST(MainWindowProgram, APressOnAGroupsViewerSelectsItInTheGroupsGraphOnly) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        NodeGraph* root = window->getNodeGraph();
        const NodePtr groupNode = create(instance, kPluginIdGroup);
        ASSERT_TRUE(groupNode);
        const auto inside = std::dynamic_pointer_cast<NodeCollection>(groupNode->getEffectInstance());
        ASSERT_TRUE(inside);
        const NodePtr viewer = create(instance, kPluginIdViewer, inside);
        const NodePtr dot = create(instance, kPluginIdDot);
        ASSERT_TRUE(viewer && dot);
        const auto itemOf = [](const NodePtr& node) { return std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()); };
        auto* groupGraph = dynamic_cast<NodeGraph*>(groupNode->isEffectGroup()->getNodeGraph());
        ASSERT_TRUE(groupGraph);
        ViewerTab* pane = window->getViewerTabForInstance(dynamic_cast<ViewerInstance*>(viewer->getEffectInstance().get()));
        ASSERT_TRUE(pane);
        root->selectNode(itemOf(dot), false);

        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane, &press);
        EXPECT_EQ(groupGraph->getSelectedNodes(), NodesGuiList{itemOf(viewer)});
        EXPECT_EQ(root->getSelectedNodes(), NodesGuiList{itemOf(dot)});
        root->deleteSelection();
        EXPECT_TRUE(viewer->isActivated()) << "the group's viewer stays";
        EXPECT_FALSE(dot->isActivated());
    });
    EXPECT_EQ(status, 0);
}

/// With the viewer's number keys on, a key of the digit row counts as its digit whatever the layout types on it, also
/// when the window hands the key on to the panel that has the click focus: Alt and the third key of a French
/// keyboard's digit row, which types a double quote, sets the viewer's proxy level as Alt+3 does.
TEST(MainWindowProgram, ADigitRowKeyHandedToTheClickFocusViewerIsStillItsDigit) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ASSERT_TRUE(app.waitFor([&] { return !window->getViewersList().empty(); }));
        ViewerTab* viewer = window->getViewersList().front();
        // Proxy rendering on, at its first level.
        if (!viewer->getRenderScaleActivated()) QTest::keyClick(viewer, Qt::Key_P, Qt::ControlModifier);
        ASSERT_TRUE(viewer->getRenderScaleActivated());
        const int before = viewer->getMipMapLevel();
        ASSERT_NE(before, 3);
        viewer->takeClickFocus();
        ASSERT_EQ(window->getCurrentPanelFocus(), viewer);
        // As a key left by another panel reaches the window: it has not been to the click-focus panel yet.
        window->setLastKeyPressVisitedClickFocus(false);
        // X key code 12 is the third key of the digit row.
        QKeyEvent quote(QEvent::KeyPress, Qt::Key_QuoteDbl, Qt::AltModifier, 12, 0, 0, QStringLiteral("\""));
        QApplication::sendEvent(window, &quote);
        EXPECT_EQ(viewer->getMipMapLevel(), 3) << "proxy level 8, from level " << before;
    });
    EXPECT_EQ(status, 0);
}

/// A quit that comes while a project loads, which lets events through to show its progress, closes the project only
/// once the load has returned: the load goes on filling the project, and ends with the project as saved.
TEST(MainWindowProgram, AQuitWhileAProjectLoadsClosesItOnceTheLoadReturns) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const ProjectPtr project = instance->getProject();
        ASSERT_TRUE(create(instance, kPluginIdDot));
        ASSERT_TRUE(create(instance, kPluginIdDot));
        const QString folder = QString::fromStdString(app.home().path()) + '/';
        ASSERT_TRUE(project->saveProject(folder, "comp.oxp"));
        const size_t saved = project->getNodes().size();
        project->resetProject();
        ASSERT_NE(project->getNodes().size(), saved);

        QPointer<Gui> window(instance->getGui());
        QMetaObject::invokeMethod(qApp, [&] { app.manager().exitApp(false); }, Qt::QueuedConnection);
        EXPECT_TRUE(project->loadProject(folder, "comp.oxp"));
        EXPECT_EQ(app.manager().getNumInstances(), 0) << "the quit came during the load";
        EXPECT_EQ(project->getNodes().size(), saved) << "the load ran to its end on the project as it was";
        EXPECT_TRUE(app.waitFor([&] { return window.isNull(); }));
        EXPECT_TRUE(project->getNodes().empty()) << "then the project is closed";
    });
    EXPECT_EQ(status, 0);
}

/// Save As of a name that has a dot but not the extension, such as sh010.v2: the project goes to sh010.v2.oxp, which
/// may be another project's file, and the dialog asked only about the name as typed. The user is asked about that
/// file: No leaves it as it was and keeps the project unsaved, Yes replaces it.
TEST(MainWindowProgram, SaveAsOfANameWithoutTheExtensionAsksAboutTheFileItReplaces) {
    GuiApp program;
    const QString home = QString::fromStdString(program.home().path());
    const QString written = home + "/sh010.v2.oxp";
    bool replace = false;
    QString question;
    program.whenModal = [&](QWidget* modal) {
        if (auto* dialog = qobject_cast<SequenceFileDialog*>(modal)) {
            dialog->selectionLineEdit()->setText(home + "/sh010.v2");
            QTest::keyClick(dialog, Qt::Key_Return);
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            question = box->text();
            box->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
        }
    };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        create(instance, kPluginIdDot);
        for (const bool yes : {false, true}) {
            replace = yes;
            question.clear();
            QFile file(written);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("kept");
            file.close();
            EXPECT_EQ(window->saveProjectAs(), yes);
            EXPECT_TRUE(question.contains(written)) << question.toStdString();
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            file.close();
            if (yes) {
                EXPECT_NE(content, QByteArray("kept")) << "the project replaces the file";
                EXPECT_TRUE(instance->getProject()->isSaveUpToDate());
            } else {
                EXPECT_EQ(content, QByteArray("kept")) << "the file is left as it was";
                EXPECT_FALSE(instance->getProject()->hasProjectBeenSavedByUser());
            }
        }
        EXPECT_FALSE(QFileInfo::exists(home + "/sh010.v2"));
    });
    EXPECT_EQ(status, 0);
}


/// The viewer of a file dialog's preview shows a file, not the project: the window's active viewer, which histograms
/// and scripts follow, and the viewer that the graph's keys connect nodes to stay the project's when the preview is
/// made or clicked, and a closed graph tab stays closed.
TEST(MainWindowProgram, AFileDialogsPreviewNeverBecomesTheActiveViewer) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString dir = QString::fromStdString(program.home().path());
        ASSERT_TRUE(image.save(dir + "/plate.png"));
        ASSERT_EQ(window->getViewersList().size(), 1u);
        ViewerTab* viewer = window->getViewersList().front();
        window->setActiveViewer(viewer);
        const auto previewAndClickIt = [&] {
            SequenceFileDialog dialog(window, {"png"}, true, SequenceFileDialog::eFileDialogModeOpen,
                                      dir.toStdString(), window, true);
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            if (!instance->getPreviewProvider()->viewerUI) dialog.previewButton()->click();
            ViewerTab* preview = instance->getPreviewProvider()->viewerUI;
            EXPECT_TRUE(preview);
            if (preview && preview->getViewer()) {
                QWidget* gl = preview->getViewer();
                QTest::mousePress(gl, Qt::LeftButton, Qt::NoModifier, gl->rect().center());
                QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, gl->rect().center());
            }
            dialog.reject();
            return preview;
        };
        NodeGraph* graph = window->getNodeGraph();
        graph->deselect();
        // The user closed the graph's tab: the preview's own nodes bring it back nowhere.
        ASSERT_TRUE(graph->getParentPane());
        graph->getParentPane()->removeTab(graph, false);
        ViewerTab* preview = previewAndClickIt();
        EXPECT_EQ(graph->getParentPane(), nullptr);
        EXPECT_EQ(window->getActiveViewer(), viewer) << "a click in the preview";
        EXPECT_TRUE(graph->getSelectedNodes().empty()) << "the preview's node is none of the graph's";
        // The graph's keys connect nodes to the project's viewer.
        const NodePtr merge = create(instance, kPluginIdOfxMerge);
        ASSERT_TRUE(merge);
        graph->setSelection({std::dynamic_pointer_cast<NodeGui>(merge->getNodeGui())});
        window->connectInput(0, true);
        EXPECT_EQ(viewer->getInternalNode()->getNode()->getInput(0), merge);

        // With no viewer left in the project, neither the preview's making nor a click in it makes it the active one,
        // and the next viewer made is.
        TabWidget* anchor = window->getAnchor();
        ASSERT_TRUE(anchor);
        anchor->closeTab(anchor->getTabScriptNames().indexOf(viewer->getScriptName()));
        ASSERT_EQ(window->getActiveViewer(), nullptr);
        instance->resetPreviewProvider();
        preview = previewAndClickIt();
        ASSERT_TRUE(preview);
        EXPECT_NE(window->getActiveViewer(), preview);
        window->createNewViewer();
        ViewerTab* made = nullptr;
        for (ViewerTab* tab : window->getViewersList()) {
            if (tab != viewer && tab != preview && !tab->isFileDialogViewer()) made = tab;
        }
        ASSERT_TRUE(made);
        EXPECT_EQ(window->getActiveViewer(), made);
        // The modifier keys go to the project's viewer, not to the preview made before it.
        window->setActiveViewer(nullptr);
        graph->takeClickFocus();
        QTest::keyPress(window, Qt::Key_Shift);
        QTest::keyRelease(window, Qt::Key_Shift);
        EXPECT_EQ(window->getActiveViewer(), made) << "Shift reached the project's viewer";
    });
    EXPECT_EQ(status, 0);
}

/// A file dialog's preview shows a file, not the project: the handles of the project's nodes, which it does not draw,
/// take no press in it, and a pick in it sets no colour parameter that waits for a pick in the project's viewers.
TEST(MainWindowProgram, AFileDialogsPreviewMovesNoHandleOfTheProjectAndSetsNoPickedColour) {
    GuiApp program;
    const std::string path = savePlate(program);
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        // A transform whose panel is open: its handles are those the project's viewers draw.
        CreateNodeArgs args(kPluginIdOfxTransform, instance->getProject());
        const NodePtr transform = instance->createNode(args);
        ASSERT_TRUE(transform);
        std::list<NodePtr> entitled;
        window->getNodesEntitledForOverlays(entitled);
        ASSERT_NE(std::find(entitled.begin(), entitled.end(), transform), entitled.end());
        const auto center = std::dynamic_pointer_cast<KnobDouble>(transform->getKnobByName("center"));
        ASSERT_TRUE(center);
        const double cx = center->getValue(0), cy = center->getValue(1);
        const auto colour = appPTR->getCurrentSettings()->getKnobByNameAndType<KnobColor>("checkerboardColor1");
        ASSERT_TRUE(colour);
        const std::vector<double> colourBefore = {colour->getValue(0), colour->getValue(1), colour->getValue(2)};
        window->registerNewColorPicker(colour);
        ASSERT_TRUE(window->hasPickers());

        SequenceFileDialog dialog(window, {"png"}, true, SequenceFileDialog::eFileDialogModeOpen,
                                  QFileInfo(QString::fromStdString(path)).absolutePath().toStdString(), window, true);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.selectionLineEdit()->setText(QString::fromStdString(path));
        dialog.previewButton()->click();
        ViewerTab* preview = instance->getPreviewProvider()->viewerUI;
        ASSERT_TRUE(preview && preview->getViewer());
        ASSERT_TRUE(app.waitFor([&] { return preview->getViewer()->displayingImage(); }));

        const RenderScale scale(1.);
        const QPointF inWidget = preview->getViewer()->rect().center();
        // The preview's own info bar still shows the colour under the pointer: only the project's parameters,
        // histograms and overlays are kept from the file's colours.
        const QList<InfoViewerWidget*> bars = preview->findChildren<InfoViewerWidget*>();
        ASSERT_FALSE(bars.isEmpty());
        InfoViewerWidget* bar = bars.front();
        EXPECT_TRUE(app.waitFor([&] {
            const QPoint at = inWidget.toPoint();
            QCursor::setPos(preview->getViewer()->mapToGlobal(at));
            QMouseEvent move(QEvent::MouseMove, at, preview->getViewer()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(preview->getViewer(), &move);
            return bar->colorVisible() && bar->swatchColor().red() > bar->swatchColor().blue();
        })) << "the pointer's colour on the preview's info bar";
        EXPECT_FALSE(preview->notifyOverlaysPenDown(scale, ePenTypeLeftButton, inWidget, QPointF(cx, cy), 1., 0.))
            << "the transform's centre, not drawn in the preview, takes no press there";
        preview->notifyOverlaysPenMotion(scale, inWidget, QPointF(cx + 40, cy + 40), 1., 0.);
        preview->notifyOverlaysPenUp(scale, inWidget, QPointF(cx + 40, cy + 40), 1., 0.);
        EXPECT_EQ(center->getValue(0), cx);
        EXPECT_EQ(center->getValue(1), cy);

        preview->getViewer()->pickColor(inWidget.x(), inWidget.y(), false);
        EXPECT_EQ(colour->getValue(0), colourBefore[0]) << "the previewed file's colour is none of the project's";
        EXPECT_EQ(colour->getValue(1), colourBefore[1]);
        EXPECT_EQ(colour->getValue(2), colourBefore[2]);
        EXPECT_TRUE(window->hasPickers()) << "the parameter still waits for a pick in the project's viewers";
        QTest::mouseClick(preview->getViewer(), Qt::LeftButton, Qt::NoModifier, inWidget.toPoint());
        EXPECT_TRUE(window->hasPickers()) << "a plain click in the preview ends no pick of the project's";

        // With the project's viewers synchronised, zooming the preview leaves their view alone.
        ViewerTab* viewer = nullptr;
        for (ViewerTab* tab : window->getViewersList()) {
            if (!tab->isFileDialogViewer()) viewer = tab;
        }
        ASSERT_TRUE(viewer && viewer->getViewer());
        viewer->onSyncViewersButtonPressed(true);
        const double zoomBefore = viewer->getViewer()->getZoomFactor();
        QWheelEvent wheel(inWidget, QPointF(preview->getViewer()->mapToGlobal(inWidget.toPoint())), QPoint(), QPoint(0, 360),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(preview->getViewer(), &wheel);
        EXPECT_EQ(viewer->getViewer()->getZoomFactor(), zoomBefore) << "the project's viewer kept its zoom";
        viewer->onSyncViewersButtonPressed(false);
        dialog.reject();
        window->clearColorPickers();
    });
    EXPECT_EQ(status, 0);
}

/// The time line of a file dialog's preview is the file's own: a seek in it leaves the project's viewer the one that
/// leads playback, and its zoom moves none of the project's time lines while they are kept in step.
TEST(MainWindowProgram, AFileDialogsPreviewTimeLineLeadsNoViewerAndMovesNoOtherTimeLine) {
    GuiApp program;
    const QString folder = QString::fromStdString(program.home().file("frames"));
    QDir().mkpath(folder);
    for (int frame = 1; frame <= 3; ++frame) writePng(folder + QString("/img.%1.png").arg(frame, 4, 10, QChar('0')));
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        ASSERT_EQ(window->getViewersList().size(), 1u);
        ViewerTab* viewer = window->getViewersList().front();
        ViewerInstance* lead = viewer->getInternalNode();
        instance->setLastViewerUsingTimeline(lead->getNode());
        window->setTripleSyncEnabled(true);
        auto* projectLine = viewer->findChild<TimeLineGui*>();
        ASSERT_TRUE(projectLine);

        SequenceFileDialog dialog(window, {"png"}, true, SequenceFileDialog::eFileDialogModeOpen,
                                  folder.toStdString(), window, true);
        ASSERT_NO_FATAL_FAILURE(previewFirstEntry(app, dialog));
        ViewerTab* preview = instance->getPreviewProvider()->viewerUI;
        ASSERT_TRUE(preview);
        auto* previewLine = preview->findChild<TimeLineGui*>();
        ASSERT_TRUE(previewLine && previewLine->getTimeline() != projectLine->getTimeline());
        previewLine->seek(previewLine->currentFrame() == 2 ? 3 : 2);
        EXPECT_EQ(instance->getLastViewerUsingTimeline(), lead) << "the project's viewer still leads";
        SequenceTime left = 0, right = 0;
        projectLine->getVisibleRange(&left, &right);
        const QPointF middle = previewLine->rect().center();
        QWheelEvent wheel(middle, QPointF(previewLine->mapToGlobal(middle.toPoint())), QPoint(), QPoint(0, 360),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(previewLine, &wheel);
        SequenceTime leftAfter = 0, rightAfter = 0;
        projectLine->getVisibleRange(&leftAfter, &rightAfter);
        EXPECT_EQ(leftAfter, left) << "the project's time line kept its range";
        EXPECT_EQ(rightAfter, right);
        window->setTripleSyncEnabled(false);

        // Nor do the keys that jump to the project's keyframes move the project's frame from the preview.
        instance->addKeyframeIndicator(20);
        const SequenceTime frame = instance->getTimeLine()->currentFrame();
        QTest::keyClick(preview, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(instance->getTimeLine()->currentFrame(), frame);
        QTest::keyClick(viewer, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(instance->getTimeLine()->currentFrame(), 20) << "the project's viewer jumps";
        dialog.reject();
    });
    EXPECT_EQ(status, 0);
}

/// A file dialog's preview renders a file, not the project: the histograms that follow the project's viewer keep
/// its image meanwhile, and do not offer the preview's viewer to follow.
TEST(MainWindowProgram, AFileDialogsPreviewLeavesTheHistogramsOnTheProjectsImage) {
    GuiApp program;
    const std::string path = savePlate(program);
    const int status = program.run({QString::fromStdString(path)}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        Gui* window = instance->getGui();
        ASSERT_EQ(window->getViewersList().size(), 1u);
        ViewerTab* viewer = window->getViewersList().front();
        ASSERT_TRUE(app.waitFor([&] { return viewer->getViewer()->displayingImage(); }));
        TabWidget* pane = window->getNodeGraph()->getParentPane();
        ASSERT_TRUE(pane);
        pane->newHistogramHere();
        ASSERT_EQ(window->getHistograms().size(), 1u);
        auto* histogram = dynamic_cast<Histogram*>(window->getHistograms().front());
        ASSERT_TRUE(histogram);
        pane->makeCurrentTab(pane->count() - 1);
        ASSERT_TRUE(app.waitFor([&] { return histogram->hasImage(); }));

        SequenceFileDialog dialog(window, {"png"}, true, SequenceFileDialog::eFileDialogModeOpen,
                                  QFileInfo(QString::fromStdString(path)).absolutePath().toStdString(), window, true);
        ASSERT_NO_FATAL_FAILURE(previewFirstEntry(app, dialog));
        ViewerTab* preview = instance->getPreviewProvider()->viewerUI;
        ASSERT_TRUE(preview);
        // The preview tells of its image as it shows it: the histograms have heard of it by now.
        ASSERT_TRUE(app.waitFor([&] { return preview->getViewer()->displayingImage(); }));
        EXPECT_TRUE(histogram->hasImage()) << "the preview's image is none of the project's";
        // Nor is its viewer one that a histogram may follow.
        QStringList targets;
        for (QAction* entry : histogram->getContextMenu()->actions()) {
            if (entry->menu() && entry->text() == QStringLiteral("Viewer target")) {
                for (QAction* target : entry->menu()->actions()) targets << target->text();
            }
        }
        EXPECT_TRUE(targets.contains(viewer->getInternalNode()->getNode()->getScriptName_mt_safe().c_str()))
            << targets.join(", ").toStdString();
        EXPECT_FALSE(targets.contains(preview->getInternalNode()->getNode()->getScriptName_mt_safe().c_str()))
            << targets.join(", ").toStdString();
        dialog.reject();
    });
    EXPECT_EQ(status, 0);
}
}  // namespace
}  // namespace Ombrix::Test

