// Edits in the dope sheet of the real window, with the mouse and keys: moves, trims, slips, selections, copy and
// paste, and the keys that a Ctrl+double-click sets, each one undo step that restores what was there exactly.

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidget>
#include <QUndoGroup>
#include <QUndoStack>

#include "engine/animation/Curve.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/RenderingFlagSetter.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveWidget.h"
#include "gui/dopesheet/DopeSheetEditorUndoRedo.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/nodegraph/FindNodeDialog.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panel/KnobGuiContainerHelper.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SpinBox.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/StandardPanes.h"
#include <QWheelEvent>
#include "gui/widgets/ScaleTicks.h"
#include "tests/gui/dopesheet/DopeSheetScene.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::Pair;
using Keys = std::vector<std::pair<double, double>>;

void key(const NodePtr& node, const std::string& name, double time, double value, int dim = 0) {
    DopeSheetScene::doubleKnob(node, name)->setValueAtTime(time, value, ViewSpec::all(), dim);
}

void clickRow(DopeSheetScene& scene, QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(scene.tree->viewport(), Qt::LeftButton, modifiers, scene.tree->visualItemRect(item).center());
    QApplication::processEvents();
}

struct Key {
    const char* name;
    double time, value;
};

/// A transform keyed as given, its panel open in the dope sheet and the view on the frames from left to right.
NodePtr keyedTransform(DopeSheetScene& scene, std::initializer_list<Key> keys, double left, double right) {
    const NodePtr transform = scene.create(kPluginIdOfxTransform);
    for (const Key& k : keys) key(transform, k.name, k.time, k.value);
    scene.open(transform);
    scene.view->centerOn(left, right);
    scene.refresh();
    return transform;
}

/// Two transforms keyed as given, both panels open in the dope sheet and the view on the frames from left to right.
std::pair<NodePtr, NodePtr> keyedTransforms(DopeSheetScene& scene, std::initializer_list<Key> firstKeys,
                                            std::initializer_list<Key> secondKeys, double left, double right) {
    const NodePtr first = scene.create(kPluginIdOfxTransform);
    for (const Key& k : firstKeys) key(first, k.name, k.time, k.value);
    const NodePtr second = scene.create(kPluginIdOfxTransform);
    for (const Key& k : secondKeys) key(second, k.name, k.time, k.value);
    scene.open(first);
    scene.open(second);
    scene.view->centerOn(left, right);
    scene.refresh();
    return {first, second};
}

bool selected(DopeSheetScene& scene, QTreeWidgetItem* item) { return scene.tree->selectedItems().contains(item); }

/// Selects every key of the row, and nothing else.
void selectAllKeysOf(DopeSheetScene& scene, const DSKnobPtr& row) {
    std::vector<DopeSheetKey> keys;
    scene.model->getSelectionModel()->makeDopeSheetKeyframesForKnob(row, &keys);
    scene.model->getSelectionModel()->makeSelection(keys, {}, DopeSheetSelectionModel::eSelectionTypeClear);
}

TEST(DopeSheetEdit, AKeyDragMovesWholeFramesStopsBeforeItsNeighbourAndIsOneUndoStep) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform =
            keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 15, 2.}, {"rotate", 20, 3.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();
        const double ppf = scene.pixelsPerFrame();

        // 2.4 frames to the right: 2 whole frames.
        const QPoint from = scene.keyPoint(10, rotate);
        scene.drag(from, from + QPoint(static_cast<int>(2.4 * ppf), 0));
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(12, 1.), Pair(15, 2.), Pair(20, 3.)));
        // Far to the right: it stops one frame before the unselected key at 15.
        const QPoint again = scene.keyPoint(12, rotate);
        scene.drag(again, again + QPoint(static_cast<int>(8 * ppf), 0));
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(14, 1.), Pair(15, 2.), Pair(20, 3.)));
        EXPECT_EQ(stack->index(), before + 2) << "each drag is one undo step";

        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(12, 1.), Pair(15, 2.), Pair(20, 3.)));
        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(15, 2.), Pair(20, 3.)));
        stack->redo();
        stack->redo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(14, 1.), Pair(15, 2.), Pair(20, 3.)));
        // The selection followed its key through undo and redo: Delete removes the key at 14.
        scene.view->deleteSelectedKeyframes();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(15, 2.), Pair(20, 3.)));
        GuiApp::save(scene.grab(), "dopesheet_key_drag");
    });
}

struct ReaderState {
    int start, first, last, offset;
    bool operator==(const ReaderState& o) const {
        return start == o.start && first == o.first && last == o.last && offset == o.offset;
    }
};

/// A reader of 20 frames with its panel open and the view centred on its clip.
NodePtr openReader(DopeSheetScene& scene) {
    const NodePtr read = scene.reader(20);
    scene.open(read);
    scene.view->centerOn(-10, 40);
    scene.refresh();
    return read;
}

std::ostream& operator<<(std::ostream& out, const ReaderState& s) {
    return out << "start " << s.start << " first " << s.first << " last " << s.last << " offset " << s.offset;
}

ReaderState stateOf(const NodePtr& read) {
    return {DopeSheetScene::intKnob(read, "startingTime")->getValue(0), DopeSheetScene::intKnob(read, "firstFrame")->getValue(0),
            DopeSheetScene::intKnob(read, "lastFrame")->getValue(0), DopeSheetScene::intKnob(read, "timeOffset")->getValue(0)};
}

TEST(DopeSheetEdit, ClipMovesTrimsAndSlipsAreUndoneExactly) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = openReader(scene);
        const DSNodePtr row = scene.row(read);
        ASSERT_TRUE(row);
        QUndoStack* stack = scene.editor->getUndoStack();
        const double ppf = scene.pixelsPerFrame();
        // The reader keeps its starting time and time offset in step itself, a moment after each edit.
        const auto state = [&] {
            scene.settle();
            return stateOf(read);
        };
        const ReaderState original = state();
        EXPECT_EQ(original, (ReaderState{1, 1, 20, 0}));
        QTreeWidgetItem* item = row->getTreeItem();

        // Move: a drag inside the clip.
        scene.drag(scene.rowPoint(10, item), scene.rowPoint(10, item) + QPoint(static_cast<int>(3.2 * ppf), 0));
        const ReaderState moved = state();
        EXPECT_EQ(moved.start, 4);
        stack->undo();
        EXPECT_EQ(state(), original);
        stack->redo();
        EXPECT_EQ(state(), moved);
        stack->undo();

        // Trim: a drag from just left of the clip's left edge. Each whole frame crossed sets the first frame under
        // the pointer: the last crossing is at 5.4.
        const QPoint leftEdge = scene.rowPoint(1, item) - QPoint(2, 0);
        scene.drag(leftEdge, scene.rowPoint(5.4, item));
        const ReaderState trimmed = state();
        EXPECT_EQ(trimmed.first, 5);
        EXPECT_EQ(trimmed.last, 20);
        stack->undo();
        EXPECT_EQ(state(), original);
        stack->redo();
        EXPECT_EQ(state(), trimmed);

        // The right end, dragged from just right of it, ends on the frame nearest the pointer, as the left end
        // does: a clip that ends at 15 shows its frame 14 last.
        for (const auto& [to, last] : {std::pair(15.4, 14), std::pair(15.6, 15)}) {
            const QPoint rightEdge = scene.rowPoint(21, item) + QPoint(2, 0);
            scene.drag(rightEdge, scene.rowPoint(to, item));
            EXPECT_EQ(state().last, last) << "dragged to " << to;
            stack->undo();
            EXPECT_EQ(state(), trimmed);
        }

        // The right end, trimmed twice in a row, is one step of its own: undo takes back both trims of that end and
        // leaves the left one.
        const int beforeRight = stack->index();
        scene.model->trimReaderRight(row, 15);
        scene.model->trimReaderRight(row, 12);
        EXPECT_EQ(state(), (ReaderState{trimmed.start, 5, 12, trimmed.offset}));
        EXPECT_EQ(stack->index(), beforeRight + 1);
        stack->undo();
        EXPECT_EQ(state(), trimmed);

        // Slip the trimmed clip: from just below its bottom edge.
        const QRect rowRect = scene.tree->visualItemRect(item);
        const QPoint under(scene.rowPoint(12, item).x(), rowRect.bottom() + 3);
        scene.drag(under, under + QPoint(static_cast<int>(2.2 * ppf), 0));
        const ReaderState slipped = state();
        EXPECT_EQ(slipped.first, trimmed.first - 2);
        EXPECT_EQ(slipped.last, trimmed.last - 2);
        EXPECT_EQ(slipped.offset, trimmed.offset + 2);
        stack->undo();
        EXPECT_EQ(state(), trimmed);
        stack->redo();
        EXPECT_EQ(state(), slipped);
        stack->undo();
        stack->undo();
        EXPECT_EQ(state(), original);
        GuiApp::save(scene.grab(), "dopesheet_reader");
    });
}
/// A reader of 20 frames trimmed to frames 5 to 15, and the places from which a drag trims its ends or slips it.
struct TrimmedReader {
    NodePtr read;
    DSNodePtr row;
    QPoint left, right, bottom;
};

TrimmedReader trimmedReader(DopeSheetScene& scene) {
    TrimmedReader clip{openReader(scene), nullptr, {}, {}, {}};
    clip.row = scene.row(clip.read);
    if (!clip.row) return clip;
    scene.model->trimReaderLeft(clip.row, 5);
    scene.model->trimReaderRight(clip.row, 15);
    scene.settle();
    scene.refresh();
    QTreeWidgetItem* item = clip.row->getTreeItem();
    clip.left = scene.rowPoint(5, item) - QPoint(2, 0);
    clip.right = scene.rowPoint(16, item) + QPoint(2, 0);
    clip.bottom = QPoint(scene.rowPoint(10, item).x(), scene.tree->visualItemRect(item).bottom() + 3);
    return clip;
}

/// A dialog over the dope sheet's window, closed once it has taken the keyboard from the view.
void showDialogOver(DopeSheetScene& scene) {
    QDialog dialog(scene.window);
    QTimer::singleShot(0, &dialog, [&] {
        GuiApp::waitFor([&] { return !scene.view->hasFocus(); });
        dialog.reject();
    });
    dialog.exec();
}

/// A trim, a slip or a key move dragged back to where it started changes nothing, and leaves no step to undo; the
/// steps there were to redo are still there. A dialog that takes the keyboard while the drag has changed something
/// puts its step on the stack, in place of the steps to redo; the drag goes on, and brought back to where it started,
/// it leaves no step all the same.
TEST(DopeSheetEdit, ATrimOrSlipDraggedBackToItsStartLeavesNoStep) {
    withDopeSheet([](DopeSheetScene& scene) {
        const TrimmedReader clip = trimmedReader(scene);
        ASSERT_TRUE(clip.row);
        const NodePtr read = clip.read;
        const ReaderState trimmed = stateOf(read);
        ASSERT_EQ(trimmed, (ReaderState{5, 5, 15, 0}));
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        key(transform, "rotate", 30, 1.);
        scene.open(transform);
        scene.refresh();
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        const auto unchanged = [&] {
            return stateOf(read) == trimmed && scene.keys(transform, "rotate") == Keys{{30, 1.}};
        };
        const double ppf = scene.pixelsPerFrame();
        const struct {
            const char* what;
            QPoint from;
        } cases[] = {{"left trim", clip.left},
                     {"right trim", clip.right},
                     {"slip", clip.bottom},
                     {"key move", scene.keyPoint(30, rotate)}};
        QUndoStack* stack = scene.editor->getUndoStack();
        // A step to redo.
        beginDopeSheetGesture();
        scene.model->trimReaderLeft(clip.row, 7);
        stack->undo();
        scene.settle();
        ASSERT_TRUE(stack->canRedo());
        for (const bool dialog : {false, true}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (dialog ? ", a dialog away from the start" : ""));
                if (!stack->canRedo()) {
                    stack->push(new QUndoCommand("a step to redo"));
                    stack->undo();
                }
                if (dialog) {
                    scene.window->activateWindow();
                    scene.view->setFocus();
                    ASSERT_TRUE(GuiApp::waitFor([&] { return scene.view->hasFocus(); }));
                }
                const int index = stack->index();
                scene.send(QEvent::MouseButtonPress, c.from, Qt::LeftButton, Qt::LeftButton);
                scene.send(QEvent::MouseMove, c.from + QPoint(static_cast<int>(2.2 * ppf), 0), Qt::NoButton, Qt::LeftButton);
                scene.settle();
                ASSERT_FALSE(unchanged()) << "the drag changed nothing on its way";
                if (dialog) {
                    showDialogOver(scene);
                    scene.settle();
                    EXPECT_FALSE(stack->canRedo()) << "the drag went to the stack as the dialog took the keyboard";
                }
                scene.send(QEvent::MouseMove, c.from, Qt::NoButton, Qt::LeftButton);
                scene.send(QEvent::MouseButtonRelease, c.from, Qt::LeftButton, Qt::NoButton);
                scene.settle();
                EXPECT_TRUE(unchanged());
                EXPECT_EQ(stack->index(), index) << "no step of the drag";
                EXPECT_EQ(stack->canRedo(), !dialog);
            }
        }
        // A step taken from the context menu, which a press opens, goes to the stack at once.
        selectAllKeysOf(scene, rotate);
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions()) {
                for (QAction* entry : action->menu() ? action->menu()->actions() : QList<QAction*>()) {
                    if (entry->text() == "Delete Selected Keyframes") entry->trigger();
                }
            }
            menu->close();
        });
        const int beforeMenu = stack->index();
        scene.send(QEvent::MouseButtonPress, scene.keyPoint(30, rotate), Qt::RightButton, Qt::RightButton);
        EXPECT_EQ(stack->index(), beforeMenu + 1);
        EXPECT_TRUE(scene.keys(transform, "rotate").empty());
        stack->undo();
        EXPECT_EQ(scene.keys(transform, "rotate"), (Keys{{30, 1.}}));
        // A drag that ends elsewhere is a step of its own, in place of those to redo, and is undone exactly.
        scene.drag(clip.bottom, clip.bottom + QPoint(static_cast<int>(2.2 * ppf), 0));
        scene.settle();
        EXPECT_FALSE(stack->canRedo());
        EXPECT_FALSE(stateOf(read) == trimmed);
        stack->undo();
        scene.settle();
        EXPECT_TRUE(unchanged());
        stack->redo();
        scene.settle();
        EXPECT_FALSE(stateOf(read) == trimmed);
    });
}

/// What a script sets during a drag stays at the release, as it does where the drag's steps go to the stack as they
/// come, also while there are steps to redo.
TEST(DopeSheetEdit, WhatAScriptSetsDuringADragStaysAtTheRelease) {
    withDopeSheet([](DopeSheetScene& scene) {
        const TrimmedReader clip = trimmedReader(scene);
        ASSERT_TRUE(clip.row);
        const NodePtr transform = keyedTransform(scene, {{"rotate", 20, 1.}, {"rotate", 30, 2.}}, -10, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        const auto firstFrame = scene.intKnob(clip.read, "firstFrame");
        const auto rotation = scene.doubleKnob(transform, "rotate");
        const double ppf = scene.pixelsPerFrame();
        QUndoStack* stack = scene.editor->getUndoStack();
        const struct {
            const char* what;
            std::function<QPoint()> from;
            std::function<void()> script;
            std::function<bool()> stands;
        } cases[] = {
            {"trim", [&] { return clip.left; },
             [&] { firstFrame->setValue(3, ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr, false); },
             [&] { return firstFrame->getValue(0) == 3; }},
            {"key move", [&] { selectAllKeysOf(scene, rotate); scene.refresh(); return scene.keyPoint(30, rotate); },
             [&] { for (const auto& [time, value] : scene.keys(transform, "rotate")) key(transform, "rotate", time, value + 10); },
             [&] { return scene.keys(transform, "rotate") == Keys{{22, 11.}, {32, 12.}}; }},
            {"box-edge scale",
             [&] {
                 selectAllKeysOf(scene, rotate);
                 scene.refresh();
                 return QPoint(scene.keyPoint(scene.view->getSelectedKeysBRect().x2, rotate).x() + 5,
                               scene.keyPoint(30, rotate).y());
             },
             [&] { for (const auto& [time, value] : scene.keys(transform, "rotate")) key(transform, "rotate", time, value + 10); },
             [&] {
                 const Keys now = scene.keys(transform, "rotate");
                 return now.size() == 2 && now[0] == std::pair(20., 11.) && now[1].first > 30 && now[1].second == 12.;
             }},
        };
        for (const bool toRedo : {false, true}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (toRedo ? ", with a step to redo" : ""));
                if (toRedo) {
                    beginDopeSheetGesture();
                    scene.model->trimReaderRight(clip.row, 12);
                    stack->undo();
                    scene.settle();
                    ASSERT_TRUE(stack->canRedo());
                }
                const int index = stack->index();
                const QPoint from = c.from();
                scene.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
                scene.send(QEvent::MouseMove, from + QPoint(static_cast<int>(2.2 * ppf), 0), Qt::NoButton,
                           Qt::LeftButton);
                scene.settle();
                c.script();
                scene.settle();
                scene.send(QEvent::MouseButtonRelease, from + QPoint(static_cast<int>(2.2 * ppf), 0), Qt::LeftButton,
                           Qt::NoButton);
                scene.settle();
                EXPECT_TRUE(c.stands());
                EXPECT_EQ(stack->index(), index + 1);
                EXPECT_FALSE(stack->canRedo());
                // Back as it was for the next case.
                stack->undo();
                scene.settle();
                firstFrame->setValue(5, ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr, false);
                rotation->removeAnimation(ViewSpec::all(), 0);
                key(transform, "rotate", 20, 1.);
                key(transform, "rotate", 30, 2.);
                scene.settle();
                scene.refresh();
            }
        }
    });
}

/// Undo pressed during a key drag takes back what the drag did so far, also while there are steps to redo: the
/// move before it stays, and undoing every step gives back the keys as they were.
TEST(DopeSheetEdit, UndoPressedDuringAKeyDragTakesBackTheDragSoFar) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}, {"rotate", 30, 3.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        QUndoStack* stack = scene.editor->getUndoStack();
        const Keys original = scene.keys(transform, "rotate");
        const Keys moved{{12, 1.}, {20, 2.}, {30, 3.}};
        for (const bool toRedo : {false, true}) {
            SCOPED_TRACE(toRedo ? "a step to redo" : "nothing to redo");
            const QPoint from = scene.keyPoint(10, rotate);
            const QPoint by(static_cast<int>(2.2 * scene.pixelsPerFrame()), 0);
            scene.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            scene.send(QEvent::MouseMove, from + by, Qt::NoButton, Qt::LeftButton);
            scene.send(QEvent::MouseButtonRelease, from + by, Qt::LeftButton, Qt::NoButton);
            scene.settle();
            ASSERT_EQ(scene.keys(transform, "rotate"), moved);
            if (toRedo) {
                stack->push(new QUndoCommand("a step to redo"));
                stack->undo();
            }
            scene.window->activateWindow();
            scene.view->setFocus();
            ASSERT_TRUE(GuiApp::waitFor([&] { return scene.view->hasFocus(); }));
            const QPoint at = scene.keyPoint(12, rotate);
            const QPoint further(static_cast<int>(3.2 * scene.pixelsPerFrame()), 0);
            scene.send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
            scene.send(QEvent::MouseMove, at + further, Qt::NoButton, Qt::LeftButton);
            scene.settle();
            ASSERT_EQ(scene.keys(transform, "rotate"), (Keys{{15, 1.}, {20, 2.}, {30, 3.}}));
            QTest::keyClick(scene.view, Qt::Key_Z, Qt::ControlModifier);
            scene.settle();
            EXPECT_EQ(scene.keys(transform, "rotate"), moved) << "the drag so far is taken back, the move before it stays";
            scene.send(QEvent::MouseButtonRelease, at + further, Qt::LeftButton, Qt::NoButton);
            scene.settle();
            while (stack->canUndo()) stack->undo();
            scene.settle();
            EXPECT_EQ(scene.keys(transform, "rotate"), original) << "every step undone";
            stack->clear();
        }
    });
}

/// Undo chosen while a box-edge scale stands back where it started finds no step of the scale: it takes back the step
/// before the drag, with the Undo key as from a menu opened mid-drag, and the steps there were to redo stay. A dialog
/// that takes the keyboard while the scale has changed the keys puts it on the stack, in place of the steps to redo;
/// the drag goes on, and brought back to where it started, the scale goes at the release all the same.
TEST(DopeSheetEdit, UndoDuringABoxScaleBackAtItsStartTakesBackTheStepBefore) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}, {"rotate", 30, 3.}}, 0, 60);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        QUndoStack* stack = scene.editor->getUndoStack();
        const Keys original = scene.keys(transform, "rotate");
        const double ppf = scene.pixelsPerFrame();
        const struct {
            const char* what;
            bool away;  // from the scale's start
            std::function<void()> interrupt;
        } ways[] = {
            {"the Undo key", false, [&] { QTest::keyClick(scene.view, Qt::Key_Z, Qt::ControlModifier); }},
            {"a dialog away from the start", true,
             [&] {
                 showDialogOver(scene);
                 scene.settle();
                 EXPECT_FALSE(stack->canRedo()) << "the scale went to the stack as the dialog took the keyboard";
             }},
            {"a menu's Undo", false,
             [&] {
                 QMenu menu(scene.window);
                 QAction* undo = stack->createUndoAction(&menu);
                 menu.addAction(undo);
                 menu.popup(scene.view->mapToGlobal(QPoint(10, 10)));
                 ASSERT_TRUE(GuiApp::waitFor([&] { return menu.isVisible(); }));
                 undo->trigger();
                 menu.close();
             }},
        };
        for (const bool toRedo : {false, true}) {
            for (const auto& way : ways) {
                SCOPED_TRACE(std::string(way.what) + (toRedo ? ", a step to redo" : ""));
                stack->clear();
                stack->push(new QUndoCommand("the step before"));
                if (toRedo) {
                    stack->push(new QUndoCommand("a step to redo"));
                    stack->undo();
                }
                clickRow(scene, rotate->getTreeItem());
                scene.refresh();
                scene.window->activateWindow();
                scene.view->setFocus();
                ASSERT_TRUE(GuiApp::waitFor([&] { return scene.view->hasFocus(); }));
                const RectD box = scene.view->getSelectedKeysBRect();
                const QPoint edge(scene.keyPoint(box.x2, rotate).x() + 5, scene.keyPoint(30, rotate).y());
                scene.send(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
                scene.send(QEvent::MouseMove, edge + QPoint(static_cast<int>(5 * ppf), 0), Qt::NoButton, Qt::LeftButton);
                ASSERT_NE(scene.keys(transform, "rotate"), original);
                if (way.away) way.interrupt();
                scene.send(QEvent::MouseMove, edge, Qt::NoButton, Qt::LeftButton);
                ASSERT_EQ(scene.keys(transform, "rotate"), original);
                if (!way.away) way.interrupt();
                scene.send(QEvent::MouseButtonRelease, edge, Qt::LeftButton, Qt::NoButton);
                scene.settle();
                EXPECT_EQ(scene.keys(transform, "rotate"), original);
                if (way.away) {
                    EXPECT_EQ(stack->count(), 1) << "no step of the scale";
                    EXPECT_EQ(stack->undoText(), "the step before");
                    continue;
                }
                EXPECT_EQ(stack->index(), 0);
                EXPECT_EQ(stack->count(), toRedo ? 2 : 1) << "no step of the scale";
                EXPECT_EQ(stack->redoText(), "the step before");
            }
        }
    });
}

/// A drag whose release never comes, as a dialog took it, leaves no step of the view held back: the view losing the
/// keyboard to the dialog puts the drag's step on the stack, and an edit made before the next press is a step of its
/// own at once. Undo then takes back what was done last.
TEST(DopeSheetEdit, ADragWhoseReleaseNeverComesHoldsBackNoStep) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}, {"rotate", 30, 3.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        QUndoStack* stack = scene.editor->getUndoStack();
        const double ppf = scene.pixelsPerFrame();
        const Keys original = scene.keys(transform, "rotate");
        const struct {
            const char* what;
            bool back;
            std::function<void()> interrupt;
            Keys after;
        } cases[] = {
            {"a dialog over a drag", false,
             [&] { showDialogOver(scene); },
             {{12, 1.}, {20, 2.}, {30, 3.}}},
            {"a deletion after a drag brought back", true, [&] { scene.view->deleteSelectedKeyframes(); },
             {{20, 2.}, {30, 3.}}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            scene.window->activateWindow();
            scene.view->setFocus();
            ASSERT_TRUE(GuiApp::waitFor([&] { return scene.view->hasFocus(); }));
            stack->push(new QUndoCommand("a step to redo"));
            stack->undo();
            ASSERT_TRUE(stack->canRedo());
            const int index = stack->index();
            const QPoint from = scene.keyPoint(10, rotate);
            scene.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            scene.send(QEvent::MouseMove, from + QPoint(static_cast<int>(2.2 * ppf), 0), Qt::NoButton, Qt::LeftButton);
            if (c.back) scene.send(QEvent::MouseMove, from, Qt::NoButton, Qt::LeftButton);
            scene.settle();
            c.interrupt();
            scene.settle();
            EXPECT_EQ(scene.keys(transform, "rotate"), c.after);
            EXPECT_EQ(stack->index(), index + 1);
            EXPECT_FALSE(stack->canRedo());
            stack->undo();
            scene.settle();
            EXPECT_EQ(scene.keys(transform, "rotate"), original);
        }
    });
}

/// An end of a reader that a link or an expression drives, or that is disabled, shows no trim or slip under the
/// pointer, and a drag from there changes nothing: the cursor and the press agree with what the edit would do.
TEST(DopeSheetEdit, AReadersEndThatNoTrimMayChangeShowsNoTrimAndTakesNoPress) {
    withDopeSheet([](DopeSheetScene& scene) {
        // A leader whose first frame is the clip's.
        const NodePtr leader = scene.reader(30, "leader");
        scene.intKnob(leader, "firstFrame")->setValue(5, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        const auto [read, row, left, right, bottom] = trimmedReader(scene);
        ASSERT_TRUE(row);
        const auto frame = [&](const char* name) { return scene.intKnob(read, name); };
        constexpr Qt::CursorShape trim = Qt::SplitHCursor, slip = Qt::SizeHorCursor, none = Qt::ArrowCursor;
        const struct {
            const char* what;
            std::function<void()> hold, release;
            Qt::CursorShape atLeft, atRight, atBottom;
        } cases[] = {
            {"first frame linked",
             [&] { ASSERT_TRUE(frame("firstFrame")->slaveTo(0, leader->getKnobByName("firstFrame"), 0)); },
             [&] { frame("firstFrame")->unSlave(0, false); }, none, trim, none},
            {"last frame under an expression", [&] { frame("lastFrame")->setExpression(0, "15", false, false); },
             [&] { frame("lastFrame")->clearExpression(0, true); }, trim, none, none},
            {"time offset disabled", [&] { frame("timeOffset")->setEnabled(0, false); },
             [&] { frame("timeOffset")->setEnabled(0, true); }, trim, trim, none},
            {"nothing held", [] {}, [] {}, trim, trim, slip},
        };
        QUndoStack* stack = scene.editor->getUndoStack();
        const QPoint step(static_cast<int>(2.2 * scene.pixelsPerFrame()), 0);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            c.hold();
            scene.settle();
            scene.refresh();
            for (const auto& [at, hover] : {std::pair(left, c.atLeft), {right, c.atRight}, {bottom, c.atBottom}}) {
                scene.send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
                EXPECT_EQ(scene.view->cursor().shape(), hover) << "at " << at.x() << ", " << at.y();
                if (hover != none) continue;
                const ReaderState before = stateOf(read);
                const int index = stack->index();
                scene.send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
                scene.send(QEvent::MouseMove, at + step, Qt::NoButton, Qt::LeftButton);
                EXPECT_NE(scene.view->cursor().shape(), trim);
                EXPECT_NE(scene.view->cursor().shape(), slip);
                scene.send(QEvent::MouseButtonRelease, at + step, Qt::LeftButton, Qt::NoButton);
                scene.settle();
                EXPECT_EQ(stateOf(read), before);
                EXPECT_EQ(stack->index(), index);
            }
            c.release();
        }
    });
}

/// A clip whose place a link or an expression drives, or whose frame parameter is disabled, stays where it is, moved
/// on its own or with the group it lies in: a move would change only the parameter's own value, which the clip does
/// not show. No open hand shows over it.
/// A reader inside a group, both open in the dope sheet, and the ways a script can come to hold the reader's clip
/// where it is: a link to another reader's start, an expression, a disabled start.
struct HeldClip {
    NodePtr groupNode, read, leader;
    DSNodePtr row, groupRow;
    struct Way {
        const char* what;
        std::function<void()> hold, release;
    };
    std::vector<Way> ways;

    explicit HeldClip(DopeSheetScene& scene) {
        groupNode = scene.create(kPluginIdGroup);
        const auto inside = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
        if (!inside) return;
        read = scene.reader(20, "inner", inside);
        leader = scene.reader(30, "leader");
        scene.intKnob(leader, "startingTime")->setValue(9, ViewSpec::all(), 0);
        scene.open(groupNode);
        scene.open(read);
        scene.view->centerOn(-10, 40);
        scene.refresh();
        row = scene.row(read);
        groupRow = scene.row(groupNode);
        const auto start = [&scene, read = read] { return scene.intKnob(read, "startingTime"); };
        ways = {
            {"linked",
             [start, leader = leader] { ASSERT_TRUE(start()->slaveTo(0, leader->getKnobByName("startingTime"), 0)); },
             [start] { start()->unSlave(0, false); }},
            // An expression that gives the frame the clip stands on, which it stands on again once let go.
            {"expression",
             [start] { start()->setExpression(0, std::to_string(start()->getValue(0)), false, false); },
             [start] { start()->clearExpression(0, true); }},
            {"disabled", [start] { start()->setEnabled(0, false); }, [start] { start()->setEnabled(0, true); }},
            // The offset, which the reader keeps in step with its start.
            {"offset linked",
             [&scene, read = read, leader = leader] {
                 ASSERT_TRUE(scene.intKnob(read, "timeOffset")->slaveTo(0, leader->getKnobByName("timeOffset"), 0));
             },
             [&scene, read = read] { scene.intKnob(read, "timeOffset")->unSlave(0, false); }},
        };
    }
};

TEST(DopeSheetEdit, AClipThatALinkOrAnExpressionPlacesIsNotMoved) {
    withDopeSheet([](DopeSheetScene& scene) {
        const HeldClip held(scene);
        ASSERT_TRUE(held.row && held.groupRow);
        const NodePtr& read = held.read;
        const DSNodePtr& row = held.row;
        const DSNodePtr& groupRow = held.groupRow;
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const auto& c : held.ways) {
            for (const bool byGroup : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (byGroup ? ", with its group" : ""));
                c.hold();
                scene.settle();
                // No open hand over the clip, as no drag moves it.
                const QPoint inside = scene.rowPoint(10, row->getTreeItem());
                scene.send(QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton);
                EXPECT_EQ(scene.view->cursor().shape(), Qt::ArrowCursor);
                const ReaderState before = stateOf(read);
                const int index = stack->index();
                scene.model->getSelectionModel()->makeSelection({}, {byGroup ? groupRow : row},
                                                                DopeSheetSelectionModel::eSelectionTypeClear);
                beginDopeSheetGesture();
                scene.model->moveSelectedKeysAndNodes(3);
                scene.settle();
                EXPECT_EQ(stateOf(read), before);
                EXPECT_EQ(stack->index(), index);
                c.release();
                scene.settle();
                EXPECT_EQ(stateOf(read), before) << "once let go";
                scene.send(QEvent::MouseMove, inside, Qt::NoButton, Qt::NoButton);
                EXPECT_EQ(scene.view->cursor().shape(), Qt::OpenHandCursor) << "once let go";
                while (stack->index() > index) stack->undo();
                scene.settle();
                EXPECT_EQ(stateOf(read), before) << "undone";
            }
        }
    });
}

