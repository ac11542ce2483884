#include <gtest/gtest.h>

#include <malloc.h>

#include <initializer_list>
#include <limits>

#include <QApplication>
#include <QColorDialog>
#include <QDateTime>
#include <QDropEvent>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "engine/animation/Curve.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/group/NodeCollection.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobColor.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobFile.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/Node.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/python/Interpreter.h"
#include "engine/roto/model/Bezier.h"
#include "engine/roto/model/BezierCP.h"
#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoDrawableItem.h"
#include "engine/roto/model/RotoLayer.h"
#include "engine/roto/model/RotoStrokeItem.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/knobs/EditExpressionDialog.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/knobs/KnobParamCommands.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/knobs/KnobWidgetDnD.h"
#include "gui/panel/DockablePanel.h"
#include "gui/python/ScriptEditorTextEdits.h"
#include "gui/roto/RotoPanel.h"
#include "gui/roto/RotoPanelPrivate.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/artist/Hands.h"
#include "tests/gui/support/ContextMarks.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/NarrowBin.h"
#include "tests/gui/support/ProgramRun.h"
#include "tests/gui/support/ReaderFiles.h"

namespace Ombrix::Test {
namespace {

constexpr auto kViewer = RotoItem::eSelectionReasonInteract;
constexpr auto kOther = RotoItem::eSelectionReasonOther;

/// Waits until no viewer of the first window renders, before and after every call queued so far has been handled:
/// a shape edited while a viewer's render reads it takes the edit once the render lets it go.
void settleViewers(GuiApp& app) {
    const auto idle = [&] {
        for (ViewerTab* viewer : app.firstInstance()->getGui()->getViewersList()) {
            ViewerInstance* node = viewer->getInternalNode();
            if (node && node->getRenderEngine()->hasThreadsWorking()) return false;
        }
        return true;
    };
    EXPECT_TRUE(app.waitFor([&] { return idle() && (app.settle(), idle()); })) << "the viewers' renders did not end";
}

/// A roto node with its settings panel open, and its roto panel.
struct Roto {
    NodePtr node;
    std::shared_ptr<NodeGui> item;
    RotoContextPtr context;
    RotoPanel* panel = nullptr;

    RotoLayerPtr base() const { return context->getLayers().front(); }
    DockablePanel* settings() const { return item->getSettingsPanel(); }
    QUndoStack* stack() const { return settings()->getUndoStack().get(); }
    RotoTreeWidget* tree() const { return panel->getTree(); }
    QTreeWidgetItem* row(const RotoItemPtr& roto) const { return panel->getTreeItemForRotoItem(roto); }

    /// A square made as the viewer makes one, then moved to the top of `layer` as a script would.
    BezierPtr shape(const RotoLayerPtr& layer, const std::string& name, double x) const {
        context->clearSelection(kOther);
        const BezierPtr bezier = context->makeSquare(x, 100, 50, 0);
        bezier->setScriptName(name);
        bezier->setLabel(name);
        context->clearSelection(kOther);
        if (layer != base()) context->addItem(layer, 0, bezier, kOther);
        return bezier;
    }
    /// Layer L holding shapes A and B side by side, each with the keys given instead of the one that drawing makes.
    struct KeyedPair {
        RotoLayerPtr layer;
        BezierPtr a, b;
    };
    KeyedPair keyedPair(std::initializer_list<double> keysOfA, std::initializer_list<double> keysOfB) const {
        KeyedPair made;
        made.layer = layer(base(), "L");
        made.a = shape(made.layer, "A", 0);
        made.b = shape(made.layer, "B", 100);
        made.a->removeAnimation();
        made.b->removeAnimation();
        for (double t : keysOfA) made.a->setKeyframe(t);
        for (double t : keysOfB) made.b->setKeyframe(t);
        return made;
    }
    /// A layer at the end of `parent`.
    RotoLayerPtr layer(const RotoLayerPtr& parent, const std::string& name) const {
        context->clearSelection(kOther);
        const RotoLayerPtr made = context->addLayer();
        made->setScriptName(name);
        made->setLabel(name);
        context->clearSelection(kOther);
        if (parent != base()) context->addItem(parent, -1, made, kOther);
        return made;
    }
    /// The tree rows' labels under the row of `layer`, in order; with "/" into the rows of sub-layers.
    std::vector<std::string> rowLabels(const RotoLayerPtr& layer) const {
        std::vector<std::string> labels;
        QTreeWidgetItem* parent = row(layer);
        for (int i = 0; parent && i < parent->childCount(); ++i)
            labels.push_back(parent->child(i)->text(kColumnLabel).toStdString());
        return labels;
    }
    void selectRows(const std::vector<RotoItemPtr>& items) const {
        tree()->clearSelection();
        for (const RotoItemPtr& roto : items) row(roto)->setSelected(true);
    }
    /// Selects an unkeyed shape and a keyed one in the tree, the keyed one first or last.
    void selectPlainAndKeyed(const BezierPtr& plain, const BezierPtr& keyed, bool keyedFirst) const {
        selectRows(keyedFirst ? std::vector<RotoItemPtr>{keyed, plain} : std::vector<RotoItemPtr>{plain, keyed});
    }
    /// Undoes the last step and redoes it, each with `items` selected in the tree, and hands back what `state` reads
    /// after the undo and after the redo.
    template <class Read>
    auto undoAndRedoWith(const std::vector<RotoItemPtr>& items, Read state) const {
        selectRows(items);
        stack()->undo();
        auto undone = state();
        selectRows(items);
        stack()->redo();
        return std::make_pair(undone, state());
    }
};

std::vector<std::string> namesOf(const RotoLayerPtr& layer) {
    std::vector<std::string> names;
    for (const RotoItemPtr& child : layer->getItems()) names.push_back(child->getScriptName());
    return names;
}

Roto makeRoto(GuiApp& app, const char* pluginID = kPluginIdRoto) {
    Roto r;
    const GuiAppInstancePtr instance = app.firstInstance();
    CreateNodeArgs args(pluginID, std::static_pointer_cast<NodeCollection>(instance->getProject()));
    r.node = instance->createNode(args);
    if (!r.node) return r;
    r.context = r.node->getRotoContext();
    r.item = std::dynamic_pointer_cast<NodeGui>(r.node->getNodeGui());
    if (!r.item) return r;
    r.item->setVisibleSettingsPanel(true);
    if (r.settings()) r.panel = r.settings()->findChild<RotoPanel*>();
    if (r.panel) app.waitFor([&] { return r.panel->isVisible(); }, 3000);
    return r;
}

/// A group node, "levels" to the script `parameters`, which makes its parameters; null when the script fails.
NodePtr makeLevels(GuiApp& app, const std::string& parameters) {
    std::string error, output;
    if (!Python::interpretPythonScript("levels = app1.createNode('velkafx.built-in.Group')\n" + parameters, &error,
                                       &output)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    return app.firstInstance()->getNodeByFullySpecifiedName("Group1");
}

/// The parameter "gain" of a new group, with its default value.
KnobIPtr levelsGain(GuiApp& app) {
    const NodePtr levels = makeLevels(app, "levels.createDoubleParam('gain', 'Gain')\n");
    return levels ? levels->getKnobByName("gain") : nullptr;
}

using OpacityKeys = std::vector<std::pair<double, double>>;  ///< time, value

/// The keys of the opacity of `shape`.
OpacityKeys opacityKeys(const BezierPtr& shape) {
    OpacityKeys found;
    for (const KeyFrame& key : shape->getOpacityKnob()->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe())
        found.emplace_back(key.getTime(), key.getValue());
    return found;
}

/// The first field of the node's value parameter `name`, or null where it has none.
SpinBox* fieldOf(const Roto& r, const char* name) {
    const KnobIPtr knob = r.node->getKnobByName(name);
    const auto gui = knob ? std::dynamic_pointer_cast<KnobGuiValue>(knob->getKnobGuiPointer()) : nullptr;
    SpinBox* box = nullptr;
    if (gui) gui->getSpinBox(0, &box);
    return box;
}

std::vector<int> marksOf(const GuiAppInstancePtr& app) {
    std::list<int> keys;
    app->getKeyframes(&keys);
    std::vector<int> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

/// The drag data that the tree itself makes for its selected rows.
std::unique_ptr<QMimeData> dragDataOfSelection(QTreeWidget* tree) {
    return std::unique_ptr<QMimeData>(tree->model()->mimeData(tree->selectionModel()->selectedIndexes()));
}

QPoint centreOf(QTreeWidget* tree, QTreeWidgetItem* item) {
    return tree->visualItemRect(item).center();
}

QPoint cellCentre(QTreeWidget* tree, QTreeWidgetItem* item, int column) {
    const QHeaderView* header = tree->header();
    return {header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
            tree->visualItemRect(item).center().y()};
}

/// Opens the label editor of `row` as a double click on the label does, types `text` in place of the label, presses
/// Return and leaves the row; the editor that opened, or nullptr when none did.
QLineEdit* typeInLabelEditor(GuiApp& app, const Roto& r, QTreeWidgetItem* row, const QString& text) {
    r.panel->onItemDoubleClicked(row, kColumnLabel);
    QLineEdit* editor = nullptr;
    app.waitFor([&] {
        for (QLineEdit* line : r.tree()->findChildren<QLineEdit*>())
            if (line->isVisible()) editor = line;
        return editor != nullptr;
    }, 3000);
    if (!editor) return nullptr;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    app.settle();  // the editor hands its text over from the event loop
    // Leaving the row closes the editor.
    r.tree()->setCurrentItem(r.row(r.base()));
    return editor;
}

/// Makes every colour dialog that opens pick `colour` and accept it.
void acceptColourDialogsWith(GuiApp& program, const QColor& colour) {
    program.whenModal = [colour](QWidget* widget) {
        if (auto* dialog = qobject_cast<QColorDialog*>(widget)) {
            dialog->setCurrentColor(colour);
            dialog->accept();
        }
    };
}

/// Clicks the right button at `position` in the tree; true when an item menu opened (it is closed again).
bool rightClickOpensMenu(GuiApp& app, QTreeWidget* tree, const QPoint& position) {
    bool opened = false;
    int tries = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            opened = true;
            menu->close();
        }
        if (opened || ++tries > 25) poll.stop();
    });
    poll.start();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, position);
    app.waitFor([&] { return !poll.isActive(); }, 2000);
    return opened;
}

TEST(RotoPanelRules, TheKeyframeBarCountsThePositionAmongTheKeys) {
    const std::set<double> times = {10, 20, 40};
    struct Case {
        double time;
        double position;
        int look;
    };
    const Case cases[] = {{10, 1, 2}, {15, 1.5, 1}, {20, 2, 2}, {25, 2.25, 1}, {50, 3, 1}, {5, 1, 1}};
    for (const Case& c : cases) {
        const RotoKeyframeBarState state = rotoKeyframeBarState(times, c.time);
        EXPECT_DOUBLE_EQ(state.position, c.position) << c.time;
        EXPECT_EQ(state.look, c.look) << c.time;
    }
    EXPECT_EQ(rotoKeyframeBarState({}, 3).position, 1.);
    EXPECT_EQ(rotoKeyframeBarState({}, 3).look, 0);
}

TEST(RotoPanelRules, CopyNamesTakeTheFirstFreeNumberInEitherForm) {
    struct Case {
        std::set<std::string> taken;
        std::string expected;
    };
    const Case cases[] = {
        {{}, "X_copy"},
        {{"X_copy"}, "X_copy 1"},
        {{"X_copy", "X_copy_1"}, "X_copy 2"},
        {{"X_copy", "X_copy 1", "X_copy_2"}, "X_copy 3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(makeCopyName("X", [&](const std::string& name) { return c.taken.count(name) > 0; }), c.expected);
    }
}

TEST(RotoPanel, TheTreeMirrorsTheContextAndFollowsItsChanges) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app, kPluginIdRotoPaint);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr sub = r.layer(r.base(), "Sub");
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr b = r.shape(sub, "B", 200);
        const RotoStrokeItemPtr blur = r.context->makeStroke(eRotoStrokeTypeBlur, "Blur", true);

        ASSERT_EQ(r.tree()->topLevelItemCount(), 1);
        EXPECT_EQ(r.tree()->topLevelItem(0), r.row(r.base()));
        // The rows follow the order of the layers' lists, whatever order they were made in.
        std::vector<std::string> expected;
        for (const RotoItemPtr& child : r.base()->getItems()) expected.push_back(child->getLabel());
        EXPECT_EQ(r.rowLabels(r.base()), expected);
        EXPECT_EQ(r.rowLabels(sub), std::vector<std::string>{"B"});
        EXPECT_TRUE(r.row(b)->parent()->isExpanded());

        // Shapes and strokes have an operator menu of every operator; layers none.
        auto* menu = qobject_cast<ComboBox*>(r.tree()->itemWidget(r.row(a), kColumnOperator));
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->count(), 39);
        EXPECT_EQ(menu->activeIndex(), a->getCompositingOperator());
        EXPECT_TRUE(r.tree()->itemWidget(r.row(blur), kColumnOperator));
        EXPECT_FALSE(r.tree()->itemWidget(r.row(sub), kColumnOperator));

        // Changes made elsewhere reach the rows: a new label, a removal, a new operator.
        a->setLabel("Renamed");
        EXPECT_EQ(r.row(a)->text(kColumnLabel), "Renamed");
        r.context->removeItem(blur, kOther);
        EXPECT_FALSE(r.row(blur));
        a->setCompositingOperator(3);
        EXPECT_EQ(menu->activeIndex(), 3);

        // Choosing an operator in a row sets it on the item and makes the item the only one selected.
        r.context->select(b, kViewer);
        menu->setCurrentIndex(5);
        EXPECT_EQ(a->getCompositingOperator(), 5);
        EXPECT_EQ(r.context->getSelectedItems(), std::list<RotoItemPtr>{a});
        EXPECT_TRUE(r.row(a)->isSelected());
        EXPECT_FALSE(r.row(b)->isSelected());
        // The colour swatch clamps each component and shows the colour itself, selected or not.
        a->setColor(r.context->getTimelineCurrentTime(), 1.5, -0.5, 0.5);
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Selected}) {
            const QImage swatch = r.row(a)->icon(kColumnColor).pixmap(15, 15, mode).toImage();
            EXPECT_EQ(swatch.pixel(7, 7), qRgb(255, 0, 128)) << mode;
        }
        // A layer locked by a script, its items left as they are: their rows show them locked with it, and
        // editable again when it is unlocked.
        const auto lockIcon = [&](const RotoItemPtr& item) { return r.row(item)->icon(kColumnLocked).cacheKey(); };
        const qint64 unlocked = lockIcon(b);
        sub->setLocked(true, false, kOther);
        EXPECT_NE(lockIcon(b), unlocked);
        EXPECT_EQ(lockIcon(b), lockIcon(sub));
        // A row made while its layer is locked shows the item locked as well.
        const BezierPtr c = r.shape(sub, "C", 300);
        EXPECT_EQ(lockIcon(c), lockIcon(sub));
        sub->setLocked(false, false, kOther);
        EXPECT_EQ(lockIcon(b), unlocked);
        EXPECT_EQ(lockIcon(c), unlocked);
        // An animated colour: the swatch follows the frame.
        const KnobColorPtr color = b->getColorKnob();
        const double red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
        for (int d = 0; d < 3; ++d) {
            color->setValueAtTime(1, red[d], ViewSpec::all(), d);
            color->setValueAtTime(10, blue[d], ViewSpec::all(), d);
        }
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        for (const auto& [frame, rgb] : {std::pair{10, qRgb(0, 0, 255)}, std::pair{1, qRgb(255, 0, 0)}}) {
            timeline->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
            EXPECT_EQ(r.row(b)->icon(kColumnColor).pixmap(15, 15).toImage().pixel(7, 7), rgb) << frame;
        }
        app.save(r.settings()->grab().toImage(), "roto-tree");
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, EveryTextOfThePanelIsTranslatedInThePanelsContext) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const ContextMarks marks;
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        r.shape(r.base(), "A", 0);
        // Everything but the bar's "of", the two buttons' signs and the operators' help, which the shapes give.
        const QStringList untranslated = {"+", "-", "<font color=\"#000000\">of</font>"};
        int checked = 0;
        for (const QString& text : shownTexts(r.panel)) {
            if (untranslated.contains(text) || text.contains("RotoDrawableItem:")) continue;
            EXPECT_TRUE(text.contains("<RotoPanel:") || text.contains("&lt;RotoPanel:")) << text.toStdString();
            ++checked;
        }
        EXPECT_GE(checked, 13);
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, ARenameKeepsTheScriptNameUnlessTheLabelEditorMadeIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr a = r.shape(r.base(), "Shape", 0);
        const BezierPtr other = r.shape(r.base(), "Taken", 100);

        // A script gives the item another label: the row shows it, and the name that expressions use stays.
        std::string error;
        ASSERT_TRUE(Python::interpretPythonScript(
            "app1." + r.node->getScriptName() + ".getRotoContext().getItemByName('Shape').setLabel('Hello world')\n",
            &error, nullptr))
            << error;
        EXPECT_EQ(a->getLabel(), "Hello world");
        EXPECT_EQ(r.row(a)->text(kColumnLabel), "Hello world");
        EXPECT_EQ(a->getScriptName(), "Shape");

        // The label typed in the tree renames the item too, unless another item has the name.
        const auto typeLabel = [&](const BezierPtr& shape, const QString& text) {
            QTreeWidgetItem* row = r.row(shape);
            r.tree()->setCurrentItem(row);
            QLineEdit* editor = typeInLabelEditor(app, r, row, text);
            ASSERT_TRUE(editor);
            app.waitFor([&] { return !editor->isVisible(); }, 1000);
        };
        typeLabel(a, "Mask one");
        EXPECT_EQ(a->getLabel(), "Mask one");
        EXPECT_EQ(a->getScriptName(), "Mask_one");
        EXPECT_TRUE(r.row(a)->toolTip(kColumnLabel).contains("Mask_one"));
        typeLabel(a, "Taken");
        EXPECT_EQ(a->getLabel(), "Taken");
        EXPECT_EQ(a->getScriptName(), "Mask_one");
        EXPECT_EQ(other->getScriptName(), "Taken");
        // A script's rename, as the item's handle makes it, reaches the tip and leaves the label.
        ASSERT_TRUE(a->setScriptName("Scripted"));
        EXPECT_TRUE(r.row(a)->toolTip(kColumnLabel).contains("<b>Scripted</b>"));
        EXPECT_EQ(r.row(a)->text(kColumnLabel).toStdString(), "Taken");

        // The edit key opens a text field on the label only: the other columns keep their switches and colours, and
        // no text of their own.
        const auto editorOpens = [&](int column) {
            r.selectRows({a});
            r.tree()->setCurrentItem(r.row(a), column);
            QTest::keyClick(r.tree(), Qt::Key_F2);
            bool open = false;
            for (QLineEdit* line : r.tree()->viewport()->findChildren<QLineEdit*>()) open = open || line->isVisible();
            r.tree()->setCurrentItem(r.row(r.base()));
            return open;
        };
        for (const int column : {kColumnVisible, kColumnLocked, kColumnOverlayColor, kColumnColor})
            EXPECT_FALSE(editorOpens(column)) << column;
        EXPECT_TRUE(editorOpens(kColumnLabel));

        // Escape gives up the text typed in the label editor: the editor closes, the item keeps its label and name.
        {
            r.tree()->window()->activateWindow();
            const QPoint label = cellCentre(r.tree(), r.row(a), kColumnLabel);
            QTest::mouseClick(r.tree()->viewport(), Qt::LeftButton, Qt::NoModifier, label);
            app.settle();  // the click handled before the double click comes
            QTest::mouseDClick(r.tree()->viewport(), Qt::LeftButton, Qt::NoModifier, label);
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_TRUE(editor);
            QTest::keyClicks(editor, "Discarded");
            QTest::keyClick(editor, Qt::Key_Escape);
            app.settle();
            EXPECT_EQ(a->getLabel(), "Taken");
            EXPECT_EQ(a->getScriptName(), "Scripted");
            EXPECT_EQ(r.row(a)->text(kColumnLabel).toStdString(), "Taken");
            bool open = false;
            for (QLineEdit* line : r.tree()->viewport()->findChildren<QLineEdit*>()) open = open || line->isVisible();
            EXPECT_FALSE(open);
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, SelectionFollowsBothWaysAndTheTimeLineShowsTheSelectedShapesKeys) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const GuiAppInstancePtr instance = app.firstInstance();
        const Roto::KeyedPair pair = r.keyedPair({10., 20.}, {20., 30.});
        // Each shape edit below waits for the viewers' renders, which hold it until they end.
        settleViewers(app);
        const RotoLayerPtr& layer = pair.layer;
        const BezierPtr& a = pair.a;
        const BezierPtr& b = pair.b;
        QWidget* bar = r.panel->getKeyframeBarWidget(2);
        EXPECT_FALSE(bar->isEnabled());

        // The viewer selects: the rows follow, the bar counts the union of the keys, the time line marks each.
        r.context->select(std::list<RotoItemPtr>{a, b}, kViewer);
        EXPECT_TRUE(r.row(a)->isSelected() && r.row(b)->isSelected());
        EXPECT_TRUE(bar->isEnabled());
        EXPECT_EQ(static_cast<SpinBox*>(r.panel->getKeyframeBarWidget(1))->value(), 3);
        EXPECT_EQ(marksOf(instance), (std::vector<int>{10, 20, 20, 30}));

        // A key set on a selected shape is marked at once, at its frame.
        a->setKeyframe(12.7);
        EXPECT_EQ(marksOf(instance), (std::vector<int>{10, 12, 20, 20, 30}));

        // The tree selects: the context follows; a layer brings its shapes along.
        r.selectRows({layer});
        const std::list<RotoItemPtr> chosen = r.context->getSelectedItems();
        EXPECT_EQ(std::set<RotoItemPtr>(chosen.begin(), chosen.end()), (std::set<RotoItemPtr>{layer, a, b}));
        EXPECT_FALSE(r.row(a)->isSelected());
        EXPECT_EQ(marksOf(instance), std::vector<int>{});
        r.selectRows({b});
        EXPECT_EQ(r.context->getSelectedItems(), std::list<RotoItemPtr>{b});

        // A shape keyed while unselected shows its new key once it is selected again.
        a->setKeyframe(40);
        settleViewers(app);
        r.selectRows({a});
        EXPECT_EQ(marksOf(instance), (std::vector<int>{10, 12, 20, 40}));

        // Closing the settings panel takes back every mark it put, shapes with the same keys included; opening
        // it again shows the selected shapes' keys.
        r.context->select(b, kViewer);
        b->removeAnimation();
        for (double t : {10., 12.7, 20., 40.}) b->setKeyframe(t);
        settleViewers(app);
        EXPECT_EQ(marksOf(instance), (std::vector<int>{10, 10, 12, 12, 20, 20, 40, 40}));
        r.settings()->setClosed(true);
        EXPECT_EQ(marksOf(instance), std::vector<int>{});
        r.settings()->setClosed(false);
        EXPECT_EQ(marksOf(instance), (std::vector<int>{10, 10, 12, 12, 20, 20, 40, 40}));
        r.context->clearSelection(kViewer);
        EXPECT_EQ(marksOf(instance), std::vector<int>{});

        // A key past the frame numbers, as a script may set, is marked at the last of them, whether it comes to a
        // selected shape or with the selection, and goes with its mark.
        constexpr int kLast = std::numeric_limits<int>::max();
        r.context->select(b, kViewer);
        b->setKeyframe(3e9);
        settleViewers(app);
        EXPECT_EQ(marksOf(instance), (std::vector<int>{10, 12, 20, 40, kLast}));
        r.context->clearSelection(kViewer);
        EXPECT_EQ(marksOf(instance), std::vector<int>{});
        r.context->select(b, kViewer);
        EXPECT_EQ(marksOf(instance), (std::vector<int>{10, 12, 20, 40, kLast}));
        // The jumps between keys go no farther than the frame numbers either: none leads back to the first of them.
        const auto timeline = instance->getTimeLine();
        timeline->seekFrame(41, false, nullptr, eTimelineChangeReasonOtherSeek);
        r.panel->onGoToNextKeyframeButtonClicked();
        EXPECT_GE(timeline->currentFrame(), 41);
        b->setKeyframe(-5e9);
        timeline->seekFrame(5, false, nullptr, eTimelineChangeReasonOtherSeek);
        r.panel->onGoToPrevKeyframeButtonClicked();
        EXPECT_LE(timeline->currentFrame(), 5);
        r.panel->onGoToNextKeyframeButtonClicked();
        EXPECT_EQ(timeline->currentFrame(), 10);
        b->removeKeyframe(-5e9);
        b->removeKeyframe(3e9);
        settleViewers(app);
        EXPECT_EQ(marksOf(instance), (std::vector<int>{10, 12, 20, 40}));
        r.context->clearSelection(kViewer);

        // Undoing or redoing an added layer while a keyed shape is selected takes the shape's marks away with its
        // selection, and its row's highlight too.
        r.panel->onAddLayerButtonClicked();
        for (const bool undo : {true, false}) {
            r.selectRows({a});
            ASSERT_FALSE(marksOf(instance).empty());
            undo ? r.stack()->undo() : r.stack()->redo();
            EXPECT_EQ(marksOf(instance), std::vector<int>{}) << undo;
            EXPECT_FALSE(r.row(a)->isSelected()) << undo;
        }
    });
    EXPECT_EQ(status, 0);
}

