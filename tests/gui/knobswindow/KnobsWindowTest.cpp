// The parameter widgets in the real windowed program: a node's panel, its menu, the time line and the viewers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUndoStack>
#include <algorithm>
#include <set>

#include "engine/animation/Curve.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/time/TimeLine.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/node/RenderingFlagSetter.h"
#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/curves/CurveEditor.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiColor.h"
#include "gui/knobs/KnobGuiValue.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/SpinBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// A node of `pluginId` in the first window's project; its panel open unless `open` is false.
NodePtr makeNode(GuiApp& app, const char* pluginId, bool open = true) {
    // The project is passed as a NodeCollection, the container the new node goes into. Creation
    // properties keep their defaults, so a test that counts steps does so on the undo stack of the
    // node's panel.
    CreateNodeArgs args(pluginId, std::static_pointer_cast<NodeCollection>(app.firstInstance()->getProject()));
    const NodePtr node = app.firstInstance()->createNode(args);
    // A failed creation goes back as a null pointer before the panel is touched, so a caller can
    // assert on the node itself.
    if (!node) return node;
    const auto item = std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
    // The call is made for false too: a caller that wants a closed panel gets it closed explicitly
    // and does not depend on how a new node starts out.
    if (item) item->setVisibleSettingsPanel(open);
    // The panel pointer is tested before its visibility because the wait can start before there is
    // a panel. The result of the wait is dropped: a panel that does not show in time fails no
    // check here, only those of the caller.
    if (item && open) GuiApp::waitFor([&] { return item->getSettingsPanel() && item->getSettingsPanel()->isVisible(); });
    GuiApp::settle();
    return node;
}

// Expects a node that is not null. The result is null when the node's gui is not a NodeGui, and
// the tests mostly use it without a check.
NodeGuiPtr itemOf(const NodePtr& node) {
    return std::dynamic_pointer_cast<NodeGui>(node->getNodeGui());
}

// The parameter's widget as the type the caller needs. A null node, an unknown name and a widget
// of another type give the same null pointer, so one assertion on the result covers the three
// cases.
template <typename Widget = KnobGui>
std::shared_ptr<Widget> widgetOf(const NodePtr& node, const std::string& name) {
    const KnobIPtr knob = node ? node->getKnobByName(name) : KnobIPtr();
    return knob ? std::dynamic_pointer_cast<Widget>(knob->getKnobGuiPointer()) : nullptr;
}

// Unlike widgetOf, this one dereferences the node at once, so the node has to be checked first. A
// parameter that is not a KnobDouble comes back as null.
std::shared_ptr<KnobDouble> doubleKnob(const NodePtr& node, const char* name) {
    return std::dynamic_pointer_cast<KnobDouble>(node->getKnobByName(name));
}

/// The field of `dimension` in the panel's widget of the parameter `name`.
SpinBox* fieldOf(const NodePtr& node, const std::string& name, int dimension = 0) {
    // The field comes back through an out parameter that starts as null, so a missing widget, or a
    // widget that leaves the pointer alone, yields null and not a stray address.
    const auto gui = widgetOf<KnobGuiValue>(node, name);
    SpinBox* box = nullptr;
    if (gui) gui->getSpinBox(dimension, &box);
    return box;
}

/// Shows `frame` in the first window's time line and lets the panels catch up.
void seek(GuiApp& app, int frame) {
    // A key set from a menu goes to the frame the time line shows, so the tests seek before they
    // choose an entry. Settling afterwards keeps the next step from reading fields that still show
    // the old frame.
    app.firstInstance()->getTimeLine()->seekFrame(frame, false, nullptr, eTimelineChangeReasonOtherSeek);
    GuiApp::settle();
}

/// Triggers the entry `entry` of the field's right-click menu; an entry the menu lacks fails the test.
void chooseFromMenu(QWidget* field, const QString& entry) {
    // The assertion inside the callback leaves only the callback: a missing entry is recorded as a
    // failure, nothing is triggered, and the calling test goes on. The outer expectation catches a
    // right click that reports no success.
    EXPECT_TRUE(GuiApp::rightClick(field, [&](QMenu& menu) {
        QAction* action = GuiApp::menuEntry(menu, entry);
        ASSERT_TRUE(action) << entry.toStdString();
        action->trigger();
    }));
}

