#include "hostsupport/interact/Interact.h"

#include <cmath>

namespace OFX::Host::Interact {
namespace {

using Property::eDouble, Property::eInt, Property::ePointer, Property::eString;

const Property::PropSpecs descriptorProperties = {
    {kOfxInteractPropHasAlpha, eInt, 1},
    {kOfxInteractPropBitDepth, eInt, 1},
    {kOmbrixOfxInteractColourPicking, eInt, 1},
};

const Property::PropSpecs instanceProperties = {
    {kOfxPropEffectInstance, ePointer, 1},         {kOfxPropInstanceData, ePointer, 1},
    {kOfxInteractPropPixelScale, eDouble, 2, "1"}, {kOfxInteractPropBackgroundColour, eDouble, 3},
    {kOfxInteractPropViewport, eDouble, 2, "100"}, {kOfxInteractPropSlaveToParam, eString, 0},
    {kOfxInteractPropSuggestedColour, eDouble, 0}, {kOfxPropOverlayColour, eDouble, 0},
    {kOmbrixOfxInteractColourPicking, eInt, 1},
};

const Property::PropSpecs argumentProperties = {
    {kOfxPropEffectInstance, ePointer, 1},
    {kOfxPropInstanceData, ePointer, 1},
    {kOfxPropTime, eDouble, 1},
    {kOfxImageEffectPropRenderScale, eDouble, 2},
    {kFnOfxImageEffectPropView, eInt, 1},
    {kOmbrixOfxPropPickerColour, eDouble, 4, "-1"},
    {kOfxInteractPropScreenPixelRatio, eDouble, 1, "1"},
    {kOfxInteractPropBackgroundColour, eDouble, 3},
    {kOfxInteractPropViewport, eDouble, 2},
    {kOfxInteractPropPixelScale, eDouble, 2, "1"},
    {kOfxInteractPropPenPosition, eDouble, 2},
    {kOfxInteractPropPenViewportPosition, eInt, 2},
    {kOfxInteractPropPenPressure, eDouble, 1},
    {kOfxPropKeyString, eString, 1},
    {kOfxPropKeySym, eInt, 1},
};

bool isSuggestedColour(const std::string& name) {
    return name == kOfxInteractPropSuggestedColour || name == kOfxPropOverlayColour;
}

}  // namespace

Descriptor::Descriptor() : _properties(descriptorProperties) {}

void Descriptor::setEntryPoint(OfxPluginEntryPoint* entryPoint, std::string pluginIdentifier) {
    _entryPoint = entryPoint;
    _pluginIdentifier = std::move(pluginIdentifier);
}

bool Descriptor::describe(int bitDepth, bool hasAlpha) {
    if (_state == eUninitialised) {
        _properties.setIntProperty(kOfxInteractPropBitDepth, bitDepth);
        _properties.setIntProperty(kOfxInteractPropHasAlpha, hasAlpha);
        _state = succeeded(callEntry(kOfxActionDescribe, getHandle(), nullptr, nullptr)) ? eDescribed : eFailed;
    }
    return _state == eDescribed;
}

OfxStatus Descriptor::callEntry(const char* action, void* handle, OfxPropertySetHandle inArgs,
                                OfxPropertySetHandle outArgs) const {
    if (_state == eFailed) return kOfxStatFailed;
    return EntryPoint{_entryPoint, _pluginIdentifier.c_str(), kOfxStatFailed}.call(action, handle, inArgs, outArgs);
}

Instance::Instance(Descriptor& descriptor, void* effectInstance)
    : _descriptor(descriptor),
      _properties(instanceProperties),
      _state(descriptor.getState()),
      _effectInstance(effectInstance),
      _argProperties(argumentProperties) {
    _properties.setPointerProperty(kOfxPropEffectInstance, effectInstance);
    _properties.setChainedSet(&descriptor.getProperties());
    hookViewProperties(this);
}

Instance::~Instance() {
    hookViewProperties(nullptr);  // The subclass, which answered them, is gone.
    Instance::callEntry(kOfxActionDestroyInstance, nullptr);
}

void Instance::hookViewProperties(Property::GetHook* hook) {
    for (const char* name : {kOfxInteractPropPixelScale, kOfxInteractPropBackgroundColour, kOfxInteractPropViewport,
                             kOfxInteractPropSuggestedColour, kOfxPropOverlayColour}) {
        _properties.setGetHook(name, hook);
        _argProperties.setGetHook(name, hook);
    }
}

OfxStatus Instance::callEntry(const char* action, Property::Set* inArgs) {
    return _state == eFailed ? kOfxStatFailed : _descriptor.callEntry(action, getHandle(), handleOf(inArgs), nullptr);
}

void Instance::getSlaveToParam(std::vector<std::string>& params) const {
    const auto& names = _properties.getStringValues(kOfxInteractPropSlaveToParam);
    params.insert(params.end(), names.begin(), names.end());
}

Property::HookDoubles Instance::askView(const std::string& name) const {
    double a = 0, b = 0, c = 0;
    if (name == kOfxInteractPropPixelScale) {
        getPixelScale(a, b);
        return {a, b};
    }
    if (name == kOfxInteractPropViewport) {
        getViewportSize(a, b);
        return {a, b};
    }
    if (name == kOfxInteractPropBackgroundColour) {
        getBackgroundColour(a, b, c);
        return {a, b, c};
    }
    if (!isSuggestedColour(name)) throw Property::Exception(kOfxStatErrUnknown);
    if (!getSuggestedColour(a, b, c)) throw Property::Exception(kOfxStatReplyDefault);
    return {a, b, c};
}

int Instance::getDimension(const std::string& name) const {
    if (name == kOfxInteractPropPixelScale || name == kOfxInteractPropViewport) return 2;
    if (name == kOfxInteractPropBackgroundColour) return 3;
    if (!isSuggestedColour(name)) throw Property::Exception(kOfxStatErrValue);
    double r = 0, g = 0, b = 0;
    return getSuggestedColour(r, g, b) ? 3 : 0;
}

double Instance::getDoubleProperty(const std::string& name, int index) const {
    return name == kOfxInteractPropScreenPixelRatio ? getScreenPixelRatio() : askView(name).at(index);
}

void Instance::getDoublePropertyN(const std::string& name, double* values, int count) const {
    askView(name).copyTo(values, count);
}

OfxStatus Instance::createInstanceAction() {
    const OfxStatus status = callEntry(kOfxActionCreateInstance, nullptr);
    _state = succeeded(status) ? eCreated : eFailed;
    return status;
}

void Instance::initArgProp(const Event& event) {
    OfxPointD pixelScale{1, 1};
    getPixelScale(pixelScale.x, pixelScale.y);
    const OfxRGBAColourD picked = event.pickerColour ? *event.pickerColour : OfxRGBAColourD{-1, -1, -1, -1};

    _argProperties.setPoint(kOfxInteractPropPixelScale, pixelScale);
    _argProperties.setPointerProperty(kOfxPropEffectInstance, _effectInstance);
    _argProperties.setPointerProperty(kOfxPropInstanceData, _properties.getPointerProperty(kOfxPropInstanceData));
    _argProperties.setDoubleProperty(kOfxPropTime, event.time);
    _argProperties.setPoint(kOfxImageEffectPropRenderScale, event.renderScale);
    _argProperties.setIntProperty(kFnOfxImageEffectPropView, event.view);
    _argProperties.setDoubleProperty(kOfxInteractPropScreenPixelRatio, getScreenPixelRatio());

    // The pixel under the pen may well be NaN, which the set's own setters refuse.
    const double colour[] = {picked.r, picked.g, picked.b, picked.a};
    _argProperties.fetchDoubleProperty(kOmbrixOfxPropPickerColour)->setValueN(colour, 4);
}

OfxStatus Instance::sendEvent(const char* action, const Event& event) {
    if (std::isnan(event.time)) return kOfxStatErrValue;
    initArgProp(event);
    return callEntry(action, &_argProperties);
}

OfxStatus Instance::sendPenEvent(const char* action, const Event& event, const OfxPointD& position,
                                 const OfxPointI& viewportPosition, double pressure) {
    const int pixel[] = {viewportPosition.x, viewportPosition.y};
    _argProperties.setPoint(kOfxInteractPropPenPosition, position);
    _argProperties.setIntPropertyN(kOfxInteractPropPenViewportPosition, pixel, 2);
    _argProperties.setDoubleProperty(kOfxInteractPropPenPressure, pressure);
    return sendEvent(action, event);
}

OfxStatus Instance::sendKeyEvent(const char* action, const Event& event, int key, const char* keyString) {
    _argProperties.setIntProperty(kOfxPropKeySym, key);
    _argProperties.setStringProperty(kOfxPropKeyString, keyString ? keyString : "");
    return sendEvent(action, event);
}

OfxStatus Instance::drawAction(OfxTime time, const OfxPointD& renderScale, int view,
                               const OfxRGBAColourD* pickerColour) {
    return sendEvent(kOfxInteractActionDraw, {time, renderScale, view, pickerColour});
}

OfxStatus Instance::penMotionAction(OfxTime time, const OfxPointD& renderScale, int view,
                                    const OfxRGBAColourD* pickerColour, const OfxPointD& penPosition,
                                    const OfxPointI& penViewportPosition, double pressure) {
    return sendPenEvent(kOfxInteractActionPenMotion, {time, renderScale, view, pickerColour}, penPosition,
                        penViewportPosition, pressure);
}

OfxStatus Instance::penUpAction(OfxTime time, const OfxPointD& renderScale, int view,
                                const OfxRGBAColourD* pickerColour, const OfxPointD& penPosition,
                                const OfxPointI& penViewportPosition, double pressure) {
    return sendPenEvent(kOfxInteractActionPenUp, {time, renderScale, view, pickerColour}, penPosition,
                        penViewportPosition, pressure);
}

OfxStatus Instance::penDownAction(OfxTime time, const OfxPointD& renderScale, int view,
                                  const OfxRGBAColourD* pickerColour, const OfxPointD& penPosition,
                                  const OfxPointI& penViewportPosition, double pressure) {
    return sendPenEvent(kOfxInteractActionPenDown, {time, renderScale, view, pickerColour}, penPosition,
                        penViewportPosition, pressure);
}

OfxStatus Instance::keyDownAction(OfxTime time, const OfxPointD& renderScale, int view,
                                  const OfxRGBAColourD* pickerColour, int key, const char* keyString) {
    return sendKeyEvent(kOfxInteractActionKeyDown, {time, renderScale, view, pickerColour}, key, keyString);
}

OfxStatus Instance::keyUpAction(OfxTime time, const OfxPointD& renderScale, int view,
                                const OfxRGBAColourD* pickerColour, int key, const char* keyString) {
    return sendKeyEvent(kOfxInteractActionKeyUp, {time, renderScale, view, pickerColour}, key, keyString);
}

OfxStatus Instance::keyRepeatAction(OfxTime time, const OfxPointD& renderScale, int view,
                                    const OfxRGBAColourD* pickerColour, int key, const char* keyString) {
    return sendKeyEvent(kOfxInteractActionKeyRepeat, {time, renderScale, view, pickerColour}, key, keyString);
}

OfxStatus Instance::gainFocusAction(OfxTime time, const OfxPointD& renderScale, int view,
                                    const OfxRGBAColourD* pickerColour) {
    return sendEvent(kOfxInteractActionGainFocus, {time, renderScale, view, pickerColour});
}

OfxStatus Instance::loseFocusAction(OfxTime time, const OfxPointD& renderScale, int view,
                                    const OfxRGBAColourD* pickerColour) {
    return sendEvent(kOfxInteractActionLoseFocus, {time, renderScale, view, pickerColour});
}

}  // namespace OFX::Host::Interact