// A script may key a shape far beyond the frames a time line has: the key's mark stands at the end it lies past, and
// goes with the key.
TEST(RotoPanel, KeysBeyondTheFrameNumbersAreMarkedAtTheTimeLinesEnds) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr shape = r.shape(r.base(), "A", 0);
        shape->removeAnimation();
        r.selectRows({shape});
        const int first = std::numeric_limits<int>::min(), last = std::numeric_limits<int>::max();
        const std::pair<double, int> cases[] = {{-2.5, -2}, {12.7, 12}, {3e9, last}, {-3e9, first}, {1e300, last}};
        std::vector<int> expected;
        for (const auto& [time, mark] : cases) {
            shape->setKeyframe(time);
            expected.push_back(mark);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(marksOf(app.firstInstance()), expected);
        for (const auto& c : cases) shape->removeKeyframe(c.first);
        EXPECT_EQ(marksOf(app.firstInstance()), std::vector<int>());
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, ASelectedItemWithoutARowTakesItsKeyframeMarksAlongWhenItLeavesTheSelection) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const Roto::KeyedPair pair = r.keyedPair({10}, {30});
        // A leaves through the panel and comes back into its layer behind the panel's back: it has no row.
        r.selectRows({pair.a});
        r.panel->onRemoveItemButtonClicked();
        pair.layer->insertItem(pair.a, 0);
        ASSERT_FALSE(r.row(pair.a) && r.row(pair.a)->treeWidget());

        r.context->select(std::list<RotoItemPtr>{pair.a, pair.b}, kViewer);
        EXPECT_TRUE(r.row(pair.b)->isSelected());
        EXPECT_EQ(marksOf(app.firstInstance()), (std::vector<int>{10, 30}));
        r.context->clearSelection(kViewer);
        EXPECT_EQ(marksOf(app.firstInstance()), std::vector<int>{});
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, TheKeyframeBarReadsTheCurrentFrameWhereverTheSelectedShapesKeysChange) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const GuiAppInstancePtr instance = app.firstInstance();
        const BezierPtr a = r.shape(r.base(), "A", 0);
        a->removeAnimation();
        for (double t : {1., 10.}) a->setKeyframe(t);
        const BezierPtr before = std::make_shared<Bezier>(r.context, "Before", RotoLayerPtr(), false);
        before->clone(a.get());
        instance->getTimeLine()->seekFrame(1, false, nullptr, eTimelineChangeReasonOtherSeek);
        r.context->select(a, kViewer);
        auto* current = static_cast<SpinBox*>(r.panel->getKeyframeBarWidget(0));
        auto* count = static_cast<SpinBox*>(r.panel->getKeyframeBarWidget(1));
        const auto expectBar = [&](double position, int total, int look, const char* step) {
            EXPECT_EQ(current->value(), position) << step;
            EXPECT_EQ(current->text(), QString::number(position)) << step;
            EXPECT_EQ(count->value(), total) << step;
            EXPECT_EQ(current->getAnimation(), look) << step;
        };
        expectBar(1, 2, 2, "selected on its first key");

        // Keys changed away from the current frame, as the curve editor, the viewer and an undo change them: the
        // bar keeps reading frame 1.
        a->moveKeyframe(10, 20);
        expectBar(1, 2, 2, "the second key moved later");
        a->setKeyframe(30);
        expectBar(1, 3, 2, "a key added at 30");
        a->removeKeyframe(1);
        expectBar(1, 2, 1, "the key under the frame removed");
        a->clone(before.get());
        expectBar(1, 2, 2, "the shape taken back to its keys at 1 and 10");
        EXPECT_EQ(marksOf(instance), (std::vector<int>{1, 10}));
        a->moveKeyframe(1, 5);
        expectBar(1, 2, 1, "the key under the frame moved away");
        instance->getTimeLine()->seekFrame(7, false, nullptr, eTimelineChangeReasonOtherSeek);
        expectBar(1.4, 2, 1, "between the keys");
        instance->getTimeLine()->seekFrame(10, false, nullptr, eTimelineChangeReasonOtherSeek);
        expectBar(2, 2, 2, "on the second key");
        // Just past a key the bar reads above that key's number, just short of one below it: between two keys only
        // the keys themselves show their numbers.
        a->setKeyframe(1010);
        for (const auto& [frame, shown] : {std::pair(11, 2.01), std::pair(1009, 2.99)}) {
            instance->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
            expectBar(shown, 3, 1, "between two keys far apart");
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, TheKeyframeButtonsMakeStepsThatUndoTakesBack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const GuiAppInstancePtr instance = app.firstInstance();
        const Roto::KeyedPair pair = r.keyedPair({1., 10.}, {10.});
        const RotoLayerPtr& layer = pair.layer;
        const BezierPtr& a = pair.a;
        const BezierPtr& b = pair.b;
        const auto keys = [](const BezierPtr& shape) {
            std::set<double> times;
            shape->getKeyframeTimes(&times);
            return std::vector<double>(times.begin(), times.end());
        };
        const auto expectKeys = [&](std::vector<double> ofA, std::vector<double> ofB, const char* step) {
            EXPECT_EQ(keys(a), ofA) << step;
            EXPECT_EQ(keys(b), ofB) << step;
        };
        const auto press = [&](int button) { static_cast<Button*>(r.panel->getKeyframeBarWidget(button))->click(); };
        constexpr int add = 4, remove = 5, removeAnimation = 6;
        // The layer brings its two shapes along.
        r.selectRows({layer});
        instance->getTimeLine()->seekFrame(5, false, nullptr, eTimelineChangeReasonOtherSeek);
        const int steps = r.stack()->count();

        // The bar counts the keys of the layer's shapes as they change.
        const auto barCount = [&] { return static_cast<SpinBox*>(r.panel->getKeyframeBarWidget(1))->value(); };
        EXPECT_EQ(barCount(), 2);
        press(add);
        expectKeys({1, 5, 10}, {5, 10}, "a key added at 5");
        EXPECT_EQ(barCount(), 3);
        press(removeAnimation);
        expectKeys({}, {}, "the animation removed");
        EXPECT_EQ(barCount(), 0);
        EXPECT_EQ(r.stack()->count(), steps + 2);
        EXPECT_EQ(r.stack()->undoText().toStdString(), "Remove animation of the shapes of " + r.node->getScriptName());
        r.stack()->undo();
        expectKeys({1, 5, 10}, {5, 10}, "the animation back");
        EXPECT_EQ(barCount(), 3);
        EXPECT_EQ(marksOf(instance), std::vector<int>{}) << "a selected layer marks no keys of its own";
        r.stack()->undo();
        expectKeys({1, 10}, {10}, "the added key taken back");
        r.stack()->redo();
        expectKeys({1, 5, 10}, {5, 10}, "the added key again");

        // Only a key that was there goes; a press that changes no key leaves no step.
        r.selectRows({a});
        instance->getTimeLine()->seekFrame(1, false, nullptr, eTimelineChangeReasonOtherSeek);
        press(remove);
        expectKeys({5, 10}, {5, 10}, "A's key at 1 removed");
        const int afterRemove = r.stack()->count();
        press(remove);
        press(add);
        r.stack()->undo();
        EXPECT_EQ(r.stack()->count(), afterRemove + 1);
        expectKeys({5, 10}, {5, 10}, "the key added at 1 taken back");
        r.stack()->undo();
        expectKeys({1, 5, 10}, {5, 10}, "A's key at 1 back");
        EXPECT_EQ(marksOf(instance), (std::vector<int>{1, 5, 10}));

        // The step is the keys': what a script did to the shape meanwhile (its name, label, layer, switches) stays.
        instance->getTimeLine()->seekFrame(3, false, nullptr, eTimelineChangeReasonOtherSeek);
        a->getFeatherKnob()->setExpression(0, "3", false, false);
        press(add);
        expectKeys({1, 3, 5, 10}, {5, 10}, "a key added at 3");
        a->getFeatherKnob()->clearExpression(0, true);
        a->setScriptName("Renamed");
        a->setLabel("Renamed label");
        a->setLocked(true, false, kOther);
        a->getOpacityKnob()->setValue(0.25, ViewSpec::all(), 0);
        r.context->addItem(r.base(), 0, a, kOther);
        r.stack()->undo();
        expectKeys({1, 5, 10}, {5, 10}, "the key added at 3 taken back after the script's edits");
        EXPECT_EQ(a->getScriptName(), "Renamed");
        EXPECT_EQ(a->getLabel(), "Renamed label");
        EXPECT_TRUE(a->getLocked());
        EXPECT_EQ(a->getOpacityKnob()->getValue(0), 0.25);
        EXPECT_EQ(a->getFeatherKnob()->getExpression(0), "") << "the expression the script cleared stays cleared";
        EXPECT_EQ(a->getParentLayer(), r.base());
        EXPECT_EQ(r.context->getItemByName("Renamed"), a);
    });
    EXPECT_EQ(status, 0);
}

// A key that a script sets on a shape between a keyframe button's step and its undo or redo is no part of the step:
// it stays, where its points were put.
TEST(RotoPanel, KeysAScriptSetsOnAShapeStayThroughTheUndoAndRedoOfAKeyframeButton) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const GuiAppInstancePtr instance = app.firstInstance();
        const auto keys = [](const BezierPtr& shape) {
            std::set<double> times;
            shape->getKeyframeTimes(&times);
            return std::vector<double>(times.begin(), times.end());
        };
        const auto firstPointAt = [](const BezierPtr& shape, double time) {
            double x = 0, y = 0;
            shape->getControlPoints_mt_safe().front()->getPositionAtTime(false, time, ViewIdx(0), &x, &y);
            return std::make_pair(x, y);
        };
        const auto press = [&](int button) { static_cast<Button*>(r.panel->getKeyframeBarWidget(button))->click(); };
        constexpr int add = 4, remove = 5, removeAnimation = 6;
        const struct {
            int button;
            std::vector<double> done;
        } cases[] = {{add, {1, 5, 10}}, {remove, {1, 10}}, {removeAnimation, {}}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.button);
            const Roto::KeyedPair pair = r.keyedPair({1., 10.}, {});
            const BezierPtr& a = pair.a;
            if (c.button == remove) a->setKeyframe(5);
            const std::vector<double> before = keys(a);
            r.selectRows({a});
            instance->getTimeLine()->seekFrame(5, false, nullptr, eTimelineChangeReasonOtherSeek);
            press(c.button);
            ASSERT_EQ(keys(a), c.done);
            // The script keys the shape at 20 with its first point moved there.
            a->setKeyframe(20);
            const std::pair<double, double> at20 = firstPointAt(a, 20);
            a->getControlPoints_mt_safe().front()->setPositionAtTime(false, 20, at20.first + 7, at20.second - 3);
            a->getControlPoints_mt_safe().front()->cloneInternalCurvesToGuiCurves();
            const std::pair<double, double> moved = firstPointAt(a, 20);
            r.stack()->undo();
            std::vector<double> expected = before;
            expected.push_back(20);
            EXPECT_EQ(keys(a), expected);
            EXPECT_EQ(firstPointAt(a, 20), moved);
            a->setKeyframe(30);
            r.stack()->redo();
            expected = c.done;
            expected.insert(expected.end(), {20, 30});
            EXPECT_EQ(keys(a), expected);
            EXPECT_EQ(firstPointAt(a, 20), moved);
            r.context->removeItem(pair.layer, kOther);
        }
    });
    EXPECT_EQ(status, 0);
}

/// The previous and next key buttons move the time line without the checks of a seek; landing on a key checks the
/// readers' files on disk there, as a seek does.
TEST(RotoPanel, AJumpToAShapesKeyChecksTheReadersFilesAsASeekDoes) {
    GuiApp program;
    const QString path = QString::fromStdString(program.home().file("plate.png"));
    ASSERT_TRUE(QImage(8, 8, QImage::Format_RGB32).save(path));
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr instance = app.firstInstance();
        const NodePtr reader = makeReaderWithoutPanel(app, instance, path);
        ASSERT_TRUE(reader);
        const auto file = std::dynamic_pointer_cast<KnobFile>(reader->getKnobByName("filename"));
        ASSERT_TRUE(file);

        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const Roto::KeyedPair pair = r.keyedPair({5., 12.}, {});
        r.selectRows({pair.a});
        const TimeLinePtr timeline = instance->getTimeLine();
        timeline->seekFrame(1, false, nullptr, eTimelineChangeReasonUserSeek);
        EXPECT_FALSE(instance->checkAllReadersModificationDate(true)) << "the file's date is known";

        constexpr int previous = 2, next = 3;
        const struct {
            int button;
            int frame;
        } jumps[] = {{next, 5}, {next, 12}, {previous, 5}};
        int seconds = 0;
        for (const auto& jump : jumps) {
            reloadThenChangeOnDisk(reader, file, path, seconds += 60);
            static_cast<Button*>(r.panel->getKeyframeBarWidget(jump.button))->click();
            ASSERT_EQ(timeline->currentFrame(), jump.frame);
            EXPECT_TRUE(readerMessage(reader).contains(QStringLiteral("has changed on disk"))) << "a jump to " << jump.frame;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, TheHeaderOfARotoPaintPanelShowsTheWholeNameAndEveryButtonInANarrowBin) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app, kPluginIdRotoPaint);
        ASSERT_TRUE(r.panel);
        DockablePanel* panel = r.settings();
        QWidget* header = panel->getHeaderWidget();
        LineEdit* name = panel->getNameLineEdit();
        auto* area = app.firstInstance()->getGui()->getPropertiesBin()->findChild<QScrollArea*>();
        ASSERT_TRUE(header && name && area);
        // The bin squeezed, as on a screen 1600 pixels wide, narrower than this header's buttons and name need.
        QSplitter* splitter = nullptr;
        for (QWidget* w = area; w && !splitter; w = w->parentWidget())
            splitter = qobject_cast<QSplitter*>(w->parentWidget());
        ASSERT_TRUE(splitter);
        const int total = splitter->width();
        splitter->setSizes({total - 300, 300});
        // The layout settles over several passes, slower in an instrumented build: wait until the bin's width and
        // its sideways range stay the same from one settled pass of the event loop to the next.
        const auto settled = [&] {
            std::pair<int, int> last{-1, -1};
            int same = 0;
            return app.waitFor([&] {
                GuiApp::settle();
                const std::pair<int, int> now{area->width(), area->horizontalScrollBar()->maximum()};
                same = now == last ? same + 1 : 0;
                last = now;
                return same >= 3;
            });
        };
        ASSERT_TRUE(settled());

        // The name is shown from its first letter to its last: going from the end of the field to its start
        // scrolls nothing.
        EXPECT_EQ(name->text(), "RotoPaint1");
        name->end(false);
        const int atEnd = name->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        name->home(false);
        const int atStart = name->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        EXPECT_EQ(atEnd - atStart, name->fontMetrics().horizontalAdvance(name->text()));
        // Every button of the header lies inside the bin, which does not scroll sideways.
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
        for (QWidget* w : header->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const QRect inView(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(area->viewport()->rect().contains(inView)) << w->metaObject()->className() << " at "
                                                                  << inView.x() << " of " << inView.width();
        }
        // The bin narrows again when the panel closes.
        const int wide = area->width();
        r.settings()->setClosed(true);
        splitter->setSizes({total - 300, 300});
        ASSERT_TRUE(settled());
        EXPECT_LT(area->width(), wide);
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, ALongFractionOfTheKeyframeBarLeavesItsButtonsInANarrowBin) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        NarrowBin bin(app);
        ASSERT_TRUE(bin.area && bin.splitter);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        a->removeAnimation();
        for (double t : {10., 49., 60.}) a->setKeyframe(t);
        r.context->select(a, kViewer);
        auto* position = static_cast<SpinBox*>(r.panel->getKeyframeBarWidget(0));
        // A position on a key stays whole, one between two keys keeps two decimals; either way the buttons at the
        // end of the bar lie inside the bin.
        const std::pair<int, const char*> cases[] = {{49, "2"}, {39, "1.74"}, {59, "2.91"}, {5, "1"}};
        for (const auto& [frame, shown] : cases) {
            ASSERT_TRUE(bin.settleAt(frame, position)) << frame;
            EXPECT_EQ(position->text().toStdString(), shown) << frame;
            for (int button = 2; button < 7; ++button) {
                QWidget* w = r.panel->getKeyframeBarWidget(button);
                EXPECT_TRUE(bin.shows(w)) << frame << ": button " << button << " at " << bin.inView(w).x() << " of "
                                          << bin.area->viewport()->width();
            }
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, LockAndVisibilityClicksActOnEverySelectedRow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const BezierPtr a = r.shape(layer, "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        const BezierPtr c = r.shape(r.base(), "C", 200);
        r.selectRows({layer, b, c});
        for (const RotoItemPtr& item : std::list<RotoItemPtr>{layer, b, c}) item->setGloballyActivated(false, true);

        const auto clickColumn = [&](const RotoItemPtr& item, int column) {
            QTest::mouseClick(r.tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              cellCentre(r.tree(), r.row(item), column));
        };
        clickColumn(b, kColumnVisible);
        for (const RotoItemPtr& item : std::list<RotoItemPtr>{layer, a, b, c})
            EXPECT_TRUE(item->isGloballyActivated()) << item->getScriptName();
        // The selection stayed: the click acted on it.
        EXPECT_EQ(r.tree()->selectedItems().size(), 3);

        layer->setLocked(true, false, kOther);
        clickColumn(c, kColumnLocked);
        for (const RotoItemPtr& item : std::list<RotoItemPtr>{layer, a, b, c})
            EXPECT_TRUE(item->getLocked()) << item->getScriptName();
        // Unlocked by its own click, a shape of a locked layer is still locked through it, and its row shows it.
        layer->setLocked(true, false, kOther);
        r.selectRows({a});
        clickColumn(a, kColumnLocked);
        EXPECT_FALSE(a->getLocked());
        ASSERT_TRUE(a->isLockedRecursive());
        EXPECT_EQ(r.row(a)->icon(kColumnLocked).cacheKey(), r.row(layer)->icon(kColumnLocked).cacheKey());
        r.stack()->undo();
        EXPECT_TRUE(a->getLocked());
        r.stack()->redo();
        EXPECT_EQ(r.row(a)->icon(kColumnLocked).cacheKey(), r.row(layer)->icon(kColumnLocked).cacheKey());

        // A right click on a row that was not selected opens its menu, whatever the column: the press that selects
        // the row switches nothing.
        const BezierPtr d = r.shape(r.base(), "D", 300);
        for (const int column : {kColumnVisible, kColumnLocked, kColumnColor}) {
            r.selectRows({b});
            EXPECT_TRUE(rightClickOpensMenu(app, r.tree(), cellCentre(r.tree(), r.row(d), column))) << column;
            EXPECT_TRUE(d->isGloballyActivated()) << column;
            EXPECT_FALSE(d->getLocked()) << column;
        }
    });
    EXPECT_EQ(status, 0);
}

