#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGraphicsScene>
#include <QTemporaryDir>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QUndoStack>
#include <climits>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/animation/Curve.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/base/time/TimeLine.h"
#include "engine/group/NodeCollection.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/nodes/utility/NoOpBase.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/filedialog/TableModel.h"
#include "engine/serialization/NodeSerialization.h"
#include "gui/curves/CurveEditor.h"
#include "gui/dialogs/NodePresets.h"
#include "gui/dopesheet/DopeSheet.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/LoadNodePresetsCommand.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/roto/TrackerPanelV1.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/window/Gui.h"
#include "tests/gui/dialogs/ModalAnswers.h"
#include "tests/gui/support/ContextMarks.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/OldTracker.h"

namespace Ombrix::Test {
namespace {

/// Stands for the corner pin of the bundled plug-ins: its four corners, their switches and the inversion.
class CornerPin : public NoOpBase {
public:
    explicit CornerPin(const NodePtr& node) : NoOpBase(node, {kPluginIdOfxCornerPin, "CornerPin", ""}) {}
    static EffectInstancePtr build(const NodePtr& node) { return std::make_shared<CornerPin>(node); }

    void initializeKnobs() override {
        const KnobPagePtr page = createPageKnob("controls", "Controls", false);
        for (int i = 1; i <= 4; ++i) {
            for (const std::string side : {"from", "to"}) {
                const auto point = KnobFactory::createKnob<KnobDouble>(this, side + std::to_string(i), 2, true);
                point->setName(side + std::to_string(i));
                page->addKnob(point);
            }
            const auto enable = KnobFactory::createKnob<KnobBool>(this, "enable" + std::to_string(i), 1, true);
            enable->setName("enable" + std::to_string(i));
            enable->setDefaultValue(true);
            page->addKnob(enable);
        }
        const auto invert = KnobFactory::createKnob<KnobBool>(this, "invert", 1, true);
        invert->setName("invert");
        page->addKnob(invert);
    }
};

/// Registers a test plug-in of the "Tests" group.
void registerTestPlugin(const QString& id, const QString& label, decltype(PluginDescription::buildEffect) build) {
    PluginDescription description;
    description.id = id;
    description.label = label;
    description.grouping = QStringList{"Tests"};
    description.buildEffect = build;
    appPTR->registerPlugin(description);
}

void registerPlugins() {
    registerOldTracker(kPluginIdOfxPointTracker);
    registerTestPlugin(kPluginIdOfxCornerPin, kPluginIdOfxCornerPin, &CornerPin::build);
}

struct Tracker {
    NodePtr node;
    std::shared_ptr<NodeGui> item;
    TrackerPanelV1* panel = nullptr;

    DockablePanel* settings() const { return item->getSettingsPanel(); }
    QUndoStack* stack() const { return settings()->getUndoStack().get(); }
    TableView* view() const { return panel->getView(); }
    NodePtr instance(int row) const { return std::next(panel->getInstances().begin(), row)->first.lock(); }
    KnobDoublePtr knobOf(int row, const char* name) const {
        return std::dynamic_pointer_cast<KnobDouble>(instance(row)->getKnobByName(name));
    }
    void selectRows(std::initializer_list<int> rows) const {
        panel->clearSelection();
        for (int row : rows) panel->selectNode(instance(row), true);
    }
};

Tracker makeTracker(GuiApp& app, const NodeCollectionPtr& group) {
    Tracker t;
    CreateNodeArgs args(kPluginIdOfxPointTracker, group);
    t.node = app.firstInstance()->createNode(args);
    if (!t.node) return t;
    t.item = std::dynamic_pointer_cast<NodeGui>(t.node->getNodeGui());
    if (!t.item) return t;
    t.item->setVisibleSettingsPanel(true);
    t.panel = dynamic_cast<TrackerPanelV1*>(t.item->getMultiInstancePanel().get());
    return t;
}

KnobIPtr knobLabelled(const KnobHolder& holder, const std::string& label) {
    for (const KnobIPtr& knob : holder.getKnobs())
        if (knob->getLabel() == label) return knob;
    return nullptr;
}

NodeCollectionPtr projectOf(GuiApp& app) {
    return std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject());
}

/// Runs `body` in a window that knows the test plug-ins, on a tracker of the project to which "+" has added `tracks`
/// tracks.
void withTracker(int tracks, const std::function<void(GuiApp&, const Tracker&)>& body) {
    GuiApp program;
    program.bundledPlugins = false;
    const int status = program.run({}, [&](GuiApp& app) {
        registerPlugins();
        const Tracker t = makeTracker(app, projectOf(app));
        ASSERT_TRUE(t.panel);
        for (int i = 0; i < tracks; ++i) t.panel->onAddButtonClicked();
        ASSERT_EQ(t.panel->getInstances().size(), std::size_t(tracks));
        body(app, t);
    });
    EXPECT_EQ(status, 0);
}

TEST(MultiInstancePanelRules, ExpressionsNameATrackFromTheCornerPinsGroup) {
    EXPECT_EQ(trackPathFromGroup("Tracker1.track1", ""), "Tracker1.track1");
    EXPECT_EQ(trackPathFromGroup("Group1.Tracker1.track1", "Group1"), "Tracker1.track1");
    EXPECT_EQ(trackPathFromGroup("Group1.Inner.Tracker1.track1", "Group1.Inner"), "Tracker1.track1");
}

TEST(MultiInstancePanel, AddsEditsAndRemovesTracksWithUndo) {
    withTracker(0, [](GuiApp& app, const Tracker& t) {
        ASSERT_TRUE(t.view());
        for (const char* name : {"trackPrevious", "trackNext", "trackBackward", "trackForward"}) {
            const KnobIPtr button = t.panel->getKnobByName(name);
            ASSERT_TRUE(button) << name;
            EXPECT_TRUE(QFile::exists(QString::fromStdString(button->getIconLabel()))) << name << " has its icon";
        }
        // Enabled, script name, then one column per dimension of the instance-specific centre.
        ASSERT_EQ(t.view()->columnCount(), 4);
        EXPECT_EQ(t.view()->tableModel()->headerData(2, Qt::Horizontal).toString(), "Center x");

        // "+" adds one track, and only it is selected.
        t.panel->onAddButtonClicked();
        t.panel->onAddButtonClicked();
        ASSERT_EQ(t.panel->getInstances().size(), 2u);
        EXPECT_EQ(t.view()->rowCount(), 2);
        std::list<Node*> selected;
        t.panel->getSelectedInstances(&selected);
        EXPECT_EQ(selected, std::list<Node*>{t.instance(1).get()});

        app.settle();
        app.save(t.settings()->grab().toImage(), "multi-instance");
        // A cell edit reaches its track.
        t.view()->item(0, 3)->setData(Qt::DisplayRole, 42.5);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "center")->getValue(1), 42.5);
        EXPECT_DOUBLE_EQ(t.knobOf(1, "center")->getValue(1), 0);
        // And the track's value reaches its cell.
        t.knobOf(1, "center")->setValue(7., ViewSpec::all(), 0);
        EXPECT_DOUBLE_EQ(t.view()->item(1, 2)->data(Qt::DisplayRole).toDouble(), 7);

        // With two rows selected, an edit of the shared parameter changes both tracks.
        t.selectRows({0, 1});
        const auto size = std::dynamic_pointer_cast<KnobDouble>(t.panel->getKnobByName("size"));
        ASSERT_TRUE(size);
        size->setValue(3., ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 3);
        EXPECT_DOUBLE_EQ(t.knobOf(1, "size")->getValue(0), 3);

        // "-" takes both away; undo brings them back, in their order.
        const NodePtr first = t.instance(0), second = t.instance(1);
        t.panel->onRemoveButtonClicked();
        EXPECT_EQ(t.view()->rowCount(), 0);
        EXPECT_FALSE(first->isActivated());
        t.stack()->undo();
        ASSERT_EQ(t.view()->rowCount(), 2);
        EXPECT_EQ(t.instance(0), first);
        EXPECT_EQ(t.instance(1), second);
        EXPECT_TRUE(first->isActivated());
        // The value typed in the first track's cell is the step before.
        t.stack()->undo();
        EXPECT_DOUBLE_EQ(t.knobOf(0, "center")->getValue(1), 0);
        // Undoing the second "+" takes its row away; a second undo of nothing more is harmless.
        t.stack()->undo();
        t.stack()->undo();
        EXPECT_EQ(t.view()->rowCount(), 0);
        t.stack()->redo();
        EXPECT_EQ(t.view()->rowCount(), 1);

        // A row out of range is refused and changes nothing; a node that has no row is skipped, the rest goes on.
        const NodePtr only = t.instance(0);
        for (const int row : {-1, 1}) {
            EXPECT_THROW(t.panel->removeRow(row), std::invalid_argument) << row;
            EXPECT_EQ(t.view()->rowCount(), 1) << row;
            ASSERT_EQ(t.panel->getInstances().size(), 1u) << row;
            EXPECT_EQ(t.instance(0), only) << row;
        }
        const NodePtr kept = t.instance(0);
        t.panel->removeInstances({second, kept});
        EXPECT_EQ(t.view()->rowCount(), 0);
        EXPECT_FALSE(kept->isActivated());
        // Undoing the "+" of a track that has no row any more has no row to take.
        EXPECT_NO_THROW(t.stack()->undo());
        EXPECT_EQ(t.view()->rowCount(), 0);
    });
}

TEST(MultiInstancePanel, TracksStayOutOfTheGraphWhenTheyOrTheirTrackerComeBackWithUndo) {
    withTracker(2, [](GuiApp&, const Tracker& t) {
        const auto trackItem = [&](int row) { return std::dynamic_pointer_cast<NodeGui>(t.instance(row)->getNodeGui()); };
        ASSERT_TRUE(trackItem(0) && trackItem(1));
        NodeGraph* graph = t.item->getDagGui();
        ASSERT_TRUE(graph);
        const auto checkHidden = [&](const char* when) {
            for (int row : {0, 1}) {
                EXPECT_FALSE(trackItem(row)->isVisible()) << when << ", track " << row;
                for (Edge* edge : trackItem(row)->getInputsArrows())
                    EXPECT_FALSE(edge && edge->isVisible()) << when << ", track " << row;
            }
        };
        checkHidden("at first");
        t.selectRows({0});
        t.panel->onRemoveButtonClicked();
        t.stack()->undo();
        checkHidden("a removed track back");

        // The tracker deleted from its graph and brought back: only its own box shows again.
        graph->selectNode(t.item, false);
        graph->deleteSelection();
        EXPECT_FALSE(t.item->isVisible());
        graph->getUndoStack()->undo();
        EXPECT_TRUE(t.item->isVisible());
        checkHidden("the tracker back");
    });
}

