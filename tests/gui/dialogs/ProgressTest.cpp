// The progress panel in the real windowed program: a writer's render from Queued to Finished, pause and restart
// from the last frame, and tasks that other threads start and report.

#include <gmock/gmock.h>

#include <QCheckBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/value/Knob.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/group/NodeCollection.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderEngine.h"
#include "engine/output/process/ProcessHandler.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/dialogs/ProgressPanel.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"
#include "tests/gui/dialogs/ModalAnswers.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

// How long the 200 frames of a render may take: seconds, and several times that on a busy machine and under the
// sanitizers. A render that stalls after its restart still fails, only later.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kRenderWaitMs = 300000;
#else
constexpr int kRenderWaitMs = 180000;
#endif

NodePtr createNode(const GuiAppInstancePtr& app, const std::string& id, const NodeCollectionPtr& group = {}) {
    CreateNodeArgs args(id, group ? group : NodeCollectionPtr(app->getProject()));
    return app->createNode(args);
}

/// A constant colour written as a PNG sequence into `folder`. The frames are small: a render works on one frame per
/// core at once, each with its conversions, which at the default HD format came to a gigabyte on 15 cores (several
/// under the thread sanitizer), and what these tests follow is the task, not the pixels.
NodePtr makeWriter(const GuiAppInstancePtr& app, const std::string& folder) {
    app->getProject()->setProjectDefaultFormat(Format(0, 0, 256, 144, "Progress", 1.));
    const NodePtr constant = createNode(app, "kelvo.openfx.ConstantPlugin");
    const NodePtr writer = createNode(app, "velkafx.openfx.WriteOIIO");
    if (!constant || !writer) return NodePtr();
    writer->connectInput(constant, 0);
    auto file = std::dynamic_pointer_cast<KnobStringBase>(writer->getKnobByName("filename"));
    if (!file) return NodePtr();
    file->setValue(folder + "/out.####.png");
    return writer;
}

QString cellText(QTableWidget* view, int row, int column) {
    QTableWidgetItem* item = view->item(row, column);
    return item ? item->text() : QString();
}

/// The first window of a program that renders in this process, and a writer made there with makeWriter into the
/// home folder.
struct RenderScene {
    GuiAppInstancePtr instance;
    Gui* window = nullptr;
    ProgressPanel* panel = nullptr;
    NodePtr writer;
    OutputEffectInstance* output = nullptr;
};

/// Runs `program` with renders in this process (its other settings and dialog answers as the caller set them), and
/// `body` on its RenderScene once the window has loaded; the program then ends well. `name` tells the case in
/// failures.
void runWithWriter(GuiApp& program, const std::function<void(GuiApp&, RenderScene&)>& body,
                   const std::string& name = {}) {
    program.settings["renderNewProcess"] = false;
    const int status = program.run({}, [&](GuiApp& app) {
        RenderScene scene;
        scene.instance = app.firstInstance();
        scene.window = scene.instance->getGui();
        scene.panel = scene.window->getProgressPanel();
        ASSERT_NE(scene.panel, nullptr) << name;
        scene.writer = makeWriter(scene.instance, app.home().path());
        ASSERT_NE(scene.writer, nullptr) << name;
        scene.output = dynamic_cast<OutputEffectInstance*>(scene.writer->getEffectInstance().get());
        ASSERT_NE(scene.output, nullptr) << name;
        body(app, scene);
    });
    EXPECT_EQ(status, 0) << name;
}

/// Starts the writer's render as the main window does for a render started from the writer: the task first, then
/// the render in this process.
void startRender(ProgressPanel* panel, const NodePtr& writer, int first, int last) {
    panel->startTask(writer, first, last, 1, true, true, QStringLiteral("Rendering"));
    auto* output = dynamic_cast<OutputEffectInstance*>(writer->getEffectInstance().get());
    output->renderFullSequence(false, false, nullptr, first, last, 1);
}

TEST(Progress, AWriterRenderGoesFromQueuedToRunningToFinishedAtFullProgress) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        s.panel->startTask(s.writer, 1, 10, 1, true, true, QStringLiteral("Rendering"));
        QTableWidget* view = s.panel->getView();
        ASSERT_EQ(view->rowCount(), 1);
        EXPECT_EQ(cellText(view, 0, 2), "Queued");
        EXPECT_EQ(cellText(view, 0, 5), "1-10");
        EXPECT_EQ(cellText(view, 0, 4), "N/A");
        // A report of no progress yet tells nothing of the time left.
        const ProgressTaskInfoPtr queued = s.panel->getTask(s.writer);
        queued->updateProgressBar(0., 0.);
        queued->onRefreshLabelTimeout();
        EXPECT_EQ(cellText(view, 0, 4), "N/A");

        QStringList seen;
        QObject::connect(s.output->getRenderEngine().get(), &RenderEngine::frameRendered, s.panel,
                         [&] { seen << cellText(view, 0, 2); }, Qt::QueuedConnection);
        s.output->renderFullSequence(false, false, nullptr, 1, 10, 1);
        const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
        ASSERT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, 30000));
        EXPECT_THAT(seen, testing::Contains("Running"));
        EXPECT_EQ(cellText(view, 0, 2), "Finished");
        auto* bar = qobject_cast<QProgressBar*>(view->cellWidget(0, 1));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->value(), 100);
        EXPECT_FALSE(task->pauseButton()->isEnabled());
        EXPECT_TRUE(task->restartButton()->isEnabled());
        s.window->ensureProgressPanelVisible();
        app.save(s.window->grab().toImage(), "progress_finished");

        // Restarting once the writer is gone renders nothing and ends at once, rather than waiting for ever.
        std::weak_ptr<Node> gone = s.writer;
        s.writer->destroyNode(true, false);
        s.writer.reset();
        ASSERT_TRUE(app.waitFor([&] { return gone.expired(); }));
        QTest::mouseClick(task->restartButton(), Qt::LeftButton);
        EXPECT_TRUE(task->wasCanceled());
        EXPECT_EQ(task->getStatus(), eProgressTaskStatusFinished);
        EXPECT_EQ(cellText(view, 0, 2), "Failed");
        EXPECT_FALSE(task->pauseButton()->isEnabled());
    });
}

// A writer that a restart cannot render is not left waiting as Queued: one deleted from the graph (kept only for an
// undo) ends the restart as failed; a disabled one says why and keeps its task until it is enabled again.
TEST(Progress, ARestartOfAWriterThatCannotRenderNeverWaitsForEver) {
    GuiApp program;
    ModalAnswers modals;
    modals.install(program);
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        modals.watch();
        QTableWidget* view = s.panel->getView();
        const auto renderToTheEnd = [&] {
            startRender(s.panel, s.writer, 1, 3);
            const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
            EXPECT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, 30000));
            EXPECT_EQ(cellText(view, 0, 2), "Finished");
            EXPECT_TRUE(task->restartButton()->isEnabled());
            return task;
        };

        ProgressTaskInfoPtr task = renderToTheEnd();
        s.writer->setNodeDisabled(true);
        QTest::mouseClick(task->restartButton(), Qt::LeftButton);
        EXPECT_THAT(modals.texts.toStdString(), testing::HasSubstr("is disabled"));
        EXPECT_EQ(cellText(view, 0, 2), "Finished");
        EXPECT_TRUE(task->wasCanceled());
        EXPECT_TRUE(task->restartButton()->isEnabled());
        s.writer->setNodeDisabled(false);
        QTest::mouseClick(task->restartButton(), Qt::LeftButton);
        EXPECT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, 30000));
        EXPECT_EQ(cellText(view, 0, 2), "Finished") << "enabled again, it renders";

        // One that an expression turns off at the time line's frame alone renders the other frames of its range.
        modals.texts.clear();
        const int here = static_cast<int>(s.output->getCurrentTime());
        s.writer->getDisabledKnob()->setExpression(0, "frame == " + std::to_string(here), false, false);
        ASSERT_TRUE(s.writer->isNodeDisabled());
        QTest::mouseClick(task->restartButton(), Qt::LeftButton);
        EXPECT_FALSE(modals.texts.contains("disabled")) << modals.texts.toStdString();
        EXPECT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, 30000));
        EXPECT_EQ(cellText(view, 0, 2), "Finished");
        s.writer->getDisabledKnob()->clearExpression(0, true);

        task = renderToTheEnd();
        s.writer->deactivate();
        QTest::mouseClick(task->restartButton(), Qt::LeftButton);
        EXPECT_TRUE(task->wasCanceled());
        EXPECT_EQ(task->getStatus(), eProgressTaskStatusFinished);
        EXPECT_EQ(cellText(view, 0, 2), "Failed");
        EXPECT_EQ(view->item(0, 2)->toolTip(), "Not rendered: the writer was deleted.");
    });
}

