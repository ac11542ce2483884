/*
 * Holds the data of one tool-box entry and turns a click on its action into a new node. An entry
 * is built without menu and action: these are set afterwards, and only then can children be added
 * to its menu and sorted. The list of children and the menu's actions describe the same entries,
 * so tryAddChild and sortChildren change both together.
 */
#include "gui/app/toolbuttons/ToolButton.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

#include "engine/app/CreateNodeArgs.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/window/Gui.h"

namespace Ombrix {

struct ToolButton::Private {
    // Weak, so that a button does not keep the application instance alive; onTriggered checks that
    // it still exists.
    GuiAppInstanceWPtr app;
    QString id;
    int major = 0;
    int minor = 0;
    QString label;
    QIcon toolButtonIcon;
    QIcon menuIcon;
    QMenu* menu = nullptr;
    // Plain pointers without ownership: a child must outlive its use here.
    std::list<ToolButton*> children;
    QAction* action = nullptr;
    std::weak_ptr<PluginGroupNode> pluginToolButton;
};

ToolButton::ToolButton(const GuiAppInstancePtr& app, const PluginGroupNodePtr& pluginToolButton,
                       const QString& pluginID, int major, int minor, const QString& label, QIcon toolButtonIcon,
                       QIcon menuIcon)
    : QObject(nullptr), _imp(std::make_unique<Private>()) {
    _imp->app = app;
    _imp->id = pluginID;
    _imp->major = major;
    _imp->minor = minor;
    _imp->label = label;
    _imp->toolButtonIcon = std::move(toolButtonIcon);
    _imp->menuIcon = std::move(menuIcon);
    _imp->pluginToolButton = pluginToolButton;
}

// Defined here, where Private is a complete type, as the unique_ptr needs in order to delete it.
ToolButton::~ToolButton() = default;

const QString& ToolButton::getID() const { return _imp->id; }
const QString& ToolButton::getLabel() const { return _imp->label; }
const QIcon& ToolButton::getToolButtonIcon() const { return _imp->toolButtonIcon; }
const QIcon& ToolButton::getMenuIcon() const { return _imp->menuIcon; }
QMenu* ToolButton::getMenu() const { return _imp->menu; }
QAction* ToolButton::getAction() const { return _imp->action; }
const std::list<ToolButton*>& ToolButton::getChildren() const { return _imp->children; }
bool ToolButton::hasChildren() const { return !_imp->children.empty(); }
PluginGroupNodePtr ToolButton::getPluginToolButton() const { return _imp->pluginToolButton.lock(); }

void ToolButton::setMenu(QMenu* menu) { _imp->menu = menu; }
void ToolButton::setAction(QAction* action) { _imp->action = action; }

void ToolButton::tryAddChild(ToolButton* child) {
    // A null child and one already in the list are ignored, so adding twice is harmless.
    if (!child || std::find(_imp->children.begin(), _imp->children.end(), child) != _imp->children.end()) return;
    _imp->children.push_back(child);
    // The action is added at this moment or not at all: a menu or action set later does not make
    // up for it.
    if (_imp->menu && child->getAction()) _imp->menu->addAction(child->getAction());
}

// The menu's actions are sorted first, then the children are put in the same order by matching
// each one's action. Without children or a menu nothing changes.
void ToolButton::sortChildren() {
    if (_imp->children.empty() || !_imp->menu) return;
    QList<QAction*> actions = _imp->menu->actions();
    // Texts are compared by character code, so "Zoom" comes before "blur". The sort is not stable:
    // actions with equal texts may change places.
    std::sort(actions.begin(), actions.end(), [](QAction* a, QAction* b) { return a->text() < b->text(); });
    // Taking the actions out leaves them alive: the main window, or a group's own menu, owns them.
    for (QAction* action : _imp->menu->actions()) _imp->menu->removeAction(action);
    std::list<ToolButton*> sorted;
    // The new list is built from the menu, so a child keeps its place only if its action is in
    // that menu. An action that belongs to no child is still put back.
    for (QAction* action : actions) {
        const auto child = std::find_if(_imp->children.begin(), _imp->children.end(),
                                        [action](ToolButton* c) { return c->getAction() == action; });
        if (child != _imp->children.end()) sorted.push_back(*child);
        _imp->menu->addAction(action);
    }
    _imp->children = std::move(sorted);
}

void ToolButton::onTriggered() {
    const GuiAppInstancePtr app = _imp->app.lock();
    // A click after the instance is gone does nothing.
    if (!app) return;
    Gui* gui = app->getGui();
    // Without a main window the group is null, and the request is still sent.
    const NodeCollectionPtr group = gui ? gui->getLastSelectedNodeCollection() : NodeCollectionPtr();
    CreateNodeArgs args(_imp->id.toStdString(), group);
    // The version is one property with two values: the major at index 0 and the minor at index 1.
    // Setting both asks for the very version this entry stands for.
    args.setProperty<int>(kCreateNodeArgsPropPluginVersion, _imp->major, 0);
    args.setProperty<int>(kCreateNodeArgsPropPluginVersion, _imp->minor, 1);
    app->createNode(args);
}

}  // namespace Ombrix
