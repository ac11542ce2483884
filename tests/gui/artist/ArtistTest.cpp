// An artist's session in the real window, from an empty project to a rendered shot: nodes made with the creation
// dialog and wired by dragging edges, keys set in the panel and moved in the curve editor and the dope sheet, an
// expression, the whole history undone to the empty project and redone, the project saved and opened again, and the
// writer rendered in a separate process while the window keeps answering; on the way a feathered roto shape is
// drawn in the viewer and a point tracked over the plates.

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoGroup>
#include <QUndoStack>
#include <algorithm>
#include <vector>
#include <fstream>
#include <ctime>
#include <map>
#include <unistd.h>

#include "engine/animation/Curve.h"
#include "engine/app/AppManager.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/output/RenderEngine.h"
#include "engine/output/process/ProcessHandler.h"
#include "engine/project/Project.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveWidget.h"
#include "gui/dialogs/ProgressPanel.h"
#include "gui/dialogs/ProgressTaskInfo.h"
#include "gui/dopesheet/DopeSheet.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/dopesheet/DopeSheetView.h"
#include "gui/dopesheet/HierarchyView.h"
#include "gui/filedialog/SequenceFileDialog.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerToolButton.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/artist/Hands.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ProgramRun.h"
#include "tests/support/TempDir.h"

namespace Ombrix::Test {
namespace {

// The thread sanitizer slows every access of the main thread some ten times: a turn of the event loop that takes
// 10 ms here takes 100 ms there, so the bounds on its turns are as much longer. The address sanitizer slows it some
// three times: the start of the render that takes 70 ms of the main thread here takes 190 to 250 ms there.
#if defined(__SANITIZE_THREAD__)
constexpr qint64 kSlowdown = 10;
#elif defined(__SANITIZE_ADDRESS__)
constexpr qint64 kSlowdown = 4;
#else
constexpr qint64 kSlowdown = 1;
#endif

using testing::ElementsAre;
using testing::Pair;
using Keys = std::vector<std::pair<double, double>>;

/// The window under test starts its background renders with its own executable, which is this test program: such
/// a start becomes the real program, with the same arguments.
const bool kIsRenderProcess = [] {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(file, argument, '\0');) arguments.push_back(argument);
    if (std::find(arguments.begin(), arguments.end(), "--IPCpipe") == arguments.end()) return false;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    execv(OMBRIX_BINARY_DIR "/bin/Ombrix", argv.data());
    _exit(127);
}();

constexpr int kFirstFrame = 1;
constexpr int kLastFrame = 5;

/// Small plates of five frames: a dusk gradient with a soft band, and gravel with a bright chip that slides three
/// pixels to the right each frame, for the tracker to follow.
struct Plates {
    explicit Plates(const QString& folder) : dir(folder) {
        QDir().mkpath(dir);
        for (int frame = kFirstFrame; frame <= kLastFrame; ++frame) {
            QImage sky(160, 90, QImage::Format_RGB32), ground(160, 90, QImage::Format_RGB32);
            unsigned seed = 7;
            for (int y = 0; y < 90; ++y) {
                for (int x = 0; x < 160; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    const int grain = int((seed >> 16) % 60);
                    sky.setPixel(x, y, qRgb(30 + y * 2, 40 + y, 110 - y / 2 + (std::abs(x - 20 * frame) < 6 ? 60 : 0)));
                    ground.setPixel(x, y, qRgb(60 + grain, 55 + grain, 45 + grain));
                }
            }
            for (int y = 40; y < 50; ++y) {
                for (int x = 0; x < 10; ++x) ground.setPixel(50 + 3 * (frame - 1) + x, y, qRgb(250, 245, 235));
            }
            sky.save(QString("%1/sky.%2.png").arg(dir).arg(frame));
            ground.save(QString("%1/ground.%2.png").arg(dir).arg(frame));
        }
    }
    QString dir;
};

Keys keysOf(const NodePtr& node, const std::string& name, int dimension = 0) {
    Keys keys;
    const KnobIPtr knob = node ? node->getKnobByName(name) : KnobIPtr();
    const CurvePtr curve = knob ? knob->getCurve(ViewSpec(0), dimension) : CurvePtr();
    if (!curve) return keys;
    for (const KeyFrame& k : curve->getKeyFrames_mt_safe()) keys.emplace_back(k.getTime(), k.getValue());
    return keys;
}

/// A saved project without the view of the viewers that follow their image (not zoomed nor panned since the last
/// fit): such a view is fitted again to the size of the pane that shows it, which is the window's, not the project's.
QByteArray withoutFittedViews(const QByteArray& project) {
    static const QRegularExpression fitted(
        QStringLiteral("<zoomLeft>[^<]*</zoomLeft>\\s*<zoomBottom>[^<]*</zoomBottom>\\s*<zoomFactor>[^<]*</zoomFactor>"
                       "(?=(?:(?!<zoomLeft>).)*<ZoomOrPanSinceFit>0</ZoomOrPanSinceFit>)"),
        QRegularExpression::DotMatchesEverythingOption);
    return QString::fromUtf8(project).replace(fitted, QStringLiteral("<fitted/>")).toUtf8();
}

/// The text of the progress panel's first task in `column`.
QString progressCell(ProgressPanel* panel, int column) {
    QTableWidgetItem* item = panel->getView()->item(0, column);
    return item ? item->text() : QString();
}

/// The processor time that the calling thread has used, in milliseconds.
qint64 threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/// The splitter that holds the pane of `panel`.
Splitter* splitAround(PanelWidget* panel) {
    TabWidget* pane = panel ? panel->getParentPane() : nullptr;
    for (QWidget* up = pane ? pane->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto* split = qobject_cast<Splitter*>(up)) return split;
    }
    return nullptr;
}

