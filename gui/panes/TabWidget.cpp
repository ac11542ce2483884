#include "gui/panes/TabWidget.h"

#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include "gui/panes/PanelWidget.h"
#include "gui/window/Gui.h"

namespace Ombrix {

TabWidget::TabWidget(Gui* gui, QWidget* parent) : QFrame(parent), _gui(gui) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _tabBar = new QTabBar(this);
    _stack = new QStackedWidget(this);
    layout->addWidget(_tabBar);
    layout->addWidget(_stack, 1);
    connect(_tabBar, &QTabBar::currentChanged, this, &TabWidget::makeCurrentTab);
}

TabWidget::~TabWidget() = default;

void TabWidget::appendTab(PanelWidget* panel, ScriptObject* object) {
    if (!panel) return;
    _tabs.push_back(panel);
    _stack->addWidget(panel->getWidget());
    _tabBar->addTab(object ? object->getLabel() : panel->getLabel());
}

int TabWidget::count() const {
    return static_cast<int>(_tabs.size());
}

PanelWidget* TabWidget::tabAt(int index) const {
    return index >= 0 && index < count() ? _tabs[index] : nullptr;
}

PanelWidget* TabWidget::currentWidget() const {
    return tabAt(_tabBar->currentIndex());
}

void TabWidget::makeCurrentTab(int index) {
    if (!tabAt(index)) return;
    _tabBar->setCurrentIndex(index);
    _stack->setCurrentWidget(_tabs[index]->getWidget());
}

void TabWidget::setWidgetClickFocus(PanelWidget* panel, bool hasFocus) {
    if (panel != currentWidget()) return;
    _clickFocus = hasFocus;
    _tabBar->setProperty("clickFocus", hasFocus);
}

void TabWidget::setWidgetMouseOverFocus(PanelWidget* panel, bool hasFocus) {
    if (panel != currentWidget()) return;
    _mouseOverFocus = hasFocus;
    _tabBar->setProperty("mouseOverFocus", hasFocus);
}

bool TabWidget::isFloatingWindowChild() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<Gui*>(w)) return false;
    }
    return true;
}

}  // namespace Ombrix
