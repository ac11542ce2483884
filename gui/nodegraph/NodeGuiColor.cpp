// The colours of a node's item: the default colour of its kind, the colour that the user or a script gives the box,
// and the colour that it suggests for its handles in the viewer.

#include <QColor>
#include <algorithm>
#include <list>
#include <mutex>
#include <string>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/NodeGuiPrivate.h"
#include "gui/panel/NodeSettingsPanel.h"

namespace Ombrix {

QColor defaultNodeColor(const Node& node) {
    float r = 0.7f, g = 0.7f, b = 0.7f;
    const auto settings = appPTR ? appPTR->getCurrentSettings() : nullptr;
    if (!settings) return QColor::fromRgbF(r, g, b);
    const EffectInstancePtr effect = node.getEffectInstance();
    std::list<std::string> grouping;
    node.getPluginGrouping(&grouping);
    const std::string group = grouping.empty() ? std::string() : grouping.front();
    // The first rule that applies: the kind of effect, then the plug-in's first grouping, exactly as written.
    using Getter = void (Settings::*)(float*, float*, float*) const;
    static const std::pair<const char*, Getter> byGroup[] = {
        {"Color", &Settings::getColorGroupColor},         {"Filter", &Settings::getFilterGroupColor},
        {"Channel", &Settings::getChannelGroupColor},     {"Keyer", &Settings::getKeyerGroupColor},
        {"Merge", &Settings::getMergeGroupColor},         {"Draw", &Settings::getDrawGroupColor},
        {"Time", &Settings::getTimeGroupColor},           {"Transform", &Settings::getTransformGroupColor},
        {"Views", &Settings::getViewsGroupColor},         {"Deep", &Settings::getDeepGroupColor},
    };
    Getter getter = &Settings::getDefaultNodeColor;
    if (effect && effect->isReader()) {
        getter = &Settings::getReaderColor;
    } else if (node.isBackdropNode()) {
        getter = &Settings::getDefaultBackdropColor;
    } else if (effect && effect->isWriter()) {
        getter = &Settings::getWriterColor;
    } else if (effect && effect->isGenerator()) {
        getter = &Settings::getGeneratorColor;
    } else {
        for (const auto& [name, byName] : byGroup) {
            if (group == name) getter = byName;
        }
    }
    (settings.get()->*getter)(&r, &g, &b);
    return QColor::fromRgbF(std::clamp(r, 0.f, 1.f), std::clamp(g, 0.f, 1.f), std::clamp(b, 0.f, 1.f));
}

QColor NodeGui::defaultColor() const {
    const NodePtr node = getNode();
    return node ? defaultNodeColor(*node) : QColor::fromRgbF(0.7, 0.7, 0.7);
}

void NodeGui::applyBrush(const QColor& /*color*/) {
    update();
}

QColor NodeGui::getCurrentColor() const {
    const std::lock_guard lock(_stateMutex);
    return _color;
}

void NodeGui::setCurrentColor(const QColor& color) {
    // As if chosen in the panel: its swatch and whoever follows the node's colour see it too.
    onSettingsPanelColorChanged(color);
    if (_settingsPanel) _settingsPanel->setCurrentColor(color);
}

void NodeGui::setOverlayColor(const QColor& color) {
    _hasOverlayColor = color.isValid();
    _overlayColor = color;
    // The panel's button shows the suggestion, and the panel is where the user changes it.
    if (!_settingsPanel) return;
    if (color.isValid()) _settingsPanel->setOverlayColor(color);
    else _settingsPanel->resetHostOverlayColor();
}

void NodeGui::onSettingsPanelOverlayColorChanged(const QColor& color) {
    const bool changed = _hasOverlayColor != color.isValid() || (color.isValid() && _overlayColor != color);
    _hasOverlayColor = color.isValid();
    if (color.isValid()) _overlayColor = color;
    // The suggestion is saved with the project; one only tried in the panel's dialog is not, until it is chosen.
    const bool tried = _settingsPanel && _settingsPanel->isPreviewingOverlayColor();
    const NodePtr node = changed && !tried ? getNode() : NodePtr();
    if (const AppInstancePtr app = node ? node->getApp() : AppInstancePtr()) app->triggerAutoSave();
}

void NodeGui::setColor(double r, double g, double b) {
    if (!isUsable(r) || !isUsable(g) || !isUsable(b)) return;
    setCurrentColor(QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.)));
}

bool NodeGui::getColor(double* r, double* g, double* b) const {
    const QColor color = getCurrentColor();
    *r = color.redF();
    *g = color.greenF();
    *b = color.blueF();
    return true;
}

bool NodeGui::getOverlayColor(double* r, double* g, double* b) const {
    if (!_settingsPanel) return false;
    if (_overlayLocked) {
        *r = *g = *b = 0.5;
        return true;
    }
    if (!_hasOverlayColor) return false;
    *r = _overlayColor.redF();
    *g = _overlayColor.greenF();
    *b = _overlayColor.blueF();
    return true;
}

}  // namespace Ombrix
