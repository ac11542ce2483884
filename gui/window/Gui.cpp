#include "gui/window/Gui.h"

#include <QCloseEvent>

#include "gui/app/GuiAppInstance.h"
#include "gui/panes/TabWidget.h"

namespace Ombrix {

class GuiPrivate {
public:
    GuiAppInstanceWPtr app;
    TabWidget* viewerPane = nullptr;
};

Gui::Gui(const GuiAppInstancePtr& app, QWidget* parent) : QMainWindow(parent), _imp(std::make_unique<GuiPrivate>()) {
    _imp->app = app;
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

void Gui::closeEvent(QCloseEvent* event) {
    event->accept();
    if (const GuiAppInstancePtr app = getApp()) app->quit();
}

}  // namespace Ombrix