// The markers as a sorted list, so that a comparison does not depend on the order in which the
// program keeps them. Duplicates stay in: two keys at frame 10 give {10, 10}, which is how the
// tests tell one marker per key from one marker per frame.
std::vector<int> markers(GuiApp& app) {
    std::list<int> frames;
    app.firstInstance()->getKeyframes(&frames);
    std::vector<int> sorted(frames.begin(), frames.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Follows one animated parameter through opening, closing and resetting its panel, then repeats
// the closing with a second node that has a key at the same frame, where a marker removed by frame
// alone would show up as an error.
TEST(KnobsInTheWindow, TheTimeLineHasOneMarkerPerKeyOfTheOpenPanels) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        // Compares the whole list and gives the event loop time to deliver the change. A missing
        // marker, a leftover and a doubled one fail alike.
        const auto shows = [&](const std::vector<int>& expected) {
            return GuiApp::waitFor([&] { return markers(app) == expected; }, 5000);
        };
        const NodePtr merge = makeNode(app, kPluginIdOfxMerge, false);
        ASSERT_TRUE(merge);
        const auto mix = std::dynamic_pointer_cast<KnobDouble>(merge->getKnobByName("mix"));
        ASSERT_TRUE(mix);
        mix->setValueAtTime(10, 0.2, ViewSpec::all(), 0);
        mix->setValueAtTime(30, 0.8, ViewSpec::all(), 0);
        // The two keys exist on the parameter by now; only the closed panel keeps their frames out
        // of the list.
        EXPECT_THAT(markers(app), IsEmpty()) << "no panel is open";
        itemOf(merge)->setVisibleSettingsPanel(true);
        EXPECT_TRUE(shows({10, 30})) << testing::PrintToString(markers(app));
        mix->setValueAtTime(20, 0.5, ViewSpec::all(), 0);
        EXPECT_TRUE(shows({10, 20, 30})) << testing::PrintToString(markers(app));

        // A second open panel adds its own keys; closing a panel takes exactly its keys away.
        const NodePtr other = makeNode(app, kPluginIdOfxMerge);
        const auto otherMix = std::dynamic_pointer_cast<KnobDouble>(other->getKnobByName("mix"));
        otherMix->setValueAtTime(10, 1., ViewSpec::all(), 0);
        // Frame 10 has a key in both nodes and therefore counts twice: 10, 20 and 30 from the
        // first node, 10 from the second.
        EXPECT_TRUE(shows({10, 10, 20, 30})) << testing::PrintToString(markers(app));
        itemOf(merge)->setVisibleSettingsPanel(false);
        // Of the two markers at 10 only the closed node's may go. Clearing the frame as a whole
        // would leave an empty list here.
        EXPECT_TRUE(shows({10})) << testing::PrintToString(markers(app));
        itemOf(merge)->setVisibleSettingsPanel(true);
        EXPECT_TRUE(shows({10, 10, 20, 30})) << testing::PrintToString(markers(app));

        // Resetting the node to its defaults removes its keys and their markers; a key set right afterwards, before
        // the event loop turns, has one.
        merge->getEffectInstance()->restoreDefaultValues();
        mix->setValueAtTime(40, 0.3, ViewSpec::all(), 0);
        // The 10 belongs to the second node, which the reset does not touch; the 40 is the new
        // key. A removal that arrived late and cleared the node's markers once more would take the
        // 40 with it and leave {10}.
        EXPECT_TRUE(shows({10, 40})) << testing::PrintToString(markers(app));
        // And one set once the reset has settled.
        mix->setValueAtTime(50, 0.3, ViewSpec::all(), 0);
        EXPECT_TRUE(shows({10, 40, 50})) << testing::PrintToString(markers(app));
    });
    // A failed assertion in the callback ends only the callback, so this line is still reached and
    // checks separately what run returned.
    EXPECT_EQ(status, 0);
}