/// A reader whose panel closes while its clip's edge is dragged leaves the dope sheet: the rest of the drag trims or
/// slips it no further, unseen.
TEST(DopeSheetEdit, AClipTakenOffTheDopeSheetMidDragIsNotTrimmedOrSlippedFurther) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = openReader(scene);
        scene.model->trimReaderLeft(scene.row(read), 5);
        scene.settle();
        const ReaderState trimmed{5, 5, 20, 0};
        ASSERT_EQ(stateOf(read), trimmed);
        const double ppf = scene.pixelsPerFrame();
        // Where each drag starts on the row, and which way it goes.
        const struct {
            const char* what;
            std::function<QPoint(QTreeWidgetItem*)> from;
            double way;
        } cases[] = {
            {"left trim", [&](QTreeWidgetItem* item) { return scene.rowPoint(5, item) - QPoint(2, 0); }, -1},
            {"slip",
             [&](QTreeWidgetItem* item) {
                 return QPoint(scene.rowPoint(10, item).x(), scene.tree->visualItemRect(item).bottom() + 3);
             },
             1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            scene.open(read);
            scene.view->centerOn(-10, 40);
            scene.refresh();
            const DSNodePtr row = scene.row(read);
            ASSERT_TRUE(row);
            const QPoint from = c.from(row->getTreeItem());
            const auto step = [&](double frames) { return from + QPoint(static_cast<int>(c.way * frames * ppf), 0); };
            scene.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            scene.send(QEvent::MouseMove, step(2.2), Qt::NoButton, Qt::LeftButton);
            scene.settle();
            const ReaderState shown = stateOf(read);
            ASSERT_FALSE(shown == trimmed) << "the drag took the clip along while it showed";
            scene.close(read);
            scene.send(QEvent::MouseMove, step(3.4), Qt::NoButton, Qt::LeftButton);
            scene.send(QEvent::MouseButtonRelease, step(3.4), Qt::LeftButton, Qt::NoButton);
            scene.settle();
            EXPECT_EQ(stateOf(read), shown);
            scene.editor->getUndoStack()->undo();
            scene.settle();
            EXPECT_EQ(stateOf(read), trimmed);
        }
    });
}

/// A clip moved and then taken off the dope sheet by closing its node's panel leaves the selection, although the
/// move's undo step still holds its row: the next drag of the keys that stay selected leaves the clip alone.
TEST(DopeSheetEdit, AClipWhosePanelClosedAfterItMovedIsNotMovedAgainUnseen) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = openReader(scene);
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        key(transform, "rotate", 25, 1.);
        key(transform, "rotate", 30, 2.);
        scene.open(transform);
        scene.refresh();
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        const double ppf = scene.pixelsPerFrame();
        scene.view->onSelectedAllTriggered();
        scene.refresh();
        const QPoint grab = scene.keyPoint(25, rotate);
        scene.drag(grab, grab + QPoint(static_cast<int>(2.2 * ppf), 0));
        scene.settle();
        ASSERT_EQ(stateOf(read).start, 3) << "the clip moved with the keys";
        ASSERT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(27, 1.), Pair(32, 2.)));

        scene.close(read);
        std::list<DSKeyPtr> keys;
        std::vector<DSNodePtr> nodes;
        scene.model->getSelectionModel()->getCurrentSelection(&keys, &nodes);
        EXPECT_TRUE(nodes.empty()) << "the closed reader's clip is no longer selected";
        EXPECT_EQ(keys.size(), 2u);
        scene.refresh();
        const QPoint again = scene.keyPoint(27, rotate);
        scene.drag(again, again + QPoint(static_cast<int>(3.2 * ppf), 0));
        scene.settle();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(30, 1.), Pair(35, 2.)));
        EXPECT_EQ(stateOf(read).start, 3) << "the hidden clip stays where it was";
    });
}

/// An end of a clip dragged with the mouse ends on the frame nearest where the pointer is let go, also where the
/// pointer has come less than a whole frame further than at the step before, counted from the press.
TEST(DopeSheetEdit, AClipsEndDraggedEndsOnTheFrameNearestThePointer) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = openReader(scene);
        QTreeWidgetItem* item = scene.row(read)->getTreeItem();
        // Pressed two pixels outside an end; the pointer then goes to `via`, and is let go at `to`.
        const auto drag = [&](const QPoint& from, double via, double to) {
            scene.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
            for (const double x : {via, to}) {
                scene.send(QEvent::MouseMove, scene.rowPoint(x, item), Qt::NoButton, Qt::LeftButton);
            }
            scene.send(QEvent::MouseButtonRelease, scene.rowPoint(to, item), Qt::LeftButton, Qt::NoButton);
            scene.refresh();
            scene.settle();
        };
        drag(scene.rowPoint(1, item) - QPoint(2, 0), 3.45, 3.7);
        EXPECT_EQ(stateOf(read).first, 4) << "the clip starts at the frame nearest 3.7";
        drag(scene.rowPoint(21, item) + QPoint(2, 0), 18.55, 18.3);
        EXPECT_EQ(stateOf(read).last, 17) << "the clip ends before the frame nearest 18.3";
    });
}


TEST(DopeSheetEdit, AReaderKeepsItsStartAndOffsetInStepWhenAnEditIsUndoneBeforeARenderHandsOnItsHeldBackSets) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = scene.reader(20);
        const auto start = DopeSheetScene::intKnob(read, "startingTime");
        auto* effect = dynamic_cast<EffectInstance*>(start->getHolder());
        ASSERT_TRUE(effect);
        scene.settle();
        ASSERT_EQ(stateOf(read), (ReaderState{1, 1, 20, 0}));
        const auto onThread = [](const std::function<void()>& f) { std::thread(f).join(); };

        // A render begins on another thread between the change of the start and the reader's hearing of it: the
        // offset that the reader sets to follow waits for the render. The edit is undone before the main thread
        // hands the offset on, after the render's end or during the render.
        for (const bool undoneDuringRender : {false, true}) {
            SCOPED_TRACE(undoneDuringRender ? "undone during the render" : "undone after the render");
            start->blockValueChanges();
            start->setValue(4, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr, false);
            start->unblockValueChanges();
            std::unique_ptr<RenderingFlagSetter> render;
            onThread([&] { render = std::make_unique<RenderingFlagSetter>(effect->getNode()); });
            effect->onKnobValueChanged_public(start.get(), eValueChangedReasonUserEdited, 1, ViewSpec::all(), true);
            if (!undoneDuringRender) onThread([&] { render.reset(); });
            start->setValue(1, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr, false);
            if (undoneDuringRender) onThread([&] { render.reset(); });
            scene.settle();
            EXPECT_EQ(stateOf(read), (ReaderState{1, 1, 20, 0}));
        }
    });
}

/// Clicking a time offset's row in the tree selects the rows it holds too, which lie upstream of it. A drag of its
/// clip then shifts its offset alone: the clip follows the pointer, and what lies upstream, already shifted by the
/// offset, is not shifted a second time.
TEST(DopeSheetEdit, ATimeOffsetDraggedWithTheRowsItHoldsShiftsTheirTimeOnce) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = scene.reader(20);
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset);
        ASSERT_TRUE(transform->connectInput(read, 0) && offset->connectInput(transform, 0));
        key(transform, "rotate", 5, 1.);
        key(transform, "rotate", 10, 2.);
        scene.open(read);
        scene.open(transform);
        scene.open(offset);
        scene.view->centerOn(-10, 40);
        scene.refresh();
        const DSNodePtr row = scene.row(offset);
        ASSERT_TRUE(row);
        ASSERT_EQ(scene.row(read)->getTreeItem()->parent(), row->getTreeItem());
        clickRow(scene, row->getTreeItem());
        ASSERT_TRUE(scene.model->getSelectionModel()->rangeIsSelected(scene.row(read)));
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();
        const QPoint from = scene.rowPoint(12, row->getTreeItem());
        scene.drag(from, from + QPoint(static_cast<int>(3.2 * scene.pixelsPerFrame()), 0));
        scene.settle();
        EXPECT_EQ(scene.intKnob(offset, "timeOffset")->getValue(0), 3);
        EXPECT_EQ(stateOf(read), (ReaderState{1, 1, 20, 0}));
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(5, 1.), Pair(10, 2.)));
        double first = 0, second = 0;
        ASSERT_TRUE(scene.view->getNodeRange(row.get(), &first, &second));
        EXPECT_EQ(first, 4);
        EXPECT_EQ(second, 24);
        EXPECT_EQ(stack->index(), before + 1);
        stack->undo();
        EXPECT_EQ(scene.intKnob(offset, "timeOffset")->getValue(0), 0);
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(5, 1.), Pair(10, 2.)));
    });
}

/// A time offset inside a group shifts the time of what lies upstream of it, inside the group or feeding it from
/// outside. A drag of the group's clip, its row clicked in the tree so that it holds all of them, shifts that
/// offset once and nothing upstream a second time; undo gives every value back.
TEST(DopeSheetEdit, AGroupDraggedWithATimeOffsetInsideShiftsWhatFeedsTheOffsetOnce) {
    withDopeSheet([](DopeSheetScene& scene) {
        // A group whose Output node takes a time offset that takes `feed`, the group's Input node when null.
        const auto groupWithOffset = [&](const std::function<NodePtr(const NodeCollectionPtr&)>& feed) {
            const NodePtr groupNode = scene.create(kPluginIdGroup);
            NodeGroup* group = groupNode ? groupNode->isEffectGroup() : nullptr;
            EXPECT_TRUE(group);
            const auto collection = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
            scene.window->addGroupGui(createNodeGraphPane(scene.window, collection), scene.window->getAnchor());
            const NodePtr offset = scene.create(kPluginIdOfxTimeOffset, collection);
            std::vector<NodePtr> inputs;
            group->getInputs(&inputs, true);
            const NodePtr upstream = feed ? feed(collection) : inputs.at(0);
            EXPECT_TRUE(offset->connectInput(upstream, 0));
            EXPECT_TRUE(group->getOutputNode(true)->replaceInput(offset, 0));
            return std::make_pair(groupNode, offset);
        };
        NodePtr inner, transform;
        const auto [inside, insideOffset] = groupWithOffset([&](const NodeCollectionPtr& group) {
            inner = scene.reader(20, "inner", group);
            transform = scene.create(kPluginIdOfxTransform, group);
            EXPECT_TRUE(transform->connectInput(inner, 0));
            key(transform, "rotate", 5, 1.);
            key(transform, "rotate", 10, 2.);
            return transform;
        });
        const auto [fed, fedOffset] = groupWithOffset({});
        const NodePtr outer = scene.reader(20, "outer");
        ASSERT_TRUE(fed->connectInput(outer, 0));
        for (const NodePtr& node : {inside, inner, transform, insideOffset, fed, fedOffset, outer}) scene.open(node);
        scene.view->centerOn(-10, 40);
        scene.refresh();

        QUndoStack* stack = scene.editor->getUndoStack();
        // The first group's clip is dragged, its row clicked; the second group, whose Input node gives it no clip,
        // is selected with the reader that feeds it, and the reader's clip is dragged.
        const struct {
            NodePtr group, alsoSelected, dragged;
        } drags[] = {{inside, nullptr, inside}, {fed, outer, outer}};
        for (const auto& drag : drags) {
            SCOPED_TRACE(drag.group->getScriptName());
            ASSERT_TRUE(scene.row(drag.group) && scene.row(drag.dragged));
            clickRow(scene, scene.row(drag.group)->getTreeItem());
            if (drag.alsoSelected) clickRow(scene, scene.row(drag.alsoSelected)->getTreeItem(), Qt::ControlModifier);
            const int before = stack->index();
            const QPoint from = scene.rowPoint(12, scene.row(drag.dragged)->getTreeItem());
            scene.drag(from, from + QPoint(static_cast<int>(3.2 * scene.pixelsPerFrame()), 0));
            scene.settle();
            EXPECT_EQ(stack->index(), before + 1);
        }
        GuiApp::save(scene.grab(), "dopesheet_groups_with_offsets_dragged");
        for (const NodePtr& offset : {insideOffset, fedOffset}) {
            EXPECT_EQ(scene.intKnob(offset, "timeOffset")->getValue(0), 3) << offset->getScriptName();
        }
        EXPECT_EQ(stateOf(inner), (ReaderState{1, 1, 20, 0}));
        EXPECT_EQ(stateOf(outer), (ReaderState{1, 1, 20, 0}));
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(5, 1.), Pair(10, 2.)));
        stack->undo();
        stack->undo();
        for (const NodePtr& offset : {insideOffset, fedOffset}) {
            EXPECT_EQ(scene.intKnob(offset, "timeOffset")->getValue(0), 0) << offset->getScriptName();
        }
        EXPECT_EQ(stateOf(inner), (ReaderState{1, 1, 20, 0}));
        EXPECT_EQ(stateOf(outer), (ReaderState{1, 1, 20, 0}));
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(5, 1.), Pair(10, 2.)));
    });
}

/// A time offset inside a moved group that a link, an expression or a disabled offset holds does not move, and what
/// it takes moves on its own with the group: a clip and keys. Undo and redo give back each place, also once the
/// offset is let go.
TEST(DopeSheetEdit, AGroupMovedWithAHeldTimeOffsetInsideMovesWhatTheOffsetTakes) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr groupNode = scene.create(kPluginIdGroup);
        const auto group = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
        ASSERT_TRUE(group);
        const NodePtr inner = scene.reader(20, "inner", group);
        const NodePtr transform = scene.create(kPluginIdOfxTransform, group);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset, group);
        ASSERT_TRUE(transform->connectInput(inner, 0));
        ASSERT_TRUE(offset->connectInput(transform, 0));
        ASSERT_TRUE(group->getOutputNode(true)->replaceInput(offset, 0));
        key(transform, "rotate", 5, 1.);
        key(transform, "rotate", 10, 2.);
        const NodePtr leader = scene.create(kPluginIdOfxTimeOffset);
        for (const NodePtr& node : {groupNode, inner, transform, offset}) scene.open(node);
        scene.view->centerOn(-10, 40);
        scene.refresh();
        const auto shift = [&] { return scene.intKnob(offset, "timeOffset"); };
        const struct {
            const char* what;
            std::function<void()> hold, release;
        } cases[] = {
            {"linked", [&] { ASSERT_TRUE(shift()->slaveTo(0, leader->getKnobByName("timeOffset"), 0)); },
             [&] { shift()->unSlave(0, false); }},
            {"expression", [&] { shift()->setExpression(0, "0", false, false); },
             [&] { shift()->clearExpression(0, true); }},
            {"disabled", [&] { shift()->setEnabled(0, false); }, [&] { shift()->setEnabled(0, true); }},
        };
        QUndoStack* stack = scene.editor->getUndoStack();
        const ReaderState start = stateOf(inner);
        const Keys keys = scene.keys(transform, "rotate");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            c.hold();
            scene.settle();
            scene.model->getSelectionModel()->makeSelection({}, {scene.row(groupNode)},
                                                            DopeSheetSelectionModel::eSelectionTypeClear);
            const int index = stack->index();
            beginDopeSheetGesture();
            scene.model->moveSelectedKeysAndNodes(3);
            scene.settle();
            ASSERT_EQ(stack->index(), index + 1);
            const ReaderState moved = stateOf(inner);
            EXPECT_EQ(moved.start, start.start + 3);
            EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(8, 1.), Pair(13, 2.)));
            EXPECT_EQ(shift()->getValue(0), 0);
            // Let go before the undo: the undo and the redo still reach the clip and the keys, and the offset stays.
            c.release();
            scene.settle();
            stack->undo();
            scene.settle();
            EXPECT_EQ(stateOf(inner), start) << "undone";
            EXPECT_EQ(scene.keys(transform, "rotate"), keys) << "undone";
            stack->redo();
            scene.settle();
            EXPECT_EQ(stateOf(inner), moved) << "redone";
            EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(8, 1.), Pair(13, 2.))) << "redone";
            EXPECT_EQ(shift()->getValue(0), 0);
            stack->undo();
            scene.settle();
        }
    });
}

/// A parameter linked to another shows and plays its leader's keys. Moving a group that holds it leaves those keys
/// to the leader: moved when the leader is in the group too, where they are, when it is not.
TEST(DopeSheetEdit, AGroupMovedWithALinkedParameterInsideShowsItsLeadersKeysWhereTheyAre) {
    for (const bool leaderInside : {false, true}) {
        SCOPED_TRACE(leaderInside ? "leader inside the group" : "leader outside the group");
        withDopeSheet([leaderInside](DopeSheetScene& scene) {
            const NodePtr groupNode = scene.create(kPluginIdGroup);
            const auto group = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
            ASSERT_TRUE(group);
            scene.window->addGroupGui(createNodeGraphPane(scene.window, group), scene.window->getAnchor());
            // The leader is made first: inside the group, it is moved before what follows it.
            const NodePtr leader = scene.create(kPluginIdOfxTransform, leaderInside ? group : NodeCollectionPtr());
            const NodePtr linked = scene.create(kPluginIdOfxTransform, group);
            key(leader, "rotate", 10, 1.);
            key(leader, "rotate", 20, 2.);
            const KnobIPtr rotate = linked->getKnobByName("rotate");
            ASSERT_TRUE(rotate->slaveTo(0, leader->getKnobByName("rotate"), 0));
            for (const NodePtr& node : {groupNode, leader, linked}) scene.open(node);
            scene.refresh();
            ASSERT_TRUE(scene.row(groupNode) && scene.knobRow(linked, "rotate", 0));
            const auto shown = [&] {
                Keys out;
                const KnobGuiPtr gui = scene.knobRow(linked, "rotate", 0)->getKnobGui();
                for (const KeyFrame& k : gui->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe()) {
                    out.emplace_back(k.getTime(), k.getValue());
                }
                return out;
            };
            const Keys before = scene.keys(leader, "rotate");
            EXPECT_EQ(shown(), before);

            scene.model->getSelectionModel()->makeSelection({}, {scene.row(groupNode)},
                                                            DopeSheetSelectionModel::eSelectionTypeClear);
            beginDopeSheetGesture();
            scene.model->moveSelectedKeysAndNodes(5);
            scene.settle();
            const Keys moved = scene.keys(leader, "rotate");
            EXPECT_EQ(moved, leaderInside ? Keys({{15, 1.}, {25, 2.}}) : before);
            EXPECT_EQ(shown(), moved) << "the linked row shows keys that its parameter does not play";
            EXPECT_EQ(scene.keys(linked, "rotate"), moved);

            scene.editor->getUndoStack()->undo();
            scene.settle();
            EXPECT_EQ(scene.keys(leader, "rotate"), before);
            EXPECT_EQ(shown(), before);
        });
    }
}

/// A node's rows go with its closed panel and come back as new rows: each edit's undo and redo still reach the keys
/// and clips that it edited.
TEST(DopeSheetEdit, UndoAndRedoReachTheirKeysAndClipsAfterThePanelWasClosedAndOpenedAgain) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        key(transform, "rotate", 10, 1.);
        key(transform, "rotate", 20, 2.);
        key(transform, "rotate", 30, 3.);
        const NodePtr read = scene.reader(20);
        scene.open(transform);
        scene.open(read);
        scene.refresh();
        QUndoStack* stack = scene.editor->getUndoStack();
        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
        const auto rotate = [&] { return scene.knobRow(transform, "rotate", 0); };
        const auto keyAt = [&](double time) {
            KeyFrame k;
            scene.doubleKnob(transform, "rotate")->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(time, &k);
            return DopeSheetKey(rotate(), k);
        };
        const auto selectKeys = [&](std::initializer_list<double> times) {
            std::vector<DopeSheetKey> keys;
            for (const double time : times) keys.push_back(keyAt(time));
            selection->makeSelection(keys, {}, DopeSheetSelectionModel::eSelectionTypeClear);
        };
        const auto curve = [&] {
            std::ostringstream out;
            for (const KeyFrame& k :
                 scene.doubleKnob(transform, "rotate")->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe()) {
                out << k.getTime() << "=" << k.getValue() << "/" << k.getInterpolation() << " ";
            }
            return out.str();
        };
        const auto clip = [&] {
            scene.settle();
            std::ostringstream out;
            out << stateOf(read);
            return out.str();
        };
        const auto reopen = [&](const NodePtr& node) {
            scene.close(node);
            scene.open(node);
            scene.refresh();
        };
        struct Edit {
            const char* what;
            NodePtr node;
            std::function<void()> run;
            std::function<std::string()> state;
        };
        const Edit edits[] = {
            {"delete", transform, [&] { selectKeys({20}); scene.model->deleteSelectedKeyframes(); }, curve},
            {"interpolation", transform,
             [&] {
                 selectKeys({20, 30});
                 scene.model->setSelectedKeysInterpolation(eKeyframeTypeConstant);
             },
             curve},
            {"paste", transform,
             [&] {
                 scene.editor->pushUndoCommand(
                     new DSPasteKeysCommand({DopeSheetKey(rotate(), KeyFrame(25, 9.))}, {rotate()}, false, scene.editor));
             },
             curve},
            {"scale", transform,
             [&] {
                 selectKeys({25, 30});
                 scene.model->transformSelectedKeys(
                     Transform::matTransformCanonical(0, 0, 2, 1, 0, 0, true, 0, 25, 0));
             },
             curve},
            {"trim", read, [&] { scene.model->trimReaderLeft(scene.row(read), 6); }, clip},
            {"slip", read, [&] { scene.model->slipReader(scene.row(read), 3); }, clip},
        };
        for (const Edit& edit : edits) {
            const std::string before = edit.state();
            const int index = stack->index();
            edit.run();
            ASSERT_EQ(stack->index(), index + 1) << edit.what;
            const std::string after = edit.state();
            ASSERT_NE(after, before) << edit.what;
            reopen(edit.node);
            stack->undo();
            EXPECT_EQ(edit.state(), before) << "undo of " << edit.what;
            reopen(edit.node);
            stack->redo();
            EXPECT_EQ(edit.state(), after) << "redo of " << edit.what;
        }

        // A deletion redone while the panel is closed, then undone with it open again: the key comes back.
        const std::string before = curve();
        const std::size_t count = scene.keys(transform, "rotate").size();
        selectKeys({10});
        scene.model->deleteSelectedKeyframes();
        stack->undo();
        scene.close(transform);
        stack->redo();
        EXPECT_EQ(scene.keys(transform, "rotate").size(), count - 1);
        scene.open(transform);
        stack->undo();
        EXPECT_EQ(curve(), before);
    });
}

TEST(DopeSheetEdit, ARedoneDeletionOfTheLastKeysLeavesTheValueTheDeletionLeft) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 10.}, {"rotate", 20, 30.}}, 0, 30);
        const auto rotate = scene.doubleKnob(transform, "rotate");
        const DSKnobPtr row = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(row);
        const auto seek = [&](int frame) {
            scene.instance->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
            scene.refresh();
        };
        const auto selectBoth = [&] {
            std::vector<DopeSheetKey> keys;
            for (const KeyFrame& k : rotate->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe())
                keys.emplace_back(row, k);
            scene.model->getSelectionModel()->makeSelection(keys, {}, DopeSheetSelectionModel::eSelectionTypeClear);
        };
        // Broken keys: the key left last keeps its slope, so that the value the deletion leaves is the one of the
        // frame shown.
        selectBoth();
        scene.model->setSelectedKeysInterpolation(eKeyframeTypeBroken);
        seek(15);
        selectBoth();
        scene.model->deleteSelectedKeyframes();
        ASSERT_FALSE(rotate->isAnimated(0));
        const double left = rotate->getValue(0);
        QUndoStack* stack = scene.editor->getUndoStack();
        // Once while a render holds sets back: the redo after it still keeps the value.
        const auto onThread = [](const std::function<void()>& f) { std::thread(f).join(); };
        for (const auto& [frame, duringRender] : {std::pair(5, false), std::pair(25, true), std::pair(5, false)}) {
            stack->undo();
            ASSERT_TRUE(rotate->isAnimated(0));
            seek(frame);
            std::unique_ptr<RenderingFlagSetter> render;
            if (duringRender) onThread([&] { render = std::make_unique<RenderingFlagSetter>(transform); });
            stack->redo();
            if (duringRender) onThread([&] { render.reset(); });
            scene.settle();
            EXPECT_EQ(rotate->getValue(0), left) << "redone at frame " << frame << ", made at 15";
        }

        // Keys taken away from elsewhere after the undo, and a value set: the redo finds nothing to delete, and the
        // value stays as it was set, also after the next undo.
        stack->undo();
        ASSERT_TRUE(rotate->isAnimated(0));
        rotate->removeAnimation(ViewSpec::all(), 0);
        rotate->setValue(42., ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr, false);
        stack->redo();
        EXPECT_EQ(rotate->getValue(0), 42.);
        stack->undo();
        EXPECT_FALSE(rotate->isAnimated(0));
        EXPECT_EQ(rotate->getValue(0), 42.);

        // An expression over the keys, cleared from elsewhere before a redo that takes the keys, stays cleared.
        key(transform, "rotate", 10, 10.);
        rotate->setExpression(0, "frame", false, true);
        selectBoth();
        scene.model->deleteSelectedKeyframes();
        stack->undo();
        rotate->clearExpression(0, true);
        stack->redo();
        EXPECT_FALSE(rotate->isAnimated(0));
        EXPECT_EQ(rotate->getExpression(0), "");

        // A deletion that left other keys, redone after those were taken away from elsewhere, takes the last key
        // and leaves its value, as any deletion of a last key does.
        key(transform, "rotate", 10, 10.);
        key(transform, "rotate", 20, 30.);
        KeyFrame first;
        ASSERT_TRUE(rotate->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(10, &first));
        scene.model->getSelectionModel()->makeSelection({DopeSheetKey(row, first)}, {},
                                                        DopeSheetSelectionModel::eSelectionTypeClear);
        scene.model->deleteSelectedKeyframes();
        stack->undo();
        rotate->deleteValueAtTime(eCurveChangeReasonFromEngine, 20, ViewSpec::all(), 0, false);
        stack->redo();
        EXPECT_FALSE(rotate->isAnimated(0));
        EXPECT_EQ(rotate->getValue(0), 10.);

        // Keys changed from elsewhere after the undo: the redo takes them as they are now, and leaves their value.
        key(transform, "rotate", 10, 10.);
        key(transform, "rotate", 20, 30.);
        selectBoth();
        scene.model->deleteSelectedKeyframes();
        stack->undo();
        key(transform, "rotate", 10, 50.);
        key(transform, "rotate", 20, 50.);
        stack->redo();
        EXPECT_FALSE(rotate->isAnimated(0));
        EXPECT_EQ(rotate->getValue(0), 50.);

        // A redo that took other keys than the redo before it, changed or left alone by the first deletion and then
        // left last, leaves the value of the frame shown then: a later redo of the same keys keeps that one.
        const struct {
            const char* what;
            std::vector<double> deleted;
            std::function<void()> meanwhile;
        } chains[] = {
            {"a key changed", {10, 20}, [&] {
                 key(transform, "rotate", 20, 50.);
                 rotate->setInterpolationAtTime(eCurveChangeReasonFromEngine, ViewSpec::all(), 0, 20,
                                                eKeyframeTypeBroken, nullptr);
             }},
            {"the key left by the first deletion taken away", {20}, [&] {
                 rotate->deleteValueAtTime(eCurveChangeReasonFromEngine, 10, ViewSpec::all(), 0, false);
             }},
        };
        for (const auto& c : chains) {
            SCOPED_TRACE(c.what);
            key(transform, "rotate", 10, 10.);
            key(transform, "rotate", 20, 30.);
            selectBoth();
            scene.model->setSelectedKeysInterpolation(eKeyframeTypeBroken);
            std::vector<DopeSheetKey> keys;
            for (const double time : c.deleted) {
                KeyFrame k;
                ASSERT_TRUE(rotate->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(time, &k));
                keys.emplace_back(row, k);
            }
            scene.model->getSelectionModel()->makeSelection(keys, {}, DopeSheetSelectionModel::eSelectionTypeClear);
            scene.model->deleteSelectedKeyframes();
            stack->undo();
            c.meanwhile();
            seek(15);
            stack->redo();
            ASSERT_FALSE(rotate->isAnimated(0));
            const double redone = rotate->getValue(0);
            stack->undo();
            seek(25);
            stack->redo();
            EXPECT_EQ(rotate->getValue(0), redone) << "redone again at frame 25, before at 15";
        }
    });
}

/// Every key of every dimension of the parameters, as its curve holds it: time, value, tangents and interpolation.
using KeyRecord = std::tuple<double, double, double, double, int>;
std::vector<std::vector<KeyRecord>> everyKey(const std::vector<NodePtr>& nodes, const std::vector<std::string>& names) {
    std::vector<std::vector<KeyRecord>> out;
    for (const NodePtr& node : nodes) {
        for (const std::string& name : names) {
            const KnobIPtr knob = node->getKnobByName(name);
            for (int d = 0; d < knob->getDimension(); ++d) {
                std::vector<KeyRecord> keys;
                for (const KeyFrame& k : knob->getCurve(ViewSpec(0), d)->getKeyFrames_mt_safe()) {
                    keys.emplace_back(k.getTime(), k.getValue(), k.getLeftDerivative(), k.getRightDerivative(),
                                      int(k.getInterpolation()));
                }
                out.push_back(std::move(keys));
            }
        }
    }
    return out;
}

