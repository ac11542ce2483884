#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <list>
#include <memory>

#include "engine/app/plugins/PluginGroupNode.h"
#include "gui/GuiFwd.h"

class QAction;
class QMenu;

namespace Ombrix {

/// One entry of the plug-in tool box and of the node-creation menus: a group, which owns a sub-menu of entries, or
/// a plug-in, whose action creates a node of that plug-in in the graph selected last. It owns none of its menu,
/// action, children or group node: the main window does. Main thread.
class ToolButton : public QObject {
    Q_OBJECT

public:
    ToolButton(const GuiAppInstancePtr& app, const PluginGroupNodePtr& pluginToolButton, const QString& pluginID,
               int major, int minor, const QString& label, QIcon toolButtonIcon, QIcon menuIcon);
    ~ToolButton() override;

    const QString& getID() const;
    const QString& getLabel() const;
    const QIcon& getToolButtonIcon() const;
    const QIcon& getMenuIcon() const;
    QMenu* getMenu() const;
    QAction* getAction() const;
    const std::list<ToolButton*>& getChildren() const;
    bool hasChildren() const;
    /// Null once the group node is gone.
    PluginGroupNodePtr getPluginToolButton() const;

    void setMenu(QMenu* menu);
    void setAction(QAction* action);

    /// Appends the child and its action to this entry's menu, once. The menu and the child's action must be set.
    void tryAddChild(ToolButton* child);
    /// Orders the menu's actions, and the children with them, by their texts (capitals first).
    void sortChildren();

public Q_SLOTS:
    void onTriggered();

private:
    struct Private;
    std::unique_ptr<Private> _imp;
};

}  // namespace Ombrix