// Every key operation of a parameter's menu leaves one marker per key of the open panels: closing every panel
// leaves none, and opening them again gives back exactly those of their keys.
TEST(KnobsInTheWindow, TheMenusKeyOperationsKeepOneMarkerPerKeyOfTheOpenPanels) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr first = makeNode(app, kPluginIdOfxTransform);
        const NodePtr second = makeNode(app, kPluginIdOfxTransform);
        ASSERT_TRUE(first && second);
        // Right-clicks the field of dimension 0 and triggers an entry there. The widget and its
        // field are looked up again at each call, so no pointer is kept across steps that close
        // and reopen the panels.
        const auto choose = [&](const NodePtr& node, const char* name, const QString& entry) {
            const auto gui = widgetOf<KnobGuiValue>(node, name);
            ASSERT_TRUE(gui) << name;
            gui->expandAllDimensions();
            SpinBox* box = nullptr;
            gui->getSpinBox(0, &box);
            ASSERT_TRUE(box) << name;
            // Carries the outcome out of the menu callback, so that the failure message can name
            // the parameter and the entry. An entry that is there but greyed out counts as not
            // found and is not triggered.
            bool found = false;
            EXPECT_TRUE(GuiApp::rightClick(box, [&](QMenu& menu) {
                QAction* action = GuiApp::menuEntry(menu, entry);
                // An unlink names the master after its text.
                for (QAction* a : menu.actions()) {
                    // The prefix search runs only when the exact text was not found. The order
                    // matters, because "Set Key" is also the beginning of "Set Key (all
                    // dimensions)" and a prefix search alone could pick the wrong one of the two.
                    if (!action && a->text().startsWith(entry)) action = a;
                }
                found = action && action->isEnabled();
                if (found) action->trigger();
            }));
            EXPECT_TRUE(found) << name << ": " << entry.toStdString();
            GuiApp::settle();
        };
        const auto shows = [&](const std::vector<int>& expected) {
            // Settling comes before the first comparison. Without it, a list that already matches
            // would pass at once, before a pending change that spoils it had arrived.
            GuiApp::settle();
            return GuiApp::waitFor([&] { return markers(app) == expected; }, 2000);
        };
        // Every open panel's keys, as the time line should show them.
        const auto keysOfOpenPanels = [&] {
            // Builds the expected list from the curves themselves, independently of the time line.
            // A frame is added once per dimension that has a key there, so a key on both
            // dimensions of "translate" counts as two.
            std::vector<int> frames;
            for (const NodePtr& node : {first, second}) {
                // A closed panel contributes nothing, which lets the same function serve for any
                // mix of open and closed panels.
                if (!itemOf(node)->isSettingsPanelVisible()) continue;
                for (const KnobIPtr& k : node->getKnobs()) {
                    // Secret parameters are left out, and so are those that neither the plugin nor
                    // the user declared: keys on them are not expected to have markers.
                    if (k->getIsSecret() || !(k->isDeclaredByPlugin() || k->isUserKnob())) continue;
                    for (int d = 0; d < k->getDimension(); ++d) {
                        // A linked dimension shows its master's keys, and marks them too.
                        const CurvePtr curve = k->getCurve(ViewSpec(0), d, false);
                        if (!curve) continue;
                        for (const KeyFrame& key : curve->getKeyFrames_mt_safe()) {
                            // Key times are floating-point numbers and markers are whole frames.
                            // The conversion goes through keyframeMarkerFrame, so that the
                            // expected list follows that function's rounding and not one of the
                            // test's own.
                            frames.push_back(keyframeMarkerFrame(key.getTime()));
                        }
                    }
                }
            }
            std::sort(frames.begin(), frames.end());
            return frames;
        };
        // Checks the markers three times: as the step left them, with both panels closed, and with
        // both open again. The closing shows that no marker outlives its panel, the reopening that
        // none is lost or doubled. It leaves both panels open whatever their state before, which
        // the next choose relies on.
        const auto checkAll = [&](const char* step) {
            EXPECT_TRUE(shows(keysOfOpenPanels())) << step << ": " << testing::PrintToString(markers(app))
                                                   << " for keys " << testing::PrintToString(keysOfOpenPanels());
            for (const NodePtr& node : {first, second}) itemOf(node)->setVisibleSettingsPanel(false);
            EXPECT_TRUE(shows({})) << step << ", every panel closed: " << testing::PrintToString(markers(app));
            for (const NodePtr& node : {first, second}) itemOf(node)->setVisibleSettingsPanel(true);
            EXPECT_TRUE(shows(keysOfOpenPanels())) << step << ", panels open again: "
                                                   << testing::PrintToString(markers(app));
        };
        const QString all = QStringLiteral(" (all dimensions)");
        seek(app, 5);
        choose(first, "translate", "Set Key" + all);
        choose(second, "rotate", "Set Key");
        seek(app, 10);
        choose(first, "translate", "Set Key" + all);
        // At frame 5 there are two keys from the dimensions of "translate" and one from "rotate";
        // at frame 10 there are the two of "translate" only. Later steps build on these five.
        EXPECT_TRUE(shows({5, 5, 5, 10, 10})) << testing::PrintToString(markers(app));
        checkAll("keys set");

        // The time line still stands at frame 10, so the two keys there are the ones that go, and
        // the three at frame 5 stay.
        choose(first, "translate", "Remove Key" + all);
        EXPECT_TRUE(shows({5, 5, 5})) << testing::PrintToString(markers(app));
        checkAll("key removed");

        seek(app, 20);
        choose(first, "translate", "Set Key" + all);
        choose(first, "translate", "Copy Animation" + all);
        choose(second, "scale", "Paste Animation" + all);
        // After the key at 20, each dimension of "translate" holds 5 and 20, and the paste gives
        // each dimension of "scale" the same two. With the one key of "rotate" that makes five
        // markers at 5 and four at 20.
        EXPECT_TRUE(shows({5, 5, 5, 5, 5, 20, 20, 20, 20})) << testing::PrintToString(markers(app));
        checkAll("animation pasted");

        // An interpolation change moves no key, so the list has to be the one from before. An edit
        // that swaps keys for changed copies could otherwise drop or double their markers.
        choose(second, "scale", "Constant");
        checkAll("interpolation changed");

        choose(first, "translate", "Copy Link" + all);
        // The link makes "center" show the two curves of "translate" in the other node. Their keys
        // now count once through the master and once more through the link, four markers on top of
        // the nine before.
        choose(second, "center", "Paste Link" + all);
        ASSERT_TRUE(doubleKnob(second, "center")->isSlave(0));
        checkAll("linked");
        // The master's panel closed: the link's panel still marks the master's keys that it shows.
        itemOf(first)->setVisibleSettingsPanel(false);
        EXPECT_TRUE(shows(keysOfOpenPanels())) << testing::PrintToString(markers(app));
        // checkAll measures closed and reopened states from two open panels, and the next entry is
        // chosen in an open one, so the master's panel is brought back first.
        itemOf(first)->setVisibleSettingsPanel(true);
        // The entry's full text goes on with the master's name, so this choice is the one that
        // needs the prefix search in choose.
        choose(second, "center", "Unlink");
        ASSERT_FALSE(doubleKnob(second, "center")->isSlave(0));
        checkAll("unlinked");

        choose(second, "scale", "Remove animation" + all);
        checkAll("animation removed");
        // And the history gives every step back with its markers.
        const std::shared_ptr<QUndoStack> stack = itemOf(second)->getSettingsPanel()->getUndoStack();
        // Walks the history of the second node's panel back to its beginning. Each undo is
        // followed by the full check, so a step that restores its keys but not their markers is
        // caught at that step and not covered up by the next undo.
        while (stack->canUndo()) {
            stack->undo();
            checkAll("undone");
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(KnobsInTheWindow, ARowWiderThanTheBinLeavesThePanelAndItsHeaderInSight) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        // The window at its default size, whose properties bin is narrower than the widest row below.
        Gui* window = app.firstInstance()->getGui();
        const NodePtr transform = makeNode(app, kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        DockablePanel* panel = itemOf(transform)->getSettingsPanel();
        ASSERT_TRUE(panel);
        // Takes a tab widget found below the panel; the tab labelled "Node" is then searched in it
        // by its text, since its index is not fixed here.
        auto* tabs = panel->findChild<QTabWidget*>();
        ASSERT_TRUE(tabs);
        // The node's own page, given a row wider than the bin.
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == "Node") tabs->setCurrentIndex(i);
        }
        // The loop above passes silently over a missing tab. Without this assertion the rest would
        // measure whichever page happened to be current.
        ASSERT_EQ(tabs->tabText(tabs->currentIndex()), "Node");
        // A label longer than the bin is wide makes its row, and the page, wider than the bin.
        const KnobIPtr callback = transform->getKnobByName("onParamChanged");
        ASSERT_TRUE(callback);
        callback->setLabel("After every change of any parameter of this node, call the Python function named here");
        QScrollArea* bin = nullptr;
        // Climbs from the panel to its nearest enclosing scroll area. qobject_cast gives null for
        // other widgets, which keeps the loop going, and the walk also ends at the top-level
        // window, where the assertion below then fails.
        for (QWidget* up = panel->parentWidget(); up && !bin; up = up->parentWidget()) bin = qobject_cast<QScrollArea*>(up);
        ASSERT_TRUE(bin);
        // The layout needs several turns of the event loop to come to rest. The result is dropped
        // because the same two limits are checked again below, each with a message that says which
        // one was broken.
        GuiApp::waitFor([&] {
            return panel->isVisible() && bin->viewport()->width() > 0 && panel->width() <= bin->viewport()->width() &&
                   bin->horizontalScrollBar()->maximum() == 0;
        });
        GuiApp::settle();
        EXPECT_LE(panel->width(), bin->viewport()->width()) << "the panel fits the bin";
        EXPECT_EQ(bin->horizontalScrollBar()->maximum(), 0) << "the bin never scrolls sideways";
        // Every header button, the close cross at the right end included, lies inside the bin's visible area.
        const QRect visible(bin->viewport()->mapToGlobal(QPoint(0, 0)), bin->viewport()->size());
        // Counts the buttons really examined. A loop that skipped every one of them would pass
        // without having checked anything; the minimum further down rules that out.
        int buttons = 0;
        for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
            if (!button->isVisible() || button->parentWidget() == nullptr) continue;
            // Measured from the panel's top edge: a button whose top is at 40 still counts as
            // header, one at 41 belongs to the rows below, which may reach beyond the bin.
            if (button->mapTo(panel, QPoint(0, 0)).y() > 40) continue;  // the header row only
            ++buttons;
            // Button and viewport have different parents, so both rectangles are put into global
            // coordinates before one is tested for lying inside the other.
            const QRect place(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(visible.contains(place)) << button->toolTip().toStdString();
        }
        EXPECT_GE(buttons, 4);
        // The row keeps its size: every label of the page shows whole, and the page scrolls sideways to reach it.
        QWidget* page = tabs->currentWidget();
        int labels = 0;
        for (QLabel* label : page->findChildren<QLabel*>()) {
            // Hidden labels need not have been laid out and empty ones have no text that could be
            // cut off, so neither says anything about the row's width.
            if (!label->isVisible() || label->text().isEmpty()) continue;
            ++labels;
            // A label narrower than its size hint has been squeezed by the layout, which is the
            // other way a wide row could have been made to fit.
            EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
        }
        EXPECT_GE(labels, 4);
        // The page itself has to be the scroll area. Its frame fits the bin while its scroll range
        // is above zero, which together mean that the contents are wider than the visible part and
        // can still be reached.
        if (auto* scroller = qobject_cast<QScrollArea*>(page)) {
            EXPECT_LE(scroller->width(), bin->viewport()->width());
            EXPECT_GT(scroller->horizontalScrollBar()->maximum(), 0) << "the narrow page scrolls to its widest row";
        } else {
            ADD_FAILURE() << "a page narrower than its widest row cannot show it";
        }
        // The picture is for looking at; no check depends on it.
        GuiApp::save(window->grab().toImage(), "knob_row_wide_in_narrow_bin");
    });
    EXPECT_EQ(status, 0);
}