TEST(DopeSheetEdit, EditsOfTwentyThousandSelectedKeysAreUndoneAndRedoneExactly) {
    GuiApp program;
    program.settings["maxPanels"] = 0;
    const int status = program.run({}, [](GuiApp& app) {
        DopeSheetScene scene(app);
        const std::vector<std::string> names = {"translate", "scale", "rotate", "skewX", "skewY"};
        std::vector<NodePtr> nodes;
        for (int n = 0; n < 28; ++n) {
            const NodePtr transform = scene.create(kPluginIdOfxTransform);
            for (const std::string& name : names) {
                const auto knob = scene.doubleKnob(transform, name);
                for (int d = 0; d < knob->getDimension(); ++d) {
                    for (int t = 0; t < 100; ++t) {
                        knob->setValueAtTime(t, std::sin(t * 0.3 + n + d), ViewSpec::all(), d);
                    }
                    // Keys of every interpolation, some with tangents of their own, so that undo has to give back
                    // more than times and values.
                    const KeyframeTypeEnum types[] = {eKeyframeTypeConstant, eKeyframeTypeLinear,
                                                      eKeyframeTypeCatmullRom, eKeyframeTypeCubic,
                                                      eKeyframeTypeHorizontal};
                    for (int t = 0; t < 100; t += 3) {
                        knob->setInterpolationAtTime(eCurveChangeReasonFromEngine, ViewSpec::all(), d, t,
                                                     types[(t / 3 + n) % 5], nullptr);
                    }
                    for (int t = 1; t < 100; t += 7) {
                        knob->moveDerivativesAtTime(eCurveChangeReasonFromEngine, ViewSpec::all(), d, t,
                                                    0.25 * n - t * 0.01, 1.5 - d);
                    }
                }
            }
            scene.open(transform);
            nodes.push_back(transform);
        }
        scene.view->centerOn(0, 100);
        scene.refresh();
        const auto before = everyKey(nodes, names);
        ASSERT_EQ(before.size(), 28u * 7);
        std::size_t count = 0;
        for (const auto& keys : before) count += keys.size();
        ASSERT_EQ(count, 19600u);
        // The time line marks each key of each open panel's parameters once.
        const auto markers = [&] {
            std::list<int> times;
            scene.instance->getKeyframes(&times);
            return times.size();
        };
        ASSERT_EQ(markers(), 19600u);

        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
        scene.view->onSelectedAllTriggered();
        ASSERT_EQ(selection->getSelectedKeyframesCount(), 19600);
        scene.view->deleteSelectedKeyframes();
        scene.refresh();
        const std::vector<std::vector<KeyRecord>> none(before.size());
        EXPECT_EQ(everyKey(nodes, names), none);
        EXPECT_TRUE(selection->isEmpty());
        EXPECT_EQ(markers(), 0u);
        QUndoStack* stack = scene.editor->getUndoStack();
        ASSERT_EQ(stack->count(), 1);
        for (int round = 0; round < 2; ++round) {
            stack->undo();
            scene.refresh();
            EXPECT_EQ(everyKey(nodes, names), before) << "undo " << round;
            EXPECT_TRUE(selection->isEmpty());
            EXPECT_EQ(markers(), 19600u);
            stack->redo();
            scene.refresh();
            EXPECT_EQ(everyKey(nodes, names), none) << "redo " << round;
            EXPECT_TRUE(selection->isEmpty());
            EXPECT_EQ(markers(), 0u);
        }
        // The rows show what the curves hold: the last undo brings back a key at each frame of each row.
        stack->undo();
        scene.refresh();
        std::vector<DopeSheetKey> shown;
        selection->makeDopeSheetKeyframesForKnob(scene.knobRow(nodes.back(), "skewY", 0), &shown);
        EXPECT_EQ(shown.size(), 100u);
        EXPECT_EQ(stack->count(), 1);

        // The other edits of the whole selection at that size: a new interpolation, and a paste of one row's keys
        // onto every row, each undone exactly.
        scene.view->onSelectedAllTriggered();
        scene.model->setSelectedKeysInterpolation(eKeyframeTypeLinear);
        std::size_t linear = 0;
        for (const auto& keys : everyKey(nodes, names)) {
            for (const KeyRecord& k : keys) linear += std::get<4>(k) == int(eKeyframeTypeLinear);
        }
        EXPECT_EQ(linear, 19600u);
        stack->undo();
        scene.refresh();
        EXPECT_EQ(everyKey(nodes, names), before);
        selectAllKeysOf(scene, scene.knobRow(nodes.front(), "rotate", 0));
        scene.model->copySelectedKeys();
        scene.tree->selectAll();
        scene.model->pasteKeys(false);
        scene.refresh();
        const std::vector<std::vector<KeyRecord>> pasted(before.size(), before[4]);
        EXPECT_EQ(everyKey(nodes, names), pasted);
        EXPECT_EQ(markers(), 19600u);
        stack->undo();
        scene.refresh();
        EXPECT_EQ(everyKey(nodes, names), before);
        stack->redo();
        scene.refresh();
        EXPECT_EQ(everyKey(nodes, names), pasted);
    });
    EXPECT_EQ(status, 0);
}

/// Marks the texts of the dope sheet's translation contexts with their context, so that a test sees where each one
/// is translated.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* text, const char* /*disambiguation*/, int /*n*/) const override {
        static const QSet<QByteArray> contexts = {"DopeSheet",
                                                  "DopeSheetView",
                                                  "DSMoveKeysAndNodesCommand",
                                                  "DSTransformKeysCommand",
                                                  "DSLeftTrimReaderCommand",
                                                  "DSRightTrimReaderCommand",
                                                  "DSSlipReaderCommand",
                                                  "DSRemoveKeysCommand",
                                                  "DSSetSelectedKeysInterpolationCommand",
                                                  "DSPasteKeysCommand"};
        if (!contexts.contains(context)) return QString();
        return QStringLiteral("<%1:%2>").arg(QString::fromUtf8(context), QString::fromUtf8(text));
    }
    bool isEmpty() const override { return false; }
};

TEST(DopeSheetEdit, EveryTextIsTranslatedInTheContextOfWhatShowsIt) {
    GuiApp program;
    QStringList dialogs;
    program.whenModal = [&](QWidget* widget) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            dialogs << box->windowTitle() + " " + box->text();
            box->accept();
        }
    };
    const int status = program.run({}, [&](GuiApp& app) {
        MarkingTranslator translator;
        QCoreApplication::installTranslator(&translator);
        DopeSheetScene scene(app);
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        const NodePtr read = scene.reader(20);
        scene.open(read);
        scene.refresh();

        // The context menu: its submenus and every entry.
        QStringList texts;
        QTimer::singleShot(300, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions()) {
                texts << action->text();
                for (QAction* entry : action->menu()->actions()) texts << entry->text();
            }
            menu->close();
        });
        scene.send(QEvent::MouseButtonPress, scene.view->rect().center(), Qt::RightButton, Qt::RightButton);
        ASSERT_EQ(texts.size(), 16);
        EXPECT_EQ(texts.mid(0, 2).join("|").toStdString(),
                  "<DopeSheetView:Edit>|<DopeSheetView:Delete Selected Keyframes>");
        for (const QString& text : texts) EXPECT_TRUE(text.startsWith("<DopeSheetView:")) << text.toStdString();

        // The dialogs of a paste onto no row and of a rename of no node.
        scene.model->getSelectionModel()->makeSelection(
            {DopeSheetKey(scene.knobRow(transform, "rotate", 0), KeyFrame(10, 1.))}, {},
            DopeSheetSelectionModel::eSelectionTypeClear);
        scene.model->copySelectedKeys();
        scene.tree->clearSelection();
        scene.model->pasteKeys(false);
        scene.model->renameSelectedNode();
        EXPECT_EQ(dialogs.join("|").toStdString(),
                  "<DopeSheet:Paste> <DopeSheet:You must select at least one parameter dimension on the left to "
                  "perform this action>|<DopeSheet:Rename node> <DopeSheet:You must select exactly 1 node to rename.>");

        // The undo steps.
        QUndoStack* stack = scene.editor->getUndoStack();
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        const DSNodePtr reader = scene.row(read);
        const auto selectKeys = [&] {
            std::vector<DopeSheetKey> keys;
            scene.model->getSelectionModel()->makeDopeSheetKeyframesForKnob(rotate, &keys);
            // The first key alone: the row keeps a key after the deletion, for the paste.
            keys.erase(keys.begin() + 1, keys.end());
            scene.model->getSelectionModel()->makeSelection(keys, {}, DopeSheetSelectionModel::eSelectionTypeClear);
        };
        const struct {
            const char* text;
            std::function<void()> run;
        } steps[] = {
            {"<DSMoveKeysAndNodesCommand:Move selected keys>",
             [&] {
                 selectKeys();
                 scene.model->moveSelectedKeysAndNodes(-2);
             }},
            {"<DSTransformKeysCommand:Scale keyframes>",
             [&] {
                 selectKeys();
                 scene.model->transformSelectedKeys(Transform::Matrix3x3(1, 0, 0, 0, 1, 0, 0, 0, 1));
             }},
            {"<DSSetSelectedKeysInterpolationCommand:Set selected keys interpolation>",
             [&] { scene.model->setSelectedKeysInterpolation(eKeyframeTypeBroken); }},
            {"<DSRemoveKeysCommand:Delete selected keyframes>", [&] { scene.model->deleteSelectedKeyframes(); }},
            {"<DSPasteKeysCommand:Paste keyframes>",
             [&] {
                 scene.tree->setCurrentItem(rotate->getTreeItem());
                 scene.model->pasteKeys(false);
             }},
            {"<DSLeftTrimReaderCommand:Trim left>", [&] { scene.model->trimReaderLeft(reader, 5); }},
            {"<DSRightTrimReaderCommand:Trim right>", [&] { scene.model->trimReaderRight(reader, 15); }},
            {"<DSSlipReaderCommand:Slip reader>", [&] { scene.model->slipReader(reader, 2); }},
        };
        for (const auto& step : steps) {
            const int index = stack->index();
            step.run();
            ASSERT_EQ(stack->index(), index + 1) << step.text;
            EXPECT_EQ(stack->text(index), step.text);
        }
        QCoreApplication::removeTranslator(&translator);
    });
    EXPECT_EQ(status, 0);
}

TEST(DopeSheetEdit, ClosingTheProjectInPlaceLeavesNoStepOfItsNodes) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        scene.model->getSelectionModel()->makeSelection(
            {DopeSheetKey(scene.knobRow(transform, "rotate", 0), KeyFrame(10, 1.))}, {},
            DopeSheetSelectionModel::eSelectionTypeClear);
        scene.model->moveSelectedKeysAndNodes(2);
        QUndoStack* stack = scene.editor->getUndoStack();
        ASSERT_TRUE(stack->canUndo());
        ASSERT_TRUE(scene.window->abortProject(false, false, true));
        EXPECT_EQ(scene.window->getDopeSheetEditor(), scene.editor);
        EXPECT_EQ(stack->count(), 0) << "an undo would edit nothing";
    });
}

/// The steps of one drag merge into one undo step, and those of two drags never do, even when the second drags the
/// same selection or the same end of the same clip.
/// A key that a scale left between frames allows a move of a fraction only: with a clip in the move, the move stops
/// at the last whole frame, so that the clip's frames, whole numbers, come back exactly on undo.
TEST(DopeSheetEdit, AMoveOfKeysAndAClipNextToAKeyBetweenFramesIsUndoneExactly) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = scene.reader(20);
        const NodePtr transform = keyedTransform(
            scene, {{"rotate", 10, 1.}, {"rotate", 12.5, 2.}, {"skewX", 7.5, 1.}, {"skewX", 10, 2.}}, -10, 40);
        scene.open(read);
        scene.refresh();
        QUndoStack* stack = scene.editor->getUndoStack();
        struct Case {
            const char* knob;
            double dt;
            Keys moved;
            int start;
        } cases[] = {{"rotate", 5, {{11, 1.}, {12.5, 2.}}, 2}, {"skewX", -5, {{7.5, 1.}, {9, 2.}}, 0}};
        for (const Case& c : cases) {
            const DSKnobPtr row = scene.knobRow(transform, c.knob, 0);
            ASSERT_TRUE(row) << c.knob;
            const Keys before = scene.keys(transform, c.knob);
            scene.model->getSelectionModel()->makeSelection(
                {DopeSheetKey(row, KeyFrame(10, 0))}, {scene.row(read)},
                DopeSheetSelectionModel::eSelectionTypeClear | DopeSheetSelectionModel::eSelectionTypeAdd);
            scene.model->moveSelectedKeysAndNodes(c.dt);
            scene.settle();
            EXPECT_EQ(scene.keys(transform, c.knob), c.moved) << c.knob;
            EXPECT_EQ(scene.intKnob(read, "startingTime")->getValue(0), c.start) << c.knob;
            stack->undo();
            scene.settle();
            EXPECT_EQ(scene.keys(transform, c.knob), before) << c.knob;
            EXPECT_EQ(stateOf(read), (ReaderState{1, 1, 20, 0})) << c.knob;
        }
    });
}

/// The keys of a curve of whole frames stay on whole frames: held back by a neighbour that a script put between
/// frames, a move stops at the last whole frame within reach, as with a clip, and so does a switch's key moved along.
TEST(DopeSheetEdit, AMoveThatTakesAKeyOfWholeFramesAlongStopsAtAWholeFrame) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 12.5, 2.}}, 0, 40);
        const auto uniform = std::dynamic_pointer_cast<Knob<bool>>(transform->getKnobByName("uniform"));
        ASSERT_TRUE(uniform);
        uniform->setValueAtTime(20, true, ViewSpec::all(), 0);
        scene.refresh();
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        const DSKnobPtr uniformRow = scene.knobRow(transform, "uniform", 0);
        ASSERT_TRUE(rotate && uniformRow);
        scene.model->getSelectionModel()->makeSelection(
            {DopeSheetKey(rotate, KeyFrame(10, 0)), DopeSheetKey(uniformRow, KeyFrame(20, 1))}, {},
            DopeSheetSelectionModel::eSelectionTypeClear);
        beginDopeSheetGesture();
        scene.model->moveSelectedKeysAndNodes(5);
        EXPECT_THAT(scene.keys(transform, "uniform"), ElementsAre(Pair(21, 1.)));
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(11, 1.), Pair(12.5, 2.)));
        scene.editor->getUndoStack()->undo();
        EXPECT_THAT(scene.keys(transform, "uniform"), ElementsAre(Pair(20, 1.)));
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(12.5, 2.)));
    });
}

/// An undo moves the keys that its step moved. Keys selected anew since then are not where the selection has them
/// until the redo: no box is drawn around the place they left, and the redo brings the box back around them.
TEST(DopeSheetEdit, NoBoxIsDrawnWhereKeysSelectedAnewWereBeforeAnUndoTookThemBack) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
        const auto select = [&](double a, double b) {
            selection->makeSelection(
                {DopeSheetKey(rotate, KeyFrame(a, 0)), DopeSheetKey(rotate, KeyFrame(b, 0))}, {},
                DopeSheetSelectionModel::eSelectionTypeClear | DopeSheetSelectionModel::eSelectionTypeAdd);
            scene.refresh();
        };
        select(10, 20);
        scene.model->moveSelectedKeysAndNodes(3);
        select(13, 23);
        ASSERT_LT(scene.view->getSelectedKeysBRect().x1, scene.view->getSelectedKeysBRect().x2);
        scene.editor->getUndoStack()->undo();
        scene.refresh();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 2.)));
        EXPECT_FALSE(scene.view->getSelectedKeysBRect().x1 < scene.view->getSelectedKeysBRect().x2);
        scene.editor->getUndoStack()->redo();
        scene.refresh();
        EXPECT_LT(scene.view->getSelectedKeysBRect().x1, 13.);
        EXPECT_GT(scene.view->getSelectedKeysBRect().x2, 23.);
    });
}

TEST(DopeSheetEdit, EachDragIsItsOwnUndoStep) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform =
            keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}, {"rotate", 30, 3.}}, -10, 40);
        const NodePtr read = openReader(scene);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        QTreeWidgetItem* clip = scene.row(read)->getTreeItem();
        QUndoStack* stack = scene.editor->getUndoStack();
        const double ppf = scene.pixelsPerFrame();
        const QPoint frames(static_cast<int>(2.2 * ppf), 0);

        // The same two selected keys, dragged twice from inside the box around them.
        scene.model->getSelectionModel()->makeSelection(
            {DopeSheetKey(rotate, KeyFrame(10, 1.)), DopeSheetKey(rotate, KeyFrame(20, 2.))}, {},
            DopeSheetSelectionModel::eSelectionTypeClear);
        scene.refresh();
        const int before = stack->index();
        const QPoint inBox = scene.keyPoint(15, rotate);
        scene.drag(inBox, inBox + frames);
        scene.drag(inBox + frames, inBox + frames + frames);
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(14, 1.), Pair(24, 2.), Pair(30, 3.)));
        EXPECT_EQ(stack->index(), before + 2);
        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(12, 1.), Pair(22, 2.), Pair(30, 3.)));
        stack->redo();

        // The left end of the clip, trimmed by two drags.
        const int beforeTrims = stack->index();
        scene.drag(scene.rowPoint(1, clip) - QPoint(2, 0), scene.rowPoint(4.2, clip));
        // The reader sets its starting time to its first frame a moment later: the clip's end is there then.
        scene.settle();
        scene.refresh();
        scene.drag(scene.rowPoint(4, clip) - QPoint(2, 0), scene.rowPoint(7.2, clip));
        EXPECT_EQ(scene.intKnob(read, "firstFrame")->getValue(0), 7);
        EXPECT_EQ(stack->index(), beforeTrims + 2);
        stack->undo();
        EXPECT_EQ(scene.intKnob(read, "firstFrame")->getValue(0), 4);
    });
}

TEST(DopeSheetEdit, RenamingTheSelectedNodeIsOneStepOnTheDopeSheetsStack) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = scene.reader(20);
        scene.open(read);
        scene.refresh();
        const DSNodePtr row = scene.row(read);
        ASSERT_TRUE(row);
        const std::string label = read->getLabel();
        scene.model->getSelectionModel()->makeSelection({}, {row}, DopeSheetSelectionModel::eSelectionTypeAdd);
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();
        scene.model->renameSelectedNode();
        auto* dialog = scene.editor->findChild<EditNodeNameDialog*>();
        ASSERT_NE(dialog, nullptr);
        dialog->getNameEdit()->setText("Plate");
        QTest::keyClick(dialog->getNameEdit(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return scene.editor->findChildren<EditNodeNameDialog*>().isEmpty(); }))
            << "the dialog is gone once closed";
        EXPECT_EQ(read->getLabel(), "Plate");
        EXPECT_EQ(stack->index(), before + 1);
        stack->undo();
        EXPECT_EQ(read->getLabel(), label);
    });
}

/// Keys typed at once after the rename key can still come to the dope sheet before the window system has given the
/// keyboard to the popup: they edit the name, and reach none of the dope sheet's shortcuts (Backspace would delete the
/// selected key, L make it linear).
TEST(DopeSheetEdit, KeysTypedBeforeTheRenamePopupHoldsTheKeyboardGoIntoItsName) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        transform->setLabel("Move");
        scene.model->getSelectionModel()->makeSelection(
            {DopeSheetKey(scene.knobRow(transform, "rotate", 0), KeyFrame(10, 1.))}, {scene.row(transform)},
            DopeSheetSelectionModel::eSelectionTypeClear);
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->count();
        QTest::keyClick(scene.view, Qt::Key_N);
        QPointer<EditNodeNameDialog> dialog = scene.editor->findChild<EditNodeNameDialog*>();
        ASSERT_TRUE(dialog);
        // As the window system hands them over: to the widget that still holds the keyboard.
        QTest::keyClick(scene.view, Qt::Key_Backspace);
        QTest::keyClick(scene.tree, Qt::Key_L);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->getTypedName().toStdString(), "Movl");
        EXPECT_EQ(stack->count(), before) << "a shortcut of the dope sheet ran";
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 2.)));
        QTest::keyClick(dialog->getNameEdit(), Qt::Key_Return);
        EXPECT_EQ(transform->getLabel(), "Movl");
        EXPECT_EQ(stack->count(), before + 1);
    });
}

/// A press on a retime's clip selects the retime, in place of what was selected, though it moves nothing; with Shift
/// it adds the retime; elsewhere the press clears the selection again.
TEST(DopeSheetEdit, APressOnARetimesClipSelectsTheRetime) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = scene.reader(20);
        const NodePtr retime = scene.create(kPluginIdOfxRetime);
        ASSERT_TRUE(read && retime && retime->connectInput(read, 0));
        for (const NodePtr& node : {read, retime}) scene.open(node);
        scene.settle();
        scene.view->centerOn(-10, 40);
        scene.refresh();
        const DSNodePtr readRow = scene.row(read), retimeRow = scene.row(retime);
        ASSERT_EQ(scene.range(retime), std::make_pair(1., 20.));
        const auto selected = [&] {
            std::list<DSKeyPtr> keys;
            std::vector<DSNodePtr> nodes;
            scene.model->getSelectionModel()->getCurrentSelection(&keys, &nodes);
            return nodes;
        };
        scene.model->getSelectionModel()->makeSelection({}, {readRow}, DopeSheetSelectionModel::eSelectionTypeClear);
        const int steps = scene.editor->getUndoStack()->count();
        scene.click(scene.rowPoint(10, retimeRow->getTreeItem()));
        EXPECT_EQ(selected(), std::vector<DSNodePtr>{retimeRow});
        EXPECT_EQ(scene.range(retime), std::make_pair(1., 20.));
        EXPECT_EQ(scene.editor->getUndoStack()->count(), steps);
        scene.click(scene.rowPoint(10, readRow->getTreeItem()), Qt::ShiftModifier);
        scene.click(scene.rowPoint(5, retimeRow->getTreeItem()), Qt::ShiftModifier);
        EXPECT_EQ(selected(), (std::vector<DSNodePtr>{retimeRow, readRow}));
        scene.click(scene.rowPoint(30, retimeRow->getTreeItem()));
        EXPECT_TRUE(selected().empty());
    });
}

TEST(DopeSheetEdit, AClipUnderACollapsedRowCanBeNeitherGrabbedNorBandSelected) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = scene.reader(20);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset);
        ASSERT_TRUE(read && offset);
        offset->connectInput(read, 0);
        scene.intKnob(offset, "timeOffset")->setValue(5, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited,
                                                      nullptr);
        scene.open(read);
        scene.open(offset);
        scene.view->centerOn(-10, 40);
        scene.refresh();
        const DSNodePtr readRow = scene.row(read), offsetRow = scene.row(offset);
        ASSERT_TRUE(readRow && offsetRow);
        ASSERT_EQ(readRow->getTreeItem()->parent(), offsetRow->getTreeItem());
        scene.tree->collapseItem(offsetRow->getTreeItem());
        scene.refresh();
        scene.settle();
        const ReaderState original = stateOf(read);
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();
        const double ppf = scene.pixelsPerFrame();

        // On the offset's row, just left of where the hidden reader's clip starts.
        const QPoint nearHiddenEdge(scene.rowPoint(1, nullptr).x() - 5, 4);
        scene.send(QEvent::MouseMove, nearHiddenEdge, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(scene.view->cursor().shape(), Qt::ArrowCursor);
        scene.drag(nearHiddenEdge, nearHiddenEdge + QPoint(static_cast<int>(4.2 * ppf), 0));
        scene.settle();
        EXPECT_EQ(stateOf(read), original) << "a drag on one row trimmed a reader that is not on screen";
        EXPECT_EQ(stack->index(), before);

        // A band dragged up past the view's top edge over the middle of the hidden clip, not of the offset's.
        scene.drag(QPoint(scene.rowPoint(8, nullptr).x(), 10), QPoint(scene.rowPoint(14, nullptr).x(), -3));
        EXPECT_FALSE(scene.model->getSelectionModel()->rangeIsSelected(readRow));
    });
}

/// Keys rolled up on a collapsed row, of a parameter or of a node, are taken by a band over that row: each key that
/// the rolled-up one stands for, and no other.
TEST(DopeSheetEdit, ABandOverACollapsedRowTakesTheKeysRolledUpThere) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        key(transform, "translate", 10, 5., 0);
        key(transform, "translate", 10, 6., 1);
        key(transform, "translate", 30, 7., 1);
        scene.refresh();
        const DSNodePtr node = scene.row(transform);
        const DSKnobPtr translate = scene.knobRow(transform, "translate", -1);
        ASSERT_TRUE(node && translate);
        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
        const auto band = [&](QTreeWidgetItem* item, double from, double to) {
            const QPoint start = scene.rowPoint(from, item), end = scene.rowPoint(to, item);
            scene.drag(start - QPoint(0, 4), end + QPoint(0, 4));
        };
        const auto selectedTimes = [&] {
            std::list<DSKeyPtr> keys;
            std::vector<DSNodePtr> nodes;
            selection->getCurrentSelection(&keys, &nodes);
            std::multiset<double> times;
            for (const DSKeyPtr& k : keys) times.insert(k->key.getTime());
            return times;
        };

        scene.tree->collapseItem(translate->getTreeItem());
        scene.refresh();
        band(translate->getTreeItem(), 7, 13);
        EXPECT_EQ(selectedTimes(), (std::multiset<double>{10, 10})) << "both dimensions' keys at 10";

        scene.tree->collapseItem(node->getTreeItem());
        scene.refresh();
        band(node->getTreeItem(), 17, 33);
        EXPECT_EQ(selectedTimes(), (std::multiset<double>{20, 30})) << "the rotation's key at 20, a translation's at 30";
    });
}

/// Opens the panels of `nodes` in turn, their rows one below the other, with the view on the frames -10 to 40.
void openInTurn(DopeSheetScene& scene, std::initializer_list<NodePtr> nodes) {
    for (const NodePtr& node : nodes) scene.open(node);
    scene.view->centerOn(-10, 40);
    scene.refresh();
}

/// A reader of 20 frames above a transform whose rotation is keyed at `times`, both open, the view on -10 to 40.
std::pair<NodePtr, NodePtr> readerAboveKeyedTransform(DopeSheetScene& scene, std::initializer_list<double> times) {
    const NodePtr read = scene.reader(20);
    const NodePtr transform = scene.create(kPluginIdOfxTransform);
    double value = 1.;
    for (const double t : times) key(transform, "rotate", t, value++);
    openInTurn(scene, {read, transform});
    return {read, transform};
}

TEST(DopeSheetEdit, TheCursorShowsWhatAHoverOrTheDragUnderWayDoes) {
    withDopeSheet([](DopeSheetScene& scene) {
        const auto [read, transform] = readerAboveKeyedTransform(scene, {10, 30});
        const DSNodePtr readRow = scene.row(read);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(readRow && rotate);
        QTreeWidgetItem* clip = readRow->getTreeItem();
        QUndoStack* stack = scene.editor->getUndoStack();
        const double ppf = scene.pixelsPerFrame();
        const QPoint step(static_cast<int>(3 * ppf), 0);
        // The reader's start follows its first frame a moment later; a clip edge is where the start says.
        const auto clipSettled = [&] {
            const auto value = [&](const char* name) { return DopeSheetScene::intKnob(read, name)->getValue(0); };
            return value("startingTime") == value("firstFrame") + value("timeOffset");
        };

        struct Case {
            const char* what;
            QPoint at;
            Qt::KeyboardModifiers modifiers;
            Qt::CursorShape hover, dragging;
        };
        const Case cases[] = {
            {"a key", scene.keyPoint(10, rotate), Qt::NoModifier, Qt::CrossCursor, Qt::OpenHandCursor},
            {"a key, panning with Alt", scene.keyPoint(10, rotate), Qt::AltModifier, Qt::CrossCursor, Qt::ArrowCursor},
            {"the clip's left edge", scene.rowPoint(1, clip) - QPoint(2, 0), Qt::NoModifier, Qt::SplitHCursor,
             Qt::SplitHCursor},
            {"inside the clip", scene.rowPoint(10, clip), Qt::NoModifier, Qt::OpenHandCursor, Qt::OpenHandCursor},
            {"empty space on a key row", scene.keyPoint(20, rotate), Qt::NoModifier, Qt::ArrowCursor,
             Qt::ArrowCursor},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            scene.send(QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
            EXPECT_EQ(scene.view->cursor().shape(), c.hover);
            const int before = stack->index();
            scene.send(QEvent::MouseButtonPress, c.at, Qt::LeftButton, Qt::LeftButton, c.modifiers);
            scene.send(QEvent::MouseMove, c.at + step / 3, Qt::NoButton, Qt::LeftButton, c.modifiers);
            scene.send(QEvent::MouseMove, c.at + step, Qt::NoButton, Qt::LeftButton, c.modifiers);
            EXPECT_EQ(scene.view->cursor().shape(), c.dragging);
            ASSERT_TRUE(GuiApp::waitFor(clipSettled));
            scene.send(QEvent::MouseButtonRelease, c.at + step, Qt::LeftButton, Qt::NoButton, c.modifiers);
            scene.refresh();
            // Released, the cursor is the hover one again, without waiting for a move.
            // Every drag here carries what was under the pointer along with it.
            EXPECT_EQ(scene.view->cursor().shape(), c.hover) << "after the release";
            while (stack->index() > before) stack->undo();
            ASSERT_TRUE(GuiApp::waitFor(clipSettled));
            scene.view->centerOn(-10, 40);
            scene.refresh();
        }
    });
}

TEST(DopeSheetEdit, TreeAndKeySelectionsFollowEachOther) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform =
            keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}, {"skewX", 30, 2.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();

        clickRow(scene, rotate->getTreeItem());
        EXPECT_EQ(selection->getSelectedKeyframesCount(), 2);
        EXPECT_TRUE(selection->keyframeIsSelected(rotate, KeyFrame(10, 0)));
        EXPECT_TRUE(selection->keyframeIsSelected(rotate, KeyFrame(20, 0)));

        // A rubber band over both keys of the row in the view selects the row in the tree; over one of them, not.
        scene.click(scene.keyPoint(35, rotate) + QPoint(0, 40));
        EXPECT_EQ(selection->getSelectedKeyframesCount(), 0);
        EXPECT_FALSE(selected(scene, rotate->getTreeItem()));
        const QPoint a = scene.keyPoint(8, rotate) - QPoint(0, 3), b = scene.keyPoint(22, rotate) + QPoint(0, 3);
        scene.drag(a, b);
        EXPECT_EQ(selection->getSelectedKeyframesCount(), 2);
        EXPECT_TRUE(selected(scene, rotate->getTreeItem()));
        scene.click(scene.keyPoint(35, rotate) + QPoint(0, 40));
        scene.drag(a, scene.keyPoint(15, rotate) + QPoint(0, 3));
        EXPECT_EQ(selection->getSelectedKeyframesCount(), 1);
        EXPECT_FALSE(selected(scene, rotate->getTreeItem()));

        // Only the tree's own selection model can follow the keys.
        QItemSelectionModel* own = scene.tree->selectionModel();
        QItemSelectionModel plain(scene.tree->model());
        scene.tree->setSelectionModel(&plain);
        EXPECT_THROW(scene.tree->onKeyframeSelectionChanged(false), std::logic_error);
        scene.tree->setSelectionModel(own);
    });
}

/// Rows that move in the tree, under a time node whose panel opens below them or out of one whose panel closes,
/// keep their selection, and the selected keys stay selected, also when a selected row leaves with its panel.
TEST(DopeSheetEdit, RowsMovedInTheTreeKeepTheirSelectionAndTheSelectedKeys) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        const NodePtr read = scene.reader(5);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset);
        ASSERT_TRUE(read && offset && transform->connectInput(read, 0) && offset->connectInput(transform, 0));
        scene.open(read);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        // One key of the two, which selects no row in the tree, and the reader's clip, which selects its row.
        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
        selection->makeSelection({DopeSheetKey(rotate, KeyFrame(10, 1.))}, {scene.row(read)},
                                 DopeSheetSelectionModel::eSelectionTypeClear);
        const auto expectSelected = [&](const char* what, bool readerToo) {
            EXPECT_EQ(selection->getSelectedKeyframesCount(), 1) << what;
            EXPECT_TRUE(selection->keyframeIsSelected(rotate, KeyFrame(10, 0))) << what;
            if (!readerToo) return;
            EXPECT_TRUE(selection->rangeIsSelected(scene.row(read))) << what;
            EXPECT_TRUE(selected(scene, scene.row(read)->getTreeItem())) << what;
        };
        expectSelected("as selected", true);
        scene.open(offset);
        ASSERT_EQ(scene.row(read)->getTreeItem()->parent(), scene.row(offset)->getTreeItem());
        expectSelected("moved under the time offset", true);
        scene.close(offset);
        ASSERT_EQ(scene.row(read)->getTreeItem()->parent(), nullptr);
        expectSelected("moved out of it", true);
        scene.close(read);
        expectSelected("the selected reader's row gone", false);
    });
}

TEST(DopeSheetEdit, ThePanelsKeysWorkWhileTheTreeHasTheFocus) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        scene.window->activateWindow();
        clickRow(scene, rotate->getTreeItem());
        ASSERT_EQ(QApplication::focusWidget(), scene.tree);
        const CurvePtr curve = transform->getKnobByName("rotate")->getCurve(ViewSpec(0), 0);
        const auto interpolations = [&] {
            std::vector<KeyframeTypeEnum> out;
            for (const KeyFrame& k : curve->getKeyFrames_mt_safe()) out.push_back(k.getInterpolation());
            return out;
        };
        // Letters are the interpolation keys, not a search of the row names; Ctrl+C copies keys, not a name.
        QTest::keyClick(scene.tree, Qt::Key_L);
        EXPECT_THAT(interpolations(), ElementsAre(eKeyframeTypeLinear, eKeyframeTypeLinear));
        QTest::keyClick(scene.tree, Qt::Key_K);
        EXPECT_THAT(interpolations(), ElementsAre(eKeyframeTypeConstant, eKeyframeTypeConstant));
        QTest::keyClick(scene.tree, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(scene.model->getKeyClipboard().size(), 2u);
        // Keys that are none of the panel's still move through the tree.
        QTest::keyClick(scene.tree, Qt::Key_Up);
        EXPECT_EQ(scene.tree->currentItem(), scene.row(transform)->getTreeItem());
    });
}