// A queued render that its turn finds with nothing to render (its writer disabled or deleted meanwhile) ends its task
// as failed, and its status tells why: the queue passes over it, and the task would otherwise show it as Queued for
// ever. The reason goes with the status it was given for.
TEST(Progress, AQueuedRenderPassedOverForItsDisabledOrDeletedWriterEndsItsTaskAsFailed) {
    const struct {
        const char* name;
        void (*stop)(const NodePtr& writer);
        const char* reason;
    } cases[] = {{"disabled", [](const NodePtr& writer) { writer->setNodeDisabled(true); },
                  "Not rendered: the writer is disabled at every frame of its range."},
                 {"deleted", [](const NodePtr& writer) { writer->deactivate(); },
                  "Not rendered: the writer was deleted before its turn came."}};
    for (const auto& c : cases) {
        GuiApp program;
        program.settings["queueRenders"] = true;
        runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
            QDir(QString::fromStdString(app.home().path())).mkpath("second");
            const NodePtr second = makeWriter(s.instance, app.home().path() + "/second");
            ASSERT_NE(second, nullptr);
            const auto work = [](const NodePtr& writer) {
                AppInstance::RenderWork w;
                w.writer = dynamic_cast<OutputEffectInstance*>(writer->getEffectInstance().get());
                w.firstFrame = 1;
                w.lastFrame = 3;
                w.frameStep = 1;
                return w;
            };
            ASSERT_TRUE(s.instance->startWritersRendering(false, {work(s.writer), work(second)}));
            const ProgressTaskInfoPtr waiting = s.panel->getTask(second);
            ASSERT_NE(waiting, nullptr);
            ASSERT_TRUE(s.instance->isRenderWaiting(work(second).writer)) << c.name;
            c.stop(second);
            const ProgressTaskInfoPtr running = s.panel->getTask(s.writer);
            ASSERT_TRUE(app.waitFor([&] { return running->getStatus() == eProgressTaskStatusFinished; }, 30000));
            EXPECT_TRUE(app.waitFor([&] { return waiting->getStatus() == eProgressTaskStatusFinished; }, 5000))
                << c.name;
            EXPECT_TRUE(waiting->wasCanceled()) << c.name;
            EXPECT_EQ(cellText(s.panel->getView(), 1, 2), "Failed") << c.name;
            QTableWidgetItem* status = s.panel->getView()->item(1, 2);
            ASSERT_NE(status, nullptr);
            EXPECT_EQ(status->toolTip(), QString(c.reason));
            EXPECT_EQ(s.panel->getView()->item(0, 2)->toolTip(), "") << "the render that ran has no reason to give";
            if (!second->isActivated()) return;
            second->setNodeDisabled(false);
            waiting->restartTask();
            ASSERT_TRUE(app.waitFor([&] { return waiting->getStatus() == eProgressTaskStatusFinished; }, 30000));
            EXPECT_EQ(cellText(s.panel->getView(), 1, 2), "Finished");
            EXPECT_EQ(status->toolTip(), "");
        }, c.name);
    }
}

/// A writer deleted from the graph, cut from its input or disabled (directly or through a link) while it renders stops
/// there: it writes no more files, which would hold nothing of its input or be missing, and its task ends as failed
/// rather than finished. Once the deletion is undone it renders again. A parameter that a script sets on it meanwhile
/// waits for the end of the render, which goes on, writes every frame and finishes; so does a render whose writer an
/// expression disables at frames it has left behind.
TEST(Progress, AWriterDeletedOrCutFromItsInputWhileItRendersStopsAndFailsAndOneGivenAParameterGoesOn) {
    const struct {
        const char* name;
        void (*act)(NodeGraph* graph, const NodePtr& writer);
        bool stops;
        bool setsCallback = false;
        /// What the status tells over "Failed".
        const char* reason = "";
    } cases[] = {{"deleted",
                  [](NodeGraph* graph, const NodePtr& writer) {
                      graph->selectNode(std::dynamic_pointer_cast<NodeGui>(writer->getNodeGui()), false);
                      graph->deleteSelection();
                  },
                  true, false, "Stopped: the writer was deleted while it rendered."},
                 {"cut from its input", [](NodeGraph*, const NodePtr& writer) { writer->disconnectInput(0); }, true,
                  false, "Stopped: the writer's input changed while it rendered."},
                 // The node above goes with its output: the writer is cut from its input by the deletion, which is
                 // what the status tells.
                 {"its input deleted",
                  [](NodeGraph* graph, const NodePtr& writer) {
                      const NodePtr source = writer->getInput(0);
                      ASSERT_NE(source, nullptr);
                      graph->selectNode(std::dynamic_pointer_cast<NodeGui>(source->getNodeGui()), false);
                      graph->deleteSelection();
                  },
                  true, false, "Stopped: Constant1 above the writer was deleted while it rendered."},
                 {"its input destroyed by a script",
                  [](NodeGraph*, const NodePtr& writer) {
                      const NodePtr source = writer->getInput(0);
                      ASSERT_NE(source, nullptr);
                      source->destroyNode(false, true);
                  },
                  true, false, "Stopped: Constant1 above the writer was deleted while it rendered."},
                 {"disabled", [](NodeGraph*, const NodePtr& writer) { writer->setNodeDisabled(true); }, true, false,
                  "Stopped: the writer was disabled while it rendered."},
                 // A switch that follows another node's plain switch is off at every frame once that one is.
                 {"disabled by the switch it is linked to",
                  [](NodeGraph*, const NodePtr& writer) {
                      const NodePtr source = writer->getInput(0);
                      ASSERT_NE(source, nullptr);
                      ASSERT_TRUE(writer->getDisabledKnob()->slaveTo(0, source->getDisabledKnob(), 0));
                      source->getDisabledKnob()->setValue(true);
                  },
                  true, false, "Stopped: the writer was disabled while it rendered."},
                 {"given a parameter",
                  [](NodeGraph*, const NodePtr& writer) {
                      auto callback = std::dynamic_pointer_cast<KnobStringBase>(writer->getKnobByName("beforeRender"));
                      ASSERT_NE(callback, nullptr);
                      callback->setValue("announceTheRender");
                  },
                  false, true},
                 // A value edited above the writer while its frames go out lets the run go on to its end.
                 {"its input given a value",
                  [](NodeGraph*, const NodePtr& writer) {
                      const NodePtr source = writer->getInput(0);
                      ASSERT_NE(source, nullptr);
                      auto color = std::dynamic_pointer_cast<KnobDoubleBase>(source->getKnobByName("color"));
                      ASSERT_NE(color, nullptr);
                      color->setValue(0.25, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
                  },
                  false},
                 // So does one edited on the node whose switch the writer's follows, while that switch stays off.
                 {"its input given a value while its switch follows the input's",
                  [](NodeGraph*, const NodePtr& writer) {
                      const NodePtr source = writer->getInput(0);
                      ASSERT_NE(source, nullptr);
                      ASSERT_TRUE(writer->getDisabledKnob()->slaveTo(0, source->getDisabledKnob(), 0));
                      auto color = std::dynamic_pointer_cast<KnobDoubleBase>(source->getKnobByName("color"));
                      ASSERT_NE(color, nullptr);
                      color->setValue(0.25, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
                  },
                  false},
                 // A disable switch driven by an expression turns the writer off at the frames where it says so, which
                 // the render reads at each: here at none of those left to render, though at the time line's.
                 {"off by an expression at its first frame",
                  [](NodeGraph*, const NodePtr& writer) {
                      writer->getDisabledKnob()->setExpression(0, "frame < 2", false, false);
                  },
                  false}};
    for (const auto& c : cases) {
        GuiApp program;
        runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
            // Enough frames that a render is still under way when it is stopped; fewer for one that goes on to its end.
            const int last = c.stops ? 2000 : 200;
            startRender(s.panel, s.writer, 1, last);
            const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
            ASSERT_TRUE(app.waitFor([&] { return task->getLastRenderedFrame() > 2; }, 30000));
            ASSERT_LT(task->getLastRenderedFrame(), last);
            NodeGraph* graph = s.window->getNodeGraph();
            c.act(graph, s.writer);
            if (!c.stops) {
                ASSERT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, kRenderWaitMs));
                EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Finished") << c.name;
                const QDir folder(QString::fromStdString(app.home().path()));
                EXPECT_EQ(folder.entryList({"out.*.png"}, QDir::Files).size(), last) << c.name;
                if (!c.setsCallback) return;
                const KnobIPtr callback = s.writer->getKnobByName("beforeRender");
                EXPECT_TRUE(app.waitFor([&] {
                    return std::dynamic_pointer_cast<KnobStringBase>(callback)->getValue() == "announceTheRender";
                }, 30000)) << c.name;
                return;
            }
            EXPECT_TRUE(app.waitFor(
                [&] { return task->wasCanceled() && !s.output->getRenderEngine()->hasThreadsWorking(); }, 30000))
                << c.name;
            EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Failed") << c.name;
            QTableWidgetItem* status = s.panel->getView()->item(0, 2);
            ASSERT_NE(status, nullptr);
            EXPECT_EQ(status->toolTip(), QString(c.reason)) << c.name;
            EXPECT_LT(task->getLastRenderedFrame(), last) << c.name;
            if (s.writer->isActivated()) return;

            graph->getUndoStack()->undo();
            ASSERT_TRUE(s.writer->isActivated());
            ASSERT_TRUE(task->restartButton()->isEnabled());
            QTest::mouseClick(task->restartButton(), Qt::LeftButton);
            EXPECT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusRunning; }, 30000));
            EXPECT_EQ(status->toolTip(), "") << "the reason went with the status it was given for";
            task->pauseButton()->click();
            EXPECT_TRUE(app.waitFor([&] { return !s.output->getRenderEngine()->hasThreadsWorking(); }, 30000));
        }, c.name);
    }
}