TEST(MultiInstancePanel, EveryStepOfAddingOrRemovingTracksLeavesChangesToSave) {
    withTracker(2, [](GuiApp& app, const Tracker& t) {
        const ProjectPtr project = app.firstInstance()->getProject();
        QTemporaryDir folder;
        const auto saved = [&] { return project->saveProject(folder.path(), "tracks.oxp") && project->isSaveUpToDate(); };
        t.selectRows({0});
        const struct {
            const char* what;
            std::function<void()> step;
        } steps[] = {
            {"remove", [&] { t.panel->onRemoveButtonClicked(); }},
            {"remove undone", [&] { t.stack()->undo(); }},
            {"add undone", [&] { t.stack()->undo(); }},
            {"add redone", [&] { t.stack()->redo(); }},
        };
        for (const auto& step : steps) {
            ASSERT_TRUE(saved()) << step.what;
            step.step();
            EXPECT_FALSE(project->isSaveUpToDate()) << step.what;
        }
    });
}

/// The panel of a node of instances is the instances' panel, yet its name is the node's, and follows its renames.
TEST(MultiInstancePanel, ThePanelsNameFollowsTheNodesRenames) {
    withTracker(1, [](GuiApp&, const Tracker& t) {
        EXPECT_EQ(t.settings()->getPanelName(), QString::fromStdString(t.node->getLabel()));
        t.node->setLabel("Tracks");
        EXPECT_EQ(t.settings()->getPanelName(), "Tracks");
        t.node->setScriptName("Tracks");
        ASSERT_TRUE(t.settings()->getNameLineEdit());
        EXPECT_TRUE(t.settings()->getNameLineEdit()->toolTip().contains("Tracks")) << "the script name in its tip";
    });
}

/// The instances' panel holds no parameters of the node's own to manage: its settings menu does not offer what it
/// would not do.
TEST(MultiInstancePanel, TheSettingsMenuOffersNoUserParametersToManage) {
    withTracker(1, [](GuiApp&, const Tracker& t) {
        auto* settings = dynamic_cast<NodeSettingsPanel*>(t.settings());
        ASSERT_TRUE(settings);
        std::map<QString, bool> enabled;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !enabled.empty()) return;
            for (QAction* action : menu->actions())
                if (!action->isSeparator()) enabled[action->text()] = action->isEnabled();
            menu->close();
        });
        poll.start(20);
        // A menu whose grab the X server refuses without a window manager closes before it shows: asked again.
        for (int attempt = 0; attempt < 3 && enabled.empty(); ++attempt) settings->onSettingsButtonClicked();
        poll.stop();
        ASSERT_FALSE(enabled.empty());
        ASSERT_TRUE(enabled.count("Manage user parameters..."));
        EXPECT_FALSE(enabled["Manage user parameters..."]);
        EXPECT_TRUE(enabled["Set key on all parameters"]) << "the other entries stay as they were";
    });
}

/// A tracker whose panel is open when the project is saved has it open again when the project is loaded; its tracks,
/// whose panels are never shown, do not.
TEST(MultiInstancePanel, AnOpenTrackersPanelOpensAgainWithItsProject) {
    withTracker(2, [](GuiApp& app, const Tracker&) {
        const ProjectPtr project = app.firstInstance()->getProject();
        QTemporaryDir folder;
        ASSERT_TRUE(project->saveProject(folder.path() + '/', "tracks.oxp"));
        ASSERT_TRUE(app.firstInstance()->resetProject());
        ASSERT_TRUE(project->loadProject(folder.path() + '/', "tracks.oxp"));
        int trackers = 0, tracks = 0;
        for (const NodePtr& node : project->getNodes()) {
            if (!node->isMultiInstance()) continue;
            const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
            ASSERT_TRUE(item) << node->getScriptName();
            if (node->getParentMultiInstanceName().empty()) {
                ++trackers;
                EXPECT_TRUE(item->isSettingsPanelVisible()) << node->getScriptName();
            } else {
                ++tracks;
                EXPECT_FALSE(item->isSettingsPanelVisible()) << node->getScriptName();
            }
        }
        EXPECT_EQ(trackers, 1);
        EXPECT_EQ(tracks, 2);
    });
}

TEST(MultiInstancePanel, ATrackLeavesTheLinkWhenItLeavesTheSelection) {
    withTracker(2, [](GuiApp&, const Tracker& t) {
        const auto size = std::dynamic_pointer_cast<KnobDouble>(t.panel->getKnobByName("size"));

        // Two rows, then one of them deselected: the other stays linked and follows the panel.
        t.selectRows({0, 1});
        t.panel->removeNodeFromSelection(t.instance(0));
        EXPECT_TRUE(size->isEnabled(0));
        size->setValue(5., ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        EXPECT_DOUBLE_EQ(t.knobOf(1, "size")->getValue(0), 5);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 0);

        // Unchecking a selected track's box disables it and unlinks it: later edits leave it alone.
        auto* box = qobject_cast<QCheckBox*>(t.view()->cellWidget(1, 0));
        ASSERT_TRUE(box);
        box->setChecked(false);
        EXPECT_TRUE(t.instance(1)->isNodeDisabled());
        EXPECT_FALSE(std::next(t.panel->getInstances().begin())->second);
        t.panel->selectNode(t.instance(0), false);
        size->setValue(9., ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 9);
        EXPECT_DOUBLE_EQ(t.knobOf(1, "size")->getValue(0), 5);
        t.panel->clearSelection();
        EXPECT_FALSE(size->isEnabled(0));

        // A track selected while it was off joins the link when its box switches it on: edits reach it too.
        t.selectRows({0, 1});
        EXPECT_FALSE(std::next(t.panel->getInstances().begin())->second);
        box->setChecked(true);
        EXPECT_TRUE(std::next(t.panel->getInstances().begin())->second);
        size->setValue(11., ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 11);
        EXPECT_DOUBLE_EQ(t.knobOf(1, "size")->getValue(0), 11);
    });
}

// The panel's parameters show the one selected track as it is, its lack of an expression included: the expression of
// a track selected before would reach the next through the link.
TEST(MultiInstancePanel, OneSelectedTrackShowsNoExpressionOfATrackSelectedBefore) {
    withTracker(2, [](GuiApp&, const Tracker& t) {
        const auto size = std::dynamic_pointer_cast<KnobDouble>(t.panel->getKnobByName("size"));
        t.knobOf(0, "size")->setExpression(0, "4", false, false);
        t.selectRows({0});
        ASSERT_EQ(size->getExpression(0), "4");
        t.selectRows({1});
        EXPECT_EQ(size->getExpression(0), "");
        t.panel->clearSelection();
        EXPECT_EQ(t.knobOf(1, "size")->getExpression(0), "");
        EXPECT_EQ(t.knobOf(0, "size")->getExpression(0), "4");
    });
}

TEST(MultiInstancePanel, OneSelectedTrackFollowsTheSharedParametersAndSeveralGetCopies) {
    withTracker(3, [](GuiApp& app, const Tracker& t) {
        const auto mirror = std::dynamic_pointer_cast<KnobDouble>(t.panel->getKnobByName("size"));
        ASSERT_TRUE(mirror);
        t.panel->clearSelection();
        t.knobOf(0, "size")->setValue(4., ViewSpec::all(), 0);
        t.knobOf(1, "size")->setValue(2., ViewSpec::all(), 0);

        // One row: the panel shows the track's value and the track follows the panel.
        t.selectRows({0});
        EXPECT_DOUBLE_EQ(mirror->getValue(0), 4);
        EXPECT_TRUE(mirror->isEnabled(0));
        EXPECT_TRUE(t.knobOf(0, "size")->isSlave(0));
        mirror->setValue(6., ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 6);
        // The track's plug-in sets its value: the panel takes it, and the track follows the panel again.
        t.knobOf(0, "size")->setValue(7., ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr);
        EXPECT_DOUBLE_EQ(mirror->getValue(0), 7);
        EXPECT_TRUE(t.knobOf(0, "size")->isSlave(0));
        mirror->setValue(8., ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 8);

        // A second row is linked by copies: an edit of the panel reaches both, the third track keeps its own.
        t.panel->selectNode(t.instance(1), true);
        EXPECT_FALSE(t.knobOf(1, "size")->isSlave(0));
        mirror->setValue(9., ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 9);
        EXPECT_DOUBLE_EQ(t.knobOf(1, "size")->getValue(0), 9);
        EXPECT_DOUBLE_EQ(t.knobOf(2, "size")->getValue(0), 0);
        // Leaving the selection, a track keeps the value it had and follows the panel no more.
        t.panel->clearSelection();
        EXPECT_FALSE(t.knobOf(0, "size")->isSlave(0));
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 9);
        EXPECT_FALSE(mirror->isEnabled(0));
        mirror->setValue(1., ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 9);

        // A cell edit keys an animated dimension at the current frame and sets an unanimated one.
        app.firstInstance()->getTimeLine()->seekFrame(12, false, nullptr, eTimelineChangeReasonOtherSeek);
        t.knobOf(2, "center")->setValueAtTime(1, 0., ViewSpec::all(), 1);
        t.view()->item(2, 3)->setData(Qt::DisplayRole, 5.5);
        t.view()->item(2, 2)->setData(Qt::DisplayRole, 3.5);
        EXPECT_EQ(t.knobOf(2, "center")->getKeyFramesCount(ViewSpec(0), 1), 2);
        EXPECT_DOUBLE_EQ(t.knobOf(2, "center")->getValueAtTime(12, 1), 5.5);
        EXPECT_EQ(t.knobOf(2, "center")->getKeyFramesCount(ViewSpec(0), 0), 0);
        EXPECT_DOUBLE_EQ(t.knobOf(2, "center")->getValue(0), 3.5);
        // A change of one dimension shows in its own cell.
        t.knobOf(2, "center")->setValue(-2., ViewSpec::all(), 0);
        EXPECT_DOUBLE_EQ(t.view()->item(2, 2)->data(Qt::DisplayRole).toDouble(), -2);

        // The row's box: checked again, the track is enabled and its row joins the selection.
        auto* box = qobject_cast<QCheckBox*>(t.view()->cellWidget(1, 0));
        ASSERT_TRUE(box);
        t.selectRows({0});
        box->setChecked(false);
        EXPECT_TRUE(t.instance(1)->isNodeDisabled());
        std::list<Node*> selected;
        t.panel->getSelectedInstances(&selected);
        EXPECT_TRUE(selected.empty());
        box->setChecked(true);
        EXPECT_FALSE(t.instance(1)->isNodeDisabled());
        t.panel->getSelectedInstances(&selected);
        EXPECT_EQ(selected, std::list<Node*>{t.instance(1).get()});

        // Reset puts the selected tracks back to their defaults and leaves them unselected; a track that was off is
        // on again, and its box shows it.
        auto* offBox = qobject_cast<QCheckBox*>(t.view()->cellWidget(2, 0));
        offBox->setChecked(false);
        t.selectRows({0, 2});
        t.panel->resetSelectedInstances();
        EXPECT_FALSE(t.instance(2)->isNodeDisabled());
        EXPECT_TRUE(offBox->isChecked());
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 0);
        EXPECT_EQ(t.knobOf(2, "center")->getKeyFramesCount(ViewSpec(0), 1), 0);
        EXPECT_DOUBLE_EQ(t.knobOf(1, "size")->getValue(0), 9);
        selected.clear();
        t.panel->getSelectedInstances(&selected);
        EXPECT_TRUE(selected.empty());
    });
}