/// A press in the view takes the keyboard from a field that had it elsewhere in the window: the panel's keys that
/// follow act on the keys, not on the field.
TEST(DopeSheetEdit, APressInTheViewTakesTheKeyboardForThePanel) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        scene.window->activateWindow();
        auto* field = scene.item(transform)->getSettingsPanel()->findChild<QLineEdit*>();
        ASSERT_TRUE(field);
        field->setFocus(Qt::OtherFocusReason);
        GuiApp::waitFor([&] { return field->hasFocus(); });
        const QString text = field->text();
        QTest::mouseClick(scene.view, Qt::LeftButton, Qt::NoModifier, scene.keyPoint(20, rotate));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_L);
        EXPECT_EQ(field->text(), text);
        KeyFrame k;
        ASSERT_TRUE(transform->getKnobByName("rotate")->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(20, &k));
        EXPECT_EQ(k.getInterpolation(), eKeyframeTypeLinear);
    });
}

TEST(DopeSheetEdit, AfterSelectAllADragMovesEveryKeyAndClipOnceGroupContentsIncluded) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr groupNode = scene.create(kPluginIdGroup);
        ASSERT_TRUE(groupNode && groupNode->isEffectGroup());
        const NodeCollectionPtr group =
            std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
        // The group's own graph, as the window shows it, holds the items of the nodes inside.
        scene.window->addGroupGui(createNodeGraphPane(scene.window, group), scene.window->getAnchor());
        const NodePtr inner = scene.create(kPluginIdOfxTransform, group);
        ASSERT_TRUE(inner);
        key(inner, "rotate", 10, 1.);
        key(inner, "rotate", 11, 2.);
        key(inner, "rotate", 20, 3.);
        const NodePtr top = scene.create(kPluginIdOfxTransform);
        key(top, "rotate", 30, 4.);
        key(top, "rotate", 31, 5.);
        const NodePtr read = scene.reader(10);
        ASSERT_TRUE(scene.item(groupNode));
        ASSERT_TRUE(scene.item(inner));
        scene.open(groupNode);
        scene.open(inner);
        scene.open(top);
        scene.open(read);
        scene.view->centerOn(-10, 60);
        scene.refresh();
        ASSERT_TRUE(scene.row(groupNode) && scene.row(inner));
        EXPECT_EQ(scene.row(inner)->getTreeItem()->parent(), scene.row(groupNode)->getTreeItem());

        QTest::keyClick(scene.editor, Qt::Key_A, Qt::ControlModifier);
        scene.refresh();
        const RectD box = scene.view->getSelectedKeysBRect();
        ASSERT_LT(box.x1, box.x2);
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();
        const double ppf = scene.pixelsPerFrame();
        const QPoint from = scene.keyPoint(30, scene.knobRow(top, "rotate", 0));
        scene.drag(from, from + QPoint(static_cast<int>(5.2 * ppf), 0));
        GuiApp::save(scene.grab(), "dopesheet_select_all_drag");
        EXPECT_THAT(scene.keys(inner, "rotate"), ElementsAre(Pair(15, 1.), Pair(16, 2.), Pair(25, 3.)));
        EXPECT_THAT(scene.keys(top, "rotate"), ElementsAre(Pair(35, 4.), Pair(36, 5.)));
        EXPECT_EQ(scene.intKnob(read, "startingTime")->getValue(0), 6);
        EXPECT_EQ(stack->index(), before + 1);
        // The keys that the group took along stay selected where they now are.
        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
        const DSKnobPtr innerRotate = scene.knobRow(inner, "rotate", 0);
        const auto selectedAt = [&](std::initializer_list<double> times) {
            return std::all_of(times.begin(), times.end(),
                               [&](double t) { return selection->keyframeIsSelected(innerRotate, KeyFrame(t, 0)); });
        };
        EXPECT_TRUE(selectedAt({15, 16, 25}));
        stack->undo();
        EXPECT_TRUE(selectedAt({10, 11, 20}));
        EXPECT_THAT(scene.keys(inner, "rotate"), ElementsAre(Pair(10, 1.), Pair(11, 2.), Pair(20, 3.)));
        EXPECT_THAT(scene.keys(top, "rotate"), ElementsAre(Pair(30, 4.), Pair(31, 5.)));
        EXPECT_EQ(scene.intKnob(read, "startingTime")->getValue(0), 1);
        stack->redo();
        EXPECT_THAT(scene.keys(inner, "rotate"), ElementsAre(Pair(15, 1.), Pair(16, 2.), Pair(25, 3.)));
    });
}

TEST(DopeSheetEdit, RelativePasteLandsAtTheCurrentFrameAndUndoGivesBackWhatItOverwrote) {
    withDopeSheet([](DopeSheetScene& scene) {
        const auto [a, b] = keyedTransforms(scene, {{"rotate", 10, 1.}, {"rotate", 14, 5.}},
                                            {{"rotate", 20, 100.}, {"rotate", 30, 200.}}, 0, 40);
        const Keys original = scene.keys(b, "rotate");

        clickRow(scene, scene.knobRow(a, "rotate", 0)->getTreeItem());
        QTest::keyClick(scene.editor, Qt::Key_C, Qt::ControlModifier);
        clickRow(scene, scene.knobRow(b, "rotate", 0)->getTreeItem());
        scene.instance->getTimeLine()->seekFrame(20, false, nullptr, eTimelineChangeReasonOtherSeek);
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();
        QTest::keyClick(scene.editor, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(stack->index(), before + 1);
        EXPECT_THAT(scene.keys(b, "rotate"), ElementsAre(Pair(20, 1.), Pair(24, 5.), Pair(30, 200.)));
        EXPECT_THAT(scene.keys(a, "rotate"), ElementsAre(Pair(10, 1.), Pair(14, 5.))) << "only selected rows";
        stack->undo();
        EXPECT_EQ(scene.keys(b, "rotate"), original);
        stack->redo();
        EXPECT_THAT(scene.keys(b, "rotate"), ElementsAre(Pair(20, 1.), Pair(24, 5.), Pair(30, 200.)));

        // Onto a parameter without animation: undo leaves it without, at the value it had.
        const auto skew = scene.doubleKnob(b, "skewX");
        skew->setValue(0.25, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
        scene.editor->pushUndoCommand(new DSPasteKeysCommand(scene.model->getKeyClipboard(),
                                                             {scene.knobRow(b, "skewX", 0)}, false, scene.editor));
        EXPECT_TRUE(skew->hasAnimation());
        stack->undo();
        EXPECT_FALSE(skew->hasAnimation());
        EXPECT_EQ(skew->getValue(0), 0.25);
        // A value set from elsewhere between the undo and the redo is the one that the next undo gives back.
        skew->setValue(0.6, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
        stack->redo();
        EXPECT_TRUE(skew->hasAnimation());
        stack->undo();
        EXPECT_FALSE(skew->hasAnimation());
        EXPECT_EQ(skew->getValue(0), 0.6);
    });
}

/// Keys copied from both dimensions of a position land each on its own dimension of another position, also once the
/// panel they were copied from has closed; keys of one dimension land on every dimension of the row they are pasted
/// onto.
TEST(DopeSheetEdit, KeysCopiedFromSeveralDimensionsArePastedEachOnItsOwn) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr a = scene.create(kPluginIdOfxTransform);
        key(a, "translate", 5, 7., 0);
        key(a, "translate", 5, 8., 1);
        key(a, "translate", 9, 1., 0);
        key(a, "translate", 9, 2., 1);
        key(a, "rotate", 3, 30.);
        const NodePtr b = scene.create(kPluginIdOfxTransform);
        key(b, "translate", 40, 0., 0);
        scene.open(a);
        scene.open(b);
        scene.view->centerOn(0, 50);
        scene.refresh();
        QUndoStack* stack = scene.editor->getUndoStack();
        const auto copyRow = [&](const NodePtr& node, const char* name, int dimension) {
            clickRow(scene, scene.knobRow(node, name, dimension)->getTreeItem());
            QTest::keyClick(scene.editor, Qt::Key_C, Qt::ControlModifier);
        };

        copyRow(a, "translate", -1);
        ASSERT_EQ(scene.model->getKeyClipboard().size(), 4u);
        clickRow(scene, scene.knobRow(b, "translate", -1)->getTreeItem());
        scene.instance->getTimeLine()->seekFrame(20, false, nullptr, eTimelineChangeReasonOtherSeek);
        QTest::keyClick(scene.editor, Qt::Key_V, Qt::ControlModifier);
        EXPECT_THAT(scene.keys(b, "translate", 0), ElementsAre(Pair(20, 7.), Pair(24, 1.), Pair(40, 0.)));
        EXPECT_THAT(scene.keys(b, "translate", 1), ElementsAre(Pair(20, 8.), Pair(24, 2.)));
        stack->undo();
        EXPECT_THAT(scene.keys(b, "translate", 0), ElementsAre(Pair(40, 0.)));
        EXPECT_TRUE(scene.keys(b, "translate", 1).empty());

        copyRow(a, "rotate", 0);
        clickRow(scene, scene.knobRow(b, "translate", -1)->getTreeItem());
        QTest::keyClick(scene.editor, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_THAT(scene.keys(b, "translate", 0), ElementsAre(Pair(3, 30.), Pair(40, 0.)));
        EXPECT_THAT(scene.keys(b, "translate", 1), ElementsAre(Pair(3, 30.)));
        stack->undo();

        // The copied keys keep their dimensions once the panel they were copied from has closed.
        copyRow(a, "translate", -1);
        scene.close(a);
        clickRow(scene, scene.knobRow(b, "translate", -1)->getTreeItem());
        QTest::keyClick(scene.editor, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_THAT(scene.keys(b, "translate", 0), ElementsAre(Pair(5, 7.), Pair(9, 1.), Pair(40, 0.)));
        EXPECT_THAT(scene.keys(b, "translate", 1), ElementsAre(Pair(5, 8.), Pair(9, 2.)));
    });
}

/// Keys copied from two parameters keyed at the same frames, pasted onto one row: its redo gives what the paste gave,
/// and every undo gives back the row as it was, the key the paste replaced included.
TEST(DopeSheetEdit, KeysOfSeveralParametersAtOneFramePastedOntoOneRowAreRedoneAndUndoneAlike) {
    withDopeSheet([](DopeSheetScene& scene) {
        const auto [a, b] =
            keyedTransforms(scene, {{"rotate", 5, 30.}, {"rotate", 9, 40.}, {"skewX", 5, 0.5}, {"skewX", 12, 0.25}},
                            {{"skewY", 5, 0.9}, {"skewY", 30, 0.1}}, 0, 40);
        clickRow(scene, scene.knobRow(a, "rotate", 0)->getTreeItem());
        clickRow(scene, scene.knobRow(a, "skewX", 0)->getTreeItem(), Qt::ControlModifier);
        QTest::keyClick(scene.editor, Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(scene.model->getKeyClipboard().size(), 4u);
        const Keys original = scene.keys(b, "skewY");
        clickRow(scene, scene.knobRow(b, "skewY", 0)->getTreeItem());
        QUndoStack* stack = scene.editor->getUndoStack();
        QTest::keyClick(scene.editor, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        const Keys pasted = scene.keys(b, "skewY");
        ASSERT_EQ(pasted.size(), 4u) << "one key at 5, 9, 12 and 30";
        EXPECT_EQ(pasted.back(), Keys::value_type(30, 0.1));
        for (int round = 0; round < 2; ++round) {
            stack->undo();
            EXPECT_EQ(scene.keys(b, "skewY"), original) << "undo " << round;
            stack->redo();
            EXPECT_EQ(scene.keys(b, "skewY"), pasted) << "redo " << round;
        }
    });
}

/// A transform with a text parameter of its own, keyed "alpha" at 10, "beta" at 20 and "gamma" at 30, its panel open.
KnobStringPtr keyedText(DopeSheetScene& scene, const std::string& name) {
    const NodePtr transform = scene.create(kPluginIdOfxTransform);
    const EffectInstancePtr effect = transform->getEffectInstance();
    const KnobPagePtr page = effect->createPageKnob("controls", "Controls");
    const KnobStringPtr text = effect->createStringKnob(name, name, true);
    page->addKnob(text);
    text->setValueAtTime(10, std::string("alpha"), ViewSpec::all(), 0);
    text->setValueAtTime(20, std::string("beta"), ViewSpec::all(), 0);
    text->setValueAtTime(30, std::string("gamma"), ViewSpec::all(), 0);
    scene.open(transform);
    scene.item(transform)->getSettingsPanel()->recreateUserKnobs(true);
    QApplication::processEvents();
    return text;
}

/// The text that the parameter shows at each of `times`.
std::vector<std::string> textsAt(const KnobStringPtr& text, std::initializer_list<double> times) {
    std::vector<std::string> out;
    for (const double t : times) out.push_back(text->getValueAtTime(t, 0));
    return out;
}

/// The keys of a text parameter designate its texts: a deleted key's undo brings its text back, a paste's undo
/// leaves every text where it was, and pasted keys show the texts that were copied.
TEST(DopeSheetEdit, TheKeysOfATextParameterComeBackWithTheirTexts) {
    withDopeSheet([](DopeSheetScene& scene) {
        scene.view->centerOn(0, 40);
        const KnobStringPtr text = keyedText(scene, "words");
        const DSKnobPtr row = scene.model->findDSKnob(text, 0);
        ASSERT_TRUE(row);
        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
        const auto select = [&](const DSKnobPtr& on, std::initializer_list<double> times) {
            std::vector<DopeSheetKey> keys;
            const CurvePtr curve = on->getInternalKnob()->getCurve(ViewSpec(0), 0);
            for (const double t : times) {
                KeyFrame k;
                ASSERT_TRUE(curve->getKeyFrameWithTime(t, &k));
                keys.emplace_back(on, k);
            }
            selection->makeSelection(keys, {}, DopeSheetSelectionModel::eSelectionTypeClear |
                                                   DopeSheetSelectionModel::eSelectionTypeAdd);
        };
        const auto all = {10., 15., 20., 25., 30., 35.};
        const std::vector<std::string> original = textsAt(text, all);
        ASSERT_EQ(original, (std::vector<std::string>{"alpha", "alpha", "beta", "beta", "gamma", "gamma"}));
        QUndoStack* stack = scene.editor->getUndoStack();

        select(row, {20});
        scene.model->deleteSelectedKeyframes();
        EXPECT_EQ(textsAt(text, {20, 25}), (std::vector<std::string>{"alpha", "alpha"}));
        stack->undo();
        EXPECT_EQ(textsAt(text, all), original) << "the deleted key's text is back";
        stack->redo();
        stack->undo();
        EXPECT_EQ(textsAt(text, all), original) << "and again after a redo";

        // Scaled twice as long about frame 0, in two steps of one drag: each key takes its text along, and undo and
        // redo give both places back.
        select(row, {10, 20, 30});
        beginDopeSheetGesture();
        scene.model->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 1.5, 1, 0, 0, true, 0, 0, 0));
        scene.model->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 4. / 3, 1, 0, 0, true, 0, 0, 0));
        const auto scaled = {20., 35., 40., 55., 60.};
        const std::vector<std::string> scaledTexts{"alpha", "alpha", "beta", "beta", "gamma"};
        EXPECT_EQ(textsAt(text, scaled), scaledTexts);
        stack->undo();
        EXPECT_EQ(textsAt(text, all), original) << "a scale's undo";
        stack->redo();
        EXPECT_EQ(textsAt(text, scaled), scaledTexts) << "a scale's redo";
        stack->undo();
        EXPECT_EQ(textsAt(text, all), original);

        // A key set with Ctrl+double-click before the others: the text shown there, and undo gives back the rest.
        scene.refresh();
        scene.send(QEvent::MouseButtonDblClick, scene.keyPoint(5, row), Qt::LeftButton, Qt::LeftButton,
                   Qt::ControlModifier);
        ASSERT_EQ(text->getCurve(ViewSpec(0), 0)->getKeyFramesCount(), 4);
        EXPECT_EQ(textsAt(text, all), original);
        stack->undo();
        EXPECT_EQ(text->getCurve(ViewSpec(0), 0)->getKeyFramesCount(), 3);
        EXPECT_EQ(textsAt(text, all), original) << "the inserted key's undo";

        // Copied at 10 and 20, pasted relative at 25 on the same row and at 0 on another parameter's row.
        select(row, {10, 20});
        scene.model->copySelectedKeys();
        const KnobStringPtr other = keyedText(scene, "others");
        other->setValueAtTime(10, std::string("one"), ViewSpec::all(), 0);
        other->setValueAtTime(20, std::string("two"), ViewSpec::all(), 0);
        other->setValueAtTime(30, std::string("three"), ViewSpec::all(), 0);
        const DSKnobPtr otherRow = scene.model->findDSKnob(other, 0);
        ASSERT_TRUE(otherRow);
        const std::vector<std::string> otherOriginal = textsAt(other, {0, 10, 20, 30});
        scene.instance->getTimeLine()->seekFrame(25, false, nullptr, eTimelineChangeReasonOtherSeek);
        scene.editor->pushUndoCommand(new DSPasteKeysCommand(scene.model->getKeyClipboard(), {row}, true, scene.editor));
        EXPECT_EQ(textsAt(text, {10, 20, 25, 30, 35}),
                  (std::vector<std::string>{"alpha", "beta", "alpha", "gamma", "beta"}));
        stack->undo();
        EXPECT_EQ(textsAt(text, all), original) << "a paste's undo leaves every text as it was";

        scene.instance->getTimeLine()->seekFrame(0, false, nullptr, eTimelineChangeReasonOtherSeek);
        scene.editor->pushUndoCommand(
            new DSPasteKeysCommand(scene.model->getKeyClipboard(), {otherRow}, true, scene.editor));
        EXPECT_EQ(textsAt(other, {0, 10, 20, 30}), (std::vector<std::string>{"alpha", "beta", "two", "three"}));
        stack->undo();
        EXPECT_EQ(textsAt(other, {0, 10, 20, 30}), otherOriginal);

        // Every key deleted, and redone after a script gave the keys other texts under the same numbers: the redo
        // leaves the text of the keys it takes, and its undo gives them back with those texts.
        selectAllKeysOf(scene, row);
        scene.model->deleteSelectedKeyframes();
        ASSERT_EQ(text->getValue(0), "gamma");
        stack->undo();
        for (const double t : {10., 20., 30.}) text->setValueAtTime(t, std::string("delta"), ViewSpec::all(), 0);
        ASSERT_EQ(text->getCurve(ViewSpec(0), 0)->getKeyFramesCount(), 3);
        stack->redo();
        EXPECT_FALSE(text->isAnimated(0));
        EXPECT_EQ(text->getValue(0), "delta");
        stack->undo();
        EXPECT_EQ(textsAt(text, {10, 20, 30}), (std::vector<std::string>{"delta", "delta", "delta"}));
    });
}

/// Keys of a number parameter pasted onto a text parameter key there the text it shows at their times, as a key set
/// there from the view would, and keep it when a text is keyed before them; the paste's undo gives back the texts.
TEST(DopeSheetEdit, NumberKeysPastedOntoATextParameterKeyTheTextShownThere) {
    withDopeSheet([](DopeSheetScene& scene) {
        scene.view->centerOn(0, 50);
        const KnobStringPtr text = keyedText(scene, "words");
        const NodePtr node = dynamic_cast<EffectInstance*>(text->getHolder())->getNode();
        key(node, "rotate", 12, 2.);
        key(node, "rotate", 40, 0.);
        scene.refresh();
        const DSKnobPtr textRow = scene.model->findDSKnob(text, 0);
        const DSKnobPtr rotate = scene.knobRow(node, "rotate", 0);
        ASSERT_TRUE(textRow && rotate);
        const auto all = {10., 12., 20., 30., 40.};
        const std::vector<std::string> original = textsAt(text, all);
        ASSERT_EQ(original, (std::vector<std::string>{"alpha", "alpha", "beta", "gamma", "gamma"}));
        selectAllKeysOf(scene, rotate);
        scene.model->copySelectedKeys();
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const bool asCopied : {true, false}) {
            SCOPED_TRACE(asCopied ? "the copy pasted" : "the keys given");
            if (asCopied) {
                scene.tree->clearSelection();
                clickRow(scene, textRow->getTreeItem());
                scene.model->pasteKeys(false);
            } else {
                scene.editor->pushUndoCommand(
                    new DSPasteKeysCommand(scene.model->getKeyClipboard(), {textRow}, false, scene.editor));
            }
            ASSERT_EQ(text->getCurve(ViewSpec(0), 0)->getKeyFramesCount(), 5);
            EXPECT_EQ(textsAt(text, all), original) << "each pasted key shows what was shown at its time";
            text->setValueAtTime(5, std::string("first"), ViewSpec::all(), 0);
            EXPECT_EQ(textsAt(text, all), original) << "a text keyed before leaves the pasted keys theirs";
            stack->undo();
            text->deleteValueAtTime(eCurveChangeReasonFromEngine, 5, ViewSpec::all(), 0, false);
            EXPECT_EQ(text->getCurve(ViewSpec(0), 0)->getKeyFramesCount(), 3);
            EXPECT_EQ(textsAt(text, all), original);
            stack->redo();
            EXPECT_EQ(text->getCurve(ViewSpec(0), 0)->getKeyFramesCount(), 5);
            EXPECT_EQ(textsAt(text, all), original) << "the redo";
            stack->undo();
        }
    });
}

/// On a text parameter, a key set meanwhile before the edit's keys renumbers the texts that they designate: undo and
/// redo of a scale, an interpolation change or a paste still give back and take again the edit's keys alone, each
/// with its own text.
TEST(DopeSheetEdit, UndoAndRedoOnATextParameterKeepTheTextsOfAKeySetMeanwhile) {
    withDopeSheet([](DopeSheetScene& scene) {
        const KnobStringPtr text = keyedText(scene, "words");
        const DSKnobPtr row = scene.model->findDSKnob(text, 0);
        ASSERT_TRUE(row);
        const auto selectAll = [&] { selectAllKeysOf(scene, row); };
        const auto count = [&] { return text->getCurve(ViewSpec(0), 0)->getKeyFramesCount(); };
        using Texts = std::vector<std::string>;
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const double meanwhile : {5., 70.}) {
            SCOPED_TRACE(meanwhile);
            selectAll();
            scene.model->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 2, 1, 0, 0, true, 0, 0, 0));
            ASSERT_EQ(textsAt(text, {20, 40, 60}), (Texts{"alpha", "beta", "gamma"}));
            text->setValueAtTime(meanwhile, std::string("zeta"), ViewSpec::all(), 0);
            stack->undo();
            EXPECT_EQ(count(), 4) << "a scale's undo";
            EXPECT_EQ(textsAt(text, {meanwhile, 10, 20, 30}), (Texts{"zeta", "alpha", "beta", "gamma"}));
            stack->redo();
            EXPECT_EQ(count(), 4) << "a scale's redo";
            EXPECT_EQ(textsAt(text, {meanwhile, 20, 40, 60}), (Texts{"zeta", "alpha", "beta", "gamma"}));
            stack->undo();
            text->deleteValueAtTime(eCurveChangeReasonFromEngine, meanwhile, ViewSpec::all(), 0, false);
            ASSERT_EQ(count(), 3);

            selectAll();
            scene.model->setSelectedKeysInterpolation(eKeyframeTypeLinear);
            text->setValueAtTime(meanwhile, std::string("zeta"), ViewSpec::all(), 0);
            stack->undo();
            EXPECT_EQ(count(), 4) << "an interpolation change's undo";
            EXPECT_EQ(textsAt(text, {meanwhile, 10, 20, 30}), (Texts{"zeta", "alpha", "beta", "gamma"}));
            text->deleteValueAtTime(eCurveChangeReasonFromEngine, meanwhile, ViewSpec::all(), 0, false);
            ASSERT_EQ(textsAt(text, {10, 20, 30}), (Texts{"alpha", "beta", "gamma"}));

            // The key at 20 copied and pasted at 50.
            KeyFrame beta;
            ASSERT_TRUE(text->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(20, &beta));
            scene.model->getSelectionModel()->makeSelection({DopeSheetKey(row, beta)}, {},
                                                            DopeSheetSelectionModel::eSelectionTypeClear);
            scene.model->copySelectedKeys();
            scene.instance->getTimeLine()->seekFrame(50, false, nullptr, eTimelineChangeReasonOtherSeek);
            scene.editor->pushUndoCommand(
                new DSPasteKeysCommand(scene.model->getKeyClipboard(), {row}, true, scene.editor));
            ASSERT_EQ(count(), 4);
            text->setValueAtTime(meanwhile, std::string("zeta"), ViewSpec::all(), 0);
            stack->undo();
            EXPECT_EQ(count(), 4) << "a paste's undo";
            EXPECT_EQ(textsAt(text, {meanwhile, 10, 20, 30}), (Texts{"zeta", "alpha", "beta", "gamma"}));
            text->deleteValueAtTime(eCurveChangeReasonFromEngine, meanwhile, ViewSpec::all(), 0, false);
            ASSERT_EQ(textsAt(text, {10, 20, 30}), (Texts{"alpha", "beta", "gamma"}));
        }
    });
}

/// While a node renders, an edit of its keys lands in the curve that the views show, and in the parameter's own
/// curve only once the render ends: each edit made meanwhile starts from the keys shown, and its undo keeps the edit
/// before it.
TEST(DopeSheetEdit, EditsMadeWhileTheNodeRendersStartFromTheKeysTheViewShows) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 30, 3.}}, 0, 40);
        const DSKnobPtr row = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(row);
        QUndoStack* stack = scene.editor->getUndoStack();
        const auto select = [&](std::initializer_list<double> times) {
            std::vector<DopeSheetKey> keys;
            const CurvePtr shown = row->getKnobGui()->getCurve(ViewSpec(0), 0);
            for (const double t : times) {
                KeyFrame k;
                EXPECT_TRUE(shown->getKeyFrameWithTime(t, &k)) << t;
                keys.emplace_back(row, k);
            }
            scene.model->getSelectionModel()->makeSelection(
                keys, {}, DopeSheetSelectionModel::eSelectionTypeClear | DopeSheetSelectionModel::eSelectionTypeAdd);
            beginDopeSheetGesture();
        };
        const auto paste = [&](double time) {
            scene.editor->pushUndoCommand(
                new DSPasteKeysCommand({DopeSheetKey(row, KeyFrame(time, 2., 0, 0, eKeyframeTypeSmooth))}, scene.editor));
            QApplication::processEvents();
        };
        const auto times = [&] {
            transform->dequeueActions();
            QApplication::processEvents();
            std::vector<double> out;
            for (const auto& [t, v] : scene.keys(transform, "rotate")) out.push_back(t);
            return out;
        };
        const struct {
            const char* what;
            std::function<void()> edits;
            std::vector<double> after;
        } cases[] = {
            {"an interpolation change undone after a paste",
             [&] {
                 paste(20);
                 select({10});
                 scene.model->setSelectedKeysInterpolation(eKeyframeTypeBroken);
                 stack->undo();
             },
             {10, 20, 30}},
            {"the pasted key deleted", [&] { select({20}); scene.model->deleteSelectedKeyframes(); }, {10, 30}},
            {"the deletion undone", [&] { stack->undo(); }, {10, 20, 30}},
            {"the pasted key moved twice",
             [&] {
                 select({20});
                 scene.model->moveSelectedKeysAndNodes(2);
                 QApplication::processEvents();
                 select({22});
                 scene.model->moveSelectedKeysAndNodes(2);
             },
             {10, 24, 30}},
            {"a paste undone after another", [&] { paste(5); paste(7); stack->undo(); }, {5, 10, 24, 30}},
            {"a scale undone after a paste",
             [&] {
                 paste(2);
                 select({2, 5});
                 scene.model->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 2, 1, 0, 0, true, 0, 0, 0));
                 stack->undo();
             },
             {2, 5, 10, 24, 30}},
        };
        for (const auto& c : cases) {
            {
                const RenderingFlagSetter rendering(transform);
                c.edits();
            }
            EXPECT_EQ(times(), c.after) << c.what;
        }
        // A click picks a key where the view shows it.
        {
            const RenderingFlagSetter rendering(transform);
            paste(15);
            scene.click(scene.keyPoint(15, row));
            EXPECT_EQ(scene.model->getSelectionModel()->getSelectedKeyframesCount(), 1);
        }
        // Every key deleted: the parameter keeps the value of the last one, as it does with no render.
        times();
        const auto rotate = scene.doubleKnob(transform, "rotate");
        const double shown = scene.keys(transform, "rotate").back().second;
        ASSERT_NE(shown, rotate->getRawValue(0));
        {
            const RenderingFlagSetter rendering(transform);
            selectAllKeysOf(scene, row);
            scene.model->deleteSelectedKeyframes();
        }
        EXPECT_EQ(times(), std::vector<double>());
        EXPECT_EQ(rotate->getValue(0), shown);

        // A plug-in's edit that gave a parameter its first key, undone while the node renders after the only other
        // key was deleted in the view: the parameter gets back its value from before the key, not the key's.
        const auto skew = scene.doubleKnob(transform, "skewX");
        const auto skewGui = std::dynamic_pointer_cast<KnobGui>(skew->getKnobGuiPointer());
        ASSERT_TRUE(skewGui);
        ASSERT_FALSE(skew->isAnimated(0));
        const double before = skew->getValue(0);
        QUndoStack edits;
        edits.push(new MultipleKnobEditsUndoCommand(skewGui, eValueChangedReasonPluginEdited, true, true,
                                                    QVariant(before + 0.5), 0, 5.));
        key(transform, "skewX", 10, before + 2);
        const DSKnobPtr skewRow = scene.knobRow(transform, "skewX", 0);
        ASSERT_TRUE(skewRow);
        {
            const RenderingFlagSetter rendering(transform);
            KeyFrame other;
            ASSERT_TRUE(shownCurveOf(skew, 0)->getKeyFrameWithTime(10, &other));
            scene.model->getSelectionModel()->makeSelection({DopeSheetKey(skewRow, other)}, {},
                                                            DopeSheetSelectionModel::eSelectionTypeClear);
            scene.model->deleteSelectedKeyframes();
            ASSERT_EQ(shownCurveOf(skew, 0)->getKeyFramesCount(), 1);
            edits.undo();
        }
        times();
        EXPECT_EQ(scene.keys(transform, "skewX"), Keys());
        EXPECT_EQ(skew->getValue(0), before) << "its own value, not the key's";
    });
}

