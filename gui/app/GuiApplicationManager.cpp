#include "gui/app/GuiApplicationManager.h"

#include <QApplication>
#include <QFont>

#include "engine/app/cli/CLArgs.h"

#include "gui/app/GuiAppInstance.h"
#include "gui/resources/Icons.h"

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
    initGuiResources();
    populateShortcuts();
    return app;
}

bool GuiApplicationManager::initGui(const CLArgs& cl) {
    registerApplicationFonts();
    QApplication::setFont(QFont(applicationFontFamily(), 11));
    startDocumentationServer();
    if (!loadInternalAfterInitGui(cl)) return false;
    return exec() == 0;
}

AppInstancePtr GuiApplicationManager::makeNewInstance(int appID) const {
    return std::make_shared<GuiAppInstance>(appID);
}

}  // namespace Ombrix
