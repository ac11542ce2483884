// The dope sheet's model in the real window: which nodes get rows and of what kind, the lookups between rows and
// tree items, the searches through the graph, the selection's flags and signal, the clip range of each kind of
// range node, and the panel's keys.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <tuple>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidgetItem>
#include <QUndoStack>

#include "engine/animation/Curve.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/RotoContext.h"
#include "gui/dopesheet/DopeSheetEditorUndoRedo.h"
#include "gui/panel/DockablePanel.h"
#include "gui/roto/TrackerPanelV1.h"
#include "tests/gui/support/OldTracker.h"
#include "gui/curves/CurveEditor.h"
#include "gui/knobs/KnobGui.h"
#include "tests/gui/dopesheet/DopeSheetScene.h"

namespace Ombrix::Test {
namespace {

/// The kind of row the node got, or 0 without one.
int kindOf(const DopeSheetScene& scene, const NodePtr& node) {
    const DSNodePtr row = scene.row(node);
    return row ? int(row->getItemType()) : 0;
}

/// Opens the tracker's panel and adds one track from its table: `tracks` is that table, `track` the new track.
void addTrack(DopeSheetScene& scene, const NodePtr& tracker, TrackerPanelV1*& tracks, NodePtr& track) {
    scene.open(tracker);
    tracks = dynamic_cast<TrackerPanelV1*>(scene.item(tracker)->getMultiInstancePanel().get());
    ASSERT_TRUE(tracks);
    tracks->onAddButtonClicked();
    ASSERT_EQ(tracks->getInstances().size(), 1u);
    track = tracks->getInstances().front().first.lock();
    ASSERT_TRUE(track);
}

/// A track added as addTrack does, with a key on its centre at frame 4, and the tracker's panel opened anew so
/// that the track's animated row is listed.
void addKeyedTrack(DopeSheetScene& scene, const NodePtr& tracker, TrackerPanelV1*& tracks, NodePtr& track) {
    ASSERT_NO_FATAL_FAILURE(addTrack(scene, tracker, tracks, track));
    std::dynamic_pointer_cast<KnobDouble>(track->getKnobByName("center"))->setValueAtTime(4, 10., ViewSpec::all(), 0);
    scene.close(tracker);
    scene.open(tracker);
}

/// A frame range node whose two values are set to `first` and `last` as the panel sets them; null when it could not
/// be made.
NodePtr frameRangeOf(DopeSheetScene& scene, int first, int last) {
    const NodePtr frames = scene.create(kPluginIdOfxFrameRange);
    if (!frames) return frames;
    const auto knob = scene.intKnob(frames, "frameRange");
    knob->setValue(first, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
    knob->setValue(last, ViewSpec::all(), 1, eValueChangedReasonOmbrixGuiEdited, nullptr);
    return frames;
}

/// A reader of 20 frames followed by a node of each plug-in in turn, each fed by the one before, all panels open and
/// settled; the reader comes first. Empty when a node could not be made or connected.
std::vector<NodePtr> openChain(DopeSheetScene& scene, std::initializer_list<const char*> pluginIDs) {
    std::vector<NodePtr> chain{scene.reader(20)};
    for (const char* id : pluginIDs) {
        const NodePtr node = scene.create(id);
        if (!chain.back() || !node || !node->connectInput(chain.back(), 0)) return {};
        chain.push_back(node);
    }
    for (const NodePtr& node : chain) scene.open(node);
    scene.settle();
    return chain;
}

TEST(DopeSheetModel, RangeNodesAlwaysGetRowsCommonNodesOnlyWithAnimatableParameters) {
    // A group made by a Python plug-in: its node is the plug-in's, its effect a group.
    QTemporaryDir plugins;
    ASSERT_TRUE(plugins.isValid());
    QFile script(QDir(plugins.path()).filePath("Shaded.py"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("def getPluginID():\n    return 'test.Shaded'\n"
                 "def getLabel():\n    return 'Shaded'\n"
                 "def getVersion():\n    return 1\n"
                 "def getGrouping():\n    return 'Other'\n"
                 "def createInstance(app, group):\n    pass\n");
    script.close();
    qputenv("OMBRIX_PLUGIN_PATH", plugins.path().toUtf8());
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        DopeSheetScene scene(app);
        const NodePtr group = scene.create(kPluginIdGroup);
        ASSERT_TRUE(group && group->isEffectGroup());
        const NodeCollectionPtr inside = std::dynamic_pointer_cast<NodeGroup>(group->getEffectInstance());
        NodePtr groupInput, groupOutput;
        for (const NodePtr& inner : inside->getNodes()) {
            if (inner->getPluginID() == kPluginIdInput) groupInput = inner;
            if (inner->getPluginID() == kPluginIdOutput) groupOutput = inner;
        }
        if (!groupInput) groupInput = scene.create(kPluginIdInput, inside);
        ASSERT_TRUE(groupInput && groupOutput);
        const NodePtr roto = scene.create(kPluginIdRoto);
        ASSERT_TRUE(roto);
        for (const KnobIPtr& knob : roto->getKnobs()) {
            if (auto animated = std::dynamic_pointer_cast<Knob<double>>(knob); animated && knob->canAnimate()) {
                animated->setValueAtTime(3, 1., ViewSpec::all(), 0);
                break;
            }
        }
        const NodePtr frozen = scene.create(kPluginIdOfxTransform);
        ASSERT_TRUE(frozen);
        for (const KnobIPtr& knob : frozen->getKnobs()) knob->setAnimationEnabled(false);
        const NodePtr shaded = scene.create("test.Shaded");
        ASSERT_TRUE(shaded) << "the plug-in is found on its path";

        const std::pair<const char*, std::pair<NodePtr, int>> cases[] = {
            {"a reader", {scene.reader(3), eDopeSheetItemTypeReader}},
            {"a retime", {scene.create(kPluginIdOfxRetime), eDopeSheetItemTypeRetime}},
            {"a time offset", {scene.create(kPluginIdOfxTimeOffset), eDopeSheetItemTypeTimeOffset}},
            {"a frame range", {scene.create(kPluginIdOfxFrameRange), eDopeSheetItemTypeFrameRange}},
            {"a group", {group, eDopeSheetItemTypeGroup}},
            {"a Python plug-in's group", {shaded, eDopeSheetItemTypeGroup}},
            {"a transform", {scene.create(kPluginIdOfxTransform), eDopeSheetItemTypeCommon}},
            {"a group's input", {groupInput, 0}},
            {"a group's output", {groupOutput, 0}},
            {"a roto node with a key", {roto, 0}},
            {"a node whose parameters cannot animate", {frozen, 0}},
        };
        for (const auto& [what, expected] : cases) {
            SCOPED_TRACE(what);
            ASSERT_TRUE(expected.first);
            scene.open(expected.first);
            EXPECT_EQ(kindOf(scene, expected.first), expected.second);
            if (expected.second >= eDopeSheetItemTypeReader && expected.second <= eDopeSheetItemTypeFrameRange) {
                const DSNodePtr row = scene.row(expected.first);
                EXPECT_TRUE(row->isRangeDrawingEnabled());
            }
        }

        // The rows of a parameter: one for one dimension, a root and one per dimension for several, all of the
        // same widget; and the lookups from tree items.
        const NodePtr transform = cases[6].second.first;
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        const DSKnobPtr root = scene.knobRow(transform, "translate", -1);
        const DSKnobPtr y = scene.knobRow(transform, "translate", 1);
        ASSERT_TRUE(rotate && root && y && scene.knobRow(transform, "translate", 0));
        EXPECT_EQ(rotate->getTreeItem()->data(0, kItemTypeRole).toInt(), int(eDopeSheetItemTypeKnobDim));
        EXPECT_EQ(root->getTreeItem()->data(0, kItemTypeRole).toInt(), int(eDopeSheetItemTypeKnobRoot));
        EXPECT_EQ(root->getKnobGui(), y->getKnobGui());
        EXPECT_EQ(scene.model->findDSKnob(y->getKnobGui().get()), root) << "a widget of several rows: the root's";
        EXPECT_EQ(scene.model->findDSKnob(rotate->getKnobGui().get()), rotate);
        EXPECT_EQ(rotate->findDimTreeItem(0), rotate->getTreeItem());
        EXPECT_EQ(root->findDimTreeItem(-1), root->getTreeItem());
        EXPECT_EQ(root->findDimTreeItem(1), y->getTreeItem());
        EXPECT_EQ(root->findDimTreeItem(5), nullptr);
        EXPECT_EQ(scene.model->findParentDSNode(y->getTreeItem()), scene.row(transform)) << "two levels up";
        EXPECT_EQ(scene.model->mapNameItemToDSKnob(y->getTreeItem()), y);
        EXPECT_FALSE(scene.model->mapNameItemToDSKnob(scene.row(transform)->getTreeItem())) << "a node's own row";
        QTreeWidgetItem stray;
        QTreeWidgetItem strayChild(&stray);
        EXPECT_FALSE(scene.model->findParentDSNode(&strayChild)) << "an item of no row";
        EXPECT_FALSE(scene.model->findParentDSNode(nullptr));
    });
    qunsetenv("OMBRIX_PLUGIN_PATH");
    EXPECT_EQ(status, 0);
}

TEST(DopeSheetModel, APanelOpenedAgainTellsOfEachKeyOnce) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        const auto rotate = scene.doubleKnob(transform, "rotate");
        rotate->setValueAtTime(1, 1., ViewSpec::all(), 0);
        const auto notifications = [&](double frame) {
            QSignalSpy keys(scene.model, &DopeSheet::keyframeSetOrRemoved);
            QSignalSpy changes(scene.model, &DopeSheet::modelChanged);
            rotate->setValueAtTime(frame, frame, ViewSpec::all(), 0);
            QApplication::processEvents();
            return std::make_pair(keys.size(), changes.size());
        };
        scene.open(transform);
        const std::pair<int, int> once = notifications(2);
        ASSERT_GE(once.first, 1);
        for (int i = 0; i < 3; ++i) {
            scene.close(transform);
            scene.open(transform);
        }
        ASSERT_TRUE(scene.row(transform));
        EXPECT_EQ(notifications(3), once) << "one notice per change, however often the panel opened";
    });
}

