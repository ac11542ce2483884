/*
 * Copies the state of a live node into a record, from its parameters down to its children. The
 * constructor drives the helpers below, each of which fills its own part of the record. Children
 * are captured through the same constructor, so one call on a group yields the whole tree beneath
 * it.
 */
#include "engine/serialization/NodeSerialization.h"

#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/node/Node.h"
#include "engine/serialization/KnobSerialization.h"

namespace Ombrix {

namespace {

// One dimension with an expression or a master is enough for the whole parameter to count as
// linked.
bool isLinked(const KnobI& knob) {
    for (int d = 0; d < knob.getDimension(); ++d) {
        if (knob.hasExpression(d) || knob.getMaster(d).second) return true;
    }
    return false;
}

void captureKnobs(const EffectInstance& effect, NodeSerialization& record) {
    for (const KnobIPtr& knob : effect.getKnobs_mt_safe()) {
        // A page always leaves its name, for the order, but only a user's page leaves its
        // contents. The user's own parameters are passed over below, as they are saved with those
        // pages. A parameter that is not persistent is still kept when it is linked, or the link
        // would be lost.
        if (dynamic_cast<const KnobPage*>(knob.get())) {
            record.pagesOrder.push_back(knob->getName());
            if (knob->isUserKnob()) record.userPages.push_back(std::make_shared<GroupKnobSerialization>(knob));
        } else if (!knob->isContainer() && !knob->isUserKnob() && (knob->getIsPersistent() || isLinked(*knob)) &&
                   knob->hasModificationsForSerialization()) {
            record.knobs.push_back(std::make_shared<KnobSerialization>(knob));
        }
    }
}

void capturePlugin(const Node& node, NodeSerialization& record) {
    record.pluginID = node.getPluginID();
    record.pluginMajorVersion = node.getMajorVersion();
    record.pluginMinorVersion = node.getMinorVersion();
    // For an edited PyPlug the module stays empty and its version stays 0.
    if (node.hasPyPlugBeenEdited()) return;
    record.pythonModule = node.getPluginPythonModule();
    record.pythonModuleVersion = node.getMajorVersion();
}

void captureChildren(const Node& node, NodeSerialization& record) {
    NodesList members;
    if (const NodeGroup* group = node.isEffectGroup()) group->getActiveNodes(&members);
    // This filter runs before the instances are added, so it applies to the members of a group
    // only.
    members.remove_if([](const NodePtr& member) { return !member->isPartOfProject(); });
    node.getChildrenMultiInstance(&members);
    for (const NodePtr& member : members) {
        if (member->isActivated()) record.children.push_back(std::make_shared<NodeSerialization>(member));
    }
}

}  // namespace

NodeSerialization::NodeSerialization(const NodePtr& capturedNode, bool serializeInputs) : node(capturedNode) {
    const EffectInstancePtr effect = node ? node->getEffectInstance() : nullptr;
    // The record stays null here, even though `node` is already set when only the effect is
    // missing.
    if (!effect) return;
    // This must come before captureKnobs(), so that parameters the effect updates in response are
    // captured with their new values.
    effect->onSyncPrivateDataRequested();
    captureKnobs(*effect, *this);
    knobsAge = node->getKnobsAge();
    node->getUserCreatedComponents(&userComponents);

    label = node->getLabel_mt_safe();
    scriptName = node->getScriptName_mt_safe();
    cacheID = node->getCacheID();
    capturePlugin(*node, *this);

    if (serializeInputs) node->getInputNames(inputs);
    if (const NodePtr master = node->getMasterNode()) masterNodeName = master->getFullyQualifiedName();
    multiInstanceParentName = node->getParentMultiInstanceName();

    if (const auto shapes = node->getRotoContextI()) shapes->saveTo(this);
    if (const auto tracks = node->getTrackerContextI()) tracks->saveTo(this);
    captureChildren(*node, *this);
    // Set last, so the record counts as filled only once everything above has been captured.
    isNull = false;
}

}  // namespace Ombrix