/// Renders the writer of `s` in a stand-in for the render process, the Python program `script` (none when empty),
/// and waits for the task's end: the task's status cell, or null when the task did not end.
QTableWidgetItem* renderInProcess(GuiApp& app, RenderScene& s, const std::string& script,
                                  std::shared_ptr<ProcessHandler>& process) {
    const std::string renderer = script.empty() ? app.home().file("missing") : app.home().write("renderer", script);
    if (!script.empty()) {
        QFile::setPermissions(QString::fromStdString(renderer), QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    }
    process = std::make_shared<ProcessHandler>(QString::fromStdString(app.home().file("copy.oxp")), s.output,
                                               std::nullopt, QString::fromStdString(renderer));
    s.panel->startTask(s.writer, 1, 3, 1, true, true, QStringLiteral("Rendering"), process);
    const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
    if (!task) return nullptr;
    process->startProcess();
    if (!app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, 30000)) return nullptr;
    return s.panel->getView()->item(0, 2);
}

/// A writer that cannot write its files fails, and its status tells the write error that the viewer shows: for a
/// render in this process, and for one in a background process, whose error comes over its channel.
TEST(Progress, ARenderThatCannotWriteItsFilesTellsTheWriteErrorOverItsFailedStatus) {
    GuiApp program;
    ModalAnswers modals;
    modals.install(program);
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        modals.watch();
        // A folder that is a file: nothing can be written in it, whoever runs the program.
        const std::string blocked = app.home().write("blocked");
        auto file = std::dynamic_pointer_cast<KnobStringBase>(s.writer->getKnobByName("filename"));
        ASSERT_NE(file, nullptr);
        file->setValue(blocked + "/out.####.png");
        startRender(s.panel, s.writer, 1, 3);
        const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
        ASSERT_NE(task, nullptr);
        ASSERT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, 30000));
        EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Failed");
        QTableWidgetItem* status = s.panel->getView()->item(0, 2);
        ASSERT_NE(status, nullptr);
        // Whichever frame failed first.
        EXPECT_THAT(status->toolTip().toStdString(),
                    testing::StartsWith("Write1 error: Cannot write " + blocked + "/out.000"));
        QString banner;
        int type = 0;
        s.writer->getPersistentMessage(&banner, &type);
        EXPECT_THAT(banner.toStdString(), testing::HasSubstr("Cannot write " + blocked));

        // A render called off at its question, before it starts, has no reason to give: that of the run before does
        // not hold for it.
        file->setValue(app.home().file("still.png"));
        startRender(s.panel, s.writer, 1, 3);
        EXPECT_THAT(modals.texts.toStdString(), testing::HasSubstr("did not specify any hash"));
        const ProgressTaskInfoPtr calledOff = s.panel->getTask(s.writer);
        ASSERT_NE(calledOff, nullptr);
        ASSERT_TRUE(app.waitFor([&] { return calledOff->getStatus() == eProgressTaskStatusFinished; }, 30000));
        EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Failed");
        status = s.panel->getView()->item(0, 2);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->toolTip().toStdString(), "");

        // A stand-in for the render process, which starts the render and ends it with an error of two lines, one
        // holding a backslash.
        std::shared_ptr<ProcessHandler> process;
        status = renderInProcess(app, s, R"(#!/usr/bin/python3
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[sys.argv.index('--IPCpipe') + 1])
s.sendall(b'-b\n-r1-p0.5\n-eWrite1 error: Cannot write a\\\\b\\nRead1 error: gone\n')
sys.exit(1)
)",
                                 process);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Failed");
        EXPECT_EQ(status->toolTip(), "Write1 error: Cannot write a\\b\nRead1 error: gone")
            << process->getProcessLog().toStdString();
    });
}

/// The text that a tool tip shows, which the toolkit reads as markup when it looks like some.
QString shownToolTip(const QTableWidgetItem& item) {
    const QString tip = item.toolTip();
    if (!Qt::mightBeRichText(tip)) return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

/// A background render that fails tells why over its Failed status as far as the program knows: the reason that the
/// process told, shown as written, or else how the process ended and the last lines of its error output.
TEST(Progress, ABackgroundRenderThatFailsTellsWhyOverItsFailedStatus) {
    GuiApp program;
    ModalAnswers modals;
    modals.install(program);
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        modals.watch();
        const std::string connect =
            "#!/usr/bin/python3\n"
            "import os, signal, socket, sys\n"
            "s = socket.socket(socket.AF_UNIX)\n"
            "s.connect(sys.argv[sys.argv.index('--IPCpipe') + 1])\n"
            "s.sendall(b'-b\\n-r1-p0.5\\n')\n";
        const struct {
            const char* name;
            std::string script;  // empty: no program there
            QString shown;       // the start of what the tool tip shows
        } cases[] = {
            {"markup in the reason told",
             connect + "s.sendall(b'-eWrite1 error: Cannot write /a/<b>x</b>&amp;<i>\\n')\nsys.exit(1)\n",
             "Write1 error: Cannot write /a/<b>x</b>&amp;<i>"},
            {"failed before its render",
             "#!/usr/bin/python3\nimport sys\n"
             "sys.stderr.write('ERROR: one\\n\\nERROR: <b>two</b>\\n  ERROR: three\\nERROR: four\\n\\n')\n"
             "sys.exit(3)\n",
             "The render process exited with code 3.\nERROR: <b>two</b>\nERROR: three\nERROR: four"},
            {"crashed after half a line",
             connect + "s.sendall(b'-eWrite1 err')\nos.kill(os.getpid(), signal.SIGKILL)\n",
             "The render process was killed by signal SIGKILL (Killed)."},
            {"exited cleanly during its render", connect + "sys.stderr.write('quit\\n')\nsys.exit(0)\n",
             "The render process exited with code 0 before the end of its render.\nquit"},
            {"no program", "", "The render process failed to start. ("},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::shared_ptr<ProcessHandler> process;
            const QTableWidgetItem* status = renderInProcess(app, s, c.script, process);
            ASSERT_NE(status, nullptr);
            EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Failed");
            EXPECT_THAT(shownToolTip(*status).toStdString(), testing::StartsWith(c.shown.toStdString()))
                << process->getProcessLog().toStdString();
        }
    });
}