// A parameter that a script removes from a node whose panel is open takes its rows and its selected keys along.
TEST(DopeSheetModel, AParameterRemovedFromItsNodeTakesItsRowsAndSelectedKeys) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        const EffectInstancePtr effect = transform->getEffectInstance();
        const KnobPagePtr page = effect->createPageKnob("controls", "Controls");
        std::shared_ptr<KnobDouble> amount = effect->createDoubleKnob("amount", "Amount", 1);
        amount->setAsUserKnob(true);
        page->addKnob(amount);
        amount->setValueAtTime(10, 1., ViewSpec::all(), 0);
        amount->setValueAtTime(20, 2., ViewSpec::all(), 0);
        scene.doubleKnob(transform, "rotate")->setValueAtTime(5, 1., ViewSpec::all(), 0);
        scene.open(transform);
        scene.item(transform)->getSettingsPanel()->recreateUserKnobs(true);
        ASSERT_TRUE(scene.knobRow(transform, "amount", 0));
        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
        selection->selectAll();
        ASSERT_EQ(selection->getSelectedKeyframesCount(), 3);

        effect->deleteKnob(amount.get(), true);
        amount.reset();
        QApplication::processEvents();
        const QList<QTreeWidgetItem*> rows =
            scene.tree->findItems(QStringLiteral("Amount"), Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_TRUE(rows.isEmpty()) << "no row is left of the parameter";
        ASSERT_TRUE(scene.knobRow(transform, "rotate", 0)) << "the node keeps its other rows";
        EXPECT_EQ(selection->getSelectedKeyframesCount(), 0) << "no key is left of the node's old rows";

        // One key of a parameter selected, not all of them, so that the tree holds no selected row: the key goes
        // with the parameter all the same, and a copy that follows finds nothing of it.
        std::shared_ptr<KnobDouble> gain = effect->createDoubleKnob("gain", "Gain", 1);
        gain->setAsUserKnob(true);
        page->addKnob(gain);
        gain->setValueAtTime(10, 1., ViewSpec::all(), 0);
        gain->setValueAtTime(20, 2., ViewSpec::all(), 0);
        scene.item(transform)->getSettingsPanel()->recreateUserKnobs(true);
        ASSERT_TRUE(scene.knobRow(transform, "gain", 0));
        selection->makeSelection(
            {DopeSheetKey(scene.knobRow(transform, "gain", 0), KeyFrame(10, 1.))}, {},
            DopeSheetSelectionModel::eSelectionTypeClear | DopeSheetSelectionModel::eSelectionTypeAdd);
        ASSERT_EQ(selection->getSelectedKeyframesCount(), 1);
        effect->deleteKnob(gain.get(), true);
        gain.reset();
        QApplication::processEvents();
        EXPECT_EQ(selection->getSelectedKeyframesCount(), 0) << "no key is left of the removed parameter";
        scene.model->copySelectedKeys();
        EXPECT_TRUE(scene.model->getKeyClipboard().empty());
        scene.refresh();
    });
}

/// Runs `body` in a program of its own, with the old tracker in place of the bundled plug-ins, on its dope sheet and a
/// tracker made there; the program then ends well.
void withOldTracker(const std::function<void(DopeSheetScene&, const NodePtr& tracker)>& body) {
    GuiApp program;
    program.bundledPlugins = false;
    const int status = program.run({}, [&](GuiApp& app) {
        registerOldTracker(kPluginIdOfxPointTracker);
        DopeSheetScene scene(app);
        const NodePtr tracker = scene.create(kPluginIdOfxPointTracker);
        ASSERT_TRUE(tracker);
        body(scene, tracker);
    });
    EXPECT_EQ(status, 0);
}

// The tracks of an old point tracker are listed with it while its panel is open; one taken away from the tracker
// leaves the dope sheet, as it leaves the curve editor, instead of showing the keys of a track that is gone.
TEST(DopeSheetModel, ATrackTakenAwayFromItsTrackerLeavesTheDopeSheet) {
    withOldTracker([](DopeSheetScene& scene, const NodePtr& tracker) {
        TrackerPanelV1* tracks = nullptr;
        NodePtr track;
        ASSERT_NO_FATAL_FAILURE(addKeyedTrack(scene, tracker, tracks, track));
        ASSERT_TRUE(scene.row(track));
        CurveEditor* curves = curveEditorOf(scene.window);
        ASSERT_TRUE(curves && curves->isNodeListed(scene.item(track).get()));

        tracks->onRemoveButtonClicked();
        ASSERT_FALSE(track->isActivated());
        EXPECT_FALSE(curves->isNodeListed(scene.item(track).get()));
        EXPECT_FALSE(scene.row(track));
        scene.refresh();
    });
}