/// The time that the event loop spends composing windows on the screen. With software OpenGL, as on a machine
/// without a graphics card, each composition of a window that holds OpenGL widgets takes tens of milliseconds, which
/// tells nothing of the program's own work.
class PaintClock : public QObject {
public:
    PaintClock() { QApplication::instance()->installEventFilter(this); }
    ~PaintClock() override { QApplication::instance()->removeEventFilter(this); }
    qint64 spent = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest || _inside) return false;
        _inside = true;
        QElapsedTimer timer;
        timer.start();
        object->event(event);
        spent += timer.elapsed();
        _inside = false;
        return true;
    }

private:
    bool _inside = false;
};

/// The user's history across the window's undo stacks: each action, once done, is one step on the stack that it
/// went to, in the order of the actions.
class History {
public:
    /// `settle` waits until the viewer shows the current state, before an action and after an undo or a redo.
    History(Gui* window, std::function<void()> settle) : _window(window), _settle(std::move(settle)) {}

    /// Runs the user's action and records the steps that it made, all on one stack (a typed expression is two: the
    /// expression, then the value); a failure when it made none, or steps on several stacks.
    testing::AssertionResult record(const std::function<void()>& action) {
        if (_settle) _settle();
        std::map<QUndoStack*, int> before;
        for (QUndoStack* stack : _window->getUndoGroup()->stacks()) before[stack] = stack->index();
        action();
        QApplication::processEvents();
        QUndoStack* moved = nullptr;
        int count = 0, stacks = 0;
        for (QUndoStack* stack : _window->getUndoGroup()->stacks()) {
            const auto found = before.find(stack);
            const int grown = stack->index() - (found == before.end() ? 0 : found->second);
            if (grown > 0) {
                moved = stack;
                count += grown;
                ++stacks;
            }
        }
        if (stacks > 1) return testing::AssertionFailure() << count << " steps on " << stacks << " stacks";
        if (!moved) return testing::AssertionFailure() << "no undo step";
        _steps.insert(_steps.end(), count, moved);
        return testing::AssertionSuccess() << count << " steps";
    }

    std::size_t size() const { return _steps.size(); }

    /// Undoes every step, the last one first, as the Edit menu does for the stack of the pane that has the focus.
    bool undoAll() {
        for (std::size_t left = _steps.size(); left-- > 0;) {
            if (!trigger(_steps[left], true)) return false;
        }
        return true;
    }

    bool redoAll() {
        for (QUndoStack* stack : _steps) {
            if (!trigger(stack, false)) return false;
        }
        return true;
    }

private:
    bool trigger(QUndoStack* stack, bool undo) {
        if (!_window->getUndoGroup()->stacks().contains(stack)) return false;
        _window->getUndoGroup()->setActiveStack(stack);
        QAction* action = undo ? _window->getCurrentUndoAction() : _window->getCurrentRedoAction();
        if (!action || !action->isEnabled()) return false;
        action->trigger();
        QApplication::processEvents();
        if (_settle) _settle();
        return true;
    }

    Gui* _window;
    std::function<void()> _settle;
    std::vector<QUndoStack*> _steps;
};

/// What comes back when the project opens again: its nodes and their connections, and the panels that were open.
struct GraphRecord {
    std::vector<std::string> nodes;  // "name (plug-in) <- input, input"
    std::vector<std::string> openPanels;
    bool operator==(const GraphRecord& o) const { return nodes == o.nodes && openPanels == o.openPanels; }
};

std::ostream& operator<<(std::ostream& out, const GraphRecord& r) {
    for (const std::string& n : r.nodes) out << n << "; ";
    out << "panels:";
    for (const std::string& p : r.openPanels) out << ' ' << p;
    return out;
}

GraphRecord recordOf(const GuiAppInstancePtr& instance) {
    GraphRecord record;
    for (const NodePtr& node : instance->getProject()->getNodes()) {
        if (!node->isActivated()) continue;
        std::string line = node->getScriptName() + " (" + node->getPluginID() + ") <-";
        for (int i = 0; i < node->getNInputs(); ++i) {
            const NodePtr input = node->getInput(i);
            line += ' ' + (input ? input->getScriptName() : std::string("-"));
        }
        record.nodes.push_back(line);
        const NodeGuiPtr item = itemOf(node);
        if (item && item->isSettingsPanelVisible()) record.openPanels.push_back(node->getScriptName());
    }
    std::sort(record.nodes.begin(), record.nodes.end());
    std::sort(record.openPanels.begin(), record.openPanels.end());
    return record;
}

