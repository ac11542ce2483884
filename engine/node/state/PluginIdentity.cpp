/*
 * Answers which plug-in a node presents itself as, by laying a PyPlug identity over that of the
 * loaded plug-in. Getters prefer the PyPlug's value, some when the identity is active and others
 * when the value is not empty, then fall back to the plug-in or the effect. The identity is
 * reached through read and write callbacks. Marking a PyPlug as edited deactivates its identity
 * but leaves the other fields in place.
 */
#include "engine/app/plugins/Plugin.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/node/NodeImplementation.h"

namespace Ombrix {

namespace {

// Copies one field per call, chosen by a pointer to member. Two calls are two separate reads, so a
// write may fall between them.
template <typename T>
T pyPlugField(const Node& node, T PyPlugIdentity::*field) {
    return stateOf(node).pyPlug.read([field](const PyPlugIdentity& identity) { return identity.*field; });
}

}  // namespace

Plugin* Node::getPlugin() const {
    return _imp->plugin;
}

void Node::switchInternalPlugin(Plugin* plugin) {
    _imp->plugin = plugin;
}

// The plug-in is tested first, so a node without one has an empty ID even with an active PyPlug
// identity.
std::string Node::getPluginID() const {
    const Plugin* plugin = getPlugin();
    if (!plugin) return {};
    return isPyPlug() ? getPyPlugID() : plugin->getPluginID().toStdString();
}

int Node::getMajorVersion() const {
    if (isPyPlug()) return getPyPlugMajorVersion();
    const Plugin* plugin = getPlugin();
    return plugin ? plugin->getMajorVersion() : 0;
}

// A PyPlug carries a single version number, reported as the major one, so its minor version is 0.
int Node::getMinorVersion() const {
    const Plugin* plugin = getPlugin();
    return plugin && !isPyPlug() ? plugin->getMinorVersion() : 0;
}

// Chosen by whether the PyPlug label is empty, not by isPyPlug(), so a label that was set outlasts
// the deactivation of the identity.
std::string Node::getPluginLabel() const {
    const std::string label = getPyPlugLabel();
    const EffectInstancePtr effect = getEffectInstance();
    return label.empty() && effect ? effect->getPluginLabel() : label;
}

// An effect that wraps another node reports the description of that node, found by the same rules.
std::string Node::getPluginDescription() const {
    if (isPyPlug()) return getPyPlugDescription();
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect) return {};
    const NodePtr embedded = effect->getEmbeddedNode();
    return embedded ? embedded->getPluginDescription() : effect->getPluginDescription();
}

std::string Node::getPluginIconFilePath() const {
    const Plugin* plugin = getPlugin();
    if (!plugin) return {};
    const std::string path = getPyPlugIconFilePath();
    return path.empty() ? plugin->getIconFilePath().toStdString() : path;
}

// A module of "/plugs/blur/tool.py" gives "/plugs/blur". A module without a slash, or none at all,
// leads to the plug-in's own path.
std::string Node::getPluginResourcesPath() const {
    const std::string module = getPluginPythonModule();
    if (const std::size_t slash = module.rfind('/'); slash != std::string::npos) return module.substr(0, slash);
    const Plugin* plugin = getPlugin();
    return plugin ? plugin->getResourcesPath().toStdString() : std::string();
}

void Node::getPluginGrouping(std::list<std::string>* grouping) const {
    // Replaces what the caller's list held, so the empty test below concerns the PyPlug grouping
    // alone.
    getPyPlugGrouping(grouping);
    const EffectInstancePtr effect = getEffectInstance();
    if (grouping->empty() && effect) effect->getPluginGrouping(grouping);
}

void Node::setPluginIDAndVersionForGui(const std::list<std::string>& grouping, const std::string& label,
                                       const std::string& id, const std::string& description,
                                       const std::string& iconFilePath, unsigned int version) {
    _imp->pyPlug.write([&](PyPlugIdentity& identity) {
        // Replaces the whole identity but carries the module over, as it is not among the
        // arguments. The values must follow the order of the fields in PyPlugIdentity.
        identity = {true, identity.module, id, label, description, iconFilePath, grouping, static_cast<int>(version)};
    });
    // Runs after the write has ended because it makes a write of its own. It also brings the
    // group's two buttons into line.
    setPyPlugEdited(false);
    if (const NodeGuiIPtr gui = getNodeGui()) {
        gui->setPluginIDAndVersion(grouping, label, id, description, iconFilePath, version);
    }
}

void Node::setPyPlugEdited(bool edited) {
    _imp->pyPlug.write([edited](PyPlugIdentity& identity) { identity.active = !edited; });
    const NodeGroup* group = isEffectGroup();
    if (!group) return;
    if (const KnobButtonPtr convert = group->getConvertToGroupButton()) convert->setSecret(edited);
    if (const KnobButtonPtr exportButton = group->getExportAsPyPlugButton()) exportButton->setSecret(!edited);
}

// Both fields are tested within one read, so they belong to the same state. An active identity
// without a module counts as edited too.
bool Node::hasPyPlugBeenEdited() const {
    return _imp->pyPlug.read(
        [](const PyPlugIdentity& identity) { return !identity.active || identity.module.empty(); });
}

bool Node::isPyPlug() const {
    return pyPlugField(*this, &PyPlugIdentity::active);
}

void Node::setPluginPythonModule(const std::string& module) {
    _imp->pyPlug.write([&](PyPlugIdentity& identity) { identity.module = module; });
}

std::string Node::getPluginPythonModule() const {
    return pyPlugField(*this, &PyPlugIdentity::module);
}

std::string Node::getPyPlugID() const {
    return pyPlugField(*this, &PyPlugIdentity::id);
}

std::string Node::getPyPlugLabel() const {
    return pyPlugField(*this, &PyPlugIdentity::label);
}

std::string Node::getPyPlugDescription() const {
    return pyPlugField(*this, &PyPlugIdentity::description);
}

std::string Node::getPyPlugIconFilePath() const {
    return pyPlugField(*this, &PyPlugIdentity::iconFilePath);
}

void Node::getPyPlugGrouping(std::list<std::string>* grouping) const {
    *grouping = pyPlugField(*this, &PyPlugIdentity::grouping);
}

int Node::getPyPlugMajorVersion() const {
    return pyPlugField(*this, &PyPlugIdentity::majorVersion);
}

}  // namespace Ombrix
