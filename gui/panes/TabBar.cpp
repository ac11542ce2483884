/*
 * Lets the user pull a tab out of a pane's bar and drop it elsewhere. A press records its
 * position, a move beyond the platform's drag distance pictures the tab and starts the pane's
 * drag, later moves mark the drop zone of the pane under the cursor, and the release asks the pane
 * to finish the drop. The bar holds the mouse in between, so the moves and the release come here
 * wherever the cursor goes. Two small windows serve the drag: one carries the picture, the other
 * outlines the landing zone.
 */
#include "gui/panes/TabBar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include "gui/panes/PaneGeometry.h"
#include "gui/panes/PanelWidget.h"
#include "gui/widgets/Repolish.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

// The buttons must equal the left one exactly, so left and right held together do not count. Shift
// and Control are allowed; Alt and Meta are not.
bool isPlainLeftDrag(const QMouseEvent* event) {
    return event->buttons() == Qt::LeftButton && !(event->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

TabBar::TabBar(TabWidget* pane, QWidget* parent) : QTabBar(parent), _pane(pane) {
    setTabsClosable(true);
    setMouseTracking(true);
}

TabBar::~TabBar() {
    // The image is a window without a parent, so nothing else frees it when the bar goes in the
    // middle of a drag.
    delete _dragImage;
}

void TabBar::repolish() {
    // The qualified name picks the free function; a bare `repolish` would find this member and
    // recurse.
    Ombrix::repolish(this);
}

void TabBar::setMouseOverFocus(bool focus) {
    if (focus == _mouseOverFocus) return;
    _mouseOverFocus = focus;
    repolish();
}

void TabBar::setClickFocus(bool focus) {
    if (focus == _clickFocus) return;
    _clickFocus = focus;
    repolish();
}

void TabBar::mousePressEvent(QMouseEvent* event) {
    if (isPlainLeftDrag(event)) _dragPos = event->pos();
    QTabBar::mousePressEvent(event);
}

void TabBar::mouseMoveEvent(QMouseEvent* event) {
    if (!isPlainLeftDrag(event)) return;
    // With a start distance of 10, a move by (6, 3) sums to 9 and is ignored, while (6, 4) starts
    // the drag.
    if ((event->pos() - _dragPos).manhattanLength() < QApplication::startDragDistance()) return;
    Gui* gui = _pane->getGui();
    if (!gui) return;
    if (!gui->isDraggingPanel() && !_dragImage) {
        // The tab that was pressed: a quick hand may already be off it, or over its neighbour, by the first move
        // beyond the distance.
        const int pressed = tabAt(_dragPos);
        const int index = pressed >= 0 ? pressed : tabAt(event->pos());
        if (index >= 0) {
            // The picture comes first, while the tab and its panel can still be found in the pane
            // by this index.
            const QPixmap image = makePixmapForDrag(index);
            if (_pane->tabAt(index)) _pane->startDragTab(index);
            delete _dragImage;
            _dragImage = new DragPixmap(image, event->pos());
            _dragImage->update(event->globalPos());
            _dragImage->show();
            // Paired with releaseMouse() in mouseReleaseEvent.
            grabMouse();
        }
    } else if (gui->isDraggingPanel()) {
        QWidget* under = QApplication::widgetAt(event->globalPos());
        TabWidget* found = nullptr;
        // The drop rectangle is a window of its own, so climbing its parents would not lead to the
        // pane it covers; it names that pane itself.
        for (QWidget* widget = under; widget && !found; widget = widget->parentWidget()) {
            if (auto* pane = qobject_cast<TabWidget*>(widget)) found = pane;
            if (auto* rect = qobject_cast<TransparentDropRect*>(widget)) found = rect->getPane();
        }
        // A pane of another project's window takes no tab of this one, so it shows no drop zone.
        if (found && found->getGui() != gui) found = nullptr;
        if (found) {
            const QPoint local = found->mapFromGlobal(event->globalPos());
            // The zone is taken over the pane's own area, whatever widget of it lies under the cursor.
            const QSize size = found->size();
            const TabWidget::DropRectType zone = dropZoneAt(local.x(), local.y(), size.width(), size.height());
            const std::list<TabWidget*> panes = gui->getPanes_mt_safe();
            for (TabWidget* pane : panes) {
                if (pane == found) {
                    pane->setDrawDropRect(zone, true);
                } else if (pane->isDrawingDropRect() || pane->getDropRectType() != TabWidget::eDropRectNone) {
                    pane->setDrawDropRect(TabWidget::eDropRectNone, false);
                }
            }
        }
    }
    // The image follows the cursor to the release, also once the panel that it shows is gone.
    if (_dragImage) _dragImage->update(event->globalPos());
    QTabBar::mouseMoveEvent(event);
}

void TabBar::mouseReleaseEvent(QMouseEvent* event) {
    Gui* gui = _pane->getGui();
    // The image alone is reason enough to come in here: when the carried panel has gone meanwhile,
    // the mouse must still be released and the image removed.
    if (gui && (gui->isDraggingPanel() || _dragImage)) {
        releaseMouse();
        const bool closedPane = _pane->stopDragTab(event->globalPos());
        if (_dragImage) {
            _dragImage->hide();
            _dragImage->deleteLater();
            _dragImage = nullptr;
        }
        if (closedPane) return;
    }
    QTabBar::mouseReleaseEvent(event);
}

void TabBar::leaveEvent(QEvent* event) {
    // A slot that hides the header can cause another leave event while the signal is still being
    // emitted; the flag keeps that one from emitting again.
    if (!_inLeave) {
        _inLeave = true;
        Q_EMIT mouseLeftTabBar();
        _inLeave = false;
    }
    QTabBar::leaveEvent(event);
}

// Cuts the bar down to the one tab, grabs it, then rebuilds the bar from the saved texts and
// icons. With tabs A, B, C and index 1, the bar shows just B for the grab and ends as A, B, C with
// B current. The index must be valid, since it is used unchecked.
QPixmap TabBar::makePixmapForDrag(int index) {
    struct SavedTab {
        QString text;
        QIcon icon;
    };
    std::vector<SavedTab> saved;
    for (int i = 0; i < count(); ++i) saved.push_back({tabText(i), tabIcon(i)});
    while (count() > 0) removeTab(0);
    addTab(saved[index].icon, saved[index].text);

    QPixmap panelImage;
    if (PanelWidget* panel = _pane->tabAt(index); panel && panel->getWidget()) panelImage = panel->getWidget()->grab();
    const QPixmap tabImage = grab();

    removeTab(0);
    for (const SavedTab& tab : saved) addTab(tab.icon, tab.text);
    setCurrentIndex(index);
    return QPixmap::fromImage(composeDragImage(tabImage.toImage(), panelImage.toImage(), devicePixelRatioF() > 1.));
}

TabWidgetHeader::TabWidgetHeader(QWidget* parent) : QWidget(parent) {}

TabWidgetHeader::~TabWidgetHeader() = default;

void TabWidgetHeader::leaveEvent(QEvent* event) {
    Q_EMIT mouseLeftTabBar();
    QWidget::leaveEvent(event);
}

DragPixmap::DragPixmap(const QPixmap& pixmap, const QPoint& offset)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint),
      _pixmap(pixmap),
      _offset(offset) {
    // Lets QApplication::widgetAt() look through the image, so that a move finds the pane below
    // the cursor and not the image itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setWindowOpacity(0.7);
    resize(_pixmap.size());
}

DragPixmap::~DragPixmap() = default;

void DragPixmap::update(const QPoint& globalPos) {
    // With an offset of (40, 8) and the cursor at (500, 300), the window goes to (460, 292).
    move(globalPos - _offset);
}

void DragPixmap::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, _pixmap);
}

