#include "gui/window/Gui.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QTextEdit>
#include <QUndoGroup>
#include <QVBoxLayout>

#include "gui/app/GuiAppInstance.h"
#include "gui/panel/DockablePanel.h"
#include "gui/panes/PanelWidget.h"
#include "gui/panes/TabWidget.h"

namespace Ombrix {

class GuiPrivate {
public:
    GuiAppInstanceWPtr app;
    TabWidget* viewerPane = nullptr;
    std::map<std::string, PanelWidget*> registeredTabs;
    PanelWidget* currentPanelFocus = nullptr;
    bool lastKeyPressVisitedClickFocus = false;
    bool lastKeyUpVisitedClickFocus = false;
    QUndoGroup* undoGroup = nullptr;
    std::list<DockablePanel*> visiblePanels;
};

Gui::Gui(const GuiAppInstancePtr& app, QWidget* parent) : QMainWindow(parent), _imp(std::make_unique<GuiPrivate>()) {
    _imp->app = app;
    _imp->undoGroup = new QUndoGroup(this);
}

Gui::~Gui() = default;

void Gui::createGui() {
    _imp->viewerPane = new TabWidget(this, this);
    setCentralWidget(_imp->viewerPane);
    resize(1024, 768);
}

GuiAppInstancePtr Gui::getApp() const {
    return _imp->app.lock();
}

const std::map<std::string, PanelWidget*>& Gui::getRegisteredTabs() const {
    return _imp->registeredTabs;
}

void Gui::registerTab(PanelWidget* panel, ScriptObject* object) {
    if (!panel) return;
    const std::string name = (object ? object->getScriptName() : panel->getScriptName()).toStdString();
    _imp->registeredTabs[name] = panel;
}

void Gui::unregisterTab(PanelWidget* panel) {
    if (!panel) return;
    panel->removeClickFocus();
    for (auto it = _imp->registeredTabs.begin(); it != _imp->registeredTabs.end(); ++it) {
        if (it->second == panel) {
            _imp->registeredTabs.erase(it);
            break;
        }
    }
}

PanelWidget* Gui::getCurrentPanelFocus() const {
    return _imp->currentPanelFocus;
}

void Gui::setCurrentPanelFocus(PanelWidget* panel) {
    _imp->currentPanelFocus = panel;
}

bool Gui::isFocusStealingPossible() const {
    QWidget* focus = QApplication::focusWidget();
    return !(qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus));
}

void Gui::setLastKeyPressVisitedClickFocus(bool visited) {
    _imp->lastKeyPressVisitedClickFocus = visited;
}

void Gui::setLastKeyUpVisitedClickFocus(bool visited) {
    _imp->lastKeyUpVisitedClickFocus = visited;
}

bool Gui::getLastKeyPressVisitedClickFocus() const {
    return _imp->lastKeyPressVisitedClickFocus;
}

bool Gui::getLastKeyUpVisitedClickFocus() const {
    return _imp->lastKeyUpVisitedClickFocus;
}

void Gui::addVisibleDockablePanel(DockablePanel* panel) {
    if (!panel) return;
    _imp->visiblePanels.remove(panel);
    _imp->visiblePanels.push_front(panel);
    if (QVBoxLayout* bin = panel->getContainer()) {
        bin->removeWidget(panel);
        bin->insertWidget(0, panel);
    }
    panel->show();
}

void Gui::removeVisibleDockablePanel(DockablePanel* panel) {
    _imp->visiblePanels.remove(panel);
}

std::list<DockablePanel*> Gui::getVisiblePanels() const {
    return _imp->visiblePanels;
}

QUndoGroup* Gui::getUndoGroup() const {
    return _imp->undoGroup;
}

void Gui::closeEvent(QCloseEvent* event) {
    event->accept();
    if (const GuiAppInstancePtr app = getApp()) app->quit();
}

}  // namespace Ombrix