/// A writer inside a group is turned off by the group's switch as by its own: a render under way stops there and
/// fails, while an edit of a value above it lets the render go on.
TEST(Progress, AWriterWhoseGroupIsDisabledWhileItRendersStopsAndFails) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        const NodePtr groupNode = createNode(s.instance, kPluginIdGroup);
        ASSERT_NE(groupNode, nullptr);
        const auto group = std::dynamic_pointer_cast<NodeCollection>(groupNode->getEffectInstance());
        ASSERT_NE(group, nullptr);
        NodePtr input;
        for (const NodePtr& inner : group->getNodes()) {
            if (inner->getPluginID() == kPluginIdInput) input = inner;
        }
        ASSERT_NE(input, nullptr);
        const NodePtr source = s.writer->getInput(0);
        ASSERT_TRUE(groupNode->connectInput(source, 0));
        const NodePtr writer = createNode(s.instance, "velkafx.openfx.WriteOIIO", group);
        ASSERT_NE(writer, nullptr);
        if (writer->getRealInput(0) != input) ASSERT_TRUE(writer->replaceInput(input, 0));
        ASSERT_EQ(writer->getInput(0), source) << "through the group's input";
        QDir(QString::fromStdString(app.home().path())).mkpath("inner");
        auto file = std::dynamic_pointer_cast<KnobStringBase>(writer->getKnobByName("filename"));
        ASSERT_NE(file, nullptr);
        file->setValue(app.home().path() + "/inner/out.####.png");

        const int last = 2000;
        startRender(s.panel, writer, 1, last);
        const ProgressTaskInfoPtr task = s.panel->getTask(writer);
        ASSERT_NE(task, nullptr);
        ASSERT_TRUE(app.waitFor([&] { return task->getLastRenderedFrame() > 2; }, 30000));
        auto color = std::dynamic_pointer_cast<KnobDoubleBase>(source->getKnobByName("color"));
        ASSERT_NE(color, nullptr);
        color->setValue(0.25, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        const int before = task->getLastRenderedFrame();
        ASSERT_TRUE(app.waitFor([&] { return task->getLastRenderedFrame() > before + 2; }, 30000));
        ASSERT_FALSE(task->wasCanceled());

        groupNode->setNodeDisabled(true);
        auto* output = dynamic_cast<OutputEffectInstance*>(writer->getEffectInstance().get());
        ASSERT_NE(output, nullptr);
        EXPECT_TRUE(app.waitFor(
            [&] { return task->wasCanceled() && !output->getRenderEngine()->hasThreadsWorking(); }, 30000));
        EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Failed");
        EXPECT_LT(task->getLastRenderedFrame(), last);
    });
}

/// A render changes nothing of the project: a saved project that the user did not edit is still saved once its
/// writer has rendered, and quitting asks nothing.
TEST(Progress, ARenderOfASavedProjectLeavesItSaved) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        const ProjectPtr project = s.instance->getProject();
        ASSERT_TRUE(project->saveProject(QString::fromStdString(app.home().path()) + '/', "render.oxp"));
        ASSERT_TRUE(app.waitFor([&] { return project->isSaveUpToDate(); }));
        app.wait(200);
        ASSERT_TRUE(project->isSaveUpToDate()) << "nothing changed it after the save";

        // As the writer's Render button does.
        AppInstance::RenderWork work;
        work.writer = dynamic_cast<OutputEffectInstance*>(s.writer->getEffectInstance().get());
        work.firstFrame = 1;
        work.lastFrame = 3;
        work.frameStep = 1;
        ASSERT_TRUE(s.instance->startWritersRendering(false, {work}));
        const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
        ASSERT_NE(task, nullptr);
        ASSERT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, kRenderWaitMs));
        app.wait(200);
        EXPECT_TRUE(project->isSaveUpToDate());
    });
}


// Frames render several at once and report in any order: a restart may not skip those that the pause stopped
// before they were done, though a later one was reported.
TEST(Progress, ARestartResumesWhereTheUnbrokenRunOfReportedFramesEnds) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp&, RenderScene& s) {
        struct Case {
            int first, last, step;
            std::vector<int> reports;
            int resume;
        };
        const Case cases[] = {
            {1, 10, 1, {}, 1},                               // nothing reported
            {1, 10, 1, {2, 3}, 1},                           // the first frame never came
            {1, 10, 1, {1, 2, 3}, 3},                        // in order: the last report
            {1, 10, 1, {1, 2, 5, 4}, 2},                     // the last report lies past a gap
            {1, 10, 1, {3, 1, 2}, 3},                        // out of order, yet unbroken
            {1, 10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1},  // all done: from the start
            {1, 9, 2, {1, 3, 7}, 3},                         // a step of two
            {-5, 5, 1, {-5, -4, -3}, -3},                    // frames below zero
        };
        for (const Case& c : cases) {
            ProgressTaskInfo task(s.panel, s.writer, c.first, c.last, c.step, true, true, "Rendering", nullptr);
            for (int frame : c.reports) task.updateProgress(frame, 0.);
            EXPECT_EQ(task.getResumeFrame(), c.resume) << testing::PrintToString(c.reports);
        }
    });
}

TEST(Progress, PauseThenRestartResumesWhereTheRenderedFramesEndAndRunsToTheEnd) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        const RenderEnginePtr engine = s.output->getRenderEngine();
        constexpr int kLast = 200;
        std::set<int> before;
        std::vector<int> frames;
        int stops = 0;
        // The lists go with this body, also when a failed check ends it early: so do the connections.
        QObject listener;
        QObject::connect(engine.get(), &RenderEngine::frameRendered, &listener,
                         [&](int frame) { frames.push_back(frame); }, Qt::QueuedConnection);
        QObject::connect(engine.get(), &RenderEngine::renderFinished, &listener, [&] { ++stops; },
                         Qt::QueuedConnection);
        startRender(s.panel, s.writer, 1, kLast);
        const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
        ASSERT_NE(task, nullptr);
        // Past the first two frames, so that a restart from the start does not pass for a resume.
        const auto has = [&](int frame) { return std::find(frames.begin(), frames.end(), frame) != frames.end(); };
        ASSERT_TRUE(app.waitFor([&] { return has(1) && has(2); }, 30000));
        EXPECT_EQ(task->getStatus(), eProgressTaskStatusRunning);
        // A click that runs no events, so that nothing of the engine's stop can have come in before the checks.
        task->pauseButton()->click();
        EXPECT_EQ(task->getStatus(), eProgressTaskStatusPaused);
        EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Paused");
        // The run stops in its own time, and its report of the stop is still to come: a restart now would take that
        // report for the end of the new run, and so waits for it.
        EXPECT_EQ(stops, 0);
        EXPECT_FALSE(task->restartButton()->isEnabled());
        task->onRestartTriggered();
        EXPECT_EQ(task->getStatus(), eProgressTaskStatusPaused);
        // The engine's report of the stop comes last, after those of the frames that were under way.
        ASSERT_TRUE(app.waitFor([&] { return stops == 1 && !engine->hasThreadsWorking(); }, 30000));
        const int resume = task->getResumeFrame();
        ASSERT_GT(resume, 1);
        ASSERT_LT(resume, kLast) << "the render ended before the pause; nothing to resume";
        // The engine's stop report leaves the status as the user set it.
        EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Paused");

        before.insert(frames.begin(), frames.end());
        frames.clear();
        ASSERT_TRUE(task->restartButton()->isEnabled());
        QTest::mouseClick(task->restartButton(), Qt::LeftButton);
        ASSERT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, kRenderWaitMs));
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(*std::min_element(frames.begin(), frames.end()), resume);
        EXPECT_EQ(*std::max_element(frames.begin(), frames.end()), kLast);
        // No frame is missing from the two runs together.
        std::set<int> all = before;
        all.insert(frames.begin(), frames.end());
        for (int frame = 1; frame <= kLast; ++frame) EXPECT_EQ(all.count(frame), 1u) << "frame " << frame;
        EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Finished");
        EXPECT_DOUBLE_EQ(task->getProgressPercent(), 100.);
    });
}

