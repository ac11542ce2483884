#pragma once

#include <QMainWindow>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "gui/GuiFwd.h"
#include "gui/panes/SerializableWindow.h"

class QUndoGroup;

namespace Ombrix {

class GuiPrivate;

/// The main window of one project: its menus, panes, panels and the dialogs that any thread may ask for.
/// Main thread, unless an operation says otherwise.
class Gui : public QMainWindow, public SerializableWindow {
    Q_OBJECT

public:
    explicit Gui(const GuiAppInstancePtr& app, QWidget* parent = nullptr);
    ~Gui() override;

    /// Builds the widgets of the window.
    void createGui();
    GuiAppInstancePtr getApp() const;

    /// The panels registered as tabs, by script name.
    const std::map<std::string, PanelWidget*>& getRegisteredTabs() const;
    void registerTab(PanelWidget* panel, ScriptObject* object);
    void unregisterTab(PanelWidget* panel);
    /// The panel that receives the keyboard shortcuts; null for none.
    PanelWidget* getCurrentPanelFocus() const;
    void setCurrentPanelFocus(PanelWidget* panel);
    /// False while the user types in a line edit (spin boxes included) or a text edit.
    bool isFocusStealingPossible() const;
    void setLastKeyPressVisitedClickFocus(bool visited);
    void setLastKeyUpVisitedClickFocus(bool visited);
    bool getLastKeyPressVisitedClickFocus() const;
    bool getLastKeyUpVisitedClickFocus() const;
    /// Parameter panels shown in the properties bin, the most recently shown first. Adding one puts it at the top
    /// of its bin.
    void addVisibleDockablePanel(DockablePanel* panel);
    void removeVisibleDockablePanel(DockablePanel* panel);
    std::list<DockablePanel*> getVisiblePanels() const;
    /// Holds the undo stack of every panel; the Edit menu acts on its active one.
    QUndoGroup* getUndoGroup() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<GuiPrivate> _imp;
};

}  // namespace Ombrix
