/*
 * Reads, sets and relabels a node's four channel check boxes, and decides from them whether the
 * premultiplication warning shows. The boxes are held through weak pointers, so a method has to
 * allow for a box that is gone. refreshEnabledKnobsLabel() settles which boxes are secret, and
 * checkForPremultWarningAndCheckboxes() relies on that state.
 */
#include <algorithm>

#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/NodeImplementation.h"

namespace Ombrix {

namespace {

constexpr int kAlpha = 3;

bool isChecked(const KnobBoolWPtr& box) {
    return valueOf(box);
}

}  // namespace

bool Node::isPluginUsingHostChannelSelectors() const {
    return _imp->params.hostChannelSelector;
}

// Without the host's selector each channel counts as processed and the index is not looked at.
bool Node::getProcessChannel(int channelIndex) const {
    return !isPluginUsingHostChannelSelectors() || isChecked(_imp->params.processChannels.at(channelIndex));
}

bool Node::hasAtLeastOneChannelToProcess() const {
    const auto& boxes = _imp->params.processChannels;
    // False needs all of this at once: a layer choice -1, a live first box, and no box checked.
    return _imp->params.layerChoices.count(-1) == 0 || boxes[0].expired() ||
           std::any_of(boxes.begin(), boxes.end(), isChecked);
}

void Node::setProcessChannelsValues(bool red, bool green, bool blue, bool alpha) {
    const bool values[] = {red, green, blue, alpha};
    for (int i = 0; i <= kAlpha; ++i) setValueOf(_imp->params.processChannels[i], values[i]);
}

void Node::refreshEnabledKnobsLabel(const ImagePlaneDesc& layer) {
    const int count = layer.getNumComponents();
    // A lone channel is an alpha.
    const int firstBox = count == 1 ? kAlpha : 0;
    for (int i = 0; i <= kAlpha; ++i) {
        const KnobBoolPtr box = _imp->params.processChannels[i].lock();
        if (!box) return;
        // One component: firstBox is 3, so only the alpha box shows, named after channel 0. Two
        // components: boxes 0 and 1 show. Five: none does.
        const int channel = i - firstBox;
        const bool isShown = count <= 4 && channel >= 0 && channel < count;
        box->setSecret(!isShown);
        if (isShown) box->setLabel(layer.getChannels()[channel]);
    }
}

void Node::checkForPremultWarningAndCheckboxes() {
    const EffectInstancePtr effect = getEffectInstance();
    const KnobStringPtr warning = _imp->params.premultWarning.lock();
    if (!effect || !warning || effect->isOutput()) return;
    if (!getPreferredInputNode() || effect->isRotoPaintEffect()) return warning->setSecret(true);

    const auto& boxes = _imp->params.processChannels;
    for (const KnobBoolWPtr& entry : boxes) {
        const KnobBoolPtr box = entry.lock();
        if (!box) return warning->setSecret(true);
        // A hidden box ends the check with the warning left as it was.
        if (box->getIsSecret()) return;
    }
    // Alpha and red checked without green gives true; all four checked, or alpha unchecked, gives
    // false.
    const bool leavesColourBehind = isChecked(boxes[kAlpha]) && !std::all_of(boxes.begin(), boxes.end(), isChecked);
    warning->setSecret(!leavesColourBehind || effect->getPremult() != eImagePremultiplicationPremultiplied);
}

}  // namespace Ombrix