/// Every edit made in the tree's columns is part of the project: it leaves changes to save, so that closing asks
/// first and an auto-save keeps it.
TEST(RotoPanel, EditsMadeInTheTreesColumnsLeaveChangesToSave) {
    GuiApp program;
    acceptColourDialogsWith(program, QColor(10, 200, 30));
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const ProjectPtr project = app.firstInstance()->getProject();
        const std::string folder = program.home().file("");
        const auto saved = [&] {
            return project->saveProject(QString::fromStdString(folder), "roto.oxp") && project->isSaveUpToDate();
        };
        const auto clickColumn = [&](const RotoItemPtr& item, int column) {
            r.selectRows({item});
            QTest::mouseClick(r.tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              cellCentre(r.tree(), r.row(item), column));
        };
        const struct {
            const char* what;
            std::function<void()> edit;
        } edits[] = {
            {"visibility", [&] { clickColumn(a, kColumnVisible); }},
            {"lock", [&] { clickColumn(a, kColumnLocked); }},
            {"label",
             [&] {
                 ASSERT_TRUE(typeInLabelEditor(app, r, r.row(a), "Matte"));
                 ASSERT_EQ(a->getScriptName(), "Matte");
             }},
            {"overlay colour",
             [&] {
                 r.selectRows({a});
                 r.panel->onItemDoubleClicked(r.row(a), kColumnOverlayColor);
                 double overlay[4] = {0, 0, 0, 0};
                 a->getOverlayColor(overlay);
                 ASSERT_NEAR(overlay[1], 200 / 255., 1e-6);
             }},
        };
        for (const auto& edit : edits) {
            ASSERT_TRUE(saved()) << edit.what;
            edit.edit();
            EXPECT_FALSE(project->isSaveUpToDate()) << edit.what;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, AShapeParameterTypedInThePanelIsUndoneOnTheShapesItWasTypedFor) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        const auto field = [&](const char* name) { return fieldOf(r, name); };
        const auto type = [&](const char* name, const char* text) {
            SpinBox* box = field(name);
            ASSERT_TRUE(box && box->isEnabled()) << name;
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, text);
            QTest::keyClick(box, Qt::Key_Return);
        };
        const auto opacities = [&] {
            return std::make_pair(a->getOpacityKnob()->getValue(0), b->getOpacityKnob()->getValue(0));
        };
        using Pair = std::pair<double, double>;
        // Typed with A selected, undone and redone with B selected, then with nothing selected.
        r.selectRows({a});
        type("opacity", "0.3");
        ASSERT_EQ(opacities(), Pair(0.3, 1.));
        for (const std::vector<RotoItemPtr>& selected : {std::vector<RotoItemPtr>{b}, std::vector<RotoItemPtr>{}}) {
            r.selectRows(selected);
            r.stack()->undo();
            EXPECT_EQ(opacities(), Pair(1., 1.)) << selected.size();
            r.selectRows(selected);
            r.stack()->redo();
            EXPECT_EQ(opacities(), Pair(0.3, 1.)) << selected.size();
        }
        // The panel shows what the shapes selected by the step hold.
        EXPECT_EQ(std::dynamic_pointer_cast<KnobDouble>(r.node->getKnobByName("opacity"))->getValue(0), 0.3);
        // Typed next for B: a step of its own, which does not take A's with it.
        r.selectRows({b});
        const int steps = r.stack()->index();
        type("opacity", "0.6");
        EXPECT_EQ(r.stack()->index(), steps + 1);
        r.stack()->undo();
        EXPECT_EQ(opacities(), Pair(0.3, 1.));

        // Typed for both, which held values of their own: undo gives each its own back.
        r.selectRows({a, b});
        type("opacity", "0.5");
        ASSERT_EQ(opacities(), Pair(0.5, 0.5));
        r.stack()->undo();
        EXPECT_EQ(opacities(), Pair(0.3, 1.));
        r.stack()->redo();
        EXPECT_EQ(opacities(), Pair(0.5, 0.5));

        // Reset to its default for A, undone and redone with B selected.
        r.stack()->undo();
        r.selectRows({a});
        const auto opacity = std::dynamic_pointer_cast<KnobGui>(r.node->getKnobByName("opacity")->getKnobGuiPointer());
        ASSERT_TRUE(opacity);
        opacity->resetDefault(-1);
        ASSERT_EQ(opacities(), Pair(1., 1.));
        b->getOpacityKnob()->setValue(0.6, ViewSpec::all(), 0);
        const auto [resetUndone, resetRedone] = r.undoAndRedoWith({b}, opacities);
        EXPECT_EQ(resetUndone, Pair(0.3, 0.6));
        EXPECT_EQ(resetRedone, Pair(1., 0.6));

        // A key set on A's own parameter after the reset, from the curve editor or a script, stays through its undo.
        const auto own = a->getOpacityKnob();
        own->setValueAtTime(7., 0.8, ViewSpec::all(), 0);
        r.stack()->undo();
        EXPECT_EQ(own->getKeyFramesCount(ViewSpec(0), 0), 1);
        EXPECT_EQ(own->getValueAtTime(7., 0), 0.8);
        // So does one set after a value typed for A.
        own->removeAnimation(ViewSpec::all(), 0);
        r.selectRows({a});
        type("opacity", "0.4");
        own->setValueAtTime(9., 0.7, ViewSpec::all(), 0);
        r.stack()->undo();
        EXPECT_EQ(own->getKeyFramesCount(ViewSpec(0), 0), 1);
        EXPECT_EQ(own->getValueAtTime(9., 0), 0.7);
    });
    EXPECT_EQ(status, 0);
}

// A reset, a pasted value, an expression or a typed value of a shape parameter for several shapes, redone after its
// undo, is undone again down to what each shape held at the redo, a key set on it between the undo and the redo
// included.
TEST(RotoPanel, AShapeKeySetBetweenTheUndoAndRedoOfAResetComesBackWithTheNextUndo) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const auto opacity = std::dynamic_pointer_cast<KnobGui>(r.node->getKnobByName("opacity")->getKnobGuiPointer());
        ASSERT_TRUE(opacity);
        const BezierPtr source = r.shape(r.base(), "Source", 200);
        source->getOpacityKnob()->setValue(0.4, ViewSpec::all(), 0);
        // The same for the other edits made for several shapes at once.
        const std::vector<std::pair<const char*, std::function<void()>>> edits = {
            {"reset", [&] { opacity->resetDefault(-1); }},
            {"paste",
             [&] {
                 opacity->pushUndoCommand(
                     new PasteUndoCommand(opacity, eKnobClipBoardTypeValue, 0, 0, source->getOpacityKnob()));
             }},
            {"expression",
             [&] { opacity->pushUndoCommand(new SetExpressionCommand(opacity->getKnob(), false, 0, "0.3")); }},
            {"typed value", [&] { opacity->pushUndoCommand(new KnobUndoCommand<double>(opacity, 1., 0.6, 0, true)); }},
        };
        const auto keys = [](const BezierPtr& shape) {
            std::vector<std::pair<double, double>> found;
            const auto own = shape->getOpacityKnob();
            for (const double time : {3., 5., 9., 11.}) {
                KeyFrame key;
                if (own->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(time, &key))
                    found.emplace_back(time, key.getValue());
            }
            return found;
        };
        using Keys = std::vector<std::pair<double, double>>;
        for (const auto& [name, edit] : edits) {
            SCOPED_TRACE(name);
            const BezierPtr a = r.shape(r.base(), "A", 0);
            const BezierPtr b = r.shape(r.base(), "B", 100);
            a->getOpacityKnob()->setValueAtTime(3., 0.5, ViewSpec::all(), 0);
            b->getOpacityKnob()->setValueAtTime(5., 0.2, ViewSpec::all(), 0);
            r.selectRows({a, b});
            edit();
            r.stack()->undo();
            ASSERT_EQ(keys(a), Keys({{3., 0.5}}));
            ASSERT_EQ(keys(b), Keys({{5., 0.2}}));
            // Keys set from the curve editor or a script while the edit is undone, on either shape.
            a->getOpacityKnob()->setValueAtTime(9., 0.7, ViewSpec::all(), 0);
            b->getOpacityKnob()->setValueAtTime(11., 0.9, ViewSpec::all(), 0);
            r.stack()->redo();
            if (std::string(name) == "reset") {
                EXPECT_EQ(keys(a), Keys());
                EXPECT_EQ(keys(b), Keys());
            }
            r.stack()->undo();
            EXPECT_EQ(keys(a), Keys({{3., 0.5}, {9., 0.7}})) << "a key set before the redo, lost at it";
            EXPECT_EQ(keys(b), Keys({{5., 0.2}, {11., 0.9}}));
            r.context->removeItem(a, kOther);
            r.context->removeItem(b, kOther);
        }
    });
    EXPECT_EQ(status, 0);
}

// The same for an expression set for two shapes: a key set on a shape under the expression stays when it is undone.
TEST(RotoPanel, AShapeKeySetUnderAnExpressionStaysWhenTheExpressionIsUndone) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        a->getOpacityKnob()->setValueAtTime(3., 0.5, ViewSpec::all(), 0);
        b->getOpacityKnob()->setValueAtTime(5., 0.2, ViewSpec::all(), 0);
        r.selectRows({a, b});
        const KnobIPtr opacity = r.node->getKnobByName("opacity");
        const auto gui = std::dynamic_pointer_cast<KnobGui>(opacity->getKnobGuiPointer());
        ASSERT_TRUE(gui);
        gui->pushUndoCommand(new SetExpressionCommand(opacity, false, 0, "0.3"));
        using Keys = OpacityKeys;
        ASSERT_TRUE(a->getOpacityKnob()->hasExpression(0) && b->getOpacityKnob()->hasExpression(0));
        a->getOpacityKnob()->setValueAtTime(9., 0.7, ViewSpec::all(), 0);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "undone" : "redone and undone again");
            if (pass == 1) {
                r.stack()->redo();
                EXPECT_TRUE(a->getOpacityKnob()->hasExpression(0) && b->getOpacityKnob()->hasExpression(0));
                EXPECT_EQ(opacityKeys(a), (Keys{{3., 0.5}, {9., 0.7}}));
            }
            r.stack()->undo();
            EXPECT_FALSE(a->getOpacityKnob()->hasExpression(0) || b->getOpacityKnob()->hasExpression(0));
            EXPECT_EQ(opacityKeys(a), (Keys{{3., 0.5}, {9., 0.7}}));
            EXPECT_EQ(opacityKeys(b), (Keys{{5., 0.2}}));
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, ExpressionsPastesAndDragsOfAShapeParameterAreUndoneOnTheShapesTheyWereMadeFor) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        const BezierPtr source = r.shape(r.base(), "C", 200);
        source->getOpacityKnob()->setValue(0.25, ViewSpec::all(), 0);
        const KnobIPtr opacity = r.node->getKnobByName("opacity");
        const auto gui = std::dynamic_pointer_cast<KnobGui>(opacity->getKnobGuiPointer());
        ASSERT_TRUE(gui);
        const auto opacities = [&] {
            return std::make_pair(a->getOpacityKnob()->getValue(0), b->getOpacityKnob()->getValue(0));
        };
        using Pair = std::pair<double, double>;
        const double now = opacity->getCurrentTime();
        // Each way of editing the parameter that is not typing nor reset, with what it leaves on the shape.
        const std::vector<std::pair<const char*, std::function<void()>>> edits = {
            {"expression", [&] { gui->pushUndoCommand(new SetExpressionCommand(opacity, false, 0, "0.25")); }},
            {"paste",
             [&] {
                 gui->pushUndoCommand(
                     new PasteUndoCommand(gui, eKnobClipBoardTypeValue, 0, 0, source->getOpacityKnob()));
             }},
            {"drag",
             [&] {
                 gui->onAppendParamEditChanged(eValueChangedReasonUserEdited, QVariant(0.4), ViewSpec(0), 0, now,
                                               true, false);
                 gui->onAppendParamEditChanged(eValueChangedReasonUserEdited, QVariant(0.25), ViewSpec(0), 0, now,
                                               false, false);
             }},
        };
        for (const auto& [name, edit] : edits) {
            SCOPED_TRACE(name);
            a->getOpacityKnob()->setValue(0.5, ViewSpec::all(), 0);
            b->getOpacityKnob()->setValue(1., ViewSpec::all(), 0);
            // Made with A selected, undone and redone with B selected.
            r.selectRows({a});
            const int steps = r.stack()->index();
            edit();
            EXPECT_EQ(r.stack()->index(), steps + 1);
            ASSERT_EQ(opacities(), Pair(0.25, 1.));
            const auto [undone, redone] = r.undoAndRedoWith({b}, opacities);
            EXPECT_EQ(undone, Pair(0.5, 1.));
            EXPECT_EQ(redone, Pair(0.25, 1.));
            r.stack()->undo();
            // Made for both, which held values of their own: undo gives each its own back.
            r.selectRows({a, b});
            edit();
            ASSERT_EQ(opacities(), Pair(0.25, 0.25));
            r.selectRows({});
            r.stack()->undo();
            EXPECT_EQ(opacities(), Pair(0.5, 1.));
            // A drag for B right after one for A is a step of its own, which does not take A's with it.
            if (std::string(name) == "drag") {
                r.selectRows({a});
                edit();
                r.selectRows({b});
                gui->onAppendParamEditChanged(eValueChangedReasonUserEdited, QVariant(0.75), ViewSpec(0), 0, now,
                                              false, false);
                EXPECT_EQ(r.stack()->index(), steps + 2);
                r.stack()->undo();
                EXPECT_EQ(opacities(), Pair(0.25, 1.));
                r.stack()->undo();
            }
            EXPECT_EQ(opacities(), Pair(0.5, 1.));
        }
    });
    EXPECT_EQ(status, 0);
}

/// Drops the parameter that the window's drag record names onto `target`, as a drag with Control held does (a link),
/// or with Control and Shift (an expression).
void dropLinkOnto(QWidget* target, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QMimeData data;
    data.setData("KnobLink", QByteArray());
    QDragEnterEvent enter(QPoint(5, 5), Qt::LinkAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::LinkAction, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &drop);
}

// The panel's shape parameters show the selected shapes: a link dropped or pasted onto one links the selected
// shapes' own parameters, undoably, and a link dragged or copied from one is a link to the selected shape's own
// parameter. The project keeps them all.
TEST(RotoPanel, LinksMadeOnAndFromAShapeParameterAreTheSelectedShapesOwn) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const GuiAppInstancePtr instance = app.firstInstance();
        const NodePtr levels = makeLevels(app, "levels.createDoubleParam('gain', 'Gain').set(0.75)\n");
        ASSERT_TRUE(levels);
        const KnobIPtr gain = levels->getKnobByName("gain");
        const auto levelsGui = std::dynamic_pointer_cast<NodeGui>(levels->getNodeGui());
        ASSERT_TRUE(levelsGui);
        levelsGui->setVisibleSettingsPanel(true);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        a->getOpacityKnob()->setValue(0.5, ViewSpec::all(), 0);
        b->getOpacityKnob()->setValue(0.25, ViewSpec::all(), 0);
        const KnobIPtr opacity = r.node->getKnobByName("opacity");
        const auto opacityGui = std::dynamic_pointer_cast<KnobGui>(opacity->getKnobGuiPointer());
        ASSERT_TRUE(opacityGui);
        const auto masterOf = [](const KnobIPtr& knob) { return knob->getMaster(0).second; };

        // Dropped onto the panel's opacity with both shapes selected: both follow the gain, for one step.
        r.selectRows({a, b});
        instance->setKnobDnDData(nullptr, gain, -1);
        const int steps = r.stack()->index();
        dropLinkOnto(fieldOf(r, "opacity"));
        ASSERT_EQ(r.stack()->index(), steps + 1);
        EXPECT_EQ(masterOf(a->getOpacityKnob()), gain);
        EXPECT_EQ(masterOf(b->getOpacityKnob()), gain);
        EXPECT_FALSE(opacity->isSlave(0)) << "the panel's own parameter, which is not saved, takes no link";
        const auto [undone, redone] = r.undoAndRedoWith({}, [&] {
            return std::make_pair(a->getOpacityKnob()->isSlave(0) || b->getOpacityKnob()->isSlave(0),
                                  masterOf(a->getOpacityKnob()) == gain && masterOf(b->getOpacityKnob()) == gain);
        });
        EXPECT_FALSE(undone.first) << "undo unlinks the shapes it linked, whatever is selected";
        EXPECT_TRUE(redone.second);
        // The parameter's menu unlinks the selected shapes, and names what they follow.
        const auto unlinkEntry = [&]() -> QAction* {
            QMenu menu;
            opacityGui->createAnimationMenu(&menu, 0);
            for (QAction* action : menu.actions()) {
                if (action->text().startsWith("Unlink")) {
                    action->setParent(nullptr);
                    return action;
                }
            }
            return nullptr;
        };
        r.selectRows({a, b});
        EXPECT_FALSE(opacity->isEnabled(0)) << "the linked shapes' value is read-only in the panel";
        std::unique_ptr<QAction> unlink(unlinkEntry());
        ASSERT_TRUE(unlink);
        EXPECT_EQ(unlink->text(), "Unlink from Group1.gain");
        unlink->trigger();
        EXPECT_FALSE(a->getOpacityKnob()->isSlave(0) || b->getOpacityKnob()->isSlave(0));
        EXPECT_TRUE(opacity->isEnabled(0));
        EXPECT_FALSE(unlinkEntry()) << "nothing left to unlink";
        r.stack()->undo();
        EXPECT_EQ(a->getOpacityKnob()->getValue(0), 0.5) << "each shape gets its own value back";
        EXPECT_EQ(b->getOpacityKnob()->getValue(0), 0.25);

        // Copied from the panel's opacity while A alone is selected, the link is A's: pasted with B selected, B
        // follows A.
        r.selectRows({a});
        opacityGui->copyLinkToClipboard(-1);
        r.selectRows({b});
        opacityGui->pasteClipBoard(-1);
        EXPECT_EQ(masterOf(b->getOpacityKnob()), a->getOpacityKnob());
        EXPECT_FALSE(a->getOpacityKnob()->isSlave(0));
        std::unique_ptr<QAction> unlinkFromA(unlinkEntry());
        ASSERT_TRUE(unlinkFromA);
        EXPECT_EQ(unlinkFromA->text().toStdString(), "Unlink from " + r.node->getScriptName() + ".A.opacity");

        // Dragged from the panel's opacity with A selected onto the gain: the gain follows A.
        r.selectRows({a});
        instance->setKnobDnDData(nullptr, opacity, -1);
        const auto gainGui = std::dynamic_pointer_cast<KnobGuiValue>(gain->getKnobGuiPointer());
        ASSERT_TRUE(gainGui);
        SpinBox* gainField = nullptr;
        gainGui->getSpinBox(0, &gainField);
        ASSERT_TRUE(gainField);
        dropLinkOnto(gainField);
        EXPECT_EQ(masterOf(gain), a->getOpacityKnob());

        const ProjectPtr project = instance->getProject();
        QTemporaryDir folder;
        ASSERT_TRUE(project->saveProject(folder.path() + '/', "links.oxp"));
        ASSERT_TRUE(instance->resetProject());
        ASSERT_TRUE(project->loadProject(folder.path() + '/', "links.oxp"));
        const NodePtr loadedRoto = instance->getNodeByFullySpecifiedName(r.node->getScriptName());
        const NodePtr loadedLevels = instance->getNodeByFullySpecifiedName("Group1");
        ASSERT_TRUE(loadedRoto && loadedLevels);
        const auto shape = [&](const char* name) {
            return std::dynamic_pointer_cast<Bezier>(loadedRoto->getRotoContext()->getItemByName(name));
        };
        ASSERT_TRUE(shape("A") && shape("B"));
        EXPECT_EQ(masterOf(shape("B")->getOpacityKnob()), shape("A")->getOpacityKnob());
        EXPECT_EQ(masterOf(loadedLevels->getKnobByName("gain")), shape("A")->getOpacityKnob());
    });
    EXPECT_EQ(status, 0);
}

// An expression dragged from a shape parameter, onto a field or into the expression editor, reads the selected
// shape's own parameter, whatever is selected later.
TEST(RotoPanel, AnExpressionDraggedFromAShapeParameterReadsTheSelectedShapesOwn) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const NodePtr levels = makeLevels(app, "levels.createDoubleParam('gain', 'Gain').set(1)\n");
        ASSERT_TRUE(levels);
        const auto gain = std::dynamic_pointer_cast<KnobDouble>(levels->getKnobByName("gain"));
        const auto levelsGui = std::dynamic_pointer_cast<NodeGui>(levels->getNodeGui());
        ASSERT_TRUE(gain && levelsGui);
        levelsGui->setVisibleSettingsPanel(true);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        a->getOpacityKnob()->setValue(0.5, ViewSpec::all(), 0);
        b->getOpacityKnob()->setValue(0.25, ViewSpec::all(), 0);
        const auto gainGui = std::dynamic_pointer_cast<KnobGuiValue>(gain->getKnobGuiPointer());
        ASSERT_TRUE(gainGui);
        SpinBox* gainField = nullptr;
        gainGui->getSpinBox(0, &gainField);
        ASSERT_TRUE(gainField);

        r.selectRows({a});
        app.firstInstance()->setKnobDnDData(nullptr, r.node->getKnobByName("opacity"), -1);
        dropLinkOnto(gainField, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(gain->getExpression(0), "app1." + r.node->getScriptName() +
                                              ".getRotoContext().getItemByName(\"A\").getParam(\"opacity\")"
                                              ".getValue() * curve(frame,0)");
        r.selectRows({b});
        EXPECT_DOUBLE_EQ(gain->getValue(0), 0.5) << "reads A, not the selection";
        a->getOpacityKnob()->setValue(0.125, ViewSpec::all(), 0);
        EXPECT_DOUBLE_EQ(gain->getValue(0), 0.125);

        // Dropped into the expression editor, with A selected again.
        r.selectRows({a});
        EditExpressionDialog dialog(app.firstInstance()->getGui(), 0, gainGui, nullptr);
        dialog.create(QString(), true);
        auto* input = dialog.findChild<InputScriptTextEdit*>();
        ASSERT_TRUE(input);
        app.firstInstance()->setKnobDnDData(nullptr, r.node->getKnobByName("opacity"), -1);
        QMimeData data;
        data.setData("KnobLink", QByteArray());
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(input->viewport(), &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(input->viewport(), &drop);
        bool multiLine = false;
        const QString text = dialog.getExpression(&multiLine).trimmed();
        EXPECT_EQ(text.toStdString(),
                  r.node->getScriptName() + ".getRotoContext().getItemByName(\"A\").getParam(\"opacity\").get()");
        r.selectRows({b});
        dialog.compileAndSetResult(text);
        EXPECT_EQ(dialog.getResultText().toStdString(), "0.125") << "reads A, not the selection";
    });
    EXPECT_EQ(status, 0);
}

// A link drag starts from a shape parameter in a dimension that the selected shape's own parameter takes from a
// link, as it starts from any linked dimension, though the field there is read-only; not from one that shows no shape.
TEST(RotoPanel, ALinkDragStartsFromAShapeParameterWhoseShapeIsLinked) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const NodePtr levels = makeLevels(app, "levels.createDoubleParam('gain', 'Gain').set(0.75)\n");
        ASSERT_TRUE(levels);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        ASSERT_TRUE(a->getOpacityKnob()->slaveTo(0, levels->getKnobByName("gain"), 0));
        const KnobIPtr opacity = r.node->getKnobByName("opacity");
        const auto opacityGui = std::dynamic_pointer_cast<KnobGui>(opacity->getKnobGuiPointer());
        ASSERT_TRUE(opacityGui);
        QWidget host;
        const auto dnd = KnobWidgetDnD::create(opacityGui, 0, &host);
        const auto arms = [&] {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                              Qt::ControlModifier);
            const bool armed = dnd->mousePress(&press);
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                                Qt::ControlModifier);
            dnd->mouseRelease(&release);
            return armed;
        };
        r.selectRows({a});
        ASSERT_FALSE(opacity->isEnabled(0));
        EXPECT_TRUE(arms());
        r.selectRows({});
        EXPECT_FALSE(arms());
    });
    EXPECT_EQ(status, 0);
}