// A track has no item in the graph nor a panel of its own: its animated row shows while its tracker's panel is open,
// and a double click on it brings that panel to the top.
TEST(DopeSheetModel, ATracksRowShowsWithItsTrackerAndADoubleClickOnItPutsTheTrackersPanelFirst) {
    withOldTracker([](DopeSheetScene& scene, const NodePtr& tracker) {
        const NodePtr other = scene.create(kPluginIdOfxPointTracker);
        ASSERT_TRUE(other);
        TrackerPanelV1* tracks = nullptr;
        NodePtr track;
        ASSERT_NO_FATAL_FAILURE(addKeyedTrack(scene, tracker, tracks, track));
        scene.open(other);
        ASSERT_FALSE(scene.window->getVisiblePanels().empty());
        ASSERT_EQ(scene.window->getVisiblePanels().front(), scene.item(other)->getSettingsPanel());

        const DSNodePtr trackRow = scene.row(track);
        ASSERT_TRUE(trackRow);
        QTreeWidgetItem* item = trackRow->getTreeItem();
        EXPECT_FALSE(item->isHidden());
        for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
        scene.tree->scrollToItem(item);
        QApplication::processEvents();
        const QRect rect = scene.tree->visualItemRect(item);
        ASSERT_TRUE(rect.isValid());
        QWidget* viewport = scene.tree->viewport();
        const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent event(type, rect.center(), viewport->mapToGlobal(rect.center()), Qt::LeftButton, buttons,
                              Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        QApplication::processEvents();
        EXPECT_EQ(scene.window->getVisiblePanels().front(), scene.item(tracker)->getSettingsPanel());
        EXPECT_TRUE(scene.item(tracker)->isSettingsPanelVisible());
        scene.refresh();
    });
}

// A track's centre is keyed from its tracker's table: the track's row lists it while the tracker's panel is open,
// shows a key set on it at once, and lists it again when the panel is opened anew.
TEST(DopeSheetModel, ATracksCentreHasItsKeyRowsUnderTheTrack) {
    withOldTracker([](DopeSheetScene& scene, const NodePtr& tracker) {
        TrackerPanelV1* tracks = nullptr;
        NodePtr track;
        ASSERT_NO_FATAL_FAILURE(addTrack(scene, tracker, tracks, track));
        // The centre's root row and its two dimension rows, each shown or not; empty while they are missing.
        const auto rows = [&] {
            std::vector<int> shown;
            for (int dimension : {-1, 0, 1}) {
                const DSKnobPtr row = scene.knobRow(track, "center", dimension);
                if (!row) return std::vector<int>();
                shown.push_back(!row->getTreeItem()->isHidden());
            }
            return shown;
        };
        EXPECT_EQ(rows(), (std::vector<int>{0, 0, 0}));
        scene.doubleKnob(track, "center")->setValueAtTime(4, 10., ViewSpec::all(), 0);
        scene.refresh();
        EXPECT_EQ(rows(), (std::vector<int>{1, 1, 0}));
        scene.close(tracker);
        scene.open(tracker);
        EXPECT_EQ(rows(), (std::vector<int>{1, 1, 0}));
        const DSNodePtr trackRow = scene.row(track);
        ASSERT_TRUE(trackRow);
        EXPECT_FALSE(trackRow->getTreeItem()->isHidden());
        scene.refresh();
    });
}

// A track added with the panel open, or brought back by undoing its removal, shows in the curve editor and the dope
// sheet at once, not only once the tracker's panel is opened again.
TEST(DopeSheetModel, ATrackAddedOrBroughtBackShowsInTheEditorsAtOnce) {
    withOldTracker([](DopeSheetScene& scene, const NodePtr& tracker) {
        scene.open(tracker);
        auto* tracks = dynamic_cast<TrackerPanelV1*>(scene.item(tracker)->getMultiInstancePanel().get());
        ASSERT_TRUE(tracks);
        CurveEditor* curves = curveEditorOf(scene.window);
        ASSERT_TRUE(curves);
        const std::shared_ptr<QUndoStack> undo = scene.item(tracker)->getSettingsPanel()->getUndoStack();
        ASSERT_TRUE(undo);
        tracks->onAddButtonClicked();
        QApplication::processEvents();
        ASSERT_EQ(tracks->getInstances().size(), 1u);
        const NodePtr track = tracks->getInstances().front().first.lock();
        ASSERT_TRUE(track);
        EXPECT_TRUE(curves->isNodeListed(scene.item(track).get()));
        EXPECT_TRUE(scene.row(track));

        tracks->onRemoveButtonClicked();
        ASSERT_FALSE(track->isActivated());
        ASSERT_FALSE(scene.row(track));
        undo->undo();
        QApplication::processEvents();
        ASSERT_TRUE(track->isActivated());
        EXPECT_TRUE(curves->isNodeListed(scene.item(track).get()));
        EXPECT_TRUE(scene.row(track));

        // Undoing the addition takes it out again; redoing it brings it back.
        undo->undo();
        QApplication::processEvents();
        ASSERT_FALSE(track->isActivated());
        EXPECT_FALSE(curves->isNodeListed(scene.item(track).get()));
        EXPECT_FALSE(scene.row(track));
        undo->redo();
        QApplication::processEvents();
        ASSERT_TRUE(track->isActivated());
        EXPECT_TRUE(curves->isNodeListed(scene.item(track).get()));
        EXPECT_TRUE(scene.row(track));

        // With the tracker's panel closed, a track brought back stays out of both until the panel opens.
        undo->undo();
        scene.close(tracker);
        undo->redo();
        QApplication::processEvents();
        EXPECT_FALSE(curves->isNodeListed(scene.item(track).get()));
        EXPECT_FALSE(scene.row(track));
        scene.open(tracker);
        EXPECT_TRUE(scene.row(track));
        scene.refresh();
    });
}

TEST(DopeSheetModel, AnInterpolationChosenInAParametersMenuRedrawsItsKeys) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        const auto rotate = scene.doubleKnob(transform, "rotate");
        rotate->setValueAtTime(1, 1., ViewSpec::all(), 0);
        rotate->setValueAtTime(9, 2., ViewSpec::all(), 0);
        scene.open(transform);
        const auto gui = std::dynamic_pointer_cast<KnobGui>(rotate->getKnobGuiPointer());
        ASSERT_TRUE(gui);
        QMenu menu;
        QMenu* interpolation = gui->createInterpolationMenu(&menu, 0, true);
        QAction* constant = interpolation->actions().value(0);
        ASSERT_TRUE(constant && constant->text() == "Constant");
        QSignalSpy keys(scene.model, &DopeSheet::keyframeSetOrRemoved);
        constant->trigger();
        QApplication::processEvents();
        EXPECT_EQ(gui->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe().begin()->getInterpolation(),
                  eKeyframeTypeConstant);
        EXPECT_GE(keys.size(), 1) << "the dope sheet draws each key by its interpolation";
    });
}

TEST(DopeSheetModel, TheNearestTimeNodeIsFoundDownTheFirstBranchFirst) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = scene.reader(4);
        const NodePtr source = scene.create(kPluginIdOfxTransform);
        const NodePtr between = scene.create(kPluginIdOfxTransform);
        const NodePtr retime = scene.create(kPluginIdOfxRetime);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset);
        ASSERT_TRUE(read && source && between && retime && offset);
        // read -> source; source's first output leads two steps on to the retime, its second is the time offset.
        source->connectInput(read, 0);
        between->connectInput(source, 0);
        retime->connectInput(between, 0);
        offset->connectInput(source, 0);
        for (const NodePtr& node : {read, source, between, retime, offset}) scene.open(node);
        const DSNodePtr sourceRow = scene.row(source);
        ASSERT_TRUE(sourceRow);
        EXPECT_EQ(scene.model->getNearestTimeNodeFromOutputs(sourceRow.get()), scene.row(retime));
        EXPECT_EQ(scene.model->getNearestReader(scene.row(offset).get()), read);
        EXPECT_FALSE(scene.model->getNearestTimeNodeFromOutputs(scene.row(retime).get())) << "nothing downstream";
        EXPECT_FALSE(scene.model->getNearestReader(scene.row(read).get())) << "nothing upstream";
    });
}

/// Each row sits under the row of the time node nearest downstream, else under its group's: whichever panel is
/// opened first.
TEST(DopeSheetModel, ARowSitsUnderItsNearestTimeNodeWhateverOrderThePanelsOpenIn) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = scene.reader(4);
        const NodePtr retime = scene.create(kPluginIdOfxRetime);
        const NodePtr range = scene.create(kPluginIdOfxFrameRange);
        const NodePtr group = scene.create(kPluginIdGroup);
        ASSERT_TRUE(read && retime && range && group);
        const NodeCollectionPtr inside = std::dynamic_pointer_cast<NodeGroup>(group->getEffectInstance());
        ASSERT_TRUE(inside);
        const NodePtr inner = scene.create(kPluginIdOfxTransform, inside);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset, inside);
        ASSERT_TRUE(inner && offset);
        scene.doubleKnob(inner, "rotate")->setValueAtTime(3, 1., ViewSpec::all(), 0);
        retime->connectInput(read, 0);
        range->connectInput(retime, 0);
        offset->connectInput(inner, 0);
        const auto parentOf = [&](const NodePtr& node) -> QTreeWidgetItem* {
            const DSNodePtr row = scene.row(node);
            return row ? row->getTreeItem()->parent() : nullptr;
        };
        const auto itemOf = [&](const NodePtr& node) { return scene.row(node)->getTreeItem(); };
        const std::vector<std::vector<NodePtr>> orders = {{read, retime, range, inner, offset, group},
                                                          {range, retime, read, group, offset, inner}};
        for (const std::vector<NodePtr>& order : orders) {
            for (const NodePtr& node : order) scene.open(node);
            EXPECT_EQ(parentOf(read), itemOf(retime)) << order.front()->getScriptName();
            EXPECT_EQ(parentOf(retime), itemOf(range)) << order.front()->getScriptName();
            EXPECT_EQ(parentOf(range), nullptr);
            EXPECT_EQ(parentOf(inner), itemOf(offset)) << order.front()->getScriptName();
            EXPECT_EQ(parentOf(offset), itemOf(group)) << order.front()->getScriptName();
            // Every row stays unfolded, also one nested two levels down: none is hidden under a folded one.
            for (const NodePtr& node : order) {
                EXPECT_TRUE(itemOf(node)->isExpanded()) << order.front()->getScriptName() << " " << node->getScriptName();
            }
            for (const NodePtr& node : order) scene.close(node);
        }
    });
}

