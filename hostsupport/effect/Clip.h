#pragma once

#include "hostsupport/property/Set.h"

namespace OFX::Host::ImageEffect {

class Image;
class Instance;
class Texture;

/// What the descriptor and the instance of a clip share.
class ClipBase {
public:
    explicit ClipBase(const Property::Set& properties) : _properties(properties) {}
    virtual ~ClipBase() = default;

    virtual bool verifyHandle() { return true; }
    OfxImageClipHandle getHandle() const { return reinterpret_cast<OfxImageClipHandle>(const_cast<ClipBase*>(this)); }
    OfxPropertySetHandle getPropHandle() const { return _properties.getHandle(); }
    Property::Set& getProps() { return _properties; }
    const Property::Set& getProps() const { return _properties; }

    const std::string& getName() const { return _properties.getStringProperty(kOfxPropName); }

    /// The short and the long label fall back on the label, and the label on the name.
    const std::string& getShortLabel() const;
    const std::string& getLabel() const;
    const std::string& getLongLabel() const;
    const std::string& getHint() const { return _properties.getStringProperty(kOfxParamPropHint); }
    const std::string& getFieldExtraction() const;

    const std::vector<std::string>& getSupportedComponents() const;
    bool isSupportedComponent(std::string_view components) const;

    bool isOutput() const { return getName() == kOfxImageEffectOutputClipName; }
    bool isSecret() const { return flag(kOfxParamPropSecret); }
    bool temporalAccess() const { return flag(kOfxImageEffectPropTemporalClipAccess); }
    bool isOptional() const { return flag(kOfxImageClipPropOptional); }
    bool isMask() const { return flag(kOfxImageClipPropIsMask); }
    bool supportsTiles() const { return flag(kOfxImageEffectPropSupportsTiles); }
    bool canTransform() const { return flag(kFnOfxImageEffectCanTransform); }
    bool canDistort() const { return flag(kOfxImageEffectPropCanDistort); }

protected:
    Property::Set _properties;

private:
    bool flag(const char* property) const { return _properties.getIntProperty(property) != 0; }
};

/// An input or the output of an effect, as the plug-in declares it.
class ClipDescriptor : public ClipBase {
public:
    explicit ClipDescriptor(const std::string& name);
};

/// A live clip. The subclass answers for the stream, on the thread of the action that asks; the strings that it
/// returns must outlive the call.
class ClipInstance : public ClipBase, public Property::GetHook, public Property::NotifyHook {
public:
    /// `effectInstance` may be null.
    ClipInstance(Instance* effectInstance, const ClipDescriptor& descriptor);
    ClipInstance(const ClipInstance&) = delete;
    ClipInstance& operator=(const ClipInstance&) = delete;

    Instance* getEffectInstance() const { return _effectInstance; }
    bool isOutput() const { return _isOutput; }

    /// Each is called after its property was written.
    virtual void setSecret() {}
    virtual void setLabel() {}
    virtual void setHint() {}

    /// The depth and the components that the clip preferences chose.
    virtual const std::string& getPixelDepth() const { return _pixelDepth; }
    void setPixelDepth(const std::string& depth) { _pixelDepth = depth; }
    virtual const std::string& getComponents() const { return _components; }
    virtual void setComponents(const std::string& components) { _components = components; }

    /// The planes that the clip carries. The default, which is not thread-safe, is the components alone.
    virtual const std::vector<std::string>& getComponentsPresent() const;

    /// "Unmapped" means before the clip preferences apply.
    virtual const std::string& getUnmappedBitDepth() const = 0;
    virtual const std::string& getUnmappedComponents() const = 0;
    virtual double getUnmappedFrameRate() const = 0;
    virtual void getUnmappedFrameRange(double& start, double& end) const = 0;

    virtual const std::string& getPremult() const = 0;
    virtual OfxRectI getFormat() const = 0;
    virtual double getAspectRatio() const = 0;
    virtual double getFrameRate() const = 0;
    virtual void getFrameRange(double& start, double& end) const = 0;
    virtual const std::string& getFieldOrder() const = 0;
    virtual bool getConnected() const = 0;
    virtual bool getContinuousSamples() const = 0;

    /// These hand the caller one reference, or null. `bounds` is canonical and may be null, as may `format`. A view
    /// of -1 is that of the running action.
    virtual Image* getImage(OfxTime time, const OfxRectD* bounds) = 0;
    virtual Image* getImagePlane(OfxTime time, int view, const std::string& plane, const OfxRectD* bounds) = 0;
    virtual Image* getStereoscopicImage(OfxTime time, int view, const OfxRectD* bounds) = 0;
    virtual Texture* loadTexture(OfxTime time, const char* format, const OfxRectD* bounds) = 0;

    virtual OfxRectD getRegionOfDefinition(OfxTime time) const = 0;
    virtual OfxRectD getRegionOfDefinition(OfxTime time, int view) const = 0;

    /// Told before a render, transform or distortion action.
    virtual void setActionView(int view) = 0;

    /// The components to feed the clip with when these are on offer. The result may be the argument itself.
    virtual const std::string& findSupportedComp(const std::string& components) const;

    /// Tells the plug-in that this clip changed.
    OfxStatus instanceChangedAction(const std::string& reason, OfxTime time, const OfxPointD& renderScale);

    void notify(const std::string& name, bool singleValue, int indexOrCount) override;
    void reset(const std::string& name) override;
    double getDoubleProperty(const std::string& name, int index) const override;
    void getDoublePropertyN(const std::string& name, double* values, int count) const override;
    int getIntProperty(const std::string& name, int index) const override;
    void getIntPropertyN(const std::string& name, int* values, int count) const override;
    const std::string& getStringProperty(const std::string& name, int index) const override;
    void getStringPropertyN(const std::string& name, const char** values, int count) const override;
    int getDimension(const std::string& name) const override;

private:
    const std::string* firstSupported(std::initializer_list<std::string_view> candidates) const;

    Instance* _effectInstance;
    bool _isOutput;
    std::string _pixelDepth = kOfxBitDepthNone;
    std::string _components = kOfxImageComponentNone;
    mutable std::vector<std::string> _componentsPresent;
};

}  // namespace OFX::Host::ImageEffect
