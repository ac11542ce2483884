#include "gui/panel/NodeSettingsPanel.h"

#include <algorithm>

#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "gui/curves/CurveEditor.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/window/Gui.h"
#include "gui/tracker/TrackerPanel.h"

namespace Ombrix {

NodeSettingsPanel::NodeSettingsPanel(Gui* gui, const NodeGuiPtr& nodeGui, const NodePtr& node,
                                     QVBoxLayout* container, QWidget* parent)
    : DockablePanel(gui, node->getEffectInstance().get(), container, DockablePanel::eHeaderModeFull, false, nullptr,
                    QString::fromStdString(node->getLabel()), QString(), parent),
      _nodeGui(nodeGui),
      _node(node) {}

NodeSettingsPanel::~NodeSettingsPanel() = default;

void NodeSettingsPanel::onKnobsRecreated() {
    DockablePanel::onKnobsRecreated();
    const NodeGuiPtr nodeGui = getNodeGui();
    if (!nodeGui || isClosed()) return;
    if (CurveEditor* editor = curveEditorOf(getGui())) {
        editor->removeNode(nodeGui.get());
        editor->addNode(nodeGui);
    }
    // The dope sheet's rows, made again for the new widgets.
    if (Gui* gui = getGui()) gui->addNodeGuiToDopeSheetEditor(nodeGui);
}

QColor NodeSettingsPanel::getCurrentColor() const {
    double r = 0, g = 0, b = 0;
    const NodePtr node = getPanelNode();
    if (!node || !node->getColor(&r, &g, &b)) return Qt::black;
    return QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.));
}

QWidget* NodeSettingsPanel::initializeTrackerPanel() {
    const NodePtr node = getPanelNode();
    const EffectInstancePtr effect = node ? node->getEffectInstance() : EffectInstancePtr();
    if (!effect || !effect->isBuiltinTrackerNode() || !node->getTrackerContext()) return nullptr;
    return new TrackerPanel(getNodeGui(), this);
}

}  // namespace Ombrix
