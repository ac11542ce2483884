// What the parameters of the "Node" page say.

#include <algorithm>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/base/math/Saturate.h"
#include "engine/effect/EffectInstance.h"
#include "engine/effect/EvaluationBatch.h"
#include "engine/knobs/core/KnobGuiI.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/NodeImplementation.h"

namespace Ombrix {

namespace {

/// The node whose switches also apply to `node`: its group, or else the Read or Write node that embeds it.
NodePtr governingNode(const Node& node) {
    const NodePtr group = stateOf(node).groupNode();
    return group ? group : node.getIOContainer();
}

bool isDisabledAt(const Node& node, double time) {
    const Node::Implementation& state = stateOf(node);
    const NodePtr governor = governingNode(node);
    if (governor && isDisabledAt(*governor, time)) return true;
    if (governor && state.enclosingGroup.expired()) return false;
    // A switch that an expression or keys drive is read at the frame asked about, which need not be the current one.
    const KnobBoolPtr disable = state.params.disable.lock();
    if (disable && (disable->hasAnimation() ? disable->getValueAtTime(time) : disable->getValue())) return true;
    int first = 0;
    int last = 0;
    if (!node.isLifetimeActivated(&first, &last)) return false;
    return !(time >= first && time <= last);
}

/// Whether a disable switch that nothing drives, the node's own or one that applies to it, turns it off at every frame.
bool isDisabledByFixedSwitch(const Node& node) {
    const NodePtr governor = governingNode(node);
    if (governor && isDisabledByFixedSwitch(*governor)) return true;
    if (governor && stateOf(node).enclosingGroup.expired()) return false;
    const KnobBoolPtr disable = stateOf(node).params.disable.lock();
    return disable && !disable->hasAnimation() && disable->getValue();
}

bool showsOnTimeline(const KnobI& knob) {
    return !knob.getIsSecret() && knob.getIsPersistent() && knob.canAnimate() && !dynamic_cast<const KnobFile*>(&knob);
}

/// The node's keys are on the time line while its panel is open. Each parameter's widget puts and takes the markers of
/// its own keys, so that every key has exactly one; the node only tells the widgets that the answer changed. An
/// instance of a multi-instance node never shows a panel of its own: it marks its keys itself while its main
/// instance's panel shows it.
void setKeyframesOnTimeline(Node& node, bool shown, bool emitSignal) {
    const AppInstancePtr app = node.getApp();
    if (!app || appPTR->isBackground() || std::exchange(stateOf(node).keyframesOnTimeline, shown) == shown) return;
    if (node.getParentMultiInstance()) {
        // The marks taken back are the ones put up: keys set or removed meanwhile (a cell edit, a script) would
        // otherwise take another node's marks of their frames, or leave marks of keys that are gone.
        std::list<int>& marked = stateOf(node).timelineMarks;
        if (shown) {
            marked.clear();
            node.getAllKnobsKeyframes(&marked);
            app->addMultipleKeyframeIndicatorsAdded(marked, emitSignal);
        } else {
            app->removeMultipleKeyframeIndicator(marked, emitSignal);
            marked.clear();
        }
        return;
    }
    for (const KnobIPtr& knob : node.getKnobs()) {
        if (const KnobGuiIPtr gui = knob->getKnobGuiPointer()) gui->refreshKeyframeMarkers();
    }
}

}  // namespace

bool Node::isNodeDisabled() const {
    const EffectInstancePtr effect = getEffectInstance();
    return effect && isDisabledAt(*this, effect->getCurrentTime());
}

bool Node::isNodeDisabledAt(double time) const {
    return isDisabledAt(*this, time);
}

void Node::setNodeDisabled(bool disabled) {
    const KnobBoolPtr knob = getDisabledKnob();
    const EffectInstancePtr effect = getEffectInstance();
    if (!knob || !effect) return;
    knob->setValue(disabled);
    // In a batch, the answers go as the close refreshes the node.
    if (!deferNodeRefresh(shared_from_this(), true, false)) effect->clearActionsCache();
}

KnobBoolPtr Node::getDisabledKnob() const {
    return _imp->params.disable.lock();
}

bool Node::isLifetimeActivated(int* firstFrame, int* lastFrame) const {
    const KnobIntPtr range = valueOf(_imp->params.enableLifetime) ? _imp->params.lifetimeRange.lock() : nullptr;
    if (!range) return false;
    *firstFrame = range->getValue(0);
    *lastFrame = range->getValue(1);
    return true;
}

bool Node::hasLifetime() const {
    const NodePtr governor = governingNode(*this);
    return valueOf(_imp->params.enableLifetime) || (governor && governor->hasLifetime());
}

bool Node::isDisabledStateTimeDependent() const {
    if (isDisabledByFixedSwitch(*this)) return false;
    const NodePtr governor = governingNode(*this);
    if (governor && governor->isDisabledStateTimeDependent()) return true;
    if (governor && _imp->enclosingGroup.expired()) return false;
    const KnobBoolPtr disable = getDisabledKnob();
    return (disable && disable->hasAnimation()) || valueOf(_imp->params.enableLifetime);
}

bool Node::isForceCachingEnabled() const {
    return valueOf(_imp->params.forceCaching);
}

bool Node::useScaleOneImagesWhenRenderScaleSupportIsDisabled() const {
    return valueOf(_imp->params.highDefUpstream);
}

void Node::onSetSupportRenderScaleMaybeSet(int support) {
    const KnobBoolPtr knob = _imp->params.highDefUpstream.lock();
    if (!knob || support != eSupportsYes) return;
    knob->setSecretByDefault(true);
    knob->setSecret(true);
}

double Node::getHostMixingValue(double time, ViewIdx view) const {
    const KnobDoublePtr mix = _imp->params.mix.lock();
    return mix ? mix->getValueAtTime(time, 0, view) : 1.;
}

int Node::getFrameStepKnobValue() const {
    const auto step = std::dynamic_pointer_cast<KnobInt>(getKnobByName("frameIncr"));
    return step ? std::max(1, step->getValue()) : 1;
}

bool Node::getHideInputsKnobValue() const {
    return valueOf(_imp->params.hideInputs);
}

void Node::setHideInputsKnobValue(bool hidden) {
    setValueOf(_imp->params.hideInputs, hidden);
}

bool Node::makePreviewByDefault() const {
    const EffectInstancePtr effect = getEffectInstance();
    return effect && effect->isPreviewOnByDefault();
}

bool Node::isPreviewEnabled() const {
    return valueOf(_imp->params.preview);
}

void Node::togglePreview() {
    setValueOf(_imp->params.preview, !isPreviewEnabled());
}

bool Node::hasAnimatedKnob() const {
    // Every metadata refresh below an edit asks, and the walk reads every curve of the node: the answer stays while
    // no curve gains its first key or loses its last and no link or parameter comes or goes. Values shown read the
    // widgets' curves, which are walked each time.
    const bool cached = !ShownValuesScope::active();
    const std::uint64_t generation = Curve::keyedGeneration();
    if (const std::uint64_t known = _imp->animatedKnobs.load(); cached && known >> 1 == generation) return known & 1;
    const EffectInstancePtr effect = getEffectInstance();
    bool animated = false;
    for (const KnobIPtr& knob : effect ? effect->getKnobs_mt_safe() : KnobsVec()) {
        for (int d = 0; !animated && knob->canAnimate() && d < knob->getDimension(); ++d) {
            animated = knob->isAnimated(d, ViewSpec::current());
        }
        if (animated) break;
    }
    if (cached && effect) _imp->animatedKnobs.store(generation << 1 | std::uint64_t(animated));
    return animated;
}

void Node::getAllKnobsKeyframes(std::list<int>* keyframes) const {
    for (const KnobIPtr& knob : getKnobs()) {
        for (int d = 0; showsOnTimeline(*knob) && d < knob->getDimension(); ++d) {
            if (!knob->isAnimated(d, ViewSpec(0))) continue;
            // A key past the frame numbers, as a script may set, is marked at the first or last of them.
            for (const KeyFrame& key : knob->getCurve(ViewSpec(0), d)->getKeyFrames_mt_safe()) {
                keyframes->push_back(saturateToInt(key.getTime()));
            }
        }
    }
}

void Node::showKeyframesOnTimeline(bool emitSignal) {
    setKeyframesOnTimeline(*this, true, emitSignal);
}

void Node::hideKeyframesFromTimeline(bool emitSignal) {
    setKeyframesOnTimeline(*this, false, emitSignal);
}

bool Node::areKeyframesVisibleOnTimeline() const {
    return _imp->keyframesOnTimeline;
}

}  // namespace Ombrix