/// A plug-in's edits and their undos and redos, made while the node renders, land in the order they were made, among
/// the edits of the dope sheet made meanwhile: once the render ends, the parameter holds what the same steps leave
/// with no render, keys, value and expression alike.
TEST(DopeSheetEdit, EditsMadeWhileTheNodeRendersLandInTheOrderTheyWereMade) {
    GuiApp program;
    const int status = program.run({}, [](GuiApp& app) {
        DopeSheetScene scene(app);
        scene.instance->getTimeLine()->seekFrame(7, false, nullptr, eTimelineChangeReasonOtherSeek);
        struct Run {
            NodePtr transform;
            std::shared_ptr<Knob<double>> rotate;
            KnobGuiPtr gui;
            QUndoStack stack;
        };
        using Step = std::function<void(DopeSheetScene&, Run&)>;
        const auto pluginKey = [](double time, double value) -> Step {
            return [=](DopeSheetScene&, Run& run) {
                run.stack.push(new MultipleKnobEditsUndoCommand(run.gui, eValueChangedReasonPluginEdited, true, true,
                                                                QVariant(value), 0, time));
            };
        };
        const auto pluginValue = [](double value) -> Step {
            return [=](DopeSheetScene&, Run& run) {
                run.stack.push(new MultipleKnobEditsUndoCommand(run.gui, eValueChangedReasonPluginEdited, true, false,
                                                                QVariant(value), 0, 7.));
            };
        };
        const auto scriptValue = [](double value) -> Step {
            return [=](DopeSheetScene&, Run& run) {
                run.rotate->setValue(value, ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr);
            };
        };
        const auto panelValue = [](double value) -> Step {
            return [=](DopeSheetScene&, Run& run) {
                run.stack.push(new KnobUndoCommand<double>(run.gui, run.rotate->getValue(0), value, 0, true));
            };
        };
        // A value typed in the panel's field, and one that a plug-in sets from its overlay: each reads the value it
        // replaces itself.
        const auto typedValue = [](const char* value) -> Step {
            return [=](DopeSheetScene&, Run& run) {
                SpinBox* field = nullptr;
                std::dynamic_pointer_cast<KnobGuiDouble>(run.gui)->getSpinBox(0, &field);
                ASSERT_TRUE(field);
                field->setFocus();
                field->selectAll();
                QTest::keyClicks(field, value);
                QTest::keyClick(field, Qt::Key_Return);
            };
        };
        const auto overlayValue = [](double value) -> Step {
            return [=](DopeSheetScene&, Run& run) {
                run.gui->onSetValueUsingUndoStack(QVariant(value), ViewSpec::all(), 0);
            };
        };
        const Step panelUndo = [](DopeSheetScene&, Run& run) {
            auto* panel = dynamic_cast<KnobGuiContainerHelper*>(run.gui->getContainer());
            ASSERT_TRUE(panel);
            panel->getUndoStack()->undo();
        };
        const auto pasteKey = [](double time, double value) -> Step {
            return [=](DopeSheetScene& scene, Run& run) {
                const DSKnobPtr row = scene.knobRow(run.transform, "rotate", 0);
                ASSERT_TRUE(row);
                run.stack.push(new DSPasteKeysCommand({DopeSheetKey(row, KeyFrame(time, value))}, {row}, false,
                                                      scene.editor));
            };
        };
        const Step undo = [](DopeSheetScene&, Run& run) { run.stack.undo(); };
        const Step redo = [](DopeSheetScene&, Run& run) { run.stack.redo(); };
        const Step deleteKeys = [](DopeSheetScene& scene, Run& run) {
            const DSKnobPtr row = scene.knobRow(run.transform, "rotate", 0);
            ASSERT_TRUE(row);
            selectAllKeysOf(scene, row);
            scene.model->deleteSelectedKeyframes();
        };
        const struct {
            const char* what;
            std::vector<Key> keys;
            const char* expression;
            std::vector<Step> steps;
        } cases[] = {
            {"a new key undone, redone and undone", {{"rotate", 10, 1.}}, "", {pluginKey(5, 2.), undo, redo, undo}},
            {"a new key undone and redone", {{"rotate", 10, 1.}}, "", {pluginKey(5, 2.), undo, redo}},
            {"the first key undone, redone and undone", {}, "", {pluginKey(5, 2.), undo, redo, undo}},
            {"a key changed, undone, redone and undone", {{"rotate", 10, 1.}}, "",
             {pluginKey(10, 3.), undo, redo, undo}},
            {"a new key, then every key deleted", {{"rotate", 10, 1.}}, "", {pluginKey(5, 2.), deleteKeys}},
            {"every key deleted, then the plug-in's key undone and redone", {{"rotate", 10, 1.}}, "",
             {pluginKey(5, 2.), deleteKeys, undo, redo}},
            {"a value keying its frame, undone, redone and undone", {{"rotate", 10, 1.}}, "",
             {pluginValue(4.), undo, redo, undo}},
            {"a plain value undone, redone and undone", {}, "", {pluginValue(4.), undo, redo, undo}},
            {"every key deleted, then a value", {{"rotate", 10, 1.}}, "", {deleteKeys, pluginValue(4.), undo, redo}},
            {"a value set by a script, then a plug-in's value undone", {}, "", {scriptValue(3.), pluginValue(4.), undo}},
            {"a value set by a script under an expression, then a plug-in's value undone", {}, "frame * 2",
             {scriptValue(3.), pluginValue(4.), undo}},
            {"a value set by a script under keys, then a value in the panel undone", {{"rotate", 10, 1.}}, "",
             {scriptValue(3.), panelValue(4.), undo}},
            {"a value set by a script, then a value typed in the panel undone", {}, "",
             {scriptValue(3.), typedValue("4"), panelUndo}},
            {"a value set by a script under an expression, then a value typed in the panel undone", {}, "frame * 2",
             {scriptValue(3.), typedValue("4"), panelUndo}},
            {"a value set by a script, then one from the overlay undone", {}, "",
             {scriptValue(3.), overlayValue(4.), panelUndo}},
            {"a value set by a script under keys, then a pasted key undone", {{"rotate", 10, 1.}}, "",
             {scriptValue(3.), pasteKey(25, 9.), undo}},
            {"a new key under an expression, undone, redone and undone", {{"rotate", 10, 1.}}, "curve(frame) + 1",
             {pluginKey(5, 2.), undo, redo, undo}},
            {"a plain value under an expression, undone and redone", {}, "frame * 2", {pluginValue(4.), undo, redo}},
        };
        struct State {
            Keys keys, shown;
            double raw, at7;
            std::string expression;
            bool operator==(const State& o) const {
                return std::tie(keys, shown, raw, at7, expression) ==
                       std::tie(o.keys, o.shown, o.raw, o.at7, o.expression);
            }
        };
        const auto stateOf = [&](Run& run) {
            Keys shown;
            for (const KeyFrame& k : shownCurveOf(run.rotate, 0)->getKeyFrames_mt_safe()) {
                shown.emplace_back(k.getTime(), k.getValue());
            }
            return State{scene.keys(run.transform, "rotate"), shown, run.rotate->getRawValue(0),
                         run.rotate->getValueAtTime(7, 0), run.rotate->getExpression(0)};
        };
        for (const auto& c : cases) {
            State states[2];
            for (const bool rendering : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (rendering ? ", during a render" : ""));
                Run run;
                run.transform = scene.create(kPluginIdOfxTransform);
                for (const Key& k : c.keys) key(run.transform, k.name, k.time, k.value);
                scene.open(run.transform);
                run.rotate = scene.doubleKnob(run.transform, "rotate");
                run.rotate->setValue(0.5, ViewSpec::all(), 0, eValueChangedReasonOmbrixGuiEdited, nullptr);
                if (*c.expression) run.rotate->setExpression(0, c.expression, false, true);
                run.gui = std::dynamic_pointer_cast<KnobGui>(run.rotate->getKnobGuiPointer());
                ASSERT_TRUE(run.gui);
                {
                    std::optional<RenderingFlagSetter> render;
                    if (rendering) render.emplace(run.transform);
                    for (const Step& step : c.steps) {
                        step(scene, run);
                        QApplication::processEvents();
                    }
                }
                run.transform->dequeueActions();
                QApplication::processEvents();
                states[rendering] = stateOf(run);
                EXPECT_EQ(states[rendering].keys, states[rendering].shown) << "the views show the parameter's keys";
                scene.close(run.transform);
            }
            EXPECT_EQ(states[true].keys, states[false].keys) << c.what;
            EXPECT_EQ(states[true].raw, states[false].raw) << c.what;
            EXPECT_EQ(states[true].at7, states[false].at7) << c.what;
            EXPECT_EQ(states[true].expression, states[false].expression) << c.what;
        }
    });
    EXPECT_EQ(status, 0);
}

/// Keys set while the node renders, from the panel and from a script, wait on the curve of the parameter's widget.
/// They outlive that widget, whether the panel's widgets are rebuilt or it is deleted: the editors still show them,
/// the keys set afterwards join them, the parameter takes them all when the render ends, and undo and redo still
/// reach the panel's.
TEST(DopeSheetEdit, KeysSetWhileTheNodeRendersOutliveTheirWidget) {
    withDopeSheet([](DopeSheetScene& scene) {
        scene.instance->getTimeLine()->seekFrame(7, false, nullptr, eTimelineChangeReasonOtherSeek);
        using Drop = std::function<void(const NodePtr&, const KnobDoublePtr&)>;
        const struct {
            const char* what;
            Drop drop;
        } cases[] = {
            {"a parameter added to its page",
             [](const NodePtr& transform, const KnobDoublePtr& amount) {
                 const EffectInstancePtr effect = transform->getEffectInstance();
                 const KnobDoublePtr more = effect->createDoubleKnob("more", "More", 1);
                 std::dynamic_pointer_cast<KnobPage>(amount->getParentKnob())->addKnob(more);
                 DopeSheetScene::item(transform)->getSettingsPanel()->recreateUserKnobs(true);
             }},
            {"the whole panel rebuilt",
             [](const NodePtr& transform, const KnobDoublePtr&) {
                 transform->getEffectInstance()->recreateKnobs(true);
             }},
            {"its widget deleted",
             [](const NodePtr& transform, const KnobDoublePtr& amount) {
                 DopeSheetScene::item(transform)->getSettingsPanel()->deleteKnobGui(amount);
             }},
        };
        const Keys all{{3, 4.}, {7, 2.}, {10, 1.}, {12, 5.}};
        const auto shownKeys = [](const KnobDoublePtr& amount) {
            Keys shown;
            for (const KeyFrame& k : shownCurveOf(amount, 0)->getKeyFrames_mt_safe()) {
                shown.emplace_back(k.getTime(), k.getValue());
            }
            return shown;
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const NodePtr transform = scene.create(kPluginIdOfxTransform);
            const EffectInstancePtr effect = transform->getEffectInstance();
            const KnobPagePtr page = effect->createPageKnob("controls", "Controls");
            const KnobDoublePtr amount = effect->createDoubleKnob("amount", "Amount", 1);
            page->addKnob(amount);
            amount->setValueAtTime(10, 1., ViewSpec::all(), 0);
            scene.open(transform);
            DockablePanel* panel = DopeSheetScene::item(transform)->getSettingsPanel();
            panel->recreateUserKnobs(true);
            QApplication::processEvents();
            KnobGuiPtr gui = std::dynamic_pointer_cast<KnobGui>(amount->getKnobGuiPointer());
            ASSERT_TRUE(gui);
            QUndoStack stack;
            {
                const RenderingFlagSetter render(transform);
                stack.push(new KnobUndoCommand<double>(gui, amount->getValue(0), 2., 0, true));
                gui.reset();  // the panel alone keeps the widget
                amount->setValueAtTime(3, 4., ViewSpec::current(), 0);
                c.drop(transform, amount);
                QApplication::processEvents();
                amount->setValueAtTime(12, 5., ViewSpec::current(), 0);
                EXPECT_EQ(shownKeys(amount), all) << "the editors show every key set during the render";
                EXPECT_EQ(scene.keys(transform, "amount"), Keys({{10, 1.}})) << "the render reads none of them";
            }
            transform->dequeueActions();
            QApplication::processEvents();
            EXPECT_EQ(scene.keys(transform, "amount"), all);
            panel->recreateUserKnobs(true);
            QApplication::processEvents();
            EXPECT_EQ(shownKeys(amount), all) << "a widget made after the render shows the parameter's keys";
            stack.undo();
            EXPECT_EQ(scene.keys(transform, "amount"), Keys({{3, 4.}, {10, 1.}, {12, 5.}})) << "undo";
            stack.redo();
            EXPECT_EQ(scene.keys(transform, "amount"), all) << "redo";
            scene.close(transform);
        }
    });
}

TEST(DopeSheetEdit, UndoingAnInterpolationChangeGivesBackTheKeysOwnTangents) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform =
            keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 5.}, {"rotate", 30, 2.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        const auto knob = scene.doubleKnob(transform, "rotate");
        // Tangents drawn by hand on the middle key: a broken key, each side its own slope.
        knob->moveDerivativeAtTime(eCurveChangeReasonFromDopeSheet, ViewSpec::all(), 0, 20, 3.5, true);
        knob->moveDerivativeAtTime(eCurveChangeReasonFromDopeSheet, ViewSpec::all(), 0, 20, -1.25, false);
        const auto middle = [&] {
            KeyFrame k;
            knob->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(20, &k);
            return k;
        };
        const KeyFrame drawn = middle();
        ASSERT_EQ(drawn.getInterpolation(), eKeyframeTypeBroken);

        auto selectedKey = std::make_shared<DopeSheetKey>(rotate, drawn);
        scene.model->getSelectionModel()->makeSelection({*selectedKey}, {},
                                                        DopeSheetSelectionModel::eSelectionTypeClear);
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();
        QTest::keyClick(scene.editor, Qt::Key_L);
        ASSERT_EQ(stack->index(), before + 1);
        EXPECT_EQ(middle().getInterpolation(), eKeyframeTypeLinear);
        stack->undo();
        const KeyFrame back = middle();
        EXPECT_EQ(back.getInterpolation(), eKeyframeTypeBroken);
        EXPECT_EQ(back.getLeftDerivative(), 3.5);
        EXPECT_EQ(back.getRightDerivative(), -1.25);
        stack->redo();
        EXPECT_EQ(middle().getInterpolation(), eKeyframeTypeLinear);
    });
}

/// With nothing changed between them, every undo and redo of a long chain gives back exactly what the one before it
/// gave: keys with their own tangents, and under a paste, the value and expression of a dimension without keys.
TEST(DopeSheetEdit, AChainOfUndosAndRedosGivesBackTheSameKeysValueAndExpressionEachTime) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        const auto rotate = scene.doubleKnob(transform, "rotate");
        const KeyframeTypeEnum types[] = {eKeyframeTypeConstant, eKeyframeTypeFree, eKeyframeTypeBroken,
                                          eKeyframeTypeCubic};
        for (int i = 0; i < 8; ++i) rotate->setValueAtTime(i * 2, std::sin(i), ViewSpec::all(), 0);
        for (int i = 0; i < 8; ++i) {
            rotate->setInterpolationAtTime(eCurveChangeReasonFromEngine, ViewSpec::all(), 0, i * 2, types[i % 4],
                                           nullptr);
            rotate->moveDerivativesAtTime(eCurveChangeReasonFromEngine, ViewSpec::all(), 0, i * 2, 0.3 * i, -0.2 * i);
        }
        const auto skew = scene.doubleKnob(transform, "skewX");
        skew->setValue(0.25, ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr, false);
        skew->setExpression(0, "0.5", false, true);
        scene.open(transform);
        scene.view->centerOn(0, 20);
        scene.refresh();
        const DSKnobPtr row = scene.knobRow(transform, "rotate", 0);
        const DSKnobPtr skewRow = scene.knobRow(transform, "skewX", 0);
        ASSERT_TRUE(row);
        ASSERT_TRUE(skewRow);
        const auto state = [&] {
            return std::tuple(everyKey({transform}, {"rotate", "skewX"}), skew->getRawValue(0), skew->getExpression(0));
        };
        const struct {
            const char* what;
            std::function<void()> edit;
        } edits[] = {
            {"interpolation", [&] {
                 selectAllKeysOf(scene, row);
                 scene.model->setSelectedKeysInterpolation(eKeyframeTypeLinear);
             }},
            {"paste onto a dimension without keys", [&] {
                 selectAllKeysOf(scene, row);
                 scene.model->copySelectedKeys();
                 scene.editor->pushUndoCommand(
                     new DSPasteKeysCommand(scene.model->getKeyClipboard(), {skewRow}, false, scene.editor));
             }},
            {"paste over keys", [&] {
                 std::vector<DopeSheetKey> keys;
                 for (const double t : {2., 5., 8.}) keys.emplace_back(row, KeyFrame(t, 9., 0, 0, eKeyframeTypeLinear));
                 scene.editor->pushUndoCommand(new DSPasteKeysCommand(keys, scene.editor));
             }},
        };
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const auto& edit : edits) {
            SCOPED_TRACE(edit.what);
            const auto before = state();
            edit.edit();
            const auto after = state();
            ASSERT_NE(after, before);
            for (int round = 0; round < 3; ++round) {
                stack->undo();
                EXPECT_EQ(state(), before) << "undo " << round;
                stack->redo();
                EXPECT_EQ(state(), after) << "redo " << round;
            }
            stack->undo();
        }
    });
}

/// A key set on the same curve from elsewhere (here the parameter itself, as its menu or a script sets one) between
/// an edit and its undo: the undo and the redo give back and take again the keys of the edit only.
TEST(DopeSheetEdit, UndoAndRedoOfAnEditKeepAKeySetMeanwhileFromElsewhere) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 60);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        const auto knob = scene.doubleKnob(transform, "rotate");
        const auto keys = [&] {
            std::ostringstream out;
            for (const KeyFrame& k : knob->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe()) {
                out << k.getTime() << "=" << k.getValue() << "/" << k.getInterpolation() << " ";
            }
            return out.str();
        };
        const auto selectKeys = [&] { selectAllKeysOf(scene, rotate); };
        const struct {
            const char* what;
            std::function<void()> edit;
        } edits[] = {
            {"interpolation", [&] { selectKeys(); scene.model->setSelectedKeysInterpolation(eKeyframeTypeConstant); }},
            {"scale", [&] {
                 selectKeys();
                 scene.model->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 2, 1, 0, 0, true, 0, 0, 0));
             }},
            {"paste", [&] {
                 scene.editor->pushUndoCommand(new DSPasteKeysCommand(
                     {DopeSheetKey(rotate, KeyFrame(20, 9.)), DopeSheetKey(rotate, KeyFrame(25, 8.))}, scene.editor));
             }},
        };
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const auto& edit : edits) {
            const std::string before = keys();
            edit.edit();
            const std::string edited = keys();
            ASSERT_NE(edited, before) << edit.what;
            key(transform, "rotate", 50, 7.);
            const std::string withKey = keys();
            stack->undo();
            KeyFrame kept;
            EXPECT_TRUE(knob->getCurve(ViewSpec(0), 0)->getKeyFrameWithTime(50, &kept)) << "undo of " << edit.what;
            EXPECT_EQ(kept.getValue(), 7.) << "undo of " << edit.what;
            knob->deleteValueAtTime(eCurveChangeReasonFromEngine, 50, ViewSpec::all(), 0, false);
            EXPECT_EQ(keys(), before) << "undo of " << edit.what;
            key(transform, "rotate", 50, 7.);
            stack->redo();
            EXPECT_EQ(keys(), withKey) << "redo of " << edit.what;
            stack->undo();
            knob->deleteValueAtTime(eCurveChangeReasonFromEngine, 50, ViewSpec::all(), 0, false);
            ASSERT_EQ(keys(), before) << edit.what;
        }
    });
}

TEST(DopeSheetEdit, UndoAndRedoOfAnEditBringNoKeyBackThatWasRemovedMeanwhileFromElsewhere) {
    withDopeSheet([](DopeSheetScene& scene) {
        const struct {
            const char* what;
            std::function<void(DopeSheet*)> edit;
            double removed;  // the key removed after the edit, from elsewhere
            Keys undone, redone;
        } edits[] = {
            {"interpolation", [](DopeSheet* m) { m->setSelectedKeysInterpolation(eKeyframeTypeConstant); }, 30,
             {{10, 1.}, {20, 2.}}, {{10, 1.}, {20, 2.}}},
            // Times doubled about frame 10: the key at 30 is the one scaled from 20, and went.
            {"scale",
             [](DopeSheet* m) { m->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 2, 1, 0, 0, true, 0, 10, 0)); },
             30, {{10, 1.}, {30, 3.}}, {{10, 1.}, {50, 3.}}},
        };
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const auto& edit : edits) {
            const NodePtr transform =
                keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}, {"rotate", 30, 3.}}, 0, 60);
            const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
            ASSERT_TRUE(rotate) << edit.what;
            selectAllKeysOf(scene, rotate);
            edit.edit(scene.model);
            scene.doubleKnob(transform, "rotate")
                ->deleteValueAtTime(eCurveChangeReasonFromEngine, edit.removed, ViewSpec::all(), 0, false);
            stack->undo();
            EXPECT_EQ(scene.keys(transform, "rotate"), edit.undone) << "undo of " << edit.what;
            stack->redo();
            EXPECT_EQ(scene.keys(transform, "rotate"), edit.redone) << "redo of " << edit.what;
            scene.close(transform);
        }
    });
}

// A key taken away or set from elsewhere between the undo of an edit and its redo, one that the edit changes or one
// that it leaves alone: the next undo gives back the curve as the redo found it.
TEST(DopeSheetEdit, AnEditRedoneAfterAKeyWasRemovedOrSetElsewhereIsUndoneToWhatTheRedoFound) {
    withDopeSheet([](DopeSheetScene& scene) {
        const struct {
            const char* what;
            std::function<void(DopeSheetScene&, const DSKnobPtr&)> edit;
        } edits[] = {
            {"interpolation", [](DopeSheetScene& s, const DSKnobPtr&) {
                 s.model->setSelectedKeysInterpolation(eKeyframeTypeConstant);
             }},
            {"scale", [](DopeSheetScene& s, const DSKnobPtr&) {
                 s.model->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 2, 1, 0, 0, true, 0, 20, 0));
             }},
            {"paste", [](DopeSheetScene& s, const DSKnobPtr& row) {
                 s.editor->pushUndoCommand(new DSPasteKeysCommand({DopeSheetKey(row, KeyFrame(40, 4.))}, s.editor));
             }},
        };
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const auto& edit : edits) {
            // The keys at 20 and 30 are selected: the one at 20 is edited, the one at 10 left alone.
            for (const double time : {10., 20.}) {
                SCOPED_TRACE(std::string(edit.what) + " with the key at " + std::to_string(int(time)));
                const NodePtr transform =
                    keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}, {"rotate", 30, 3.}}, 0, 60);
                const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
                ASSERT_TRUE(rotate);
                std::vector<DopeSheetKey> chosen;
                for (const KeyFrame& k : rotate->getKnobGui()->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe()) {
                    if (k.getTime() > 10) chosen.emplace_back(rotate, k);
                }
                scene.model->getSelectionModel()->makeSelection(chosen, {},
                                                                DopeSheetSelectionModel::eSelectionTypeClear);
                edit.edit(scene, rotate);
                stack->undo();
                Keys found = {{10, 1.}, {20, 2.}, {30, 3.}};
                ASSERT_EQ(scene.keys(transform, "rotate"), found);
                scene.doubleKnob(transform, "rotate")
                    ->deleteValueAtTime(eCurveChangeReasonFromEngine, time, ViewSpec::all(), 0, false);
                stack->redo();
                stack->undo();
                found.erase(std::find(found.begin(), found.end(), std::pair(time, time / 10)));
                EXPECT_EQ(scene.keys(transform, "rotate"), found) << "removed";
                key(transform, "rotate", time, 5.);
                stack->redo();
                stack->undo();
                found.insert(std::lower_bound(found.begin(), found.end(), std::pair(time, 5.)), {time, 5.});
                EXPECT_EQ(scene.keys(transform, "rotate"), found) << "set again";
                scene.close(transform);
            }
        }
    });
}

TEST(DopeSheetEdit, ARedoneInterpolationChangeLeavesAKeySetMeanwhileAtTheTimeOfAChangedOne) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 60);
        const auto knob = scene.doubleKnob(transform, "rotate");
        const auto interpolations = [&] {
            std::vector<std::pair<double, KeyframeTypeEnum>> out;
            for (const KeyFrame& k : knob->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe()) {
                out.emplace_back(k.getValue(), k.getInterpolation());
            }
            return out;
        };
        const KeyframeTypeEnum original = interpolations().at(1).second;
        ASSERT_NE(original, eKeyframeTypeConstant);
        scene.view->onSelectedAllTriggered();
        scene.model->setSelectedKeysInterpolation(eKeyframeTypeConstant);
        QUndoStack* stack = scene.editor->getUndoStack();
        stack->undo();
        key(transform, "rotate", 20, 7.);
        stack->redo();
        EXPECT_THAT(interpolations(), ElementsAre(Pair(1., eKeyframeTypeConstant), Pair(7., original)));
        stack->undo();
        EXPECT_THAT(interpolations(), ElementsAre(Pair(1., original), Pair(7., original)));
    });
}

TEST(DopeSheetEdit, AnUndoneScaleLeavesAKeyWhereItWasWhenAKeySetMeanwhileTookItsFormerPlace) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 60);
        scene.view->onSelectedAllTriggered();
        // Times doubled about frame 10.
        scene.model->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 2, 1, 0, 0, true, 0, 10, 0));
        ASSERT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(30, 2.)));
        key(transform, "rotate", 20, 7.);
        scene.editor->getUndoStack()->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 7.), Pair(30, 2.)))
            << "neither the key set meanwhile nor the scaled one is lost";
        // The selection stays on the scaled keys: a deletion takes them, not the key set meanwhile.
        scene.view->deleteSelectedKeyframes();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(20, 7.)));
    });
}

TEST(DopeSheetEdit, UndoAndRedoOfADeletionLeaveAKeySetMeanwhileAtTheTimeOfADeletedOne) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 60);
        scene.view->onSelectedAllTriggered();
        scene.model->deleteSelectedKeyframes();
        ASSERT_TRUE(scene.keys(transform, "rotate").empty());
        key(transform, "rotate", 10, 5.);
        QUndoStack* stack = scene.editor->getUndoStack();
        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 5.), Pair(20, 2.)));
        stack->redo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 5.)));
        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 5.), Pair(20, 2.)));
    });
}

// Keys set or removed from elsewhere between the undo of a deletion and its redo: the next undo gives back what the
// redo took, not the keys the deletion first took, and the redo leaves the value of the keys it took.
TEST(DopeSheetEdit, ADeletionRedoneAfterKeysChangedElsewhereIsUndoneToWhatTheRedoFound) {
    withDopeSheet([](DopeSheetScene& scene) {
        const struct {
            const char* what;
            std::function<void(const NodePtr&)> meanwhile;
            Keys undone;
            /// The value that the redo leaves, that of the key it takes last.
            double left;
        } cases[] = {
            {"key set", [](const NodePtr& node) { key(node, "rotate", 10, 5.); }, {{10, 5.}, {20, 2.}}, 2.},
            {"last key set", [](const NodePtr& node) { key(node, "rotate", 20, 5.); }, {{10, 1.}, {20, 5.}}, 5.},
            {"key removed",
             [&](const NodePtr& node) {
                 scene.doubleKnob(node, "rotate")
                     ->deleteValueAtTime(eCurveChangeReasonFromEngine, 20, ViewSpec::all(), 0, false);
             },
             {{10, 1.}},
             1.},
        };
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 60);
            const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
            ASSERT_TRUE(rotate);
            selectAllKeysOf(scene, rotate);
            scene.model->deleteSelectedKeyframes();
            stack->undo();
            ASSERT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 2.)));
            c.meanwhile(transform);
            stack->redo();
            EXPECT_TRUE(scene.keys(transform, "rotate").empty());
            EXPECT_EQ(scene.doubleKnob(transform, "rotate")->getValue(0), c.left);
            stack->undo();
            EXPECT_EQ(scene.keys(transform, "rotate"), c.undone);
            scene.close(transform);
        }
    });
}

TEST(DopeSheetEdit, ARedonePasteKeepsWhatWasSetOrTakenAwayMeanwhileAtTheTimeOfAPastedOne) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 60);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        // One pasted key replaces the key at 20, another lands where there was none.
        scene.editor->pushUndoCommand(new DSPasteKeysCommand(
            {DopeSheetKey(rotate, KeyFrame(20, 9.)), DopeSheetKey(rotate, KeyFrame(40, 8.))}, scene.editor));
        ASSERT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 9.), Pair(40, 8.)));
        QUndoStack* stack = scene.editor->getUndoStack();
        stack->undo();
        key(transform, "rotate", 40, 5.);
        stack->redo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 9.), Pair(40, 5.)));
        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 2.), Pair(40, 5.)));

        // The key that the paste replaced, taken away from elsewhere before a redo, does not come back with its undo.
        scene.doubleKnob(transform, "rotate")
            ->deleteValueAtTime(eCurveChangeReasonFromEngine, 20, ViewSpec::all(), 0, false);
        stack->redo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 9.), Pair(40, 8.)));
        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(40, 5.)));
    });
}

TEST(DopeSheetEdit, UndoAndRedoOfAKeyMoveMoveTheKeysLeftWhenOneWasRemovedElsewhere) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 60);
        const auto knob = scene.doubleKnob(transform, "rotate");
        scene.view->onSelectedAllTriggered();
        scene.model->moveSelectedKeysAndNodes(3);
        ASSERT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(13, 1.), Pair(23, 2.)));
        knob->deleteValueAtTime(eCurveChangeReasonFromEngine, 23, ViewSpec::all(), 0, false);
        QUndoStack* stack = scene.editor->getUndoStack();
        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.)));
        stack->redo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(13, 1.)));
    });
}

/// A group holding a transform whose rotation is keyed at `keys`, both open.
std::pair<NodePtr, NodePtr> groupWithKeyedTransform(DopeSheetScene& scene, std::initializer_list<Key> keys) {
    const NodePtr groupNode = scene.create(kPluginIdGroup);
    const auto inside = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
    const NodePtr transform = inside ? scene.create(kPluginIdOfxTransform, inside) : NodePtr();
    if (!transform) return {};
    for (const Key& k : keys) key(transform, k.name, k.time, k.value);
    scene.open(groupNode);
    scene.open(transform);
    return {groupNode, transform};
}

/// Selects the keys of the transform's rotation, with the group that carries them along when `withGroup`.
void selectRotationKeys(DopeSheetScene& scene, const NodePtr& transform, const NodePtr& groupNode, bool withGroup) {
    std::vector<DopeSheetKey> keys;
    scene.model->getSelectionModel()->makeDopeSheetKeyframesForKnob(scene.knobRow(transform, "rotate", 0), &keys);
    std::vector<DSNodePtr> nodes;
    if (withGroup) nodes.push_back(scene.row(groupNode));
    scene.model->getSelectionModel()->makeSelection(keys, nodes, DopeSheetSelectionModel::eSelectionTypeClear);
}

TEST(DopeSheetEdit, UndoAndRedoOfAMoveReplaceNoKeySetMeanwhileWhereAMovedKeyWouldLand) {
    withDopeSheet([](DopeSheetScene& scene) {
        QUndoStack* stack = scene.editor->getUndoStack();
        // The keys moved themselves, or by a move of the group they lie in.
        for (const bool byGroup : {false, true}) {
            SCOPED_TRACE(byGroup ? "group" : "keys");
            const auto [groupNode, transform] =
                groupWithKeyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}});
            ASSERT_TRUE(transform);
            // The keys selected, with the group that carries them along when it is selected too.
            selectRotationKeys(scene, transform, groupNode, byGroup);
            scene.model->moveSelectedKeysAndNodes(3);
            ASSERT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(13, 1.), Pair(23, 2.)));
            // Set from elsewhere where the undo would take the first key back.
            key(transform, "rotate", 10, 5.);
            stack->undo();
            EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 5.), Pair(13, 1.), Pair(20, 2.)));
            std::set<double> selectedTimes;
            for (const DopeSheetKey& k : scene.model->getSelectionModel()->getKeyframesSelectionCopy()) {
                selectedTimes.insert(k.key.getTime());
            }
            EXPECT_EQ(selectedTimes, (std::set<double>{13, 20})) << "the selection stays on the keys, not on the one set";
            stack->redo();
            EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 5.), Pair(13, 1.), Pair(23, 2.)));
            // Once the place is free again, the key left behind goes back with the next undo.
            scene.doubleKnob(transform, "rotate")->deleteValueAtTime(eCurveChangeReasonFromEngine, 10, ViewSpec::all(), 0,
                                                                     false);
            stack->undo();
            EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 2.)));
            scene.close(transform);
            scene.close(groupNode);
        }
    });
}