TEST(Progress, ATaskStartedFromAWorkerThreadRunsToItsEndAndSeesACancel) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        ProgressPanel* panel = instance->getGui()->getProgressPanel();
        const NodePtr node = createNode(instance, "kelvo.openfx.GradePlugin");
        ASSERT_NE(node, nullptr);

        // A worker that starts, reports and ends without ever waiting for the main thread.
        std::atomic<int> answeredGoOn{0}, answeredStop{0};
        std::thread worker([&] {
            panel->progressStart(node, "Analysing", "analysis");
            for (int i = 1; i <= 50; ++i) {
                if (panel->updateTask(node, i / 50.)) ++answeredGoOn;
                else ++answeredStop;
            }
            panel->endTask(node);
        });
        worker.join();
        EXPECT_EQ(answeredGoOn.load(), 50);
        EXPECT_EQ(answeredStop.load(), 0);
        ASSERT_TRUE(app.waitFor([&] {
            const ProgressTaskInfoPtr task = panel->getTask(node);
            return !task || task->wasCanceled();
        }));
        // A short task that cannot pause never got a row.
        EXPECT_EQ(panel->getView()->rowCount(), 0);

        // Once the user cancels, the worker's next report says stop.
        std::atomic<bool> started{false}, stop{false};
        std::atomic<bool> sawStop{false};
        std::thread second([&] {
            panel->progressStart(node, "Tracking", "track");
            started = true;
            while (!stop) {
                if (!panel->updateTask(node, 0.5)) {
                    sawStop = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        ASSERT_TRUE(app.waitFor([&] { return started && panel->getTask(node); }));
        app.wait(100);
        panel->getTask(node)->onCancelTriggered();
        const bool stopped = app.waitFor([&] { return sawStop.load(); });
        stop = true;
        second.join();
        EXPECT_TRUE(stopped);

        // A worker's task that turns out long gets its row, made on the main thread; its end takes the row away.
        ASSERT_EQ(panel->getView()->rowCount(), 0);
        std::atomic<bool> reported{false};
        std::thread third([&] {
            panel->progressStart(node, "Solving", "solve");
            std::this_thread::sleep_for(std::chrono::milliseconds(1300));
            panel->updateTask(node, 0.1);  // about 12 s still to go
            reported = true;
        });
        ASSERT_TRUE(app.waitFor([&] { return reported && panel->getView()->rowCount() == 1; }));
        third.join();
        QTableWidget* view = panel->getView();
        EXPECT_EQ(view->item(0, 2)->text(), "Running");
        EXPECT_EQ(view->item(0, 5)->text(), "N/A");
        EXPECT_EQ(view->item(0, 6)->text(), "Solving");
        EXPECT_EQ(panel->getTask(node)->thread(), QCoreApplication::instance()->thread());
        std::thread fourth([&] { panel->endTask(node); });
        fourth.join();
        EXPECT_TRUE(app.waitFor([&] { return panel->getView()->rowCount() == 0; }));

        // A worker that ends a task and at once starts the next one, before the main thread has caught up: the end
        // belongs to the first task, and the second one runs on.
        std::thread fifth([&] {
            panel->progressStart(node, "Tracking", "track");
            panel->endTask(node);
            panel->progressStart(node, "Tracking again", "track");
        });
        fifth.join();
        app.wait(200);
        ASSERT_NE(panel->getTask(node), nullptr);
        EXPECT_FALSE(panel->getTask(node)->wasCanceled());
        bool goOn = false;
        std::thread sixth([&] { goOn = panel->updateTask(node, 0.5); });
        sixth.join();
        EXPECT_TRUE(goOn);
        panel->endTask(node);
    });
    EXPECT_EQ(status, 0);
}

/// The panel lists the work of its window's project: once that project is closed, no task of it stays behind, be
/// it finished, still shown as running, or one that a worker reports on, and the window frozen for a render is
/// thawed.
TEST(Progress, ClosingTheProjectTakesItsTasksOutOfThePanel) {
    GuiApp program;
    program.settings["autoTurbo"] = true;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        QTableWidget* view = s.panel->getView();

        startRender(s.panel, s.writer, 1, 2);
        ASSERT_TRUE(app.waitFor([&] { return s.panel->getTask(s.writer)->getStatus() == eProgressTaskStatusFinished; },
                                30000));
        const NodePtr running = makeWriter(s.instance, app.home().path() + "/long");
        ASSERT_NE(running, nullptr);
        startRender(s.panel, running, 1, 5000);
        ASSERT_TRUE(app.waitFor([&] { return s.panel->getTask(running)->getStatus() == eProgressTaskStatusRunning; },
                                30000));
        EXPECT_TRUE(s.window->isGUIFrozen()) << "a render here freezes the window while it runs";
        const NodePtr tracked = createNode(s.instance, "kelvo.openfx.GradePlugin");
        s.panel->progressStart(tracked, "Tracking", "track");
        ASSERT_EQ(view->rowCount(), 2);

        ASSERT_TRUE(s.window->abortProject(false, false, true));
        app.wait(200);
        EXPECT_EQ(view->rowCount(), 0);
        EXPECT_FALSE(s.window->isGUIFrozen()) << "the render that froze it is gone";
        for (const NodePtr& node : {s.writer, running, tracked})
            EXPECT_FALSE(s.panel->getTask(node)) << node->getLabel();
        bool goOn = true;
        std::thread worker([&] { goOn = s.panel->updateTask(tracked, 0.5); });
        worker.join();
        EXPECT_FALSE(goOn) << "the worker of a closed project is told to stop";
    });
}

/// Renders here and the project's playback freeze the window together: it thaws only once the last of them ends,
/// whichever ends first and whether it ends well or fails.
TEST(Progress, TheWindowFrozenForRendersAndPlaybackThawsOnlyWhenTheLastOneEnds) {
    GuiApp program;
    program.settings["autoTurbo"] = true;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        const NodePtr second = makeWriter(s.instance, app.home().path() + "/second");
        ASSERT_NE(second, nullptr);
        const auto end = [](const NodePtr& writer, int code) {
            auto* output = dynamic_cast<OutputEffectInstance*>(writer->getEffectInstance().get());
            Q_EMIT output->getRenderEngine()->renderFinished(code);
        };
        s.panel->startTask(s.writer, 1, 3, 1, true, true, QStringLiteral("Rendering"));
        s.panel->startTask(second, 1, 3, 1, true, true, QStringLiteral("Rendering"));
        ASSERT_TRUE(s.window->isGUIFrozen());
        end(s.writer, 1);
        EXPECT_TRUE(s.window->isGUIFrozen()) << "the second writer still renders";
        end(second, 0);
        EXPECT_FALSE(s.window->isGUIFrozen());

        ViewerTab* pane = s.window->getViewersList().front();
        pane->getInternalNode()->getNode()->connectInput(s.writer->getInput(0), 0);
        const RenderEnginePtr playback = pane->getInternalNode()->getRenderEngine();
        pane->startPause(true);
        ASSERT_TRUE(app.waitFor([&] { return playback->isDoingSequentialRender() && s.window->isGUIFrozen(); }, 10000));
        s.panel->startTask(s.writer, 1, 3, 1, true, true, QStringLiteral("Rendering"));
        end(s.writer, 0);
        EXPECT_TRUE(s.window->isGUIFrozen()) << "the viewer still plays";
        s.panel->startTask(s.writer, 1, 3, 1, true, true, QStringLiteral("Rendering"));
        pane->abortRendering();
        ASSERT_TRUE(app.waitFor([&] { return !playback->isDoingSequentialRender(); }, 10000));
        app.settle();
        EXPECT_TRUE(s.window->isGUIFrozen()) << "the writer still renders";
        end(s.writer, 0);
        EXPECT_FALSE(s.window->isGUIFrozen());
    });
}

/// Reports that a task's work sent before its project was closed reach the task afterwards: they bring no row of
/// it back into the panel, which lists the tasks of the project open now, and its late end turns no tab.
TEST(Progress, ReportsThatComeAfterTheProjectClosedBringNoRowBackAndTurnNoTab) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        QTableWidget* view = s.panel->getView();
        const NodePtr tracked = createNode(s.instance, "kelvo.openfx.GradePlugin");
        ASSERT_TRUE(s.writer && tracked);
        s.panel->startTask(s.writer, 1, 100, 1, true, true, QStringLiteral("Rendering"));
        s.panel->progressStart(tracked, "Tracking", "track");
        // Both tasks are long: more than a second gone and far more than four seconds left.
        app.wait(1200);
        const ProgressTaskInfoPtr render = s.panel->getTask(s.writer), tracking = s.panel->getTask(tracked);
        ASSERT_TRUE(render && tracking);
        tracking->updateProgressBar(0.01, 0.01);
        ASSERT_EQ(view->rowCount(), 2);

        ASSERT_TRUE(s.window->abortProject(false, false, true));
        app.wait(100);
        ASSERT_EQ(view->rowCount(), 0);
        // What the queue still held for them.
        tracking->updateProgressBar(0.02, 0.02);
        render->updateProgress(2, 0.02);
        EXPECT_EQ(view->rowCount(), 0);
        EXPECT_TRUE(tracking->wasCanceled()) << "the task of a closed project is over";
        // A late end changes no tab: the task's own end brought the panel forward, or put back the tab it had
        // pushed back.
        PanelWidget* previous = s.window->ensureProgressPanelVisible();
        TabWidget* pane = s.panel->getParentPane();
        ASSERT_TRUE(pane && previous && previous != s.panel);
        tracking->cancelTask(false, 0);
        EXPECT_EQ(pane->currentWidget(), s.panel);
        pane->setCurrentWidget(previous);
        render->cancelTask(true, 0);
        EXPECT_EQ(pane->currentWidget(), previous);
    });
}

