/*
 * Runs the whole program in the test process and works its main window with key presses, clicks
 * and the real pointer, covering the default keys, the plug-in tool bar and its menus, the
 * documentation pages and the key marks on the time line. Each test hands its steps to GuiApp::run
 * as a function and checks the exit status afterwards. A failed ASSERT inside that function leaves
 * only the function, so the status is still checked. Menu tests are written as lists of steps that
 * a timer repeats until each is done, because an open menu runs its own event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <map>
#include <set>

#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/app/plugins/PluginGroupNode.h"
#include "engine/base/time/TimeLine.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/app/toolbuttons/ToolButton.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/Button.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/ProgramRun.h"
#include "tests/gui/support/WaitClock.h"

namespace Ombrix::Test {

/// Stands in for the desktop's browser: keeps the addresses that the program asks it to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    // QDesktopServices calls this slot by its name, given as text where the handler is set, so a
    // new name must be changed there too.
    void openUrl(const QUrl& url) { urls << url; }
};

namespace {

NodePtr create(const AppInstancePtr& app, const std::string& pluginID) {
    CreateNodeArgs args(pluginID, app->getProject());
    // Set before the node is made, since the arguments are read by createNode. Callers assert the
    // result before they use it, or pass it through itemOf, which accepts null.
    args.disableInteraction();
    return app->createNode(args);
}

NodeGuiPtr itemOf(const NodePtr& node) {
    // Null comes back for a null node as well as for a node whose interface object is not a
    // NodeGui, so one check by the caller covers both.
    return node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : nullptr;
}

/// One answer read off a connection to the program's documentation server, which runs on this very thread.
QByteArray fetch(const QUrl& url) {
    QTcpSocket socket;
    // This returns at once. A blocking wait for the connection would also stop the server, which
    // needs this thread's event loop to answer.
    socket.connectToHost(url.host(), quint16(url.port()));
    // Without scheme and authority the path and query remain, such as "/_plugin.html?id=" and the
    // plug-in's ID, which is the form a request line takes.
    const QByteArray request = "GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    QByteArray reply;
    bool sent = false;
    // The condition does the work on each poll: it sends the request once, as soon as the
    // connection stands, and gathers the answer piece by piece. The closing tag, in either case,
    // ends the wait; without it the caller gets what had arrived when the wait ran out.
    GuiApp::waitFor([&] {
        if (!sent && socket.state() == QAbstractSocket::ConnectedState) sent = socket.write(request) > 0;
        reply += socket.readAll();
        return reply.contains("</html>") || reply.contains("</HTML>");
    });
    return reply;
}

TEST(Window, TheDefaultKeysDoTheirActionsInTheirPanels) {
    GuiApp program;
    QStringList dialogs;
    // Set before the program runs, so that a dialog opened by a key below is noted by its class
    // name and cancelled. The "R" step depends on it.
    program.whenModal = [&](QWidget* dialog) {
        dialogs << QString::fromLatin1(dialog->metaObject()->className());
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        Gui* window = first->getGui();
        ASSERT_EQ(window->getViewersList().size(), 1u);
        ViewerTab* viewer = window->getViewersList().front();

        // "+" zooms in with and without Shift, not with Ctrl; "-" zooms out.
        const auto zoom = [&] { return viewer->getViewer()->getZoomFactor(); };
        for (const auto& [modifiers, zooms] : std::vector<std::pair<Qt::KeyboardModifiers, bool>>{
                 {Qt::NoModifier, true}, {Qt::ShiftModifier, true}, {Qt::ControlModifier, false}}) {
            const double before = zoom();
            QTest::keyClick(viewer, Qt::Key_Plus, modifiers);
            // The factor must grow by more than 5 percent to count as a zoom, so from 1.0 it has
            // to pass 1.05. With Ctrl the same comparison must come out false.
            EXPECT_EQ(zoom() > before * 1.05, zooms) << int(modifiers);
        }
        const double before = zoom();
        QTest::keyClick(viewer, Qt::Key_Minus);
        EXPECT_LT(zoom(), before);

        // J plays backward, K stops, L plays forward.
        const RenderEnginePtr engine = viewer->getInternalNode()->getRenderEngine();
        ASSERT_TRUE(engine);
        // Rendering starts and stops on its own time, so both states are waited for. K comes after
        // each direction so that L begins from a stopped engine.
        for (const Qt::Key play : {Qt::Key_J, Qt::Key_L}) {
            QTest::keyClick(viewer, play);
            EXPECT_TRUE(GuiApp::waitFor([&] { return engine->isDoingSequentialRender(); })) << play;
            QTest::keyClick(viewer, Qt::Key_K);
            EXPECT_TRUE(GuiApp::waitFor([&] { return !engine->isDoingSequentialRender(); })) << play;
        }

        // Delete and Backspace remove the selected nodes in the node graph (an undo can bring them back).
        NodeGraph* graph = window->getNodeGraph();
        ASSERT_TRUE(graph);
        for (const Qt::Key remove : {Qt::Key_Delete, Qt::Key_Backspace}) {
            const NodePtr dot = create(first, kPluginIdDot);
            ASSERT_TRUE(dot);
            graph->selectNode(itemOf(dot), false);
            QTest::keyClick(graph, remove);
            // A removed node is deactivated and not destroyed, so the pointer can still be asked.
            EXPECT_FALSE(dot->isActivated()) << remove;
        }

        // "R" makes a Read node, which first asks for its file: cancelled, it makes none.
        graph->setFocus();
        QTest::keyClick(graph, Qt::Key_R);
        // The list covers the whole run, so a count of one also shows that none of the earlier
        // keys opened a dialog.
        EXPECT_EQ(dialogs.size(), 1) << dialogs.join(' ').toStdString();
        for (const NodePtr& node : first->getProject()->getNodes()) EXPECT_NE(node->getPluginID(), kPluginIdRead);
    });
    EXPECT_EQ(status, 0);
}

TEST(Window, TheToolBarListsEveryCreatablePluginUnderItsGroupingWithItsIcon) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        // Each entry of a plug-in, by its ID, with the labels of the groups above it.
        std::map<QString, std::vector<const ToolButton*>> entries;
        for (const ToolButton* button : window->getToolButtons()) {
            // A button with children is a group; those without are the plug-in entries.
            if (!button->hasChildren()) entries[button->getID()].push_back(button);
        }
        int checked = 0;
        for (const auto& [id, versions] : app.manager().getPluginsList()) {
            // The last element stands for the plug-in when several versions share an ID.
            const Plugin* plugin = versions.empty() ? nullptr : *versions.rbegin();
            // Plug-ins that users may not create are passed over, and so are those without a
            // grouping, whose place under "Misc" is tested separately.
            if (!plugin || !plugin->getIsUserCreatable() || plugin->getGrouping().isEmpty()) continue;
            const auto found = entries.find(plugin->getPluginID());
            ASSERT_NE(found, entries.end()) << id;
            const ToolButton* entry = found->second.front();
            EXPECT_EQ(entry->getLabel(), plugin->getLabelWithoutSuffix()) << id;
            QStringList path;
            // The walk goes from the entry's parent up to the top and puts each ID in front, so
            // the outermost group comes first, as in the plug-in's grouping.
            for (PluginGroupNodePtr node = entry->getPluginToolButton()->getParent(); node; node = node->getParent()) {
                path.prepend(node->getID());
            }
            EXPECT_EQ(path, plugin->getGrouping()) << id;
            ASSERT_TRUE(entry->getAction()) << id;
            // An icon can be demanded only where its file is there on the machine that runs the
            // test.
            if (QFileInfo::exists(plugin->getIconFilePath())) {
                EXPECT_FALSE(entry->getAction()->icon().isNull()) << id;
            }
            ++checked;
        }
        // Guards against a loop that skipped nearly everything and so passed without checking
        // much.
        EXPECT_GT(checked, 20);
        // Every group at the top shows a picture.
        for (const ToolButton* button : window->getToolButtonsOrdered()) {
            EXPECT_FALSE(button->getToolButtonIcon().isNull()) << button->getLabel().toStdString();
        }
    });
    EXPECT_EQ(status, 0);
}

/// Groups at the top go in the tool bar's order whatever the order they came in, those of other names last; a
/// plug-in without a grouping lands in "Misc"; entries read as written, with the major version where another exists.
TEST(Window, TheToolBarOrdersItsGroupsAndNamesItsEntries) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        // A nested group is linked both ways: the child knows its parent, from which the path
        // upward is read, and the parent lists the child.
        const auto group = [](const char* name, const PluginGroupNodePtr& parent = {}) {
            auto node = std::make_shared<PluginGroupNode>(name, name, QString(), 1, 0, true);
            if (parent) {
                node->setParent(parent);
                parent->tryAddChild(node);
            }
            return node;
        };
        const auto leaf = [](const char* id, const char* label, const PluginGroupNodePtr& parent, int major = 1,
                             bool creatable = true) {
            auto node = std::make_shared<PluginGroupNode>(id, label, QString(), major, 0, creatable);
            if (parent) {
                node->setParent(parent);
                parent->tryAddChild(node);
            }
            return node;
        };
        // Zeta is handed to the window first and Draw last of the three, yet the bar has to show
        // Draw, Keyer, Zeta.
        const PluginGroupNodePtr zeta = group("Zeta"), keyer = group("Keyer"), draw = group("Draw");
        const PluginGroupNodePtr nested = group("Soft", keyer);
        const PluginGroupNodePtr versioned = leaf("t.Key", "Key & Fill", nested, 2);
        // Marked before its button is made, as the major version belongs in the entry's text only
        // when another major version exists.
        versioned->setHasOtherMajorVersions(true);
        leaf("t.Z", "Z", zeta);
        leaf("t.D", "D", draw);
        // Neither of these two has a parent group. One must get no button at all, the other must
        // land in "Misc".
        const PluginGroupNodePtr hidden = leaf("t.Hidden", "Hidden", nullptr, 1, false);
        const PluginGroupNodePtr loose = leaf("t.Loose", "Loose", nullptr);
        for (const PluginGroupNodePtr& node : {zeta, keyer, nested, versioned, draw, hidden, loose}) {
            window->findOrCreateToolButton(node);
        }
        // The leaves of Zeta and Draw were not in the list above, so their buttons are made here
        // through their parents.
        for (const PluginGroupNodePtr& node : zeta->getChildren()) window->findOrCreateToolButton(node);
        for (const PluginGroupNodePtr& node : draw->getChildren()) window->findOrCreateToolButton(node);

        // Looks a button up by its node and not by label, because the program's own plug-ins may
        // bring groups or entries with the same names. Null means that the node has no button.
        const auto buttonOf = [&](const PluginGroupNodePtr& node) -> ToolButton* {
            for (ToolButton* button : window->getToolButtons()) {
                if (button->getPluginToolButton() == node) return button;
            }
            return nullptr;
        };
        EXPECT_FALSE(buttonOf(hidden)) << "a plug-in users may not create has no entry";
        ToolButton* entry = buttonOf(versioned);
        ASSERT_TRUE(entry && entry->getAction());
        // Qt takes a single "&" in an action's text as the mark of a shortcut letter, so the one
        // in "Key & Fill" is doubled. The 2 is the major version.
        EXPECT_EQ(entry->getAction()->text(), "Key && Fill 2");
        ASSERT_TRUE(buttonOf(loose));
        ToolButton* misc = window->findExistingToolButton("Misc");
        ASSERT_TRUE(misc);
        bool inMisc = false;
        for (const ToolButton* child : misc->getChildren()) inMisc = inMisc || child == buttonOf(loose);
        EXPECT_TRUE(inMisc) << "a plug-in without a grouping goes under Misc";
        EXPECT_TRUE(buttonOf(nested)->getToolButtonIcon().isNull()) << "a nested group without a picture shows none";
        EXPECT_FALSE(buttonOf(keyer)->getToolButtonIcon().isNull()) << "a top group shows its grouping picture";

        QStringList order;
        for (const ToolButton* button : window->getToolButtonsOrdered()) {
            // The bar also holds the program's own groups, so only these four are picked out and
            // compared in their order relative to each other.
            if (button == buttonOf(zeta) || button == buttonOf(keyer) || button == buttonOf(draw) || button == misc) {
                order << button->getLabel();
            }
        }
        EXPECT_EQ(order, (QStringList{"Draw", "Keyer", "Misc", "Zeta"}));
    });
    EXPECT_EQ(status, 0);
}

/// A group at the top whose picture file is there but holds no image shows the grouping picture, as one without a
/// file does; a plug-in whose picture cannot be read shows none.
TEST(Window, AToolBarGroupWhosePictureCannotBeReadShowsTheGroupingPicture) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString broken = folder.filePath("Broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    // Closed before the program starts, so that the bytes are on disk when the icons are read.
    file.close();
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        // The group and its leaf name the same broken file, so any difference between their icons
        // comes from the one being a group at the top.
        const auto group = std::make_shared<PluginGroupNode>("Broken", "Broken", broken, 1, 0, true);
        const auto leaf = std::make_shared<PluginGroupNode>("t.Broken", "Broken leaf", broken, 1, 0, true);
        leaf->setParent(group);
        group->tryAddChild(leaf);
        ToolButton* groupButton = window->findOrCreateToolButton(group);
        ToolButton* leafButton = window->findOrCreateToolButton(leaf);
        ASSERT_TRUE(groupButton && leafButton);
        EXPECT_FALSE(groupButton->getToolButtonIcon().isNull());
        EXPECT_FALSE(groupButton->getMenuIcon().isNull());
        // Nothing takes the place of a plug-in's unreadable picture.
        EXPECT_TRUE(leafButton->getMenuIcon().isNull());
    });
    EXPECT_EQ(status, 0);
}

/// Moves the real pointer onto the middle of `widget`.
void pointAt(QWidget* widget) {
    // The position is turned into screen coordinates, which xdotool expects. The pointer itself is
    // moved, as events sent straight to a widget would not pass through an open menu's hold on the
    // mouse.
    const QPoint at = widget->mapToGlobal(widget->rect().center());
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
}

/// The group buttons of the window's plug-in tool bar, top to bottom.
std::vector<QToolButton*> groupButtons(Gui* window) {
    std::vector<QToolButton*> buttons;
    for (QToolButton* button : window->findChildren<QToolButton*>()) {
        // The buttons are recognised by the class name that Qt records for them. Hidden ones are
        // left out, since the pointer could not reach them.
        if (QString(button->metaObject()->className()) == "Ombrix::AutoRaiseToolButton" && button->isVisible())
            buttons.push_back(button);
    }
    // findChildren follows the object tree and not the screen, so the buttons are sorted by the
    // height of their top left corners. The tests count on neighbours in the list being neighbours
    // in the bar.
    std::sort(buttons.begin(), buttons.end(), [](QToolButton* a, QToolButton* b) {
        return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y();
    });
    return buttons;
}

/// Runs the steps of a walk through menus one after the other, each until it returns true; `clock` restarts at each
/// step. Open menus run their own event loops, so the walk runs on a timer. A step that waits more than 5 s of the
/// time the process is let run (WaitClock.h) closes what is open so that the loops unwind. The number of steps done.
size_t walkThroughMenus(const std::vector<std::function<bool()>>& walk, QElapsedTimer& clock) {
    size_t step = 0;
    QTimer timer;
    clock.start();
    WaitClock stepClock;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // The timer may still fire between the last step and the end of the wait, when there is no
        // step left to call.
        if (step >= walk.size()) return;
        // The clock is not reset here, so each later tick closes one more popup until none is
        // left. The step number stays where it was, which tells the caller where the walk got
        // stuck.
        if (stepClock.elapsedMs() > 5000) {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            return;
        }
        // A step that returns false is called again 20 ms later, so it must not act or check
        // anything before it knows that its moment has come.
        if (walk[step]()) {
            ++step;
            clock.restart();
            stepClock = WaitClock();
        }
    });
    timer.start(20);
    // The 30 s are for the whole walk, whereas the limit above is for a single step.
    GuiApp::waitFor([&] { return step >= walk.size(); }, 30000);
    return step;
}

/// A walk through menus, as walkThroughMenus runs it, that is expected to come to its end.
void walkWholly(const std::vector<std::function<bool()>>& walk, QElapsedTimer& clock) {
    const size_t done = walkThroughMenus(walk, clock);
    // The number of steps done is also the index, from zero, of the step that never finished: 2
    // means that the third one hung.
    EXPECT_EQ(done, walk.size()) << "the walk stopped at step " << done;
}

TEST(Window, WithAGroupMenuOpenThePointerSlidesAlongTheToolBarFromMenuToMenu) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const std::vector<QToolButton*> buttons = groupButtons(window);
        ASSERT_GE(buttons.size(), 3u);
        QToolButton* first = buttons[0];
        QToolButton* second = buttons[1];
        QToolButton* third = buttons[2];
        // True when the given button's menu is open and no other is. With null no button matches,
        // so it is true only when all the menus are closed.
        const auto onlyOpen = [&](QToolButton* button) {
            for (QToolButton* other : buttons) {
                if (other->menu()->isVisible() != (other == button)) return false;
            }
            return true;
        };
        // A real click opens a menu, the pointer goes on to the next button, Escape ends the menu that is open.
        QElapsedTimer clock;
        const std::vector<std::function<bool()>> walk = {
            [&] {
                pointAt(first);
                xdotool({"click", "1"});
                return true;
            },
            [&] {
                // The click was sent to the window system and takes effect later, so the step
                // polls until the menu shows.
                if (!onlyOpen(first)) return false;
                EXPECT_EQ(window->getToolButtonMenuOpened(), first);
                xdotool({"key", "Escape"});
                return true;
            },
            [&] {
                if (QApplication::activePopupWidget() || !onlyOpen(nullptr)) return false;
                // Closed by a key, the menu is no longer the window's open one, and the next click opens it again.
                EXPECT_EQ(window->getToolButtonMenuOpened(), nullptr);
                // The pointer has not moved since the first step, so this click lands on the first
                // button again.
                xdotool({"click", "1"});
                return true;
            },
            [&] {
                if (!onlyOpen(first)) return false;
                EXPECT_EQ(window->getToolButtonMenuOpened(), first);
                EXPECT_TRUE(first->hasFocus());
                // No click follows: moving onto the next button alone must close the first menu
                // and open the second.
                pointAt(second);
                return true;
            },
            [&] {
                if (!onlyOpen(second)) return false;
                EXPECT_EQ(window->getToolButtonMenuOpened(), second);
                EXPECT_TRUE(second->hasFocus());
                // The menus hold the pointer, so the button left behind hears of no leave: it is not drawn hovered.
                EXPECT_FALSE(first->underMouse());
                return true;
            },
            [&] {
                if (clock.elapsed() < 300) return false;  // drawn by then
                app.save(grabScreen(), "toolbar-slid-to-second");
                pointAt(third);
                return true;
            },
            [&] {
                // The slide must work a second time, from a menu that was itself opened by
                // sliding.
                if (!onlyOpen(third)) return false;
                EXPECT_EQ(window->getToolButtonMenuOpened(), third);
                xdotool({"key", "Escape"});
                return true;
            },
            [&] { return !QApplication::activePopupWidget() && onlyOpen(nullptr); },
        };
        walkWholly(walk, clock);
        EXPECT_EQ(window->getToolButtonMenuOpened(), nullptr);
    });
    EXPECT_EQ(status, 0);
}

TEST(Window, RightArrowOnAGroupButtonOpensItsMenuAtTheFirstEntryAndThePointerSlidesFromThere) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const std::vector<QToolButton*> buttons = groupButtons(window);
        ASSERT_GE(buttons.size(), 3u);
        // The second button is used so that there is one after it for the pointer to slide to.
        QMenu* menu = buttons[1]->menu();
        QElapsedTimer clock;
        const std::vector<std::function<bool()>> walk = {
            [&] {
                pointAt(buttons[1]);  // without a window manager the keyboard follows the pointer
                buttons[1]->setFocus();
                xdotool({"key", "Right"});
                return true;
            },
            [&] {
                if (!menu->isVisible()) return false;
                // A menu opened by key starts with its first entry highlighted, so that the arrow
                // keys can go on from there.
                EXPECT_EQ(menu->activeAction(), menu->actions().front());
                pointAt(buttons[2]);
                return true;
            },
            [&] {
                // A menu opened from the keyboard must hand over to the pointer just as a clicked
                // one does.
                if (!buttons[2]->menu()->isVisible()) return false;
                EXPECT_FALSE(menu->isVisible());
                EXPECT_EQ(window->getToolButtonMenuOpened(), buttons[2]);
                xdotool({"key", "Escape"});
                return true;
            },
            [&] { return !QApplication::activePopupWidget(); },
        };
        walkWholly(walk, clock);
    });
    EXPECT_EQ(status, 0);
}

TEST(Window, LeftArrowInAGroupMenuClosesItBackToItsButtonAndRightOpensItAgain) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const std::vector<QToolButton*> buttons = groupButtons(window);
        ASSERT_GE(buttons.size(), 2u);
        QToolButton* button = buttons[1];
        QMenu* menu = button->menu();
        QElapsedTimer clock;
        const std::vector<std::function<bool()>> walk = {
            [&] {
                pointAt(button);  // without a window manager the keyboard follows the pointer
                button->setFocus();
                xdotool({"key", "Right"});
                return true;
            },
            [&] {
                if (!menu->isVisible()) return false;
                xdotool({"key", "Left"});
                return true;
            },
            [&] {
                // A fixed wait instead of a poll: the menu has to be closed and still be closed
                // 300 ms after the key, which a poll that stops at the first closed moment would
                // not show.
                if (clock.elapsed() < 300) return false;
                EXPECT_FALSE(menu->isVisible()) << "Left closes the group's menu";
                EXPECT_EQ(window->focusWidget(), button) << "the keys stay on its button";
                EXPECT_EQ(window->getToolButtonMenuOpened(), nullptr);
                // If the menu wrongly stayed open, it is closed here so that the rest of the walk
                // can still run after the failed check.
                if (menu->isVisible()) xdotool({"key", "Escape"});
                // No button is focused again first: the key reaches the right one only if Left
                // gave the focus back to it.
                xdotool({"key", "Right"});
                return true;
            },
            [&] {
                if (!menu->isVisible()) return false;
                EXPECT_EQ(menu->activeAction(), menu->actions().front());
                xdotool({"key", "Escape"});
                return true;
            },
            [&] { return !QApplication::activePopupWidget(); },
        };
        walkWholly(walk, clock);
    });
    EXPECT_EQ(status, 0);
}

TEST(Window, TheGroupMenusInTheGraphsRightClickMenuStayThereWhenThePointerCrossesTheToolBar) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        const std::vector<QToolButton*> buttons = groupButtons(window);
        ASSERT_GE(buttons.size(), 3u);
        // The same QMenu object hangs on the tool bar button and in the graph's right-click menu,
        // so its being visible does not tell from which side it was opened.
        QMenu* group = buttons[1]->menu();
        QMenu* graphMenu = nullptr;
        QElapsedTimer clock;
        const std::vector<std::function<bool()>> walk = {
            [&] {
                pointAt(window->getNodeGraph()->viewport());
                xdotool({"click", "3"});
                return true;
            },
            [&] {
                // Read again on each try, until the popup on top is the graph's menu, known by the
                // group's action in it. The later steps use the pointer kept here.
                graphMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!graphMenu || !graphMenu->actions().contains(group->menuAction())) return false;
                // The group's entry is made current and opened by key, so the pointer stays off
                // the tool bar until the next step.
                graphMenu->setActiveAction(group->menuAction());
                QTest::keyClick(graphMenu, Qt::Key_Right);
                return true;
            },
            [&] {
                if (!group->isVisible()) return false;
                pointAt(buttons[2]);
                return true;
            },
            [&] {
                // That nothing happens can only be seen by waiting, so the tool bar gets 400 ms to
                // react to the pointer before the checks.
                if (clock.elapsed() < 400) return false;
                EXPECT_TRUE(graphMenu->isVisible());
                EXPECT_TRUE(group->isVisible());
                EXPECT_FALSE(buttons[2]->menu()->isVisible()) << "the tool bar took over the graph's menu";
                // A group menu opened from the graph does not count as the tool bar's open menu,
                // which is why the pointer must not make it slide.
                EXPECT_EQ(window->getToolButtonMenuOpened(), nullptr);
                while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
                return true;
            },
        };
        walkWholly(walk, clock);
    });
    EXPECT_EQ(status, 0);
}

TEST(Window, TheHelpButtonOfANodePanelOpensThePluginsPageOfTheLocalServer) {
    GuiApp program;
    UrlCatcher browser;
    // Set before the program runs and taken away after it, while `browser` still exists, so that
    // the handler never points to an object that has gone.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "openUrl");
    const int status = program.run({}, [&](GuiApp& app) {
        const NodeGuiPtr item = itemOf(create(app.firstInstance(), kPluginIdOfxBlur));
        ASSERT_TRUE(item);
        item->setVisibleSettingsPanel(true);
        Button* help = item->getSettingsPanel()->getHeaderButton(DockablePanel::HeaderButton::Help);
        ASSERT_TRUE(help);
        QTest::mouseClick(help, Qt::LeftButton);
        // The click is delivered directly, so the address must be there when it returns; exactly
        // one shows that the button asked only once.
        ASSERT_EQ(browser.urls.size(), 1);
        const QUrl url = browser.urls.front();
        EXPECT_EQ(url.host(), "127.0.0.1");
        EXPECT_EQ(url.port(), app.manager().getDocumentationServerPort());
        EXPECT_EQ(url.path(), "/_plugin.html");
        EXPECT_EQ(url.query(), QString("id=") + kPluginIdOfxBlur);

        // The caught address is then really fetched, which shows that the page behind the button
        // exists and not only that the address looks right.
        const QByteArray page = fetch(url);
        EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\n")) << page.left(200).toStdString();
        EXPECT_TRUE(page.contains("<h1>Blur node</h1>")) << page.toStdString();
        EXPECT_TRUE(page.contains("<div id=\"header\">"));
    });
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_EQ(status, 0);
}

/// A node's page is made from a node of its kind that goes once the page is made, with every node that its making
/// brought along: the file plug-in inside a reader, the nodes of a paint node's brush.
TEST(Window, APluginPageLeavesNoNodeOfItsMakingInTheProject) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const ProjectPtr project = app.firstInstance()->getProject();
        // Script names in the project's order, so a node added, lost or moved changes the list.
        const auto nodes = [&] {
            std::vector<std::string> names;
            for (const NodePtr& node : project->getNodes()) names.push_back(node->getScriptName_mt_safe());
            return names;
        };
        const std::vector<std::string> before = nodes();
        for (const char* id : {kPluginIdRead, kPluginIdOfxReadOIIO, kPluginIdOfxWriteOIIO, kPluginIdRotoPaint,
                               kPluginIdRoto, kPluginIdTracker}) {
            const QByteArray page = fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/_plugin.html?id=%2")
                                                   .arg(app.manager().getDocumentationServerPort())
                                                   .arg(QLatin1String(id))));
            EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\n")) << id;
            // The text is checked besides the status, so that an answer saying the plug-in is
            // unknown does not pass for its page.
            EXPECT_FALSE(page.contains("Plugin not found")) << id;
            // Compared as soon as the answer has arrived and after each plug-in, so the nodes must
            // be gone by then and a failure names the plug-in that left one.
            EXPECT_EQ(nodes(), before) << id;
        }
    });
    EXPECT_EQ(status, 0);
}

TEST(Window, OpeningTheKeyedNodesPanelMarksItsKeysOnTheTimeLineAndTheKeysJumpBetweenThem) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        const GuiAppInstancePtr first = app.firstInstance();
        const NodePtr blur = create(first, kPluginIdOfxBlur);
        ASSERT_TRUE(blur);
        const auto size = std::dynamic_pointer_cast<KnobDouble>(blur->getKnobByName("size"));
        ASSERT_TRUE(size);
        // Two keys, at frames 10 and 30, each with its own time as its value.
        for (const double time : {10., 30.}) size->setValueAtTime(time, time, ViewSpec::all(), 0);
        std::list<int> marks;
        first->getKeyframes(&marks);
        EXPECT_TRUE(marks.empty()) << "not before its panel opens";

        itemOf(blur)->setVisibleSettingsPanel(true);
        first->getKeyframes(&marks);
        // Compared as sets, so a frame listed twice would pass here; the checks further down use
        // multisets and want one mark for each key.
        EXPECT_EQ(std::set<int>(marks.begin(), marks.end()), (std::set<int>{10, 30}));

        ViewerTab* viewer = first->getGui()->getViewersList().front();
        const TimeLinePtr timeline = first->getTimeLine();
        const Qt::KeyboardModifiers jump = Qt::ControlModifier | Qt::ShiftModifier;
        // The frame at the start lies before 10, so the jumps go to 10, on to 30 and back to 10.
        QTest::keyClick(viewer, Qt::Key_Right, jump);
        EXPECT_EQ(timeline->currentFrame(), 10);
        QTest::keyClick(viewer, Qt::Key_Right, jump);
        EXPECT_EQ(timeline->currentFrame(), 30);
        QTest::keyClick(viewer, Qt::Key_Left, jump);
        EXPECT_EQ(timeline->currentFrame(), 10);

        // The node's own parameters mark their keys as its plug-in's do: the mix of a paint node's mask, say.
        const NodePtr paint = create(first, kPluginIdRotoPaint);
        ASSERT_TRUE(paint);
        const auto mix = std::dynamic_pointer_cast<KnobDouble>(paint->getKnobByName("hostMix"));
        // Makes sure that this parameter is the node's own, as the case would otherwise repeat the
        // one of the blur's size.
        ASSERT_TRUE(mix && !mix->isDeclaredByPlugin());
        for (const double time : {20., 40.}) mix->setValueAtTime(time, 0.5, ViewSpec::all(), 0);
        itemOf(paint)->setVisibleSettingsPanel(true);
        first->getKeyframes(&marks);
        // The list passed in still held 10 and 30, so this also shows that getKeyframes replaces
        // its content and does not add to it.
        EXPECT_EQ(std::multiset<int>(marks.begin(), marks.end()), (std::multiset<int>{10, 20, 30, 40}));
        // From 10 the next mark is now 20, a key of the other node: the jump goes through the
        // marks of all open panels together.
        QTest::keyClick(viewer, Qt::Key_Right, jump);
        EXPECT_EQ(timeline->currentFrame(), 20);
        mix->deleteValueAtTime(eCurveChangeReasonFromEngine, 20, ViewSpec::all(), 0, false);
        // Lets pending events run first, so that a change told through the event loop has reached
        // the marks before they are read.
        QCoreApplication::processEvents();
        first->getKeyframes(&marks);
        EXPECT_EQ(std::multiset<int>(marks.begin(), marks.end()), (std::multiset<int>{10, 30, 40})) << "a key goes";
        // Closing one panel takes out only that node's remaining mark, 40; the blur's panel is
        // still open and keeps 10 and 30.
        itemOf(paint)->setVisibleSettingsPanel(false);
        first->getKeyframes(&marks);
        EXPECT_EQ(std::multiset<int>(marks.begin(), marks.end()), (std::multiset<int>{10, 30})) << "its panel closes";
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test

#include "WindowTest.moc"
