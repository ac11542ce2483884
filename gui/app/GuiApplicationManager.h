#pragma once

#include <memory>

#include "engine/app/AppManager.h"
#include "gui/GuiFwd.h"
#include "gui/app/services/GuiManagerServices.h"

namespace Ombrix {

class GuiApplicationManagerPrivate;

/// The application manager of the windowed program: the Qt widget application, the splash screen, fonts, icons,
/// shortcuts, clipboards and the documentation server, and one GuiAppInstance a window. `appPTR` designates it in
/// GUI mode. Main thread, unless an operation says otherwise.
class GuiApplicationManager : public AppManager, public GuiManagerServices {
    Q_OBJECT

public:
    GuiApplicationManager();
    ~GuiApplicationManager() override;

    bool isBackground() const override { return false; }

Q_SIGNALS:
    /// The desktop asked to bring the program forward.
    void dockClicked();

protected:
    // The plug-ins' tool buttons and keys, then the stored shortcuts (GuiManagerPlugins.cpp).
    void onPluginLoaded(Plugin* plugin) override;
    void ignorePlugin(Plugin* plugin) override;
    void onAllPluginsLoaded() override;
    std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv) override;
    /// The rest of start-up, then the event loop. True when it ended with status 0.
    bool initGui(const CLArgs& cl) override;
    AppInstancePtr makeNewInstance(int appID) const override;

private:
    std::unique_ptr<GuiApplicationManagerPrivate> _imp;
};

}  // namespace Ombrix