/// A key between frames comes back to the very time it had, moved on its own or by the group it lies in, and a redo
/// puts it back where the drag left it; a drag brought back to where it started leaves no step.
TEST(DopeSheetEdit, UndoAndRedoOfAMoveGiveBackTheKeysTimesExactly) {
    withDopeSheet([](DopeSheetScene& scene) {
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const bool byGroup : {false, true}) {
            SCOPED_TRACE(byGroup ? "group" : "keys");
            const auto [groupNode, transform] =
                groupWithKeyedTransform(scene, {{"rotate", 7.3, 1.}, {"rotate", 30.1, 2.}});
            ASSERT_TRUE(transform);
            // And a clip that the group carries along, or that stays where it is.
            const NodePtr read =
                scene.reader(20, "inner", std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance()));
            const auto select = [&] { selectRotationKeys(scene, transform, groupNode, byGroup); };
            const Keys before = scene.keys(transform, "rotate");
            const int start = stateOf(read).start;
            // One drag, step by step.
            select();
            const int index = stack->index();
            beginDopeSheetGesture();
            for (const double dt : {1., 2., -1.}) scene.model->moveSelectedKeysAndNodes(dt);
            scene.settle();
            const Keys dragged = scene.keys(transform, "rotate");
            ASSERT_EQ(stack->index(), index + 1);
            ASSERT_NE(dragged, before);
            EXPECT_EQ(stateOf(read).start, start + (byGroup ? 2 : 0));
            stack->undo();
            EXPECT_EQ(scene.keys(transform, "rotate"), before);
            stack->redo();
            EXPECT_EQ(scene.keys(transform, "rotate"), dragged);
            stack->undo();
            EXPECT_EQ(scene.keys(transform, "rotate"), before);
            // Brought back to where it started: the keys where they were, and nothing to undo.
            select();
            beginDopeSheetGesture();
            for (const double dt : {3., -3.}) scene.model->moveSelectedKeysAndNodes(dt);
            scene.settle();
            EXPECT_EQ(scene.keys(transform, "rotate"), before);
            EXPECT_EQ(stateOf(read).start, start);
            EXPECT_EQ(stack->index(), index);
            scene.close(transform);
            scene.close(groupNode);
        }
    });
}

TEST(DopeSheetEdit, UndoAndRedoOfAGroupMoveLeaveWhatWasPutInsideMeanwhile) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr groupNode = scene.create(kPluginIdGroup);
        const auto inside = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
        ASSERT_TRUE(inside);
        const NodePtr transform = scene.create(kPluginIdOfxTransform, inside);
        key(transform, "rotate", 5, 1.);
        key(transform, "rotate", 10, 2.);
        const NodePtr read = scene.reader(20, "inner", inside);
        for (const NodePtr& node : {groupNode, transform, read}) scene.open(node);
        scene.view->centerOn(-10, 40);
        scene.refresh();
        const DSNodePtr groupRow = scene.row(groupNode);
        ASSERT_TRUE(groupRow);
        // The group's clip dragged two frames on, one frame at a time: the steps are one undo step.
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();
        const QPoint from = scene.rowPoint(15, groupRow->getTreeItem());
        scene.drag(from, from + QPoint(static_cast<int>(2.2 * scene.pixelsPerFrame()), 0));
        ASSERT_EQ(stack->index(), before + 1);
        ASSERT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(7, 1.), Pair(12, 2.)));
        ASSERT_EQ(stateOf(read).start, 3);

        // Meanwhile, from elsewhere: a key on the moved curve, another on a curve that had none, and a new reader.
        key(transform, "rotate", 30, 3.);
        key(transform, "skewX", 40, 4.);
        const NodePtr later = scene.reader(20, "later", inside);
        ASSERT_TRUE(later);
        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(5, 1.), Pair(10, 2.), Pair(30, 3.)));
        EXPECT_THAT(scene.keys(transform, "skewX"), ElementsAre(Pair(40, 4.)));
        EXPECT_EQ(stateOf(read).start, 1);
        EXPECT_EQ(stateOf(later).start, 1) << "a reader put in the group after the move";
        stack->redo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(7, 1.), Pair(12, 2.), Pair(30, 3.)));
        EXPECT_THAT(scene.keys(transform, "skewX"), ElementsAre(Pair(40, 4.)));
        EXPECT_EQ(stateOf(read).start, 3);
        EXPECT_EQ(stateOf(later).start, 1);
    });
}

TEST(DopeSheetEdit, CtrlDoubleClickSetsOneKeyOnTheClickedRowWithEachDimensionsOwnValue) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        const auto scale = scene.doubleKnob(transform, "scale");
        scale->setValue(1.5, ViewSpec::all(), 1, eValueChangedReasonOmbrixGuiEdited, nullptr);
        key(transform, "scale", 0, 2., 0);
        key(transform, "scale", 20, 4., 0);
        key(transform, "rotate", 0, 10.);
        key(transform, "rotate", 20, 30.);
        scene.open(transform);
        scene.view->centerOn(-5, 40);
        scene.refresh();
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();
        const double rotateAt7 = scene.doubleKnob(transform, "rotate")->getValueAtTime(7, 0);
        const double scaleXAt10 = scale->getValueAtTime(10, 0);

        // On a one-dimension row: a key there, nowhere else.
        const QPoint onRotate = scene.keyPoint(7, scene.knobRow(transform, "rotate", 0));
        scene.send(QEvent::MouseButtonDblClick, onRotate, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(0, 10.), Pair(7, rotateAt7), Pair(20, 30.)));
        EXPECT_EQ(scene.keys(transform, "scale", 0).size(), 2u);
        EXPECT_EQ(stack->index(), before + 1);

        // On the root of a two-dimension parameter: one key on each dimension, each with its own value.
        const QPoint onScale = scene.keyPoint(10, scene.knobRow(transform, "scale", -1));
        scene.send(QEvent::MouseButtonDblClick, onScale, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        EXPECT_THAT(scene.keys(transform, "scale", 0), ElementsAre(Pair(0, 2.), Pair(10, scaleXAt10), Pair(20, 4.)));
        EXPECT_THAT(scene.keys(transform, "scale", 1), ElementsAre(Pair(10, 1.5)));
        EXPECT_EQ(stack->index(), before + 2);
        EXPECT_EQ(scene.instance->getTimeLine()->currentFrame(), 10);
        stack->undo();
        EXPECT_EQ(scene.keys(transform, "scale", 0).size(), 2u);
        EXPECT_TRUE(scene.keys(transform, "scale", 1).empty());
        EXPECT_EQ(scale->getValue(1), 1.5);
        // A second Ctrl+double-click where a key stands adds nothing.
        scene.send(QEvent::MouseButtonDblClick, onRotate, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
        EXPECT_EQ(stack->index(), before + 1);
    });
}

/// A press that comes soon after a click at the same place, which the window system gives as a double-click, is
/// still a press: it grabs the key under it, and the drag that follows moves the key.
TEST(DopeSheetEdit, APressSoonAfterAClickStillGrabsTheKeyUnderIt) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();
        const QPoint at = scene.keyPoint(20, rotate);
        scene.click(at);
        scene.send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        const QPoint to = at + QPoint(static_cast<int>(std::lround(3 * scene.pixelsPerFrame())), 0);
        for (int i = 1; i <= 4; ++i) scene.send(QEvent::MouseMove, at + (to - at) * i / 4, Qt::NoButton, Qt::LeftButton);
        scene.send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
        scene.refresh();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(23, 2.)));
        EXPECT_EQ(stack->index(), before + 1);
    });
}

TEST(DopeSheetEdit, ABoxEdgeScaleMovesTimesOnlyAndItsUndoLeavesTheSelectionOnTheRestoredKeys) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform =
            keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}, {"rotate", 30, 3.}}, 0, 60);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        clickRow(scene, rotate->getTreeItem());
        scene.refresh();
        const RectD box = scene.view->getSelectedKeysBRect();
        ASSERT_LT(box.x1, box.x2);
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();
        // Just right of the box's right edge, at the row's height.
        const QPoint edge(scene.keyPoint(box.x2, rotate).x() + 5, scene.keyPoint(30, rotate).y());

        // Straight down: the times stay.
        scene.drag(edge, edge + QPoint(0, 60));
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 2.), Pair(30, 3.)));

        // To the right: the keys spread from the first one, which stays, onto whole frames, as one undo step.
        const double ppf = scene.pixelsPerFrame();
        scene.drag(edge, edge + QPoint(static_cast<int>(10 * ppf), 0));
        const Keys scaled = scene.keys(transform, "rotate");
        ASSERT_EQ(scaled.size(), 3u);
        EXPECT_EQ(scaled[0].first, 10.);
        EXPECT_GT(scaled[2].first, 34.);
        for (const auto& [time, value] : scaled) EXPECT_EQ(time, std::floor(time)) << "a key between frames";
        EXPECT_EQ(stack->index(), before + 1);
        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 2.), Pair(30, 3.)));

        // Far enough that a pivot a few pixels off the first key would move it by a frame.
        scene.drag(edge, edge + QPoint(static_cast<int>(40 * ppf), 0));
        EXPECT_EQ(scene.keys(transform, "rotate").front(), std::make_pair(10., 1.));
        stack->undo();

        // A pixel at a time, each step moving the keys by less than half a frame: they follow all the same.
        scene.send(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
        const int reach = static_cast<int>(10 * ppf);
        for (int x = 1; x <= reach; ++x) {
            scene.send(QEvent::MouseMove, edge + QPoint(x, 0), Qt::NoButton, Qt::LeftButton);
        }
        scene.send(QEvent::MouseButtonRelease, edge + QPoint(reach, 0), Qt::LeftButton, Qt::NoButton);
        scene.refresh();
        EXPECT_EQ(scene.keys(transform, "rotate"), scaled);
        EXPECT_EQ(stack->index(), before + 1);
        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 2.), Pair(30, 3.)));

        // The same drag after the pointer was last seen far off, as when a press comes without a move to it first.
        scene.send(QEvent::MouseMove, edge + QPoint(400, 0), Qt::NoButton, Qt::NoButton);
        scene.drag(edge, edge + QPoint(static_cast<int>(10 * ppf), 0));
        EXPECT_EQ(scene.keys(transform, "rotate"), scaled);
        stack->undo();

        // Out and back to where it started: the keys as they were, and no step to undo.
        scene.send(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
        scene.send(QEvent::MouseMove, edge + QPoint(static_cast<int>(5 * ppf), 0), Qt::NoButton, Qt::LeftButton);
        ASSERT_NE(scene.keys(transform, "rotate"), (Keys{{10, 1.}, {20, 2.}, {30, 3.}}));
        scene.send(QEvent::MouseMove, edge, Qt::NoButton, Qt::LeftButton);
        scene.send(QEvent::MouseButtonRelease, edge, Qt::LeftButton, Qt::NoButton);
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 2.), Pair(30, 3.)));
        EXPECT_EQ(stack->index(), before);
        EXPECT_TRUE(stack->canRedo()) << "the scale undone before is still there to redo";
        scene.view->deleteSelectedKeyframes();
        EXPECT_TRUE(scene.keys(transform, "rotate").empty()) << "the selection names the restored keys";
    });
}

/// A box-edge scale keeps the key at the other end where it is, also one that a script put between frames: the others
/// go onto whole frames, and undo and redo give back each place exactly.
TEST(DopeSheetEdit, ABoxEdgeScaleKeepsTheKeyItScalesAboutBetweenFrames) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform =
            keyedTransform(scene, {{"rotate", 10.5, 1.}, {"rotate", 20, 2.}, {"rotate", 29.5, 3.}}, 0, 60);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        const Keys original = scene.keys(transform, "rotate");
        ASSERT_EQ(original, (Keys{{10.5, 1.}, {20, 2.}, {29.5, 3.}}));
        QUndoStack* stack = scene.editor->getUndoStack();
        const double ppf = scene.pixelsPerFrame();
        for (const bool rightEdge : {true, false}) {
            SCOPED_TRACE(rightEdge ? "right edge" : "left edge");
            scene.view->onSelectedAllTriggered();
            scene.refresh();
            const RectD box = scene.view->getSelectedKeysBRect();
            const int y = scene.keyPoint(20, rotate).y();
            const QPoint edge = rightEdge ? QPoint(scene.keyPoint(box.x2, rotate).x() + 5, y)
                                          : QPoint(scene.keyPoint(box.x1, rotate).x() - 5, y);
            scene.drag(edge, edge + QPoint(static_cast<int>((rightEdge ? 10 : -10) * ppf), 0));
            const Keys scaled = scene.keys(transform, "rotate");
            ASSERT_EQ(scaled.size(), 3u);
            const std::size_t pivot = rightEdge ? 0 : 2;
            EXPECT_EQ(scaled[pivot], original[pivot]);
            for (std::size_t i = 0; i < scaled.size(); ++i) {
                if (i != pivot) EXPECT_EQ(scaled[i].first, std::floor(scaled[i].first)) << "a key between frames";
            }
            EXPECT_NE(scaled, original);
            stack->undo();
            EXPECT_EQ(scene.keys(transform, "rotate"), original);
            stack->redo();
            EXPECT_EQ(scene.keys(transform, "rotate"), scaled);
            stack->undo();
        }
    });
}

/// Keys of one value a frame or a few apart, scaled so that each lands where its neighbour was: undo and redo take
/// each one back where it came from, not the one that now looks like it.
TEST(DopeSheetEdit, AScaleThatPutsKeysWhereTheirLookalikesWereIsUndoneAndRedoneExactly) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        const Keys original = {{-12, 0.}, {-2, 2.}, {3, 0.}, {4, 0.}, {7, 1.}, {11, 2.}, {14, 2.}, {15, 3.}, {23, 5.}};
        for (const auto& [time, value] : original) key(transform, "translate", time, value);
        // The other ends of the box, so that the scale's fixed point lies well left of the keys.
        const NodePtr ends = keyedTransform(scene, {{"rotate", -34, 0.}, {"rotate", 29, 1.}}, -9, 65);
        scene.open(transform);
        scene.refresh();
        const DSKnobPtr row = scene.knobRow(transform, "translate", 0);
        ASSERT_TRUE(row && scene.knobRow(ends, "rotate", 0));
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const int dx : {-20, -41}) {
            SCOPED_TRACE(dx);
            scene.view->onSelectedAllTriggered();
            scene.refresh();
            const RectD box = scene.view->getSelectedKeysBRect();
            ASSERT_LT(box.x1, box.x2);
            const QPoint edge(scene.keyPoint(box.x2, row).x() + 5, scene.keyPoint(0, row).y());
            scene.drag(edge, edge + QPoint(dx, 0));
            const Keys scaled = scene.keys(transform, "translate");
            ASSERT_EQ(scaled.size(), original.size());
            ASSERT_NE(scaled, original);
            for (int round = 0; round < 2; ++round) {
                stack->undo();
                EXPECT_EQ(scene.keys(transform, "translate"), original) << "undo " << round;
                stack->redo();
                EXPECT_EQ(scene.keys(transform, "translate"), scaled) << "redo " << round;
            }
            stack->undo();
        }
    });
}

TEST(DopeSheetEdit, FramingShowsTheKeysWholeWhateverTheZoomAndACollapsedSelectionHasNoBox) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        clickRow(scene, scene.knobRow(transform, "rotate", 0)->getTreeItem());
        const RectD box = scene.view->getSelectedKeysBRect();
        EXPECT_TRUE(box.x1 < box.x2 && box.y1 < box.y2);
        // Two selected keys in a collapsed node row: no row on screen, so no box, and nothing to grab.
        scene.tree->collapseItem(scene.row(transform)->getTreeItem());
        scene.refresh();
        const RectD collapsed = scene.view->getSelectedKeysBRect();
        EXPECT_FALSE(collapsed.x1 < collapsed.x2 && collapsed.y1 < collapsed.y2);
        // F frames them all the same.
        scene.view->centerOn(200, 300);
        scene.view->centerOnSelection();
        const auto rolledUp = scene.view->getVisibleRange();
        EXPECT_LT(rolledUp.first, 10);
        EXPECT_GT(rolledUp.second, 20);
        EXPECT_LT(rolledUp.second - rolledUp.first, 20) << "framed on the two keys";
        scene.tree->expandItem(scene.row(transform)->getTreeItem());
        scene.refresh();

        const auto range = scene.view->getVisibleRange();
        scene.view->centerOn(5, 5);
        scene.view->centerOn(7, 3);
        EXPECT_EQ(scene.view->getVisibleRange(), range);
        scene.model->getSelectionModel()->clearKeyframeSelection();
        scene.model->getSelectionModel()->makeSelection(
            {DopeSheetKey(scene.knobRow(transform, "rotate", 0), KeyFrame(10, 1.))}, {},
            DopeSheetSelectionModel::eSelectionTypeAdd);
        scene.view->centerOnSelection();
        EXPECT_EQ(scene.view->getVisibleRange(), range) << "one selected key frames nothing";
        // The keys at both ends show whole, each a key's width in from its edge of the view, whatever the zoom was:
        // framing the two selected keys, or every key with none selected.
        for (const bool bothSelected : {true, false}) {
            const char* what = bothSelected ? "two selected keys" : "no selection";
            scene.model->getSelectionModel()->clearKeyframeSelection();
            if (bothSelected) clickRow(scene, scene.knobRow(transform, "rotate", 0)->getTreeItem());
            ASSERT_EQ(scene.model->getSelectionModel()->getSelectedKeyframesCount(), bothSelected ? 2 : 0);
            scene.view->centerOn(-20000, 20000);
            scene.view->centerOnSelection();
            const auto framed = scene.view->getVisibleRange();
            EXPECT_LT(framed.first, 10) << what;
            EXPECT_GT(framed.second, 20) << what;
            const double left = scene.view->keyframePosition(10, nullptr).x();
            const double right = scene.view->keyframePosition(20, nullptr).x();
            EXPECT_NEAR(left, 14, 1) << what;
            EXPECT_NEAR(scene.view->width() - right, 14, 1) << what;
        }
        // The box keeps its few pixels round the keys when another panel frames the view closer: a margin taken at
        // the zoom before would reach over the whole view, and every press there would grab the selection.
        scene.view->centerOn(-20000, 20000);
        clickRow(scene, scene.knobRow(transform, "rotate", 0)->getTreeItem());
        scene.view->centerOn(0, 40);
        const RectD near = scene.view->getSelectedKeysBRect();
        EXPECT_NEAR(scene.view->keyframePosition(10, nullptr).x() - scene.view->keyframePosition(near.x1, nullptr).x(),
                    7, 1);
        EXPECT_NEAR(scene.view->keyframePosition(near.x2, nullptr).x() - scene.view->keyframePosition(20, nullptr).x(),
                    7, 1);
        // So it does round two selected clips when F frames everything for want of selected keys.
        const NodePtr first = scene.reader(10, "first"), second = scene.reader(10, "second");
        scene.open(first);
        scene.open(second);
        scene.view->centerOn(-20000, 20000);
        scene.model->getSelectionModel()->makeSelection({}, {scene.row(first), scene.row(second)},
                                                        DopeSheetSelectionModel::eSelectionTypeClear);
        scene.view->centerOnSelection();
        const RectD clips = scene.view->getSelectedKeysBRect();
        ASSERT_TRUE(clips.x1 < clips.x2 && clips.y1 < clips.y2);
        EXPECT_NEAR(scene.view->keyframePosition(1, nullptr).x() - scene.view->keyframePosition(clips.x1, nullptr).x(),
                    7, 1);
    });
}

/// A group with nothing open, or a time offset that reads no clip, has an empty range at frame 0 and shows no clip:
/// framing everything, and the box around a selection that holds such a row, keep to the keys far from 0.
TEST(DopeSheetEdit, NodesWithoutAClipPullNeitherTheFramingNorTheBoxToFrameZero) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 1000, 1.}, {"rotate", 1100, 2.}}, 900, 1200);
        const NodePtr group = scene.create(kPluginIdGroup);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset);
        ASSERT_TRUE(group && offset);
        scene.open(group);
        scene.open(offset);
        scene.refresh();
        for (const NodePtr& node : {group, offset}) {
            double first = -1, second = -1;
            ASSERT_TRUE(scene.view->getNodeRange(scene.row(node).get(), &first, &second));
            ASSERT_EQ(first, second) << node->getScriptName() << " has no clip";
        }

        scene.model->getSelectionModel()->clearKeyframeSelection();
        scene.view->centerOnSelection();
        const auto framed = scene.view->getVisibleRange();
        EXPECT_GT(framed.first, 990) << "framed from " << framed.first;
        EXPECT_LT(framed.second, 1110);

        scene.view->onSelectedAllTriggered();
        scene.refresh();
        const RectD box = scene.view->getSelectedKeysBRect();
        ASSERT_TRUE(box.x1 < box.x2 && box.y1 < box.y2);
        EXPECT_GT(box.x1, 990) << "the box reaches " << box.x1;
        EXPECT_LT(box.x2, 1110);

        // Nor does a band over frame 0 on their rows take them.
        scene.view->centerOn(-20, 20);
        scene.refresh();
        for (const NodePtr& node : {group, offset}) {
            scene.model->getSelectionModel()->clearKeyframeSelection();
            QTreeWidgetItem* item = scene.row(node)->getTreeItem();
            scene.drag(scene.rowPoint(-5, item) - QPoint(0, 4), scene.rowPoint(5, item) + QPoint(0, 4));
            EXPECT_FALSE(scene.model->getSelectionModel()->rangeIsSelected(scene.row(node)))
                << node->getScriptName() << " taken by a band over frame 0";
        }

        // A frame range of one frame is a clip all the same: the framing reaches it.
        const NodePtr frames = scene.create(kPluginIdOfxFrameRange);
        ASSERT_TRUE(frames);
        for (int dimension : {0, 1}) {
            scene.intKnob(frames, "frameRange")
                ->setValue(1150, ViewSpec::all(), dimension, eValueChangedReasonOmbrixGuiEdited, nullptr);
        }
        scene.open(frames);
        scene.refresh();
        scene.model->getSelectionModel()->clearKeyframeSelection();
        scene.view->centerOnSelection();
        EXPECT_GT(scene.view->getVisibleRange().second, 1150) << "the one-frame clip is framed";
    });
}

/// The box around the selection stays on the selected rows when a row above them is hidden as its last keys go, and
/// when the panel is made shorter after a zoom.
TEST(DopeSheetEdit, TheSelectionsBoxFollowsItsRowsWhenARowAboveThemGoes) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(
            scene, {{"translate", 10, 1.}, {"rotate", 10, 1.}, {"rotate", 20, 2.}, {"skewX", 15, 1.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        const DSKnobPtr skew = scene.knobRow(transform, "skewX", 0);
        ASSERT_TRUE(rotate && skew);
        clickRow(scene, rotate->getTreeItem());
        clickRow(scene, skew->getTreeItem(), Qt::ShiftModifier);
        ASSERT_EQ(scene.model->getSelectionModel()->getSelectedKeyframesCount(), 3);
        const auto expectAroundTheSelectedRows = [&](const char* what) {
            const RectD box = scene.view->getSelectedKeysBRect();
            double x = box.x1, top = box.y2, bottom = box.y1;
            scene.view->toWidgetCoordinates(&x, &top);
            scene.view->toWidgetCoordinates(&x, &bottom);
            EXPECT_NEAR(top, scene.tree->visualItemRect(rotate->getTreeItem()).top(), 1) << what;
            EXPECT_NEAR(bottom, scene.tree->visualItemRect(skew->getTreeItem()).bottom(), 1) << what;
        };
        expectAroundTheSelectedRows("as selected");
        transform->getKnobByName("translate")->deleteValueAtTime(eCurveChangeReasonFromCurveEditor, 10,
                                                                 ViewSpec::all(), 0, false);
        scene.refresh();
        ASSERT_TRUE(scene.knobRow(transform, "translate", -1)->getTreeItem()->isHidden());
        expectAroundTheSelectedRows("the rows of the parameter above went");
        // Zoomed by the wheel, the view no longer frames itself at a resize.
        QWheelEvent wheel(QPointF(200, 50), scene.view->mapToGlobal(QPoint(200, 50)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scene.view, &wheel);
        const int height = scene.view->height();
        scene.window->resize(1600, 700);
        ASSERT_TRUE(GuiApp::waitFor([&] { return scene.view->height() < height; }));
        scene.refresh();
        expectAroundTheSelectedRows("the panel made shorter");
    });
}

/// The frame labels along the bottom of the view: one whose line stands by an edge of the view is drawn
/// whole, as wide as the others, not cut by the edge.
TEST(DopeSheetEdit, TheScalesLabelsByTheEdgesAreDrawnWhole) {
    withDopeSheet([](DopeSheetScene& scene) {
        // Three-digit labels only, the first and the last a few pixels in from the edges.
        scene.view->centerOn(99.5, 199.5);
        scene.refresh();
        const QImage image = scene.view->grab().toImage();
        const int w = image.width(), h = image.height();
        // A column holds text where the bottom rows differ from the middle of the view: the lines of the scale
        // span the whole height.
        std::vector<bool> text(w, false);
        for (int x = 0; x < w; ++x) {
            for (int y = h - 12; y < h && !text[x]; ++y) text[x] = image.pixel(x, y) != image.pixel(x, h / 2);
        }
        std::vector<std::pair<int, int>> runs;  // first and last column of each label
        for (int x = 0; x < w; ++x) {
            if (!text[x]) continue;
            if (runs.empty() || x - runs.back().second > 4) runs.emplace_back(x, x);
            runs.back().second = x;
        }
        ASSERT_GE(runs.size(), 3u);
        const auto width = [](const std::pair<int, int>& run) { return run.second - run.first; };
        const int whole = width(runs[1]);
        EXPECT_GE(width(runs.front()), whole - 1) << "the first label starts at " << runs.front().first;
        EXPECT_GE(width(runs.back()), whole - 1) << "the last label ends at " << runs.back().second;
        EXPECT_LT(runs.front().first, 3) << "moved no further than the edge";
    });
}

/// The view writes times as frame numbers whole, past a million and up to the ends of the frames, and a fraction
/// to six significant digits.
TEST(DopeSheetEdit, TimesAreWrittenWithEveryDigitOfTheirFrame) {
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {10, "10"},
        {10.25, "10.25"},
        {-3.5, "-3.5"},
        {10.0 / 3, "3.33333"},
        {999999, "999999"},
        {1234567, "1234567"},
        {-2147483648., "-2147483648"},
        {2147483647., "2147483647"},
    };
    for (const auto& [time, text] : cases) EXPECT_EQ(timeLabel(time).toStdString(), text) << time;
}

TEST(DopeSheetEdit, APanFollowsThePointerFromThePressEvenWhenNoMoveLedThere) {
    withDopeSheet([](DopeSheetScene& scene) {
        scene.view->centerOn(0, 40);
        const double ppf = scene.pixelsPerFrame();
        const QPoint press = scene.view->rect().center();
        const QPoint travel(static_cast<int>(5 * ppf), 0);
        // Middle button alone, then left button with Alt: both drag the view 5 frames to the right.
        for (const auto& [button, modifiers] : {std::pair{Qt::MiddleButton, Qt::NoModifier},
                                                std::pair{Qt::LeftButton, Qt::AltModifier}}) {
            scene.send(QEvent::MouseMove, press + QPoint(300, 0), Qt::NoButton, Qt::NoButton);
            const double left = scene.view->getVisibleRange().first;
            scene.send(QEvent::MouseButtonPress, press, button, button, modifiers);
            scene.send(QEvent::MouseMove, press + travel, Qt::NoButton, button, modifiers);
            scene.send(QEvent::MouseButtonRelease, press + travel, button, Qt::NoButton, modifiers);
            EXPECT_NEAR(scene.view->getVisibleRange().first, left - 5, 0.1) << "button " << button;
        }
    });
}

TEST(DopeSheetEdit, TheWheelZoomsTimeBetweenAHundredthAndAHundredPixelsPerFrameAndTheDragFurther) {
    withDopeSheet([](DopeSheetScene& scene) {
        const QPoint middle = scene.view->rect().center();
        const auto wheel = [&](int notches) {
            for (int i = 0; i < std::abs(notches); ++i) {
                QWheelEvent event(middle, scene.view->mapToGlobal(middle), QPoint(),
                                  QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                  false);
                QApplication::sendEvent(scene.view, &event);
            }
        };
        // Middle button with Alt zooms by dragging; each pixel right is two steps in.
        const auto drag = [&](int pixels, int times) {
            scene.send(QEvent::MouseButtonPress, middle, Qt::MiddleButton, Qt::MiddleButton, Qt::AltModifier);
            for (int i = 1; i <= times; ++i) {
                scene.send(QEvent::MouseMove, middle + QPoint(i * pixels, 0), Qt::NoButton, Qt::MiddleButton,
                           Qt::AltModifier);
            }
            scene.send(QEvent::MouseButtonRelease, middle + QPoint(times * pixels, 0), Qt::MiddleButton, Qt::NoButton,
                       Qt::AltModifier);
        };
        const auto pixelsPerFrame = [&] {
            double x = 0, y = 0;
            scene.view->getPixelScale(x, y);
            return 1 / x;
        };
        const struct {
            const char* what;
            std::function<void()> zoom;
            double scale;
        } cases[] = {
            {"wheel in", [&] { wheel(60); }, 100},
            {"wheel out", [&] { wheel(-120); }, 0.01},
            {"drag in", [&] { drag(400, 20); }, 10000},
            {"drag out", [&] { drag(-400, 40); }, 0.0001},
            // From beyond its bounds the wheel brings the scale back within them at once.
            {"wheel in from the drag's least", [&] { wheel(1); }, 0.01},
        };
        for (const auto& c : cases) {
            c.zoom();
            EXPECT_NEAR(pixelsPerFrame() / c.scale, 1, 1e-9) << c.what;
        }
        // Zooming is about the pointer: the frame under it stays there.
        scene.view->centerOn(0, 40);
        const double under = scene.view->getVisibleRange().first + middle.x() / pixelsPerFrame();
        wheel(2);
        EXPECT_NEAR(scene.view->getVisibleRange().first + middle.x() / pixelsPerFrame(), under, 1e-6);
    });
}