/// A caller whose node is gone reports for no node: it has no task, not that of some other node that is gone too.
TEST(Progress, ANullNodeHasNoTaskToReportTo) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        ProgressPanel* panel = instance->getGui()->getProgressPanel();
        NodePtr node = createNode(instance, "kelvo.openfx.GradePlugin");
        ASSERT_NE(node, nullptr);
        panel->progressStart(node, "Analysing", "analysis");
        std::weak_ptr<Node> gone = node;
        node->destroyNode(true, false);
        node.reset();
        ASSERT_TRUE(app.waitFor([&] { return gone.expired(); }));
        EXPECT_FALSE(panel->getTask(NodePtr()));
        EXPECT_FALSE(panel->updateTask(NodePtr(), 0.5));
        panel->endTask(NodePtr());
    });
    EXPECT_EQ(status, 0);
}

TEST(Progress, RendersOfOneWriterKeepOneRowAFailureStaysListedAndADoneRenderLeavesWhenAsked) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp&, RenderScene& s) {
        const RenderEnginePtr engine = s.output->getRenderEngine();
        QTableWidget* view = s.panel->getView();
        QCheckBox* removeFinished = nullptr;
        for (QCheckBox* box : s.panel->findChildren<QCheckBox*>())
            if (box->text() == "Remove Finished Tasks") removeFinished = box;
        ASSERT_NE(removeFinished, nullptr);
        removeFinished->setChecked(true);

        // Each render of the writer replaces its former task: the list does not grow, whatever the outcome.
        for (int render = 0; render < 5; ++render) {
            s.panel->startTask(s.writer, 1, 3, 1, true, true, QStringLiteral("Rendering"));
            ASSERT_EQ(view->rowCount(), 1) << render;
            EXPECT_EQ(cellText(view, 0, 2), "Queued") << render;
            // The engine reports a failure: never shown as done, and kept for the user to see.
            Q_EMIT engine->renderFinished(1);
            ASSERT_EQ(view->rowCount(), 1) << render;
            EXPECT_EQ(cellText(view, 0, 2), "Failed") << render;
            EXPECT_TRUE(s.panel->getTask(s.writer)->restartButton()->isEnabled()) << render;
        }

        // Delete with nothing selected changes nothing.
        view->clearSelection();
        QTest::keyClick(s.panel, Qt::Key_Delete);
        EXPECT_EQ(view->rowCount(), 1);

        // A render that ends well leaves the list.
        s.panel->startTask(s.writer, 1, 3, 1, true, true, QStringLiteral("Rendering"));
        ASSERT_EQ(view->rowCount(), 1);
        Q_EMIT engine->renderFinished(0);
        EXPECT_EQ(view->rowCount(), 0);
        EXPECT_EQ(s.panel->getTask(s.writer), nullptr);
    });
}

// A writer's render started again while its run goes on waits for the end of that run, with renders queued or not.
// The end report of the run it replaced, and the frames that run still reports, are not the new render's.
TEST(Progress, ARenderOfAWriterStartedAgainIsMarkedOnlyByItsOwnRun) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        const RenderEnginePtr engine = s.output->getRenderEngine();
        constexpr int kLast = 200;
        std::vector<int> frames;
        QObject listener;
        QObject::connect(engine.get(), &RenderEngine::frameRendered, &listener,
                         [&](int frame) { frames.push_back(frame); }, Qt::QueuedConnection);

        for (const bool queued : {true, false}) {
            SCOPED_TRACE(queued ? "renders queued" : "renders not queued");
            appPTR->getCurrentSettings()->setRenderQueuingEnabled(queued);
            frames.clear();
            ASSERT_TRUE(s.instance->startWritersRendering(false, {{s.output, 1, kLast, 1}}));
            const ProgressTaskInfoPtr first = s.panel->getTask(s.writer);
            ASSERT_NE(first, nullptr);
            ASSERT_TRUE(app.waitFor([&] { return !frames.empty(); }, 30000));
            ASSERT_TRUE(s.instance->startWritersRendering(false, {{s.output, 1, kLast, 1}}));
            const ProgressTaskInfoPtr again = s.panel->getTask(s.writer);
            ASSERT_NE(again, first);
            EXPECT_EQ(first->getStatus(), eProgressTaskStatusPaused);

            // Connected after the new task, so each report has reached the task when it is seen here.
            std::vector<ProgressTaskStatusEnum> atStop;
            QObject stopListener;
            QObject::connect(engine.get(), &RenderEngine::renderFinished, &stopListener,
                             [&] { atStop.push_back(again->getStatus()); }, Qt::QueuedConnection);
            ASSERT_TRUE(app.waitFor([&] { return !atStop.empty(); }, 30000));
            ASSERT_EQ(atStop[0], eProgressTaskStatusQueued) << "the replaced run's end ended the queued render";
            ASSERT_FALSE(again->wasCanceled());
            frames.clear();
            ASSERT_TRUE(app.waitFor([&] { return again->getStatus() == eProgressTaskStatusFinished; }, kRenderWaitMs));
            EXPECT_EQ(atStop.size(), 2u);
            EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Finished");
            EXPECT_DOUBLE_EQ(again->getProgressPercent(), 100.);
            ASSERT_FALSE(frames.empty());
            EXPECT_EQ(*std::min_element(frames.begin(), frames.end()), 1);
            EXPECT_EQ(*std::max_element(frames.begin(), frames.end()), kLast);
        }

        // A render that waits behind another writer's: a late report of success from its own writer's engine
        // neither marks it done nor takes it out of the queue.
        const NodePtr other = makeWriter(s.instance, app.home().path() + "/other");
        ASSERT_NE(other, nullptr);
        auto* otherOutput = dynamic_cast<OutputEffectInstance*>(other->getEffectInstance().get());
        appPTR->getCurrentSettings()->setRenderQueuingEnabled(true);
        ASSERT_TRUE(s.instance->startWritersRendering(false, {{otherOutput, 1, kLast, 1}}));
        ASSERT_TRUE(s.instance->startWritersRendering(false, {{s.output, 1, 3, 1}}));
        const ProgressTaskInfoPtr waiting = s.panel->getTask(s.writer);
        Q_EMIT engine->renderFinished(0);
        Q_EMIT engine->frameRendered(2, 0.5);
        EXPECT_EQ(waiting->getStatus(), eProgressTaskStatusQueued);
        EXPECT_EQ(waiting->getLastRenderedFrame(), -1);
        s.panel->getTask(other)->onCancelTriggered();
        ASSERT_TRUE(app.waitFor([&] { return waiting->getStatus() == eProgressTaskStatusFinished; }, 30000));
        EXPECT_DOUBLE_EQ(waiting->getProgressPercent(), 100.);
    });
}