TEST(KnobsInTheWindow, EachAnimationStateDrawsItsFieldInAColourOfItsOwn) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr transform = makeNode(app, kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        app.firstInstance()->getTimeLine()->seekFrame(10, false, nullptr, eTimelineChangeReasonOtherSeek);
        // Frame 10 decides the states: "scale" has keys at 5 and 20 and is between them,
        // "translate" has a key exactly there, "skewX" follows an expression, and "rotate" is left
        // without either. These are the states 1, 2, 3 and 0 in the table below.
        doubleKnob(transform, "scale")->setValueAtTime(5, 1., ViewSpec::all(), 0);
        doubleKnob(transform, "scale")->setValueAtTime(20, 2., ViewSpec::all(), 0);
        doubleKnob(transform, "translate")->setValueAtTime(10, 3., ViewSpec::all(), 0);
        doubleKnob(transform, "skewX")->setExpression(0, "frame / 100", false, false);
        // The seek came before the keys and the expression were set, so the node is refreshed for
        // frame 10 once more, now that they exist.
        transform->getEffectInstance()->refreshAfterTimeChange(false, 10);
        struct Row {
            const char* name;
            int state;
        } rows[] = {{"rotate", 0}, {"scale", 1}, {"translate", 2}, {"skewX", 3}};
        GuiApp::waitFor([&] {
            // A field that is not there yet counts as not ready, so the wait does not dereference
            // a null pointer while the panel is being built.
            return std::all_of(std::begin(rows), std::end(rows), [&](const Row& row) {
                SpinBox* field = fieldOf(transform, row.name);
                return field && field->getAnimation() == row.state;
            });
        });
        GuiApp::settle();
        QWidget* panel = itemOf(transform)->getSettingsPanel();
        const QImage shot = panel->grab().toImage();
        GuiApp::save(shot, "knob_animation_states");
        // A set keeps equal colours once: four fields in four colours give size 4, and two states
        // that share a colour give 3. The samples are taken at positions mapped into the panel,
        // because the picture is of the whole panel.
        std::set<QRgb> fills;
        for (const Row& row : rows) {
            SpinBox* field = fieldOf(transform, row.name);
            ASSERT_TRUE(field) << row.name;
            EXPECT_EQ(field->getAnimation(), row.state) << row.name;
            // Beside the text, inside the frame.
            fills.insert(shot.pixel(field->mapTo(panel, QPoint(field->width() - 4, field->height() / 2))));
        }
        EXPECT_EQ(fills.size(), 4u) << "each state is drawn in a colour of its own";
    });
    EXPECT_EQ(status, 0);
}

