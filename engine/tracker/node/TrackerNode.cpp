#include "engine/tracker/node/TrackerNode.h"

#include <iterator>

#include "engine/app/PluginIds.h"
#include "engine/node/Node.h"
#include "engine/tracker/model/TrackerContext.h"

namespace Ombrix {

EffectInstancePtr TrackerNode::BuildEffect(const NodePtr& node) {
    return std::make_shared<TrackerNode>(node);
}

TrackerNode::TrackerNode(const NodePtr& node)
    : NodeGroup(node, {kPluginIdTracker, "Tracker", std::string(), kPluginGroupTransform}),
      _knobs(std::make_unique<TrackerNodeKnobs>()) {}

TrackerNode::~TrackerNode() = default;

std::string TrackerNode::getPluginDescription() const {
    static const char* const lines[] = {
        "Track one or more 2D point(s).",
        "",
        "Goal",
        "----",
        "",
        "Track one or more 2D point and use them to either make another object/image match-move their motion or to "
        "stabilize the input image.",
        "",
        "Tracking",
        "--------",
        "",
        "* Connect a Tracker node to the image containing the item you need to track",
        "* Place tracking markers with CTRL+ALT+Click on the Viewer or by clicking the **+** button below the track "
        "table in the settings panel",
        "* Setup the motion model to match the motion type of the item you need to track. By default the tracker will "
        "only assume the item is underoing a translation. Other motion models can be used for complex tracks but may "
        "be slower.",
        "* Select in the settings panel or on the Viewer the markers you want to track and then start tracking with "
        "the player buttons on the top of the Viewer.",
        "* If a track is getting lost or fails at some point, you may refine it by moving the marker at its correct "
        "position, this will force a new keyframe on the pattern which will be visible in the Viewer and on the "
        "timeline.",
        "",
        "Using the tracks data",
        "---------------------",
        "",
        "You can either use the Tracker node itself to use the track data or you may export it to another node.",
        "",
        "Using the Transform within the Tracker node",
        "-------------------------------------------",
        "",
        "Go to the Transform tab in the settings panel, and set the Transform Type to the operation you want to "
        "achieve. During tracking, the Transform Type should always been set to None if you want to correctly see the "
        "tracks on the Viewer.",
        "",
        "You will notice that the transform parameters will be set automatically when the tracking is finished. "
        "Depending on the Transform Type, the values will be computed either to match-move the motion of the tracked "
        "points or to stabilize the image.",
        "",
        "Exporting the tracking data",
        "---------------------------",
        "",
        "You may export the tracking data either to a CornerPin node or to a Transform node. The CornerPin node "
        "performs a warp that may be more stable than a Transform node when using 4 or more tracks: it retains more "
        "information than the Transform node.",
    };
    std::string text;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

void TrackerNode::getPluginShortcuts(std::list<PluginActionShortcut>* shortcuts) const {
    appendTrackerShortcuts(shortcuts);
}

void TrackerNode::initializeKnobs() {
    const NodePtr node = getNode();
    const TrackerContextPtr context = node ? node->getTrackerContext() : nullptr;
    if (context) _knobs->create(*this, *context);
}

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