/// A roto node inside a group node, with its panel open and two shapes, and the widget of its opacity.
struct RotoInGroup {
    NodePtr group, roto;
    RotoContextPtr context;
    BezierPtr a, b;
    KnobIPtr opacity;
    KnobGuiPtr opacityGui;
};

RotoInGroup makeRotoInGroup(GuiApp& app) {
    RotoInGroup made;
    const GuiAppInstancePtr instance = app.firstInstance();
    made.group = makeLevels(app, "");
    if (!made.group) return {};
    CreateNodeArgs args(kPluginIdRoto, std::dynamic_pointer_cast<NodeCollection>(made.group->getEffectInstance()));
    made.roto = instance->createNode(args);
    made.context = made.roto ? made.roto->getRotoContext() : nullptr;
    const auto rotoGui = made.roto ? std::dynamic_pointer_cast<NodeGui>(made.roto->getNodeGui()) : nullptr;
    if (!made.context || !rotoGui) return {};
    rotoGui->setVisibleSettingsPanel(true);
    made.a = made.context->makeSquare(0, 0, 50, 0);
    made.b = made.context->makeSquare(100, 0, 50, 0);
    made.opacity = made.roto->getKnobByName("opacity");
    made.opacityGui = std::dynamic_pointer_cast<KnobGui>(made.opacity->getKnobGuiPointer());
    return made.opacityGui ? made : RotoInGroup{};
}

/// The project saved, closed and opened again: the group and the roto node of `made` as they come back, and the
/// shape of `shapeName`.
std::tuple<NodePtr, NodePtr, BezierPtr> reopened(GuiApp& app, const RotoInGroup& made, const std::string& shapeName) {
    const GuiAppInstancePtr instance = app.firstInstance();
    const ProjectPtr project = instance->getProject();
    QTemporaryDir folder;
    if (!project->saveProject(folder.path() + '/', "group.oxp") || !instance->resetProject() ||
        !project->loadProject(folder.path() + '/', "group.oxp"))
        return {};
    const std::string groupName = made.group->getScriptName();
    const NodePtr group = instance->getNodeByFullySpecifiedName(groupName);
    const NodePtr roto = instance->getNodeByFullySpecifiedName(groupName + "." + made.roto->getScriptName());
    const auto shape = roto ? std::dynamic_pointer_cast<Bezier>(roto->getRotoContext()->getItemByName(shapeName))
                            : nullptr;
    return {group, roto, shape};
}

// An alias made on the group from a shape parameter of a roto node inside it is one of the selected shapes' own
// parameters, which the project keeps, and none while no shape is selected.
TEST(RotoPanel, AnAliasOnTheGroupOfAShapeParameterIsTheSelectedShapesOwn) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const RotoInGroup r = makeRotoInGroup(app);
        ASSERT_TRUE(r.roto);
        const std::string name = r.roto->getScriptName() + "opacity";

        r.context->clearSelection(kOther);
        r.opacityGui->onCreateAliasOnGroupActionTriggered();
        EXPECT_FALSE(r.group->getKnobByName(name)) << "no shape to make the alias of";

        r.context->select(std::list<RotoItemPtr>{r.a, r.b}, kOther);
        r.opacityGui->onCreateAliasOnGroupActionTriggered();
        const KnobIPtr alias = r.group->getKnobByName(name);
        ASSERT_TRUE(alias);
        EXPECT_EQ(r.a->getOpacityKnob()->getAliasMaster(), alias);
        EXPECT_EQ(r.b->getOpacityKnob()->getAliasMaster(), alias);
        EXPECT_EQ(r.opacity->getAliasMaster(), nullptr);

        const auto [loadedGroup, loadedRoto, loadedA] = reopened(app, r, r.a->getScriptName());
        ASSERT_TRUE(loadedGroup && loadedA);
        EXPECT_EQ(loadedA->getOpacityKnob()->getAliasMaster(), loadedGroup->getKnobByName(name));
    });
    EXPECT_EQ(status, 0);
}

// A parameter the group takes from a roto node's shape parameter without an alias (the user parameters dialog's
// pick) is read by the selected shapes' own parameters through an expression, which the project keeps.
TEST(RotoPanel, AGroupParameterTakenFromAShapeParameterIsReadByTheSelectedShapes) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const RotoInGroup r = makeRotoInGroup(app);
        ASSERT_TRUE(r.roto);
        const BezierPtr c = r.context->makeSquare(200, 0, 50, 0);
        const std::string name = r.roto->getScriptName() + "opacity";
        EffectInstance* const group = r.group->getEffectInstance().get();

        r.context->clearSelection(kOther);
        EXPECT_FALSE(r.opacityGui->createDuplicateOnNode(group, false, KnobPagePtr(), KnobGroupPtr(), -1));
        EXPECT_FALSE(r.group->getKnobByName(name)) << "no shape to read it";
        r.context->select(std::list<RotoItemPtr>{r.a, r.b}, kOther);
        const KnobIPtr made = r.opacityGui->createDuplicateOnNode(group, false, KnobPagePtr(), KnobGroupPtr(), -1);
        ASSERT_TRUE(made);
        EXPECT_FALSE(r.a->getOpacityKnob()->getExpression(0).empty());
        EXPECT_FALSE(r.b->getOpacityKnob()->getExpression(0).empty());
        EXPECT_TRUE(c->getOpacityKnob()->getExpression(0).empty()) << "a shape not selected reads nothing";
        r.context->clearSelection(kOther);
        std::dynamic_pointer_cast<KnobDouble>(made)->setValue(0.125, ViewSpec::all(), 0);
        EXPECT_DOUBLE_EQ(r.a->getOpacityKnob()->getValue(0), 0.125);
        EXPECT_DOUBLE_EQ(r.b->getOpacityKnob()->getValue(0), 0.125);

        const auto [loadedGroup, loadedRoto, loadedB] = reopened(app, r, r.b->getScriptName());
        ASSERT_TRUE(loadedGroup && loadedB);
        std::dynamic_pointer_cast<KnobDouble>(loadedGroup->getKnobByName(name))->setValue(0.375, ViewSpec::all(), 0);
        EXPECT_DOUBLE_EQ(loadedB->getOpacityKnob()->getValue(0), 0.375);
    });
    EXPECT_EQ(status, 0);
}

// A key set or removed from the menu of a shape parameter is one step for the shapes that were selected: undone and
// redone with others selected, it takes the key off and puts it back on those shapes, and leaves the others alone.
TEST(RotoPanel, KeysSetAndRemovedFromAShapeParametersMenuAreUndoneOnTheShapesTheyWereMadeFor) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        SpinBox* box = fieldOf(r, "opacity");
        ASSERT_TRUE(box);
        const auto choose = [&](const QString& text) { return chooseFromMenu(box, text); };
        const auto keys = [&] {
            return std::make_pair(a->getOpacityKnob()->getKeyFramesCount(ViewSpec(0), 0),
                                  b->getOpacityKnob()->getKeyFramesCount(ViewSpec(0), 0));
        };
        using Pair = std::pair<int, int>;
        app.firstInstance()->getTimeLine()->seekFrame(3, false, nullptr, eTimelineChangeReasonOtherSeek);
        r.selectRows({a});
        ASSERT_TRUE(choose("Set Key"));
        ASSERT_EQ(keys(), Pair(1, 0));
        const auto [setUndone, setRedone] = r.undoAndRedoWith({b}, keys);
        EXPECT_EQ(setUndone, Pair(0, 0)) << "the key comes off the shape it was set on";
        EXPECT_EQ(setRedone, Pair(1, 0)) << "and goes back on it, not on the shape selected now";

        r.selectRows({a});
        ASSERT_TRUE(choose("Remove animation"));
        ASSERT_EQ(keys(), Pair(0, 0));
        const auto [removalUndone, removalRedone] = r.undoAndRedoWith({b}, keys);
        EXPECT_EQ(removalUndone, Pair(1, 0));
        EXPECT_EQ(removalRedone, Pair(0, 0));
    });
    EXPECT_EQ(status, 0);
}

// With two shapes selected, each with keys of its own, a key step of a shape parameter's menu or of the panel's
// reaches each shape's own keys: no shape takes the keys of the other, neither at the step nor at its undo and redo,
// made with other shapes selected. An interpolation change, which is no step, reaches both shapes too.
TEST(RotoPanel, KeyEditsOfAShapeParameterForTwoShapesKeepEachShapesOwnKeys) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        const KnobIPtr opacity = r.node->getKnobByName("opacity");
        SpinBox* box = fieldOf(r, "opacity");
        ASSERT_TRUE(box);
        const auto choose = [&](const QString& text) { return chooseFromMenu(box, text); };
        using Key = std::tuple<double, double, int>;  ///< time, value, interpolation
        using Keys = std::vector<Key>;
        const auto keys = [&](const BezierPtr& shape) {
            Keys found;
            for (const KeyFrame& key : shape->getOpacityKnob()->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe())
                found.emplace_back(key.getTime(), key.getValue(), key.getInterpolation());
            return found;
        };
        const int smooth = eKeyframeTypeSmooth;
        const Keys ofA = {{3, 0.5, smooth}, {7, 0.6, smooth}};
        const Keys ofB = {{5, 0.2, smooth}, {7, 0.9, smooth}};
        const auto giveKeys = [&] {
            r.context->clearSelection(kOther);
            for (const auto& [shape, own] : {std::make_pair(a, ofA), std::make_pair(b, ofB)}) {
                shape->getOpacityKnob()->removeAnimation(ViewSpec::all(), 0);
                for (const auto& [time, value, interpolation] : own)
                    shape->getOpacityKnob()->setValueAtTime(time, value, ViewSpec::all(), 0);
            }
        };
        const auto constant = [](Keys own) {
            for (Key& key : own) std::get<2>(key) = eKeyframeTypeConstant;
            return own;
        };
        const auto onPanel = [&](void (DockablePanel::*action)()) {
            return [&r, action] {
                (r.settings()->*action)();
                return true;
            };
        };
        const struct {
            const char* what;
            std::function<bool()> run;
            int frame;
            Keys a, b;  ///< after the step; a key set at frame 9 is added below with the value that the panel showed
            bool step;
        } cases[] = {
            {"Set Key", [&] { return choose("Set Key"); }, 9, ofA, ofB, true},
            {"Set key on all parameters", onPanel(&DockablePanel::setKeyOnAllParameters), 9, ofA, ofB, true},
            {"Remove Key", [&] { return choose("Remove Key"); }, 7, {ofA[0]}, {ofB[0]}, true},
            {"Remove animation", [&] { return choose("Remove animation"); }, 7, {}, {}, true},
            {"Remove animation on all parameters", onPanel(&DockablePanel::removeAnimationOnAllParameters), 7, {}, {},
             true},
            {"Constant", [&] { return choose("Constant"); }, 7, constant(ofA), constant(ofB), false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            giveKeys();
            app.firstInstance()->getTimeLine()->seekFrame(c.frame, false, nullptr, eTimelineChangeReasonOtherSeek);
            r.selectRows({a, b});
            Keys doneA = c.a, doneB = c.b;
            if (c.frame == 9) {
                const double shown = std::dynamic_pointer_cast<KnobDouble>(opacity)->getValue(0);
                doneA.push_back({9, shown, smooth});
                doneB.push_back({9, shown, smooth});
            }
            const int index = r.stack()->index();
            ASSERT_TRUE(c.run());
            EXPECT_EQ(keys(a), doneA);
            EXPECT_EQ(keys(b), doneB);
            if (!c.step) {
                EXPECT_EQ(r.stack()->index(), index);
                continue;
            }
            ASSERT_EQ(r.stack()->index(), index + 1);
            r.selectRows({b});
            r.stack()->undo();
            EXPECT_EQ(keys(a), ofA);
            EXPECT_EQ(keys(b), ofB);
            r.selectRows({a});
            r.stack()->redo();
            EXPECT_EQ(keys(a), doneA);
            EXPECT_EQ(keys(b), doneB);
            r.stack()->undo();
            EXPECT_EQ(keys(a), ofA);
            EXPECT_EQ(keys(b), ofB);
        }
    });
    EXPECT_EQ(status, 0);
}

// The curve editor lists the shapes that were on when the node's panel opened: a key step of a shape parameter, or
// of the panel, for selected shapes that it does not list still reaches each shape's own keys, and undo gives each
// its own back.
TEST(RotoPanel, KeyStepsForShapesThatTheCurveEditorDoesNotListKeepEachShapesOwnKeys) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        const KnobIPtr opacity = r.node->getKnobByName("opacity");
        SpinBox* box = fieldOf(r, "opacity");
        ASSERT_TRUE(box);
        using Keys = OpacityKeys;
        const auto keys = opacityKeys;
        const Keys ofA = {{3, 0.5}, {7, 0.6}};
        const Keys ofB = {{5, 0.2}, {7, 0.9}};
        const auto giveKeys = [&] {
            r.context->clearSelection(kOther);
            for (const auto& [shape, own] : {std::make_pair(a, ofA), std::make_pair(b, ofB)}) {
                shape->getOpacityKnob()->removeAnimation(ViewSpec::all(), 0);
                for (const auto& [time, value] : own)
                    shape->getOpacityKnob()->setValueAtTime(time, value, ViewSpec::all(), 0);
            }
        };
        // Opened again with both shapes off, the panel has the curve editor list neither.
        a->setGloballyActivated(false, false);
        b->setGloballyActivated(false, false);
        r.settings()->setClosed(true);
        r.settings()->setClosed(false);
        app.firstInstance()->getTimeLine()->seekFrame(9, false, nullptr, eTimelineChangeReasonOtherSeek);

        const auto fromMenu = [&](const char* text) {
            return [&, text] { return chooseFromMenu(box, text); };
        };
        const struct {
            const char* what;
            std::function<bool()> run;
            bool keyed;  ///< a key at frame 9 with the value that the panel showed; else no key left
        } cases[] = {
            {"Set Key", fromMenu("Set Key"), true},
            {"Set key on all parameters", [&] { r.settings()->setKeyOnAllParameters(); return true; }, true},
            {"Remove animation", fromMenu("Remove animation"), false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            giveKeys();
            r.selectRows({a, b});
            const double shown = std::dynamic_pointer_cast<KnobDouble>(opacity)->getValue(0);
            Keys doneA, doneB;
            if (c.keyed) {
                doneA = ofA;
                doneB = ofB;
                doneA.emplace_back(9, shown);
                doneB.emplace_back(9, shown);
            }
            const int index = r.stack()->index();
            ASSERT_TRUE(c.run());
            ASSERT_EQ(r.stack()->index(), index + 1);
            EXPECT_EQ(keys(a), doneA);
            EXPECT_EQ(keys(b), doneB);
            r.selectRows({b});
            r.stack()->undo();
            EXPECT_EQ(keys(a), ofA);
            EXPECT_EQ(keys(b), ofB);
            r.selectRows({a});
            r.stack()->redo();
            EXPECT_EQ(keys(a), doneA);
            EXPECT_EQ(keys(b), doneB);
            r.stack()->undo();
        }
    });
    EXPECT_EQ(status, 0);
}

// With a keyed shape and one without keys selected together, whichever the panel shows: a move of the time gives
// neither the other's keys, a value typed for both neither, and its undo gives the shape without keys its one value
// back.
TEST(RotoPanel, ATimeMoveAndAnUndoOfAValueTypedForTwoShapesLeaveTheUnkeyedShapeWithoutKeys) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        SpinBox* box = fieldOf(r, "opacity");
        ASSERT_TRUE(box);
        using Keys = OpacityKeys;
        const auto keys = opacityKeys;
        // A shape edited while a viewer's render reads it takes the edit once the render lets it go: each step
        // waits until the viewers are quiet.
        const auto settle = [&] { settleViewers(app); };
        const auto seek = [&](int frame) {
            app.firstInstance()->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
            settle();
        };
        const Keys ofKeyed = {{5, 0.2}, {10, 0.9}};
        for (const bool keyedFirst : {false, true}) {
            SCOPED_TRACE(keyedFirst ? "the keyed shape selected first" : "the keyed shape selected last");
            const BezierPtr plain = r.shape(r.base(), keyedFirst ? "Plain2" : "Plain1", 0);
            const BezierPtr keyed = r.shape(r.base(), keyedFirst ? "Keyed2" : "Keyed1", 100);
            for (const auto& [time, value] : ofKeyed)
                keyed->getOpacityKnob()->setValueAtTime(time, value, ViewSpec::all(), 0);
            seek(1);
            r.selectPlainAndKeyed(plain, keyed, keyedFirst);
            seek(7);
            EXPECT_EQ(keys(plain), Keys{});
            EXPECT_EQ(plain->getOpacityKnob()->getValue(0), 1.);
            EXPECT_EQ(keys(keyed), ofKeyed);

            seek(10);
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, "0.4");
            QTest::keyClick(box, Qt::Key_Return);
            settle();
            // Each shape takes the value as its own parameter would: the keyed one a key at the frame, the other
            // the value, and neither the other's keys; so again when the edit is redone.
            const Keys typedKeys = {{5, 0.2}, {10, 0.4}};
            const auto expectTyped = [&] {
                EXPECT_EQ(keys(plain), Keys{});
                EXPECT_EQ(plain->getOpacityKnob()->getValue(0), 0.4);
                EXPECT_EQ(keys(keyed), typedKeys);
            };
            expectTyped();
            const auto expectUndone = [&] {
                EXPECT_EQ(keys(plain), Keys{});
                EXPECT_EQ(plain->getOpacityKnob()->getValue(0), 1.);
                EXPECT_EQ(keys(keyed), ofKeyed);
            };
            r.selectRows({keyed});
            r.stack()->undo();
            settle();
            expectUndone();
            r.selectRows({plain});
            r.stack()->redo();
            settle();
            expectTyped();
            r.stack()->undo();
            settle();
            expectUndone();
            r.context->removeItem(plain, kOther);
            r.context->removeItem(keyed, kOther);
        }
    });
    EXPECT_EQ(status, 0);
}

// The same for a paste, an expression or a reset made for both: its undo gives the shape without keys none of the
// keys of the one the panel shows, and its redo gives each shape again what the edit gave it.
TEST(RotoPanel, AnUndoOfAPasteAnExpressionOrAResetForTwoShapesLeavesTheUnkeyedShapeWithoutKeys) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const KnobIPtr opacity = r.node->getKnobByName("opacity");
        const auto gui = std::dynamic_pointer_cast<KnobGui>(opacity->getKnobGuiPointer());
        ASSERT_TRUE(gui);
        using Keys = OpacityKeys;
        const auto keys = opacityKeys;
        const BezierPtr source = r.shape(r.base(), "Source", 200);
        source->getOpacityKnob()->setValue(0.4, ViewSpec::all(), 0);
        const std::vector<std::pair<const char*, std::function<void()>>> edits = {
            {"paste",
             [&] {
                 gui->pushUndoCommand(
                     new PasteUndoCommand(gui, eKnobClipBoardTypeValue, 0, 0, source->getOpacityKnob()));
             }},
            {"expression", [&] { gui->pushUndoCommand(new SetExpressionCommand(opacity, false, 0, "0.4")); }},
            {"reset", [&] { gui->resetDefault(-1); }},
        };
        const Keys ofKeyed = {{5, 0.2}, {10, 0.9}};
        for (const auto& [name, edit] : edits) {
            for (const bool keyedFirst : {false, true}) {
                SCOPED_TRACE(std::string(name) + (keyedFirst ? ", the keyed shape first" : ", the keyed shape last"));
                const BezierPtr plain = r.shape(r.base(), keyedFirst ? "Plain2" : "Plain1", 0);
                const BezierPtr keyed = r.shape(r.base(), keyedFirst ? "Keyed2" : "Keyed1", 100);
                for (const auto& [time, value] : ofKeyed)
                    keyed->getOpacityKnob()->setValueAtTime(time, value, ViewSpec::all(), 0);
                r.selectPlainAndKeyed(plain, keyed, keyedFirst);
                // On a frame that holds a key of the keyed shape, which the paste gives another value.
                app.firstInstance()->getTimeLine()->seekFrame(10, false, nullptr, eTimelineChangeReasonOtherSeek);
                const int steps = r.stack()->index();
                edit();
                ASSERT_EQ(r.stack()->index(), steps + 1);
                const std::pair<Keys, Keys> made(keys(plain), keys(keyed));
                const std::pair<double, double> madeValues(plain->getOpacityKnob()->getValue(0),
                                                           keyed->getOpacityKnob()->getValue(0));
                // An expression goes over each shape's own keys, which stay for the day it is cleared; a pasted value
                // keys the keyed shape at the frame and is the other's value, as a typed one.
                if (std::string(name) == "expression") {
                    EXPECT_EQ(made, std::make_pair(Keys{}, ofKeyed));
                    EXPECT_TRUE(plain->getOpacityKnob()->hasExpression(0));
                    EXPECT_TRUE(keyed->getOpacityKnob()->hasExpression(0));
                    EXPECT_EQ(madeValues, std::make_pair(0.4, 0.4));
                } else if (std::string(name) == "paste") {
                    EXPECT_EQ(made, std::make_pair(Keys{}, Keys{{5, 0.2}, {10, 0.4}}));
                    EXPECT_EQ(plain->getOpacityKnob()->getValue(0), 0.4);
                }
                r.selectRows({keyed});
                r.stack()->undo();
                EXPECT_EQ(keys(plain), Keys{});
                EXPECT_EQ(plain->getOpacityKnob()->getValue(0), 1.);
                EXPECT_FALSE(plain->getOpacityKnob()->hasExpression(0));
                EXPECT_EQ(keys(keyed), ofKeyed);
                EXPECT_FALSE(keyed->getOpacityKnob()->hasExpression(0));
                // Redone, each shape holds again what the edit gave it.
                r.stack()->redo();
                EXPECT_EQ(std::make_pair(keys(plain), keys(keyed)), made);
                EXPECT_EQ(std::make_pair(plain->getOpacityKnob()->getValue(0), keyed->getOpacityKnob()->getValue(0)),
                          madeValues);
                r.stack()->undo();
                r.context->removeItem(plain, kOther);
                r.context->removeItem(keyed, kOther);
            }
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, EachEditInTheTreesColumnsIsOneStepThatUndoGivesBack) {
    GuiApp program;
    acceptColourDialogsWith(program, QColor(10, 200, 30));
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const BezierPtr a = r.shape(layer, "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        b->setLocked(true, false, kOther);
        const double now = r.context->getTimelineCurrentTime();
        // What the items hold and their rows show.
        const auto state = [&] {
            std::ostringstream out;
            for (const RotoItemPtr& item : std::list<RotoItemPtr>{layer, a, b}) {
                out << item->getScriptName() << " " << item->getLabel() << " "
                    << r.row(item)->text(kColumnLabel).toStdString() << " " << item->isGloballyActivated()
                    << item->getLocked();
                if (const auto drawable = std::dynamic_pointer_cast<RotoDrawableItem>(item)) {
                    double overlay[4] = {0, 0, 0, 0}, color[3] = {0, 0, 0};
                    drawable->getOverlayColor(overlay);
                    drawable->getColor(now, color);
                    for (double v : overlay) out << " " << v;
                    for (double v : color) out << " " << v;
                    out << " " << drawable->getCompositingOperator();
                    auto* combo = qobject_cast<ComboBox*>(r.tree()->itemWidget(r.row(item), kColumnOperator));
                    out << " " << (combo ? combo->activeIndex() : -1);
                }
                out << "\n";
            }
            return out.str();
        };
        const auto clickColumn = [&](const RotoItemPtr& item, int column) {
            QTest::mouseClick(r.tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                              cellCentre(r.tree(), r.row(item), column));
        };
        const struct {
            const char* what;
            std::function<void()> edit;
        } edits[] = {
            {"visibility", [&] { r.selectRows({layer, b}); clickColumn(b, kColumnVisible); }},
            {"lock", [&] { r.selectRows({layer, b}); clickColumn(layer, kColumnLocked); }},
            {"label",
             [&] {
                 r.selectRows({a});
                 r.tree()->setCurrentItem(r.row(a));
                 ASSERT_TRUE(typeInLabelEditor(app, r, r.row(a), "Matte"));
             }},
            {"overlay colour", [&] { r.selectRows({a, b}); r.panel->onItemDoubleClicked(r.row(a), kColumnOverlayColor); }},
            {"colour", [&] { r.selectRows({a, b}); r.panel->onItemDoubleClicked(r.row(a), kColumnColor); }},
            {"operator",
             [&] {
                 auto* combo = qobject_cast<ComboBox*>(r.tree()->itemWidget(r.row(a), kColumnOperator));
                 ASSERT_TRUE(combo);
                 combo->setCurrentIndex(combo->activeIndex() == 3 ? 4 : 3);
             }},
        };
        for (const auto& edit : edits) {
            const std::string before = state();
            const int steps = r.stack()->index();
            edit.edit();
            const std::string after = state();
            EXPECT_NE(after, before) << edit.what;
            EXPECT_EQ(r.stack()->count(), steps + 1) << edit.what;
            r.stack()->undo();
            EXPECT_EQ(state(), before) << edit.what;
            r.stack()->redo();
            EXPECT_EQ(state(), after) << edit.what;
        }
    });
    EXPECT_EQ(status, 0);
}

