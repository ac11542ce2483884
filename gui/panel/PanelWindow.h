#pragma once

#include <QWidget>

class QVBoxLayout;

namespace Ombrix {

/// The window of a floating parameter panel. Closing it (its close button, the window manager) asks the panel to
/// close, which docks it back. Main thread.
class PanelWindow : public QWidget {
    Q_OBJECT

public:
    explicit PanelWindow(QWidget* parent);
    void setWidget(QWidget* widget);
    /// Takes the panel out without deleting it.
    void removeEmbeddedWidget();
    QWidget* getEmbeddedWidget() const { return _widget; }

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QVBoxLayout* _layout;
    QWidget* _widget = nullptr;
};

}  // namespace Ombrix
