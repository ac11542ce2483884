#pragma once

#include <QApplication>
#include <QCursor>
#include <QString>
#include <list>
#include <memory>
#include <string>

#include "engine/app/AppManager.h"
#include "gui/GuiFwd.h"
#include "gui/app/NodeClipBoard.h"
#include "gui/app/services/GuiManagerServices.h"
#include "gui/knobs/KnobGui.h"

namespace Ombrix {

class GuiApplicationManager;
class GuiApplicationManagerPrivate;

/// A Python function that the user put into the menus, with its key.
struct UserPythonCommand {
    /// Menu path, elements separated by "/".
    QString grouping;
    std::string pythonFunction;
    Qt::Key key = Qt::Key(0);
    Qt::KeyboardModifiers modifiers;
};

/// The Qt application of the windowed program. It hands the files that the desktop asks to open to the manager,
/// and gives the window under a modal dialog the keyboard back when the dialog closes and no other window took it
/// (without a window manager the focus would otherwise go nowhere until the next click).
class Application : public QApplication {
public:
    Application(GuiApplicationManager* manager, int& argc, char** argv);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GuiApplicationManager* _manager;
};

/// The application manager of the windowed program: the Qt widget application, the splash screen, fonts, cursors,
/// clipboards, user commands and the documentation server, and one GuiAppInstance a window. `appPTR` designates it
/// in GUI mode. Main thread, unless an operation says otherwise.
class GuiApplicationManager : public AppManager, public GuiManagerServices {
    Q_OBJECT

public:
    GuiApplicationManager();
    ~GuiApplicationManager() override;

    bool isBackground() const override { return false; }

    // Start-up.
    /// Shows the text on the splash screen until the first window has loaded; does nothing afterwards.
    void setLoadingStatus(const QString& status) override;
    /// Closes and deletes the splash screen. Any thread: from another, the main thread does it next.
    void hideSplashScreen() override;
    bool isSplashcreenVisible() const;
    QString getAppFont() const override;
    int getAppFontSize() const override;

    // Files that the desktop or the command line asks to open.
    /// Keeps `path` as the one pending request (an empty path clears it) and hands it on at once once loaded.
    void setFileToOpen(const QString& path);
    /// Hands the pending request to the top-level window, or to the first live one; it stays pending without.
    void handleOpenFileRequest();
    /// Opens an image as a Read node connected to a viewer, in the top-level window when its project is worthless,
    /// else in a new window. False, with nothing created and an error naming the file, when no reader was made.
    bool handleImageFileOpenRequest(const std::string& filename);
    /// Every window rebuilds its recent-file menu.
    void updateAllRecentFileMenus();

    /// Closes every window; `warnUserForSave` lets the user keep one open. Instances without a window just quit.
    void exitApp(bool warnUserForSave) override;

    // Clipboards.
    void setKnobClipBoard(KnobClipBoardType type, const KnobIPtr& knob, int dimension);
    void getKnobClipBoard(KnobClipBoardType* type, KnobIPtr* knob, int* dimension) const;
    bool isNodeClipBoardEmpty() const;
    NodeClipBoard& getNodeClipBoard();

    // User Python commands: the windows built after a command was added list it in their menus.
    void addCommand(const QString& grouping, const std::string& pythonFunction, Qt::Key key,
                    Qt::KeyboardModifiers modifiers) override;
    const std::list<UserPythonCommand>& getUserPythonCommands() const;

    /// Queues a preview of the item's node on the process's preview thread. Main thread.
    void appendTaskToPreviewThread(const NodeGuiPtr& node, double time);

    /// The widget of a parameter, from the parameter-widget factory.
    KnobGuiPtr createGuiForKnob(const KnobIPtr& knob, KnobGuiContainerI* container) const;

    // Cursors, built at start-up.
    const QCursor& getColorPickerCursor() const;
    const QCursor& getLinkToCursor() const;
    const QCursor& getLinkToMultCursor() const;

    /// Dots per inch, truncated. The ratios are DPI / 72.
    void setCurrentLogicalDPI(double dpiX, double dpiY) override;
    double getLogicalDPIXRATIO() const override;
    double getLogicalDPIYRATIO() const override;

    // Applied to every window.
    void setUndoRedoStackLimit(int limit) override;
    /// Restyles the windows from the interface colours and the style sheet file, at the next turn of the event loop.
    void reloadStylesheets() override;
    /// While a hold is on, reloadStylesheets() restyles nothing; when the last hold ends, the windows are restyled
    /// at once if a change came meanwhile. A colour dialog holds it while the colour follows the pointer.
    void holdStylesheetReloads();
    void releaseStylesheetReloads();
    void reloadScriptEditorFonts() override;
    /// The GUI's own types that cross queued connections.
    void registerGuiMetaTypes() const override;
    void clearLastRenderedTextures() override;
    void updateAboutWindowLibrariesVersion() override;
    void showErrorLog() override;
    /// Writes the region of a float image to a PNG file for inspection (the main window's image dump).
    void debugImage(const Image* image, const RectI& roi, const QString& filename) const override;

private Q_SLOTS:
    void onFontconfigCacheUpdateFinished();
    void onFontconfigTimerTriggered();

protected:
    // The plug-ins' tool buttons and keys, then the stored shortcuts (GuiManagerPlugins.cpp).
    void onPluginLoaded(Plugin* plugin) override;
    void ignorePlugin(Plugin* plugin) override;
    void onAllPluginsLoaded() override;
    std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv) override;
    /// The engine's interpreter, then the OmbrixGui module in it.
    void initPython() override;
    void initBuiltinPythonModules() override;
    /// Fonts, splash screen and cursors, then the event loop, from which the rest of start-up runs. True when the
    /// loop ended with status 0.
    bool initGui(const CLArgs& cl) override;
    AppInstancePtr makeNewInstance(int appID) const override;
    void onLoadCompleted() override;

private:
    void applyChangedStylesheet();
    /// Takes their key from the start-up scripts' commands whose key another action holds, now that the stored
    /// shortcuts have replaced the defaults.
    void settleStartUpCommandKeys();

    std::unique_ptr<GuiApplicationManagerPrivate> _imp;
};

/// The manager of the windowed program; null in a background run.
GuiApplicationManager* guiApp();

}  // namespace Ombrix
