#include "engine/ofx/params/CustomParamInterpolation.h"

#include "engine/knobs/core/KnobI.h"
#include "hostsupport/property/Set.h"
#include "ofx/Properties.h"

namespace Ombrix {

namespace Property = OFX::Host::Property;

StringAnimationManager::CustomInterpolation makeCustomParamInterpolation(const KnobI& knob,
                                                                         OfxCustomParamInterpFuncV1* callback,
                                                                         OfxParamSetHandle handle) {
    using Key = StringAnimationManager::TimedString;
    return [&knob, callback, handle](double time, const Key& previous, const Key& next) {
        Property::Set inArgs({
            {kOfxPropName, Property::eString, 1},
            {kOfxPropTime, Property::eDouble, 1},
            {kOfxParamPropCustomValue, Property::eString, 2},
            {kOfxParamPropInterpolationTime, Property::eDouble, 2},
            {kOfxParamPropInterpolationAmount, Property::eDouble, 1},
        });
        inArgs.setStringProperty(kOfxPropName, knob.getName());
        inArgs.setDoubleProperty(kOfxPropTime, time);
        inArgs.setStringProperty(kOfxParamPropCustomValue, previous.value, 0);
        inArgs.setStringProperty(kOfxParamPropCustomValue, next.value, 1);
        inArgs.setDoubleProperty(kOfxParamPropInterpolationTime, previous.time, 0);
        inArgs.setDoubleProperty(kOfxParamPropInterpolationTime, next.time, 1);
        inArgs.setDoubleProperty(kOfxParamPropInterpolationAmount,
                                 (time - previous.time) / (next.time - previous.time));

        Property::Set outArgs({{kOfxParamPropCustomValue, Property::eString, 1}});
        // A plug-in that fails leaves the text empty, and the earlier key's is then read instead.
        callback(handle, inArgs.getHandle(), outArgs.getHandle());
        return outArgs.getStringProperty(kOfxParamPropCustomValue);
    };
}

}  // namespace Ombrix
