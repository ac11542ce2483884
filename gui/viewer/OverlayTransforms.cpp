#include "gui/viewer/OverlayTransforms.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"

namespace Ombrix {

namespace {

/// The connected inputs of `effect`, non-optional ones first, each group from the last index down.
std::vector<std::pair<int, EffectInstancePtr>> orderedInputs(const EffectInstance* effect) {
    std::vector<std::pair<int, EffectInstancePtr>> required, optional;
    for (int i = effect->getNInputs() - 1; i >= 0; --i) {
        EffectInstancePtr input = effect->getInput(i);
        if (!input) continue;
        (effect->isInputOptional(i) ? optional : required).emplace_back(i, std::move(input));
    }
    required.insert(required.end(), optional.begin(), optional.end());
    return required;
}

bool isDisabled(const EffectInstance* effect) {
    const NodePtr node = effect->getNode();
    return node && node->isNodeDisabled();
}

/// The frames that a node needs from its inputs at one frame, asked once and only when a walk needs them.
class NeededFrames {
public:
    NeededFrames(EffectInstance* effect, double at) : _effect(effect), _at(at) {}

    /// The first frame the node needs from input `index`: its own frame when it needs none from it, or when it is
    /// disabled and passes its input on.
    double fromInput(int index, bool disabled) {
        if (disabled) return _at;
        if (!_asked) {
            _needed = _effect->getFramesNeeded_public(_effect->getHash(), _at, ViewIdx(0), 0);
            _asked = true;
        }
        const auto perInput = _needed.find(index);
        if (perInput == _needed.end()) return _at;
        const auto perView = perInput->second.find(ViewIdx(0));
        if (perView == perInput->second.end() || perView->second.empty()) return _at;
        const TimeRange& range = perView->second.front();
        return std::min(range.min, range.max);
    }

private:
    EffectInstance* _effect;
    double _at;
    NeededFramesMap _needed;
    bool _asked = false;
};

/// One walk: the target and the nodes already known not to lead to it.
struct Walk {
    const EffectInstance* target;
    ViewIdx view;
    std::unordered_set<const EffectInstance*> deadEnds;

    /// Each node's transform is taken at the frame that node is seen at, `at` for `current`: upstream of a node
    /// that shows another frame of its input, the image, and the transforms that make it, are those of that frame.
    bool overlay(EffectInstance* current, double at, Transform::Matrix3x3* transform) {
        if (!current) return false;
        if (current == target) return true;
        if (deadEnds.count(current)) return false;
        const bool disabled = isDisabled(current);
        NeededFrames needed(current, at);
        if (!disabled) {
            EffectInstancePtr inputToTransform;
            Transform::Matrix3x3 t;
            const StatusEnum status =
                current->getTransform_public(at, RenderScale(1.), true, view, &inputToTransform, &t);
            if (status == eStatusFailed) {
                deadEnds.insert(current);
                return false;
            }
            if (status != eStatusReplyDefault) {
                if (!inputToTransform) {
                    deadEnds.insert(current);
                    return false;
                }
                double inputTime = at;
                for (int i = 0; i < current->getNInputs(); ++i) {
                    if (current->getInput(i) == inputToTransform) {
                        inputTime = needed.fromInput(i, false);
                        break;
                    }
                }
                const double par = inputToTransform->getAspectRatio(-1);
                const Transform::Matrix3x3 m =
                    Transform::matMul(Transform::matMul(Transform::matPixelToCanonical(par, 1, 1, false), t),
                                      Transform::matCanonicalToPixel(par, 1, 1, false));
                Transform::Matrix3x3 through = Transform::matMul(*transform, m);
                if (overlay(inputToTransform.get(), inputTime, &through)) {
                    *transform = through;
                    return true;
                }
                deadEnds.insert(current);
                return false;
            }
        }
        for (const auto& [index, input] : orderedInputs(current)) {
            Transform::Matrix3x3 m;
            if (overlay(input.get(), needed.fromInput(index, disabled), &m)) {
                *transform = Transform::matMul(*transform, m);
                return true;
            }
        }
        deadEnds.insert(current);
        return false;
    }

    bool timeOf(EffectInstance* current, double at, double* newTime) {
        if (!current) return false;
        if (current == target) {
            *newTime = at;
            return true;
        }
        if (deadEnds.count(current)) return false;
        const bool disabled = isDisabled(current);
        NeededFrames needed(current, at);
        for (const auto& [index, input] : orderedInputs(current)) {
            if (timeOf(input.get(), needed.fromInput(index, disabled), newTime)) return true;
        }
        deadEnds.insert(current);
        return false;
    }
};

}  // namespace

bool getOverlayTransform(double time, ViewIdx view, const NodePtr& target, EffectInstance* viewerEffect,
                         Transform::Matrix3x3* transform) {
    const EffectInstancePtr effect = target ? target->getEffectInstance() : nullptr;
    if (!effect || !viewerEffect) return false;
    Walk walk{effect.get(), view, {}};
    return walk.overlay(viewerEffect, time, transform);
}

bool getTimeTransform(double time, ViewIdx view, const NodePtr& target, EffectInstance* viewerEffect,
                      double* newTime) {
    const EffectInstancePtr effect = target ? target->getEffectInstance() : nullptr;
    if (!effect || !viewerEffect) return false;
    Walk walk{effect.get(), view, {}};
    return walk.timeOf(viewerEffect, time, newTime);
}

}  // namespace Ombrix
