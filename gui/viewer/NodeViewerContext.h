#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/ViewIdx.h"
#include "gui/GuiFwd.h"
#include "gui/panel/KnobGuiContainerI.h"

class QAction;
class QToolBar;

namespace Ombrix {

class NodeViewerContextPrivate;

/// The viewer GUI of one node in one viewer pane: a row of the node's viewer-UI parameters, shown above the image,
/// and a vertical tool bar of its roles and tools, shown at the image's left. The current role and tool follow the
/// node's role groups and tool buttons both ways; a tool picked here is picked in every other pane that shows the
/// node, and sets the node's parameters once. The parameter widgets' undo commands go to the node's settings panel.
/// The pane shows and hides the two widgets. Main thread.
class NodeViewerContext : public QObject,
                          public KnobGuiContainerI,
                          public std::enable_shared_from_this<NodeViewerContext> {
    Q_OBJECT

public:
    NodeViewerContext(const NodeGuiPtr& node, ViewerTab* viewer);
    ~NodeViewerContext() override;

    /// Builds the row and the tool bar; once, right after construction, while the node item lives.
    void createGui();
    /// Null when the node has no tool-bar page with roles.
    QToolBar* getToolBar() const;
    /// The row; null when the effect has no viewer-UI parameters.
    QWidget* getContainerWidget() const { return containerWidget; }
    const QString& getCurrentRole() const;
    const QString& getCurrentTool() const;
    /// Makes that tool current as if its action had been picked; `notifyOtherViewers` tells the other panes and sets
    /// the node's parameters. An unknown tool changes nothing.
    void setCurrentTool(const QString& toolID, bool notifyOtherViewers);
    /// A role's keyboard shortcut: selects the role, or steps to its next tool.
    void onToolButtonShortcutPressed(const QString& roleID);
    /// The pane is closing: no pane or viewer is called from now on.
    void notifyGuiClosing();

    // KnobGuiContainerI
    Gui* getGui() const override;
    const QUndoCommand* getLastUndoCommand() const override;
    /// On the node's settings panel; without one the command runs without being recorded.
    void pushUndoCommand(QUndoCommand* command) override;
    KnobGuiPtr getKnobGui(const KnobIPtr& knob) const override;
    int getItemsSpacingOnSameLine() const override { return 0; }
    bool isViewerUIContainer() const override { return true; }

public Q_SLOTS:
    void onNodeColorChanged(const QColor& color);
    void updateSelectionFromViewerSelectionRectangle(bool onRelease);
    void onViewerSelectionCleared();
    void onToolActionTriggered();
    void onToolActionTriggered(QAction* action);
    void onToolGroupValueChanged(ViewSpec view, int dimension, int reason);
    void onToolActionValueChanged(ViewSpec view, int dimension, int reason);
    void onNodeSettingsPanelClosed(bool closed);

private:
    std::unique_ptr<NodeViewerContextPrivate> _imp;
};

}  // namespace Ombrix
