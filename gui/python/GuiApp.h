#pragma once

#include <list>

#include <QString>
#include <QStringList>

#include "engine/scripting/App.h"
#include "engine/scripting/Tuples.h"
#include "gui/GuiFwd.h"

namespace Scripting {

class Effect;
class Group;
class PyModalDialog;
class PyPanel;
class PyTabWidget;
class PyViewer;

/// A script's handle on one project window: the engine's `App` and what needs the window. Holds the instance
/// weakly; once the window is gone every operation does nothing and answers null, an empty text or false. Handles
/// returned (panes, viewers, effects) are new and owned by the caller; dialogs belong to the window. Main thread.
class GuiApp : public App {
public:
    explicit GuiApp(const Ombrix::GuiAppInstancePtr& instance);
    ~GuiApp() override;

    /// The window, or null. For the program's own use.
    Ombrix::Gui* getGui() const;

    /// A new dialog with Ok and Cancel, child of the window; null without one.
    PyModalDialog* createModalDialog();
    /// The pane of that script name, or null.
    PyTabWidget* getTabWidget(const QString& name) const;
    /// The pane the pointer entered last, or null.
    PyTabWidget* getActiveTabWidget() const;
    /// Moves a registered tab to `pane` of this window. False when it already is there, when `pane` is another
    /// window's, or when nothing is found.
    bool moveTab(const QString& scriptName, PyTabWidget* pane);
    /// Lists the panel in the panes' menus and in the project under the function that makes it again. A panel
    /// already listed keeps its first function; a panel of another window, or of none, is not listed.
    void registerPythonPanel(PyPanel* panel, const QString& pythonFunction);
    void unregisterPythonPanel(PyPanel* panel);

    // Modal file dialogs. The interpreter lock is given up while they are shown. Empty when cancelled.
    QString getFilenameDialog(const QStringList& filters, const QString& location = QString()) const;
    QString getSequenceDialog(const QStringList& filters, const QString& location = QString()) const;
    QString getDirectoryDialog(const QString& location = QString()) const;
    QString saveFilenameDialog(const QStringList& filters, const QString& location = QString()) const;
    QString saveSequenceDialog(const QStringList& filters, const QString& location = QString()) const;
    /// Components in 0..1 and alpha 1; all 0 when cancelled.
    ColorTuple getRGBColorDialog() const;

    /// The selection of the group's graph (the last selected graph without a group), in selection order.
    std::list<Effect*> getSelectedNodes(Group* group = nullptr) const;
    /// With `clearPreviousSelection` only this node stays selected. The selection operations leave the nodes of
    /// another window's project alone, and throw std::runtime_error naming a node or group given that is gone.
    void selectNode(Effect* effect, bool clearPreviousSelection);
    /// All nodes must lie in one group; otherwise a message in the script editor, and nothing changes.
    void setSelection(const std::list<Effect*>& effects);
    void selectAllNodes(Group* group = nullptr);
    void deselectNode(Effect* effect);
    void clearSelection(Group* group = nullptr);

    /// The viewer of that dotted script name, or null.
    PyViewer* getViewer(const QString& scriptName) const;
    PyViewer* getActiveViewer() const;
    /// The registered script panel of that script name itself, or null.
    PyPanel* getUserPanel(const QString& scriptName) const;

    /// Renders and returns once done, the interpreter lock given up meanwhile.
    void renderBlocking(Effect* writeNode, int firstFrame, int lastFrame, int frameStep = 1);
    void renderBlocking(const std::list<Effect*>& effects, const std::list<int>& firstFrames,
                        const std::list<int>& lastFrames, const std::list<int>& frameSteps);

private:
    Ombrix::GuiAppInstancePtr lockInstance() const;

    const Ombrix::GuiAppInstanceWPtr _instance;
};

}  // namespace Scripting