/// The artist at the window: the node graph, the editors and the viewer, with the mouse and the keyboard.
class Artist {
public:
    Artist(GuiApp& app) : app(app), instance(app.firstInstance()), window(instance->getGui()) {
        graph = window->getNodeGraph();
        // The file dialogs that a new reader or writer opens get the next path in `files`; message boxes are
        // recorded and closed.
        app.whenModal = [this](QWidget* modal) {
            if (auto* dialog = qobject_cast<SequenceFileDialog*>(modal)) {
                if (files.empty()) {
                    dialog->cancelButton()->click();
                    return;
                }
                dialog->selectionLineEdit()->setText(files.front());
                files.erase(files.begin());
                dialog->acceptButton()->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                messages << box->text();
                box->done(0);
            }
        };
    }
    ~Artist() { app.whenModal = {}; }

    /// Brings the editor to the front of its pane.
    template <typename Editor>
    static void show(Editor* editor, QWidget* view) {
        if (TabWidget* pane = editor->getParentPane()) pane->setCurrentWidget(editor);
        GuiApp::waitFor([&] { return view->isVisible() && view->width() > 100; });
    }

    /// A click on empty space of the graph at `at` (viewport pixels), which drops the selection.
    void clickGraph(QPoint at) { click(graph->viewport(), at); }

    /// Tab with the pointer over the graph at `at`, the plug-in's name typed into the creation dialog and Return:
    /// the node that this made.
    NodePtr createWithDialog(QPoint at, const QString& typed) {
        clickGraph(at);
        graph->setFocus(Qt::MouseFocusReason);
        QCursor::setPos(graph->viewport()->mapToGlobal(at));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const NodesList before = instance->getProject()->getNodes();
        QTest::keyClick(graph, Qt::Key_Tab);
        NodeCreationDialog* dialog = nullptr;
        if (!GuiApp::waitFor([&] {
                dialog = graph->findChild<NodeCreationDialog*>();
                return dialog && dialog->isVisible() && QApplication::focusWidget() == dialog->getLineEdit();
            }, 20000)) {
            ADD_FAILURE() << "no creation dialog with the focus in its field after Tab";
            return nullptr;
        }
        QTest::keyClicks(QApplication::focusWidget(), typed);
        GuiApp::settle();
        GuiApp::save(window->grab().toImage(), "artist_create_" + typed.toLower());
        QTest::keyClick(dialog->getLineEdit(), Qt::Key_Return);
        // The node in the graph that was not there before; a reader's or writer's own decoder has no item.
        NodePtr made;
        GuiApp::waitFor([&] {
            for (const NodePtr& node : instance->getProject()->getNodes()) {
                if (itemOf(node) && std::find(before.begin(), before.end(), node) == before.end()) made = node;
            }
            return made != nullptr;
        }, 20000);
        if (!made) ADD_FAILURE() << "no new node in the graph after \"" << typed.toStdString() << "\" and Return";
        return made;
    }

    QPoint viewPointOf(const NodePtr& node) const {
        const NodeGuiPtr item = itemOf(node);
        return graph->mapFromScene(item->mapToScene(item->boundingRect().center()));
    }

    /// Selects `node` with a click, which shows the arrows of its free optional inputs, and drags its input edge
    /// onto `source`.
    void connect(const NodePtr& node, int inputNb, const NodePtr& source) {
        const NodeGuiPtr item = itemOf(node);
        if (item) click(graph->viewport(), viewPointOf(node));
        Edge* input = item ? item->getInputArrow(inputNb) : nullptr;
        ASSERT_TRUE(input && itemOf(source)) << node->getScriptName() << " input " << inputNb << " of "
                                             << node->getNInputs() << " edge " << bool(input) << " source "
                                             << source->getScriptName() << " " << bool(itemOf(source));
        const QPoint p1 = graph->mapFromScene(input->mapToScene(input->line().p1()));
        const QPoint p2 = graph->mapFromScene(input->mapToScene(input->line().p2()));
        // A connected edge is taken in its middle: its end lies against the node that it comes from.
        const QPoint grab = input->getSource() ? graph->mapFromScene(input->mapToScene(input->line().pointAt(0.5)))
                                               : p2 + (p1 - p2) / 8;
        drag(graph->viewport(), grab, viewPointOf(source));
    }

    void seek(int frame) {
        instance->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
        GuiApp::settle();
    }

    ViewerTab* viewer() const {
        const std::list<ViewerTab*> viewers = window->getViewersList();
        return viewers.empty() ? nullptr : viewers.front();
    }

    /// Lets the viewer's renders end: none runs before and after every call they queued has been handled, so
    /// that neither a render asked for nor the image of one that ended is still on its way.
    void waitForViewer() {
        ViewerTab* tab = viewer();
        if (!tab) return;
        ViewerInstance* node = tab->getInternalNode();
        const auto idle = [&] { return !node->getRenderEngine()->hasThreadsWorking(); };
        EXPECT_TRUE(GuiApp::waitFor([&] { return idle() && (GuiApp::settle(), idle()); }, 30000))
            << "the viewer's renders did not end";
    }

    /// The viewer's picture once it shows `frame` and its renders have ended, as the window shows it: a picture
    /// drawn again into a framebuffer of its own holds the overlays but not the image.
    QImage viewerAt(int frame) {
        seek(frame);
        waitForViewer();
        ViewerTab* tab = viewer();
        if (!tab) return QImage();
        ViewerGL* gl = tab->getViewer();
        return window->grab(QRect(gl->mapTo(window, QPoint(0, 0)), gl->size())).toImage();
    }

