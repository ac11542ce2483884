#include "engine/ofx/params/NumericKnobSetup.h"

#include <algorithm>
#include <string_view>

#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"

namespace Ombrix {
namespace {

using OFX::Host::Param::Descriptor;

struct SharedKnobPart {
    const char* property;
    int value;
    const char* suffix;
    int dimension;
    int first;
};

constexpr SharedKnobPart kSharedKnobParts[] = {
    {kOmbrixOfxParamPropTypeRectangle, 1, "_position", 4, 0},
    {kOmbrixOfxParamPropTypeRectangle, 2, "_size", 4, 2},
    {kOmbrixOfxParamTypeMatrix3x3, 1, "_row1", 9, 0},
    {kOmbrixOfxParamTypeMatrix3x3, 2, "_row2", 9, 3},
    {kOmbrixOfxParamTypeMatrix3x3, 3, "_row3", 9, 6},
};

enum DoubleTrait : unsigned {
    kFractionOfWidth = 1 << 0,
    kFractionOfHeight = 1 << 1,
    kFractionOfFormat = 1 << 2,
    kSpatial = 1 << 3,
    kPoint = 1 << 4,    ///< Dragged in the viewer rather than with a slider.
    kFoldable = 1 << 5,  ///< Equal dimensions show as one.
    kAnyFraction = kFractionOfWidth | kFractionOfHeight | kFractionOfFormat,
};

constexpr std::pair<std::string_view, unsigned> kDoubleTypes[] = {
    {kOfxParamDoubleTypeScale, kFoldable},
    {kOfxParamDoubleTypeXY, kSpatial | kFoldable},
    {kOfxParamDoubleTypeXYAbsolute, kSpatial | kPoint},
    {kOfxParamDoubleTypeNormalisedX, kFractionOfWidth},
    {kOfxParamDoubleTypeNormalisedXAbsolute, kFractionOfWidth},
    {kOfxParamDoubleTypeNormalisedY, kFractionOfHeight},
    {kOfxParamDoubleTypeNormalisedYAbsolute, kFractionOfHeight},
    {kOfxParamDoubleTypeNormalisedXY, kFractionOfFormat | kSpatial | kFoldable},
    {kOfxParamDoubleTypeNormalisedXYAbsolute, kFractionOfFormat | kSpatial | kPoint},
};

unsigned traitsOf(const Descriptor& descriptor) {
    for (const auto& [type, traits] : kDoubleTypes) {
        if (type == descriptor.getDoubleType()) return traits;
    }
    return 0;
}

bool hasNormalisedDefault(const Descriptor& descriptor) {
    return descriptor.getDefaultCoordinateSystem() == kOfxParamCoordinatesNormalised;
}

void setUpScalar(KnobDouble& knob, const Descriptor& descriptor) {
    const unsigned traits = traitsOf(descriptor);
    if (traits & kFractionOfWidth) knob.setNormalizationPolicy(0, eNormalizationPolicyX);
    if (traits & kFractionOfHeight) knob.setNormalizationPolicy(0, eNormalizationPolicyY);
    knob.setDefaultValuesAreNormalized(hasNormalisedDefault(descriptor) || (traits & kAnyFraction));
}

void setUpPair(KnobDouble& knob, KnobSlice slice, const ParamSite& site) {
    const unsigned traits = traitsOf(site.descriptor);
    const bool isRectanglePart = knob.getDimension() == 4;
    if (traits & kFractionOfFormat) {
        for (const int x : {0, slice.first}) {
            knob.setNormalizationPolicy(x, eNormalizationPolicyX);
            knob.setNormalizationPolicy(x + 1, eNormalizationPolicyY);
        }
    }
    knob.setDefaultValuesAreNormalized(hasNormalisedDefault(site.descriptor) || (traits & kFractionOfFormat));
    knob.setSpatial(traits & kSpatial);
    knob.setCanAutoFoldDimensions(traits & kFoldable);
    if (isRectanglePart) knob.setAsRectangle();
    if (isRectanglePart || (traits & kPoint)) knob.disableSlider();

    const bool needsHandle = (traits & kPoint) && !isRectanglePart && !site.instance.getOverlayInteractMainEntry();
    if (needsHandle || site.descriptor.getProperties().getIntProperty(kOfxParamPropUseHostOverlayHandle) == 1) {
        knob.setHasHostOverlayHandle(true);
    }
}

}  // namespace

KnobPlacement placeNumericParam(const Descriptor& descriptor, int components) {
    const std::string& name = descriptor.getName();
    for (const SharedKnobPart& part : kSharedKnobParts) {
        if (descriptor.getProperties().getIntProperty(part.property) == part.value) {
            return {name.substr(0, name.find(part.suffix)), part.dimension, {part.first, components}};
        }
    }
    return {name, components, {0, components}};
}

std::vector<std::string> partnersOf(const Descriptor& descriptor) {
    std::vector<std::string> partners;
    const std::string& name = descriptor.getName();
    for (const SharedKnobPart& part : kSharedKnobParts) {
        if (descriptor.getProperties().getIntProperty(part.property) != part.value) continue;
        const std::string base = name.substr(0, name.find(part.suffix));
        for (const SharedKnobPart& partner : kSharedKnobParts) {
            if (partner.property == part.property && partner.value != part.value) {
                partners.push_back(base + partner.suffix);
            }
        }
        break;
    }
    return partners;
}

void setUpNumericKnob(KnobInt& knob, KnobSlice slice, const ParamSite& site) {
    // Only a triple has steps of its own, one per component; a step of 0 or none is 1.
    const bool hasSteps = slice.count == 3;
    for (int i = 0; i < slice.count; ++i) {
        const int step = hasSteps ? site.descriptor.getProperties().getIntProperty(kOfxParamPropIncrement, i) : 0;
        knob.setIncrement(step > 0 ? step : 1, slice.first + i);
    }
    if (knob.getDimension() == 4) {
        knob.setAsRectangle();
        knob.disableSlider();
    }
}

void setUpNumericKnob(KnobDouble& knob, KnobSlice slice, const ParamSite& site) {
    const double increment = site.descriptor.getProperties().getDoubleProperty(kOfxParamPropIncrement);
    const int digits = site.descriptor.getProperties().getIntProperty(kOfxParamPropDigits);
    for (int dimension = slice.first; dimension < slice.end(); ++dimension) {
        knob.setIncrement(increment, dimension);
        // A lone number that declares no digits keeps the knob's own.
        if (digits > 0 || slice.count > 1) knob.setDecimals(digits, dimension);
    }

    if (slice.count == 1) {
        setUpScalar(knob, site.descriptor);
    } else if (slice.count == 2) {
        setUpPair(knob, slice, site);
    } else {
        knob.setCanAutoFoldDimensions(site.descriptor.getDoubleType() == kOfxParamDoubleTypeScale);
    }
}

}  // namespace Ombrix