TEST(MultiInstancePanel, ExportMakesACornerPinThatFollowsTheTracksAndAveragingSamplesEveryFrame) {
    GuiApp program;
    program.bundledPlugins = false;
    const int status = program.run({}, [&](GuiApp& app) {
        registerPlugins();
        for (const bool inGroup : {false, true}) {
            NodeCollectionPtr group = projectOf(app);
            if (inGroup) {
                CreateNodeArgs args(kPluginIdGroup, group);
                const NodePtr groupNode = app.firstInstance()->createNode(args);
                ASSERT_TRUE(groupNode);
                group = std::dynamic_pointer_cast<NodeCollection>(groupNode->getEffectInstance());
                ASSERT_TRUE(group);
                // The group's own graph, as opening the group shows it.
                Gui* window = app.firstInstance()->getGui();
                new NodeGraph(window, group, new QGraphicsScene(window), window);
            }
            const Tracker t = makeTracker(app, group);
            ASSERT_TRUE(t.panel) << inGroup;
            t.panel->onAddButtonClicked();
            t.panel->onAddButtonClicked();
            for (double frame : {10., 20.}) t.knobOf(0, "center")->setValueAtTime(frame, frame, ViewSpec::all(), 0);
            for (double frame : {15., 30.}) t.knobOf(1, "center")->setValueAtTime(frame, 2 * frame, ViewSpec::all(), 0);
            t.selectRows({0, 1});

            ASSERT_TRUE(t.panel->getExportChoice());
            QUndoStack* graphSteps = t.item->getDagGui() ? t.item->getDagGui()->getUndoStack() : nullptr;
            ASSERT_TRUE(graphSteps);
            const int steps = graphSteps->count();
            const NodePtr pin = t.panel->createCornerPinFromSelection({t.instance(0).get(), t.instance(1).get()},
                                                                      true, false, false);
            ASSERT_TRUE(pin) << inGroup;
            EXPECT_EQ(pin->getGroup(), group);
            // The pin is one step of its graph: undo takes it away, redo gives it back as it was made.
            ASSERT_EQ(graphSteps->count(), steps + 1) << inGroup;
            const auto pinItem = std::dynamic_pointer_cast<NodeGui>(pin->getNodeGui());
            ASSERT_TRUE(pinItem);
            const QPointF placed = pinItem->pos();
            graphSteps->undo();
            EXPECT_FALSE(pin->isActivated()) << inGroup;
            graphSteps->redo();
            EXPECT_TRUE(pin->isActivated()) << inGroup;
            EXPECT_EQ(pinItem->pos(), placed) << inGroup;
            const auto to1 = std::dynamic_pointer_cast<KnobDouble>(pin->getKnobByName("to1"));
            const auto to2 = std::dynamic_pointer_cast<KnobDouble>(pin->getKnobByName("to2"));
            std::string why;
            EXPECT_TRUE(to1->isExpressionValid(0, &why)) << to1->getExpression(0) << " " << why;
            // The pin follows the tracks, later edits included.
            EXPECT_DOUBLE_EQ(to1->getValueAtTime(15, 0), 15) << inGroup;
            EXPECT_DOUBLE_EQ(to2->getValueAtTime(20, 0), 40) << inGroup;
            t.knobOf(0, "center")->setValueAtTime(20, 100, ViewSpec::all(), 0);
            EXPECT_DOUBLE_EQ(to1->getValueAtTime(20, 0), 100) << inGroup;
            for (const char* off : {"enable3", "enable4"})
                EXPECT_FALSE(std::dynamic_pointer_cast<KnobBool>(pin->getKnobByName(off))->getValue(0));
            EXPECT_FALSE(std::dynamic_pointer_cast<KnobBool>(pin->getKnobByName("invert"))->getValue(0));

            // Averaging: a new track keyed at every frame of the selected tracks' range, at their mean.
            if (inGroup) continue;
            t.selectRows({0, 1});
            t.panel->onAverageTracksButtonClicked();
            ASSERT_EQ(t.panel->getInstances().size(), 3u);
            const NodePtr average = t.instance(2);
            EXPECT_EQ(average->getScriptName(), "Average1");
            // Its row reads the name it was given, not the one it was made with.
            EXPECT_EQ(t.view()->item(2, 1)->data(Qt::DisplayRole).toString().toStdString(), "Average1");
            // One step, named after it as well; undone, the track leaves the table.
            EXPECT_EQ(t.stack()->undoText().toStdString(), "Add Average1");
            const int averageSteps = t.stack()->index();
            t.stack()->undo();
            EXPECT_EQ(t.panel->getInstances().size(), 2u);
            t.stack()->redo();
            ASSERT_EQ(t.panel->getInstances().size(), 3u);
            EXPECT_EQ(t.stack()->index(), averageSteps);
            const auto center = std::dynamic_pointer_cast<KnobDouble>(average->getKnobByName("center"));
            EXPECT_EQ(center->getKeyFramesCount(ViewSpec(0), 0), 21);
            const double expected = (t.knobOf(0, "center")->getValueAtTime(12, 0) +
                                     t.knobOf(1, "center")->getValueAtTime(12, 0)) / 2;
            EXPECT_DOUBLE_EQ(center->getValueAtTime(12, 0), expected);
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(OldTrackerPanel, RefusesWhatItCannotDoAndExportsByTheChosenMode) {
    GuiApp program;
    program.bundledPlugins = false;
    ModalAnswers modals;
    modals.install(program);
    const int status = program.run({}, [&](GuiApp& app) {
        modals.watch();
        registerPlugins();
        const Tracker t = makeTracker(app, projectOf(app));
        ASSERT_TRUE(t.panel);

        // Tracking is retired: each track button says so and tracks nothing.
        for (const char* name : {"trackPrevious", "trackNext", "trackBackward", "trackForward"}) {
            modals.texts.clear();
            const auto button = std::dynamic_pointer_cast<KnobButton>(t.panel->getKnobByName(name));
            ASSERT_TRUE(button) << name;
            button->trigger();
            EXPECT_TRUE(modals.texts.contains("now depecrated")) << name;
            EXPECT_FALSE(t.panel->isTracking());
        }
        // Averaging or exporting with nothing selected, or too much, makes nothing.
        modals.texts.clear();
        t.panel->onAverageTracksButtonClicked();
        EXPECT_TRUE(modals.texts.contains("No tracks selected"));
        EXPECT_TRUE(t.panel->getInstances().empty());
        for (int i = 0; i < 5; ++i) t.panel->onAddButtonClicked();
        const std::size_t nodes = app.firstInstance()->getProject()->getNodes().size();
        for (const std::list<int>& rows : {std::list<int>{}, std::list<int>{0, 1, 2, 3, 4}}) {
            t.panel->clearSelection();
            for (int row : rows) t.panel->selectNode(t.instance(row), true);
            modals.texts.clear();
            t.panel->onExportButtonClicked();
            EXPECT_TRUE(modals.texts.contains("needs between 1 and 4 selected tracks")) << rows.size();
        }
        EXPECT_EQ(app.firstInstance()->getProject()->getNodes().size(), nodes);

        // Averages of tracks without keys: one key at frame 0; the second is named after the first.
        t.knobOf(0, "center")->setValue(2., ViewSpec::all(), 0);
        t.knobOf(1, "center")->setValue(4., ViewSpec::all(), 1);
        for (const char* name : {"Average1", "Average2"}) {
            t.selectRows({0, 1});
            t.panel->onAverageTracksButtonClicked();
            const NodePtr average = t.instance(int(t.panel->getInstances().size()) - 1);
            EXPECT_EQ(average->getScriptName(), name);
            const auto center = std::dynamic_pointer_cast<KnobDouble>(average->getKnobByName("center"));
            EXPECT_EQ(center->getKeyFramesCount(ViewSpec(0), 0), 1);
            KeyFrame key;
            EXPECT_TRUE(center->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(0, &key));
            EXPECT_DOUBLE_EQ(center->getValueAtTime(0, 0), 1);
            EXPECT_DOUBLE_EQ(center->getValueAtTime(0, 1), 2);
        }

        // Tracks keyed far beyond any shot: the average is keyed where they are, at once, not on every frame between.
        t.panel->onAddButtonClicked();
        t.panel->onAddButtonClicked();
        const int far = int(t.panel->getInstances().size()) - 2;
        t.knobOf(far, "center")->setValueAtTime(-1e8, 0., ViewSpec::all(), 0);
        t.knobOf(far, "center")->setValueAtTime(1e8, 10., ViewSpec::all(), 0);
        t.knobOf(far + 1, "center")->setValueAtTime(0, 6., ViewSpec::all(), 0);
        t.selectRows({far, far + 1});
        t.panel->onAverageTracksButtonClicked();
        ASSERT_EQ(int(t.panel->getInstances().size()), far + 3);
        const auto farCenter = std::dynamic_pointer_cast<KnobDouble>(t.instance(far + 2)->getKnobByName("center"));
        std::list<double> farKeys;
        for (const KeyFrame& key : farCenter->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe())
            farKeys.push_back(key.getTime());
        EXPECT_EQ(farKeys, (std::list<double>{-1e8, 0., 1e8}));
        EXPECT_DOUBLE_EQ(farCenter->getValueAtTime(-1e8, 0), (0. + 6.) / 2.);

        // The stabilising copy at the transform's reference frame, two tracker widths to the right of it.
        for (double frame : {5., 12.}) t.knobOf(0, "center")->setValueAtTime(frame, frame, ViewSpec::all(), 0);
        const auto reference = std::dynamic_pointer_cast<KnobInt>(knobLabelled(*t.panel, "Reference Frame"));
        ASSERT_TRUE(reference);
        reference->setValue(5);
        app.firstInstance()->getTimeLine()->seekFrame(12, false, nullptr, eTimelineChangeReasonOtherSeek);
        const struct {
            int mode;
            double from1x;
            bool invert, linked;
        } modes[] = {{4, 5, false, false}, {1, 12, true, true}, {3, 12, true, false}};
        for (const auto& m : modes) {
            t.selectRows({0});
            t.panel->getExportChoice()->setCurrentIndex(m.mode);
            const NodesList old = app.firstInstance()->getProject()->getNodes();
            t.panel->onExportButtonClicked();
            NodePtr pin;
            for (const NodePtr& node : app.firstInstance()->getProject()->getNodes())
                if (std::find(old.begin(), old.end(), node) == old.end()) pin = node;
            ASSERT_TRUE(pin) << m.mode;
            EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<KnobDouble>(pin->getKnobByName("from1"))->getValue(0), m.from1x)
                << m.mode;
            EXPECT_EQ(std::dynamic_pointer_cast<KnobBool>(pin->getKnobByName("invert"))->getValue(0), m.invert)
                << m.mode;
            EXPECT_EQ(!std::dynamic_pointer_cast<KnobDouble>(pin->getKnobByName("to1"))->getExpression(0).empty(),
                      m.linked)
                << m.mode;
            for (const char* off : {"enable2", "enable3", "enable4"})
                EXPECT_FALSE(std::dynamic_pointer_cast<KnobBool>(pin->getKnobByName(off))->getValue(0)) << m.mode;
            const auto pinItem = std::dynamic_pointer_cast<NodeGui>(pin->getNodeGui());
            ASSERT_TRUE(pinItem);
            EXPECT_DOUBLE_EQ(pinItem->scenePos().x(), t.item->scenePos().x() + 2 * t.item->getSize().width());
            EXPECT_DOUBLE_EQ(pinItem->scenePos().y(), t.item->scenePos().y());
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(OldTrackerPanel, EveryTextIsTranslatedInTheContextOfThePanelThatShowsIt) {
    GuiApp program;
    program.bundledPlugins = false;
    ModalAnswers modals;
    modals.install(program);
    const int status = program.run({}, [&](GuiApp& app) {
        modals.watch();
        registerPlugins();
        const ContextMarks marks({"MultiInstancePanel", "TrackerPanelV1", "TrackerPanel"});
        const Tracker t = makeTracker(app, projectOf(app));
        ASSERT_TRUE(t.panel);
        t.panel->onAddButtonClicked();

        // The table and its buttons belong to every multi-instance panel; the export and averaging to this one.
        const QAbstractItemModel* model = t.view()->model();
        EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString().toStdString(), "<MultiInstancePanel:Enabled>");
        EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString().toStdString(), "<MultiInstancePanel:Script-name>");
        EXPECT_EQ(model->index(0, 1).data(Qt::ToolTipRole).toString().toStdString(),
                  "<MultiInstancePanel:The script-name of the item as exposed to Python scripts>");
        QStringList shown;
        for (const QAbstractButton* button : t.settings()->findChildren<QAbstractButton*>())
            shown << button->text() << button->toolTip();
        for (const QLabel* label : t.settings()->findChildren<QLabel*>()) shown << label->text();
        const QString all = shown.join('|');
        for (const char* text : {"<MultiInstancePanel:Reset>", "&lt;MultiInstancePanel:Reset selected items.&gt;",
                                 "&lt;MultiInstancePanel:Add new.&gt;", "<TrackerPanelV1:Average tracks>",
                                 "<TrackerPanelV1:Export data>", "<TrackerPanelV1:Export>"})
            EXPECT_TRUE(all.contains(text)) << text << " in " << all.toStdString();
        EXPECT_FALSE(all.contains("Ombrix::")) << all.toStdString();

        t.panel->clearSelection();
        modals.texts.clear();
        t.panel->onAverageTracksButtonClicked();
        EXPECT_TRUE(modals.texts.contains("<TrackerPanelV1:No tracks selected>")) << modals.texts.toStdString();
    });
    EXPECT_EQ(status, 0);
}

TEST(OldTrackerPanel, ATracksMenuCopiesItsCentresAnimation) {
    withTracker(2, [](GuiApp& app, const Tracker& t) {
        t.knobOf(1, "center")->setValueAtTime(3, 1., ViewSpec::all(), 0);
        QWidget* viewport = t.view()->viewport();
        const QPoint at = t.view()->visualRect(t.view()->tableModel()->index(1, 1)).center();
        bool offered = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || !menu->isVisible()) return;
            poll.stop();
            QAction* copy = GuiApp::menuEntry(*menu, "Copy track animation");
            offered = copy != nullptr;
            if (copy) {
                menu->setActiveAction(copy);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        poll.start(30);
        QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, at);
        app.waitFor([&] { return !poll.isActive(); }, 3000);
        ASSERT_TRUE(offered);
        KnobClipBoardType type = eKnobClipBoardTypeValue;
        KnobIPtr copied;
        int dimension = 0;
        app.manager().getKnobClipBoard(&type, &copied, &dimension);
        EXPECT_EQ(type, eKnobClipBoardTypeAnimation);
        EXPECT_EQ(copied, t.knobOf(1, "center"));
        EXPECT_EQ(dimension, -1);
    });
}

/// The program's own block of a tracker's extra label speaks for one track and stays off its box, tags and all; the
/// box of a node of one instance shows the block's text.
TEST(MultiInstancePanel, ATrackersBoxShowsTheExtraLabelWithoutTheProgramsOwnBlock) {
    withTracker(1, [](GuiApp& app, const Tracker& t) {
        CreateNodeArgs args(kPluginIdOfxCornerPin, projectOf(app));
        const NodePtr single = app.firstInstance()->createNode(args);
        ASSERT_TRUE(single);
        const struct {
            NodePtr node;
            QString shown;
        } cases[] = {
            {t.node, QString::fromStdString(t.node->getLabel()) + "\nnote"},
            {single, QString::fromStdString(single->getLabel()) + "\n(track1)note"},
        };
        for (const auto& c : cases) {
            const auto extra = std::dynamic_pointer_cast<KnobString>(c.node->getKnobByName("userTextArea"));
            ASSERT_TRUE(extra) << c.node->getPluginID();
            extra->setValue("<Ombrix>(track1)</Ombrix>note");
            QApplication::processEvents();
            const auto item = std::dynamic_pointer_cast<NodeGui>(c.node->getNodeGui());
            ASSERT_TRUE(item);
            EXPECT_EQ(item->getLabelPlainText().toStdString(), c.shown.toStdString()) << c.node->getPluginID();
        }
    });
}

/// A tracker whose tracks also have a switch of their own.
class SwitchTracker : public OldTracker {
public:
    using OldTracker::OldTracker;
    static EffectInstancePtr build(const NodePtr& node) { return std::make_shared<SwitchTracker>(node); }
    void initializeKnobs() override {
        OldTracker::initializeKnobs();
        const auto active = KnobFactory::createKnob<KnobBool>(this, "Active", 1, true);
        active->setName("active");
        active->setAsInstanceSpecific();
        active->setHintToolTip("On <img src='/absent/picture.png'> & off");
    }
};

/// A multi-instance node of a plug-in of the test's own, with its settings panel open.
struct TestTracker {
    NodePtr node;
    std::shared_ptr<MultiInstancePanel> panel;
};

void openTestTracker(GuiApp& app, const char* id, decltype(PluginDescription::buildEffect) build, TestTracker& out) {
    registerTestPlugin(id, QString(id).section('.', -1), build);
    CreateNodeArgs args(id, projectOf(app));
    out.node = app.firstInstance()->createNode(args);
    ASSERT_TRUE(out.node);
    const auto item = std::dynamic_pointer_cast<NodeGui>(out.node->getNodeGui());
    ASSERT_TRUE(item);
    item->setVisibleSettingsPanel(true);
    out.panel = item->getMultiInstancePanel();
    ASSERT_TRUE(out.panel);
}

TEST(MultiInstancePanel, ASwitchCellShowsItsInstancesValueAndOnlyThat) {
    GuiApp program;
    program.bundledPlugins = false;
    const int status = program.run({}, [&](GuiApp& app) {
        TestTracker tracker;
        ASSERT_NO_FATAL_FAILURE(openTestTracker(app, "tests.SwitchTracker", &SwitchTracker::build, tracker));
        const auto& panel = tracker.panel;
        panel->onAddButtonClicked();
        ASSERT_EQ(panel->getInstances().size(), 1u);
        const NodePtr track = panel->getInstances().front().first.lock();
        const auto active = std::dynamic_pointer_cast<KnobBool>(track->getKnobByName("active"));
        ASSERT_TRUE(active);
        TableView* view = panel->getView();
        ASSERT_TRUE(view);
        ASSERT_EQ(view->columnCount(), 5);
        auto* box = qobject_cast<AnimatedCheckBox*>(view->cellWidget(0, 4));
        ASSERT_TRUE(box);
        const bool before = active->getValue(0);
        EXPECT_EQ(box->isChecked(), before);
        // A click changes neither the parameter nor what the box shows; a change of the parameter shows.
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(active->getValue(0), before);
        EXPECT_EQ(box->isChecked(), before);
        active->setValue(!before, ViewSpec::all(), 0);
        EXPECT_EQ(box->isChecked(), !before);
        // No text under the box, which the cell would paint behind it.
        EXPECT_FALSE(view->item(0, 4)->data(Qt::DisplayRole).isValid());
        // The cell's tip shows the plug-in's hint as it is written: its markup is text and names no file to read.
        const QString tip = view->item(0, 4)->data(Qt::ToolTipRole).toString();
        const QString shown = QTextDocumentFragment::fromHtml(tip).toPlainText();
        EXPECT_THAT(shown.toStdString(), testing::HasSubstr("Script-name: active"));
        EXPECT_THAT(shown.toStdString(), testing::HasSubstr("On <img src='/absent/picture.png'> & off"));
    });
    EXPECT_EQ(status, 0);
}

/// A cell shows the whole of its text: the underscores of a script name and the tails of its letters are not cut off
/// by the bottom of the row.
TEST(MultiInstancePanel, ACellShowsTheWholeHeightOfItsText) {
    withTracker(1, [](GuiApp& app, const Tracker& t) {
        TableView* view = t.view();
        const QString text = QStringLiteral("Tj_gy_pq");
        // The rows that the text's ink covers, drawn alone with the table's font.
        QImage alone(400, 100, QImage::Format_RGB32);
        alone.fill(Qt::white);
        {
            QPainter painter(&alone);
            painter.setFont(view->font());
            painter.setPen(Qt::black);
            painter.drawText(QPoint(10, 60), text);
        }
        const auto inkRows = [](const QImage& image, const QRect& area, const QColor& background) {
            int top = INT_MAX, bottom = INT_MIN;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                                  std::abs(c.blue() - background.blue());
                    if (d > 120) top = std::min(top, y), bottom = std::max(bottom, y);
                }
            return top <= bottom ? bottom - top + 1 : 0;
        };
        const int whole = inkRows(alone, alone.rect(), Qt::white);
        ASSERT_GT(whole, 0);

        t.panel->clearSelection();
        view->item(0, 1)->setData(Qt::DisplayRole, text);
        // The view lays the row out again after the edit: the cell is read until it shows the whole text, or until
        // the wait's limit.
        int ink = 0, height = 0;
        app.waitFor([&] {
            view->viewport()->repaint();
            const QImage shown = view->viewport()->grab().toImage();
            const QRect cell = view->visualRect(view->model()->index(0, 1));
            const QColor background = shown.pixelColor(cell.right() - 1, cell.center().y());
            ink = inkRows(shown, cell.adjusted(0, 0, -3, 0), background);
            height = cell.height();
            return ink >= whole;
        }, 3000);
        EXPECT_GE(ink, whole) << "a row " << height << " pixels high";
    });
}

/// A tracker with shared texts of every kind of display.
class TextTracker : public OldTracker {
public:
    using OldTracker::OldTracker;
    static EffectInstancePtr build(const NodePtr& node) { return std::make_shared<TextTracker>(node); }
    void initializeKnobs() override {
        OldTracker::initializeKnobs();
        const auto text = [this](const char* name) {
            const auto knob = KnobFactory::createKnob<KnobString>(this, name, 1, true);
            knob->setName(name);
            return knob;
        };
        text("notes")->setAsMultiLine();
        text("rich")->setUsesRichText(true);
        text("caption")->setAsLabel();
        text("data")->setAsCustom();
        text("plain");
    }
};

/// A mirror shows its text as the instances' own parameter does: a text the plug-in keeps read-only (its own data)
/// stays read-only, so that typing in the panel does not overwrite it in every linked track.
TEST(MultiInstancePanel, AMirroredTextIsShownAsTheInstancesOwnIs) {
    GuiApp program;
    program.bundledPlugins = false;
    const int status = program.run({}, [&](GuiApp& app) {
        TestTracker tracker;
        ASSERT_NO_FATAL_FAILURE(openTestTracker(app, "tests.TextTracker", &TextTracker::build, tracker));
        const auto& [node, panel] = tracker;
        for (const char* name : {"notes", "rich", "caption", "data", "plain"}) {
            const auto own = std::dynamic_pointer_cast<KnobString>(node->getKnobByName(name));
            const auto mirror = std::dynamic_pointer_cast<KnobString>(panel->getKnobByName(name));
            ASSERT_TRUE(own && mirror) << name;
            EXPECT_EQ(mirror->isMultiLine(), own->isMultiLine()) << name;
            EXPECT_EQ(mirror->usesRichText(), own->usesRichText()) << name;
            EXPECT_EQ(mirror->isLabel(), own->isLabel()) << name;
            EXPECT_EQ(mirror->isCustom(), own->isCustom()) << name;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(OldTrackerPanel, AnotherMultiInstanceNodeGetsThePlainPanel) {
    GuiApp program;
    program.bundledPlugins = false;
    const int status = program.run({}, [&](GuiApp& app) {
        registerTestPlugin("tests.OtherTracker", "OtherTracker", &OldTracker::build);
        CreateNodeArgs args("tests.OtherTracker", projectOf(app));
        const NodePtr node = app.firstInstance()->createNode(args);
        ASSERT_TRUE(node && node->isMultiInstance());
        ASSERT_FALSE(node->isPointTrackerNode());
        const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        auto* panel = dynamic_cast<TrackerPanelV1*>(item->getMultiInstancePanel().get());
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->getExportChoice(), nullptr);
        EXPECT_EQ(knobLabelled(*panel, "Reference Frame"), nullptr);
        EXPECT_EQ(knobLabelled(*panel, "Transform"), nullptr);
        for (QPushButton* button : item->getSettingsPanel()->findChildren<QPushButton*>()) {
            EXPECT_NE(button->text(), "Average tracks");
            EXPECT_NE(button->text(), "Export");
        }
        EXPECT_FALSE(item->getSettingsPanel()->findChildren<QPushButton*>().isEmpty());
    });
    EXPECT_EQ(status, 0);
}

TEST(MultiInstancePanel, ClearingAnimationTouchesOnlyTheSelectedTracksOnTheChosenSideOfTheCurrentFrame) {
    withTracker(2, [](GuiApp& app, const Tracker& t) {
        for (int row : {0, 1}) {
            for (int d : {0, 1}) {
                for (double frame : {10., 20., 30.}) {
                    t.knobOf(row, "center")->setValueAtTime(frame, frame, ViewSpec::all(), d);
                }
            }
        }
        const auto keyed = [&](int row, int d, double frame) {
            KeyFrame key;
            return t.knobOf(row, "center")->getCurve(ViewSpec(0), d)->getKeyFrameWithTime(frame, &key);
        };
        t.selectRows({0});
        app.firstInstance()->getTimeLine()->seekFrame(20, false, nullptr, eTimelineChangeReasonOtherSeek);

        t.panel->clearBackwardAnimationForSelection();
        for (int d : {0, 1}) {
            EXPECT_FALSE(keyed(0, d, 10)) << d;
            EXPECT_TRUE(keyed(0, d, 30)) << d;
        }
        t.panel->clearForwardAnimationForSelection();
        for (int d : {0, 1}) EXPECT_FALSE(keyed(0, d, 30)) << d;
        t.knobOf(0, "center")->setValueAtTime(40, 1, ViewSpec::all(), 1);
        t.panel->clearAllAnimationForSelection();
        for (int d : {0, 1}) EXPECT_EQ(t.knobOf(0, "center")->getKeyFramesCount(ViewSpec(0), d), 0) << d;
        // The track left out of the selection keeps every key.
        for (int d : {0, 1}) EXPECT_EQ(t.knobOf(1, "center")->getKeyFramesCount(ViewSpec(0), d), 3) << d;
    });
}

TEST(MultiInstancePanel, PresetsReplaceTheTracksAndUndoBringsTheFormerOnesBack) {
    withTracker(2, [](GuiApp&, const Tracker& t) {
        const NodePtr oldA = t.instance(0), oldB = t.instance(1);

        // Presets of the tracker and its two tracks, exported and imported as the panel's menu does.
        const auto size = std::dynamic_pointer_cast<KnobDouble>(t.node->getKnobByName("size"));
        ASSERT_TRUE(size);
        size->setValue(2.);
        t.knobOf(0, "center")->setValue(11., ViewSpec::all(), 0);
        t.knobOf(1, "center")->setValue(22., ViewSpec::all(), 0);
        QTemporaryDir dir;
        const std::string path = dir.filePath("tracks.oxs").toStdString();
        ASSERT_TRUE(exportNodePresets(t.item, path));
        EXPECT_EQ(readNodePresets(path).size(), 3u) << "the tracker, then each of its tracks";
        size->setValue(5.);
        t.knobOf(0, "center")->setValue(0., ViewSpec::all(), 0);
        t.knobOf(1, "center")->setValue(0., ViewSpec::all(), 0);

        // The panel keeps its history on the node item's stack, so that its undo reaches the import.
        ASSERT_EQ(t.stack(), t.item->getUndoStack());
        const int steps = t.stack()->count();
        ASSERT_TRUE(importNodePresets(t.item, path, t.settings()));
        EXPECT_EQ(t.stack()->count(), steps + 1) << "one step for the node and its tracks";
        const auto instances = [&] {
            std::vector<NodePtr> nodes;
            for (const auto& entry : t.panel->getInstances()) nodes.push_back(entry.first.lock());
            return nodes;
        };
        const std::vector<NodePtr> created = instances();
        ASSERT_EQ(created.size(), 2u) << "the two tracks of the presets replace the two former ones";
        EXPECT_TRUE(created[0] != oldA && created[0] != oldB && created[1] != oldA && created[1] != oldB);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "center")->getValue(0), 11.);
        EXPECT_DOUBLE_EQ(t.knobOf(1, "center")->getValue(0), 22.);
        EXPECT_DOUBLE_EQ(size->getValue(), 2.);
        EXPECT_FALSE(oldA->isActivated());

        t.stack()->undo();
        EXPECT_DOUBLE_EQ(size->getValue(), 5.) << "the tracker's own values come back as they were before";
        EXPECT_EQ(instances(), (std::vector<NodePtr>{oldA, oldB}));
        EXPECT_TRUE(oldA->isActivated());
        EXPECT_FALSE(created[0]->isActivated());
        t.stack()->redo();
        EXPECT_EQ(instances(), created) << "redo makes no further tracks";

        // The history forgets the step: the former tracks that it held out go with it.
        const std::weak_ptr<Node> gone = oldA;
        t.item->getUndoStack()->clear();
        NodesList children;
        t.node->getChildrenMultiInstance(&children);
        EXPECT_EQ(std::count(children.begin(), children.end(), gone.lock()), 0);
        EXPECT_EQ(children.size(), 2u);
    });
}

/// Presets loaded while the tracker's panel is closed (a redo from the history, a script) list their tracks in its
/// table once it opens, as tracks added through the panel are.
TEST(MultiInstancePanel, PresetsLoadedWhileThePanelIsClosedAreListedWhenItOpens) {
    withTracker(2, [](GuiApp&, const Tracker& t) {
        QTemporaryDir dir;
        const std::string path = dir.filePath("tracks.oxs").toStdString();
        ASSERT_TRUE(exportNodePresets(t.item, path));
        t.settings()->setClosed(true);
        ASSERT_TRUE(importNodePresets(t.item, path, t.settings()));
        t.settings()->setClosed(false);
        NodesList active;
        NodesList children;
        t.node->getChildrenMultiInstance(&children);
        for (const NodePtr& child : children) {
            if (child->isActivated()) active.push_back(child);
        }
        ASSERT_EQ(active.size(), 2u);
        std::list<NodePtr> listed;
        for (const auto& entry : t.panel->getInstances()) listed.push_back(entry.first.lock());
        EXPECT_EQ(listed, active);
        EXPECT_EQ(t.view()->rowCount(), 2);
    });
}

/// A track read from presets marks the time line with its keyframes as any track does, only while it is selected in
/// the open panel: an unselected one marks nothing, and no mark of it stays once it leaves the selection.
TEST(MultiInstancePanel, TracksReadFromPresetsMarkTheTimeLineOnlyWhileSelected) {
    withTracker(1, [](GuiApp& app, const Tracker& t) {
        // The last key lies past the frame numbers, as a script may set one: it is marked at the last of them.
        for (double frame : {10., 20., 3e9}) t.knobOf(0, "center")->setValueAtTime(frame, 1., ViewSpec::all(), 0);
        constexpr int kLast = std::numeric_limits<int>::max();
        QTemporaryDir dir;
        const std::string path = dir.filePath("tracks.oxs").toStdString();
        ASSERT_TRUE(exportNodePresets(t.item, path));
        t.panel->clearSelection();
        const auto marks = [&app] {
            std::list<int> keys;
            app.firstInstance()->getKeyframes(&keys);
            std::vector<int> sorted(keys.begin(), keys.end());
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        };
        ASSERT_EQ(marks(), std::vector<int>{});

        ASSERT_TRUE(importNodePresets(t.item, path, t.settings()));
        EXPECT_EQ(marks(), (std::vector<int>{10, 20, kLast})) << "the track read is selected, as every track added is";
        t.panel->clearSelection();
        EXPECT_EQ(marks(), std::vector<int>{}) << "unselected, it marks nothing";
        t.selectRows({0});
        EXPECT_EQ(marks(), (std::vector<int>{10, 20, kLast}));
        t.panel->clearSelection();
        EXPECT_EQ(marks(), std::vector<int>{}) << "no mark is left behind";
    });
}

/// A track that undo brings back keeps its animation and its label as they were: its row coming back into the table
/// is no edit of it.
/// A selected track marks the time line with the keys it has while it stays selected, whoever sets or removes them (a
/// cell, its undo, a script), and leaving the selection takes back its own marks only: another node's mark of the same
/// frame stays.
TEST(MultiInstancePanel, TheMarksOfASelectedTrackFollowItsKeysAndLeaveOtherMarks) {
    withTracker(2, [](GuiApp& app, const Tracker& t) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const auto marks = [&instance] {
            QApplication::processEvents();
            std::list<int> keys;
            instance->getKeyframes(&keys);
            std::vector<int> sorted(keys.begin(), keys.end());
            std::sort(sorted.begin(), sorted.end());
            return sorted;
        };
        const KnobDoublePtr center = t.knobOf(0, "center");
        center->setValueAtTime(10, 1., ViewSpec::all(), 0);
        t.selectRows({0});
        ASSERT_EQ(marks(), std::vector<int>{10});
        instance->addKeyframeIndicator(30);  // Another node's key at 30.

        center->setValueAtTime(30, 2., ViewSpec::all(), 0);
        EXPECT_EQ(marks(), (std::vector<int>{10, 30, 30})) << "a key a script sets";
        instance->getTimeLine()->seekFrame(40, false, nullptr, eTimelineChangeReasonOtherSeek);
        t.view()->item(0, 2)->setData(Qt::DisplayRole, 7.);
        EXPECT_EQ(marks(), (std::vector<int>{10, 30, 30, 40})) << "a key typed in the cell";
        t.stack()->undo();
        EXPECT_EQ(marks(), (std::vector<int>{10, 30, 30})) << "its undo";
        center->deleteValueAtTime(eCurveChangeReasonFromEngine, 10, ViewSpec::all(), 0, false);
        EXPECT_EQ(marks(), (std::vector<int>{30, 30})) << "a key a script removes";

        t.selectRows({1});
        EXPECT_EQ(marks(), std::vector<int>{30}) << "the other node's mark stays";
        t.selectRows({0});
        t.panel->clearSelection();
        EXPECT_EQ(marks(), std::vector<int>{30});
    });
}

TEST(MultiInstancePanel, ATrackThatComesBackWithUndoIsAsItWas) {
    withTracker(2, [](GuiApp&, const Tracker& t) {
        const NodePtr track = t.instance(0);
        const KnobDoublePtr center = t.knobOf(0, "center");
        for (double frame : {10., 20.}) center->setValueAtTime(frame, frame, ViewSpec::all(), 0);
        track->setLabel("corner");
        const auto keys = [&] {
            std::vector<double> times;
            for (const KeyFrame& key : center->getCurve(ViewSpec::current(), 0)->getKeyFrames_mt_safe())
                times.push_back(key.getTime());
            return times;
        };
        t.selectRows({0});
        t.panel->onRemoveButtonClicked();
        ASSERT_EQ(t.panel->getInstances().size(), 1u);
        t.stack()->undo();
        ASSERT_EQ(t.panel->getInstances().size(), 2u);
        EXPECT_EQ(keys(), (std::vector<double>{10., 20.})) << "no key at the current frame";
        EXPECT_EQ(track->getLabel(), "corner");
    });
}

/// Taking a track away lets go of the links of other nodes' parameters to it, which keep its values; bringing it back
/// ties them again, at each undo and redo of "-", and of "+".
TEST(MultiInstancePanel, ALinkToATrackComesBackWithTheTrack) {
    withTracker(1, [](GuiApp& app, const Tracker& t) {
        CreateNodeArgs args(kPluginIdOfxCornerPin, projectOf(app));
        const NodePtr pin = app.firstInstance()->createNode(args);
        ASSERT_TRUE(pin);
        const auto from = std::dynamic_pointer_cast<KnobDouble>(pin->getKnobByName("from1"));
        ASSERT_TRUE(from);
        const auto undo = [&] { t.stack()->undo(); };
        const auto redo = [&] { t.stack()->redo(); };
        const struct {
            const char* step;
            std::function<void()> make, takeAway, bringBack, takeAwayAgain;
        } steps[] = {
            {"removed with -", [] {},
             [&] {
                 t.selectRows({0});
                 t.panel->onRemoveButtonClicked();
             },
             undo, redo},
            {"added with +", [&] { t.panel->onAddButtonClicked(); }, undo, redo, undo},
        };
        for (const auto& s : steps) {
            SCOPED_TRACE(s.step);
            s.make();
            const KnobDoublePtr center = t.knobOf(int(t.panel->getInstances().size()) - 1, "center");
            center->setValue(12., ViewSpec::all(), 0);
            ASSERT_TRUE(from->slaveTo(0, center, 0));
            for (const auto& takeAway : {s.takeAway, s.takeAwayAgain}) {
                takeAway();
                EXPECT_FALSE(from->isSlave(0));
                EXPECT_DOUBLE_EQ(from->getValue(0), 12.);
                s.bringBack();
                EXPECT_TRUE(from->getMaster(0).second == center) << "tied again";
            }
            from->unSlave(0, true);
        }
    });
}

/// A track that a script deletes leaves the table with its node: no row is left that "-" could not take away, or that
/// "Select all" would hand to an average or an export.
TEST(MultiInstancePanel, ATrackDeletedByAScriptLeavesTheTable) {
    withTracker(3, [](GuiApp&, const Tracker& t) {
        const NodePtr first = t.instance(0), third = t.instance(2);
        std::weak_ptr<Node> deleted = t.instance(1);
        t.selectRows({1});
        deleted.lock()->destroyNode(true, false);
        QApplication::processEvents();
        ASSERT_EQ(t.panel->getInstances().size(), 2u);
        EXPECT_EQ(t.view()->rowCount(), 2);
        EXPECT_EQ(t.instance(0), first);
        EXPECT_EQ(t.instance(1), third);
        EXPECT_EQ(t.view()->item(1, 1)->text().toStdString(), third->getScriptName());

        t.panel->onSelectAllButtonClicked();
        std::list<Node*> selected;
        t.panel->getSelectedInstances(&selected);
        EXPECT_EQ(selected, (std::list<Node*>{first.get(), third.get()}));
        t.panel->onRemoveButtonClicked();
        EXPECT_EQ(t.view()->rowCount(), 0) << "every row left can be removed";
        t.stack()->undo();
        EXPECT_EQ(t.view()->rowCount(), 2);
    });
}

/// A track that a script deleted is gone for good: the undo and redo of the step that added it, or of one that
/// removed it, bring back no row for it.
TEST(MultiInstancePanel, UndoAndRedoBringNoRowBackForATrackThatAScriptDeleted) {
    withTracker(2, [](GuiApp&, const Tracker& t) {
        const NodePtr first = t.instance(0);
        t.instance(1)->destroyNode(true, false);
        QApplication::processEvents();
        t.stack()->undo();
        t.stack()->redo();
        EXPECT_EQ(t.view()->rowCount(), 1);
        ASSERT_EQ(t.panel->getInstances().size(), 1u);
        EXPECT_EQ(t.instance(0), first);

        // Removed with "-", back with undo, then deleted by a script.
        t.selectRows({0});
        t.panel->onRemoveButtonClicked();
        t.stack()->undo();
        ASSERT_EQ(t.view()->rowCount(), 1);
        first->destroyNode(true, false);
        QApplication::processEvents();
        t.stack()->redo();
        t.stack()->undo();
        EXPECT_EQ(t.view()->rowCount(), 0);
        EXPECT_TRUE(t.panel->getInstances().empty());
    });
}

/// "Reset" wipes what was tracked on the selected tracks: it is one step that undo takes back, the keys included, and
/// redo makes again; the time line's marks of a selected track follow its keys each way.
TEST(MultiInstancePanel, ResetIsOneStepThatUndoTakesBackWithTheTracksKeys) {
    withTracker(2, [](GuiApp& app, const Tracker& t) {
        const KnobDoublePtr center = t.knobOf(0, "center");
        for (double frame : {10., 20.}) center->setValueAtTime(frame, frame, ViewSpec::all(), 0);
        t.panel->clearSelection();
        t.knobOf(0, "size")->setValue(4., ViewSpec::all(), 0);
        t.knobOf(1, "size")->setValue(6., ViewSpec::all(), 0);
        const int steps = t.stack()->count();

        t.selectRows({0});
        t.panel->resetSelectedInstances();
        EXPECT_EQ(center->getKeyFramesCount(ViewSpec(0), 0), 0);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 0);
        ASSERT_EQ(t.stack()->count(), steps + 1);

        t.stack()->undo();
        EXPECT_EQ(center->getKeyFramesCount(ViewSpec(0), 0), 2);
        EXPECT_DOUBLE_EQ(center->getValueAtTime(20, 0), 20);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 4);
        EXPECT_DOUBLE_EQ(t.knobOf(1, "size")->getValue(0), 6) << "the track that was not selected is left alone";
        EXPECT_DOUBLE_EQ(t.view()->item(0, 2)->data(Qt::DisplayRole).toDouble(), center->getValue(0));

        // The track selected again marks its keys on the time line; redo takes the marks with the keys.
        const auto marks = [&app] {
            QApplication::processEvents();
            std::list<int> keys;
            app.firstInstance()->getKeyframes(&keys);
            keys.sort();
            return keys;
        };
        EXPECT_EQ(marks(), std::list<int>()) << "the reset left the track unselected";
        t.selectRows({0});
        ASSERT_EQ(marks(), (std::list<int>{10, 20}));
        t.stack()->redo();
        EXPECT_EQ(center->getKeyFramesCount(ViewSpec(0), 0), 0);
        EXPECT_DOUBLE_EQ(t.knobOf(0, "size")->getValue(0), 0);
        EXPECT_DOUBLE_EQ(t.knobOf(1, "size")->getValue(0), 6);
        EXPECT_EQ(marks(), std::list<int>()) << "no mark stays for a key that went";
        t.stack()->undo();
        EXPECT_EQ(marks(), (std::list<int>{10, 20})) << "the keys come back with their marks";
        t.stack()->redo();
        EXPECT_EQ(marks(), std::list<int>());

        // With nothing selected there is nothing to reset, and no step.
        t.panel->clearSelection();
        t.panel->resetSelectedInstances();
        EXPECT_EQ(t.stack()->count(), steps + 1);
    });
}

/// A value typed in a cell is one step: undo gives the track the value or the keys it had, and its cell shows them;
/// redo types it again.
TEST(MultiInstancePanel, ACellEditIsOneStepThatUndoTakesBack) {
    withTracker(1, [](GuiApp& app, const Tracker& t) {
        const KnobDoublePtr center = t.knobOf(0, "center");
        center->setValue(2., ViewSpec::all(), 0);
        center->setValueAtTime(1, 7., ViewSpec::all(), 1);
        app.firstInstance()->getTimeLine()->seekFrame(12, false, nullptr, eTimelineChangeReasonOtherSeek);
        const int steps = t.stack()->count();

        struct Case {
            int column;
            double typed;
            int keysBefore, keysAfter;
            double before;
        };
        // An unanimated dimension gets a plain value; an animated one a key at the current frame.
        for (const Case& c : {Case{2, 3.5, 0, 0, 2.}, Case{3, 5.5, 1, 2, 7.}}) {
            const int dimension = c.column - 2;
            t.view()->item(0, c.column)->setData(Qt::DisplayRole, c.typed);
            EXPECT_DOUBLE_EQ(center->getValueAtTime(12, dimension), c.typed) << c.column;
            EXPECT_EQ(center->getKeyFramesCount(ViewSpec(0), dimension), c.keysAfter) << c.column;
            ASSERT_EQ(t.stack()->count(), steps + 1) << c.column;

            t.stack()->undo();
            EXPECT_DOUBLE_EQ(center->getValueAtTime(12, dimension), c.before) << c.column;
            EXPECT_EQ(center->getKeyFramesCount(ViewSpec(0), dimension), c.keysBefore) << c.column;
            EXPECT_DOUBLE_EQ(t.view()->item(0, c.column)->data(Qt::DisplayRole).toDouble(), c.before) << c.column;
            EXPECT_EQ(t.stack()->count(), steps + 1) << c.column << ": undo makes no step of its own";

            t.stack()->redo();
            EXPECT_DOUBLE_EQ(center->getValueAtTime(12, dimension), c.typed) << c.column;
            EXPECT_EQ(center->getKeyFramesCount(ViewSpec(0), dimension), c.keysAfter) << c.column;
            t.stack()->undo();
            // The step undone is dropped by the next one.
        }
    });
}

/// A key that a script sets on a track after a cell edit is another edit's: undo and redo of the cell leave it.
TEST(MultiInstancePanel, UndoAndRedoOfACellEditLeaveTheKeysSetSince) {
    withTracker(1, [](GuiApp& app, const Tracker& t) {
        const KnobDoublePtr center = t.knobOf(0, "center");
        center->setValueAtTime(1, 7., ViewSpec::all(), 0);
        app.firstInstance()->getTimeLine()->seekFrame(12, false, nullptr, eTimelineChangeReasonOtherSeek);
        t.view()->item(0, 2)->setData(Qt::DisplayRole, 5.5);
        ASSERT_EQ(center->getKeyFramesCount(ViewSpec(0), 0), 2);
        center->setValueAtTime(40, 9., ViewSpec::all(), 0);
        const auto times = [&] {
            std::set<double> keys;
            for (const KeyFrame& key : center->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe()) keys.insert(key.getTime());
            return keys;
        };
        t.stack()->undo();
        EXPECT_EQ(times(), (std::set<double>{1, 40}));
        EXPECT_DOUBLE_EQ(center->getValueAtTime(40, 0), 9.);
        t.stack()->redo();
        EXPECT_EQ(times(), (std::set<double>{1, 12, 40}));
        EXPECT_DOUBLE_EQ(center->getValueAtTime(12, 0), 5.5);
    });
}

/// The widget of the panel's parameter that mirrors the tracks' `name`; null when there is none.
KnobGuiPtr mirrorWidget(const Tracker& t, const char* name) {
    const KnobIPtr mirror = t.panel->getKnobByName(name);
    return mirror ? std::dynamic_pointer_cast<KnobGui>(mirror->getKnobGuiPointer()) : nullptr;
}

/// An edit of a shared parameter is an edit of the tracks it reached: its undo gives each of them its own value back
/// and its redo the new one, whatever rows are selected by then; the tracks it did not reach keep theirs.
TEST(MultiInstancePanel, UndoAndRedoOfASharedEditReachTheTracksItEdited) {
    withTracker(3, [](GuiApp&, const Tracker& t) {
        const KnobGuiPtr gui = mirrorWidget(t, "size");
        ASSERT_TRUE(gui);
        const KnobIPtr mirror = gui->getKnob();
        const auto sizes = [&] {
            return std::vector<double>{t.knobOf(0, "size")->getValue(0), t.knobOf(1, "size")->getValue(0),
                                       t.knobOf(2, "size")->getValue(0)};
        };
        struct Case {
            std::initializer_list<int> edited, atUndo;
            std::vector<double> redone;
        };
        for (const Case& c : {Case{{0}, {0}, {9, 2, 1}}, Case{{0}, {2}, {9, 2, 1}}, Case{{0}, {}, {9, 2, 1}},
                              Case{{0, 1}, {0, 1}, {9, 9, 1}}, Case{{0, 1}, {2}, {9, 9, 1}},
                              Case{{0, 1}, {1, 2}, {9, 9, 1}}, Case{{1, 2}, {0}, {4, 9, 9}}}) {
            SCOPED_TRACE(::testing::Message() << "edited " << c.edited.size() << " from " << *c.edited.begin()
                                              << ", then " << c.atUndo.size() << " selected");
            t.panel->clearSelection();
            t.knobOf(0, "size")->setValue(4., ViewSpec::all(), 0);
            // The second track's size is animated: its one key comes back with the undo.
            t.knobOf(1, "size")->removeAnimation(ViewSpec::all(), 0);
            t.knobOf(1, "size")->setValueAtTime(5, 2., ViewSpec::all(), 0);
            t.knobOf(2, "size")->setValue(1., ViewSpec::all(), 0);
            t.selectRows(c.edited);
            const double old = std::dynamic_pointer_cast<KnobDouble>(mirror)->getValue(0);
            gui->pushUndoCommand(new KnobUndoCommand<double>(gui, old, 9., 0, true));
            ASSERT_EQ(sizes(), c.redone);
            t.selectRows(c.atUndo);
            t.stack()->undo();
            EXPECT_EQ(sizes(), (std::vector<double>{4, 2, 1})) << "undone";
            EXPECT_EQ(t.knobOf(1, "size")->getKeyFramesCount(ViewSpec(0), 0), 1) << "undone";
            t.selectRows(c.atUndo);
            t.stack()->redo();
            EXPECT_EQ(sizes(), c.redone) << "redone";
            t.stack()->undo();
            EXPECT_EQ(sizes(), (std::vector<double>{4, 2, 1})) << "undone again";
        }
    });
}

/// So is a key set on a shared parameter while several rows are selected: the undo gives each track it reached its
/// own value and keys back, whatever rows are selected by then, and the redo the panel's key again.
TEST(MultiInstancePanel, UndoAndRedoOfSharedKeysReachTheTracksTheyEdited) {
    withTracker(3, [](GuiApp&, const Tracker& t) {
        const KnobGuiPtr gui = mirrorWidget(t, "size");
        ASSERT_TRUE(gui);
        // Each track's size and its count of keys.
        const auto sizes = [&] {
            std::vector<std::pair<double, int>> values;
            for (int row = 0; row < 3; ++row) {
                const auto size = t.knobOf(row, "size");
                values.emplace_back(size->getValue(0), size->getKeyFramesCount(ViewSpec(0), 0));
            }
            return values;
        };
        using Sizes = std::vector<std::pair<double, int>>;
        struct Case {
            std::initializer_list<int> edited, atUndo;
            Sizes done;
        };
        for (const Case& c : {Case{{0, 1}, {0, 1}, {{4, 1}, {4, 1}, {1, 0}}}, Case{{0, 1}, {2}, {{4, 1}, {4, 1}, {1, 0}}},
                              Case{{0, 1}, {}, {{4, 1}, {4, 1}, {1, 0}}}, Case{{0}, {2}, {{4, 1}, {2, 1}, {1, 0}}}}) {
            SCOPED_TRACE(::testing::Message() << c.edited.size() << " edited, then " << c.atUndo.size() << " selected");
            t.panel->clearSelection();
            for (int row = 0; row < 3; ++row) t.knobOf(row, "size")->removeAnimation(ViewSpec::all(), 0);
            t.knobOf(0, "size")->setValue(4., ViewSpec::all(), 0);
            // The second track's size is animated: its one key comes back with the undo.
            t.knobOf(1, "size")->setValueAtTime(5, 2., ViewSpec::all(), 0);
            t.knobOf(2, "size")->setValue(1., ViewSpec::all(), 0);
            const Sizes before = sizes();
            t.selectRows(c.edited);
            QAction action(nullptr);
            action.setData(0);
            QObject::connect(&action, &QAction::triggered, gui.get(), &KnobGui::onSetKeyActionTriggered);
            action.trigger();
            ASSERT_EQ(sizes(), c.done);
            t.selectRows(c.atUndo);
            t.stack()->undo();
            EXPECT_EQ(sizes(), before) << "undone";
            t.selectRows(c.atUndo);
            t.stack()->redo();
            EXPECT_EQ(sizes(), c.done) << "redone";
            t.stack()->undo();
            EXPECT_EQ(sizes(), before) << "undone again";
        }
    });
}

TEST(MultiInstancePanel, TheEnabledBoxIsOneStepThatUndoTakesBack) {
    withTracker(1, [](GuiApp&, const Tracker& t) {
        const auto disabled = std::dynamic_pointer_cast<KnobBool>(t.instance(0)->getKnobByName("disableNode"));
        ASSERT_TRUE(disabled);
        auto* box = qobject_cast<QCheckBox*>(t.view()->cellWidget(0, 0));
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->isChecked());
        const int steps = t.stack()->count();
        box->click();
        EXPECT_TRUE(disabled->getValue(0));
        ASSERT_EQ(t.stack()->count(), steps + 1);
        t.stack()->undo();
        EXPECT_FALSE(disabled->getValue(0));
        EXPECT_TRUE(box->isChecked());
        t.stack()->redo();
        EXPECT_TRUE(disabled->getValue(0));
        EXPECT_FALSE(box->isChecked());
    });
}

