// The graph's keys: every command is looked up in the shortcut registry, in a fixed order, first match wins.

#include <QCursor>
#include <QKeyEvent>
#include <QWheelEvent>
#include <functional>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/group/NodeGroup.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

// Turns key presses in the node graph into edits, selection moves, playback steps and new nodes.
// The press handler works down tables of lambdas, with separate branches between them for commands
// that can decline a key or need other conditions. A command that takes its key ends in accept,
// while an unclaimed key goes through passOn to the uncaught-key handler and then the base view.
// Plug-in shortcuts are tried last, so a graph command bound to the same key wins. Without a
// registry no lookup matches, and only the Control keys tested directly still act.
bool matches(const char* group, const char* action, Qt::KeyboardModifiers modifiers, int key) {
    const ShortcutRegistry* registry = ShortcutRegistry::current();
    return registry && registry->matchesKeybind(group, action, modifiers, key);
}

// The mask drops the other modifier bits, so Shift on the numeric keypad, or Shift with Meta,
// still counts as Shift alone; Shift with Control does not.
bool isShiftOnly(Qt::KeyboardModifiers modifiers) {
    return (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ShiftModifier;
}

bool isControlOnly(Qt::KeyboardModifiers modifiers) {
    return (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == Qt::ControlModifier;
}

}  // namespace

// The order of the branches is their priority: if two commands share a key, the earlier one
// returns and hides the later, so moving a block can change what a key does.
void NodeGraph::keyPressEvent(QKeyEvent* e) {
    if (auto* groupEffect = dynamic_cast<NodeGroup*>(getGroup().get())) {
        const NodePtr groupNode = groupEffect->getNode();
        // A group still tied to its PyPlug script ignores the whole press: not even copying, the
        // player's keys or passOn are reached.
        if (groupNode && !groupNode->hasPyPlugBeenEdited()) return;
    }
    const Qt::KeyboardModifiers modifiers = e->modifiers();
    const int key = e->key();
    const auto accept = [&] {
        takeClickFocus();
        e->accept();
    };
    const auto passOn = [&] {
        handleUnCaughtKeyPressEvent(e);
        QGraphicsView::keyPressEvent(e);
    };
    // Steps from the node last in the selection list to one neighbour. Upstream that is the source
    // of the first connected input; downstream only the first output is considered, and if it has
    // expired or has no NodeGui the selection stays as it is.
    const auto walk = [&](bool upstream) {
        if (_imp->selection.empty()) return;
        // A copy of the pointer, not a reference into the list, keeps the node alive and the
        // argument valid while remove() erases its entry below.
        const NodeGuiPtr start = _imp->selection.back();
        NodeGuiPtr next;
        if (upstream) {
            for (Edge* edge : start->getInputsArrows()) {
                if (edge && edge->hasSource()) {
                    next = edge->getSource();
                    break;
                }
            }
        } else if (const NodePtr node = start->getNode()) {
            const NodesWList& outputs = node->getGuiOutputs();
            const NodePtr output = outputs.empty() ? nullptr : outputs.front().lock();
            next = output ? std::dynamic_pointer_cast<NodeGui>(output->getNodeGui()) : nullptr;
        }
        if (!next) return;
        const bool shift = isShiftOnly(modifiers);
        // Stepping back with Shift shrinks the selection: with A then B selected and A the
        // neighbour reached from B, B is deselected and A stays.
        if (next->getIsSelected() && shift) {
            start->setUserSelected(false);
            _imp->selection.remove(start);
        } else {
            selectNode(next, shift);
        }
    };
    // Zooming reuses the wheel handler, with a made-up event at the pointer; 120 is one notch of
    // an ordinary wheel in Qt. It carries no modifiers, so a Control held for the shortcut is not
    // read as Control+wheel.
    const auto zoomStep = [&](int delta) {
        const QPointF pos = mapFromGlobal(QCursor::pos());
        QWheelEvent wheel(pos, QCursor::pos(), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        wheelEvent(&wheel);
    };
    struct Row {
        const char* group;
        const char* action;
        // The lambdas capture the handler's locals by reference, so a row must not outlive this
        // call.
        std::function<void()> run;
    };
    // Runs the first row whose shortcut the key is, in the table's order, and takes the key.
    const auto runFirstMatch = [&](const auto& table) {
        for (const Row& row : table) {
            if (!matches(row.group, row.action, modifiers, key)) continue;
            row.run();
            accept();
            return true;
        }
        return false;
    };
    const Row rows[] = {
        {"NodeGraph", "remove", [&] { deleteSelection(); }},
        {"NodeGraph", "preview", [&] { forceRefreshAllPreviews(); }},
        {"NodeGraph", "copy", [&] { copySelectedNodes(); }},
    };
    if (runFirstMatch(rows)) return;
    // Paste reports whether it did anything, which a table row cannot express. On failure the key
    // is passed on, but the return still keeps later commands from seeing it.
    if (matches("NodeGraph", "paste", modifiers, key)) {
        if (pasteNodeClipBoards()) accept();
        else passOn();
        return;
    }
    const Row rows2[] = {
        {"NodeGraph", "cut", [&] { cutSelectedNodes(); }},
        {"NodeGraph", "duplicate", [&] { duplicateSelectedNodes(); }},
        {"NodeGraph", "clone", [&] { cloneSelectedNodes(); }},
        {"NodeGraph", "declone", [&] { decloneSelectedNodes(); }},
        {"NodeGraph", "frameNodes", [&] { centerOnAllNodes(); }},
        {"NodeGraph", "switchInputs", [&] { switchInputs1and2ForSelectedNodes(); }},
        {"NodeGraph", "selectAll", [&] { selectAllNodes(false); }},
        {"NodeGraph", "selectAllVisible", [&] { selectAllNodes(true); }},
        {"NodeGraph", "makeGroup", [&] { createGroupFromSelection(); }},
        {"NodeGraph", "expandGroup", [&] { expandSelectedGroups(); }},
    };
    if (runFirstMatch(rows2)) return;
    // Needs Control and no other modifier: with Shift already down the points stay hidden. The
    // press is passed on because Control may also begin a longer shortcut.
    if (key == Qt::Key_Control && modifiers == Qt::ControlModifier) {
        _imp->setNodesBendPointsVisible(true);
        passOn();
        return;
    }
    if (matches("NodeGraph", "selUp", modifiers, key) || matches("NodeGraph", "navigateUp", modifiers, key)) {
        walk(true);
        // Accepted even when there was no neighbour to go to, so that an arrow key does not fall
        // through and scroll the view.
        accept();
        return;
    }
    if (matches("NodeGraph", "selDown", modifiers, key) || matches("NodeGraph", "navigateDown", modifiers, key)) {
        walk(false);
        accept();
        return;
    }
    // The player's keys act on the viewer chosen last for this graph, and the keyframe keys on the application.
    const auto onViewer = [this](void (ViewerTab::*step)()) {
        // With no viewer chosen nothing steps, yet runFirstMatch still takes the key.
        if (ViewerTab* viewer = _imp->lastSelectedViewer) (viewer->*step)();
    };
    const auto onApp = [this](void (GuiAppInstance::*step)()) {
        Gui* gui = getGui();
        if (GuiAppInstance* app = gui ? gui->getApp().get() : nullptr) (app->*step)();
    };
    const Row player[] = {
        {"Player", "first", [&] { onViewer(&ViewerTab::firstFrame); }},
        {"Player", "last", [&] { onViewer(&ViewerTab::lastFrame); }},
        {"Player", "prevIncr", [&] { onViewer(&ViewerTab::previousIncrement); }},
        {"Player", "nextIncr", [&] { onViewer(&ViewerTab::nextIncrement); }},
        {"Player", "next", [&] { onViewer(&ViewerTab::nextFrame); }},
        {"Player", "prev", [&] { onViewer(&ViewerTab::previousFrame); }},
        {"Player", "prevKF", [&] { onApp(&GuiAppInstance::goToPreviousKeyframe); }},
        {"Player", "nextKF", [&] { onApp(&GuiAppInstance::goToNextKeyframe); }},
    };
    if (runFirstMatch(player)) return;
    // As with paste, a rearrangement that reports false gives the key back.
    if (matches("NodeGraph", "rearrange", modifiers, key)) {
        if (_imp->rearrangeSelectedNodes()) accept();
        else passOn();
        return;
    }
    const Row rows3[] = {
        {"NodeGraph", "disable", [&] { toggleSelectedNodesEnabled(); }},
        {"NodeGraph", "displayExp", [&] { toggleKnobLinksVisible(); }},
        {"NodeGraph", "toggleAutoPreview", [&] { toggleAutoPreview(); }},
        {"NodeGraph", "toggleAutoTurbo", [&] { toggleAutoTurbo(); }},
        {"NodeGraph", "autoHideInputs", [&] { toggleAutoHideInputs(true); }},
        {"NodeGraph", "findNode", [&] { popFindDialog(QCursor::pos()); }},
        {"NodeGraph", "renameNode", [&] { renameNode(); }},
        {"NodeGraph", "extractNode", [&] { extractSelectedNode(); }},
        {"NodeGraph", "togglePreview", [&] { togglePreviewsForSelectedNodes(); }},
    };
    if (runFirstMatch(rows3)) return;
    // Looked up as if no modifier were held, so a plus sign typed with Shift is compared as plain
    // plus. The earlier branches, which do compare modifiers, have had their chance by now.
    if (matches("Global", "zoomIn", Qt::NoModifier, key)) {
        zoomStep(120);
        accept();
        return;
    }
    if (matches("Global", "zoomOut", Qt::NoModifier, key)) {
        zoomStep(-120);
        accept();
        return;
    }
    if (matches("NodeGraph", "openSettingsPanel", modifiers, key)) {
        // The panel is for one node: with none or several selected the key is passed on.
        if (_imp->selection.size() == 1) {
            showNodePanel(isControlOnly(modifiers), isControlOnly(modifiers), _imp->selection.front().get());
            accept();
        } else {
            passOn();
        }
        return;
    }
    // Control with Up or Down is swallowed here, other modifiers held or not, so the base view
    // does not scroll. Standing after the lookups, it leaves a graph or player command bound to
    // these keys working, but hides a plug-in's.
    if ((modifiers & Qt::ControlModifier) && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        accept();
        return;
    }
    if (appPTR) {
        for (const auto& [id, versions] : appPTR->getPluginsList()) {
            // An empty set has no last element to dereference below. Of several versions only the
            // last in the set's order is asked for a shortcut.
            if (versions.empty()) continue;
            Plugin* plugin = *versions.rbegin();
            if (!plugin->getHasShortcut()) continue;
            // The group is a path built from the plug-in's menu levels: levels Image and Read give
            // Nodes/Image/Read. It has to equal the registry's group name for the lookup to
            // succeed.
            QString group = QStringLiteral("Nodes");
            for (const QString& level : plugin->getGrouping()) group += "/" + level;
            // The temporary strings live until the end of this condition, so the character
            // pointers are valid only during the call.
            if (!matches(group.toStdString().c_str(), plugin->getPluginID().toStdString().c_str(), modifiers, key)) {
                continue;
            }
            const QPointF scenePos = _imp->cursorInScene();
            CreateNodeArgs args(plugin->getPluginID().toStdString(), getGroup());
            // One property holds both coordinates, x at index 0 and y at index 1, placing the node
            // at the pointer in scene coordinates.
            args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, scenePos.x(), 0);
            args.setProperty<double>(kCreateNodeArgsPropNodeInitialPosition, scenePos.y(), 1);
            if (const AppInstancePtr app = getApp()) app->createNode(args);
            accept();
            // Stops at the first plug-in that matches, so one press creates at most one node.
            return;
        }
    }
    passOn();
}

void NodeGraph::keyReleaseEvent(QKeyEvent* e) {
    // Tests only which key went up, not the modifiers or the PyPlug state, so magnification and
    // bend points end even if the graph became locked while Control was down.
    if (e->key() == Qt::Key_Control) {
        _imp->endMagnification();
        if (_imp->bendPointsVisible) _imp->setNodesBendPointsVisible(false);
    }
    // Releases are not accepted here: Control's too goes on to both handlers after its clean-up.
    handleUnCaughtKeyUpEvent(e);
    QGraphicsView::keyReleaseEvent(e);
}

}  // namespace Ombrix
