#include "gui/viewer/OverlayTransforms.h"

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

/// One walk: the target and the nodes already known not to lead to it.
struct Walk {
    const EffectInstance* target;
    double time;
    ViewIdx view;
    std::unordered_set<const EffectInstance*> deadEnds;

    bool overlay(EffectInstance* current, Transform::Matrix3x3* transform) {
        if (!current) return false;
        if (current == target) return true;
        if (deadEnds.count(current)) return false;
        if (!isDisabled(current)) {
            EffectInstancePtr inputToTransform;
            Transform::Matrix3x3 t;
            const StatusEnum status =
                current->getTransform_public(time, RenderScale(1.), true, view, &inputToTransform, &t);
            if (status == eStatusFailed) {
                deadEnds.insert(current);
                return false;
            }
            if (status != eStatusReplyDefault) {
                if (!inputToTransform) {
                    deadEnds.insert(current);
                    return false;
                }
                const double par = inputToTransform->getAspectRatio(-1);
                const Transform::Matrix3x3 m =
                    Transform::matMul(Transform::matMul(Transform::matPixelToCanonical(par, 1, 1, false), t),
                                      Transform::matCanonicalToPixel(par, 1, 1, false));
                Transform::Matrix3x3 through = Transform::matMul(*transform, m);
                if (overlay(inputToTransform.get(), &through)) {
                    *transform = through;
                    return true;
                }
                deadEnds.insert(current);
                return false;
            }
        }
        for (const auto& [index, input] : orderedInputs(current)) {
            Transform::Matrix3x3 m;
            if (overlay(input.get(), &m)) {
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
        NeededFramesMap needed;
        bool neededAsked = false;
        for (const auto& [index, input] : orderedInputs(current)) {
            double t = at;
            if (!disabled) {
                if (!neededAsked) {
                    needed = current->getFramesNeeded_public(current->getHash(), at, ViewIdx(0), 0);
                    neededAsked = true;
                }
                const auto perInput = needed.find(index);
                if (perInput != needed.end()) {
                    const auto perView = perInput->second.find(ViewIdx(0));
                    if (perView != perInput->second.end() && !perView->second.empty()) {
                        const TimeRange& range = perView->second.front();
                        t = std::min(range.min, range.max);
                    }
                }
            }
            if (timeOf(input.get(), t, newTime)) return true;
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
    Walk walk{effect.get(), time, view, {}};
    return walk.overlay(viewerEffect, transform);
}

bool getTimeTransform(double time, ViewIdx view, const NodePtr& target, EffectInstance* viewerEffect,
                      double* newTime) {
    const EffectInstancePtr effect = target ? target->getEffectInstance() : nullptr;
    if (!effect || !viewerEffect) return false;
    Walk walk{effect.get(), time, view, {}};
    return walk.timeOf(viewerEffect, time, newTime);
}

}  // namespace Ombrix
