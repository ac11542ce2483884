#pragma once

#include "hostsupport/host/PluginCall.h"
#include "hostsupport/property/HookValues.h"
#include "hostsupport/property/Set.h"

/// Plug-in code that draws in a view and reacts to the pen, the keys and the focus. Main thread only.
namespace OFX::Host::Interact {

enum State { eUninitialised, eDescribed, eCreated, eFailed };

class Base {
public:
    virtual ~Base() = default;

    OfxInteractHandle getHandle() { return reinterpret_cast<OfxInteractHandle>(this); }
    virtual OfxPropertySetHandle getPropHandle() = 0;
};

class Descriptor : public Base {
public:
    Descriptor();

    /// The identifier names the plug-in in error messages.
    void setEntryPoint(OfxPluginEntryPoint* entryPoint, std::string pluginIdentifier);

    /// Sends the describe action, the first time only. True when the interact is described.
    bool describe(int bitDepth, bool hasAlpha);

    /// kOfxStatFailed when there is no entry point, the description failed, or the plug-in throws.
    OfxStatus callEntry(const char* action, void* handle, OfxPropertySetHandle inArgs,
                        OfxPropertySetHandle outArgs) const;

    State getState() const { return _state; }
    Property::Set& getProperties() { return _properties; }
    const Property::Set& getProperties() const { return _properties; }
    OfxPropertySetHandle getPropHandle() override { return _properties.getHandle(); }

private:
    Property::Set _properties;
    State _state = eUninitialised;
    OfxPluginEntryPoint* _entryPoint = nullptr;
    std::string _pluginIdentifier;
};

/// A live interact. The subclass supplies the view.
class Instance : public Base, public Property::GetHook {
public:
    Instance(Descriptor& descriptor, void* effectInstance);
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    /// Sends the destroy action, unless something failed.
    ~Instance() override;

    State getState() const { return _state; }
    Property::Set& getProperties() { return _properties; }
    const Property::Set& getProperties() const { return _properties; }
    OfxPropertySetHandle getPropHandle() override { return _properties.getHandle(); }

    virtual OfxStatus callEntry(const char* action, Property::Set* inArgs);

    virtual void getViewportSize(double& width, double& height) const = 0;
    virtual void getPixelScale(double& xScale, double& yScale) const = 0;
    virtual double getScreenPixelRatio() const = 0;
    virtual void getBackgroundColour(double& r, double& g, double& b) const = 0;
    /// False when the host has no suggestion.
    virtual bool getSuggestedColour(double& r, double& g, double& b) const = 0;
    virtual OfxStatus swapBuffers() = 0;
    virtual OfxStatus redraw() = 0;

    /// Appends the names of the parameters whose changes must redraw the interact.
    virtual void getSlaveToParam(std::vector<std::string>& params) const;

    int getDimension(const std::string& name) const override;
    double getDoubleProperty(const std::string& name, int index) const override;
    void getDoublePropertyN(const std::string& name, double* values, int count) const override;

    virtual OfxStatus createInstanceAction();

    /// These answer kOfxStatErrValue for a NaN time. `pickerColour` may be null; keys are X11 keysyms.
    virtual OfxStatus drawAction(OfxTime time, const OfxPointD& renderScale, int view,
                                 const OfxRGBAColourD* pickerColour);
    virtual OfxStatus penMotionAction(OfxTime time, const OfxPointD& renderScale, int view,
                                      const OfxRGBAColourD* pickerColour, const OfxPointD& penPosition,
                                      const OfxPointI& penViewportPosition, double pressure);
    virtual OfxStatus penUpAction(OfxTime time, const OfxPointD& renderScale, int view,
                                  const OfxRGBAColourD* pickerColour, const OfxPointD& penPosition,
                                  const OfxPointI& penViewportPosition, double pressure);
    virtual OfxStatus penDownAction(OfxTime time, const OfxPointD& renderScale, int view,
                                    const OfxRGBAColourD* pickerColour, const OfxPointD& penPosition,
                                    const OfxPointI& penViewportPosition, double pressure);
    virtual OfxStatus keyDownAction(OfxTime time, const OfxPointD& renderScale, int view,
                                    const OfxRGBAColourD* pickerColour, int key, const char* keyString);
    virtual OfxStatus keyUpAction(OfxTime time, const OfxPointD& renderScale, int view,
                                  const OfxRGBAColourD* pickerColour, int key, const char* keyString);
    virtual OfxStatus keyRepeatAction(OfxTime time, const OfxPointD& renderScale, int view,
                                      const OfxRGBAColourD* pickerColour, int key, const char* keyString);
    virtual OfxStatus gainFocusAction(OfxTime time, const OfxPointD& renderScale, int view,
                                      const OfxRGBAColourD* pickerColour);
    virtual OfxStatus loseFocusAction(OfxTime time, const OfxPointD& renderScale, int view,
                                      const OfxRGBAColourD* pickerColour);

private:
    /// What every event carries.
    struct Event {
        OfxTime time;
        OfxPointD renderScale;
        int view;
        const OfxRGBAColourD* pickerColour;
    };

    /// The view's values for a hooked property.
    Property::HookDoubles askView(const std::string& name) const;
    void hookViewProperties(Property::GetHook* hook);
    void initArgProp(const Event& event);
    OfxStatus sendEvent(const char* action, const Event& event);
    OfxStatus sendPenEvent(const char* action, const Event& event, const OfxPointD& position,
                           const OfxPointI& viewportPosition, double pressure);
    OfxStatus sendKeyEvent(const char* action, const Event& event, int key, const char* keyString);

    Descriptor& _descriptor;
    Property::Set _properties;
    State _state;
    void* _effectInstance;
    Property::Set _argProperties;
};

}  // namespace OFX::Host::Interact