TEST(MultiInstancePanel, APanelOpenedAfterTheTimeLineMovedShowsTheTracksAtTheCurrentFrame) {
    withTracker(1, [](GuiApp& app, const Tracker& t) {
        const KnobDoublePtr center = t.knobOf(0, "center");
        center->setValueAtTime(1, 0., ViewSpec::all(), 0);
        center->setValueAtTime(10, 100., ViewSpec::all(), 0);
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        const auto cell = [&] {
            QApplication::processEvents();
            return t.view()->item(0, 2)->data(Qt::DisplayRole).toDouble();
        };
        timeline->seekFrame(1, false, nullptr, eTimelineChangeReasonOtherSeek);
        ASSERT_DOUBLE_EQ(cell(), 0.);
        t.item->setVisibleSettingsPanel(false);
        timeline->seekFrame(10, false, nullptr, eTimelineChangeReasonOtherSeek);
        t.item->setVisibleSettingsPanel(true);
        EXPECT_DOUBLE_EQ(cell(), 100.) << "the frame the time line moved to while the panel was closed";
    });
}

/// A point tracker whose tracks take values `trackReadsLeft` more times, then refuse them; always while it is -1.
int trackReadsLeft = -1;
class PickyTracker : public OldTracker {
public:
    using OldTracker::OldTracker;
    static EffectInstancePtr build(const NodePtr& node) { return std::make_shared<PickyTracker>(node); }
    void onKnobsLoaded() override {
        const NodePtr node = getNode();
        if (trackReadsLeft < 0 || !node || node->getParentMultiInstanceName().empty()) return;
        if (trackReadsLeft-- == 0) throw std::runtime_error("this track takes no values");
    }
};