TEST(KnobsInTheWindow, ThePanelsMenuSetsKeysCopiesAndUndoesThroughThePanel) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr transform = makeNode(app, kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        const auto translate = doubleKnob(transform, "translate");
        const auto gui = widgetOf<KnobGuiDouble>(transform, "translate");
        ASSERT_TRUE(translate && gui);
        seek(app, 7);
        gui->expandAllDimensions();
        SpinBox* y = nullptr;
        // Dimension 1 is the second field of the row. Working from it and not from the first shows
        // that the menu knows which dimension was clicked.
        gui->getSpinBox(1, &y);
        ASSERT_TRUE(y);

        EXPECT_TRUE(GuiApp::rightClick(y, [&](QMenu& menu) {
            GuiApp::save(menu.grab().toImage(), "knob_menu_translate_y");
            QAction* setKey = GuiApp::menuEntry(menu, QStringLiteral("Set Key (all dimensions)"));
            ASSERT_TRUE(setKey && setKey->isEnabled());
            // The entry's data holds the dimension it acts on: -1 stands for all of them, and the
            // plain entry below carries 1, the dimension of the clicked field.
            EXPECT_EQ(setKey->data().toInt(), -1);
            EXPECT_TRUE(GuiApp::menuEntry(menu, QStringLiteral("Set Key")));
            EXPECT_EQ(GuiApp::menuEntry(menu, QStringLiteral("Set Key"))->data().toInt(), 1);
            setKey->trigger();
        }));
        // One trigger from the second field has to give both dimensions a key, hence also two
        // markers at frame 7.
        EXPECT_EQ(translate->getKeyFramesCount(ViewSpec(0), 0), 1);
        EXPECT_EQ(translate->getKeyFramesCount(ViewSpec(0), 1), 1);
        EXPECT_THAT(markers(app), ElementsAre(7, 7));
        // The wait lets the field catch up; the expectation after it repeats the condition so that
        // a failure prints the state actually found.
        GuiApp::waitFor([&] { return y->getAnimation() == 2; });
        EXPECT_EQ(y->getAnimation(), 2) << "on a key";
        GuiApp::save(itemOf(transform)->getSettingsPanel()->grab().toImage(), "knob_panel_keyed");

        // The copy lands on the program's clipboard.
        chooseFromMenu(y, QStringLiteral("Copy Values (all dimensions)"));
        // The three variables start with values that differ from the expected ones: another type,
        // no parameter, and 0 in place of -1. A clipboard call that filled in nothing could not
        // pass.
        KnobClipBoardType type = eKnobClipBoardTypeAnimation;
        KnobIPtr copied;
        int dimension = 0;
        app.manager().getKnobClipBoard(&type, &copied, &dimension);
        EXPECT_EQ(copied, translate);
        EXPECT_EQ(type, eKnobClipBoardTypeValue);
        EXPECT_EQ(dimension, -1);

        // The key is one step of the panel's history.
        const std::shared_ptr<QUndoStack> stack = itemOf(transform)->getSettingsPanel()->getUndoStack();
        ASSERT_TRUE(stack && stack->canUndo());
        // A single undo has to take back both keys. Had each dimension been given a step of its
        // own, one of the counts below would still be 1.
        stack->undo();
        GuiApp::waitFor([&] { return markers(app).empty(); });
        EXPECT_EQ(translate->getKeyFramesCount(ViewSpec(0), 0), 0);
        EXPECT_EQ(translate->getKeyFramesCount(ViewSpec(0), 1), 0);
        EXPECT_THAT(markers(app), IsEmpty());
    });
    EXPECT_EQ(status, 0);
}

// A key set or removed from the panel while the node renders waits in the curve that the editors show until the
// render ends: the time line shows it as they do, and keeps showing it once it has landed.
TEST(KnobsInTheWindow, AKeyEditedWhileTheNodeRendersHasItsMarkerAsTheEditorsShowIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr transform = makeNode(app, kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        const auto rotate = doubleKnob(transform, "rotate");
        ASSERT_TRUE(rotate);
        // One key set beforehand makes the parameter animated and gives the marker list a known
        // start, {1}.
        rotate->setValueAtTime(1, 0., ViewSpec::all(), 0);
        seek(app, 10);
        SpinBox* const field = fieldOf(transform, "rotate");
        ASSERT_TRUE(field);
        const auto choose = [&](const char* entry) { chooseFromMenu(field, QString::fromLatin1(entry)); };
        ASSERT_THAT(markers(app), ElementsAre(1));
        {
            // The node counts as rendering for as long as this object lives, so the closing brace
            // is what ends the render. The checks that need it running have to stay inside the
            // block.
            const RenderingFlagSetter rendering(transform);
            choose("Set Key");
            // The two checks belong together: the parameter's own curve still has one key, while
            // the time line already marks frame 10.
            ASSERT_EQ(rotate->getKeyFramesCount(ViewSpec(0), 0), 1) << "the key waits for the render";
            EXPECT_THAT(markers(app), ElementsAre(1, 10));
        }
        // With the render over, the waiting key is taken into the parameter's curve at some later
        // turn of the event loop, hence the wait. The markers are read afterwards to see that the
        // landing neither doubles nor drops the one already shown.
        EXPECT_TRUE(GuiApp::waitFor([&] { return rotate->getKeyFramesCount(ViewSpec(0), 0) == 2; }, 5000));
        GuiApp::settle();
        EXPECT_THAT(markers(app), ElementsAre(1, 10));
        {
            const RenderingFlagSetter rendering(transform);
            // The time line has not moved from frame 10, so this removes the key just set and not
            // the one at frame 1.
            choose("Remove Key");
            EXPECT_THAT(markers(app), ElementsAre(1));
        }
        EXPECT_TRUE(GuiApp::waitFor([&] { return rotate->getKeyFramesCount(ViewSpec(0), 0) == 1; }, 5000));
        GuiApp::settle();
        EXPECT_THAT(markers(app), ElementsAre(1));
    });
    EXPECT_EQ(status, 0);
}

// While the node renders, a key set from the panel waits in the widget's curve until the render ends: an
// interpolation chosen meanwhile reaches that key too, and the key stays.
TEST(KnobsInTheWindow, AnInterpolationChosenDuringARenderKeepsTheKeyThatWaits) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr transform = makeNode(app, kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        const auto rotate = doubleKnob(transform, "rotate");
        ASSERT_TRUE(rotate);
        rotate->setValueAtTime(1, 0., ViewSpec::all(), 0);
        rotate->setValueAtTime(20, 8., ViewSpec::all(), 0);
        seek(app, 10);
        // Taken before the key exists: the curve's value at 10, between 0 at frame 1 and 8 at
        // frame 20. The key set there from the menu takes this value, and the last check compares
        // against it.
        const double atTen = rotate->getValueAtTime(10, 0);
        SpinBox* const field = fieldOf(transform, "rotate");
        ASSERT_TRUE(field);
        // Reads time and interpolation together, so that one comparison shows both whether a key
        // is missing and whether it missed the change.
        const auto interpolations = [&] {
            std::vector<std::pair<double, int>> keys;
            for (const KeyFrame& k : rotate->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe())
                keys.emplace_back(k.getTime(), int(k.getInterpolation()));
            return keys;
        };
        const std::vector<std::pair<double, int>> constant{
            {1., eKeyframeTypeConstant}, {10., eKeyframeTypeConstant}, {20., eKeyframeTypeConstant}};
        {
            const RenderingFlagSetter rendering(transform);
            chooseFromMenu(field, QStringLiteral("Set Key"));
            // Two keys, those at 1 and 20: the third is not in the parameter's curve at the moment
            // the interpolation is chosen. An edit that worked from this curve alone would miss
            // it.
            ASSERT_EQ(rotate->getCurve(ViewSpec(0), 0)->getKeyFramesCount(), 2) << "the key waits for the render";
            chooseFromMenu(field, QStringLiteral("Constant"));
        }
        EXPECT_TRUE(GuiApp::waitFor([&] { return interpolations() == constant; }, 5000));
        EXPECT_EQ(interpolations(), constant);
        // With constant interpolation, frame 15 repeats the value of the key at 10. If the key had
        // been lost, the value would be the 0 of frame 1; if only its interpolation had been
        // missed, the curve would already be on its way to 8.
        EXPECT_EQ(rotate->getValueAtTime(15, 0), atTen) << "the key set at frame 10 holds until the next";
    });
    EXPECT_EQ(status, 0);
}

