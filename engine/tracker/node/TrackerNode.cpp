#include "engine/tracker/node/TrackerNode.h"

#include <QCoreApplication>

#include "engine/app/PluginIds.h"
#include "engine/node/Node.h"
#include "engine/tracker/model/TrackerContext.h"

namespace Ombrix {

EffectInstancePtr TrackerNode::BuildEffect(const NodePtr& node) {
    return std::make_shared<TrackerNode>(node);
}

TrackerNode::TrackerNode(const NodePtr& node)
    : NodeGroup(node, {kPluginIdTracker, "Tracker",
                       QCoreApplication::translate("TrackerNode",
                                                   "Tracks features of its input and turns their motion into a "
                                                   "transform or a corner pin that stabilises or match-moves.")
                           .toStdString(),
                       kPluginGroupTransform}) {}

TrackerNode::~TrackerNode() = default;

std::shared_ptr<TrackerContextI> TrackerNode::createTrackerContext() {
    return TrackerContext::create(getNode());
}

bool TrackerNode::knobChanged(KnobI* knob, ValueChangedReasonEnum reason, ViewSpec view, double time,
                              bool originatedFromMainThread) {
    const NodePtr node = getNode();
    const TrackerContextPtr context = node ? node->getTrackerContext() : nullptr;
    if (context && context->knobChanged(knob, reason, view, time, originatedFromMainThread)) return true;
    return NodeGroup::knobChanged(knob, reason, view, time, originatedFromMainThread);
}

}  // namespace Ombrix

namespace Ombrix {

void TrackerNode::onInputChanged(int inputNb) {
    NodeGroup::onInputChanged(inputNb);
    const NodePtr node = getNode();
    if (const TrackerContextPtr context = node ? node->getTrackerContext() : nullptr) context->inputChanged(inputNb);
}

void TrackerNode::onKnobsLoaded() {
    NodeGroup::onKnobsLoaded();
    const NodePtr node = getNode();
    if (const TrackerContextPtr context = node ? node->getTrackerContext() : nullptr) context->onKnobsLoaded();
}

}  // namespace Ombrix