// Undone and redone, a lock clicked on a layer shows on every row below it, those of items put into the layer after
// the click included.
TEST(RotoPanel, UndoingALayersLockShowsTheItemsPutIntoItSinceUnlocked) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const auto lockIcon = [&](const RotoItemPtr& item) { return r.row(item)->icon(kColumnLocked).cacheKey(); };
        const qint64 unlocked = lockIcon(layer);
        r.selectRows({layer});
        r.panel->onItemClicked(r.row(layer), kColumnLocked);
        ASSERT_TRUE(layer->getLocked());
        const qint64 locked = lockIcon(layer);
        ASSERT_NE(locked, unlocked);
        const BezierPtr later = r.shape(layer, "Later", 0);
        ASSERT_EQ(lockIcon(later), locked);
        r.stack()->undo();
        EXPECT_FALSE(later->isLockedRecursive());
        EXPECT_EQ(lockIcon(later), unlocked);
        r.stack()->redo();
        EXPECT_TRUE(later->isLockedRecursive());
        EXPECT_EQ(lockIcon(later), locked);
    });
    EXPECT_EQ(status, 0);
}

// A shape unlocked becomes selected, unless it is no longer in the tree: a script removed it meanwhile, and undoing
// its lock must not pick it, nor show its keys in the keyframe bar.
TEST(RotoPanel, UndoingALockSelectsNoShapeThatAScriptRemovedMeanwhile) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr shape = r.shape(r.base(), "S", 0);
        r.selectRows({shape});
        r.panel->onItemClicked(r.row(shape), kColumnLocked);
        ASSERT_TRUE(shape->getLocked());
        r.context->removeItem(shape, kOther);
        ASSERT_TRUE(r.context->getSelectedItems().empty());
        r.stack()->undo();
        EXPECT_FALSE(shape->getLocked());
        EXPECT_TRUE(r.context->getSelectedItems().empty());
        EXPECT_FALSE(r.panel->getKeyframeBarWidget(1)->isEnabled());
        // A shape of the tree that is unlocked is picked as before.
        const BezierPtr other = r.shape(r.base(), "T", 100);
        r.selectRows({other});
        r.panel->onItemClicked(r.row(other), kColumnLocked);
        r.context->clearSelection(kOther);
        r.stack()->undo();
        EXPECT_EQ(r.context->getSelectedItems(), std::list<RotoItemPtr>{other});
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, CancelInAColourDialogGivesEverySelectedItemItsOwnColourBack) {
    GuiApp program;
    // Live edits in the dialog reach every selected item; then the user cancels.
    std::function<void()> beforeEdits;
    std::function<void(QColorDialog*)> whileOpen;
    program.whenModal = [&](QWidget* widget) {
        auto* dialog = qobject_cast<QColorDialog*>(widget);
        if (!dialog) return;
        if (beforeEdits) beforeEdits();
        dialog->setCurrentColor(Qt::magenta);
        if (whileOpen) whileOpen(dialog);
        dialog->reject();
    };
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        // Colours keyed at another frame than the current one: Cancel must not leave a key behind either.
        a->setColor(5, 1, 0, 0);
        b->setColor(5, 0, 0, 1);
        const double overlayA[4] = {1, 1, 0, 1}, overlayB[4] = {0, 1, 1, 0.5};
        a->setOverlayColor(overlayA);
        b->setOverlayColor(overlayB);
        r.selectRows({a, b});

        const double now = r.context->getTimelineCurrentTime();
        const auto colorOf = [&](const BezierPtr& shape) {
            std::vector<double> rgb(3);
            shape->getColor(now, rgb.data());
            return rgb;
        };
        const auto overlayOf = [](const BezierPtr& shape) {
            std::vector<double> rgba(4);
            shape->getOverlayColor(rgba.data());
            return rgba;
        };
        const std::vector<double> magenta = {1, 0, 1};
        bool live = false;
        whileOpen = [&](QColorDialog*) {
            live = colorOf(b) == magenta && colorOf(a) == magenta;
        };
        r.panel->onItemDoubleClicked(r.row(a), kColumnColor);
        EXPECT_TRUE(live);
        whileOpen = [&](QColorDialog*) { live = overlayOf(b) == std::vector<double>{1, 0, 1, 1}; };
        r.panel->onItemDoubleClicked(r.row(a), kColumnOverlayColor);
        EXPECT_TRUE(live);

        EXPECT_EQ(colorOf(a), (std::vector<double>{1, 0, 0}));
        EXPECT_EQ(colorOf(b), (std::vector<double>{0, 0, 1}));
        EXPECT_EQ(overlayOf(a), std::vector<double>(overlayA, overlayA + 4));
        EXPECT_EQ(overlayOf(b), std::vector<double>(overlayB, overlayB + 4));
        for (const BezierPtr& shape : {a, b}) EXPECT_EQ(shape->getColorKnob()->getKeyFramesCount(ViewSpec(0), 0), 1);
        EXPECT_FALSE(r.panel->isColorDialogOpen());

        // The node renders while the user tries colours, so that the edits wait for the render's end, which comes
        // after the dialog has closed: Cancel still wins.
        std::unique_ptr<RenderingFlagSetter> rendering;
        beforeEdits = [&] {
            if (!rendering) rendering = std::make_unique<RenderingFlagSetter>(r.node);
        };
        whileOpen = {};
        r.panel->onItemDoubleClicked(r.row(a), kColumnColor);
        ASSERT_TRUE(rendering);
        rendering.reset();
        EXPECT_EQ(colorOf(a), (std::vector<double>{1, 0, 0}));
        EXPECT_EQ(colorOf(b), (std::vector<double>{0, 0, 1}));
        for (const BezierPtr& shape : {a, b}) EXPECT_EQ(shape->getColorKnob()->getKeyFramesCount(ViewSpec(0), 0), 1);

        // An edit of the node's colour made during the render before the dialog opened is no try: Cancel keeps it,
        // in every selected shape.
        rendering = std::make_unique<RenderingFlagSetter>(r.node);
        r.context->getColorKnob()->setValue(0.25, ViewSpec::all(), 1);
        r.panel->onItemDoubleClicked(r.row(a), kColumnColor);
        rendering.reset();
        EXPECT_EQ(colorOf(a)[1], 0.25);
        EXPECT_EQ(colorOf(b)[1], 0.25);
    });
    EXPECT_EQ(status, 0);
}

/// The colour of `shape` at `time` and its overlay colour, as seven numbers.
std::vector<double> coloursOf(const BezierPtr& shape, double time) {
    std::vector<double> values(7);
    shape->getColor(time, values.data());
    shape->getOverlayColor(values.data() + 3);
    return values;
}

/// Makes every colour dialog that opens try magenta, then close it, accepted while `accept` holds. `whileOpen`, when
/// set, runs as a script would while the dialog is open: before the try when `scriptFirst` holds, else after it.
void answerColourDialogs(GuiApp& program, const std::function<void()>& whileOpen, const bool& accept,
                         bool scriptFirst) {
    program.whenModal = [&whileOpen, &accept, scriptFirst](QWidget* widget) {
        auto* dialog = qobject_cast<QColorDialog*>(widget);
        if (!dialog) return;
        if (scriptFirst && whileOpen) whileOpen();
        dialog->setCurrentColor(Qt::magenta);
        if (!scriptFirst && whileOpen) whileOpen();
        accept ? dialog->accept() : dialog->reject();
    };
}

// A colour dialog runs modally: a script that takes a selected item out of the node meanwhile takes its row with it.
// The items left take the chosen colour, or get theirs back on Cancel; the one taken out gets back what it had
// before the dialog's live edits reached it.
TEST(RotoPanel, AColourDialogOutlivesASelectedItemThatAScriptTakesOut) {
    GuiApp program;
    std::function<void()> whileOpen;
    bool accept = true;
    answerColourDialogs(program, whileOpen, accept, false);
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const double now = r.context->getTimelineCurrentTime();
        const auto colours = [&](const BezierPtr& shape) { return coloursOf(shape, now); };
        for (const int column : {kColumnOverlayColor, kColumnColor}) {
            for (const bool accepted : {true, false}) {
                SCOPED_TRACE(std::to_string(column) + (accepted ? " accepted" : " cancelled"));
                accept = accepted;
                const BezierPtr a = r.shape(r.base(), "A", 0);
                const BezierPtr b = r.shape(r.base(), "B", 100);
                const double overlay[4] = {0, 1, 1, 1};
                a->setOverlayColor(overlay);
                b->setOverlayColor(overlay);
                r.selectRows({a, b});
                const std::vector<double> aBefore = colours(a), bBefore = colours(b);
                whileOpen = [&] { r.context->removeItem(b, kOther); };
                const int steps = r.stack()->index();
                r.panel->onItemDoubleClicked(r.row(a), column);
                EXPECT_FALSE(r.row(b));
                EXPECT_EQ(colours(b), bBefore);
                if (accepted) {
                    EXPECT_NE(colours(a), aBefore);
                    EXPECT_EQ(r.stack()->index(), steps + 1);
                    r.stack()->undo();
                }
                EXPECT_EQ(colours(a), aBefore);
                whileOpen = nullptr;
                r.context->removeItem(a, kOther);
            }
        }
    });
    EXPECT_EQ(status, 0);
}

// The dialog edits the items selected when it opened: one that a script selects while it is open keeps its colours,
// whether the dialog is accepted or cancelled, and so through the undo and redo of the step.
TEST(RotoPanel, AnItemAScriptSelectsWhileAColourDialogIsOpenKeepsItsColours) {
    GuiApp program;
    std::function<void()> whileOpen;
    bool accept = true;
    answerColourDialogs(program, whileOpen, accept, true);
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const double now = r.context->getTimelineCurrentTime();
        const auto colours = [&](const BezierPtr& shape) { return coloursOf(shape, now); };
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr late = r.shape(r.base(), "Late", 100);
        const double overlay[4] = {0, 1, 1, 1};
        a->setOverlayColor(overlay);
        late->setOverlayColor(overlay);
        late->setColor(now, 0, 0.5, 0);
        for (const int column : {kColumnOverlayColor, kColumnColor}) {
            for (const bool accepted : {true, false}) {
                SCOPED_TRACE(std::to_string(column) + (accepted ? " accepted" : " cancelled"));
                accept = accepted;
                r.selectRows({a});
                const std::vector<double> aBefore = colours(a), lateBefore = colours(late);
                whileOpen = [&] { r.context->select(late, kOther); };
                const int steps = r.stack()->index();
                r.panel->onItemDoubleClicked(r.row(a), column);
                EXPECT_EQ(colours(late), lateBefore);
                if (!accepted) {
                    EXPECT_EQ(colours(a), aBefore);
                    continue;
                }
                EXPECT_NE(colours(a), aBefore);
                ASSERT_EQ(r.stack()->index(), steps + 1);
                r.stack()->undo();
                EXPECT_EQ(colours(a), aBefore);
                EXPECT_EQ(colours(late), lateBefore);
                r.stack()->redo();
                EXPECT_EQ(colours(late), lateBefore);
                r.stack()->undo();
            }
        }
        whileOpen = nullptr;
    });
    EXPECT_EQ(status, 0);
}

// A script may remove the roto node, and its settings panel with it, while a colour dialog or the item menu of the
// tree waits for the user: the program goes on.
TEST(RotoPanel, TheNodeRemovedWhileAColourDialogOrTheItemMenuIsOpenLeavesTheProgramRunning) {
    GuiApp program;
    std::function<void()> whileOpen;
    program.whenModal = [&](QWidget* widget) {
        auto* dialog = qobject_cast<QColorDialog*>(widget);
        if (!dialog) return;
        dialog->setCurrentColor(Qt::magenta);
        if (whileOpen) whileOpen();
        // The dialog may have gone with the panel.
        if (QPointer<QColorDialog> alive = dialog; alive && alive->isVisible()) alive->accept();
    };
    const int status = program.run({}, [&](GuiApp& app) {
        for (const int column : {int(kColumnOverlayColor), int(kColumnColor), -1}) {
            SCOPED_TRACE(column);
            const Roto r = makeRoto(app);
            ASSERT_TRUE(r.panel);
            const BezierPtr a = r.shape(r.base(), "A", 0);
            r.selectRows({a});
            const QPointer<RotoPanel> panel = r.panel;
            const NodePtr node = r.node;
            bool removed = false;
            const auto remove = [&] {
                if (removed) return;
                removed = true;
                node->destroyNode(false, false);
            };
            if (column >= 0) {
                whileOpen = remove;
                r.panel->onItemDoubleClicked(r.row(a), column);
                whileOpen = nullptr;
            } else {
                QTimer poll;
                poll.setInterval(20);
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    if (qobject_cast<QMenu*>(QApplication::activePopupWidget())) remove();
                    if (removed) poll.stop();
                });
                poll.start();
                QTimer::singleShot(3000, [&] {
                    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) menu->close();
                });
                r.panel->showItemMenu(r.row(a), r.tree()->viewport()->mapToGlobal(centreOf(r.tree(), r.row(a))));
            }
            EXPECT_TRUE(removed);
            EXPECT_FALSE(panel);
            app.settle();
        }
    });
    EXPECT_EQ(status, 0);
}

// A callback of the node may destroy it when its colour changes, and the settings panel with it, while a colour
// dialog of the tree tries a colour or as the dialog is accepted: the program goes on. Freed memory is filled
// meanwhile, so that a panel touched after it went fails here rather than by chance.
TEST(RotoPanel, TheNodeDestroyedByItsColourCallbackWhileAColourDialogEditsLeavesTheProgramRunning) {
    mallopt(M_PERTURB, 0x5a);
    GuiApp program;
    enum class When { eTry, eAccept } when = When::eTry;
    const auto arm = [] {
        std::string error;
        EXPECT_TRUE(Python::interpretPythonScript("destroyArmed = True\n", &error, nullptr)) << error;
    };
    program.whenModal = [&](QWidget* widget) {
        auto* dialog = qobject_cast<QColorDialog*>(widget);
        if (!dialog) return;
        if (when == When::eTry) arm();
        {
            // The choice alone, without a try before it, is the first change that the accept makes.
            const QSignalBlocker quiet(when == When::eAccept ? dialog : nullptr);
            dialog->setCurrentColor(Qt::magenta);
        }
        if (when == When::eAccept) arm();
        dialog->accept();
    };
    const int status = program.run({}, [&](GuiApp& app) {
        std::string error;
        ASSERT_TRUE(Python::interpretPythonScript("destroyArmed = False\n"
                                                  "def destroyOnColour(thisParam, thisNode, thisGroup, app, userEdited):\n"
                                                  "    global destroyArmed\n"
                                                  "    if destroyArmed and thisParam.getScriptName() == 'color':\n"
                                                  "        destroyArmed = False\n"
                                                  "        thisNode.destroy()\n",
                                                  &error, nullptr))
            << error;
        for (const When each : {When::eTry, When::eAccept}) {
            SCOPED_TRACE(each == When::eTry ? "a try" : "the choice");
            when = each;
            ASSERT_TRUE(Python::interpretPythonScript("destroyArmed = False\n", &error, nullptr)) << error;
            const Roto r = makeRoto(app);
            ASSERT_TRUE(r.panel);
            const BezierPtr shape = r.shape(r.base(), "A", 0);
            r.selectRows({shape});
            const auto callback = std::dynamic_pointer_cast<KnobString>(r.node->getKnobByName("onParamChanged"));
            ASSERT_TRUE(callback);
            callback->setValue("destroyOnColour");
            const QPointer<RotoPanel> panel = r.panel;
            r.panel->onItemDoubleClicked(r.row(shape), kColumnColor);
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(r.node->isActivated()) << "the callback ran";
            EXPECT_TRUE(panel.isNull()) << "the panel went with its node";
        }
    });
    mallopt(M_PERTURB, 0);
    EXPECT_EQ(status, 0);
}

// A colour or an operator chosen in the tree is undone and redone alone: keys that a script or the curve editor set
// on that parameter of the shape since stay.
TEST(RotoPanel, KeysSetSinceAColourOrOperatorChosenInTheTreeStayThroughItsUndoAndRedo) {
    GuiApp program;
    acceptColourDialogsWith(program, QColor(0, 255, 0));
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const auto keyTimes = [](const KnobIPtr& knob) {
            std::vector<double> times;
            for (const KeyFrame& key : knob->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe())
                times.push_back(key.getTime());
            return times;
        };
        const struct {
            const char* what;
            std::function<KnobIPtr(const BezierPtr&)> knob;
            std::function<void(const BezierPtr&)> choose;
            double keyValue;
        } cases[] = {
            {"colour", [](const BezierPtr& s) -> KnobIPtr { return s->getColorKnob(); },
             [&](const BezierPtr& s) { r.panel->onItemDoubleClicked(r.row(s), kColumnColor); }, 0.25},
            {"operator", [](const BezierPtr& s) -> KnobIPtr { return s->getOperatorKnob(); },
             [&](const BezierPtr& s) {
                 auto* combo = qobject_cast<ComboBox*>(r.tree()->itemWidget(r.row(s), kColumnOperator));
                 ASSERT_TRUE(combo);
                 combo->setCurrentIndex(combo->activeIndex() == 3 ? 4 : 3);
             },
             2},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const BezierPtr shape = r.shape(r.base(), "S", 0);
            const KnobIPtr knob = c.knob(shape);
            ASSERT_TRUE(knob);
            r.selectRows({shape});
            const int steps = r.stack()->index();
            c.choose(shape);
            ASSERT_EQ(r.stack()->index(), steps + 1);
            knob->setKeyFrame(KeyFrame(20, c.keyValue), ViewSpec::all(), 0, eValueChangedReasonPluginEdited);
            r.stack()->undo();
            EXPECT_EQ(keyTimes(knob), std::vector<double>{20});
            knob->setKeyFrame(KeyFrame(30, c.keyValue), ViewSpec::all(), 0, eValueChangedReasonPluginEdited);
            r.stack()->redo();
            EXPECT_EQ(keyTimes(knob), (std::vector<double>{20, 30}));
            r.stack()->undo();
            EXPECT_EQ(keyTimes(knob), (std::vector<double>{20, 30}));
            r.context->removeItem(shape, kOther);
        }
    });
    EXPECT_EQ(status, 0);
}

// A shape whose operator is animated: its row's menu shows the operator at the time line's frame and follows the
// frame, and an operator chosen there is a key at that frame, which undo takes away again.
TEST(RotoPanel, AnAnimatedOperatorIsShownAndKeyedAtTheTimeLinesFrameInItsRow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr shape = r.shape(r.base(), "S", 0);
        const KnobChoicePtr knob = shape->getOperatorKnob();
        ASSERT_TRUE(knob);
        knob->setValueAtTime(1, 2, ViewSpec::all(), 0);
        knob->setValueAtTime(10, 5, ViewSpec::all(), 0);
        const auto keys = [&] {
            std::vector<std::pair<double, double>> found;
            for (const KeyFrame& key : knob->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe())
                found.emplace_back(key.getTime(), key.getValue());
            return found;
        };
        auto* menu = qobject_cast<ComboBox*>(r.tree()->itemWidget(r.row(shape), kColumnOperator));
        ASSERT_TRUE(menu);
        const TimeLinePtr timeline = app.firstInstance()->getTimeLine();
        const auto seek = [&](int frame) { timeline->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek); };
        for (const auto& [frame, shown] : {std::pair{10, 5}, std::pair{1, 2}, std::pair{10, 5}}) {
            seek(frame);
            EXPECT_EQ(menu->activeIndex(), shown) << frame;
        }

        seek(5);
        const auto before = keys();
        menu->setCurrentIndex(7);
        EXPECT_EQ(keys(), (std::vector<std::pair<double, double>>{{1, 2}, {5, 7}, {10, 5}}));
        EXPECT_EQ(menu->activeIndex(), 7);
        r.stack()->undo();
        EXPECT_EQ(keys(), before);
        EXPECT_EQ(menu->activeIndex(), 2);
        r.stack()->redo();
        EXPECT_EQ(keys(), (std::vector<std::pair<double, double>>{{1, 2}, {5, 7}, {10, 5}}));
        EXPECT_EQ(menu->activeIndex(), 7);
    });
    EXPECT_EQ(status, 0);
}