    /// The entry of the viewer's tool bar that picks `tool`.
    QAction* toolAction(const QString& tool) const {
        ViewerTab* tab = viewer();
        if (!tab) return nullptr;
        for (auto* button : tab->findChildren<ViewerToolButton*>()) {
            if (!button->isVisible()) continue;
            for (QAction* action : button->actions()) {
                if (action->data().toStringList().value(1) == tool) return action;
            }
        }
        return nullptr;
    }

    /// The shown button of the viewer's rows whose tool tip says `tip`.
    QAbstractButton* viewerButton(const QString& tip) const {
        ViewerTab* tab = viewer();
        if (!tab) return nullptr;
        for (auto* button : tab->findChildren<QAbstractButton*>()) {
            if (button->isVisible() && button->toolTip().contains(tip)) return button;
        }
        return nullptr;
    }

    GuiApp& app;
    GuiAppInstancePtr instance;
    Gui* window;
    NodeGraph* graph;
    QStringList files;
    QStringList messages;
};

TEST(ArtistSession, FromAnEmptyProjectToARenderedShotNothingIsLost) {
    TempDir shot;
    const QString dir = QString::fromStdString(shot.path());
    const Plates plates(dir + "/plates");
    const QString project = dir + "/comp.oxp";
    const QString renders = dir + "/renders";
    QDir().mkpath(renders);
    QByteArray beforeUndo;
    GraphRecord saved;
    ViewerCompositingOperatorEnum viewerOperator = eViewerCompositingOperatorNone;
    QList<int> viewerSplit;

    GuiApp program;
    program.settings["renderNewProcess"] = true;
    const int status = program.run({}, [&](GuiApp& app) {
        Artist artist(app);
        Gui* window = artist.window;
        // The artist looks at the viewer's result before each edit, and after each undo and redo.
        History history(window, [&] { artist.waitForViewer(); });
        const GraphRecord empty = recordOf(artist.instance);

        // Two readers, a merge, a transform and a writer, made with the creation dialog where the pointer is,
        // nothing selected, so that nothing connects by itself. The merge's B input points up and to the right, so
        // the sky stands on the right.
        NodePtr sky, ground, transform, merge, writer;
        artist.files = QStringList{plates.dir + "/sky.#.png"};
        ASSERT_TRUE(history.record([&] { sky = artist.createWithDialog(QPoint(400, 60), "Read"); }));
        artist.files = QStringList{plates.dir + "/ground.#.png"};
        ASSERT_TRUE(history.record([&] { ground = artist.createWithDialog(QPoint(120, 60), "Read"); }));
        ASSERT_TRUE(history.record([&] { transform = artist.createWithDialog(QPoint(120, 180), "Transform"); }));
        ASSERT_TRUE(history.record([&] { merge = artist.createWithDialog(QPoint(250, 300), "Merge"); }));
        artist.files = QStringList{renders + "/gui.#.png"};
        ASSERT_TRUE(history.record([&] { writer = artist.createWithDialog(QPoint(250, 420), "Write"); }));
        ASSERT_TRUE(sky && ground && transform && merge && writer) << artist.messages.join('\n').toStdString();
        EXPECT_TRUE(sky->getEffectInstance()->isReader());
        EXPECT_EQ(transform->getPluginID(), kPluginIdOfxTransform);
        EXPECT_EQ(merge->getPluginID(), kPluginIdOfxMerge);
        EXPECT_TRUE(writer->getEffectInstance()->isWriter());
        for (const NodePtr& node : {sky, ground, transform, merge, writer}) {
            EXPECT_EQ(node->getInput(0), nullptr) << node->getScriptName() << " came unconnected";
        }

        artist.graph->centerOnAllNodes();
        GuiApp::settle();
        GuiApp::save(window->grab().toImage(), "artist_1_nodes");
        ASSERT_TRUE(history.record([&] { artist.connect(transform, 0, ground); }));
        ASSERT_TRUE(history.record([&] { artist.connect(merge, 0, sky); }));        // B
        ASSERT_TRUE(history.record([&] { artist.connect(merge, 1, transform); }));  // A
        ASSERT_TRUE(history.record([&] { artist.connect(writer, 0, merge); }));
        const NodePtr viewerNode = artist.viewer()->getInternalNode()->getNode();
        ASSERT_TRUE(history.record([&] { artist.connect(viewerNode, 0, merge); }));
        EXPECT_EQ(transform->getInput(0), ground);
        EXPECT_EQ(merge->getInput(0), sky);
        EXPECT_EQ(merge->getInput(1), transform);
        EXPECT_EQ(writer->getInput(0), merge);
        EXPECT_EQ(viewerNode->getInput(0), merge);
        GuiApp::save(window->grab().toImage(), "artist_1_graph");

        // Two keys on the transform's horizontal move from its panel: a key from the field's menu at the first
        // frame, then a typed value at the last frame, which keys an animated parameter by itself.
        const auto translate = widgetOf<KnobGuiDouble>(transform, "translate");
        ASSERT_TRUE(translate);
        itemOf(transform)->setVisibleSettingsPanel(true);
        GuiApp::settle();
        SpinBox* x = nullptr;
        translate->getSpinBox(0, &x);
        ASSERT_TRUE(x);
        // Unfolded with the button beside the field, which shows one field per dimension.
        QAbstractButton* unfold = nullptr;
        DockablePanel* panel = itemOf(transform)->getSettingsPanel();
        const int row = x->mapTo(panel, x->rect().center()).y();
        for (auto* button : panel->findChildren<QAbstractButton*>()) {
            if (!button->isCheckable() || button->text() != "2" || !button->isVisible()) continue;
            if (std::abs(button->mapTo(panel, button->rect().center()).y() - row) < x->height() / 2) unfold = button;
        }
        ASSERT_TRUE(unfold);
        if (!unfold->isChecked()) QTest::mouseClick(unfold, Qt::LeftButton);
        GuiApp::waitFor([&] { return x->isVisible(); });
        artist.seek(kFirstFrame);
        ASSERT_TRUE(history.record([&] { EXPECT_TRUE(chooseFromMenu(x, "Set Key")); }));
        artist.seek(kLastFrame);
        ASSERT_TRUE(history.record([&] {
            x->setFocus();
            x->selectAll();
            QTest::keyClicks(x, "40");
            QTest::keyClick(x, Qt::Key_Return);
        }));
        EXPECT_TRUE(GuiApp::waitFor([&] { return keysOf(transform, "translate") == Keys{{1., 0.}, {5., 40.}}; }));
        EXPECT_THAT(keysOf(transform, "translate"), ElementsAre(Pair(1., 0.), Pair(5., 40.)));

        // The last key raised in the curve editor.
        CurveEditor* curves = curveEditorOf(window);
        ASSERT_TRUE(curves);
        Artist::show(curves, curves->getCurveWidget());
        QTreeWidget* tree = curves->getTreeWidget();
        const QList<QTreeWidgetItem*> rows =
            tree->findItems(QString::fromStdString(transform->getLabel()), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(rows.isEmpty());
        tree->clearSelection();
        rows.front()->setSelected(true);
        CurveWidget* curveView = curves->getCurveWidget();
        curveView->frameAll();
        curveView->repaint();
        const QPoint lastKey = curveView->toWidgetCoordinates(5, 40).toPoint();
        ASSERT_TRUE(history.record([&] { drag(curveView, lastKey, lastKey + QPoint(0, -40)); }));
        GuiApp::waitFor([&] {
            const Keys k = keysOf(transform, "translate");
            return k.size() == 2 && k[1].second != 40.;
        });
        const Keys raised = keysOf(transform, "translate");
        ASSERT_EQ(raised.size(), 2u);
        EXPECT_EQ(raised[1].first, 5.) << "a vertical drag keeps the frame";
        EXPECT_GT(raised[1].second, 40.);
        GuiApp::save(curves->grab().toImage(), "artist_2_curve_editor");

        // The first key moved one frame later in the dope sheet.
        DopeSheetEditor* dope = window->getDopeSheetEditor();
        Artist::show(dope, dope->getDopesheetView());
        DopeSheetView* dopeView = dope->getDopesheetView();
        dopeView->centerOn(0, 8);
        dopeView->repaint();
        QApplication::processEvents();
        QTreeWidgetItem* keyRow = nullptr;
        if (const DSNodePtr row = dope->getModel()->findDSNode(transform.get())) {
            for (const auto& [item, knob] : row->getItemKnobMap()) {
                if (knob->getInternalKnob()->getName() == "translate" && knob->getDimension() == 0) keyRow = item;
            }
        }
        ASSERT_TRUE(keyRow);
        // The parameter's row shown, as the arrows of the rows above it show it.
        HierarchyView* hierarchy = dope->getHierarchyView();
        ASSERT_TRUE(GuiApp::waitFor([&] {
            for (QTreeWidgetItem* row = keyRow->parent(); row; row = row->parent()) row->setExpanded(true);
            hierarchy->scrollToItem(keyRow);
            return hierarchy->visualItemRect(keyRow).height() > 0;
        })) << "the row of a keyed parameter shows";
        GuiApp::settle();
        dopeView->repaint();
        const double ppf = dopeView->keyframePosition(1, nullptr).x() - dopeView->keyframePosition(0, nullptr).x();
        const QPoint firstKey = dopeView->keyframePosition(1, keyRow).toPoint();
        ASSERT_TRUE(history.record([&] { drag(dopeView, firstKey, firstKey + QPoint(int(1.4 * ppf), 0)); }));
        GuiApp::waitFor([&] {
            const Keys k = keysOf(transform, "translate");
            return k.size() == 2 && k[0].first != 1.;
        });
        const Keys moved = keysOf(transform, "translate");
        ASSERT_EQ(moved.size(), 2u);
        EXPECT_EQ(moved[0], std::make_pair(2., 0.));
        EXPECT_EQ(moved[1], raised[1]);
        GuiApp::save(dope->grab().toImage(), "artist_2_dope_sheet");

        // An expression typed into the rotation field.
        const auto rotate = widgetOf<KnobGuiDouble>(transform, "rotate");
        ASSERT_TRUE(rotate);
        SpinBox* angle = nullptr;
        rotate->getSpinBox(0, &angle);
        ASSERT_TRUE(angle);
        ASSERT_TRUE(history.record([&] {
            angle->setFocus();
            angle->selectAll();
            QTest::keyClicks(angle, "=frame * 3");
            QTest::keyClick(angle, Qt::Key_Return);
        }));
        const auto rotation = std::dynamic_pointer_cast<KnobDouble>(transform->getKnobByName("rotate"));
        ASSERT_TRUE(rotation);
        EXPECT_TRUE(GuiApp::waitFor([&] { return rotation->hasExpression(0); }));
        EXPECT_DOUBLE_EQ(rotation->getValueAtTime(4, 0), 12.);
        GuiApp::save(window->grab().toImage(), "artist_2_animated");

        // The viewer at three frames: the transformed plate slides over the other.
        const QImage first = artist.viewerAt(1), middle = artist.viewerAt(3), last = artist.viewerAt(5);
        GuiApp::save(first, "artist_2_viewer_1");
        GuiApp::save(middle, "artist_2_viewer_3");
        GuiApp::save(last, "artist_2_viewer_5");
        EXPECT_NE(first, middle);
        EXPECT_NE(middle, last);

        // A roto shape drawn in the viewer: a Roto node made with the creation dialog and shown alone in the viewer,
        // four clicks for the points of a box and a click on the first to close it, then a feather typed in the
        // shape's panel.
        if (TabWidget* pane = artist.graph->getParentPane()) pane->setCurrentWidget(artist.graph);
        GuiApp::settle();
        NodePtr roto;
        ASSERT_TRUE(history.record([&] { roto = artist.createWithDialog(QPoint(40, 420), "Roto"); }));
        ASSERT_TRUE(roto);
        EXPECT_EQ(roto->getPluginID(), kPluginIdRoto) << "the whole label typed, not the longer one listed above it";
        EXPECT_EQ(roto->getInput(0), nullptr);
        ASSERT_TRUE(history.record([&] { artist.connect(viewerNode, 0, roto); }));
        EXPECT_EQ(viewerNode->getInput(0), roto) << "a connected edge dragged onto another node";
        ViewerGL* gl = artist.viewer()->getViewer();
        QAction* bezierTool = artist.toolAction(QStringLiteral("DrawBezierTool"));
        ASSERT_TRUE(bezierTool);
        bezierTool->trigger();
        const RotoContextPtr shapes = roto->getRotoContext();
        ASSERT_TRUE(shapes);
        const QPointF box[] = {{30, 20}, {130, 20}, {130, 70}, {30, 70}, {30, 20}};
        ASSERT_TRUE(history.record([&] {
            for (const QPointF& corner : box) click(gl, gl->toWidgetCoordinates(corner).toPoint());
        }));
        ASSERT_EQ(shapes->getCurvesByRenderOrder().size(), 1u);
        const auto feather = widgetOf<KnobGuiDouble>(roto, "feather");
        ASSERT_TRUE(feather);
        SpinBox* featherField = nullptr;
        feather->getSpinBox(0, &featherField);
        ASSERT_TRUE(featherField);
        ASSERT_TRUE(history.record([&] {
            featherField->setFocus();
            featherField->selectAll();
            QTest::keyClicks(featherField, "20");
            QTest::keyClick(featherField, Qt::Key_Return);
        }));
        // Its tools leave the viewer to the tracker's.
        itemOf(roto)->setVisibleSettingsPanel(false);

        // A point placed on the gravel's bright chip with the tracker's add button and a click in the viewer, then
        // tracked forward to the end of the shot.
        NodePtr tracker;
        ASSERT_TRUE(history.record([&] { tracker = artist.createWithDialog(QPoint(40, 60), "Tracker"); }));
        ASSERT_TRUE(tracker);
        EXPECT_EQ(tracker->getPluginID(), kPluginIdTracker);
        ASSERT_TRUE(history.record([&] { artist.connect(tracker, 0, ground); }));
        artist.seek(kFirstFrame);
        QAbstractButton* add = artist.viewerButton("add new tracks by clicking on the Viewer");
        QAbstractButton* forward = artist.viewerButton("forward until right bound");
        ASSERT_TRUE(add && forward);
        // The add mode is a setting of the node, on its history like the tracks; a tracking run is not.
        ASSERT_TRUE(history.record([&] { QTest::mouseClick(add, Qt::LeftButton); }));
        const QPointF chip(55, 45);  // the chip's centre on the first frame, in image coordinates (y up)
        ASSERT_TRUE(history.record([&] { click(gl, gl->toWidgetCoordinates(chip).toPoint()); }));
        const TrackerContextPtr tracks = tracker->getTrackerContext();
        ASSERT_TRUE(tracks);
        std::vector<TrackMarkerPtr> markers;
        tracks->getAllMarkers(&markers);
        ASSERT_EQ(markers.size(), 1u);
        const KnobDoublePtr center = markers.front()->getCenterKnob();
        ASSERT_TRUE(add->isChecked());
        ASSERT_TRUE(history.record([&] { QTest::mouseClick(add, Qt::LeftButton); }));
        QTest::mouseClick(forward, Qt::LeftButton);
        const int frames = kLastFrame - kFirstFrame + 1;
        EXPECT_TRUE(GuiApp::waitFor([&] { return center->getKeyFramesCount(ViewSpec(0), 0) >= frames; }, 60000))
            << center->getKeyFramesCount(ViewSpec(0), 0) << " frames tracked";
        GuiApp::waitFor([&] { return !tracks->isCurrentlyTracking(); }, 10000);
        GuiApp::save(window->grab().toImage(), "artist_3_tracked");

        // The viewer at three frames: the shape's inside, its feathered edge and its outside, shown in the alpha
        // channel that the shape draws into, and the tracked point on the chip, which slides three pixels to the
        // right each frame.
        artist.viewer()->setChannels("A");
        for (const int frame : {1, 3, 5}) {
            const QImage shown = artist.viewerAt(frame);
            GuiApp::save(shown, "artist_3_roto_" + QString::number(frame));
            // The middle level of the screen pixels around `at` (image coordinates): a line of the track's overlay
            // that crosses there does not count.
            const auto level = [&](QPointF at) {
                const QPoint p = gl->toWidgetCoordinates(at).toPoint() * shown.devicePixelRatio();
                std::vector<int> around;
                for (int dy = -2; dy <= 2; ++dy) {
                    for (int dx = -2; dx <= 2; ++dx) {
                        const QPoint q = p + QPoint(dx, dy);
                        if (shown.rect().contains(q)) around.push_back(qGray(shown.pixel(q)));
                    }
                }
                if (around.empty()) return -1;
                std::nth_element(around.begin(), around.begin() + around.size() / 2, around.end());
                return around[around.size() / 2];
            };
            EXPECT_GT(level({110, 60}), 200) << "inside the shape, frame " << frame;
            EXPECT_LT(level({155, 45}), 30) << "outside the shape and its feather, frame " << frame;
            // Across the left edge the level climbs through the feather's width, not in a step.
            int between = 0;
            for (double x = 0; x <= 60; x += 1) {
                const int l = level({x, 60});
                between += l > 30 && l < 220;
            }
            EXPECT_GE(between, 8) << "image pixels in the feather, frame " << frame;
            EXPECT_NEAR(center->getValueAtTime(frame, 0), chip.x() + 3 * (frame - kFirstFrame), 0.5) << frame;
            EXPECT_NEAR(center->getValueAtTime(frame, 1), chip.y(), 0.5) << frame;
        }
        // The viewer is left on the luminance with a gamma, and the split around the viewer's pane moved: both are
        // settings of the window that the project keeps, outside the history.
        artist.viewer()->setChannels("Luminance");
        artist.viewer()->setGamma(1.5);
        Splitter* split = splitAround(artist.viewer());
        ASSERT_TRUE(split);
        const QList<int> before = split->sizes();
        ASSERT_EQ(before.size(), 2);
        const int total = before[0] + before[1];
        split->setSizes({total * 3 / 10, total - total * 3 / 10});
        viewerSplit = split->sizes();
        ASSERT_GT(std::abs(viewerSplit[0] - before[0]), 50) << "the split did not move";

        // Back to the node graph; saved, then every step undone back to the empty project, and redone.
        if (TabWidget* pane = artist.graph->getParentPane()) pane->setCurrentWidget(artist.graph);
        ASSERT_TRUE(window->saveProjectAs(project.toStdString()));
        beforeUndo = comparable(contentsOf(project));
        ASSERT_FALSE(beforeUndo.isEmpty());
        saved = recordOf(artist.instance);
        viewerOperator = artist.viewer()->getCompositingOperator();
        ASSERT_TRUE(history.undoAll()) << history.size() << " steps";
        GuiApp::waitFor([&] { return recordOf(artist.instance) == empty; });
        EXPECT_EQ(recordOf(artist.instance), empty);
        GuiApp::save(window->grab().toImage(), "artist_4_undone");
        ASSERT_TRUE(history.redoAll());
        GuiApp::waitFor([&] { return recordOf(artist.instance) == saved; });
        EXPECT_EQ(recordOf(artist.instance), saved);
        EXPECT_TRUE(GuiApp::waitFor([&] { return keysOf(transform, "translate") == moved; }));
        EXPECT_THAT(keysOf(transform, "translate"), testing::ContainerEq(moved));
        ASSERT_TRUE(window->saveProject());
        const QByteArray afterRedo = comparable(contentsOf(project));
        EXPECT_TRUE(afterRedo == beforeUndo) << firstDifference(beforeUndo, afterRedo);
        GuiApp::save(window->grab().toImage(), "artist_4_redone");
        // The window closes at the end of the session with its project saved: nothing asks.
    });
    ASSERT_EQ(status, 0);

    // Opened again: the graph, the open panels, the layout and the viewer settings come back, and a save of the
    // project opened gives back the same file.
    GuiApp again;
    again.settings["renderNewProcess"] = true;
    // The workspace that the project holds is only laid out again when the preference asks for it.
    again.settings["loadProjectWorkspace"] = true;
    const int reopened = again.run({project}, [&](GuiApp& app) {
        Artist artist(app);
        Gui* window = artist.window;
        EXPECT_EQ(recordOf(artist.instance), saved);
        // The viewer as it was: no wipe.
        ViewerTab* pane = artist.viewer();
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->getCompositingOperator(), viewerOperator);
        EXPECT_EQ(pane->getChannels(), eDisplayChannelsY);
        EXPECT_DOUBLE_EQ(pane->getGamma(), 1.5);
        // The layout as it was: the split around the viewer where the artist left it.
        Splitter* split = splitAround(pane);
        ASSERT_TRUE(split);
        EXPECT_TRUE(GuiApp::waitFor([&] {
            const QList<int> sizes = split->sizes();
            return sizes.size() == 2 && std::abs(sizes[0] - viewerSplit[0]) <= 2 &&
                   std::abs(sizes[1] - viewerSplit[1]) <= 2;
        })) << split->serializeOmbrix().toStdString() << " instead of "
            << formatSplitterSizes(viewerSplit).toStdString();
        ASSERT_TRUE(window->saveProject());
        const QByteArray resaved = withoutFittedViews(comparable(contentsOf(project)));
        ASSERT_NE(resaved.indexOf("<fitted/>"), -1) << "the viewer follows its image";
        const QByteArray before = withoutFittedViews(beforeUndo);
        EXPECT_TRUE(resaved == before) << firstDifference(before, resaved);
        GuiApp::save(window->grab().toImage(), "artist_5_reopened");

        // The writer rendered from the window in a separate process: the progress panel follows it to the end,
        // and the event loop never waits long: a timer of 5 ms measures the longest gap between its turns.
        NodePtr writer;
        for (const NodePtr& node : artist.instance->getProject()->getNodes()) {
            if (node->getEffectInstance()->isWriter()) writer = node;
        }
        ASSERT_TRUE(writer);
        ProgressPanel* progress = window->getProgressPanel();
        ASSERT_TRUE(progress);
        // The wall-clock time between two turns of the event loop, compositions of the window included: what the
        // artist waits for. The main thread's processor time and the compositions are reported beside it, to tell a
        // blocked loop from a loaded machine.
        qint64 longestGap = 0, workInLongest = 0, paintsInLongest = 0, paintedBefore = 0, workBefore = threadMs();
        qint64 longestWork = 0;
        QString stateAtLongest;
        QElapsedTimer sinceTick;
        QTimer ticks;
        ticks.setInterval(5);
        PaintClock paints;
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const qint64 gap = sinceTick.restart(), work = threadMs();
            longestWork = std::max(longestWork, work - workBefore);
            if (gap > longestGap) {
                longestGap = gap;
                workInLongest = work - workBefore;
                paintsInLongest = paints.spent - paintedBefore;
                stateAtLongest = progressCell(progress, 2);
            }
            paintedBefore = paints.spent;
            workBefore = work;
        });
        artist.graph->clearSelection();
        artist.graph->selectNode(itemOf(writer), false);
        QAction* render = nullptr;
        for (QAction* action : window->findChildren<QAction*>()) {
            if (action->text() == "Render Selected Writers") render = action;
        }
        ASSERT_TRUE(render);
        sinceTick.start();
        ticks.start();
        render->trigger();
        ProgressTaskInfoPtr task;
        ASSERT_TRUE(GuiApp::waitFor([&] { return (task = progress->getTask(writer)) != nullptr; }, 10000));
        ASSERT_TRUE(task->getProcess()) << "the render runs in a process of its own";
        QStringList states;
        ASSERT_TRUE(GuiApp::waitFor([&] {
            const QString state = progressCell(progress, 2);
            if (states.isEmpty() || states.back() != state) states << state;
            return task->getStatus() == eProgressTaskStatusFinished;
        }, 120000)) << task->getProcess()->getProcessLog().toStdString();
        ticks.stop();
        EXPECT_THAT(states, testing::Contains("Running"));
        EXPECT_EQ(progressCell(progress, 2), "Finished") << task->getProcess()->getProcessLog().toStdString();
        auto* bar = qobject_cast<QProgressBar*>(progress->getView()->cellWidget(0, 1));
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->value(), 100);
        window->ensureProgressPanelVisible();
        GuiApp::save(window->grab().toImage(), "artist_6_rendered");
        // The main thread's own work between two turns is what blocks the loop; the wall-clock gap also holds the
        // time the machine gave to other processes, so it is only held to a bound that a blocking wait would pass.
        EXPECT_LE(longestWork, 100 * kSlowdown) << "ms of the main thread's processor time between two turns of the event loop";
        EXPECT_LE(longestGap, 500 * kSlowdown) << "ms between two turns of the event loop, with " << workInLongest
                                   << " ms of the main thread's processor time and " << paintsInLongest
                                   << " ms of compositions of the window, while the task was \""
                                   << stateAtLongest.toStdString() << "\"";
        std::cerr << "Longest turn of the event loop during the render: " << longestGap << " ms gone by, "
                  << workInLongest << " ms of work, " << paintsInLongest << " ms of compositions ("
                  << paints.spent << " ms of compositions in all)\n";
    });
    ASSERT_EQ(reopened, 0);

    // The renderer writes the same frames from the same project.
    QProcess renderer;
    renderer.setProcessChannelMode(QProcess::ForwardedChannels);
    renderer.start(QStringLiteral(OMBRIX_BINARY_DIR "/bin/OmbrixRenderer"),
                   {"-w", "Write1", renders + "/cli.#.png", project});
    ASSERT_TRUE(waitForFinished(renderer, 120000)) << renderer.errorString().toStdString();
    EXPECT_EQ(renderer.exitCode(), 0);
    for (int frame = kFirstFrame; frame <= kLastFrame; ++frame) {
        const QImage gui(QString("%1/gui.%2.png").arg(renders).arg(frame));
        const QImage cli(QString("%1/cli.%2.png").arg(renders).arg(frame));
        ASSERT_FALSE(gui.isNull()) << frame;
        ASSERT_FALSE(cli.isNull()) << frame;
        EXPECT_EQ(gui, cli) << "frame " << frame;
    }
}

}  // namespace
}  // namespace Ombrix::Test
