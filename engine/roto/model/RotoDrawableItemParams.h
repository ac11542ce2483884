#pragma once

#include <list>
#include <memory>

#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/ChoiceOption.h"

// The parameters that every drawable item owns. They have no holder and are reached through the item.

namespace Ombrix {

struct RotoDrawableItemParams {
    /// `isStroke` decides the default life time: "Single" for a stroke, "All" for a shape.
    explicit RotoDrawableItemParams(bool isStroke);

    KnobDoublePtr opacity;
    KnobDoublePtr feather;
    KnobDoublePtr featherFallOff;
    KnobChoicePtr lifeTime;
    KnobBoolPtr activated;
    KnobIntPtr lifeTimeFrame;
    KnobColorPtr color;
    KnobChoicePtr compositingOperator;
    KnobDoublePtr translate;
    KnobDoublePtr rotate;
    KnobDoublePtr scale;
    KnobBoolPtr scaleUniform;
    KnobDoublePtr skewX;
    KnobDoublePtr skewY;
    KnobChoicePtr skewOrder;
    KnobDoublePtr center;
    KnobDoublePtr extraMatrix;
    KnobDoublePtr brushSize;
    KnobDoublePtr brushSpacing;
    KnobDoublePtr brushHardness;
    KnobDoublePtr brushEffect;
    KnobBoolPtr pressureOpacity;
    KnobBoolPtr pressureSize;
    KnobBoolPtr pressureHardness;
    KnobBoolPtr buildUp;
    KnobDoublePtr visiblePortion;
    KnobDoublePtr cloneTranslate;
    KnobDoublePtr cloneRotate;
    KnobDoublePtr cloneScale;
    KnobBoolPtr cloneUniform;
    KnobDoublePtr cloneSkewX;
    KnobDoublePtr cloneSkewY;
    KnobChoicePtr cloneSkewOrder;
    KnobDoublePtr cloneCenter;
    KnobChoicePtr cloneFilter;
    KnobBoolPtr blackOutside;
    KnobChoicePtr sourceType;
    KnobIntPtr timeOffset;
    KnobChoicePtr timeOffsetMode;

    /// All of them, in creation order: the order of saving and copying.
    std::list<KnobIPtr> knobs;
};

/// The options of the clone filter, with "cubic" the default.
std::vector<ChoiceOption> cloneFilterOptions();
int cloneFilterDefault();

}  // namespace Ombrix
