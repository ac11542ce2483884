#pragma once

#include <QPointer>
#include <QWidget>

#include "gui/GuiFwd.h"
#include "gui/panes/SerializableWindow.h"

class QScrollArea;
class QVBoxLayout;

namespace Ombrix {

/// A window of its own outside the main window. It embeds at most one widget at a time: a pane, a splitter of
/// panes, or a parameter panel. It deletes itself when closed. Main thread.
class FloatingWidget : public QWidget, public SerializableWindow {
    Q_OBJECT

public:
    /// `gui` may be null.
    FloatingWidget(Gui* gui, QWidget* parent);
    ~FloatingWidget() override;

    /// Embeds and shows `widget`, and sizes the window to it within the screen. Ignored when one is embedded.
    void setWidget(QWidget* widget);
    /// How far down and right of the place it leaves a widget floated out of the main window opens, so that it is
    /// seen to have left.
    static constexpr int kOpeningStep = 40;

    /// The window size whose inside shows a widget of size `content` whole, without scroll bars.
    QSize sizeFor(const QSize& content) const;
    /// Moves the window to the top-left of `from` (global coordinates), as far as the screen there holds it whole:
    /// with no window manager to place it, a new window would otherwise open over the main window's menu bar.
    void moveNear(const QRect& from);
    /// Takes the embedded widget out, handing it to the caller, and hides the window.
    void removeEmbeddedWidget();
    /// Null when none.
    QWidget* getEmbeddedWidget() const { return _embedded; }
    Gui* getGui() const { return _gui; }

Q_SIGNALS:
    void closed();

public Q_SLOTS:
    void onProjectNameChanged(const QString& filePath, bool modified);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    /// Files dropped here open as on the main window: a node graph under the drop takes the readers.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void closePanes();

    /// Guarded: a panel may be deleted while it floats, before its window goes.
    QPointer<QWidget> _embedded;
    QScrollArea* _scrollArea = nullptr;
    QVBoxLayout* _layout = nullptr;
    Gui* _gui;
};

/// The nearest floating window that holds `widget`, or null.
FloatingWidget* floatingWindowOf(const QWidget* widget);

}  // namespace Ombrix