// A colour chosen in the tree for a shape with colour keys and one without: the keyed one takes a key at the frame
// and keeps its others, the other the colour, whichever of them the panel shows; undo and redo give each its own.
TEST(RotoPanel, AColourChosenInTheTreeKeepsEachShapesOwnKeys) {
    GuiApp program;
    acceptColourDialogsWith(program, QColor(255, 0, 255));
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const double now = r.context->getTimelineCurrentTime();
        const auto keyTimes = [](const BezierPtr& shape) {
            std::vector<double> times;
            for (const KeyFrame& key : shape->getColorKnob()->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe())
                times.push_back(key.getTime());
            return times;
        };
        for (const bool keyedFirst : {false, true}) {
            SCOPED_TRACE(keyedFirst ? "the keyed shape selected first" : "the keyed shape selected last");
            const BezierPtr plain = r.shape(r.base(), keyedFirst ? "Plain2" : "Plain1", 0);
            const BezierPtr keyed = r.shape(r.base(), keyedFirst ? "Keyed2" : "Keyed1", 100);
            keyed->setColor(now + 5, 1, 0, 0);
            ASSERT_EQ(keyTimes(keyed), std::vector<double>{now + 5});
            r.selectPlainAndKeyed(plain, keyed, keyedFirst);
            r.panel->onItemDoubleClicked(r.row(plain), kColumnColor);
            const auto chosen = [&] {
                EXPECT_EQ(keyTimes(keyed), (std::vector<double>{now, now + 5}));
                EXPECT_EQ(keyTimes(plain), std::vector<double>{});
                double rgb[3] = {0, 0, 0};
                plain->getColor(now, rgb);
                EXPECT_EQ(std::vector<double>(rgb, rgb + 3), (std::vector<double>{1, 0, 1}));
            };
            chosen();
            r.stack()->undo();
            EXPECT_EQ(keyTimes(keyed), std::vector<double>{now + 5});
            EXPECT_EQ(keyTimes(plain), std::vector<double>{});
            r.stack()->redo();
            chosen();
            r.context->removeItem(plain, kOther);
            r.context->removeItem(keyed, kOther);
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, RemovingAndDraggingThenUndoingRestoreTheExactFormerOrder) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const RotoLayerPtr inner = r.layer(layer, "Inner");
        const BezierPtr deep = r.shape(inner, "Deep", 300);
        std::vector<BezierPtr> shapes;
        for (const char* name : {"D", "C", "B", "A"}) shapes.insert(shapes.begin(), r.shape(layer, name, 0));
        const std::vector<std::string> before = namesOf(layer);
        const std::vector<std::string> rowsBefore = r.rowLabels(layer);
        ASSERT_EQ(before, rowsBefore);

        // Rows selected out of their order: the last, then the second.
        r.selectRows({shapes[3], shapes[1]});
        r.panel->onRemoveItemButtonClicked();
        EXPECT_EQ(layer->getItems().size(), before.size() - 2);
        EXPECT_EQ(r.rowLabels(layer).size(), before.size() - 2);
        r.stack()->undo();
        EXPECT_EQ(namesOf(layer), before);
        EXPECT_EQ(r.rowLabels(layer), before);
        EXPECT_TRUE(r.tree()->itemWidget(r.row(shapes[3]), kColumnOperator));

        // A layer removed with a layer inside it: undone, the inner layer's shapes can be found by the context again,
        // and the rows are open or folded as they were.
        r.row(inner)->setExpanded(false);
        r.selectRows({layer});
        r.panel->onRemoveItemButtonClicked();
        r.stack()->undo();
        const auto layers = r.context->getLayers();
        EXPECT_NE(std::find(layers.begin(), layers.end(), inner), layers.end());
        EXPECT_EQ(r.context->getLayerByName("Inner"), inner);
        EXPECT_TRUE(r.row(layer)->isExpanded());
        EXPECT_FALSE(r.row(inner)->isExpanded());
        r.row(inner)->setExpanded(true);

        // A layer removed with a shape two levels below it, selected before or after it: the shape goes with the
        // layer, and undo puts it back inside the inner layer, not at the end of another.
        for (const std::vector<RotoItemPtr>& selected :
             {std::vector<RotoItemPtr>{layer, deep}, std::vector<RotoItemPtr>{deep, layer}}) {
            const std::vector<std::string> top = namesOf(r.base());
            r.selectRows(selected);
            r.panel->onRemoveItemButtonClicked();
            r.stack()->undo();
            EXPECT_EQ(namesOf(inner), std::vector<std::string>{"Deep"}) << selected.front()->getScriptName();
            EXPECT_EQ(namesOf(r.base()), top) << selected.front()->getScriptName();
            EXPECT_EQ(r.rowLabels(inner), std::vector<std::string>{"Deep"}) << selected.front()->getScriptName();
        }

        // Drag the last and the second above the first, and back with undo.
        r.selectRows({shapes[3], shapes[1]});
        const auto mime = dragDataOfSelection(r.tree());
        ASSERT_TRUE(r.tree()->dropItems(mime.get(), centreOf(r.tree(), r.row(shapes[0])), RotoTreeWidget::DropPlace::AboveItem));
        const std::vector<std::string> dragged = namesOf(layer);
        EXPECT_EQ(r.rowLabels(layer), dragged);
        EXPECT_EQ(dragged, (std::vector<std::string>{"B", "D", "A", "C", "Inner"}));
        r.stack()->undo();
        EXPECT_EQ(namesOf(layer), before);
        EXPECT_EQ(r.rowLabels(layer), before);
        r.stack()->redo();
        EXPECT_EQ(namesOf(layer), dragged);
        r.stack()->undo();

        // Into another layer, and a drop the rules refuse: onto a shape.
        r.selectRows({shapes[2]});
        const auto one = dragDataOfSelection(r.tree());
        EXPECT_FALSE(r.tree()->dropItems(one.get(), centreOf(r.tree(), r.row(shapes[0])), RotoTreeWidget::DropPlace::OnItem));
        ASSERT_TRUE(r.tree()->dropItems(one.get(), centreOf(r.tree(), r.row(inner)), RotoTreeWidget::DropPlace::OnItem));
        EXPECT_EQ(namesOf(inner), (std::vector<std::string>{"C", "Deep"}));
        EXPECT_EQ(r.rowLabels(inner), (std::vector<std::string>{"C", "Deep"}));
        r.stack()->undo();
        EXPECT_EQ(namesOf(layer), before);
        EXPECT_EQ(namesOf(inner), std::vector<std::string>{"Deep"});
        EXPECT_EQ(deep->getParentLayer(), inner);

        // A layer dropped into itself or into one of its own layers, at any place there, is refused.
        r.selectRows({layer});
        const auto outer = dragDataOfSelection(r.tree());
        const int steps = r.stack()->count();
        const std::pair<RotoItemPtr, RotoTreeWidget::DropPlace> cycles[] = {
            {layer, RotoTreeWidget::DropPlace::OnItem},
            {inner, RotoTreeWidget::DropPlace::OnItem},
            {deep, RotoTreeWidget::DropPlace::AboveItem},
            {deep, RotoTreeWidget::DropPlace::BelowItem},
        };
        for (const auto& [target, place] : cycles) {
            EXPECT_FALSE(r.tree()->dropItems(outer.get(), centreOf(r.tree(), r.row(target)), place))
                << target->getScriptName() << " " << int(place);
        }
        EXPECT_EQ(r.stack()->count(), steps);
        EXPECT_EQ(layer->getParentLayer(), r.base());
        EXPECT_EQ(namesOf(layer), before);

        // Dropped into a locked layer, a shape is locked with it, and its row shows it; back out, it is not.
        const qint64 unlockedIcon = r.row(shapes[2])->icon(kColumnLocked).cacheKey();
        inner->setLocked(true, false, kOther);
        r.selectRows({shapes[2]});
        const auto intoLocked = dragDataOfSelection(r.tree());
        ASSERT_TRUE(r.tree()->dropItems(intoLocked.get(), centreOf(r.tree(), r.row(inner)),
                                        RotoTreeWidget::DropPlace::OnItem));
        EXPECT_EQ(r.row(shapes[2])->icon(kColumnLocked).cacheKey(), r.row(inner)->icon(kColumnLocked).cacheKey());
        r.stack()->undo();
        EXPECT_EQ(r.row(shapes[2])->icon(kColumnLocked).cacheKey(), unlockedIcon);
        // Removed, and back after its layer was locked meanwhile: it is locked with it.
        inner->setLocked(false, false, kOther);
        r.selectRows({deep});
        r.panel->onRemoveItemButtonClicked();
        inner->setLocked(true, false, kOther);
        r.stack()->undo();
        EXPECT_EQ(r.row(deep)->icon(kColumnLocked).cacheKey(), r.row(inner)->icon(kColumnLocked).cacheKey());
        inner->setLocked(false, false, kOther);

        // A dragged layer keeps its rows open, there and back.
        r.selectRows({inner});
        const auto layerDrag = dragDataOfSelection(r.tree());
        ASSERT_TRUE(r.tree()->dropItems(layerDrag.get(), centreOf(r.tree(), r.row(shapes[0])),
                                        RotoTreeWidget::DropPlace::AboveItem));
        EXPECT_EQ(namesOf(layer).front(), "Inner");
        EXPECT_TRUE(r.row(inner)->isExpanded());
        r.stack()->undo();
        EXPECT_EQ(namesOf(layer), before);
        EXPECT_TRUE(r.row(inner)->isExpanded());
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, UndoAndRedoFindTheRowsThatTheViewerOrAScriptMadeAnewMeanwhile) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        // The item leaves and comes back as a delete in the viewer and its undo make it do: its row is a new one.
        const auto remade = [&](const RotoItemPtr& item) {
            const RotoLayerPtr parent = item->getParentLayer();
            const int index = parent->getChildIndex(item);
            QTreeWidgetItem* before = r.row(item);
            r.context->removeItem(item, kViewer);
            r.context->addItem(parent, index, item, kViewer);
            ASSERT_NE(r.row(item), nullptr);
            ASSERT_NE(r.row(item), before);
        };
        const auto inStep = [&](const char* step) {
            EXPECT_EQ(r.rowLabels(r.base()), namesOf(r.base())) << step;
            EXPECT_EQ(r.rowLabels(layer), namesOf(layer)) << step;
        };

        r.selectRows({a});
        const auto drag = dragDataOfSelection(r.tree());
        ASSERT_TRUE(r.tree()->dropItems(drag.get(), centreOf(r.tree(), r.row(layer)), RotoTreeWidget::DropPlace::OnItem));
        remade(a);
        r.stack()->undo();
        inStep("drag undone");
        EXPECT_EQ(a->getParentLayer(), r.base());
        remade(a);
        r.stack()->redo();
        inStep("drag redone");
        EXPECT_EQ(a->getParentLayer(), layer);

        r.selectRows({b});
        r.panel->onRemoveItemButtonClicked();
        r.stack()->undo();
        remade(b);
        r.stack()->redo();
        inStep("removal redone");
        EXPECT_EQ(r.row(b) ? r.row(b)->treeWidget() : nullptr, nullptr);
        r.stack()->undo();
        inStep("removal undone");
        ASSERT_TRUE(r.row(b));
        EXPECT_FALSE(r.row(b)->isHidden());

        r.panel->onAddLayerButtonClicked();
        const RotoLayerPtr added = std::dynamic_pointer_cast<RotoLayer>(r.context->getSelectedItems().front());
        ASSERT_TRUE(added);
        remade(added);
        r.stack()->undo();
        inStep("added layer undone");
        r.stack()->redo();
        inStep("added layer redone");
        ASSERT_TRUE(r.row(added));
        EXPECT_FALSE(r.row(added)->isHidden());

        // A shape that a script put into the added layer keeps its operator menu when undo and redo take the layer
        // out of the tree and back.
        const BezierPtr inside = r.shape(added, "Inside", 300);
        r.stack()->undo();
        r.stack()->redo();
        EXPECT_TRUE(r.tree()->itemWidget(r.row(inside), kColumnOperator));
        // A layer, or a removed item, that a script took out meanwhile comes back with a row of its own.
        r.context->removeItem(added, kOther);
        r.stack()->undo();
        r.stack()->redo();
        inStep("added layer redone after a script removed it");
        ASSERT_TRUE(r.row(added));
        EXPECT_EQ(r.rowLabels(added), std::vector<std::string>{"Inside"});
        r.selectRows({b});
        r.panel->onRemoveItemButtonClicked();
        r.context->removeItem(b, kOther);
        r.stack()->undo();
        inStep("removal undone after a script removed the item again");
        ASSERT_TRUE(r.row(b));
    });
    EXPECT_EQ(status, 0);
}

// Between an undo and its redo a script may move the item that the step adds or removes into another layer: the
// step then takes it out of the layer that holds it, and its row out of that layer's row.
TEST(RotoPanel, UndoAndRedoFollowAnItemThatAScriptMovedToAnotherLayerMeanwhile) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr other = r.layer(r.base(), "Other");
        const BezierPtr shape = r.shape(r.base(), "S", 0);
        const auto inStep = [&](const char* step) {
            EXPECT_EQ(r.rowLabels(r.base()), namesOf(r.base())) << step;
            EXPECT_EQ(r.rowLabels(other), namesOf(other)) << step;
        };

        r.context->clearSelection(kOther);
        r.panel->onAddLayerButtonClicked();
        const RotoLayerPtr added = std::dynamic_pointer_cast<RotoLayer>(r.context->getSelectedItems().front());
        ASSERT_TRUE(added);
        ASSERT_EQ(added->getParentLayer(), r.base());
        r.context->addItem(other, 0, added, kOther);
        r.stack()->undo();
        inStep("added layer undone");
        EXPECT_FALSE(added->getParentLayer());
        r.stack()->redo();
        inStep("added layer redone");
        EXPECT_EQ(added->getParentLayer(), other);
        ASSERT_TRUE(r.row(added));
        EXPECT_EQ(r.row(added)->parent(), r.row(other));
        EXPECT_FALSE(r.row(added)->isHidden());

        r.selectRows({shape});
        r.panel->onRemoveItemButtonClicked();
        r.stack()->undo();
        r.context->addItem(other, 0, shape, kOther);
        r.stack()->redo();
        inStep("removal redone");
        EXPECT_FALSE(shape->getParentLayer());
        r.stack()->undo();
        inStep("removal undone");
        EXPECT_EQ(shape->getParentLayer(), other) << "back where it was taken from";
        ASSERT_TRUE(r.row(shape));
        EXPECT_FALSE(r.row(shape)->isHidden());
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, AnItemPutBackAfterAScriptRemovedItsLayerGoesToTheNearestLayerLeft) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr outer = r.layer(r.base(), "Outer");
        // Each step takes an item out of a layer inside Outer, a script then removes that layer, and the undo or
        // redo that puts the item back puts it at the end of Outer, with its row.
        const auto backInOuter = [&](const char* step, const RotoItemPtr& item) {
            EXPECT_EQ(item->getParentLayer(), outer) << step;
            EXPECT_EQ(outer->getChildIndex(item), int(outer->getItems().size()) - 1) << step;
            ASSERT_TRUE(r.row(item)) << step;
            EXPECT_EQ(r.row(item)->parent(), r.row(outer)) << step;
            EXPECT_FALSE(r.row(item)->isHidden()) << step;
            EXPECT_EQ(r.rowLabels(outer), namesOf(outer)) << step;
        };

        const RotoLayerPtr removedFrom = r.layer(outer, "P");
        const RotoLayerPtr inner = r.layer(removedFrom, "L");
        r.shape(inner, "InL", 0);
        const BezierPtr beside = r.shape(removedFrom, "InP", 50);
        ASSERT_EQ(namesOf(removedFrom), (std::vector<std::string>{"InP", "L"}));
        r.selectRows({beside, inner});
        r.panel->onRemoveItemButtonClicked();
        r.context->removeItem(removedFrom, kOther);
        r.stack()->undo();
        backInOuter("removal undone", inner);
        EXPECT_EQ(r.rowLabels(inner), std::vector<std::string>{"InL"});
        // Two items of the layer come back in their former order.
        EXPECT_EQ(outer->getChildIndex(beside), outer->getChildIndex(inner) - 1);
        EXPECT_EQ(r.rowLabels(outer), namesOf(outer));

        const RotoLayerPtr addedTo = r.layer(outer, "Q");
        r.selectRows({addedTo});
        r.panel->onAddLayerButtonClicked();
        const RotoLayerPtr added = r.context->getLayers().back();
        ASSERT_EQ(added->getParentLayer(), addedTo);
        r.stack()->undo();
        r.context->removeItem(addedTo, kOther);
        r.stack()->redo();
        backInOuter("added layer redone", added);

        const RotoLayerPtr draggedFrom = r.layer(outer, "R");
        const BezierPtr dragged = r.shape(draggedFrom, "S", 100);
        const BezierPtr draggedAlong = r.shape(draggedFrom, "T", 150);
        r.selectRows({draggedAlong, dragged});
        const auto drag = dragDataOfSelection(r.tree());
        ASSERT_TRUE(r.tree()->dropItems(drag.get(), centreOf(r.tree(), r.row(r.base())),
                                        RotoTreeWidget::DropPlace::OnItem));
        ASSERT_EQ(dragged->getParentLayer(), r.base());
        r.context->removeItem(draggedFrom, kOther);
        r.stack()->undo();
        backInOuter("drag undone", dragged);
        EXPECT_EQ(outer->getChildIndex(draggedAlong), outer->getChildIndex(dragged) - 1);
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, ADragRedoneOrUndoneAfterAScriptNestedTheLayersTheOtherWayMovesNothing) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        // Each case drags layer A, undoes or not, lets a script put the layer that the step would put A into inside
        // A, and then redoes or undoes: A would go inside a layer of its own. Both layers stay where the script left
        // them, in the node's tree and in the panel's.
        struct Case {
            const char* step;
            bool redo;
        };
        for (const Case& c : {Case{"redo", true}, Case{"undo", false}}) {
            const RotoLayerPtr a = r.layer(r.base(), std::string("A") + c.step);
            const RotoLayerPtr b = r.layer(r.base(), std::string("B") + c.step);
            const BezierPtr inside = r.shape(a, std::string("S") + c.step, 0);
            if (!c.redo) r.context->addItem(b, 0, a, kOther);  // A starts inside B and is dragged out of it
            r.selectRows({a});
            const auto drag = dragDataOfSelection(r.tree());
            ASSERT_TRUE(r.tree()->dropItems(drag.get(), centreOf(r.tree(), r.row(c.redo ? b : r.base())),
                                            RotoTreeWidget::DropPlace::OnItem))
                << c.step;
            ASSERT_EQ(a->getParentLayer(), c.redo ? b : r.base()) << c.step;
            if (c.redo) r.stack()->undo();
            ASSERT_EQ(a->getParentLayer(), r.base()) << c.step;
            r.context->addItem(a, 0, b, kOther);
            ASSERT_EQ(b->getParentLayer(), a) << c.step;
            if (c.redo) {
                r.stack()->redo();
            } else {
                r.stack()->undo();
            }
            EXPECT_EQ(a->getParentLayer(), r.base()) << c.step;
            EXPECT_EQ(b->getParentLayer(), a) << c.step;
            EXPECT_EQ(inside->getParentLayer(), a) << c.step;
            ASSERT_TRUE(r.row(a) && r.row(b)) << c.step;
            EXPECT_EQ(r.row(a)->parent(), r.row(r.base())) << c.step;
            EXPECT_EQ(r.row(b)->parent(), r.row(a)) << c.step;
            EXPECT_EQ(r.rowLabels(r.base()), namesOf(r.base())) << c.step;
            EXPECT_EQ(r.rowLabels(a), namesOf(a)) << c.step;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, TheTreeFollowsAScriptThatMovesAndRemovesItemsThroughTheLayers) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const BezierPtr a = r.shape(r.base(), "A", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        const auto run = [&](const std::string& body) {
            std::string error;
            EXPECT_TRUE(Python::interpretPythonScript("roto = app1." + r.node->getScriptName() +
                                                          ".getRotoContext()\nbase = roto.getBaseLayer()\n" + body,
                                                      &error, nullptr))
                << error;
        };
        const auto inStep = [&](const char* step) {
            EXPECT_EQ(r.rowLabels(r.base()), namesOf(r.base())) << step;
            EXPECT_EQ(r.rowLabels(layer), namesOf(layer)) << step;
        };

        r.context->select(b, kViewer);
        run("roto.getItemByName('L').addItem(roto.getItemByName('B'))\n");
        inStep("moved into a layer");
        EXPECT_EQ(namesOf(layer), std::vector<std::string>{"B"});
        // Still selected, its new row shows it.
        ASSERT_EQ(r.context->getSelectedItems(), std::list<RotoItemPtr>{b});
        EXPECT_TRUE(r.row(b)->isSelected());
        r.context->clearSelection(kViewer);
        run("shape = roto.getItemByName('A')\nbase.removeItem(shape)\n");
        inStep("removed");
        EXPECT_EQ(r.base()->getChildIndex(a), -1);
        EXPECT_FALSE(r.row(a));
        run("base.insertItem(0, shape)\n");
        inStep("put back");
        ASSERT_TRUE(r.row(a));
        EXPECT_TRUE(r.tree()->itemWidget(r.row(a), kColumnOperator));
        // A negative index counts from the end of the layer: the row goes where the item went.
        run("roto.getItemByName('L').insertItem(-2, shape)\n");
        inStep("moved from the end");
        EXPECT_EQ(namesOf(layer), (std::vector<std::string>{"A", "B"}));
        run("base.insertItem(0, shape)\n");
        // Visibility and overlay colour set by a script show in the row.
        const auto visibilityIcon = [&](const RotoItemPtr& item) { return r.row(item)->icon(kColumnVisible).cacheKey(); };
        run("shape.setVisible(False)\nshape.setOverlayColor(0, 1, 0)\n");
        EXPECT_NE(visibilityIcon(a), visibilityIcon(r.base()));
        EXPECT_EQ(r.row(a)->icon(kColumnOverlayColor).pixmap(15, 15).toImage().pixelColor(7, 7), QColor(Qt::green));
        run("shape.setVisible(True)\n");
        EXPECT_EQ(visibilityIcon(a), visibilityIcon(r.base()));
        run("gone = roto.getItemByName('L')\nbase.removeItem(gone)\n");
        EXPECT_EQ(r.rowLabels(r.base()), std::vector<std::string>{"A"});
        EXPECT_FALSE(r.row(layer));
        EXPECT_FALSE(r.row(b));
        // Moved into the removed layer, the item leaves the tree and its row goes, with no row elsewhere.
        run("gone.addItem(shape)\n");
        EXPECT_FALSE(r.row(a));
        EXPECT_EQ(r.tree()->topLevelItemCount(), 1);
        EXPECT_TRUE(r.rowLabels(r.base()).empty());
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, AnAddedLayerComesBackVisibleOnRedoAndTheTreeKeysEditTheSelection) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr a = r.shape(r.base(), "A", 0);

        // "+" adds a layer under the base layer, selected; undo takes it and its row away, redo gives both back.
        r.selectRows({});
        r.panel->onAddLayerButtonClicked();
        ASSERT_EQ(r.context->getLayers().size(), 2u);
        const RotoLayerPtr added = r.context->getLayers().back();
        EXPECT_EQ(added->getParentLayer(), r.base());
        EXPECT_EQ(r.stack()->undoText(), "Add layer to " + QString::fromStdString(r.node->getScriptName()));
        for (int round = 0; round < 2; ++round) {
            r.stack()->undo();
            EXPECT_EQ(r.base()->getChildIndex(added), -1);
            EXPECT_FALSE(r.row(added)->treeWidget());
            r.stack()->redo();
            EXPECT_EQ(added->getParentLayer(), r.base());
            ASSERT_EQ(r.row(added)->parent(), r.row(r.base()));
            EXPECT_FALSE(r.row(added)->isHidden()) << round;
            EXPECT_TRUE(r.row(added)->isSelected()) << round;
        }

        // The keys act on the selection; modifiers other than the bound ones leave it alone.
        const int commands = r.stack()->count();
        r.selectRows({a});
        QTest::keyClick(r.tree(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(r.panel->getClipboard().isEmpty());
        QTest::keyClick(r.tree(), Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(r.panel->getClipboard(), QList<QTreeWidgetItem*>{r.row(a)});
        QTest::keyClick(r.tree(), Qt::Key_C, Qt::AltModifier);
        EXPECT_EQ(namesOf(r.base()).front(), "A_copy");
        EXPECT_EQ(r.stack()->count(), commands + 1);
        QTest::keyClick(r.tree(), Qt::Key_C, Qt::AltModifier | Qt::ControlModifier);
        EXPECT_EQ(r.stack()->count(), commands + 1);
        r.selectRows({a});
        QTest::keyClick(r.tree(), Qt::Key_Delete);
        EXPECT_EQ(r.base()->getChildIndex(a), -1);
        r.stack()->undo();
        EXPECT_GE(r.base()->getChildIndex(a), 0);
        EXPECT_FALSE(r.row(a)->isHidden());
        r.selectRows({a});
        QTest::keyClick(r.tree(), Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(r.tree()->selectedItems().size(), int(r.panel->getContext()->getLayers().size()) + 2);
        // Everything selected, the base layer included: all but the base layer goes, and comes back on undo.
        const std::vector<std::string> before = namesOf(r.base());
        QTest::keyClick(r.tree(), Qt::Key_Delete);
        EXPECT_TRUE(r.base()->getItems().empty());
        EXPECT_TRUE(r.rowLabels(r.base()).empty());
        r.stack()->undo();
        EXPECT_EQ(namesOf(r.base()), before);
        EXPECT_EQ(r.rowLabels(r.base()), before);
    });
    EXPECT_EQ(status, 0);
}

/// Presses the left button at `from`, moves it to `to` in steps and lets it go, as the user's pointer would, while
/// the event loop runs the drag; then waits until `landed`. False when the drop did not land.
bool dragWithThePointer(GuiApp& app, const QPoint& from, const QPoint& to, const std::function<bool()>& landed) {
    std::atomic<bool> released{false};
    std::thread pointer([from, to, &released] {
        dragPointer(from, to);
        released = true;
    });
    // The drag runs in the event loop that the waits turn.
    const bool done = app.waitFor([&] { return released.load(); });
    pointer.join();
    return done && app.waitFor(landed);
}

TEST(RotoPanel, DraggedRowsStaySelectedAndInTheTree) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr c = r.shape(r.base(), "C", 0);
        const BezierPtr b = r.shape(r.base(), "B", 100);
        const BezierPtr a = r.shape(r.base(), "A", 200);
        ASSERT_EQ(namesOf(r.base()), (std::vector<std::string>{"A", "B", "C"}));
        // The rows in sight, as the user scrolls to them in the settings panel.
        for (QWidget* w = r.tree()->parentWidget(); w; w = w->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(r.tree(), 0, 0);
        }
        QWidget* viewport = r.tree()->viewport();
        const auto onScreen = [&](const BezierPtr& shape) {
            return QApplication::widgetAt(viewport->mapToGlobal(centreOf(r.tree(), r.row(shape)))) == viewport;
        };
        ASSERT_TRUE(app.waitFor([&] { return onScreen(a) && onScreen(c); }));
        r.selectRows({b, c});
        ASSERT_EQ(r.context->getSelectedItems().size(), 2u);
        const std::set<RotoItemPtr> selected{b, c};
        const auto selectionKept = [&] {
            const std::list<RotoItemPtr> inContext = r.context->getSelectedItems();
            std::set<RotoItemPtr> rows;
            for (QTreeWidgetItem* row : r.tree()->selectedItems()) rows.insert(r.panel->getRotoItemForTreeItem(row));
            return std::set<RotoItemPtr>(inContext.begin(), inContext.end()) == selected && rows == selected;
        };

        // Rows B and C dragged with the pointer onto the upper edge of row A: each goes to the top in turn.
        const QRect target = r.tree()->visualItemRect(r.row(a));
        const std::vector<std::string> dropped{"C", "B", "A"};
        dragWithThePointer(app, viewport->mapToGlobal(centreOf(r.tree(), r.row(c))),
                           viewport->mapToGlobal(QPoint(target.center().x(), target.top() + 1)),
                           [&] { return namesOf(r.base()) == dropped; });
        ASSERT_EQ(namesOf(r.base()), dropped);
        EXPECT_EQ(r.rowLabels(r.base()), namesOf(r.base()));
        EXPECT_TRUE(selectionKept());

        r.stack()->undo();
        EXPECT_EQ(namesOf(r.base()), (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(r.rowLabels(r.base()), namesOf(r.base()));
        EXPECT_TRUE(selectionKept());
        r.stack()->redo();
        EXPECT_EQ(r.rowLabels(r.base()), namesOf(r.base()));
        EXPECT_TRUE(selectionKept());
        app.save(r.settings()->grab().toImage(), "roto-after-drag");
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, ItemsWithTheSameLabelAreDraggedByTheirRow) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr first = r.shape(r.base(), "First", 0);
        const BezierPtr second = r.shape(r.base(), "Second", 100);
        const BezierPtr target = r.shape(r.base(), "Target", 200);
        first->setLabel("Same");
        second->setLabel("Same");
        // Base layer order is: Target, Second, First (new shapes go first). Drag the lower "Same" above the top.
        const RotoItemPtr lower = r.base()->getItems().back();
        r.selectRows({lower});
        const auto mime = dragDataOfSelection(r.tree());
        ASSERT_TRUE(r.tree()->dropItems(mime.get(), centreOf(r.tree(), r.row(target)), RotoTreeWidget::DropPlace::AboveItem));
        EXPECT_EQ(r.base()->getItems().front(), lower);
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, APasteOntoAStrokeUndoneGivesItBackItsNameAndLabel) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app, kPluginIdRotoPaint);
        ASSERT_TRUE(r.panel);
        const RotoStrokeItemPtr source = r.context->makeStroke(eRotoStrokeTypeSolid, "Source", true);
        const RotoStrokeItemPtr target = r.context->makeStroke(eRotoStrokeTypeSolid, "Target", true);
        // Its label shows its name, as a new stroke's does.
        const std::string name = target->getScriptName(), label = target->getLabel();
        const ProjectPtr project = app.firstInstance()->getProject();
        const size_t nodesBefore = project->getNodes().size();
        r.selectRows({source});
        r.panel->onCopyItemActionTriggered();
        r.panel->setLastRightClickedItem(r.row(target));
        r.panel->onPasteItemActionTriggered();
        EXPECT_EQ(target->getScriptName(), name);
        EXPECT_EQ(target->getLabel(), source->getLabel());
        const size_t nodesAfterPaste = project->getNodes().size();
        const size_t itemsAfterPaste = r.base()->getItems().size();
        for (int round = 0; round < 3; ++round) {
            r.stack()->undo();
            EXPECT_EQ(target->getScriptName(), name) << round;
            EXPECT_EQ(target->getLabel(), label) << round;
            EXPECT_EQ(r.row(target)->text(kColumnLabel).toStdString(), label) << round;
            EXPECT_EQ(r.context->getItemByName(name), target) << round;
            r.stack()->redo();
            EXPECT_EQ(target->getScriptName(), name) << round;
        }
        // Undone and redone, the paste makes no further copies, and the one it kept goes with it.
        EXPECT_EQ(project->getNodes().size(), nodesAfterPaste);
        EXPECT_EQ(r.base()->getItems().size(), itemsAfterPaste);
        r.stack()->clear();
        EXPECT_EQ(project->getNodes().size(), nodesBefore);
    });
    EXPECT_EQ(status, 0);
}