TEST(DopeSheetEdit, WithTripleSyncTheViewersTimeLineFollowsTheDopeSheetAndTheDopeSheetTheTimeLine) {
    withDopeSheet([](DopeSheetScene& scene) {
        ViewerTab* viewer = scene.window->getViewersList().front();
        auto* timeline = viewer->findChild<TimeLineGui*>();
        ASSERT_TRUE(timeline);
        viewer->toggleTripleSync(true);
        EXPECT_TRUE(scene.window->isTripleSyncEnabled());
        scene.view->centerOn(0, 40);
        const QPoint middle = scene.view->rect().center();
        QWheelEvent wheel(middle, scene.view->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scene.view, &wheel);
        const auto range = scene.view->getVisibleRange();
        SequenceTime left = 0, right = 0;
        timeline->getVisibleRange(&left, &right);
        EXPECT_EQ(left, static_cast<SequenceTime>(range.first));
        EXPECT_NEAR(right, range.second, 1.);
        // And back: a wheel step on the time line frames the dope sheet 5 frames to its left.
        const QPoint onLine = timeline->rect().center();
        QWheelEvent lineWheel(onLine, timeline->mapToGlobal(onLine), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(timeline, &lineWheel);
        timeline->getVisibleRange(&left, &right);
        EXPECT_NEAR(scene.view->getVisibleRange().first, left - 5, 1.);
        viewer->toggleTripleSync(false);
        EXPECT_FALSE(scene.window->isTripleSyncEnabled());
    });
}

/// Panned or zoomed beyond the frames a time line counts, the view still hands the time lines frames they hold: a
/// click seeks as far as they go that way, triple sync shows a billion frames either side, a Ctrl+double-click sets
/// no key where no frame number reaches, and a move takes no key past the first or the last frame number.
TEST(DopeSheetEdit, FarBeyondTheFramesOfTheTimeLineTheViewSeeksAndSyncsWithinThemAndSetsNoKey) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        const TimeLinePtr timeline = scene.instance->getTimeLine();
        const int rowY = scene.keyPoint(10, rotate).y();
        const QPoint middle(scene.view->width() / 2, rowY);
        const struct {
            double left, right;
        } sides[] = {{3e9, 3e9 + 100}, {-3e9 - 100, -3e9}};
        for (const auto& side : sides) {
            const bool later = side.left > 0;
            scene.view->centerOn(side.left, side.right);
            scene.refresh();
            const SequenceTime end = later ? std::numeric_limits<SequenceTime>::max()
                                           : std::numeric_limits<SequenceTime>::min();
            scene.click(middle);
            EXPECT_EQ(timeline->currentFrame(), end) << side.left;

            // The current-frame triangle dragged past the last frame number stops there.
            timeline->seekFrame(later ? end - 100 : end + 100, false, nullptr, eTimelineChangeReasonOtherSeek);
            const double current = timeline->currentFrame();
            scene.view->centerOn(current - 500, current + 500);
            scene.refresh();
            const QPoint triangle(scene.view->width() / 2, scene.view->height() - 3);
            scene.drag(triangle, triangle + QPoint(later ? 300 : -300, 0));
            EXPECT_EQ(timeline->currentFrame(), end) << side.left;

            // No key where no frame number reaches: the key would stand where no time line can show it.
            scene.view->centerOn(side.left, side.right);
            scene.refresh();
            const int steps = scene.editor->getUndoStack()->count();
            scene.send(QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
            scene.send(QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
            const SequenceTime before = timeline->currentFrame();
            scene.send(QEvent::MouseButtonDblClick, middle, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
            scene.send(QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
            scene.refresh();
            EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 2.))) << side.left;
            EXPECT_EQ(scene.editor->getUndoStack()->count(), steps);
            EXPECT_EQ(timeline->currentFrame(), before);
        }

        // With triple sync, a wheel step far out gives the viewers' time lines a range they can hold.
        ViewerTab* viewer = scene.window->getViewersList().front();
        auto* line = viewer->findChild<TimeLineGui*>();
        ASSERT_TRUE(line);
        viewer->toggleTripleSync(true);
        scene.view->centerOn(-5e9, 5e9);
        QWheelEvent wheel(middle, scene.view->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scene.view, &wheel);
        SequenceTime left = 0, right = 0;
        line->getVisibleRange(&left, &right);
        EXPECT_LT(left, -5e8);
        EXPECT_GT(right, 5e8);
        EXPECT_NEAR(left, -right, 2.);
        viewer->toggleTripleSync(false);

        // Keys at the first and the last frame numbers but a few move no further out than those.
        const double last = std::numeric_limits<SequenceTime>::max();
        const double first = std::numeric_limits<SequenceTime>::min();
        key(transform, "skewX", last - 7, 0.5);
        key(transform, "skewX", first + 7, 0.25);
        QApplication::processEvents();
        const DSKnobPtr skew = scene.knobRow(transform, "skewX", 0);
        ASSERT_TRUE(skew);
        const struct {
            double from, by, to;
        } moves[] = {{last - 7, 20, last}, {first + 7, -20, first}};
        const CurvePtr skewCurve = transform->getKnobByName("skewX")->getCurve(ViewSpec(0), 0);
        for (const auto& move : moves) {
            KeyFrame held, moved;
            ASSERT_TRUE(skewCurve->getKeyFrameWithTime(move.from, &held));
            scene.model->getSelectionModel()->makeSelection({DopeSheetKey(skew, held)}, {},
                                                            DopeSheetSelectionModel::eSelectionTypeClear);
            scene.model->moveSelectedKeysAndNodes(move.by);
            EXPECT_TRUE(skewCurve->getKeyFrameWithTime(move.to, &moved)) << move.from;
        }

        // Nor do clips, a group's contents among them: their frame numbers would wrap round to the other end, out
        // of the undo's reach.
        const NodePtr read = scene.reader(5);
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset);
        const NodePtr range = scene.create(kPluginIdOfxFrameRange);
        const NodePtr groupNode = scene.create(kPluginIdGroup);
        ASSERT_TRUE(read && offset && range && groupNode && groupNode->isEffectGroup());
        const auto group = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
        const NodePtr inner = scene.create(kPluginIdOfxTransform, group);
        ASSERT_TRUE(inner);
        key(inner, "rotate", first + 3, 1.);
        const auto setFrame = [](const NodePtr& node, const char* name, int value, int dimension = 0) {
            DopeSheetScene::intKnob(node, name)->setValue(value, ViewSpec::all(), dimension,
                                                          eValueChangedReasonOmbrixGuiEdited, nullptr);
        };
        setFrame(read, "startingTime", int(last) - 5);
        setFrame(offset, "timeOffset", int(first) + 2);
        setFrame(range, "frameRange", int(last) - 9, 1);
        for (const NodePtr& node : {read, offset, range, groupNode}) scene.open(node);
        scene.settle();
        const auto frames = [&] {
            return std::vector<double>{double(scene.intKnob(read, "startingTime")->getValue(0)),
                                       double(scene.intKnob(offset, "timeOffset")->getValue(0)),
                                       double(scene.intKnob(range, "frameRange")->getValue(1)),
                                       scene.keys(inner, "rotate").front().first};
        };
        const std::vector<double> before = frames();
        const struct {
            NodePtr node;
            double by;
            std::size_t changed;
            double to;
        } clips[] = {{read, 20, 0, last}, {offset, -20, 1, first}, {range, 20, 2, last}, {groupNode, -20, 3, first}};
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const auto& clip : clips) {
            SCOPED_TRACE(clip.node->getScriptName());
            scene.model->getSelectionModel()->makeSelection({}, {scene.row(clip.node)},
                                                            DopeSheetSelectionModel::eSelectionTypeClear);
            beginDopeSheetGesture();
            scene.model->moveSelectedKeysAndNodes(clip.by);
            scene.settle();
            std::vector<double> expected = before;
            expected[clip.changed] = clip.to;
            EXPECT_EQ(frames(), expected);
            stack->undo();
            scene.settle();
            EXPECT_EQ(frames(), before);
        }
    });
}

/// A clip moved or slipped and then put by a script beside the first or the last frame an int holds: its undo takes it
/// as far as the frames go, and the redo gives back exactly where the script put it, as does the next undo and redo.
TEST(DopeSheetEdit, UndoAndRedoOfAClipMoveGiveBackWhereAScriptPutItBesideTheEndsOfTheFrames) {
    withDopeSheet([](DopeSheetScene& scene) {
        constexpr int lowest = std::numeric_limits<int>::min();
        constexpr int highest = std::numeric_limits<int>::max();
        const NodePtr read = scene.reader(5);
        const NodePtr slipped = scene.reader(5, "slipped");
        const NodePtr offset = scene.create(kPluginIdOfxTimeOffset);
        const NodePtr range = scene.create(kPluginIdOfxFrameRange);
        const NodePtr groupNode = scene.create(kPluginIdGroup);
        ASSERT_TRUE(read && slipped && offset && range && groupNode && groupNode->isEffectGroup());
        const auto group = std::dynamic_pointer_cast<NodeGroup>(groupNode->getEffectInstance());
        const NodePtr inner = scene.reader(5, "inner", group);
        ASSERT_TRUE(inner);
        for (const NodePtr& node : {read, slipped, offset, range, groupNode}) scene.open(node);
        scene.settle();
        const auto selectClip = [&](const NodePtr& node) {
            scene.model->getSelectionModel()->makeSelection({}, {scene.row(node)},
                                                            DopeSheetSelectionModel::eSelectionTypeClear);
        };
        scene.model->trimReaderLeft(scene.row(slipped), 3);
        const struct {
            const char* what;
            NodePtr held;  // the node whose frame the script sets
            const char* knob;
            int dimension;
            std::function<void()> edit;
            int put;     // where the script puts it
            int undone;  // where the undo can take it
        } cases[] = {
            {"reader", read, "startingTime", 0, [&] { selectClip(read); scene.model->moveSelectedKeysAndNodes(10); },
             lowest + 3, lowest},
            {"time offset", offset, "timeOffset", 0,
             [&] { selectClip(offset); scene.model->moveSelectedKeysAndNodes(-10); }, highest - 3, highest},
            {"frame range", range, "frameRange", 1,
             [&] { selectClip(range); scene.model->moveSelectedKeysAndNodes(10); }, lowest + 3, lowest},
            {"reader in a group", inner, "startingTime", 0,
             [&] { selectClip(groupNode); scene.model->moveSelectedKeysAndNodes(-10); }, highest - 3, highest},
            {"slip", slipped, "timeOffset", 0, [&] { scene.model->slipReader(scene.row(slipped), 2); }, lowest + 1,
             lowest},
        };
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const auto knob = DopeSheetScene::intKnob(c.held, c.knob);
            ASSERT_TRUE(knob);
            const int steps = stack->index();
            beginDopeSheetGesture();
            c.edit();
            scene.settle();
            ASSERT_EQ(stack->index(), steps + 1);
            knob->setValue(c.put, ViewSpec::all(), c.dimension, eValueChangedReasonPluginEdited, nullptr);
            for (int round = 0; round < 2; ++round) {
                stack->undo();
                scene.settle();
                EXPECT_EQ(knob->getValue(c.dimension), c.undone) << round;
                stack->redo();
                scene.settle();
                EXPECT_EQ(knob->getValue(c.dimension), c.put) << round;
            }
        }
    });
}

/// Near the first or the last frame number, neither a scale nor a paste puts a key where no frame number reaches: a
/// scale that would is not made, and a paste leaves out the keys that would land there.
TEST(DopeSheetEdit, NeitherAScaleNorAPasteTakesAKeyPastTheFrameNumbers) {
    withDopeSheet([](DopeSheetScene& scene) {
        const double last = std::numeric_limits<SequenceTime>::max();
        const double first = std::numeric_limits<SequenceTime>::min();
        const NodePtr transform = keyedTransform(scene, {{"rotate", 0, 1.}, {"rotate", 100, 2.}}, 0, 100);
        key(transform, "skewX", last - 100, 1.);
        key(transform, "skewX", last - 10, 2.);
        key(transform, "skewY", first + 10, 1.);
        key(transform, "skewY", first + 100, 2.);
        QApplication::processEvents();
        QUndoStack* stack = scene.editor->getUndoStack();
        const struct {
            const char* name;
            double pivot;
        } scales[] = {{"skewX", last - 100}, {"skewY", first + 100}};
        for (const auto& s : scales) {
            SCOPED_TRACE(s.name);
            const Keys keys = scene.keys(transform, s.name);
            selectAllKeysOf(scene, scene.knobRow(transform, s.name, 0));
            const int steps = stack->count();
            beginDopeSheetGesture();
            scene.model->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 2, 1, 0, 0, true, 0, s.pivot, 0));
            EXPECT_EQ(scene.keys(transform, s.name), keys);
            EXPECT_EQ(stack->count(), steps);
        }

        // Keys 100 frames apart pasted 50 frames before the last frame number: the later one has no frame there.
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        selectAllKeysOf(scene, rotate);
        scene.model->copySelectedKeys();
        scene.instance->getTimeLine()->seekFrame(SequenceTime(last - 50), false, nullptr,
                                                 eTimelineChangeReasonOtherSeek);
        clickRow(scene, rotate->getTreeItem());
        scene.model->pasteKeys(true);
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(0, 1.), Pair(100, 2.), Pair(last - 50, 1.)));
        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(0, 1.), Pair(100, 2.)));
    });
}

/// Every edit made in the dope sheet leaves changes to save, and so do its undo and its redo.
TEST(DopeSheetEdit, EveryEditItsUndoAndItsRedoLeaveChangesToSave) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform =
            keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 5.}, {"rotate", 30, 2.}}, -10, 50);
        const NodePtr read = scene.reader(20);
        scene.open(read);
        scene.refresh();
        scene.settle();
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        const DSNodePtr reader = scene.row(read);
        ASSERT_TRUE(rotate && reader);
        const ProjectPtr project = scene.instance->getProject();
        const std::string file = scene.app.home().file("dope.oxp");
        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
        const auto selectKeys = [&] { selectAllKeysOf(scene, rotate); };
        const auto selectReader = [&] {
            selection->makeSelection({}, {reader}, DopeSheetSelectionModel::eSelectionTypeClear);
        };
        QUndoStack* stack = scene.editor->getUndoStack();
        const struct {
            const char* what;
            std::function<void()> edit;
        } edits[] = {
            {"move keys", [&] { selectKeys(); scene.model->moveSelectedKeysAndNodes(2); }},
            {"interpolation", [&] { selectKeys(); scene.model->setSelectedKeysInterpolation(eKeyframeTypeConstant); }},
            {"scale", [&] {
                 selectKeys();
                 scene.model->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 2, 1, 0, 0, true, 0, 10, 0));
             }},
            {"copy and paste", [&] {
                 selectKeys();
                 scene.model->copySelectedKeys();
                 scene.editor->pushUndoCommand(new DSPasteKeysCommand(scene.model->getKeyClipboard(),
                                                                      {rotate}, true, scene.editor));
             }},
            {"delete", [&] { selectKeys(); scene.model->deleteSelectedKeyframes(); }},
            {"move clip", [&] { selectReader(); scene.model->moveSelectedKeysAndNodes(3); }},
            {"trim left", [&] { scene.model->trimReaderLeft(reader, 4); }},
            {"trim right", [&] { scene.model->trimReaderRight(reader, 15); }},
            {"slip", [&] { scene.model->slipReader(reader, 1); }},
        };
        for (const auto& edit : edits) {
            ASSERT_TRUE(scene.window->saveProjectAs(file)) << edit.what;
            ASSERT_TRUE(project->isSaveUpToDate()) << edit.what;
            const int before = stack->index();
            edit.edit();
            ASSERT_EQ(stack->index(), before + 1) << edit.what;
            EXPECT_FALSE(project->isSaveUpToDate()) << edit.what;
            ASSERT_TRUE(scene.window->saveProjectAs(file));
            stack->undo();
            EXPECT_FALSE(project->isSaveUpToDate()) << "undo of " << edit.what;
            ASSERT_TRUE(scene.window->saveProjectAs(file));
            stack->redo();
            EXPECT_FALSE(project->isSaveUpToDate()) << "redo of " << edit.what;
        }
    });
}

/// Keys edited or removed elsewhere after they were selected: every edit takes the selected keys as their curves
/// hold them now. A removed key no longer holds back the others of its curve, deleting brings back on undo the key
/// that was deleted and no key that was already gone, and a copy holds the value the key has now.
TEST(DopeSheetEdit, EditsTakeTheSelectedKeysAsTheirCurvesHoldThemNow) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform =
            keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}, {"rotate", 30, 3.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        const KnobIPtr knob = transform->getKnobByName("rotate");
        scene.drag(scene.keyPoint(5, rotate) - QPoint(0, 3), scene.keyPoint(25, rotate) + QPoint(0, 3));
        ASSERT_EQ(scene.model->getSelectionModel()->getSelectedKeyframesCount(), 2);
        // In the parameter's panel: a new value at 10, and the key at 20 removed.
        key(transform, "rotate", 10, 50.);
        knob->deleteValueAtTime(eCurveChangeReasonFromCurveEditor, 20, ViewSpec::all(), 0, false);
        scene.refresh();

        beginDopeSheetGesture();
        scene.model->moveSelectedKeysAndNodes(2);
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(12, 50.), Pair(30, 3.)));
        beginDopeSheetGesture();
        scene.model->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 1.5, 1, 0, 0, true, 0, 0, 0));
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(18, 50.), Pair(30, 3.)));
        key(transform, "rotate", 18, 70.);
        scene.model->copySelectedKeys();
        ASSERT_EQ(scene.model->getKeyClipboard().size(), 1u);
        EXPECT_EQ(scene.model->getKeyClipboard().front().key.getValue(), 70.);
        scene.view->deleteSelectedKeyframes();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(30, 3.)));
        scene.editor->getUndoStack()->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(18, 70.), Pair(30, 3.)));
    });
}

/// A scale step that would put a selected key on the frame of a key left out of the selection leaves the keys where
/// they are; the next step of the drag, which does not, scales them.
TEST(DopeSheetEdit, AScaleNeverRemovesAKeyLeftOutOfTheSelection) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform =
            keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}, {"rotate", 30, 3.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        scene.drag(scene.keyPoint(5, rotate) - QPoint(0, 3), scene.keyPoint(25, rotate) + QPoint(0, 3));
        ASSERT_EQ(scene.model->getSelectionModel()->getSelectedKeyframesCount(), 2);

        beginDopeSheetGesture();
        scene.model->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 1.5, 1, 0, 0, true, 0, 0, 0));
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 2.), Pair(30, 3.)));
        scene.model->transformSelectedKeys(Transform::matTransformCanonical(0, 0, 1.2, 1, 0, 0, true, 0, 0, 0));
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(12, 1.), Pair(24, 2.), Pair(30, 3.)));
        scene.editor->getUndoStack()->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(20, 2.), Pair(30, 3.)));
    });
}

/// A reader of 100 frames with its panel open.
NodePtr openLongReader(DopeSheetScene& scene) {
    const NodePtr read = scene.reader(100);
    scene.open(read);
    return read;
}

/// Sets a frame parameter of the reader as a user would, and waits for the reader to follow.
void setReaderFrame(DopeSheetScene& scene, const NodePtr& read, const char* name, int value) {
    scene.intKnob(read, name)->setValue(value, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    scene.settle();
}

/// Trims and slips keep the visible frames inside the media: each is clamped there, and one that would change
/// nothing leaves no step.
TEST(DopeSheetEdit, TrimsAndSlipsAreClampedToTheMediaAndAnEmptyOneLeavesNoStep) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = openLongReader(scene);
        const DSNodePtr row = scene.row(read);
        ASSERT_TRUE(row);
        QUndoStack* stack = scene.editor->getUndoStack();
        const auto setFrames = [&](int first, int last) {
            setReaderFrame(scene, read, "firstFrame", first);
            setReaderFrame(scene, read, "lastFrame", last);
        };
        const struct {
            const char* what;
            int first, last;
            std::function<void()> edit;
            int newFirst, newLast, offsetChange;
        } cases[] = {
            {"left trim past the last frame", 1, 50, [&] { scene.model->trimReaderLeft(row, 60); }, 50, 50, 0},
            {"left trim before the media", 1, 50, [&] { scene.model->trimReaderLeft(row, -4); }, 1, 50, 0},
            {"right trim before the first frame", 20, 80, [&] { scene.model->trimReaderRight(row, 10); }, 20, 20, 0},
            {"right trim past the media", 20, 80, [&] { scene.model->trimReaderRight(row, 150); }, 20, 100, 0},
            {"slip of an untrimmed clip", 1, 100, [&] { scene.model->slipReader(row, 5); }, 1, 100, 0},
            {"slip forward", 10, 40, [&] { scene.model->slipReader(row, 20); }, 1, 31, 9},
            {"slip backward", 10, 40, [&] { scene.model->slipReader(row, -70); }, 70, 100, -60},
            // Both ends stay within the media, the earlier one too.
            {"slip forward, first after last", 60, 40, [&] { scene.model->slipReader(row, 59); }, 21, 1, 39},
            {"slip backward, first after last", 60, 40, [&] { scene.model->slipReader(row, -70); }, 100, 80, -40},
        };
        for (const auto& c : cases) {
            setFrames(c.first, c.last);
            const int offset = scene.intKnob(read, "timeOffset")->getValue(0);
            const int index = stack->index();
            EXPECT_EQ(scene.model->canSlipReader(row), c.first != 1 || c.last != 100) << c.what;
            beginDopeSheetGesture();
            c.edit();
            const bool changed = c.newFirst != c.first || c.newLast != c.last;
            EXPECT_EQ(stack->index(), index + (changed ? 1 : 0)) << c.what;
            EXPECT_EQ(scene.intKnob(read, "firstFrame")->getValue(0), c.newFirst) << c.what;
            EXPECT_EQ(scene.intKnob(read, "lastFrame")->getValue(0), c.newLast) << c.what;
            EXPECT_EQ(scene.intKnob(read, "timeOffset")->getValue(0), offset + c.offsetChange) << c.what;
            if (changed) stack->undo();
        }
        // Nor an end that a link or an expression drives, or that is disabled: the reader would not show it, or its
        // panel takes no edit of it.
        setFrames(10, 40);
        const NodePtr leader = scene.reader(30, "leader");
        const auto frame = [&](const char* name) { return scene.intKnob(read, name); };
        const struct {
            const char* what;
            const char* name;
            std::function<void()> hold, release;
        } held[] = {
            {"linked", "firstFrame",
             [&] { ASSERT_TRUE(frame("firstFrame")->slaveTo(0, leader->getKnobByName("firstFrame"), 0)); },
             [&] { frame("firstFrame")->unSlave(0, false); }},
            {"expression", "lastFrame", [&] { frame("lastFrame")->setExpression(0, "40", false, false); },
             [&] { frame("lastFrame")->clearExpression(0, true); }},
            {"disabled", "timeOffset", [&] { frame("timeOffset")->setEnabled(0, false); },
             [&] { frame("timeOffset")->setEnabled(0, true); }},
        };
        for (const auto& h : held) {
            SCOPED_TRACE(h.what);
            h.hold();
            scene.settle();
            const ReaderState before = stateOf(read);
            const int index = stack->index();
            beginDopeSheetGesture();
            if (std::string(h.name) == "firstFrame") scene.model->trimReaderLeft(row, 20);
            if (std::string(h.name) == "lastFrame") scene.model->trimReaderRight(row, 30);
            scene.model->slipReader(row, 5);
            scene.settle();
            EXPECT_EQ(stack->index(), index);
            EXPECT_EQ(stateOf(read), before);
            h.release();
        }
        // What is not a reader can be neither trimmed nor slipped.
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}}, 0, 40);
        const DSNodePtr other = scene.row(transform);
        ASSERT_TRUE(other);
        const int index = stack->index();
        scene.model->trimReaderLeft(other, 5);
        scene.model->trimReaderRight(other, 5);
        scene.model->slipReader(other, 5);
        EXPECT_FALSE(scene.model->canSlipReader(other));
        EXPECT_EQ(stack->index(), index);
        // Media that starts at the first frame number: the room before the clip is past what an int holds.
        scene.intKnob(read, "originalFrameRange")
            ->setValue(std::numeric_limits<int>::min(), ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
        setFrames(10, 20);
        beginDopeSheetGesture();
        scene.model->slipReader(row, 5);
        scene.settle();
        EXPECT_EQ(stateOf(read).first, 5);
        EXPECT_EQ(stateOf(read).last, 15);
    });
}

/// A trim or slip redone after a script set the reader's first or last frame since its undo starts from what the
/// script left, and its next undo gives that back.
TEST(DopeSheetEdit, TrimsAndSlipsRedoneAfterAScriptsChangeAreUndoneToWhatTheRedoFound) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = openLongReader(scene);
        const DSNodePtr row = scene.row(read);
        ASSERT_TRUE(row);
        QUndoStack* stack = scene.editor->getUndoStack();
        const auto set = [&](const char* name, int value) { setReaderFrame(scene, read, name, value); };
        const auto frames = [&] {
            scene.settle();
            return std::pair(scene.intKnob(read, "firstFrame")->getValue(0), scene.intKnob(read, "lastFrame")->getValue(0));
        };
        const struct {
            const char* what;
            int first, last;
            std::function<void()> edit;
            const char* changed;
            int value;
            std::pair<int, int> redone;
        } cases[] = {
            {"left trim", 1, 100, [&] { scene.model->trimReaderLeft(row, 10); }, "firstFrame", 5, {10, 100}},
            {"right trim", 1, 100, [&] { scene.model->trimReaderRight(row, 80); }, "lastFrame", 90, {1, 80}},
            {"slip", 10, 40, [&] { scene.model->slipReader(row, 5); }, "firstFrame", 20, {15, 35}},
        };
        const auto onThread = [](const std::function<void()>& f) { std::thread(f).join(); };
        // The script's set and the redo also while a render holds them back: the frames shown are ahead of those the
        // reader holds until the render ends.
        for (const bool duringRender : {false, true}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.what) + (duringRender ? " during a render" : ""));
                set("firstFrame", c.first);
                set("lastFrame", c.last);
                beginDopeSheetGesture();
                c.edit();
                stack->undo();
                ASSERT_EQ(frames(), std::pair(c.first, c.last));
                std::unique_ptr<RenderingFlagSetter> render;
                if (duringRender) onThread([&] { render = std::make_unique<RenderingFlagSetter>(read); });
                scene.intKnob(read, c.changed)->setValue(c.value, ViewSpec::all(), 0, eValueChangedReasonUserEdited,
                                                         nullptr);
                if (!duringRender) scene.settle();
                const std::pair<int, int> meanwhile(scene.intKnob(read, "firstFrame")->getValue(0),
                                                    scene.intKnob(read, "lastFrame")->getValue(0));
                stack->redo();
                if (duringRender) onThread([&] { render.reset(); });
                EXPECT_EQ(frames(), c.redone);
                stack->undo();
                EXPECT_EQ(frames(), meanwhile);
            }
        }
    });
}

/// A drag of several keys that turns back on its way is still one undo step, which gives back where it started.
TEST(DopeSheetEdit, ADragThatTurnsBackIsOneUndoStep) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 12, 2.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        scene.drag(scene.keyPoint(5, rotate) - QPoint(0, 3), scene.keyPoint(15, rotate) + QPoint(0, 3));
        ASSERT_EQ(scene.model->getSelectionModel()->getSelectedKeyframesCount(), 2);
        QUndoStack* stack = scene.editor->getUndoStack();
        const int before = stack->index();
        const double ppf = scene.pixelsPerFrame();
        const QPoint from = scene.keyPoint(11, rotate);
        scene.send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        for (const double frames : {3., 1.}) {
            scene.send(QEvent::MouseMove, from + QPoint(static_cast<int>(frames * ppf), 0), Qt::NoButton,
                       Qt::LeftButton);
        }
        scene.send(QEvent::MouseButtonRelease, from + QPoint(static_cast<int>(ppf), 0), Qt::LeftButton, Qt::NoButton);
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(11, 1.), Pair(13, 2.)));
        EXPECT_EQ(stack->index(), before + 1);
        stack->undo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(10, 1.), Pair(12, 2.)));
        stack->redo();
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(11, 1.), Pair(13, 2.)));
    });
}

/// A parameter linked to another's shows that one's keys on its row; no edit reaches them through it, nor its own
/// curve, which the link hides. A disabled parameter's keys stay as they are too, as in the curve editor. Edits of
/// only such keys leave no step to undo; the other keys edit as ever.
TEST(DopeSheetEdit, KeysOfALinkedOrDisabledParameterStayAsTheyAre) {
    for (const bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "disabled" : "linked");
        withDopeSheet([disabled](DopeSheetScene& scene) {
            const NodePtr master = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
            const NodePtr linked = disabled ? master : scene.create(kPluginIdOfxTransform);
            key(linked, "skewX", 5, 1.);
            const KnobIPtr rotate = linked->getKnobByName("rotate");
            if (disabled) {
                rotate->setEnabled(0, false);
            } else {
                ASSERT_TRUE(rotate->slaveTo(0, master->getKnobByName("rotate"), 0));
            }
            scene.open(linked);
            scene.refresh();
            const DSKnobPtr linkedRow = scene.knobRow(linked, "rotate", 0);
            const DSKnobPtr skewRow = scene.knobRow(linked, "skewX", 0);
            ASSERT_TRUE(linkedRow && skewRow);
            const auto ownKeys = [&] {
                Keys out;
                for (const KeyFrame& k : rotate->getCurve(ViewSpec(0), 0, true)->getKeyFrames_mt_safe()) {
                    out.emplace_back(k.getTime(), k.getInterpolation());
                }
                return out;
            };
            const Keys own = ownKeys();
            const Keys masterKeys = scene.keys(master, "rotate");
            DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
            const auto selectRows = [&](std::initializer_list<DSKnobPtr> rows) {
                std::vector<DopeSheetKey> keys;
                for (const DSKnobPtr& row : rows) selection->makeDopeSheetKeyframesForKnob(row, &keys);
                ASSERT_FALSE(keys.empty());
                selection->makeSelection(keys, {}, DopeSheetSelectionModel::eSelectionTypeClear);
            };
            QUndoStack* stack = scene.editor->getUndoStack();
            const struct {
                const char* what;
                std::function<void()> edit;
            } edits[] = {
                {"move", [&] { scene.model->moveSelectedKeysAndNodes(2); }},
                {"scale", [&] {
                     scene.model->transformSelectedKeys(
                         Transform::matTransformCanonical(0, 0, 2, 1, 0, 0, true, 0, 0, 0));
                 }},
                {"interpolation", [&] { scene.model->setSelectedKeysInterpolation(eKeyframeTypeConstant); }},
                {"delete", [&] { scene.model->deleteSelectedKeyframes(); }},
                {"paste", [&] {
                     scene.model->copySelectedKeys();
                     scene.tree->clearSelection();
                     linkedRow->getTreeItem()->setSelected(true);
                     scene.model->pasteKeys(true);
                 }},
            };
            for (const auto& edit : edits) {
                selectRows({linkedRow});
                const int index = stack->index();
                beginDopeSheetGesture();
                edit.edit();
                EXPECT_EQ(stack->index(), index) << edit.what;
                EXPECT_EQ(ownKeys(), own) << edit.what;
                EXPECT_EQ(scene.keys(master, "rotate"), masterKeys) << edit.what;
            }
            // With a key of another parameter: that one moves, in one step.
            selectRows({linkedRow, skewRow});
            const int index = stack->index();
            beginDopeSheetGesture();
            scene.model->moveSelectedKeysAndNodes(3);
            EXPECT_EQ(stack->index(), index + 1);
            EXPECT_THAT(scene.keys(linked, "skewX"), ElementsAre(Pair(8, 1.)));
            EXPECT_EQ(ownKeys(), own);
        });
    }
}