TransparentDropRect::TransparentDropRect(TabWidget* pane, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), _pane(pane) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet("background:transparent;");
    setEnabled(false);
    setFocusPolicy(Qt::NoFocus);
    setObjectName("__tab_widget_transparent_window__");
}

TransparentDropRect::~TransparentDropRect() = default;

void TransparentDropRect::setDropType(TabWidget::DropRectType type) {
    if (type == _type) return;
    _type = type;
    shapeToOutline();
}

void TransparentDropRect::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    shapeToOutline();
}

void TransparentDropRect::shapeToOutline() {
    const QRect outline = dropRectOutline(_type, width(), height());
    if (outline.isNull()) {
        clearMask();
        return;
    }
    // The pen, 2 pixels wide, covers a pixel on each side of the outline's edges.
    const QRegion ring = QRegion(outline.adjusted(-1, -1, 1, 1)).subtracted(QRegion(outline.adjusted(2, 2, -2, -2)));
    // For an outline at (10, 10) of 100 by 50, the outer region starts at 9 and the inner one at
    // 12, which leaves a frame 3 pixels wide around the dashes.
    setMask(ring);
}

bool TransparentDropRect::event(QEvent* event) {
    // The input passes through to what lies under the rectangle.
    if (isUserInputEvent(event->type())) {
        event->ignore();
        return false;
    }
    return QWidget::event(event);
}

void TransparentDropRect::paintEvent(QPaintEvent* event) {
    const QRect outline = dropRectOutline(_type, width(), height());
    if (!outline.isNull()) {
        QPainter painter(this);
        QPen pen(QColor(243, 149, 0, 255));
        pen.setWidth(2);
        // Dash lengths count in pen widths: 3 at a width of 2 makes 6 pixels.
        pen.setDashPattern({3, 3});
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(outline);
    }
    QWidget::paintEvent(event);
}

}  // namespace Ombrix