/// "Render All Writers" and "Render Selected Writers" pass over a writer that renders, and over one that waits for
/// its turn in the queue: pressed again, they leave each render's task as it is, rather than render the whole
/// sequence a second time once the first render ends.
TEST(Progress, TheRenderCommandsPassOverAWriterThatRendersOrWaits) {
    GuiApp program;
    program.settings["queueRenders"] = true;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        const NodePtr second = makeWriter(s.instance, app.home().path() + "/second");
        ASSERT_TRUE(s.writer && second);
        auto* secondOutput = dynamic_cast<OutputEffectInstance*>(second->getEffectInstance().get());
        s.window->renderAllWriters();
        const ProgressTaskInfoPtr running = s.panel->getTask(s.writer);
        const ProgressTaskInfoPtr waiting = s.panel->getTask(second);
        ASSERT_TRUE(running && waiting);
        ASSERT_TRUE(app.waitFor([&] { return s.output->areKnobsFrozen(); }, 30000)) << "the first one renders";
        ASSERT_TRUE(s.instance->isRenderWaiting(secondOutput)) << "the second one waits";

        s.window->renderAllWriters();
        EXPECT_EQ(s.panel->getTask(s.writer).get(), running.get());
        EXPECT_EQ(s.panel->getTask(second).get(), waiting.get());
        for (const NodePtr& writer : {s.writer, second}) {
            s.window->getNodeGraph()->selectNode(std::dynamic_pointer_cast<NodeGui>(writer->getNodeGui()), false);
            s.window->renderSelectedNode();
        }
        EXPECT_EQ(s.panel->getTask(s.writer).get(), running.get());
        EXPECT_EQ(s.panel->getTask(second).get(), waiting.get());
        EXPECT_NE(running->getStatus(), eProgressTaskStatusPaused) << "no second render took the first one's place";

        waiting->onCancelTriggered();
        EXPECT_FALSE(s.instance->isRenderWaiting(secondOutput)) << "nothing more of it waits";
        running->onCancelTriggered();
        ASSERT_TRUE(app.waitFor([&] {
            return !s.instance->isRenderWaitingOrRunning(s.output) &&
                   !s.instance->isRenderWaitingOrRunning(secondOutput);
        }, kRenderWaitMs));
    });
}

TEST(Progress, AfterARestartInAnotherProcessOnlyTheNewProcessReportsToTheTask) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        const QString project = QString::fromStdString(app.home().file("copy.oxp"));
        // Two processes of the same writer, never started: the test speaks for them.
        const auto first = std::make_shared<ProcessHandler>(project, s.output);
        const auto second = std::make_shared<ProcessHandler>(project, s.output);
        s.panel->startTask(s.writer, 1, 10, 1, true, true, QStringLiteral("Rendering"), first);
        const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
        ASSERT_NE(task, nullptr);
        Q_EMIT first->frameRendered(1, 0.1);
        EXPECT_EQ(task->getLastRenderedFrame(), 1);
        s.panel->onTaskRestarted(s.writer, second);
        // The first process, killed by the restart, reports its last frame and its end late.
        Q_EMIT first->frameRendered(2, 0.2);
        Q_EMIT first->processFinished(2);
        EXPECT_EQ(task->getLastRenderedFrame(), 1) << "a frame of the process that the restart replaced";
        EXPECT_FALSE(task->wasCanceled()) << "the replaced process's end ended the new run";
        Q_EMIT second->frameRendered(3, 0.3);
        EXPECT_EQ(task->getLastRenderedFrame(), 3);
        Q_EMIT second->processFinished(0);
        EXPECT_TRUE(task->wasCanceled() || s.panel->getTask(s.writer) == nullptr) << "the new process's end counts";
    });
}

// A background render reads the project as it was saved for it: its writer deleted for good in the window, by a
// script, the process still renders, and the task follows it to its end.
TEST(Progress, ABackgroundRenderWhoseWriterIsDestroyedIsFollowedToItsEnd) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        const QString project = QString::fromStdString(app.home().file("copy.oxp"));
        // A process never started: the test speaks for it. The render queue keeps the writer's effect while its
        // process runs.
        const auto process = std::make_shared<ProcessHandler>(project, s.output);
        const EffectInstancePtr kept = s.writer->getEffectInstance();
        s.panel->startTask(s.writer, 1, 2, 1, true, true, QStringLiteral("Rendering"), process);
        const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
        ASSERT_NE(task, nullptr);
        Q_EMIT process->frameRendered(1, 0.5);
        const NodeWPtr writer = s.writer;
        s.writer->destroyNode(false, true);
        s.writer.reset();
        ASSERT_TRUE(app.waitFor([&] { return writer.expired(); }, 30000));
        Q_EMIT process->frameRendered(2, 1.);
        EXPECT_EQ(task->getLastRenderedFrame(), 2);
        Q_EMIT process->processFinished(0);
        EXPECT_EQ(task->getStatus(), eProgressTaskStatusFinished);
        EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Finished");
        EXPECT_DOUBLE_EQ(task->getProgressPercent(), 100.);
    });
}

// A paused background render reports its end to the task until a restart gives the task a new process. A restart
// that waited in the render queue would take that late report for its own end, show "Finished" or "Failed" and drop
// itself from the queue: restart waits until the paused process has ended.
TEST(Progress, ARestartWaitsForThePausedProcessToEnd) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        // A process that takes no notice of the cancel and ends a moment later, as one busy with a frame does.
        const std::string script = app.home().file("busy.sh");
        {
            QFile file(QString::fromStdString(script));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\nexec sleep 1\n");
            file.close();
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        }
        const QString project = QString::fromStdString(app.home().file("copy.oxp"));
        const auto process =
            std::make_shared<ProcessHandler>(project, s.output, std::nullopt, QString::fromStdString(script));
        int ends = 0;
        QObject listener;
        QObject::connect(process.get(), &ProcessHandler::processFinished, &listener, [&] { ++ends; });
        process->startProcess();
        ASSERT_TRUE(app.waitFor([&] { return process->isRunning(); }, 10000));
        s.panel->startTask(s.writer, 1, 10, 1, true, true, QStringLiteral("Rendering"), process);
        const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
        ASSERT_NE(task, nullptr);
        Q_EMIT process->frameRendered(1, 0.1);
        ASSERT_EQ(task->getStatus(), eProgressTaskStatusRunning);

        task->pauseButton()->click();
        ASSERT_EQ(task->getStatus(), eProgressTaskStatusPaused);
        ASSERT_EQ(ends, 0);
        EXPECT_FALSE(task->restartButton()->isEnabled());
        task->onRestartTriggered();
        EXPECT_EQ(task->getStatus(), eProgressTaskStatusPaused);
        EXPECT_TRUE(task->wasCanceled()) << "restarted before the paused process ended";

        ASSERT_TRUE(app.waitFor([&] { return ends == 1; }, 20000));
        EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Paused") << "the paused process's end changes no status";
        EXPECT_TRUE(task->restartButton()->isEnabled());
    });
}

// A render process that falls silent before it reports its first frame (stuck loading the project, say) is noted
// on its task as one that stops speaking later is; the task stays Queued, and its own message comes back when the
// process ends.
TEST(Progress, ABackgroundRenderSilentBeforeItsFirstFrameIsNotedOnItsQueuedTask) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        // A process that says nothing until the file "go" is there, then exits before its render's end.
        const std::string script = app.home().file("silent.sh"), go = app.home().file("go");
        {
            QFile file(QString::fromStdString(script));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(("#!/bin/sh\nwhile [ ! -e '" + go + "' ]; do sleep 0.1; done\n").c_str());
            file.close();
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
        }
        qputenv("OMBRIX_TEST_RENDER_SILENCE_MS", "200");
        const QString project = QString::fromStdString(app.home().file("copy.oxp"));
        const auto process =
            std::make_shared<ProcessHandler>(project, s.output, std::nullopt, QString::fromStdString(script));
        qunsetenv("OMBRIX_TEST_RENDER_SILENCE_MS");
        process->startProcess();
        ASSERT_TRUE(app.waitFor([&] { return process->isRunning(); }, 10000));
        s.panel->startTask(s.writer, 1, 10, 1, true, true, QStringLiteral("Rendering"), process);
        const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
        ASSERT_NE(task, nullptr);
        QTableWidget* view = s.panel->getView();
        ASSERT_TRUE(app.waitFor([&] { return process->isSilent(); }, 20000));
        EXPECT_TRUE(app.waitFor(
            [&] { return cellText(view, 0, 6).startsWith("No word from the render process for "); }, 5000))
            << cellText(view, 0, 6).toStdString();
        EXPECT_EQ(cellText(view, 0, 2), "Queued");
        EXPECT_EQ(cellText(view, 0, 4), "N/A");

        QFile gate(QString::fromStdString(go));
        ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
        gate.close();
        ASSERT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, 20000));
        EXPECT_EQ(cellText(view, 0, 2), "Failed");
        EXPECT_EQ(cellText(view, 0, 6), "Rendering");
    });
}