TEST(DopeSheetSelection, FlagsDecideWhatChangesAndEachChangeIsToldOnce) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = scene.reader(4);
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        ASSERT_TRUE(read && transform);
        const auto translate = scene.doubleKnob(transform, "translate");
        for (double t : {1., 2., 10.}) translate->setValueAtTime(t, t, ViewSpec::all(), 0);
        for (double t : {10., 5.}) translate->setValueAtTime(t, -t, ViewSpec::all(), 1);
        scene.doubleKnob(transform, "rotate")->setValueAtTime(10, 1., ViewSpec::all(), 0);
        scene.open(read);
        scene.open(transform);
        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
        QSignalSpy told(selection, &DopeSheetSelectionModel::keyframeSelectionChangedFromModel);
        using Flags = DopeSheetSelectionModel::SelectionTypeFlags;
        const Flags clear = DopeSheetSelectionModel::eSelectionTypeClear;
        const Flags add = DopeSheetSelectionModel::eSelectionTypeAdd;
        const Flags toggle = DopeSheetSelectionModel::eSelectionTypeToggle;

        selection->makeSelection({}, {}, clear);
        ASSERT_EQ(told.size(), 1) << "a clear is a change even of nothing";
        EXPECT_FALSE(told.takeFirst().at(0).toBool());
        selection->clearKeyframeSelection();
        EXPECT_EQ(told.size(), 0) << "clearing an empty selection tells nothing";

        // Select all: every key once, each on its own dimension's row, and the reader's clip but no common row.
        selection->selectAll();
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.takeFirst().at(0).toBool()) << "recursive";
        std::list<DSKeyPtr> keys;
        std::vector<DSNodePtr> nodes;
        selection->getCurrentSelection(&keys, &nodes);
        EXPECT_EQ(keys.size(), 6u);
        int onDimensionRows = 0;
        for (const DSKeyPtr& key : keys) onDimensionRows += !key->getContext()->isMultiDimRoot();
        EXPECT_EQ(onDimensionRows, 6);
        EXPECT_EQ(nodes, std::vector<DSNodePtr>{scene.row(read)});

        const auto keysOf = [&](const char* name, int dimension) {
            std::vector<DopeSheetKey> found;
            selection->makeDopeSheetKeyframesForKnob(scene.knobRow(transform, name, dimension), &found);
            return found;
        };
        const std::vector<DopeSheetKey> x = keysOf("translate", 0), yKeys = keysOf("translate", 1);
        ASSERT_EQ(x.size(), 3u);
        ASSERT_EQ(yKeys.size(), 2u);
        selection->makeSelection(x, {}, add);
        EXPECT_EQ(told.size(), 0) << "adding what is selected changes nothing";

        // A toggle drops what is selected and adds what is not, in one change.
        selection->makeSelection({x[0]}, {}, clear | add);
        told.clear();
        selection->makeSelection({x[0], x[1]}, {}, toggle);
        EXPECT_EQ(told.size(), 1);
        selection->getCurrentSelection(&keys, &nodes);
        ASSERT_EQ(keys.size(), 1u);
        EXPECT_EQ(keys.front()->key.getTime(), 2.);

        // One time on one parameter: the keys of its dimensions at 10, but not another parameter's, nor two times.
        const DopeSheetKey x10 = x[2], y10 = yKeys[1], rotate10 = keysOf("rotate", 0).at(0), x2 = x[1];
        ASSERT_EQ(y10.key.getTime(), 10.);
        const std::pair<std::vector<DopeSheetKey>, bool> single[] = {
            {{x10, y10}, true}, {{x10, rotate10}, false}, {{x10, x2}, false}};
        for (const auto& [selected, expected] : single) {
            selection->makeSelection(selected, {}, clear | add);
            double time = -1;
            EXPECT_EQ(selection->hasSingleKeyFrameTimeSelected(&time), expected) << selected.size();
            if (expected) {
                EXPECT_EQ(time, 10.);
            }
        }

        // Closing the node's panel drops its keys; the reader's clip stays selected.
        selection->selectAll();
        scene.close(transform);
        keys.clear();
        nodes.clear();
        selection->getCurrentSelection(&keys, &nodes);
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(nodes, std::vector<DSNodePtr>{scene.row(read)});
        scene.close(read);
        nodes.clear();
        selection->getCurrentSelection(&keys, &nodes);
        EXPECT_TRUE(nodes.empty()) << "a removed clip is no longer listed";
    });
}


// Baked curves hold a key on every frame: selecting them all, telling the tree and dragging them by a frame select
// every key once and move it once.
TEST(DopeSheetSelection, TwentyThousandKeysAreSelectedAndMovedAtOnce) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        constexpr int frames = 4000;
        int expected = 0;
        for (const char* name : {"rotate", "scale", "translate"}) {
            const auto knob = scene.doubleKnob(transform, name);
            ASSERT_TRUE(knob);
            for (int d = 0; d < knob->getDimension(); ++d, expected += frames) {
                for (int t = 0; t < frames; ++t) knob->setValueAtTime(t, t * 0.5 + d, ViewSpec::all(), d);
            }
        }
        ASSERT_EQ(expected, 5 * frames);
        scene.open(transform);
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();

        scene.view->onSelectedAllTriggered();
        // The tree shows every parameter row whole as selected.
        const QList<QTreeWidgetItem*> rows = scene.tree->selectedItems();
        EXPECT_TRUE(rows.contains(scene.knobRow(transform, "rotate", 0)->getTreeItem()));
        EXPECT_TRUE(rows.contains(scene.knobRow(transform, "scale", -1)->getTreeItem()));
        scene.model->moveSelectedKeysAndNodes(1);

        EXPECT_EQ(scene.model->getSelectionModel()->getSelectedKeyframesCount(), expected);
        EXPECT_EQ(stack->index(), before + 1);
        const auto rotate = scene.keys(transform, "rotate");
        ASSERT_EQ(rotate.size(), std::size_t(frames));
        EXPECT_EQ(rotate.front(), std::make_pair(1., 0.));
        EXPECT_EQ(rotate.back(), std::make_pair(double(frames), (frames - 1) * 0.5));
        const auto scaleY = scene.keys(transform, "scale", 1);
        ASSERT_EQ(scaleY.size(), std::size_t(frames));
        EXPECT_EQ(scaleY.front(), std::make_pair(1., 1.));
    });
}
// A paste of thousands of keys over a selection of thousands, its undo and its redo: the keys land where they
// belong and the box round the selection stays round the selected keys.
TEST(DopeSheetSelection, PastingThousandsOfKeysOverTheirSelectionKeepsTheBoxRoundIt) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        constexpr int frames = 5000;
        const auto rotate = scene.doubleKnob(transform, "rotate");
        for (int t = 0; t < frames; ++t) rotate->setValueAtTime(t, t * 0.5, ViewSpec::all(), 0);
        scene.open(transform);
        QUndoStack* stack = scene.editor->getUndoStack();
        scene.view->onSelectedAllTriggered();
        scene.model->copySelectedKeys();
        // Every key of the row is selected, and so is its row in the tree: the paste goes there.
        const DSKnobPtr row = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(scene.tree->selectedItems().contains(row->getTreeItem()));
        scene.instance->getTimeLine()->seekFrame(frames, false, nullptr, eTimelineChangeReasonOtherSeek);
        const RectD before = scene.view->getSelectedKeysBRect();

        scene.model->pasteKeys(true);
        stack->undo();
        stack->redo();

        const auto keys = scene.keys(transform, "rotate");
        ASSERT_EQ(keys.size(), std::size_t(2 * frames));
        EXPECT_EQ(keys[frames], std::make_pair(double(frames), 0.));
        EXPECT_EQ(keys.back(), std::make_pair(2. * frames - 1, (frames - 1) * 0.5));
        // The box still stands round the selected keys, which stayed where they were.
        const RectD after = scene.view->getSelectedKeysBRect();
        EXPECT_EQ(after.x1, before.x1);
        EXPECT_EQ(after.x2, before.x2);
        EXPECT_LT(after.x1, after.x2);
    });
}

