// Walks from an effect towards its sources.

#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/Format.h"
#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/render/HostProcessing.h"

namespace Ombrix {

namespace {

/// The connected input that its label marks as the main one, or -1.
int labelledMainInput(const EffectInstance& effect) {
    // Labels A and B swap roles for this one plugin below major version 3.
    const bool prefersA = effect.getPluginID() == "kelvo.openfx.ShufflePlugin" && effect.getMajorVersion() < 3;
    int second = -1;
    for (int i = 0; i < effect.getNInputs(); ++i) {
        const std::string label = effect.getInputLabel(i);
        // A connected input with the preferred label ends the search. The other label is only
        // remembered, connected or not, and tested after the loop; if it occurs twice, the later
        // input counts.
        if (label == (prefersA ? "A" : "B") && effect.getInput(i)) return i;
        if (label == (prefersA ? "B" : "A")) second = i;
    }
    return effect.getInput(second) ? second : -1;
}

std::vector<int> connectedInputs(const EffectInstance& effect) {
    std::vector<int> inputs;
    for (int i = 0; i < effect.getNInputs(); ++i) {
        if (effect.getInput(i)) inputs.push_back(i);
    }
    return inputs;
}

/// The connected inputs, the labelled one first and the optional ones last.
std::vector<int> inputsByPreference(const EffectInstance& effect) {
    std::vector<int> inputs = connectedInputs(effect);
    const int labelled = labelledMainInput(effect);
    // The labelled input ranks first even when it is optional. With input 0 optional, 1 labelled A
    // and 2 labelled B, all connected, the ranks are 2, 1, 0 and the order becomes 2, 1, 0.
    const auto rank = [&](int i) { return i == labelled ? 0 : effect.isInputOptional(i) ? 2 : 1; };
    // The stable sort keeps inputs of equal rank in the order of their numbers.
    std::stable_sort(inputs.begin(), inputs.end(), [&](int a, int b) { return rank(a) < rank(b); });
    return inputs;
}

/// Disabled itself when the chain ends first.
EffectInstancePtr nearestEnabled(EffectInstancePtr effect, double time) {
    // Follows only the preferred input of each disabled effect and does not come back to try the
    // others.
    while (effect->getNode()->isNodeDisabledAt(time)) {
        const std::vector<int> inputs = inputsByPreference(*effect);
        if (inputs.empty()) break;
        effect = effect->getInput(inputs.front());
    }
    return effect;
}

/// The input that `effect` only moves, with the matrix that moves it; nothing when it does more than that.
std::optional<std::pair<int, Transform::Matrix3x3>> pureTransformOf(EffectInstance& effect, double time,
                                                                    bool draftRender, ViewIdx view,
                                                                    const RenderScale& scale) {
    EffectInstancePtr moved;
    Transform::Matrix3x3 matrix;
    // The action comes last, so it is asked only of an enabled effect that can transform and has
    // no active host processing.
    if (effect.getNode()->isNodeDisabledAt(time) || !effect.getNode()->getCurrentCanTransform() ||
        HostProcessing(effect, time, view).isActive() ||
        effect.getTransform_public(time, scale, draftRender, view, &moved, &matrix) != eStatusOK) {
        return std::nullopt;
    }
    // The action names the effect that it moves, not the input, so the number is looked up here.
    // An effect connected twice gives the lower number, and a null or unconnected one gives no
    // result.
    for (const int inputNb : connectedInputs(effect)) {
        if (effect.getInput(inputNb) == moved) return std::pair(inputNb, matrix);
    }
    return std::nullopt;
}

}  // namespace

EffectInstancePtr EffectInstance::getInput(int inputNb) const {
    const NodePtr node = getNode();
    const NodePtr input = node ? node->getInput(inputNb) : nullptr;
    return input ? input->getEffectInstance() : nullptr;
}

EffectInstancePtr EffectInstance::getNearestNonDisabled() {
    return nearestEnabled(shared_from_this(), getCurrentTime());
}

// Goes down through disabled inputs and stops at the first effect that has none. The result is
// that effect, with the input to read from it: the labelled one, else the first connected one,
// else -1.
EffectInstancePtr EffectInstance::getNearestNonDisabledPrevious(int* inputNb) {
    for (const int i : inputsByPreference(*this)) {
        const EffectInstancePtr input = getInput(i);
        if (input->getNode()->isNodeDisabled()) return input->getNearestNonDisabledPrevious(inputNb);
    }
    *inputNb = labelledMainInput(*this);
    if (const std::vector<int> inputs = connectedInputs(*this); *inputNb == -1 && !inputs.empty()) {
        *inputNb = inputs.front();
    }
    return shared_from_this();
}

EffectInstancePtr EffectInstance::getNearestNonIdentity(double time) {
    Format format;
    getApp()->getProject()->getProjectDefaultFormat(&format);
    double inputTime = time;
    ViewIdx inputView;
    int inputNb = -1;
    isIdentity_public(true, getRenderHash(), time, RenderScale(), format, ViewIdx(0), &inputTime, &inputView, &inputNb);
    const EffectInstancePtr input = getInput(inputNb);
    // An identity answer that names no connected input ends the walk at this effect.
    return input ? input->getNearestNonIdentity(time) : shared_from_this();
}

void EffectInstance::tryConcatenateTransforms(double time, bool draftRender, ViewIdx view, const RenderScale& scale,
                                              InputMatrixMap* inputTransforms) {
    std::list<int> holders;
    const bool holdsTransforms = getInputsHoldingTransform(&holders);
    if (holders.empty()) return;
    if (getNode()->getCurrentCanTransform()) {
        EffectInstancePtr moved;
        Transform::Matrix3x3 matrix;
        // Only the status counts here. This effect's own matrix is discarded, since the chains
        // below describe what lies above its inputs.
        if (getTransform_public(time, scale, draftRender, view, &moved, &matrix) != eStatusOK) return;
    } else if (!holdsTransforms) {
        return;
    }

    const HostProcessing host(*this, time, view);
    for (const int inputNb : holders) {
        if (host.reads(inputNb)) continue;
        InputMatrix chain;
        Transform::Matrix3x3 product;
        EffectInstancePtr current = getInput(inputNb);
        while (current) {
            // Disabled effects are skipped without a factor. If the chain ends in a disabled one,
            // pureTransformOf() refuses it and the loop stops.
            current = nearestEnabled(current, time);
            const auto step = pureTransformOf(*current, time, draftRender, view, scale);
            if (!step) break;
            chain.fetchFromEffect = current;
            chain.fetchFromInputNb = step->first;
            // Each step up the tree multiplies on the right: a reader fed by P, itself fed by Q,
            // gets P times Q.
            product = Transform::matMul(product, step->second);
            current = current->getInput(step->first);
        }
        // The first enabled effect above this input is no pure transform, so the input gets no
        // entry and is read in the usual way.
        if (!chain.fetchFromEffect) continue;
        chain.transform = std::make_shared<Transform::Matrix3x3>(product);
        inputTransforms->emplace(inputNb, std::move(chain));
    }
}

}  // namespace Ombrix
