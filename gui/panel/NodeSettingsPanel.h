#pragma once

#include <memory>

#include "gui/panel/DockablePanel.h"

namespace Ombrix {

class MultiInstancePanel;

/// The parameter panel of a node: its effect's parameters under a header with the node's name, colour and overlay
/// colour. Main thread.
class NodeSettingsPanel : public DockablePanel {
    Q_OBJECT
    Q_PROPERTY(bool _selected READ isSelected WRITE setSelected)

public:
    /// With `multiInstance`, the panel shows that panel's parameters and table in place of the node's parameters.
    NodeSettingsPanel(Gui* gui, const NodeGuiPtr& nodeGui, const NodePtr& node, QVBoxLayout* container,
                      QWidget* parent = nullptr, const std::shared_ptr<MultiInstancePanel>& multiInstance = nullptr);
    ~NodeSettingsPanel() override;

    NodeGuiPtr getNodeGui() const { return _nodeGui.lock(); }
    /// The node's item, whose history the panel shares.
    std::shared_ptr<void> getUndoStackOwner() const override { return getNodeGui(); }
    /// The node's colour, opaque.
    QColor getCurrentColor() const override;
    /// Centres the node graph on the node's item.
    void centerOnItem() override;
    /// The panel of a tracker node's tracks; null for other nodes.
    QWidget* initializeTrackerPanel() override;
    /// The tree of a roto or roto-paint node's layers, shapes and strokes; null for other nodes.
    QWidget* initializeRotoPanel() override;
    /// The table of a multi-instance node's instances, under its parameters.
    void initializeExtraGui(QVBoxLayout* layout) override;
    /// Null for a node that is not a multi-instance node.
    std::shared_ptr<MultiInstancePanel> getMultiInstancePanel() const override { return _multiInstance.lock(); }

    /// Follows the node's selection in the graph, for the style sheet's "_selected" rules.
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    /// The header's "Settings and presets." button.
    QWidget* getSettingsButton() const { return _settingsButton; }

    /// A parameter that leaves the node leaves the curve editor and the dope sheet with its widget.
    void deleteKnobGui(const KnobIPtr& knob) override;
    void recreateUserKnobs(bool restorePageIndex) override;

public Q_SLOTS:
    void onSettingsButtonClicked();
    void onImportPresetsActionTriggered();
    void onExportPresetsActionTriggered();

protected:
    NodePtr getPanelNode() const override { return _node.lock(); }
    /// The curve editor lists the new parameter widgets in place of the old ones.
    void onKnobsRecreated() override;

private:
    /// The node's rows in the curve editor and the dope sheet, made again from the panel's widgets.
    void relistInEditors();

    NodeGuiWPtr _nodeGui;
    NodeWPtr _node;
    std::weak_ptr<MultiInstancePanel> _multiInstance;
    bool _selected = false;
    QWidget* _settingsButton = nullptr;
    /// Set while the user parameters are rebuilt, which lists the node again once at the end.
    bool _recreatingUserKnobs = false;
};

}  // namespace Ombrix