// A duplicate goes back into the layer that held the duplicated item, even when a script took that item away
// between undo and redo, and a paste into a layer that went meanwhile adds nothing: neither floats outside the tree
// as a top row of its own.
TEST(RotoPanel, ARedoneDuplicateOrPasteMakesNoRowOutsideTheTree) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const BezierPtr x = r.shape(layer, "X", 0);
        r.panel->setLastRightClickedItem(r.row(x));
        r.panel->onDuplicateItemActionTriggered();
        r.stack()->undo();
        r.context->removeItem(x, kOther);
        r.stack()->redo();
        EXPECT_EQ(namesOf(layer), std::vector<std::string>{"X_copy"});
        EXPECT_EQ(r.tree()->topLevelItemCount(), 1);
        EXPECT_EQ(r.rowLabels(layer), std::vector<std::string>{"X_copy"});

        // A paste redone into a layer that a script took away meanwhile adds nothing, rather than rows of their own.
        const RotoLayerPtr target = r.layer(r.base(), "M");
        r.selectRows({layer});
        r.panel->onCopyItemActionTriggered();
        r.panel->setLastRightClickedItem(r.row(target));
        r.panel->onPasteItemActionTriggered();
        ASSERT_EQ(target->getItems().size(), 1u);
        r.stack()->undo();
        r.context->removeItem(target, kOther);
        r.stack()->redo();
        EXPECT_EQ(r.tree()->topLevelItemCount(), 1);
        EXPECT_TRUE(target->getItems().empty());
        r.stack()->undo();
        EXPECT_EQ(r.tree()->topLevelItemCount(), 1);
    });
    EXPECT_EQ(status, 0);
}

// A stroke's nodes are those of its brush: pasting a stroke of another brush onto it would give it that brush's state
// over nodes that cannot draw it, so such a paste is refused; one of the same brush is taken.
TEST(RotoPanel, AStrokeIsPastedOnlyOntoAStrokeOfItsOwnBrush) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app, kPluginIdRotoPaint);
        ASSERT_TRUE(r.panel);
        const RotoStrokeItemPtr smear = r.context->makeStroke(eRotoStrokeTypeSmear, "Smear", true);
        const RotoStrokeItemPtr solid = r.context->makeStroke(eRotoStrokeTypeSolid, "Solid", true);
        const RotoStrokeItemPtr other = r.context->makeStroke(eRotoStrokeTypeSolid, "Other", true);
        other->setLabel("Copied");
        const int commands = r.stack()->count();
        r.selectRows({smear});
        r.panel->onCopyItemActionTriggered();
        r.panel->setLastRightClickedItem(r.row(solid));
        r.panel->onPasteItemActionTriggered();
        EXPECT_EQ(r.stack()->count(), commands);
        EXPECT_EQ(solid->getBrushType(), eRotoStrokeTypeSolid);
        r.selectRows({other});
        r.panel->onCopyItemActionTriggered();
        r.panel->setLastRightClickedItem(r.row(solid));
        r.panel->onPasteItemActionTriggered();
        EXPECT_EQ(r.stack()->count(), commands + 1);
        EXPECT_EQ(solid->getLabel(), "Copied");
    });
    EXPECT_EQ(status, 0);
}

// A shape pasted onto another makes it a copy, expressions included: one that the copied shape lacks goes, and undo
// takes away the one the paste brought, and only that: one a script set after the paste stays.
TEST(RotoPanel, APasteOntoAShapeGivesAndTakesItsExpressionsWithIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr x = r.shape(r.base(), "X", 0);
        const BezierPtr y = r.shape(r.base(), "Y", 100);
        y->getOpacityKnob()->setExpression(0, "0.25", false, false);
        const auto paste = [&](const BezierPtr& from, const BezierPtr& onto) {
            r.selectRows({from});
            r.panel->onCopyItemActionTriggered();
            r.panel->setLastRightClickedItem(r.row(onto));
            r.panel->onPasteItemActionTriggered();
        };
        paste(y, x);
        ASSERT_EQ(x->getOpacityKnob()->getExpression(0), "0.25");
        x->getFeatherKnob()->setExpression(0, "3", false, false);  // a script, after the paste
        r.stack()->undo();
        EXPECT_EQ(x->getOpacityKnob()->getExpression(0), "") << "the undo takes the pasted expression away";
        EXPECT_EQ(x->getFeatherKnob()->getExpression(0), "3") << "the script's expression is no part of the paste";
        r.stack()->redo();
        EXPECT_EQ(x->getOpacityKnob()->getExpression(0), "0.25");
        EXPECT_EQ(x->getFeatherKnob()->getExpression(0), "3");
        // A pasted expression that a script replaced is the script's now: undo leaves it.
        x->getOpacityKnob()->setExpression(0, "0.5", false, false);
        r.stack()->undo();
        EXPECT_EQ(x->getOpacityKnob()->getExpression(0), "0.5");
        x->getOpacityKnob()->clearExpression(0, true);
        x->getFeatherKnob()->clearExpression(0, true);

        // Y takes X's state, which has no expression.
        paste(x, y);
        EXPECT_EQ(y->getOpacityKnob()->getExpression(0), "") << "the paste takes Y's own expression away";
        r.stack()->undo();
        EXPECT_EQ(y->getOpacityKnob()->getExpression(0), "0.25");
    });
    EXPECT_EQ(status, 0);
}

// Undo and redo of a paste onto a shape each give back the state the shape had just before them, so that what a
// script changed in between is not lost.
TEST(RotoPanel, UndoAndRedoOfAPasteOntoAShapeKeepTheEditsMadeBetweenThem) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const BezierPtr x = r.shape(r.base(), "X", 0);
        const BezierPtr y = r.shape(r.base(), "Y", 100);
        y->setCompositingOperator(7);
        // A copy keeps the operator of the shape it copies, and so does its merge node.
        r.panel->setLastRightClickedItem(r.row(y));
        r.panel->onDuplicateItemActionTriggered();
        const auto copy = std::dynamic_pointer_cast<Bezier>(r.base()->getItems().front());
        ASSERT_TRUE(copy && copy != y);
        EXPECT_EQ(copy->getCompositingOperator(), 7);
        const auto operation = [](const BezierPtr& shape) {
            const auto knob = std::dynamic_pointer_cast<KnobChoice>(shape->getMergeNode()->getKnobByName("operation"));
            return knob ? knob->getActiveEntry().id : std::string();
        };
        EXPECT_EQ(operation(copy), operation(y));
        r.stack()->undo();
        r.selectRows({y});
        r.panel->onCopyItemActionTriggered();
        r.panel->setLastRightClickedItem(r.row(x));
        r.panel->onPasteItemActionTriggered();
        ASSERT_EQ(x->getCompositingOperator(), 7);
        x->setCompositingOperator(3);  // the pasted shape edited
        r.stack()->undo();
        EXPECT_EQ(x->getLabel(), "X");
        x->setCompositingOperator(5);  // the shape edited while the paste is undone
        for (int round = 0; round < 2; ++round) {
            r.stack()->redo();
            EXPECT_EQ(x->getCompositingOperator(), 3) << round;
            EXPECT_EQ(x->getLabel(), "Y") << round;
            EXPECT_EQ(x->getScriptName(), "X") << round;
            r.stack()->undo();
            EXPECT_EQ(x->getCompositingOperator(), 5) << round;
            EXPECT_EQ(x->getLabel(), "X") << round;
            EXPECT_EQ(r.row(x)->text(kColumnLabel), "X") << round;
        }
    });
    EXPECT_EQ(status, 0);
}

// A copy that a duplicate or a paste made and that undo took back out of the tree goes, with its nodes, once the step
// can no longer be redone; one still in the tree keeps them.
// Items out of the tree are not selected by the panel's steps, and whatever the panel marked on the time line goes
// when its settings panel closes, also the keys of a selected shape that has no row.
TEST(RotoPanel, ShapesOutOfTheTreeAreNotSelectedByAPasteAndLeaveNoMarksBehind) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const GuiAppInstancePtr instance = app.firstInstance();
        const auto keyedAt = [&](const char* name, double x, double time) {
            const BezierPtr shape = r.shape(r.base(), name, x);
            shape->removeAnimation();
            shape->setKeyframe(time);
            return shape;
        };
        const BezierPtr target = keyedAt("Target", 0, 3), source = keyedAt("Source", 100, 4);
        r.selectRows({source});
        r.panel->onCopyItemActionTriggered();
        r.context->clearSelection(kOther);
        r.panel->setLastRightClickedItem(r.row(target));
        r.panel->onPasteItemActionTriggered();
        ASSERT_EQ(r.context->getSelectedItems(), std::list<RotoItemPtr>{target});
        r.context->removeItem(target, kOther);
        r.stack()->undo();
        EXPECT_TRUE(r.context->getSelectedItems().empty()) << "the paste undone selects no shape out of the tree";
        EXPECT_EQ(marksOf(instance), std::vector<int>{});

        // A script selects a shape that it removed: the panel shows its keys, and takes them back when it closes.
        const BezierPtr gone = keyedAt("Gone", 200, 7);
        r.context->removeItem(gone, kOther);
        r.context->select(gone, kOther);
        ASSERT_EQ(marksOf(instance), std::vector<int>{7});
        r.item->setVisibleSettingsPanel(false);
        EXPECT_EQ(marksOf(instance), std::vector<int>{});
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, UndoneCopiesLeaveNoNodesBehindOnceTheirStepGoes) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app, kPluginIdRotoPaint);
        ASSERT_TRUE(r.panel);
        const ProjectPtr project = app.firstInstance()->getProject();
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const BezierPtr x = r.shape(layer, "X", 0);
        const RotoStrokeItemPtr stroke = r.context->makeStroke(eRotoStrokeTypeSolid, "Brush", true);
        r.context->clearSelection(kOther);
        const std::function<void()> duplicateShape = [&] {
            r.panel->setLastRightClickedItem(r.row(x));
            r.panel->onDuplicateItemActionTriggered();
        };
        const std::function<void()> pasteLayer = [&] {
            r.selectRows({layer});
            r.panel->onCopyItemActionTriggered();
            r.panel->setLastRightClickedItem(r.row(r.base()));
            r.panel->onPasteItemActionTriggered();
        };
        const std::function<void()> pasteStroke = [&] {
            r.selectRows({stroke});
            r.panel->onCopyItemActionTriggered();
            r.panel->setLastRightClickedItem(r.row(layer));
            r.panel->onPasteItemActionTriggered();
        };
        for (const auto& [name, edit] : {std::pair{"duplicate", duplicateShape}, std::pair{"paste a layer", pasteLayer},
                                         std::pair{"paste a stroke", pasteStroke}}) {
            const size_t before = project->getNodes().size();
            edit();
            const size_t made = project->getNodes().size();
            ASSERT_GT(made, before) << name;
            r.stack()->undo();
            r.stack()->clear();
            EXPECT_EQ(project->getNodes().size(), before) << name;
            edit();
            r.stack()->clear();
            EXPECT_EQ(project->getNodes().size(), made) << name << ": a copy in the tree keeps its nodes";
        }
    });
    EXPECT_EQ(status, 0);
}

/// Removing several items at once and its undo rewire the paint tree once, after the last item: the tree must end
/// wired as a fresh rewiring of the items left would wire it, the items and rows in their order, the tree shown.
TEST(RotoPanel, RemovingSeveralItemsAtOnceLeavesThePaintTreeWiredForTheItemsLeft) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        std::vector<RotoItemPtr> shapes;
        for (const char* name : {"A", "B", "C", "D"}) shapes.push_back(r.shape(r.base(), name, 100. * shapes.size()));
        shapes.push_back(r.shape(layer, "E", 500));
        // Every node of the paint tree with its inputs.
        const auto wiring = [&] {
            NodesList nodes;
            r.context->getRotoPaintTreeNodes(&nodes);
            std::map<NodePtr, std::vector<NodePtr>> inputs;
            for (const NodePtr& node : nodes) {
                for (int i = 0; i < node->getNInputs(); ++i) inputs[node].push_back(node->getInput(i));
            }
            return inputs;
        };
        const auto expectFreshlyWired = [&](const char* step) {
            const auto left = wiring();
            r.context->refreshRotoPaintTree();
            EXPECT_EQ(left, wiring()) << "a rewiring after " << step << " changed the tree";
        };
        const std::vector<std::string> rowsBefore = r.rowLabels(r.base());
        const auto wiredBefore = wiring();

        r.selectRows({shapes[1], shapes[3], layer});
        r.panel->onRemoveItemButtonClicked();
        EXPECT_EQ(r.rowLabels(r.base()), (std::vector<std::string>{"C", "A"}));
        expectFreshlyWired("the removal");
        r.stack()->undo();
        EXPECT_EQ(r.rowLabels(r.base()), rowsBefore);
        EXPECT_EQ(r.rowLabels(layer), std::vector<std::string>{"E"});
        EXPECT_TRUE(r.tree()->isVisible());
        EXPECT_EQ(wiring(), wiredBefore) << "the undo";
        expectFreshlyWired("the undo");
        r.stack()->redo();
        EXPECT_EQ(r.rowLabels(r.base()), (std::vector<std::string>{"C", "A"}));
        expectFreshlyWired("the redo");
    });
    EXPECT_EQ(status, 0);
}

/// Removing a layer lets go of what follows its shapes' parameters, a node's parameter or another shape's, keeping
/// their values: the project could not keep those links. A shape removed with it keeps its link. Undo ties them
/// again, and redo lets go again.
TEST(RotoPanel, RemovingItemsUnlinksWhatFollowsThemAndUndoTiesItAgain) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const KnobIPtr gain = levelsGain(app);
        ASSERT_TRUE(gain);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const BezierPtr a = r.shape(layer, "A", 0);
        const BezierPtr mate = r.shape(layer, "Mate", 100);
        const BezierPtr stays = r.shape(r.base(), "Stays", 200);
        const KnobIPtr opacity = a->getOpacityKnob();
        a->getOpacityKnob()->setValue(0.25, ViewSpec::all(), 0);
        ASSERT_TRUE(gain->slaveTo(0, opacity, 0));
        ASSERT_TRUE(stays->getOpacityKnob()->slaveTo(0, opacity, 0));
        ASSERT_TRUE(mate->getOpacityKnob()->slaveTo(0, opacity, 0));
        const auto masterOf = [](const KnobIPtr& knob) { return knob->getMaster(0).second; };

        r.selectRows({layer});
        r.panel->onRemoveItemButtonClicked();
        ASSERT_FALSE(r.context->getItemByName("A"));
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "removed" : "redone");
            EXPECT_FALSE(gain->isSlave(0));
            EXPECT_FALSE(stays->getOpacityKnob()->isSlave(0));
            EXPECT_EQ(gain->getValueAtWithExpression(0, ViewSpec(0), 0), 0.25);
            EXPECT_EQ(masterOf(mate->getOpacityKnob()), opacity);
            r.stack()->undo();
            EXPECT_EQ(masterOf(gain), opacity);
            EXPECT_EQ(masterOf(stays->getOpacityKnob()), opacity);
            EXPECT_EQ(masterOf(mate->getOpacityKnob()), opacity);
            r.stack()->redo();
        }
    });
    EXPECT_EQ(status, 0);
}