// An artist's walk over three stacks: keys set in the panel, one raised in the curve editor, both moved in the dope
// sheet, an expression typed; every step undone and redone with the Edit menu after a click in the panel or the view
// where it was made. Each undo gives back the keys of the step before, and each redo the keys that the step left.
TEST(DopeSheetEdit, AMoveBetweenPanelAndCurveEditorStepsIsUndoneAndRedoneFromTheEditMenu) {
    withDopeSheet([](DopeSheetScene& scene) {
        Gui* window = scene.window;
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        scene.open(transform);
        DockablePanel* panel = DopeSheetScene::item(transform)->getSettingsPanel();
        const auto translate =
            std::dynamic_pointer_cast<KnobGuiDouble>(transform->getKnobByName("translate")->getKnobGuiPointer());
        ASSERT_TRUE(panel && translate);
        SpinBox* x = nullptr;
        translate->getSpinBox(0, &x);
        ASSERT_TRUE(x);
        CurveEditor* curves = curveEditorOf(window);
        ASSERT_TRUE(curves);
        CurveWidget* curveView = curves->getCurveWidget();
        const auto seek = [&](int frame) {
            scene.instance->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
            QApplication::processEvents();
        };
        const auto showDopeSheet = [&] {
            if (TabWidget* pane = scene.editor->getParentPane()) pane->setCurrentWidget(scene.editor);
            GuiApp::waitFor([&] { return scene.view->isVisible() && scene.view->width() > 100; });
            scene.view->centerOn(0, 60);
            scene.refresh();
        };
        const auto showCurves = [&] {
            if (TabWidget* pane = curves->getParentPane()) pane->setCurrentWidget(curves);
            GuiApp::waitFor([&] { return curveView->isVisible() && curveView->width() > 100; });
        };
        // Each step with the stack it went to and the keys it left.
        struct Step {
            std::string what;
            QUndoStack* stack;
            Keys keys;
        };
        // A click where no key, clip nor handle lies: in the panel, the curve editor's view or the dope sheet's.
        const auto clickIn = [&](QUndoStack* stack) {
            if (stack == scene.editor->getUndoStack()) {
                showDopeSheet();
                scene.click(QPoint(scene.view->width() / 2, scene.view->height() - 5));
            } else if (stack == curves->getUndoStack()) {
                showCurves();
                QTest::mouseClick(curveView, Qt::LeftButton, Qt::NoModifier, QPoint(5, curveView->height() - 5));
            } else {
                const QPoint at(panel->width() - 5, panel->height() - 5);
                QCursor::setPos(panel->mapToGlobal(at));
                QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, at);
            }
            QApplication::processEvents();
        };
        // Undoes or redoes the step where it was made.
        const auto trigger = [&](const Step& step, bool undo) -> testing::AssertionResult {
            clickIn(step.stack);
            if (window->getUndoGroup()->activeStack() != step.stack) {
                return testing::AssertionFailure() << "a click left Undo on another stack";
            }
            QAction* action = undo ? window->getCurrentUndoAction() : window->getCurrentRedoAction();
            if (!action || !action->isEnabled()) return testing::AssertionFailure() << "nothing to do";
            action->trigger();
            QApplication::processEvents();
            return testing::AssertionSuccess();
        };

        std::vector<Step> steps;
        const Keys empty = scene.keys(transform, "translate");
        const auto record = [&](const std::string& what, const std::function<void()>& action) {
            std::map<QUndoStack*, int> before;
            for (QUndoStack* stack : window->getUndoGroup()->stacks()) before[stack] = stack->index();
            const std::size_t count = steps.size();
            action();
            QApplication::processEvents();
            for (QUndoStack* stack : window->getUndoGroup()->stacks()) {
                for (int i = before.count(stack) ? before[stack] : 0; i < stack->index(); ++i) {
                    steps.push_back({what, stack, scene.keys(transform, "translate")});
                }
            }
            EXPECT_GT(steps.size(), count) << what << " made no undo step";
        };

        // One field per dimension, unfolded with the button beside the field.
        const int fieldRow = x->mapTo(panel, x->rect().center()).y();
        for (auto* button : panel->findChildren<QAbstractButton*>()) {
            if (!button->isCheckable() || button->text() != "2" || !button->isVisible()) continue;
            if (std::abs(button->mapTo(panel, button->rect().center()).y() - fieldRow) > x->height() / 2) continue;
            if (!button->isChecked()) QTest::mouseClick(button, Qt::LeftButton);
        }
        ASSERT_TRUE(GuiApp::waitFor([&] { return x->isVisible(); }));
        seek(20);
        record("key at 20", [&] {
            GuiApp::rightClick(x, [](QMenu& menu) {
                QAction* set = GuiApp::menuEntry(menu, "Set Key");
                menu.close();
                if (set) set->trigger();
            });
        });
        seek(40);
        record("typed at 40", [&] {
            x->setFocus();
            x->selectAll();
            QTest::keyClicks(x, "40");
            QTest::keyClick(x, Qt::Key_Return);
        });
        ASSERT_THAT(scene.keys(transform, "translate"), ElementsAre(Pair(20., 0.), Pair(40., 40.)));

        showCurves();
        const QList<QTreeWidgetItem*> rows = curves->getTreeWidget()->findItems(
            QString::fromStdString(transform->getLabel()), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(rows.isEmpty());
        curves->getTreeWidget()->clearSelection();
        rows.front()->setSelected(true);
        curveView->frameAll();
        curveView->repaint();
        const QPoint last = curveView->toWidgetCoordinates(40, 40).toPoint();
        record("raised in the curve editor", [&] {
            QTest::mousePress(curveView, Qt::LeftButton, Qt::NoModifier, last);
            for (int dy = 4; dy <= 40; dy += 4) {
                QMouseEvent move(QEvent::MouseMove, last - QPoint(0, dy), curveView->mapToGlobal(last - QPoint(0, dy)),
                                 Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(curveView, &move);
            }
            QTest::mouseRelease(curveView, Qt::LeftButton, Qt::NoModifier, last - QPoint(0, 40));
        });
        const Keys raised = scene.keys(transform, "translate");
        ASSERT_EQ(raised.size(), 2u);
        ASSERT_GT(raised[1].second, 40.);

        showDopeSheet();
        const DSKnobPtr row = scene.knobRow(transform, "translate", 0);
        ASSERT_TRUE(row);
        const double ppf = scene.pixelsPerFrame();
        record("moved in the dope sheet", [&] {
            // Both keys taken with a band, then the one at 40 dragged ten frames to the left.
            const QPoint first = scene.keyPoint(20, row), second = scene.keyPoint(40, row);
            scene.drag(first - QPoint(int(ppf), 6), second + QPoint(int(ppf), 6));
            const QPoint at = scene.keyPoint(40, row);
            scene.drag(at, at - QPoint(int(10 * ppf), 0));
        });
        const Keys moved = scene.keys(transform, "translate");
        ASSERT_THAT(moved, ElementsAre(Pair(10., 0.), Pair(30., raised[1].second)));

        const auto rotate =
            std::dynamic_pointer_cast<KnobGuiDouble>(transform->getKnobByName("rotate")->getKnobGuiPointer());
        SpinBox* angle = nullptr;
        rotate->getSpinBox(0, &angle);
        ASSERT_TRUE(angle);
        record("expression", [&] {
            angle->setFocus();
            angle->selectAll();
            QTest::keyClicks(angle, "=frame * 3");
            QTest::keyClick(angle, Qt::Key_Return);
        });
        ASSERT_TRUE(transform->getKnobByName("rotate")->hasExpression(0));

        std::set<QUndoStack*> stacks;
        for (const Step& step : steps) stacks.insert(step.stack);
        ASSERT_EQ(stacks.size(), 3u) << "the panel's, the curve editor's and the dope sheet's";
        for (std::size_t i = steps.size(); i-- > 0;) {
            ASSERT_TRUE(trigger(steps[i], true)) << "undo of " << steps[i].what;
            EXPECT_EQ(scene.keys(transform, "translate"), i ? steps[i - 1].keys : empty) << "undo of " << steps[i].what;
        }
        for (const Step& step : steps) {
            ASSERT_TRUE(trigger(step, false)) << "redo of " << step.what;
            EXPECT_EQ(scene.keys(transform, "translate"), step.keys) << "redo of " << step.what;
        }
        EXPECT_EQ(scene.keys(transform, "translate"), moved);
        EXPECT_TRUE(transform->getKnobByName("rotate")->hasExpression(0));
    });
}

}  // namespace

TEST(DopeSheetEdit, APressAfterADragWhoseReleaseWentElsewhereStartsItsOwnGesture) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 30, 2.}}, 0, 40);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(rotate);
        const QPoint step(static_cast<int>(2 * scene.pixelsPerFrame()), 0);

        // A key drag left without its release: a press on empty frames then bands, it moves no key.
        const QPoint key = scene.keyPoint(10, rotate);
        scene.send(QEvent::MouseButtonPress, key, Qt::LeftButton, Qt::LeftButton);
        scene.send(QEvent::MouseMove, key + step, Qt::NoButton, Qt::LeftButton);
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(12, 1.), Pair(30, 2.)));
        const QPoint empty = scene.keyPoint(20, rotate);
        scene.send(QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
        scene.send(QEvent::MouseMove, empty + step, Qt::NoButton, Qt::LeftButton);
        scene.send(QEvent::MouseButtonRelease, empty + step, Qt::LeftButton, Qt::NoButton);
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(12, 1.), Pair(30, 2.)));

        // A pan left without its release: a press on a key then grabs that key, it does not pan.
        const QPoint middle = scene.view->rect().center();
        scene.send(QEvent::MouseButtonPress, middle, Qt::MiddleButton, Qt::MiddleButton);
        scene.send(QEvent::MouseMove, middle + step, Qt::NoButton, Qt::MiddleButton);
        const auto range = scene.view->getVisibleRange();
        const QPoint grab = scene.keyPoint(30, rotate);
        scene.send(QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
        scene.send(QEvent::MouseMove, grab + step, Qt::NoButton, Qt::LeftButton);
        scene.send(QEvent::MouseButtonRelease, grab + step, Qt::LeftButton, Qt::NoButton);
        EXPECT_THAT(scene.keys(transform, "rotate"), ElementsAre(Pair(12, 1.), Pair(32, 2.)));
        EXPECT_NEAR(scene.view->getVisibleRange().first, range.first, 0.01);
    });
}

/// A key inserted on a row that has none takes the value that the panel shows, also the one that a script set while
/// the node renders and that waits for the render to end.
TEST(DopeSheetEdit, AKeyInsertedWhileTheNodeRendersTakesTheValueShown) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = scene.create(kPluginIdOfxTransform);
        const auto rotate = DopeSheetScene::doubleKnob(transform, "rotate");
        const RenderingFlagSetter rendering(transform);
        rotate->setValue(5., ViewSpec::all(), 0, eValueChangedReasonPluginEdited, nullptr);
        ASSERT_EQ(rotate->getValue(0), 5.) << "the panel shows the value set";
        KeyFrame key(7, 0.);
        DSPasteKeysCommand::setKeyValueFromKnob(rotate, 7, &key, 0);
        EXPECT_EQ(key.getValue(), 5.);
    });
}

/// The clip of `upper` on the row above that of a reader of 30 frames trimmed to start at frame 5.
struct ClipAboveATrimmedReader {
    NodePtr lower;
    DSNodePtr upperRow, lowerRow;
    QRect upperRect, lowerRect;
};

ClipAboveATrimmedReader aboveATrimmedReader(DopeSheetScene& scene, const NodePtr& upper) {
    ClipAboveATrimmedReader clips;
    clips.lower = scene.reader(30, "lower");
    openInTurn(scene, {upper, clips.lower});
    clips.upperRow = scene.row(upper);
    clips.lowerRow = scene.row(clips.lower);
    if (!clips.upperRow || !clips.lowerRow) return clips;
    scene.model->trimReaderLeft(clips.lowerRow, 5);
    scene.settle();
    scene.refresh();
    clips.upperRect = scene.tree->visualItemRect(clips.upperRow->getTreeItem());
    clips.lowerRect = scene.tree->visualItemRect(clips.lowerRow->getTreeItem());
    return clips;
}

/// A press inside a clip takes that clip, also where the edge of the clip on the next row is within reach.
TEST(DopeSheetEdit, APressInsideAClipTakesItRatherThanTheEdgeOfTheClipNextToIt) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr upper = scene.reader(15, "upper");
        ASSERT_TRUE(upper);
        const auto [lower, upperRow, lowerRow, upperRect, lowerRect] = aboveATrimmedReader(scene, upper);
        ASSERT_TRUE(upperRow && lowerRow);
        ASSERT_EQ(scene.range(upper), std::make_pair(1., 16.));
        ASSERT_EQ(scene.range(lower), std::make_pair(5., 31.));
        ASSERT_EQ(lowerRect.top(), upperRect.bottom() + 1) << "the rows are next to each other";
        const double ppf = scene.pixelsPerFrame();
        ASSERT_GT(ppf, 8);
        const auto x = [&](double frame) { return scene.rowPoint(frame, upperRow->getTreeItem()).x(); };
        const struct {
            const char* what;
            QPoint at;
            DSNodePtr taken;
        } cases[] = {
            {"inside the upper clip, by the lower one's first frame", QPoint(x(5) - 4, upperRect.bottom()), upperRow},
            {"inside the lower clip, by the upper one's end", QPoint(x(16) + 4, lowerRect.top()), lowerRow},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            scene.send(QEvent::MouseMove, c.at, Qt::NoButton, Qt::NoButton);
            EXPECT_EQ(scene.view->cursor().shape(), Qt::OpenHandCursor);
            const ReaderState upperBefore = stateOf(upper), lowerBefore = stateOf(lower);
            QUndoStack* stack = scene.editor->getUndoStack();
            const int index = stack->index();
            scene.drag(c.at, c.at + QPoint(static_cast<int>(2.2 * ppf), 0));
            scene.settle();
            std::list<DSKeyPtr> keys;
            std::vector<DSNodePtr> nodes;
            scene.model->getSelectionModel()->getCurrentSelection(&keys, &nodes);
            EXPECT_TRUE(nodes == std::vector<DSNodePtr>{c.taken}) << "the clip pressed is the one selected";
            const NodePtr moved = c.taken == upperRow ? upper : lower;
            const ReaderState before = moved == upper ? upperBefore : lowerBefore;
            EXPECT_EQ(stateOf(moved).start, before.start + 2) << "the clip moved";
            EXPECT_EQ(stateOf(moved).first, before.first) << "and was not trimmed";
            while (stack->index() > index) stack->undo();
            scene.settle();
            scene.refresh();
        }
    });
}

/// A clip is grabbed on every pixel row of its own row and on none of the next: a press on the first pixel row of the
/// row below takes what lies there.
TEST(DopeSheetEdit, AClipTakesThePixelRowsOfItsOwnRowAndNoneOfTheNext) {
    withDopeSheet([](DopeSheetScene& scene) {
        const auto [read, transform] = readerAboveKeyedTransform(scene, {10});
        const DSNodePtr readRow = scene.row(read);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        ASSERT_TRUE(readRow && rotate);
        QTreeWidgetItem* clip = readRow->getTreeItem();
        QTreeWidgetItem* below = scene.tree->itemBelow(clip);
        ASSERT_TRUE(below);
        ASSERT_EQ(scene.model->mapNameItemToDSNode(below), scene.row(transform)) << "the key rolls up on this row";
        const QRect clipRect = scene.tree->visualItemRect(clip);
        const int x = scene.keyPoint(10, rotate).x();
        const struct {
            const char* what;
            int y;
            Qt::CursorShape cursor;
            std::size_t keys, nodes;
        } cases[] = {
            {"the clip's first pixel row", clipRect.top(), Qt::OpenHandCursor, 0, 1},
            {"the clip's last pixel row", clipRect.bottom(), Qt::OpenHandCursor, 0, 1},
            {"the first pixel row of the row below", clipRect.bottom() + 1, Qt::CrossCursor, 1, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            scene.model->getSelectionModel()->clearKeyframeSelection();
            scene.send(QEvent::MouseMove, QPoint(x, c.y), Qt::NoButton, Qt::NoButton);
            EXPECT_EQ(scene.view->cursor().shape(), c.cursor);
            scene.click(QPoint(x, c.y));
            std::list<DSKeyPtr> keys;
            std::vector<DSNodePtr> nodes;
            scene.model->getSelectionModel()->getCurrentSelection(&keys, &nodes);
            EXPECT_EQ(keys.size(), c.keys);
            EXPECT_EQ(nodes.size(), c.nodes);
        }
    });
}

/// Inside a retime's clip, which a press selects without starting a drag, the edge of a reader's clip on the next row
/// within reach of the pointer shows no trim: the press would not trim it.
TEST(DopeSheetEdit, InsideARetimesClipTheEdgeOfTheClipNextToItShowsNoTrim) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr source = scene.reader(20, "source");
        const NodePtr retime = scene.create(kPluginIdOfxRetime);
        ASSERT_TRUE(source && retime && retime->connectInput(source, 0));
        const auto [lower, retimeRow, lowerRow, retimeRect, lowerRect] = aboveATrimmedReader(scene, retime);
        ASSERT_TRUE(retimeRow && lowerRow);
        ASSERT_EQ(scene.range(retime), std::make_pair(1., 20.));
        ASSERT_EQ(scene.range(lower), std::make_pair(5., 31.));
        ASSERT_EQ(lowerRect.top(), retimeRect.bottom() + 1) << "the rows are next to each other";
        const QPoint at(scene.rowPoint(5, retimeRow->getTreeItem()).x() - 4, retimeRect.bottom());
        scene.send(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        EXPECT_NE(scene.view->cursor().shape(), Qt::SplitHCursor);
        const ReaderState before = stateOf(lower);
        scene.drag(at, at + QPoint(static_cast<int>(2.2 * scene.pixelsPerFrame()), 0));
        scene.settle();
        EXPECT_EQ(stateOf(lower), before) << "the press took the retime, not the reader's edge";
    });
}

/// An interpolation change pushes a step only where a key takes the new type: keys that hold it already, and keys of a
/// parameter whose keys are all constant, change nothing and leave no step.
TEST(DopeSheetEdit, AnInterpolationThatNoKeyTakesLeavesNoStep) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        const auto uniform = std::dynamic_pointer_cast<Knob<bool>>(transform->getKnobByName("uniform"));
        ASSERT_TRUE(uniform);
        uniform->setValueAtTime(15, true, ViewSpec::all(), 0);
        scene.refresh();
        const NodePtr read = scene.reader(20);
        scene.open(read);
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        const DSKnobPtr uniformRow = scene.knobRow(transform, "uniform", 0);
        ASSERT_TRUE(rotate && uniformRow);
        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
        const auto select = [&](std::initializer_list<DSKnobPtr> rows, bool withClip = false) {
            std::vector<DopeSheetKey> keys;
            for (const DSKnobPtr& row : rows) selection->makeDopeSheetKeyframesForKnob(row, &keys);
            std::vector<DSNodePtr> nodes;
            if (withClip) nodes.push_back(scene.row(read));
            selection->makeSelection(keys, nodes, DopeSheetSelectionModel::eSelectionTypeClear);
        };
        const auto types = [&](const char* name) {
            std::vector<int> out;
            const CurvePtr curve = transform->getKnobByName(name)->getCurve(ViewSpec(0), 0);
            for (const KeyFrame& k : curve->getKeyFrames_mt_safe()) out.push_back(k.getInterpolation());
            return out;
        };
        QUndoStack* stack = scene.editor->getUndoStack();
        select({rotate});
        scene.model->setSelectedKeysInterpolation(eKeyframeTypeLinear);
        ASSERT_EQ(types("rotate"), (std::vector<int>{eKeyframeTypeLinear, eKeyframeTypeLinear}));
        const struct {
            const char* what;
            std::initializer_list<DSKnobPtr> rows;
            KeyframeTypeEnum type;
            int steps;
            bool withClip = false;
        } cases[] = {
            {"keys that hold the type already", {rotate}, eKeyframeTypeLinear, 0},
            {"keys that hold the type already, with a clip", {rotate}, eKeyframeTypeLinear, 0, true},
            {"a clip alone", {}, eKeyframeTypeSmooth, 0, true},
            {"a switch's key, always constant", {uniformRow}, eKeyframeTypeLinear, 0},
            {"a switch's key made constant", {uniformRow}, eKeyframeTypeConstant, 0},
            {"with a key that takes it", {rotate, uniformRow}, eKeyframeTypeSmooth, 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            select(c.rows, c.withClip);
            const int index = stack->index();
            scene.model->setSelectedKeysInterpolation(c.type);
            EXPECT_EQ(stack->index(), index + c.steps);
        }
        EXPECT_EQ(types("rotate"), (std::vector<int>{eKeyframeTypeSmooth, eKeyframeTypeSmooth}));
        EXPECT_EQ(types("uniform"), (std::vector<int>{eKeyframeTypeConstant}));
        stack->undo();
        EXPECT_EQ(types("rotate"), (std::vector<int>{eKeyframeTypeLinear, eKeyframeTypeLinear}));
    });
}

/// Delete removes keys only: with clips and no key it may remove selected, the selection goes but no step is pushed,
/// and the steps to redo are kept.
TEST(DopeSheetEdit, DeletingWithNoKeyToRemoveLeavesNoStepAndKeepsTheRedo) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 20, 2.}}, 0, 40);
        const NodePtr read = scene.reader(20);
        scene.open(read);
        const NodePtr leader = scene.create(kPluginIdOfxTransform);
        key(leader, "skewX", 5, 1.);
        ASSERT_TRUE(transform->getKnobByName("skewX")->slaveTo(0, leader->getKnobByName("skewX"), 0));
        scene.refresh();
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        const DSKnobPtr linked = scene.knobRow(transform, "skewX", 0);
        ASSERT_TRUE(rotate && linked && scene.row(read));
        DopeSheetSelectionModel* selection = scene.model->getSelectionModel();
        QUndoStack* stack = scene.editor->getUndoStack();
        // A step to redo: a move of the keys, undone.
        selectAllKeysOf(scene, rotate);
        beginDopeSheetGesture();
        scene.model->moveSelectedKeysAndNodes(2);
        stack->undo();
        ASSERT_TRUE(stack->canRedo());
        const struct {
            const char* what;
            std::initializer_list<DSKnobPtr> rows;
            int steps;
        } cases[] = {
            {"a clip alone", {}, 0},
            {"a clip and a linked parameter's key", {linked}, 0},
            {"a clip and a key", {rotate}, 1},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::vector<DopeSheetKey> keys;
            for (const DSKnobPtr& row : c.rows) selection->makeDopeSheetKeyframesForKnob(row, &keys);
            selection->makeSelection(keys, {scene.row(read)}, DopeSheetSelectionModel::eSelectionTypeClear);
            const int index = stack->index();
            scene.model->deleteSelectedKeyframes();
            EXPECT_EQ(stack->index(), index + c.steps);
            EXPECT_EQ(stack->canRedo(), c.steps == 0);
            EXPECT_TRUE(selection->isEmpty());
        }
        EXPECT_TRUE(scene.keys(transform, "rotate").empty());
        EXPECT_THAT(scene.keys(leader, "skewX"), ElementsAre(Pair(5, 1.)));
    });
}

/// A drag held back by a neighbouring key or by the ends of the media takes up again from where it stopped: brought
/// back, the keys and the clip follow the pointer as soon as it is within their reach again, and a drag released
/// where it was pressed leaves them where they were.
TEST(DopeSheetEdit, ADragHeldBackFollowsThePointerWhenItComesBack) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr transform = keyedTransform(scene, {{"rotate", 10, 1.}, {"rotate", 15, 2.}}, -10, 40);
        const NodePtr read = scene.reader(20);
        scene.open(read);
        scene.view->centerOn(-10, 40);
        scene.refresh();
        const DSKnobPtr rotate = scene.knobRow(transform, "rotate", 0);
        const DSNodePtr readRow = scene.row(read);
        ASSERT_TRUE(rotate && readRow);
        scene.model->trimReaderLeft(readRow, 3);
        scene.settle();
        scene.refresh();
        const double ppf = scene.pixelsPerFrame();
        const auto at = [&](const QPoint& from, double frames) {
            return from + QPoint(static_cast<int>(std::lround(frames * ppf)), 0);
        };
        const auto firstFrame = [&] {
            scene.settle();
            return DopeSheetScene::intKnob(read, "firstFrame")->getValue(0);
        };
        const QRect clip = scene.tree->visualItemRect(readRow->getTreeItem());
        const struct {
            const char* what;
            QPoint from;
            std::function<double()> where;
            std::vector<std::pair<double, double>> steps;  // pointer offset in frames, where the key or clip is then
        } cases[] = {
            {"a key stopped by its neighbour", scene.keyPoint(10, rotate),
             [&] { return scene.keys(transform, "rotate").front().first; },
             {{8, 14}, {2, 12}, {-3, 7}, {0, 10}}},
            // The first frame slips the other way.
            {"a slip stopped by the media", QPoint(scene.rowPoint(10, readRow->getTreeItem()).x(), clip.bottom() + 3),
             [&] { return double(firstFrame()); },
             {{5, 1}, {1, 2}, {-3, 3}, {0, 3}}},
        };
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            const double before = c.where();
            const int index = stack->index();
            scene.send(QEvent::MouseButtonPress, c.from, Qt::LeftButton, Qt::LeftButton);
            for (const auto& [frames, expected] : c.steps) {
                scene.send(QEvent::MouseMove, at(c.from, frames), Qt::NoButton, Qt::LeftButton);
                EXPECT_EQ(c.where(), expected) << "pointer at " << frames;
            }
            scene.send(QEvent::MouseButtonRelease, at(c.from, 0), Qt::LeftButton, Qt::NoButton);
            scene.refresh();
            EXPECT_EQ(c.where(), before);
            // Released where it was pressed: no step is left to undo.
            EXPECT_EQ(stack->index(), index);
        }
    });
}

/// Copied keys of a text parameter paste the texts they designated when copied, also after those texts changed.
TEST(DopeSheetEdit, CopiedTextKeysPasteTheTextsTheyHadWhenCopied) {
    withDopeSheet([](DopeSheetScene& scene) {
        scene.view->centerOn(0, 100);
        const KnobStringPtr source = keyedText(scene, "words");
        const KnobStringPtr target = keyedText(scene, "other");
        const DSKnobPtr sourceRow = scene.model->findDSKnob(source, 0);
        const DSKnobPtr targetRow = scene.model->findDSKnob(target, 0);
        ASSERT_TRUE(sourceRow && targetRow);
        selectAllKeysOf(scene, sourceRow);
        scene.model->copySelectedKeys();
        source->setValueAtTime(20, std::string("changed"), ViewSpec::all(), 0);
        scene.tree->clearSelection();
        targetRow->getTreeItem()->setSelected(true);
        scene.instance->getTimeLine()->seekFrame(50, false, nullptr, eTimelineChangeReasonOtherSeek);
        scene.model->pasteKeys(true);
        EXPECT_EQ(textsAt(target, {50, 60, 70}), (std::vector<std::string>{"alpha", "beta", "gamma"}));
        EXPECT_EQ(textsAt(source, {20}), std::vector<std::string>{"changed"});
    });
}

/// A clip that a link or an expression came to place after its move, or whose frame was disabled since, stays where
/// it is at the move's undo and redo, its own frame too, as a move leaves it.
TEST(DopeSheetEdit, UndoAndRedoOfAClipMoveLeaveAClipThatALinkOrAnExpressionPlacesSince) {
    withDopeSheet([](DopeSheetScene& scene) {
        const HeldClip held(scene);
        ASSERT_TRUE(held.row && held.groupRow);
        const NodePtr& read = held.read;
        const auto start = [&] { return scene.intKnob(read, "startingTime"); };
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const auto& c : held.ways) {
            for (const bool byGroup : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (byGroup ? ", with its group" : ""));
                scene.model->getSelectionModel()->makeSelection({}, {byGroup ? held.groupRow : held.row},
                                                                DopeSheetSelectionModel::eSelectionTypeClear);
                const int index = stack->index();
                beginDopeSheetGesture();
                scene.model->moveSelectedKeysAndNodes(3);
                scene.settle();
                ASSERT_EQ(stack->index(), index + 1);
                c.hold();
                scene.settle();
                const ReaderState held = stateOf(read);
                const int own = start()->getRawValue(0);
                for (const bool undo : {true, false}) {
                    undo ? stack->undo() : stack->redo();
                    scene.settle();
                    EXPECT_EQ(stateOf(read), held) << (undo ? "undone" : "redone");
                    EXPECT_EQ(start()->getRawValue(0), own) << (undo ? "undone" : "redone");
                }
                c.release();
                scene.settle();
            }
        }
    });
}

/// A trim whose end a link, an expression or a disabled frame holds since stays as it is at the trim's undo and redo,
/// the frame's own value too, as a trim leaves such an end.
TEST(DopeSheetEdit, UndoAndRedoOfATrimLeaveAnEndThatALinkOrAnExpressionHoldsSince) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = openReader(scene);
        const NodePtr leader = scene.reader(30, "leader");
        const DSNodePtr row = scene.row(read);
        ASSERT_TRUE(row);
        QUndoStack* stack = scene.editor->getUndoStack();
        for (const char* name : {"firstFrame", "lastFrame"}) {
            const auto frame = scene.intKnob(read, name);
            const struct {
                const char* what;
                std::function<void()> hold, release;
            } holds[] = {
                {"linked", [&] { ASSERT_TRUE(frame->slaveTo(0, leader->getKnobByName(name), 0)); },
                 [&] { frame->unSlave(0, false); }},
                {"under an expression",
                 [&] { frame->setExpression(0, std::to_string(frame->getValue(0)), false, false); },
                 [&] { frame->clearExpression(0, true); }},
                {"disabled", [&] { frame->setEnabled(0, false); }, [&] { frame->setEnabled(0, true); }},
            };
            for (const auto& c : holds) {
                SCOPED_TRACE(std::string(name) + " " + c.what);
                const int index = stack->index();
                beginDopeSheetGesture();
                if (std::string(name) == "firstFrame") {
                    scene.model->trimReaderLeft(row, frame->getValue(0) + 3);
                } else {
                    scene.model->trimReaderRight(row, frame->getValue(0) - 3);
                }
                scene.settle();
                ASSERT_EQ(stack->index(), index + 1);
                c.hold();
                scene.settle();
                const ReaderState held = stateOf(read);
                const int own = frame->getRawValue(0);
                for (const bool undo : {true, false}) {
                    undo ? stack->undo() : stack->redo();
                    scene.settle();
                    EXPECT_EQ(stateOf(read), held) << (undo ? "undone" : "redone");
                    EXPECT_EQ(frame->getRawValue(0), own) << (undo ? "undone" : "redone");
                }
                c.release();
                scene.settle();
            }
        }
    });
}

/// A slip whose reader a link, an expression or a disabled frame holds since stays as it is at the slip's undo and
/// redo, the frames' own values too, as a slip leaves such a reader.
TEST(DopeSheetEdit, UndoAndRedoOfASlipLeaveAReaderThatALinkOrAnExpressionHoldsSince) {
    withDopeSheet([](DopeSheetScene& scene) {
        const NodePtr read = openReader(scene);
        const NodePtr leader = scene.reader(30, "leader");
        const DSNodePtr row = scene.row(read);
        ASSERT_TRUE(row);
        const auto frame = [&](const char* name) { return scene.intKnob(read, name); };
        const struct {
            const char* what;
            std::function<void()> hold, release;
        } cases[] = {
            {"first frame linked",
             [&] { ASSERT_TRUE(frame("firstFrame")->slaveTo(0, leader->getKnobByName("firstFrame"), 0)); },
             [&] { frame("firstFrame")->unSlave(0, false); }},
            {"last frame under an expression",
             [&] {
                 frame("lastFrame")->setExpression(0, std::to_string(frame("lastFrame")->getValue(0)), false, false);
             },
             [&] { frame("lastFrame")->clearExpression(0, true); }},
            {"time offset disabled", [&] { frame("timeOffset")->setEnabled(0, false); },
             [&] { frame("timeOffset")->setEnabled(0, true); }},
        };
        QUndoStack* stack = scene.editor->getUndoStack();
        const auto owns = [&] {
            std::vector<int> values;
            for (const char* name : {"firstFrame", "lastFrame", "timeOffset"})
                values.push_back(frame(name)->getRawValue(0));
            return values;
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // Room to slip either way within the media.
            beginDopeSheetGesture();
            scene.model->trimReaderLeft(row, 5);
            beginDopeSheetGesture();
            scene.model->trimReaderRight(row, 15);
            scene.settle();
            const int index = stack->index();
            beginDopeSheetGesture();
            ASSERT_NE(scene.model->slipReader(row, 2), 0);
            scene.settle();
            ASSERT_EQ(stack->index(), index + 1);
            c.hold();
            scene.settle();
            const ReaderState held = stateOf(read);
            const std::vector<int> own = owns();
            for (const bool undo : {true, false}) {
                undo ? stack->undo() : stack->redo();
                scene.settle();
                EXPECT_EQ(stateOf(read), held) << (undo ? "undone" : "redone");
                EXPECT_EQ(owns(), own) << (undo ? "undone" : "redone");
            }
            c.release();
            scene.settle();
        }
    });
}

}  // namespace Ombrix::Test
