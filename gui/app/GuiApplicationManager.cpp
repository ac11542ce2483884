#include "gui/app/GuiApplicationManager.h"

#include <QApplication>

#include "engine/app/cli/CLArgs.h"

#include "gui/app/GuiAppInstance.h"

namespace Ombrix {

class GuiApplicationManagerPrivate {
public:
    CLArgs startupArgs;
};

GuiApplicationManager::GuiApplicationManager() : _imp(std::make_unique<GuiApplicationManagerPrivate>()) {}

GuiApplicationManager::~GuiApplicationManager() = default;

std::unique_ptr<QCoreApplication> GuiApplicationManager::initializeQApp(int& argc, char** argv) {
    auto app = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    return app;
}

bool GuiApplicationManager::initGui(const CLArgs& cl) {
    if (!loadInternalAfterInitGui(cl)) return false;
    return exec() == 0;
}

AppInstancePtr GuiApplicationManager::makeNewInstance(int appID) const {
    return std::make_shared<GuiAppInstance>(appID);
}

}  // namespace Ombrix