TEST(MultiInstancePanel, PresetsWhoseTrackCannotBeReadAreRefusedAndLeaveTheTracksAsTheyWere) {
    GuiApp program;
    program.bundledPlugins = false;
    QString errors;
    program.whenModal = [&](QWidget* dialog) {
        for (QObject* child : dialog->findChildren<QObject*>()) errors += child->property("text").toString();
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    };
    trackReadsLeft = -1;
    const int status = program.run({}, [&](GuiApp& app) {
        registerTestPlugin(kPluginIdOfxPointTracker, "PickyTracker", &PickyTracker::build);
        const Tracker t = makeTracker(app, projectOf(app));
        ASSERT_TRUE(t.panel);
        for (int i = 0; i < 2; ++i) t.panel->onAddButtonClicked();
        const auto instances = [&] {
            std::vector<NodePtr> nodes;
            for (const auto& entry : t.panel->getInstances()) nodes.push_back(entry.first.lock());
            return nodes;
        };
        const std::vector<NodePtr> before = instances();
        ASSERT_EQ(before.size(), 2u);
        const std::string path = app.home().path() + "/tracks.oxs";
        ASSERT_TRUE(exportNodePresets(t.item, path));

        // The second of the tracks read refuses its values: the first one made goes too, and no step is left.
        trackReadsLeft = 1;
        const int steps = t.stack()->count();
        EXPECT_FALSE(importNodePresets(t.item, path, t.settings()));
        EXPECT_EQ(trackReadsLeft, -1) << "the first track read its values";
        trackReadsLeft = -1;
        EXPECT_TRUE(errors.contains("this track takes no values")) << errors.toStdString();
        EXPECT_EQ(instances(), before);
        for (const NodePtr& track : before) EXPECT_TRUE(track->isActivated());
        NodesList children;
        t.node->getChildrenMultiInstance(&children);
        EXPECT_EQ(children.size(), 2u) << "the tracks made for the presets are gone";
        EXPECT_EQ(t.stack()->count(), steps);
    });
    trackReadsLeft = -1;
    EXPECT_EQ(status, 0);
}

