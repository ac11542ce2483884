#pragma once

#include "gui/panel/DockablePanel.h"

namespace Ombrix {

/// The parameter panel of a node: its effect's parameters under a header with the node's name, colour and overlay
/// colour. Main thread.
class NodeSettingsPanel : public DockablePanel {
    Q_OBJECT
    Q_PROPERTY(bool _selected READ isSelected WRITE setSelected)

public:
    NodeSettingsPanel(Gui* gui, const NodeGuiPtr& nodeGui, const NodePtr& node, QVBoxLayout* container,
                      QWidget* parent = nullptr);
    ~NodeSettingsPanel() override;

    NodeGuiPtr getNodeGui() const { return _nodeGui.lock(); }
    /// The node's colour, opaque.
    QColor getCurrentColor() const override;
    /// The panel of a tracker node's tracks; null for other nodes.
    QWidget* initializeTrackerPanel() override;
    /// The tree of a roto or roto-paint node's layers, shapes and strokes; null for other nodes.
    QWidget* initializeRotoPanel() override;

    /// Follows the node's selection in the graph, for the style sheet's "_selected" rules.
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    /// The header's "Settings and presets." button.
    QWidget* getSettingsButton() const { return _settingsButton; }

public Q_SLOTS:
    void onSettingsButtonClicked();
    void onImportPresetsActionTriggered();
    void onExportPresetsActionTriggered();

protected:
    NodePtr getPanelNode() const override { return _node.lock(); }
    /// The curve editor lists the new parameter widgets in place of the old ones.
    void onKnobsRecreated() override;

private:
    NodeGuiWPtr _nodeGui;
    NodeWPtr _node;
    bool _selected = false;
    QWidget* _settingsButton = nullptr;
};

}  // namespace Ombrix
