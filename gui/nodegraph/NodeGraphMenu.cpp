// The graph's context menu, rebuilt at every opening, and the commands that it shares with the keyboard.

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/app/NodeClipBoard.h"
#include "gui/app/toolbuttons/ToolButton.h"
#include "gui/nodegraph/NodeGraphPrivate.h"
#include "gui/nodegraph/NodeGraphTextItem.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/SwitchInputsCommand.h"
#include "gui/shortcuts/ActionWithShortcut.h"
#include "gui/widgets/Menu.h"
#include "gui/window/Gui.h"

namespace Ombrix {

void NodeGraph::showMenu(const QPoint& pos) {
    Menu* menu = _imp->menu;
    menu->clear();
    // The "Edit" submenu of the last opening, with its entries; the tool bar's menus are not the graph's.
    for (QMenu* previous : menu->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete previous;
    const auto addAction = [](QMenu* parent, const char* id, const char* label) {
        auto* action = new ActionWithShortcut("NodeGraph", id, label, parent);
        // The key is shown beside the entry; the graph's own key handler runs the command.
        action->setShortcutContext(Qt::WidgetShortcut);
        parent->addAction(action);
        return action;
    };
    const auto addCheckable = [&](const char* id, const char* label, bool checked) {
        QAction* action = addAction(menu, id, label);
        action->setCheckable(true);
        action->setChecked(checked);
        return action;
    };
    QAction* find = addAction(menu, "findNode", "Find");
    menu->addSeparator();
    auto* edit = new Menu(graphText("Edit"), menu);
    menu->addAction(edit->menuAction());
    connect(addAction(edit, "copy", "Copy Nodes"), &QAction::triggered, this, &NodeGraph::copySelectedNodes);
    connect(addAction(edit, "cut", "Cut Nodes"), &QAction::triggered, this, &NodeGraph::cutSelectedNodes);
    QAction* paste = addAction(edit, "paste", "Paste Nodes");
    // A paste takes what the system clipboard holds, which another running copy of the program may have put there,
    // not this program's own record of its last copy.
    NodeClipBoard onClipboard;
    paste->setEnabled(readSystemNodeClipBoard(onClipboard) && !onClipboard.nodes.empty());
    connect(addAction(edit, "remove", "Remove Nodes"), &QAction::triggered, this, &NodeGraph::deleteSelection);
    connect(addAction(edit, "renameNode", "Rename Node"), &QAction::triggered, this, &NodeGraph::renameNode);
    QAction* duplicate = addAction(edit, "duplicate", "Duplicate Nodes");
    QAction* clone = addAction(edit, "clone", "Clone Nodes");
    connect(addAction(edit, "declone", "De-clone Nodes"), &QAction::triggered, this,
            &NodeGraph::decloneSelectedNodes);
    connect(addAction(edit, "extractNode", "Extract Node"), &QAction::triggered, this, &NodeGraph::extractSelectedNode);
    connect(addAction(edit, "switchInputs", "Switch Inputs 1 and 2"), &QAction::triggered, this,
            &NodeGraph::switchInputs1and2ForSelectedNodes);
    connect(addAction(edit, "disable", "Disable Nodes"), &QAction::triggered, this,
            &NodeGraph::toggleSelectedNodesEnabled);
    connect(addAction(edit, "makeGroup", "Group from Selection"), &QAction::triggered, this,
            &NodeGraph::createGroupFromSelection);
    connect(addAction(edit, "expandGroup", "Expand Group"), &QAction::triggered, this,
            &NodeGraph::expandSelectedGroups);

    connect(addCheckable("cacheSize", "Diplay Cache Memory Consumption", _imp->cacheSizeText->isVisible()),
            &QAction::triggered, this, &NodeGraph::toggleCacheInfo);
    if (!_imp->selection.empty()) {
        connect(addCheckable("togglePreview", "Toggle Preview Images", false), &QAction::triggered, this,
                &NodeGraph::togglePreviewsForSelectedNodes);
    }
    if (_imp->selection.size() == 1) {
        connect(addCheckable("openSettingsPanel", "Open Node Settings Panel", false), &QAction::triggered, this,
                &NodeGraph::showSelectedNodeSettingsPanel);
    }
    const auto settings = appPTR ? appPTR->getCurrentSettings() : nullptr;
    connect(addCheckable("autoHideInputs", "Auto-Hide Optional Inputs",
                         settings && settings->areOptionalInputsAutoHidden()),
            &QAction::triggered, this, qOverload<>(&NodeGraph::toggleAutoHideInputs));
    const NodePtr first = _imp->selection.empty() ? nullptr : _imp->selection.front()->getNode();
    connect(addCheckable("hideInputs", "Hide inputs", first && first->getHideInputsKnobValue()), &QAction::triggered,
            this, &NodeGraph::toggleHideInputs);
    connect(addCheckable("displayExp", "Show Expressions Links", areKnobLinksVisible()), &QAction::triggered, this,
            &NodeGraph::toggleKnobLinksVisible);
    const AppInstancePtr app = getApp();
    const ProjectPtr project = app ? app->getProject() : nullptr;
    QAction* autoPreview =
        addCheckable("toggleAutoPreview", "Toggle Auto Previews", project && project->isAutoPreviewEnabled());
    if (project) connect(project.get(), &Project::autoPreviewChanged, autoPreview, &QAction::setChecked);
    connect(autoPreview, &QAction::triggered, this, &NodeGraph::toggleAutoPreview);
    connect(addCheckable("toggleAutoTurbo", "Toggle Auto Turbo", settings && settings->isAutoTurboEnabled()),
            &QAction::triggered, this, &NodeGraph::toggleAutoTurbo);
    connect(addAction(menu, "preview", "Refresh Preview Images"), &QAction::triggered, this,
            &NodeGraph::forceRefreshAllPreviews);
    connect(addAction(menu, "frameNodes", "Center on All Nodes"), &QAction::triggered, this,
            &NodeGraph::centerOnAllNodes);
    menu->addSeparator();
    // The plug-in groups of the tool bar, as submenus with their icons; their entries create the node themselves.
    if (Gui* gui = getGui()) {
        for (ToolButton* button : gui->getToolButtonsOrdered()) {
            QMenu* buttonMenu = button->getMenu();
            if (!buttonMenu) continue;
            buttonMenu->setIcon(button->getMenuIcon());
            menu->addAction(buttonMenu->menuAction());
        }
    }

    // While the menu waits, a script or a timer may take this graph's group away for good, and the graph and its
    // menu with it: then there is nothing left to act on.
    const QPointer<NodeGraph> alive(this);
    QAction* chosen = menu->exec(pos);
    if (!alive) return;
    const QRectF r = visibleSceneRect();
    const QPointF centre = _imp->root->mapFromScene(QPointF(r.x() + 0.5 * r.width(), r.y() + 0.5 * r.height()));
    if (chosen == find) {
        popFindDialog(QPoint(0, 0));
    } else if (chosen == duplicate) {
        duplicateSelectedNodes(centre);
    } else if (chosen == clone) {
        cloneSelectedNodes(centre);
    } else if (chosen == paste) {
        pasteNodeClipBoards(centre);
    }
}

void NodeGraph::togglePreviewsForSelectedNodes() {
    const NodesGuiList selection = _imp->selection;
    for (const NodeGuiPtr& item : selection) item->togglePreview();
    if (selection.empty()) {
        Dialogs::warningDialog(graphText("Toggle Preview").toStdString(),
                               graphText("You must select a node first").toStdString());
    }
}

void NodeGraph::showSelectedNodeSettingsPanel() {
    if (_imp->selection.size() == 1) showNodePanel(false, false, _imp->selection.front().get());
}

void NodeGraph::switchInputs1and2ForSelectedNodes() {
    // Nodes with a single input, or none, have nothing to switch: no step that would undo nothing.
    const bool switches = std::any_of(_imp->selection.begin(), _imp->selection.end(), [](const NodeGuiPtr& item) {
        const NodePtr node = item->getNode();
        return node && node->getNInputs() > 1;
    });
    if (switches) pushUndoCommand(new SwitchInputsCommand(_imp->selection));
}

}  // namespace Ombrix