// While the node renders, a key set from the menu waits in the curve that the editors show: the menu offers to
// remove it at once, and the undo of a later key step gives it back. So with the curve editor's commands and with the
// widget's own, which a parameter that the curve editor does not list takes.
TEST(KnobsInTheWindow, AKeySetWhileTheNodeRendersIsThereForTheMenuAndForTheUndoOfTheNextStep) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        // Both rounds run in one program, each with a node of its own, so the undo stack and the
        // curves of the second round start out empty.
        for (const bool listed : {true, false}) {
            SCOPED_TRACE(listed ? "listed in the curve editor" : "not listed in the curve editor");
            const NodePtr transform = makeNode(app, kPluginIdOfxTransform);
            ASSERT_TRUE(transform);
            const auto translate = doubleKnob(transform, "translate");
            const auto gui = widgetOf<KnobGuiDouble>(transform, "translate");
            ASSERT_TRUE(translate && gui);
            // Once the node is out of the curve editor, the menu's key steps go through the
            // widget's own commands. The checks that follow are the same for both ways.
            if (!listed) curveEditorOf(app.firstInstance()->getGui())->removeNode(itemOf(transform).get());
            seek(app, 7);
            gui->expandAllDimensions();
            SpinBox* y = nullptr;
            gui->getSpinBox(1, &y);
            ASSERT_TRUE(y);
            // Opens the menu only to look for the entry and triggers nothing, so asking does not
            // change the state under test.
            const auto offers = [&](const char* entry) {
                bool found = false;
                EXPECT_TRUE(GuiApp::rightClick(y, [&](QMenu& menu) {
                    found = GuiApp::menuEntry(menu, QString::fromLatin1(entry)) != nullptr;
                }));
                return found;
            };
            const auto choose = [&](const char* entry) { chooseFromMenu(y, QString::fromLatin1(entry)); };
            const std::shared_ptr<QUndoStack> stack = itemOf(transform)->getSettingsPanel()->getUndoStack();
            ASSERT_TRUE(stack);
            {
                const RenderingFlagSetter rendering(transform);
                choose("Set Key");
                // The count still reads 0, so the menu can offer a removal only if it looks at the
                // curve the editors show and not at the parameter's own.
                ASSERT_EQ(translate->getKeyFramesCount(ViewSpec(0), 1), 0) << "the key waits for the render";
                EXPECT_TRUE(offers("Remove Key"));
                EXPECT_TRUE(offers("Remove animation"));
                // This step sets a key on both dimensions, over the one already waiting on the
                // second. Its undo has to go back to that state, a key on dimension 1 alone, and
                // not to a curve without keys.
                choose("Set Key (all dimensions)");
                stack->undo();
                EXPECT_TRUE(offers("Remove Key")) << "the undo leaves the key set before";
            }
            EXPECT_TRUE(GuiApp::waitFor([&] { return translate->getKeyFramesCount(ViewSpec(0), 1) == 1; }, 5000));
            GuiApp::settle();
            // Dimension 0 got its key only from the step that was undone. A count of 1 here would
            // mean that the undone key landed after the render all the same.
            EXPECT_EQ(translate->getKeyFramesCount(ViewSpec(0), 0), 0);
            EXPECT_EQ(translate->getKeyFramesCount(ViewSpec(0), 1), 1);
            // Removed while the node renders, the key is gone for the menu at once.
            {
                const RenderingFlagSetter rendering(transform);
                choose("Remove Key");
                // "Set Key" comes back for this frame while the parameter's own curve may still
                // hold the key, again because the menu reads the curve the editors show.
                EXPECT_TRUE(offers("Set Key"));
            }
            EXPECT_TRUE(GuiApp::waitFor([&] { return translate->getKeyFramesCount(ViewSpec(0), 1) == 0; }, 5000));
            itemOf(transform)->setVisibleSettingsPanel(false);
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(KnobsInTheWindow, ATypedKeyComesBackAtItsOwnFrameWhenRedoneAtAnother) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr transform = makeNode(app, kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        const auto rotate = doubleKnob(transform, "rotate");
        ASSERT_TRUE(rotate);
        // The parameter has to be animated already: on a curve with a key, the value typed at
        // frame 5 becomes a second key there.
        rotate->setValueAtTime(1, 0., ViewSpec::all(), 0);
        seek(app, 5);
        SpinBox* const field = fieldOf(transform, "rotate");
        ASSERT_TRUE(field);
        field->setFocus();
        // The selection makes the typed digits replace the old text; without it they would be
        // inserted into the number already shown. Return then commits the value.
        field->selectAll();
        QTest::keyClicks(field, "40");
        QTest::keyClick(field, Qt::Key_Return);
        const auto keyTimes = [&] {
            std::vector<double> times;
            for (const KeyFrame& k : rotate->getCurve(ViewSpec(0), 0)->getKeyFrames_mt_safe()) {
                times.push_back(k.getTime());
            }
            return times;
        };
        GuiApp::waitFor([&] { return keyTimes() == std::vector<double>{1., 5.}; });
        ASSERT_THAT(keyTimes(), ElementsAre(1., 5.));

        const std::shared_ptr<QUndoStack> stack = itemOf(transform)->getSettingsPanel()->getUndoStack();
        stack->undo();
        GuiApp::waitFor([&] { return keyTimes() == std::vector<double>{1.}; });
        EXPECT_THAT(keyTimes(), ElementsAre(1.));
        // The redo happens at a frame other than the edit's. A redo that used the current frame
        // would give keys at 1 and 3 in place of 1 and 5.
        seek(app, 3);
        stack->redo();
        // A parameter of a node that renders takes the edit once the render ends.
        GuiApp::waitFor([&] { return keyTimes() == std::vector<double>{1., 5.}; });
        EXPECT_THAT(keyTimes(), ElementsAre(1., 5.)) << "the key of the edit, not one at the frame shown now";
        EXPECT_EQ(rotate->getValueAtTime(5, 0), 40.);
        // Undone once more with the time line still at 3: the step has to remove the key at 5,
        // where it put it, and leave the one at 1.
        stack->undo();
        GuiApp::waitFor([&] { return keyTimes() == std::vector<double>{1.}; });
        EXPECT_THAT(keyTimes(), ElementsAre(1.));
    });
    EXPECT_EQ(status, 0);
}

