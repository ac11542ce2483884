#include "gui/panes/FloatingWidget.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "engine/project/Project.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/panes/PaneGeometry.h"
#include "gui/panes/Splitter.h"
#include "gui/panes/TabWidget.h"
#include "gui/window/Gui.h"
#include "gui/window/StyleSheet.h"

namespace Ombrix {

namespace {

/// Closes every pane in the tree under `widget`; other widgets are left alone.
void closePanesUnder(QWidget* widget) {
    if (auto* pane = qobject_cast<TabWidget*>(widget)) {
        pane->closePane();
    } else if (auto* splitter = qobject_cast<Splitter*>(widget)) {
        std::list<QWidget*> children;
        splitter->getChildren_mt_safe(children);
        for (QWidget* child : children) closePanesUnder(child);
    }
}

}  // namespace

FloatingWidget::FloatingWidget(Gui* gui, QWidget* parent) : QWidget(parent, Qt::Tool), _gui(gui) {
    setAttribute(Qt::WA_DeleteOnClose);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _scrollArea = new QScrollArea(this);
    _scrollArea->setWidgetResizable(true);
    _layout->addWidget(_scrollArea);
    if (!gui) return;
    setAcceptDrops(true);
    if (const GuiAppInstancePtr app = gui->getApp()) {
        if (const ProjectPtr project = app->getProject()) {
            connect(project.get(), &Project::projectNameChanged, this, &FloatingWidget::onProjectNameChanged);
            setWindowFilePath(project->getProjectPath() + project->getProjectFilename());
            // A window opened on a project with unsaved changes says so, as the main window does.
            setWindowModified(gui->isWindowModified());
        }
    }
}

FloatingWidget::~FloatingWidget() {
    if (_embedded) closePanes();
    // What the window holds goes while the window is still whole: a floating panel's destructor takes its window out
    // of the main window's list, which it could not do on what the base class's destructor leaves.
    delete _embedded.data();
}

void FloatingWidget::setWidget(QWidget* widget) {
    if (_embedded || !widget) return;
    const QSize size = widget->size();
    _embedded = widget;
    {
        const StyleKeepingMove keeping(widget);
        _scrollArea->setWidget(widget);
    }
    widget->setVisible(true);
    widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QSize bounded = size;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) bounded = size.boundedTo(screen->geometry().size());
    resize(bounded);
    show();
}

QSize FloatingWidget::sizeFor(const QSize& content) const {
    const int frame = 2 * _scrollArea->frameWidth();
    return content + QSize(frame, frame);
}

void FloatingWidget::moveNear(const QRect& from) {
    const QScreen* screen = QGuiApplication::screenAt(from.topLeft());
    if (!screen) screen = QGuiApplication::primaryScreen();
    move(screen ? floatingWindowPlace(from, size(), screen->availableGeometry()) : from.topLeft());
}

void FloatingWidget::removeEmbeddedWidget() {
    if (!_embedded) return;
    {
        // The pane may still hold the panel whose tab is leaving it.
        const StyleKeepingMove keeping(_embedded);
        _scrollArea->takeWidget();
    }
    _embedded = nullptr;
    hide();
}

void FloatingWidget::onProjectNameChanged(const QString& filePath, bool modified) {
    setWindowModified(modified);
    setWindowFilePath(filePath);
}

void FloatingWidget::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    setMtSafePosition(pos().x(), pos().y());
}

void FloatingWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setMtSafeWindowSize(width(), height());
}

void FloatingWidget::closeEvent(QCloseEvent* event) {
    Q_EMIT closed();
    closePanes();
    // The panes are closed and their panels handed on: what is left of the tiling goes with the window.
    QWidget* left = _embedded;
    removeEmbeddedWidget();
    if (left && (qobject_cast<TabWidget*>(left) || qobject_cast<Splitter*>(left))) left->deleteLater();
    if (_gui) _gui->unregisterFloatingWindow(this);
    QWidget::closeEvent(event);
}

void FloatingWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (_gui && event->mimeData()->hasUrls()) event->accept();
}

void FloatingWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (_gui && event->mimeData()->hasUrls()) event->accept();
}

void FloatingWidget::dropEvent(QDropEvent* event) {
    if (!_gui || !event->mimeData()->hasUrls()) return;
    event->accept();
    _gui->handleOpenFilesFromUrls(event->mimeData()->urls(), mapToGlobal(event->pos()));
}

void FloatingWidget::closePanes() {
    if (QWidget* embedded = _embedded) closePanesUnder(embedded);
}

FloatingWidget* floatingWindowOf(const QWidget* widget) {
    for (QWidget* parent = widget ? widget->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
        if (auto* window = qobject_cast<FloatingWidget*>(parent)) return window;
    }
    return nullptr;
}

}  // namespace Ombrix