// The clip of a time offset or a retime is its reader's, wherever the reader is upstream: it follows a connection made
// or broken with no other change, also through a node that has no row.
TEST(DopeSheetRanges, TimeNodesFollowTheirConnections) {
    withDopeSheet([](DopeSheetScene& scene) {
        using Range = std::pair<double, double>;
        const NodePtr read = scene.reader(4);
        const NodePtr between = scene.create(kPluginIdOfxTransform);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset);
        const NodePtr retime = scene.create(kPluginIdOfxRetime);
        ASSERT_TRUE(read && between && offset && retime);
        scene.intKnob(offset, "timeOffset")->setValue(10, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                      nullptr);
        for (const NodePtr& node : {read, offset, retime}) scene.open(node);
        ASSERT_FALSE(scene.row(between)) << "the node between has no row";
        const Range clip = scene.range(read);
        ASSERT_EQ(clip.second - clip.first, 4);
        const Range shifted(clip.first + 10, clip.second + 10);
        ASSERT_EQ(scene.range(offset), Range(0, 0));

        ASSERT_TRUE(offset->connectInput(read, 0));
        QApplication::processEvents();
        EXPECT_EQ(scene.range(offset), shifted) << "connected to the reader";
        offset->disconnectInput(0);
        QApplication::processEvents();
        EXPECT_EQ(scene.range(offset), Range(0, 0)) << "disconnected";

        ASSERT_TRUE(offset->connectInput(between, 0));
        QApplication::processEvents();
        EXPECT_EQ(scene.range(offset), Range(0, 0)) << "on a node that reads nothing";
        ASSERT_TRUE(between->connectInput(read, 0));
        QApplication::processEvents();
        EXPECT_EQ(scene.range(offset), shifted) << "the node between it and the reader connected";

        ASSERT_TRUE(retime->connectInput(read, 0));
        QApplication::processEvents();
        EXPECT_EQ(scene.range(retime), Range(clip.first, clip.second - 1)) << "a retime connected";
        retime->disconnectInput(0);
        QApplication::processEvents();
        EXPECT_EQ(scene.range(retime), Range(0, 0)) << "a retime disconnected";
    });
}

TEST(DopeSheetRanges, EachKindOfRangeNodeSpansItsOwnTimes) {
    withDopeSheet([](DopeSheetScene& scene) {
        using Range = std::pair<double, double>;

        const NodePtr frames = frameRangeOf(scene, 1, 100);
        ASSERT_TRUE(frames);
        const NodePtr lonelyRetime = scene.create(kPluginIdOfxRetime);
        const NodePtr lonelyOffset = scene.create(kPluginIdOfxTimeOffset);
        const NodePtr emptyGroup = scene.create(kPluginIdGroup);
        ASSERT_TRUE(lonelyRetime && lonelyOffset && emptyGroup);
        for (const NodePtr& node : {frames, lonelyRetime, lonelyOffset, emptyGroup}) scene.open(node);
        EXPECT_EQ(scene.range(frames), Range(1, 100)) << "the values as they stand";
        EXPECT_EQ(scene.range(lonelyRetime), Range(0, 0)) << "a retime without input";
        EXPECT_EQ(scene.range(lonelyOffset), Range(0, 0)) << "a time offset without reader";
        EXPECT_EQ(scene.range(emptyGroup), Range(0, 0)) << "a group with nothing open";

        // A group whose only open node has one key: one time is no range.
        const NodePtr keyed = scene.create(kPluginIdGroup);
        ASSERT_TRUE(keyed && keyed->isEffectGroup());
        const NodePtr inner =
            scene.create(kPluginIdOfxTransform, std::dynamic_pointer_cast<NodeGroup>(keyed->getEffectInstance()));
        ASSERT_TRUE(inner);
        scene.doubleKnob(inner, "rotate")->setValueAtTime(12, 1., ViewSpec::all(), 0);
        scene.open(keyed);
        scene.open(inner);
        EXPECT_EQ(scene.range(keyed), Range(0, 0));
        scene.doubleKnob(inner, "rotate")->setValueAtTime(30, 2., ViewSpec::all(), 0);
        QApplication::processEvents();
        EXPECT_EQ(scene.range(keyed), Range(12, 30)) << "from the first key to the last";
        // A key moved while the node renders lands in the curve the dope sheet shows; the group spans it at once,
        // and still once the render ends and the key reaches the parameter's own curve, which tells no key signal.
        {
            const DSKnobPtr rotate = scene.knobRow(inner, "rotate", 0);
            ASSERT_TRUE(rotate);
            const RenderingFlagSetter rendering(inner);
            KeyFrame last;
            ASSERT_TRUE(rotate->getKnobGui()->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(30, &last));
            scene.model->getSelectionModel()->makeSelection({DopeSheetKey(rotate, last)}, {},
                                                            DopeSheetSelectionModel::eSelectionTypeClear);
            scene.model->moveSelectedKeysAndNodes(15);
            QApplication::processEvents();
            EXPECT_EQ(scene.range(keyed), Range(12, 45)) << "during the render";
            scene.editor->pushUndoCommand(new DSPasteKeysCommand(
                {DopeSheetKey(rotate, KeyFrame(60, 3., 0, 0, eKeyframeTypeSmooth))}, scene.editor));
            QApplication::processEvents();
            EXPECT_EQ(scene.range(keyed), Range(12, 60)) << "pasted during the render";
            scene.editor->getUndoStack()->undo();
            QApplication::processEvents();
        }
        inner->dequeueActions();
        QApplication::processEvents();
        ASSERT_EQ(scene.keys(inner, "rotate"), (std::vector<std::pair<double, double>>{{12, 1.}, {45, 2.}}));
        EXPECT_EQ(scene.range(keyed), Range(12, 45)) << "after the render";
        // A pasted key, and its undo, count as well: the paste tells the widget only that its curve changed.
        {
            const DSKnobPtr rotate = scene.knobRow(inner, "rotate", 0);
            scene.editor->pushUndoCommand(new DSPasteKeysCommand(
                {DopeSheetKey(rotate, KeyFrame(50, 3., 0, 0, eKeyframeTypeSmooth))}, scene.editor));
            QApplication::processEvents();
            EXPECT_EQ(scene.range(keyed), Range(12, 50)) << "pasted";
            scene.editor->getUndoStack()->undo();
            QApplication::processEvents();
            EXPECT_EQ(scene.range(keyed), Range(12, 45)) << "undone";
        }

        // A reader in a group: its clip is [start, start + frames), a time offset after it shifts that, and the
        // group spans both.
        const NodePtr holder = scene.create(kPluginIdGroup);
        ASSERT_TRUE(holder);
        const NodeCollectionPtr inside = std::dynamic_pointer_cast<NodeGroup>(holder->getEffectInstance());
        scene.reader(50, "plate");
        CreateNodeArgs args(kPluginIdRead, inside);
        args.disableInteraction();
        const NodePtr read = scene.instance->createReader(scene.app.home().file("plate.#.png"), args);
        ASSERT_TRUE(read && read->getGroup() == inside);
        scene.intKnob(read, "startingTime")->setValue(10, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                     nullptr);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset, inside);
        ASSERT_TRUE(offset && offset->connectInput(read, 0));
        scene.intKnob(offset, "timeOffset")->setValue(5, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                      nullptr);
        for (const NodePtr& node : {holder, read, offset}) scene.open(node);
        EXPECT_EQ(scene.range(read), Range(10, 60));
        EXPECT_EQ(scene.range(offset), Range(15, 65));
        EXPECT_EQ(scene.range(holder), Range(10, 65));
        const NodePtr retime = scene.create(kPluginIdOfxRetime, inside);
        ASSERT_TRUE(retime && retime->connectInput(read, 0));
        scene.open(retime);
        // A retime spans the input frames it needs at the first and at the last frame of its input's range.
        EXPECT_EQ(scene.range(retime), Range(10, 59));
        // The group follows the clips inside as they move, and the keys of its range nodes as they are set.
        scene.intKnob(offset, "timeOffset")->setValue(20, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                      nullptr);
        QApplication::processEvents();
        EXPECT_EQ(scene.range(offset), Range(30, 80));
        EXPECT_EQ(scene.range(holder), Range(10, 80)) << "a clip moved";
        scene.doubleKnob(retime, "speed")->setValueAtTime(2, 1., ViewSpec::all(), 0);
        scene.doubleKnob(retime, "speed")->setValueAtTime(90, 2., ViewSpec::all(), 0);
        QApplication::processEvents();
        EXPECT_EQ(scene.range(holder), Range(2, 90)) << "keys set";
        // A node that a script deletes takes its keys and its clip out of the group's, its panel open till the end.
        retime->destroyNode(true, false);
        QApplication::processEvents();
        EXPECT_EQ(scene.range(holder), Range(10, 80)) << "a node deleted";

        // A group inside a group: a node opened deep inside, and a key set there, change the clips of both.
        const NodePtr nest = scene.create(kPluginIdGroup);
        ASSERT_TRUE(nest);
        const NodePtr box = scene.create(kPluginIdGroup, std::dynamic_pointer_cast<NodeGroup>(nest->getEffectInstance()));
        ASSERT_TRUE(box);
        const NodePtr deep =
            scene.create(kPluginIdOfxTransform, std::dynamic_pointer_cast<NodeGroup>(box->getEffectInstance()));
        ASSERT_TRUE(deep);
        scene.doubleKnob(deep, "rotate")->setValueAtTime(3, 1., ViewSpec::all(), 0);
        scene.doubleKnob(deep, "rotate")->setValueAtTime(7, 2., ViewSpec::all(), 0);
        for (const NodePtr& node : {nest, box, deep}) scene.open(node);
        EXPECT_EQ(scene.range(box), Range(3, 7));
        EXPECT_EQ(scene.range(nest), Range(3, 7)) << "opened";
        scene.doubleKnob(deep, "rotate")->setValueAtTime(9, 2., ViewSpec::all(), 0);
        QApplication::processEvents();
        EXPECT_EQ(scene.range(box), Range(3, 9));
        EXPECT_EQ(scene.range(nest), Range(3, 9)) << "keyed";
        scene.close(deep);
        EXPECT_EQ(scene.range(nest), Range(0, 0)) << "closed";
    });
}

