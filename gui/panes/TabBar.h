#pragma once

#include <QPixmap>
#include <QPoint>
#include <QTabBar>
#include <QWidget>

#include "gui/panes/TabWidget.h"

namespace Ombrix {

class DragPixmap;

/// The tab bar of a pane. Dragging a tab out of it carries the tab to another pane, a split of one, or a new
/// floating window. Its `mouseOverFocus` and `clickFocus` properties drive the style sheet. Main thread.
class TabBar : public QTabBar {
    Q_OBJECT
    Q_PROPERTY(bool mouseOverFocus READ hasMouseOverFocus WRITE setMouseOverFocus)
    Q_PROPERTY(bool clickFocus READ hasClickFocus WRITE setClickFocus)

public:
    TabBar(TabWidget* pane, QWidget* parent = nullptr);
    ~TabBar() override;

    bool hasMouseOverFocus() const { return _mouseOverFocus; }
    /// A change re-polishes the style; the same value does nothing.
    void setMouseOverFocus(bool focus);
    bool hasClickFocus() const { return _clickFocus; }
    /// Whether a tab dragged out of this bar is on its way: the bar holds the mouse until it is dropped.
    bool isCarryingTab() const { return _dragImage != nullptr; }
    void setClickFocus(bool focus);
    /// The tab's header over its panel, the image that follows the cursor in a drag.
    QPixmap makePixmapForDrag(int index);

Q_SIGNALS:
    void mouseLeftTabBar();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void repolish();

    QPoint _dragPos;
    DragPixmap* _dragImage = nullptr;
    TabWidget* _pane;
    bool _inLeave = false;
    bool _mouseOverFocus = false;
    bool _clickFocus = false;
};

/// The header row of a pane.
class TabWidgetHeader : public QWidget {
    Q_OBJECT

public:
    explicit TabWidgetHeader(QWidget* parent);
    ~TabWidgetHeader() override;

Q_SIGNALS:
    void mouseLeftTabBar();

protected:
    void leaveEvent(QEvent* event) override;
};

/// A translucent window that shows an image under the cursor.
class DragPixmap : public QWidget {
    Q_OBJECT

public:
    DragPixmap(const QPixmap& pixmap, const QPoint& offset);
    ~DragPixmap() override;

    /// Moves the window so that the offset point of the image is under `globalPos`.
    void update(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap _pixmap;
    QPoint _offset;
};

/// The dashed outline over a pane that shows where a dragged tab would land. It takes no input.
class TransparentDropRect : public QWidget {
    Q_OBJECT

public:
    TransparentDropRect(TabWidget* pane, QWidget* parent);
    ~TransparentDropRect() override;

    TabWidget::DropRectType getDropType() const { return _type; }
    void setDropType(TabWidget::DropRectType type);
    TabWidget* getPane() const { return _pane; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The window is shaped to its outline: without a compositing window manager its transparent inside would show
    /// black over the pane.
    void shapeToOutline();

    TabWidget::DropRectType _type = TabWidget::eDropRectNone;
    TabWidget* _pane;
};

}  // namespace Ombrix
