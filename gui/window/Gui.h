#pragma once

#include <QMainWindow>
#include <memory>

#include "gui/GuiFwd.h"
#include "gui/panes/SerializableWindow.h"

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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<GuiPrivate> _imp;
};

}  // namespace Ombrix
