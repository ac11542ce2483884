/*
 * Holds at most one widget at a time, letting go of the previous one before taking the next, and
 * turns a close request into a signal while staying open itself.
 */
#include "gui/panel/PanelWindow.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace Ombrix {

PanelWindow::PanelWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void PanelWindow::setWidget(QWidget* widget) {
    removeEmbeddedWidget();
    _widget = widget;
    if (!widget) return;
    widget->setParent(this);
    _layout->addWidget(widget);
    widget->show();
    show();
}

void PanelWindow::removeEmbeddedWidget() {
    if (!_widget) return;
    _layout->removeWidget(_widget);
    // Without a parent the widget is hidden and outlives this window; whoever takes it out must
    // give it an owner.
    _widget->setParent(nullptr);
    _widget = nullptr;
}

void PanelWindow::closeEvent(QCloseEvent* e) {
    // The panel decides: it docks itself back, closed.
    e->ignore();
    Q_EMIT closed();
}

}  // namespace Ombrix