/// A frame range whose values run from the last frame to the first plays the frames between them all the same, and a
/// retime at a negative speed plays its frames backwards, and a reader whose last frame comes before its first plays
/// its first: each clip spans the frames played, from the earliest on.
TEST(DopeSheetRanges, ClipsGivenLastFrameFirstSpanTheirFramesFromTheEarliest) {
    withDopeSheet([](DopeSheetScene& scene) {
        using Range = std::pair<double, double>;
        const NodePtr frames = frameRangeOf(scene, 15, 5);
        ASSERT_TRUE(frames);
        const auto values = [&] {
            const auto knob = scene.intKnob(frames, "frameRange");
            return std::make_pair(knob->getValue(0), knob->getValue(1));
        };
        scene.open(frames);
        EXPECT_EQ(scene.range(frames), Range(5, 15));
        scene.view->centerOn(0, 30);
        scene.refresh();
        QTreeWidgetItem* item = scene.row(frames)->getTreeItem();
        scene.drag(scene.rowPoint(10, item), scene.rowPoint(13, item));
        EXPECT_EQ(values(), std::make_pair(18, 8));
        EXPECT_EQ(scene.range(frames), Range(8, 18));
        scene.editor->getUndoStack()->undo();
        EXPECT_EQ(values(), std::make_pair(15, 5));
        EXPECT_EQ(scene.range(frames), Range(5, 15));

        // Backwards from frame 1 of a clip of 20 frames, the frames from 1 down to -18.
        const NodePtr read = scene.reader(20);
        const NodePtr retime = scene.create(kPluginIdOfxRetime);
        ASSERT_TRUE(read && retime && retime->connectInput(read, 0));
        scene.doubleKnob(retime, "speed")->setValue(-1., ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                    nullptr);
        for (const NodePtr& node : {read, retime}) scene.open(node);
        scene.settle();
        EXPECT_EQ(scene.range(retime), Range(-18, 1));
        scene.model->getSelectionModel()->makeSelection({}, {scene.row(frames), scene.row(retime)},
                                                        DopeSheetSelectionModel::eSelectionTypeClear);
        EXPECT_LT(scene.view->getSelectedKeysBRect().x1, -18) << "the box round both reaches the earliest frame";
        EXPECT_GT(scene.view->getSelectedKeysBRect().x2, 15);

        // A reader whose last frame is set before its first shows its first frame alone.
        const NodePtr shot = scene.reader(20, "shot");
        ASSERT_TRUE(shot);
        scene.open(shot);
        scene.intKnob(shot, "firstFrame")->setValue(10, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
        scene.intKnob(shot, "lastFrame")->setValue(5, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
        scene.settle();
        const double start = scene.intKnob(shot, "startingTime")->getValue(0);
        EXPECT_EQ(scene.range(shot), Range(start, start + 1));
    });
}

/// A retime spans the frames it needs of what feeds it, however far up a clip moves, an offset or a frame range
/// changes, or a retime above it changes speed: with its panel open all along, its clip follows each change as it
/// would when opened anew.
TEST(DopeSheetRanges, ARetimeFollowsTheClipsAndFrameRangesAboveIt) {
    withDopeSheet([](DopeSheetScene& scene) {
        using Range = std::pair<double, double>;
        const NodePtr read = scene.reader(20);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset);
        const NodePtr offsetRetime = scene.create(kPluginIdOfxRetime);
        const NodePtr frames = scene.create(kPluginIdOfxFrameRange);
        const NodePtr framesRetime = scene.create(kPluginIdOfxRetime);
        const NodePtr below = scene.create(kPluginIdOfxRetime);
        ASSERT_TRUE(read && offset && offsetRetime && frames && framesRetime && below);
        ASSERT_TRUE(offset->connectInput(read, 0) && offsetRetime->connectInput(offset, 0));
        ASSERT_TRUE(frames->connectInput(read, 0) && framesRetime->connectInput(frames, 0));
        ASSERT_TRUE(below->connectInput(offsetRetime, 0));
        for (const NodePtr& node : {read, offset, offsetRetime, frames, framesRetime, below}) scene.open(node);
        scene.settle();
        ASSERT_EQ(scene.range(offsetRetime), Range(1, 20));
        const auto set = [](const NodePtr& node, const char* name, int value, int dimension = 0) {
            DopeSheetScene::intKnob(node, name)->setValue(value, ViewSpec::all(), dimension,
                                                          eValueChangedReasonOmbrixGuiEdited, nullptr);
        };
        const struct {
            const char* what;
            std::function<void()> change;
            Range afterOffset, afterFrames, afterBelow;
        } changes[] = {
            {"the offset", [&] { set(offset, "timeOffset", 10); }, {11, 30}, {1, 250}, {11, 30}},
            {"the reader's start", [&] { set(read, "startingTime", 5); }, {15, 34}, {1, 250}, {15, 34}},
            {"the frame range", [&] { set(frames, "frameRange", 15, 0), set(frames, "frameRange", 25, 1); },
             {15, 34}, {15, 25}, {15, 34}},
            // At twice the speed the 20 frames from 15 play in 9.5: the retime below, at its own speed, needs the
            // frames from 15 to 24.5, the last of them a blend of 24 and 25.
            {"the speed of the retime above",
             [&] {
                 DopeSheetScene::doubleKnob(offsetRetime, "speed")
                     ->setValue(2., ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
             },
             {15, 53}, {15, 25}, {15, 24}},
        };
        const auto ranges = [&] {
            return std::tuple(scene.range(offsetRetime), scene.range(framesRetime), scene.range(below));
        };
        for (const auto& c : changes) {
            c.change();
            scene.settle();
            // A change made while a render reads these nodes waits for the render's end, and the retimes span their
            // new frames once it lands, which may be after the render is seen to end.
            (void)QTest::qWaitFor([&] { return ranges() == std::tuple(c.afterOffset, c.afterFrames, c.afterBelow); }, 10000);
            EXPECT_EQ(scene.range(offsetRetime), c.afterOffset) << c.what;
            EXPECT_EQ(scene.range(framesRetime), c.afterFrames) << c.what;
            EXPECT_EQ(scene.range(below), c.afterBelow) << c.what;
            // As a retime opened now spans.
            for (const NodePtr& retime : {offsetRetime, framesRetime, below}) {
                const Range shown = scene.range(retime);
                scene.close(retime);
                scene.open(retime);
                scene.settle();
                EXPECT_EQ(scene.range(retime), shown) << c.what;
            }
        }
    });
}

/// While a render holds the nodes, an offset or a speed changed above a retime shows on its clip at once: it spans the
/// frames it needs with the change, as the clips above it do, and as it will once the render ends.
TEST(DopeSheetRanges, ARetimeFollowsAChangeAboveItThatARenderHolds) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        DopeSheetScene scene(app);
        using Range = std::pair<double, double>;
        const std::vector<NodePtr> chain =
            openChain(scene, {kPluginIdOfxTimeOffset, kPluginIdOfxRetime, kPluginIdOfxRetime});
        ASSERT_EQ(chain.size(), 4u);
        const NodePtr &offset = chain[1], &above = chain[2], &retime = chain[3];
        ASSERT_EQ(scene.range(retime), Range(1, 20));
        {
            const RenderingFlagSetter rendering(retime);
            DopeSheetScene::intKnob(offset, "timeOffset")
                ->setValue(10, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
            QApplication::processEvents();
            EXPECT_EQ(scene.range(offset), Range(11, 31));
            EXPECT_EQ(scene.range(above), Range(11, 30));
            EXPECT_EQ(scene.range(retime), Range(11, 30));
            DopeSheetScene::doubleKnob(above, "speed")
                ->setValue(2., ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
            QApplication::processEvents();
            EXPECT_EQ(scene.range(above), Range(11, 49));
            EXPECT_EQ(scene.range(retime), Range(11, 20));
        }
        for (const NodePtr& node : chain) node->dequeueActions();
        scene.settle();
        EXPECT_EQ(scene.range(above), Range(11, 49));
        EXPECT_EQ(scene.range(retime), Range(11, 20));

        // The retime's clip while a render holds `edit` is the one it has once the render ends.
        const auto heldAndLanded = [&](const std::function<void()>& edit) {
            Range during;
            {
                const RenderingFlagSetter rendering(retime);
                edit();
                QApplication::processEvents();
                during = scene.range(retime);
            }
            for (const NodePtr& node : chain) node->dequeueActions();
            scene.settle();
            EXPECT_EQ(scene.range(retime), during);
        };
        // Keys set on the speed above animate it for the clip below: the clip follows them at the offset's change.
        heldAndLanded([&] {
            const auto speed = DopeSheetScene::doubleKnob(above, "speed");
            KeyFrame key;
            speed->setValueAtTime(11., 3., ViewSpec::all(), 0, eValueChangedReasonUserEdited, &key);
            speed->setValueAtTime(30., 1., ViewSpec::all(), 0, eValueChangedReasonUserEdited, &key);
            DopeSheetScene::intKnob(offset, "timeOffset")
                ->setValue(5, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
        });
        // So does the reader's clip moved, whose offset the reader keeps in step with its start.
        heldAndLanded([&] {
            DopeSheetScene::intKnob(chain[0], "startingTime")
                ->setValue(30, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        });
    });
    EXPECT_EQ(status, 0);
}

/// The clip below a speed under an expression follows a value that a render holds, and the render still reads the
/// speed that the value it started with gives.
TEST(DopeSheetRanges, TheRenderReadsTheExpressionOfASpeedWithTheValuesItHolds) {
    withDopeSheet([](DopeSheetScene& scene) {
        using Range = std::pair<double, double>;
        const std::vector<NodePtr> chain =
            openChain(scene, {kPluginIdOfxTimeOffset, kPluginIdOfxRetime, kPluginIdOfxRetime});
        ASSERT_EQ(chain.size(), 4u);
        const NodePtr &above = chain[2], &retime = chain[3];
        const auto speed = DopeSheetScene::doubleKnob(above, "speed");
        ASSERT_EQ(scene.range(retime), Range(1, 20));
        {
            const RenderingFlagSetter rendering(retime);
            speed->setExpression(0, "curve(frame)", false, true);
            speed->setValue(2., ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
            QApplication::processEvents();
            EXPECT_EQ(scene.range(retime), Range(1, 10));
            // Read as the user sees it at a frame that nothing read before, as a plug-in's change handler does.
            {
                const ShownValuesScope shownValues;
                EXPECT_EQ(speed->getValueAtTime(100.25, 0), 2.);
            }
            std::vector<double> read;
            std::thread([&] {
                for (int frame = -5; frame <= 45; ++frame) read.push_back(speed->getValueAtTime(frame, 0));
                read.push_back(speed->getValueAtTime(100.25, 0));
            }).join();
            EXPECT_EQ(read, std::vector<double>(52, 1.)) << "the render reads the speed it started with";
        }
        for (const NodePtr& node : chain) node->dequeueActions();
        scene.settle();
        EXPECT_EQ(scene.range(retime), Range(1, 10));
        EXPECT_EQ(speed->getValueAtTime(7, 0), 2.);
    });
}

/// The main thread reads an expression with the values it shows; the render reads it with those it holds.
TEST(DopeSheetRanges, AnExpressionReadOnTheMainThreadDuringARenderIsNotTheRendersAnswer) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        const auto rotate = DopeSheetScene::doubleKnob(transform, "rotate");
        const auto skew = DopeSheetScene::doubleKnob(transform, "skewX");
        rotate->setExpression(0, "thisNode.skewX.get() * 10", false, true);
        {
            const RenderingFlagSetter rendering(transform);
            skew->setValue(2., ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
            EXPECT_EQ(rotate->getValueAtTime(33, 0), 20.);
            double read = 0.;
            std::thread([&] { read = rotate->getValueAtTime(33, 0); }).join();
            EXPECT_EQ(read, 0.) << "the render reads the skew it started with";
        }
        transform->dequeueActions();
        EXPECT_EQ(rotate->getValueAtTime(33, 0), 20.);
    });
}

/// An expression that reads another node's parameter: while that node renders, the main thread's answer, worked out
/// from the values it shows, is none that the render takes, and the other way round.
TEST(DopeSheetRanges, AnExpressionOfAnotherNodeReadDuringItsRenderKeepsEachThreadsAnswer) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr reading = scene.create(kPluginIdOfxTransform);
        const NodePtr rendered = scene.create(kPluginIdOfxTransform);
        const auto rotate = DopeSheetScene::doubleKnob(reading, "rotate");
        const auto skew = DopeSheetScene::doubleKnob(rendered, "skewX");
        rotate->setExpression(0, rendered->getScriptName() + ".skewX.get() * 10", false, true);
        const auto readOnRender = [&](double time) {
            double read = -1.;
            std::thread([&] { read = rotate->getValueAtTime(time, 0); }).join();
            return read;
        };
        {
            const RenderingFlagSetter rendering(rendered);
            skew->setValue(2., ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
            EXPECT_EQ(rotate->getValueAtTime(33, 0), 20.);
            EXPECT_EQ(readOnRender(33), 0.) << "the render reads the skew it started with";
            EXPECT_EQ(readOnRender(34), 0.);
            EXPECT_EQ(rotate->getValueAtTime(34, 0), 20.) << "the main thread reads the skew it shows";
        }
        rendered->dequeueActions();
        EXPECT_EQ(readOnRender(33), 20.);
        EXPECT_EQ(rotate->getValueAtTime(34, 0), 20.);
    });
}