// The preference for background renders is off by the time a render that began in a process starts again: the task
// follows the run in this process to its end, and the process it left reports to it no more.
TEST(Progress, ARenderRestartedHereAfterABackgroundRunIsFollowedToItsEnd) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        const QString project = QString::fromStdString(app.home().file("copy.oxp"));
        // A process never started: the test speaks for it.
        const auto process = std::make_shared<ProcessHandler>(project, s.output);
        s.panel->startTask(s.writer, 1, 10, 1, true, true, QStringLiteral("Rendering"), process);
        const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
        ASSERT_NE(task, nullptr);
        Q_EMIT process->frameRendered(1, 0.1);
        task->pauseButton()->click();
        ASSERT_EQ(task->getStatus(), eProgressTaskStatusPaused);
        ASSERT_TRUE(task->restartButton()->isEnabled());
        task->restartButton()->click();
        ASSERT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, 60000))
            << "status " << task->getStatus();
        EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Finished");
        EXPECT_DOUBLE_EQ(task->getProgressPercent(), 100.);
        EXPECT_EQ(task->getProcess(), nullptr);
        Q_EMIT process->processFinished(2);
        EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Finished") << "the process that the task left";
    });
}

TEST(Progress, ARestartedTaskShowsNoTimeLeftUntilItsFirstReport) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        s.panel->startTask(s.writer, 1, 10, 1, true, true, QStringLiteral("Rendering"));
        const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
        ASSERT_NE(task, nullptr);
        QTableWidget* view = s.panel->getView();
        app.wait(200);
        task->updateProgress(1, 0.1);
        task->onRefreshLabelTimeout();
        EXPECT_NE(cellText(view, 0, 4), "N/A");
        task->pauseButton()->click();
        ASSERT_EQ(task->getStatus(), eProgressTaskStatusPaused);
        ASSERT_TRUE(task->restartButton()->isEnabled());
        // No event runs between the click and the checks: nothing of the new run has reported yet.
        task->restartButton()->click();
        EXPECT_EQ(cellText(view, 0, 2), "Queued");
        task->onRefreshLabelTimeout();
        EXPECT_EQ(cellText(view, 0, 4), "N/A");
        ASSERT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, kRenderWaitMs));
    });
}

// A render that starts again from its first frame starts from nothing done: should it fail before its first frame,
// the row shows no full bar beside "Failed".
TEST(Progress, ARenderStartedAgainFromItsFirstFrameShowsNothingDoneUntilItsFramesCome) {
    GuiApp program;
    program.whenModal = [](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection); };
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        s.panel->startTask(s.writer, 1, 4, 1, true, true, QStringLiteral("Rendering"));
        const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
        ASSERT_NE(task, nullptr);
        for (int frame = 1; frame <= 4; ++frame) task->updateProgress(frame, frame / 4.);
        task->cancelTask(true, 0);
        ASSERT_EQ(cellText(s.panel->getView(), 0, 2), "Finished");
        auto* bar = qobject_cast<QProgressBar*>(s.panel->getView()->cellWidget(0, 1));
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->value(), 100);

        // The new run cannot write.
        auto file = std::dynamic_pointer_cast<KnobStringBase>(s.writer->getKnobByName("filename"));
        file->setValue("/proc/unwritable/out.####.png");
        ASSERT_TRUE(task->restartButton()->isEnabled());
        task->restartButton()->click();
        EXPECT_EQ(task->getProgressPercent(), 0.);
        EXPECT_EQ(bar->value(), 0);
        ASSERT_TRUE(app.waitFor([&] { return task->getStatus() == eProgressTaskStatusFinished; }, kRenderWaitMs));
        EXPECT_EQ(cellText(s.panel->getView(), 0, 2), "Failed");
        EXPECT_LT(bar->value(), 100);
    });
}

// A tab of the window that the panel can push back and that can be closed meanwhile.
class ClosableTab : public QLabel, public PanelWidget {
public:
    explicit ClosableTab(Gui* gui) : QLabel(QStringLiteral("Other")), PanelWidget(this, gui) {
        setScriptName("closableTab");
        setLabel("Other");
    }
    // As the program's own panels do: the window keeps no pointer to a panel that has gone.
    ~ClosableTab() override {
        if (Gui* gui = getGui()) gui->unregisterTab(this);
    }
};

// A closable tab added to `pane` and put in front.
ClosableTab* otherTabInFront(TabWidget* pane, Gui* gui) {
    auto* other = new ClosableTab(gui);
    pane->appendTab(other, other);
    pane->setCurrentWidget(other);
    return other;
}

TEST(Progress, ACancelPutsBackTheTabThatWasInFrontUnlessThatTabWasClosed) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp&, RenderScene& s) {
        s.window->ensureProgressPanelVisible();
        TabWidget* pane = s.panel->getParentPane();
        ASSERT_NE(pane, nullptr);

        for (const bool closeTab : {false, true}) {
            ClosableTab* other = otherTabInFront(pane, s.window);
            s.panel->startTask(s.writer, 1, 10, 1, true, true, QStringLiteral("Rendering"));
            const ProgressTaskInfoPtr task = s.panel->getTask(s.writer);
            ASSERT_NE(task, nullptr);
            task->onShowProgressPanelTimerTimeout();
            ASSERT_EQ(pane->currentWidget(), s.panel);
            if (closeTab) {
                pane->removeTab(other, false);
                delete other;
            }
            task->onCancelTriggered();
            EXPECT_EQ(pane->currentWidget(), closeTab ? static_cast<PanelWidget*>(s.panel) : other) << closeTab;
            if (!closeTab) {
                pane->removeTab(other, false);
                delete other;
            }
        }
    });
}

// A render that has ended is done with the tab it pushed back: rendering the writer again, which replaces that ended
// task, keeps the panel in front rather than bringing back the tab of the earlier render until the new one shows it.
TEST(Progress, RenderingAWriterAgainKeepsThePanelInFront) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp&, RenderScene& s) {
        const RenderEnginePtr engine = s.output->getRenderEngine();
        s.window->ensureProgressPanelVisible();
        TabWidget* pane = s.panel->getParentPane();
        ASSERT_NE(pane, nullptr);
        ClosableTab* other = otherTabInFront(pane, s.window);

        s.panel->startTask(s.writer, 1, 10, 1, true, true, QStringLiteral("Rendering"));
        s.panel->getTask(s.writer)->onShowProgressPanelTimerTimeout();
        ASSERT_EQ(pane->currentWidget(), s.panel);
        Q_EMIT engine->renderFinished(0);
        ASSERT_EQ(s.panel->getTask(s.writer)->getStatus(), eProgressTaskStatusFinished);
        EXPECT_EQ(pane->currentWidget(), s.panel) << "an ended render leaves the panel in front";

        s.panel->startTask(s.writer, 1, 10, 1, true, true, QStringLiteral("Rendering"));
        EXPECT_EQ(pane->currentWidget(), s.panel);
        pane->removeTab(other, false);
        delete other;
    });
}

/// A selected row draws every column title in bold: each title still fits its column.
TEST(Progress, TheColumnTitlesShowWholeOverASelectedRow) {
    GuiApp program;
    runWithWriter(program, [&](GuiApp& app, RenderScene& s) {
        s.panel->startTask(s.writer, 1, 10, 1, true, true, QStringLiteral("Rendering"));
        s.window->ensureProgressPanelVisible();
        QTableWidget* view = s.panel->getView();
        ASSERT_EQ(view->rowCount(), 1);
        view->selectRow(0);
        QApplication::processEvents();
        QHeaderView* header = view->horizontalHeader();
        // The last column stretches over what is left.
        for (int column = 0; column + 1 < view->columnCount(); ++column) {
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column))
                << view->horizontalHeaderItem(column)->text().toStdString();
        }
        app.save(s.panel->grab().toImage(), "progress_selected_row");
        s.panel->getTask(s.writer)->cancelTask(false, 0);
    });
}

TEST(Progress, FrameCountsIncludeBothEnds) {
    EXPECT_EQ(progressTaskFrameCount(1, 10, 3), 4);  // 1, 4, 7, 10
    EXPECT_EQ(progressTaskFrameCount(1, 10, 1), 10);
    EXPECT_EQ(progressTaskFrameCount(5, 5, 2), 1);
    EXPECT_EQ(progressTaskFrameCount(1, 9, 3), 3);  // 1, 4, 7
    EXPECT_EQ(progressTaskFrameCount(10, 1, 1), 0);
    EXPECT_EQ(progressTaskFrameCount(1, 10, 0), 0);
}

}  // namespace
}  // namespace Ombrix::Test