TEST(KnobsInTheWindow, AColourSwatchPicksFromTheViewerUntilAPlainClick) {
    GuiApp program;
    // Set before run, so that the program starts with it.
    program.settings["linearPickers"] = false;
    QImage image(8, 8, QImage::Format_RGB32);
    // One colour over the whole image, so the outcome does not depend on which of its pixels the
    // click meets.
    image.fill(QColor(255, 0, 0));
    const std::string plate = program.home().file("red.png");
    image.save(QString::fromStdString(plate));
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const QList<ViewerTab*> panes = window->findChildren<ViewerTab*>();
        ASSERT_FALSE(panes.isEmpty());
        ViewerGL* viewer = panes.front()->getViewer();
        // The pick reads the displayed image, so the viewer has to show it before any click on it
        // can mean something.
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible() && viewer->displayingImage(); }));

        const NodePtr first = makeNode(app, kPluginIdOfxConstant);
        const NodePtr second = makeNode(app, kPluginIdOfxConstant);
        const auto firstGui = widgetOf<KnobGuiColor>(first, "color");
        const auto secondGui = widgetOf<KnobGuiColor>(second, "color");
        ASSERT_TRUE(firstGui && secondGui);
        ColorPickerLabel* firstSwatch = firstGui->getColorLabel();
        ColorPickerLabel* secondSwatch = secondGui->getColorLabel();

        QTest::mouseClick(firstSwatch, Qt::LeftButton);
        EXPECT_TRUE(firstSwatch->isPickingEnabled());
        EXPECT_TRUE(window->hasPickers());
        EXPECT_TRUE(panes.front()->isPickerEnabled()) << "the viewer's picker turns on";
        // One parameter picks at a time.
        QTest::mouseClick(secondSwatch, Qt::LeftButton);
        EXPECT_FALSE(firstSwatch->isPickingEnabled());
        EXPECT_TRUE(secondSwatch->isPickingEnabled());
        GuiApp::save(itemOf(second)->getSettingsPanel()->grab().toImage(), "knob_colour_picking");

        // Control-click on the plate: its colour goes into the picking parameter only.
        const QPoint at = viewer->toWidgetCoordinates(QPointF(2.5, 5.5)).toPoint();
        QTest::mouseClick(viewer, Qt::LeftButton, Qt::ControlModifier, at);
        const auto color = std::dynamic_pointer_cast<KnobColor>(second->getKnobByName("color"));
        const auto untouched = std::dynamic_pointer_cast<KnobColor>(first->getKnobByName("color"));
        // Pure red reads as 1, 0, 0. The fourth component is 1 because the image format carries no
        // transparency.
        EXPECT_NEAR(color->getValue(0), 1., 1e-4);
        EXPECT_NEAR(color->getValue(1), 0., 1e-4);
        EXPECT_NEAR(color->getValue(2), 0., 1e-4);
        EXPECT_NEAR(color->getValue(3), 1., 1e-4);
        // The first parameter was picking a moment ago; its 0 shows that turning on the second
        // swatch really took it out.
        EXPECT_EQ(untouched->getValue(0), 0.);
        EXPECT_NEAR(secondSwatch->getCurrentColor().redF(), 1., 0.01);
        // The pick is a step of the parameter's panel: undone, the colour it replaced comes back.
        const std::shared_ptr<QUndoStack> stack = itemOf(second)->getSettingsPanel()->getUndoStack();
        ASSERT_TRUE(stack && stack->canUndo());
        stack->undo();
        // The four components come back with one undo, so the pick is one step and not one per
        // component. The comparison is exact because the stored old values are put back.
        for (int d = 0; d < 4; ++d) EXPECT_EQ(color->getValue(d), 0.) << d;
        EXPECT_NEAR(secondSwatch->getCurrentColor().redF(), 0., 0.01);
        stack->redo();
        EXPECT_NEAR(color->getValue(0), 1., 1e-4);
        EXPECT_NEAR(color->getValue(3), 1., 1e-4);

        // A plain click ends picking, and the parameter's with it.
        QTest::mouseClick(viewer, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_FALSE(window->hasPickers());
        EXPECT_FALSE(secondSwatch->isPickingEnabled());
        // Clicking the swatch twice turns picking on and off again.
        QTest::mouseClick(firstSwatch, Qt::LeftButton);
        QTest::mouseClick(firstSwatch, Qt::LeftButton);
        EXPECT_FALSE(window->hasPickers());
        // Greyed out, or driven by an expression, a parameter stops picking.
        for (const bool byExpression : {false, true}) {
            QTest::mouseClick(firstSwatch, Qt::LeftButton);
            ASSERT_TRUE(window->hasPickers());
            if (byExpression) {
                untouched->setExpression(0, "0.5", false, false);
            } else {
                untouched->setEnabled(0, false);
            }
            // Nothing is waited for: picking has to stop within the call that changed the
            // parameter, in the swatch and in the window alike.
            EXPECT_FALSE(firstSwatch->isPickingEnabled()) << byExpression;
            EXPECT_FALSE(window->hasPickers()) << byExpression;
            untouched->setEnabled(0, true);
            untouched->clearExpression(0, true);
            EXPECT_TRUE(firstSwatch->isEnabled()) << byExpression;
        }
    });
    EXPECT_EQ(status, 0);
}