/// While a node renders, the main thread works out with the values shown every expression that reaches that node,
/// also through another node's expression and at a time, and keeps using the cache for those that read other nodes
/// only.
TEST(DopeSheetRanges, TheMainThreadSkipsTheExpressionCacheOnlyWhereItReachesARenderingNode) {
    const struct {
        const char* read;
        bool reachesRender;
        double shown;
    } cases[] = {
        {"skewY.get()", false, 10.},
        {"skewX.get()", true, 20.},
        {"skewX.getValueAtTime(frame)", true, 20.},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        withDopeSheet([&](DopeSheetScene& scene) {
            const NodePtr reading = scene.create(kPluginIdOfxTransform);
            const NodePtr middle = scene.create(kPluginIdOfxTransform);
            const NodePtr rendered = scene.create(kPluginIdOfxTransform);
            const auto rotate = DopeSheetScene::doubleKnob(reading, "rotate");
            DopeSheetScene::doubleKnob(middle, "skewX")
                ->setExpression(0, rendered->getScriptName() + ".skewX.getValueAtTime(frame)", false, true);
            DopeSheetScene::doubleKnob(middle, "skewY")->setValue(1.);
            rotate->setExpression(0, middle->getScriptName() + "." + c.read + " * 10", false, true);
            const RenderingFlagSetter rendering(rendered);
            DopeSheetScene::doubleKnob(rendered, "skewX")
                ->setValue(2., ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
            EXPECT_EQ(rotate->getValueAtTime(33, 0), c.shown);
            EXPECT_EQ(rotate->getExpressionResults(0).count(33), c.reachesRender ? 0u : 1u);
            double onRender = -1.;
            std::thread([&] { onRender = rotate->getValueAtTime(33, 0); }).join();
            EXPECT_EQ(onRender, c.reachesRender ? 0. : c.shown) << "the render reads the values it started with";
            EXPECT_EQ(rotate->getValueAtTime(33, 0), c.shown);
        });
    }
}

/// A roto shape's parameter belongs to no node, but a link through it still reaches the node it reads: while that
/// node renders, the main thread works the expression out with the values shown and leaves the cache to the render.
TEST(DopeSheetRanges, AnExpressionReachesARenderingNodeThroughARotoShapesParameter) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr reading = scene.create(kPluginIdOfxTransform);
        const NodePtr middle = scene.create(kPluginIdOfxTransform);
        const NodePtr rendered = scene.create(kPluginIdOfxTransform);
        const NodePtr roto = scene.create(kPluginIdRoto);
        const BezierPtr shape = roto->getRotoContext()->makeBezier(100, 100, "Bezier", 0, false);
        ASSERT_TRUE(shape->getOpacityKnob()->slaveTo(0, rendered->getKnobByName("skewX"), 0));
        ASSERT_TRUE(DopeSheetScene::doubleKnob(middle, "skewY")->slaveTo(0, shape->getOpacityKnob(), 0));
        const auto rotate = DopeSheetScene::doubleKnob(reading, "rotate");
        rotate->setExpression(0, middle->getScriptName() + ".skewY.get() * 10", false, true);
        std::set<NodePtr> read;
        reading->getEffectInstance()->getAllExpressionDependenciesRecursive(read);
        EXPECT_EQ(read.count(rendered), 1u) << "a render of the reading node holds the node read as well";

        const RenderingFlagSetter rendering(rendered);
        DopeSheetScene::doubleKnob(rendered, "skewX")
            ->setValue(0.5, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
        EXPECT_EQ(rotate->getValueAtTime(33, 0), 5.);
        EXPECT_EQ(rotate->getExpressionResults(0).count(33), 0u);
        double onRender = -1.;
        std::thread([&] { onRender = rotate->getValueAtTime(33, 0); }).join();
        EXPECT_EQ(onRender, 0.) << "the render reads the values it started with";
    });
}