/// Clearing a selection of several items at once leaves the node's parameters as deselecting them one by one did:
/// showing the values of the last one selected, and disabled.
TEST(RotoPanel, ClearingASelectionOfSeveralShapesLeavesTheLastOnesValuesShownAndDisabled) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const auto opacity = std::dynamic_pointer_cast<KnobDouble>(r.node->getKnobByName("opacity"));
        ASSERT_TRUE(opacity);
        std::vector<BezierPtr> shapes;
        for (const double value : {0.25, 0.5, 0.75}) {
            shapes.push_back(r.shape(r.base(), "S" + std::to_string(shapes.size()), 100. * shapes.size()));
            shapes.back()->getOpacityKnob()->removeAnimation(ViewSpec::all(), 0);
            shapes.back()->getOpacityKnob()->setValue(value);
        }
        // The last one selected is the middle one.
        r.context->select(std::list<RotoItemPtr>{shapes[0], shapes[2], shapes[1]}, kOther);
        ASSERT_TRUE(opacity->isEnabled(0));
        r.context->clearSelection(kOther);
        EXPECT_TRUE(r.context->getSelectedItems().empty());
        EXPECT_EQ(opacity->getValue(), 0.5);
        EXPECT_FALSE(opacity->isEnabled(0));
        // The shapes no longer follow the panel.
        opacity->setValue(0.9);
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            EXPECT_EQ(shapes[i]->getOpacityKnob()->getValue(), 0.25 * double(i + 1)) << i;
        }
    });
    EXPECT_EQ(status, 0);
}

// Items removed for good, a shape alone or a layer with a shape in it, take their nodes with them once the step can no
// longer be undone; a removal undone first leaves them in the project.
TEST(RotoPanel, RemovedItemsLeaveNoNodesBehindOnceTheirStepGoes) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const ProjectPtr project = app.firstInstance()->getProject();
        const auto nodesIn = [&](const BezierPtr& shape) {
            int count = 0;
            const NodesList nodes = project->getNodes();
            for (const NodePtr& node : {shape->getEffectNode(), shape->getMergeNode(), shape->getTimeOffsetNode(),
                                        shape->getFrameHoldNode()}) {
                count += node && std::find(nodes.begin(), nodes.end(), node) != nodes.end();
            }
            return count;
        };
        const BezierPtr alone = r.shape(r.base(), "Alone", 0);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const BezierPtr inside = r.shape(layer, "Inside", 100);
        ASSERT_GT(nodesIn(alone), 0);
        ASSERT_GT(nodesIn(inside), 0);

        r.selectRows({layer});
        r.panel->onRemoveItemButtonClicked();
        r.stack()->undo();
        r.stack()->clear();
        EXPECT_GT(nodesIn(inside), 0) << "a removal undone keeps the nodes";

        r.selectRows({layer});
        r.panel->onRemoveItemButtonClicked();
        EXPECT_GT(nodesIn(inside), 0) << "a removal that can be undone keeps them too";
        r.stack()->clear();
        EXPECT_EQ(nodesIn(inside), 0) << "the layer's shape";

        r.selectRows({alone});
        r.panel->onRemoveItemButtonClicked();
        r.stack()->clear();
        EXPECT_EQ(nodesIn(alone), 0) << "the shape alone";

        // A shape that a script put into an added layer goes with the layer's undo, and its nodes with the step.
        r.context->clearSelection(kOther);
        r.panel->onAddLayerButtonClicked();
        const auto added = std::dynamic_pointer_cast<RotoLayer>(r.context->getSelectedItems().front());
        ASSERT_TRUE(added);
        const BezierPtr scripted = r.shape(added, "Scripted", 200);
        ASSERT_EQ(scripted->getParentLayer(), added);
        r.stack()->undo();
        EXPECT_GT(nodesIn(scripted), 0) << "an added layer undone can come back with its shape";
        r.stack()->clear();
        EXPECT_EQ(nodesIn(scripted), 0) << "the shape of an added layer undone";
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, ALayersCopyNamesItsStrokesAndShapesAfterTheItemsTheyCopy) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app, kPluginIdRotoPaint);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        r.context->select(layer, kOther);
        // The stroke's label shows its name, as a new stroke's does.
        const RotoStrokeItemPtr stroke = r.context->makeStroke(eRotoStrokeTypeSolid, "Brush", true);
        r.shape(layer, "X", 0);
        // Duplicated, then copied and pasted: each time the copies bear their originals' names with "_copy" and
        // their labels.
        r.panel->setLastRightClickedItem(r.row(layer));
        r.panel->onDuplicateItemActionTriggered();
        r.selectRows({layer});
        r.panel->onCopyItemActionTriggered();
        r.panel->setLastRightClickedItem(r.row(r.base()));
        r.panel->onPasteItemActionTriggered();
        const std::string name = stroke->getScriptName();
        for (const std::string copy : {"L_copy", "L_copy_1"}) {
            const auto copied = std::dynamic_pointer_cast<RotoLayer>(r.context->getItemByName(copy));
            ASSERT_TRUE(copied) << copy;
            std::vector<std::string> names, labels;
            for (const RotoItemPtr& child : copied->getItems()) {
                names.push_back(child->getScriptName());
                labels.push_back(child->getLabel());
            }
            const std::string suffix = copy == "L_copy" ? "_copy" : "_copy_1";
            EXPECT_EQ(names, (std::vector<std::string>{"X" + suffix, name + suffix})) << copy;
            EXPECT_EQ(labels, (std::vector<std::string>{"X", name})) << copy;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, ALayerPastedWithAShapeInsideItCopiesTheShapeOnceWithItsLayer) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const BezierPtr shape = r.shape(layer, "X", 0);
        const std::vector<std::string> before = namesOf(r.base());
        for (const std::vector<RotoItemPtr>& copied :
             {std::vector<RotoItemPtr>{layer, shape}, std::vector<RotoItemPtr>{shape, layer}}) {
            r.selectRows(copied);
            r.panel->onCopyItemActionTriggered();
            r.panel->setLastRightClickedItem(r.row(r.base()));
            r.panel->onPasteItemActionTriggered();
            std::vector<std::string> expected = before;
            expected.insert(expected.begin(), "L_copy");
            EXPECT_EQ(namesOf(r.base()), expected) << copied.front()->getScriptName();
            const auto copy = std::dynamic_pointer_cast<RotoLayer>(r.context->getItemByName("L_copy"));
            ASSERT_TRUE(copy);
            EXPECT_EQ(namesOf(copy), std::vector<std::string>{"X_copy"});
            r.stack()->undo();
            EXPECT_EQ(namesOf(r.base()), before);
        }
    });
    EXPECT_EQ(status, 0);
}

// An item that comes back into the node (a removal undone, a duplicate or paste redone) after a script gave its name
// to another item meanwhile takes a free name: two items of one node never bear one name.
TEST(RotoPanel, AnItemComingBackTakesAFreeNameWhenAScriptTookItsOwnMeanwhile) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const auto names = [&] {
            std::vector<std::string> all;
            std::function<void(const RotoItemPtr&)> visit = [&](const RotoItemPtr& item) {
                all.push_back(item->getScriptName());
                if (const auto layer = std::dynamic_pointer_cast<RotoLayer>(item))
                    for (const RotoItemPtr& child : layer->getItems()) visit(child);
            };
            visit(r.base());
            std::sort(all.begin(), all.end());
            return all;
        };
        const RotoLayerPtr layer = r.layer(r.base(), "Layer7");
        r.shape(layer, "Shape3", 0);
        const BezierPtr other = r.shape(r.base(), "Other", 100);
        const struct {
            const char* what;
            const char* name;  ///< of the item that is out of the node, which a script gives to another meanwhile
            std::function<void()> edit;
            std::function<void()> backAgain;
        } cases[] = {
            {"a removal undone", "Shape3",
             [&] {
                 r.selectRows({layer});
                 r.panel->onRemoveItemButtonClicked();
             },
             [&] { r.stack()->undo(); }},
            {"a duplicate redone", "Other_copy",
             [&] {
                 r.panel->setLastRightClickedItem(r.row(other));
                 r.panel->onDuplicateItemActionTriggered();
                 r.stack()->undo();
             },
             [&] { r.stack()->redo(); }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            c.edit();
            const std::string taken = c.name;
            // A script gives the name of the item that is out of the node to another one.
            const BezierPtr script = r.shape(r.base(), "Script", 200);
            ASSERT_TRUE(script->setScriptName(taken));
            c.backAgain();
            const std::vector<std::string> all = names();
            EXPECT_TRUE(std::adjacent_find(all.begin(), all.end()) == all.end()) << ::testing::PrintToString(all);
            EXPECT_EQ(script->getScriptName(), taken);
            EXPECT_EQ(r.context->getItemByName(taken), script);
            r.context->removeItem(script, kOther);
        }
    });
    EXPECT_EQ(status, 0);
}

// Copies keep the links of the shapes they copy, as pasted nodes do: a copy follows the parameter of another node
// that its shape follows, and a shape's copy follows the copy of a shape copied with it, or that shape itself when it
// stays behind. A shape pasted onto takes the links of the one it copies, and undo gives back its own.
TEST(RotoPanel, PastedAndDuplicatedShapesKeepTheLinksOfTheShapesTheyCopy) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const NodePtr levels = makeLevels(app, "levels.createDoubleParam('gain', 'Gain').set(3)\n"
                                               "levels.createDoubleParam('mix', 'Mix').set(0.5)\n");
        ASSERT_TRUE(levels);
        const KnobIPtr gain = levels->getKnobByName("gain"), mix = levels->getKnobByName("mix");
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const BezierPtr a = r.shape(layer, "A", 0);
        const BezierPtr b = r.shape(layer, "B", 100);
        const BezierPtr x = r.shape(r.base(), "X", 200);
        ASSERT_TRUE(a->getOpacityKnob()->slaveTo(0, gain, 0));
        ASSERT_TRUE(b->getOpacityKnob()->slaveTo(0, a->getOpacityKnob(), 0));
        ASSERT_TRUE(x->getOpacityKnob()->slaveTo(0, mix, 0));
        const auto masterOf = [](const RotoItemPtr& item) {
            const auto shape = std::dynamic_pointer_cast<Bezier>(item);
            return shape ? shape->getOpacityKnob()->getMaster(0).second : nullptr;
        };
        const auto named = [&](const RotoLayerPtr& in, const std::string& name) {
            for (const RotoItemPtr& item : in->getItems())
                if (item->getScriptName() == name) return item;
            return RotoItemPtr();
        };
        const auto paste = [&](const std::vector<RotoItemPtr>& copied, const RotoItemPtr& onto) {
            r.selectRows(copied);
            r.panel->onCopyItemActionTriggered();
            r.panel->setLastRightClickedItem(r.row(onto));
            r.panel->onPasteItemActionTriggered();
        };

        const struct {
            const char* what;
            std::function<void()> copy;
            std::function<void()> check;
        } cases[] = {
            {"a duplicate of a shape that follows another node", [&] {
                 r.panel->setLastRightClickedItem(r.row(a));
                 r.panel->onDuplicateItemActionTriggered();
             }, [&] { EXPECT_EQ(masterOf(named(layer, "A_copy")), gain); }},
            {"a duplicate of a shape that follows a shape left behind", [&] {
                 r.panel->setLastRightClickedItem(r.row(b));
                 r.panel->onDuplicateItemActionTriggered();
             }, [&] { EXPECT_EQ(masterOf(named(layer, "B_copy")), a->getOpacityKnob()); }},
            {"two shapes pasted together", [&] { paste({a, b}, r.base()); }, [&] {
                 const auto copyOfA = std::dynamic_pointer_cast<Bezier>(named(r.base(), "A_copy"));
                 ASSERT_TRUE(copyOfA);
                 EXPECT_EQ(masterOf(copyOfA), gain);
                 EXPECT_EQ(masterOf(named(r.base(), "B_copy")), copyOfA->getOpacityKnob());
             }},
            {"a duplicated layer", [&] {
                 r.panel->setLastRightClickedItem(r.row(layer));
                 r.panel->onDuplicateItemActionTriggered();
             }, [&] {
                 const auto copied = std::dynamic_pointer_cast<RotoLayer>(named(r.base(), "L_copy"));
                 ASSERT_TRUE(copied);
                 const auto copyOfA = std::dynamic_pointer_cast<Bezier>(named(copied, "A_copy"));
                 ASSERT_TRUE(copyOfA);
                 EXPECT_EQ(masterOf(copyOfA), gain);
                 EXPECT_EQ(masterOf(named(copied, "B_copy")), copyOfA->getOpacityKnob());
             }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const int before = r.stack()->index();
            c.copy();
            ASSERT_EQ(r.stack()->index(), before + 1);
            c.check();
            r.stack()->undo();
            r.stack()->redo();
            c.check();
            r.stack()->undo();
            EXPECT_EQ(masterOf(a), gain) << "the originals keep their links";
            EXPECT_EQ(masterOf(b), a->getOpacityKnob());
        }

        // Onto a shape: X follows what B follows, A, in place of its own master; undo and redo swap them back.
        paste({b}, x);
        EXPECT_EQ(masterOf(x), a->getOpacityKnob());
        r.stack()->undo();
        EXPECT_EQ(masterOf(x), mix);
        r.stack()->redo();
        EXPECT_EQ(masterOf(x), a->getOpacityKnob());
        r.stack()->undo();
        // A shape without links pasted onto X takes X's away.
        ASSERT_TRUE(b->getOpacityKnob()->isSlave(0));
        b->getOpacityKnob()->unSlave(0, false);
        paste({b}, x);
        EXPECT_FALSE(x->getOpacityKnob()->isSlave(0));
        r.stack()->undo();
        EXPECT_EQ(masterOf(x), mix);
    });
    EXPECT_EQ(status, 0);
}

/// A node's parameter linked to a shape pasted or duplicated since lets go of it while the copy is undone, keeping its
/// value, and follows it again once the copy is redone; so does one linked to a shape that a script put into a layer
/// added since, while the layer is undone.
TEST(RotoPanel, WhatFollowsAPastedOrDuplicatedShapeLetsGoOfItWhileTheCopyIsUndone) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const KnobIPtr gain = levelsGain(app);
        ASSERT_TRUE(gain);
        const BezierPtr a = r.shape(r.base(), "A", 0);
        a->getOpacityKnob()->setValue(0.25, ViewSpec::all(), 0);
        const auto named = [&](const char* name) {
            return std::dynamic_pointer_cast<Bezier>(r.context->getItemByName(name));
        };
        const struct {
            const char* what;
            std::function<BezierPtr()> make;
        } cases[] = {
            {"duplicated",
             [&] {
                 r.panel->setLastRightClickedItem(r.row(a));
                 r.panel->onDuplicateItemActionTriggered();
                 return named("A_copy");
             }},
            {"pasted",
             [&] {
                 r.selectRows({a});
                 r.panel->onCopyItemActionTriggered();
                 r.panel->setLastRightClickedItem(r.row(r.base()));
                 r.panel->onPasteItemActionTriggered();
                 return named("A_copy");
             }},
            {"put by a script into a layer added since",
             [&] {
                 r.panel->onAddLayerButtonClicked();
                 const auto added = std::dynamic_pointer_cast<RotoLayer>(r.context->getSelectedItems().front());
                 return added ? r.shape(added, "Inside", 300) : BezierPtr();
             }},
        };
        double value = 0.25;
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const BezierPtr shape = c.make();
            ASSERT_TRUE(shape);
            const std::string name = shape->getScriptName();
            shape->getOpacityKnob()->setValue(value += 0.125, ViewSpec::all(), 0);
            ASSERT_TRUE(gain->slaveTo(0, shape->getOpacityKnob(), 0));
            r.stack()->undo();
            ASSERT_FALSE(r.context->getItemByName(name));
            EXPECT_FALSE(gain->isSlave(0));
            EXPECT_EQ(gain->getValueAtWithExpression(0, ViewSpec(0), 0), value);
            r.stack()->redo();
            EXPECT_EQ(gain->getMaster(0).second, KnobIPtr(shape->getOpacityKnob()));
            r.stack()->undo();
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(RotoPanel, PasteAndDuplicateMakeNamedCopiesAndUndoTakesThemBack) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const Roto r = makeRoto(app);
        ASSERT_TRUE(r.panel);
        const RotoLayerPtr layer = r.layer(r.base(), "L");
        const RotoLayerPtr other = r.layer(r.base(), "M");
        const BezierPtr x = r.shape(layer, "X", 0);
        const BezierPtr y = r.shape(other, "Y", 100);
        y->setCompositingOperator(7);

        // Duplicate three times: the copies go to the top of the layer, named X_copy, X_copy_1, X_copy_2.
        for (int i = 0; i < 3; ++i) {
            r.panel->setLastRightClickedItem(r.row(x));
            r.panel->onDuplicateItemActionTriggered();
        }
        EXPECT_EQ(namesOf(layer), (std::vector<std::string>{"X_copy_2", "X_copy_1", "X_copy", "X"}));
        EXPECT_EQ(r.rowLabels(layer), (std::vector<std::string>{"X_copy 2", "X_copy 1", "X_copy", "X"}));
        for (int i = 0; i < 3; ++i) r.stack()->undo();
        EXPECT_EQ(namesOf(layer), std::vector<std::string>{"X"});
        EXPECT_EQ(r.rowLabels(layer), std::vector<std::string>{"X"});
        // The base layer cannot be duplicated.
        const int commands = r.stack()->count();
        r.panel->setLastRightClickedItem(r.row(r.base()));
        r.panel->onDuplicateItemActionTriggered();
        EXPECT_EQ(r.stack()->count(), commands);
        EXPECT_EQ(r.stack()->undoText(), QString());

        // Cut a shape and paste it into another layer: a copy at the top of that layer, the cut one stays gone.
        r.selectRows({x});
        r.panel->onCutItemActionTriggered();
        EXPECT_TRUE(layer->getItems().empty());
        r.panel->setLastRightClickedItem(r.row(other));
        r.panel->onPasteItemActionTriggered();
        EXPECT_EQ(namesOf(other), (std::vector<std::string>{"X_copy", "Y"}));
        EXPECT_EQ(r.rowLabels(other), (std::vector<std::string>{"X_copy", "Y"}));
        r.stack()->undo();
        r.stack()->undo();
        EXPECT_EQ(namesOf(layer), std::vector<std::string>{"X"});
        EXPECT_EQ(namesOf(other), std::vector<std::string>{"Y"});
        // The base layer cut with a shape stays, and is none of what the paste brings back.
        r.selectRows({r.base(), x});
        r.panel->onCutItemActionTriggered();
        r.panel->setLastRightClickedItem(r.row(r.base()));
        r.panel->onPasteItemActionTriggered();
        EXPECT_EQ(namesOf(r.base()), (std::vector<std::string>{"X_copy", "L", "M"}));
        EXPECT_EQ(r.rowLabels(r.base()), (std::vector<std::string>{"X_copy", "L", "M"}));
        r.stack()->undo();
        r.stack()->undo();
        EXPECT_EQ(namesOf(layer), std::vector<std::string>{"X"});

        // Paste onto a shape of another layer: it takes the copied state and label, keeps its name and layer.
        r.selectRows({y});
        r.panel->onCopyItemActionTriggered();
        r.panel->setLastRightClickedItem(r.row(x));
        r.panel->onPasteItemActionTriggered();
        EXPECT_EQ(x->getScriptName(), "X");
        EXPECT_EQ(x->getLabel(), "Y");
        EXPECT_EQ(x->getParentLayer(), layer);
        EXPECT_EQ(x->getCompositingOperator(), 7);
        EXPECT_EQ(r.row(x)->text(kColumnLabel), "Y");
        r.stack()->undo();
        EXPECT_EQ(x->getLabel(), "X");
        EXPECT_EQ(x->getParentLayer(), layer);
        EXPECT_NE(x->getCompositingOperator(), 7);
        EXPECT_EQ(y->getScriptName(), "Y");

        // Pasting a layer into a layer copies its shapes, which scripts reach under their own names; the
        // originals keep theirs.
        r.selectRows({layer});
        r.panel->onCopyItemActionTriggered();
        r.panel->setLastRightClickedItem(r.row(other));
        r.panel->onPasteItemActionTriggered();
        const RotoItemPtr copied = other->getItems().front();
        EXPECT_EQ(copied->getScriptName(), "L_copy");
        EXPECT_EQ(copied->getLabel(), "L");
        std::string error, output;
        const std::string roto = "app1." + r.node->getScriptName() + ".roto";
        ASSERT_TRUE(Python::interpretPythonScript(
            "print(" + roto + "." + r.base()->getScriptName() + ".L.X.getScriptName(), " + roto + "." + r.base()->getScriptName() + ".M.L_copy.X_copy.getScriptName())\n",
            &error, &output))
            << error;
        EXPECT_EQ(output, "X X_copy\n");
        // A layer copied and pasted with its row still selected gets the copy inside it, on top.
        r.selectRows({other});
        QTest::keyClick(r.tree(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(r.tree(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(other->getItems().front()->getScriptName(), "M_copy");
        EXPECT_EQ(r.rowLabels(other).front(), "M");
        r.stack()->undo();
        EXPECT_EQ(other->getItems().front(), copied);

        // A copied row whose item goes away (from the viewer, say) leaves the clipboard.
        r.selectRows({x});
        r.panel->onCopyItemActionTriggered();
        ASSERT_EQ(r.panel->getClipboard().size(), 1);
        const BezierPtr gone = r.shape(other, "Gone", 300);
        r.selectRows({gone});
        r.panel->onCopyItemActionTriggered();
        r.context->removeItem(gone, kViewer);
        EXPECT_TRUE(r.panel->getClipboard().isEmpty());
        r.selectRows({layer});
        r.panel->onCopyItemActionTriggered();

        // Rules that refuse a paste: onto the copied item itself, a layer onto a shape.
        r.panel->setLastRightClickedItem(r.row(x));
        const int count = r.stack()->count();
        r.panel->onPasteItemActionTriggered();
        EXPECT_EQ(r.stack()->count(), count);
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