// A panel that rebuilds its rows (a script's refresh, a change of user parameters) builds a new swatch for a
// parameter that was picking: the picking ends with the swatch that showed it, and the new swatch turns it on again.
TEST(KnobsInTheWindow, APickingSwatchThatItsPanelRebuildsEndsThePickingAndTheNewOneStartsIt) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const NodePtr node = makeNode(app, kPluginIdOfxConstant);
        ASSERT_TRUE(node);
        // The shared pointer keeps the old widget alive through the rebuild. A new one can
        // therefore not be created at the same address, which makes the comparison with it below a
        // reliable sign that the widget was replaced.
        const auto before = widgetOf<KnobGuiColor>(node, "color");
        ASSERT_TRUE(before);
        QTest::mouseClick(before->getColorLabel(), Qt::LeftButton);
        ASSERT_TRUE(before->getColorLabel()->isPickingEnabled());
        ASSERT_TRUE(window->hasPickers());

        node->getEffectInstance()->recreateKnobs(true);
        // There may be a time during the rebuild when the parameter has no widget at all, so a
        // null result means waiting on, just as the old widget does.
        GuiApp::waitFor([&] {
            const auto now = widgetOf<KnobGuiColor>(node, "color");
            return now && now != before;
        });
        GuiApp::settle();
        const auto after = widgetOf<KnobGuiColor>(node, "color");
        ASSERT_TRUE(after && after != before);
        ColorPickerLabel* swatch = after->getColorLabel();
        ASSERT_TRUE(swatch);
        // The window and the new swatch have to agree that nothing picks. If the window still
        // counted the old one, the click below would start from a state that no swatch shows.
        EXPECT_FALSE(swatch->isPickingEnabled());
        EXPECT_FALSE(window->hasPickers()) << "no parameter picks without a swatch that shows it";

        QTest::mouseClick(swatch, Qt::LeftButton);
        EXPECT_TRUE(swatch->isPickingEnabled());
        EXPECT_TRUE(window->hasPickers());
        QTest::mouseClick(swatch, Qt::LeftButton);
        EXPECT_FALSE(swatch->isPickingEnabled());
        EXPECT_FALSE(window->hasPickers());
    });
    EXPECT_EQ(status, 0);
}

TEST(KnobsInTheWindow, UndoInAFocusedFieldUndoesTheProjectOrDropsWhatWasTypedThere) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const NodePtr transform = makeNode(app, kPluginIdOfxTransform);
        ASSERT_TRUE(transform);
        const auto rotate = doubleKnob(transform, "rotate");
        ASSERT_TRUE(rotate);
        SpinBox* const field = fieldOf(transform, "rotate");
        ASSERT_TRUE(field);
        const std::shared_ptr<QUndoStack> stack = itemOf(transform)->getSettingsPanel()->getUndoStack();
        // Key presses reach the field as a user's would only when its window is active and it has
        // the focus, so both are asked for and the focus is awaited before typing.
        field->activateWindow();
        field->setFocus();
        GuiApp::waitFor([&] { return field->hasFocus(); });
        // Uses the platform's own key combination for the command and settles afterwards, since
        // the field and the parameter may follow in later events.
        const auto press = [&](QKeySequence::StandardKey key) {
            QTest::keySequence(field, QKeySequence(key));
            GuiApp::settle();
        };
        field->selectAll();
        QTest::keyClicks(field, "40");
        QTest::keyClick(field, Qt::Key_Return);
        GuiApp::waitFor([&] { return rotate->getValue(0) == 40.; });
        ASSERT_EQ(stack->count(), 1);

        // Committed, the edit is the project's: the field follows the parameter back and forth.
        press(QKeySequence::Undo);
        EXPECT_EQ(rotate->getValue(0), 0.);
        EXPECT_EQ(field->text(), "0.0") << "the field shows the value undone, not an older text of its own";
        press(QKeySequence::Redo);
        EXPECT_EQ(rotate->getValue(0), 40.);
        EXPECT_EQ(field->value(), 40.);
        EXPECT_TRUE(field->hasFocus());

        // Typed and not committed: undo drops the typing, and leaving then commits nothing.
        field->selectAll();
        // No Return follows, so the 7 exists only in the field: the parameter still has 40 and the
        // stack still has its one step.
        QTest::keyClicks(field, "7");
        ASSERT_EQ(field->text(), "7");
        press(QKeySequence::Undo);
        EXPECT_EQ(field->value(), 40.) << "the field shows the parameter's value again";
        EXPECT_EQ(rotate->getValue(0), 40.);
        // The index is checked and not the count, because an undone step stays on the stack for
        // redo: undoing the project would leave the count at 1 and lower only the index to 0.
        EXPECT_EQ(stack->index(), 1) << "no undo of the project while typing";
        press(QKeySequence::Undo);
        EXPECT_EQ(rotate->getValue(0), 0.) << "with the typing gone, the next undo is the project's";
        EXPECT_EQ(field->text(), "0.0");
        // Losing the focus is a moment at which a field may commit its text. After the dropped
        // typing there must be nothing left to commit.
        field->clearFocus();
        GuiApp::settle();
        EXPECT_EQ(rotate->getValue(0), 0.);
        EXPECT_EQ(stack->count(), 1);
        // The count alone could not tell. A new step pushed here would first discard the undone
        // one and leave the count at 1, but it would move the index from 0 to 1.
        EXPECT_EQ(stack->index(), 0) << "leaving the field added no step";
    });
    EXPECT_EQ(status, 0);
}
}  // namespace
}  // namespace Ombrix::Test