/// A time offset after another plays the reader's clip shifted by both, and follows either as it changes.
TEST(DopeSheetRanges, ATimeOffsetAfterAnotherShiftsTheClipByBoth) {
    withDopeSheet([](DopeSheetScene& scene) {
        using Range = std::pair<double, double>;
        const std::vector<NodePtr> chain =
            openChain(scene, {kPluginIdOfxTimeOffset, kPluginIdOfxTimeOffset, kPluginIdOfxRetime});
        ASSERT_EQ(chain.size(), 4u);
        const NodePtr &near = chain[1], &far = chain[2], &retime = chain[3];
        const auto offset = [](const NodePtr& node, int value) {
            DopeSheetScene::intKnob(node, "timeOffset")
                ->setValue(value, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
        };
        const struct {
            const NodePtr& node;
            int offset;
            Range nearRange, farRange, retimeRange;
        } changes[] = {
            {near, 10, {11, 31}, {11, 31}, {11, 30}},
            {far, 5, {11, 31}, {16, 36}, {16, 35}},
            {near, 2, {3, 23}, {8, 28}, {8, 27}},
        };
        for (const auto& c : changes) {
            offset(c.node, c.offset);
            scene.settle();
            EXPECT_EQ(scene.range(near), c.nearRange) << c.offset;
            EXPECT_EQ(scene.range(far), c.farRange) << c.offset;
            EXPECT_EQ(scene.range(retime), c.retimeRange) << c.offset;
        }
        scene.close(far);
        scene.open(far);
        EXPECT_EQ(scene.range(far), Range(8, 28)) << "opened anew";
    });
}

TEST(DopeSheetRanges, ATimeOffsetInsideAGroupShiftsTheReaderThatPlaysIntoTheGroup) {
    withDopeSheet([](DopeSheetScene& scene) {
        using Range = std::pair<double, double>;
        const NodePtr read = scene.reader(50, "outside");
        const NodePtr holder = scene.create(kPluginIdGroup);
        ASSERT_TRUE(read && holder);
        const NodeCollectionPtr inside = std::dynamic_pointer_cast<NodeGroup>(holder->getEffectInstance());
        // The group's own Input node, which a new group has.
        NodePtr input;
        for (const NodePtr& node : inside->getNodes())
            if (node->getPluginID() == kPluginIdInput) input = node;
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset, inside);
        ASSERT_TRUE(input && offset && offset->connectInput(input, 0));
        ASSERT_TRUE(holder->connectInput(read, 0));
        scene.intKnob(read, "startingTime")->setValue(10, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                     nullptr);
        scene.intKnob(offset, "timeOffset")->setValue(5, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                      nullptr);
        for (const NodePtr& node : {read, holder, offset}) scene.open(node);
        EXPECT_EQ(scene.range(offset), Range(15, 65)) << "through the group's Input";
        EXPECT_EQ(scene.range(holder), Range(15, 65));
        // The clip moved outside moves the shifted one inside, and the group with it.
        scene.intKnob(read, "startingTime")->setValue(20, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                     nullptr);
        QApplication::processEvents();
        EXPECT_EQ(scene.range(offset), Range(25, 75));
        EXPECT_EQ(scene.range(holder), Range(25, 75));
        // A time offset after a group shifts the clip that the group shows through its Output node.
        const NodePtr box = scene.create(kPluginIdGroup);
        ASSERT_TRUE(box);
        const NodeCollectionPtr boxed = std::dynamic_pointer_cast<NodeGroup>(box->getEffectInstance());
        const NodePtr plate = scene.reader(30, "plate", boxed);
        NodePtr output;
        for (const NodePtr& node : boxed->getNodes())
            if (node->getPluginID() == kPluginIdOutput) output = node;
        ASSERT_TRUE(plate && output && output->replaceInput(plate, 0));
        const NodePtr after = scene.create(kPluginIdOfxTimeOffset);
        ASSERT_TRUE(after && after->connectInput(box, 0));
        scene.intKnob(after, "timeOffset")->setValue(-3, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                     nullptr);
        for (const NodePtr& node : {box, plate, after}) scene.open(node);
        EXPECT_EQ(scene.range(after), Range(-2, 28)) << "through the group's Output";
        scene.intKnob(plate, "startingTime")->setValue(10, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                      nullptr);
        QApplication::processEvents();
        EXPECT_EQ(scene.range(after), Range(7, 37));
        // With nothing fed into the group, there is no clip to shift.
        holder->disconnectInput(0);
        scene.close(offset);
        scene.open(offset);
        EXPECT_EQ(scene.range(offset), Range(0, 0));
    });
}

TEST(DopeSheetPanel, AKeyOfNoShortcutLeavesThePanelAndAShortcutRunsItsOperation) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        scene.doubleKnob(transform, "rotate")->setValueAtTime(4, 1., ViewSpec::all(), 0);
        scene.open(transform);
        QKeyEvent none(QEvent::KeyPress, Qt::Key_F12, Qt::ShiftModifier | Qt::AltModifier);
        QApplication::sendEvent(scene.editor, &none);
        EXPECT_FALSE(none.isAccepted()) << "it goes on to the parents";
        QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
        QApplication::sendEvent(scene.editor, &selectAll);
        EXPECT_TRUE(selectAll.isAccepted());
        EXPECT_EQ(scene.model->getSelectionModel()->getSelectedKeyframesCount(), 1);
    });
}

}  // namespace
}  // namespace Ombrix::Test
