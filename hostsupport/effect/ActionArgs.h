#pragma once

#include "hostsupport/property/Set.h"

/// The arguments that several actions share. Each action keeps a static set of its rows, and copies it for each call.
namespace OFX::Host::ImageEffect::Args {

inline constexpr Property::PropSpec time{kOfxPropTime, Property::eDouble, 1};
inline constexpr Property::PropSpec view{kFnOfxImageEffectPropView, Property::eInt, 1};
inline constexpr Property::PropSpec renderScale{kOfxImageEffectPropRenderScale, Property::eDouble, 2};
inline constexpr Property::PropSpec renderWindow{kOfxImageEffectPropRenderWindow, Property::eInt, 4};
inline constexpr Property::PropSpec field{kOfxImageEffectPropFieldToRender, Property::eString, 1};
inline constexpr Property::PropSpec qualityDraft{kOfxImageEffectPropRenderQualityDraft, Property::eInt, 1};
inline constexpr Property::PropSpec frameRange{kOfxImageEffectPropFrameRange, Property::eDouble, 2};
inline constexpr Property::PropSpec name{kOfxPropName, Property::eString, 1};

/// A copy of `rows` with the time and the view filled in.
inline Property::Set at(const Property::Set& rows, OfxTime timeValue, int viewValue) {
    Property::Set args(rows);
    args.setDoubleProperty(time.name, timeValue);
    args.setIntProperty(view.name, viewValue);
    return args;
}

/// The in-arguments of the instance-changed action, for the clip or the parameter of that name.
inline Property::Set instanceChanged(const char* type, const std::string& changed, const std::string& reason,
                                     OfxTime timeValue, const OfxPointD& scale) {
    Property::Set args = {
        {kOfxPropType, Property::eString, 1, type},
        {kOfxPropName, Property::eString, 1, changed.c_str()},
        {kOfxPropChangeReason, Property::eString, 1, reason.c_str()},
        time,
        renderScale,
    };
    args.setDoubleProperty(time.name, timeValue);
    args.setPoint(renderScale.name, scale);
    return args;
}

}  // namespace OFX::Host::ImageEffect::Args