TEST(MultiInstancePanel, ATrackTakenOutOfTheTableStaysOutUntilItsStepIsUndone) {
    withTracker(2, [](GuiApp& app, const Tracker& t) {
        const NodePtr gone = t.instance(0);
        const auto goneItem = std::dynamic_pointer_cast<NodeGui>(gone->getNodeGui());
        Gui* gui = app.firstInstance()->getGui();
        auto* curves = dynamic_cast<CurveEditor*>(gui->getCurveEditor());
        DopeSheetEditor* dopeSheet = gui->getDopeSheetEditor();
        ASSERT_TRUE(goneItem && curves && dopeSheet);
        const auto listed = [&](const char* when, bool expected) {
            EXPECT_EQ(curves->isNodeListed(goneItem.get()), expected) << when;
            EXPECT_EQ(bool(dopeSheet->getModel()->findDSNode(gone.get())), expected) << when;
        };
        t.selectRows({0});
        t.panel->onRemoveButtonClicked();
        ASSERT_FALSE(gone->isActivated());
        listed("taken out", false);

        // The tracker deleted from its graph and brought back brings back the tracks it had, not the one taken out.
        NodeGraph* graph = t.item->getDagGui();
        graph->selectNode(t.item, false);
        graph->deleteSelection();
        graph->getUndoStack()->undo();
        EXPECT_FALSE(gone->isActivated());
        EXPECT_TRUE(t.instance(0)->isActivated());
        EXPECT_EQ(t.view()->rowCount(), 1);

        // The panel opened again lists the tracks of its table.
        t.settings()->setClosed(true);
        app.settle();
        t.settings()->setClosed(false);
        app.settle();
        listed("the panel opened again", false);
        EXPECT_TRUE(curves->isNodeListed(std::dynamic_pointer_cast<NodeGui>(t.instance(0)->getNodeGui()).get()));

        // Undoing the removal brings the track back, into its table and the editors.
        t.stack()->undo();
        EXPECT_TRUE(gone->isActivated());
        EXPECT_EQ(t.view()->rowCount(), 2);
        listed("its removal undone", true);
    });
}

}  // namespace
}  // namespace Ombrix::Test
