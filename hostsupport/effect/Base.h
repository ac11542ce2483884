#pragma once

#include <list>

#include "hostsupport/property/Set.h"

namespace OFX::Host::ImageEffect {

/// The properties that the descriptor and the instance of an effect share. An absent one reads as false or empty.
class Base {
public:
    /// A viewer shortcut that the plug-in proposes.
    struct PluginShortcut {
        std::string shortcutID;
        int symbol;  ///< an X11 keysym
        bool hasCtrlModifier;
        bool hasAltModifier;
        bool hasShiftModifier;
        bool hasMetaModifier;
        bool hasKeypadModifier;
    };

    /// For the planes that the effect does not render.
    enum PassThroughLevel { ePassThroughNone, ePassThroughNonRenderedPlanes, ePassThroughRenderAllRequestedPlanes };

    explicit Base(const Property::Set& properties) : _properties(properties) {}
    virtual ~Base() = default;

    virtual bool verifyHandle() { return true; }
    OfxImageEffectHandle getHandle() const { return reinterpret_cast<OfxImageEffectHandle>(const_cast<Base*>(this)); }
    Property::Set& getProps() { return _properties; }
    const Property::Set& getProps() const { return _properties; }

    /// The short and the long label fall back on the label, and the label on the name.
    const std::string& getShortLabel() const;
    const std::string& getLabel() const;
    const std::string& getLongLabel() const;
    const std::string& getPluginGrouping() const;
    const std::string& getRenderThreadSafety() const;
    OfxPluginEntryPoint* getOverlayInteractMainEntry() const;

    bool isContextSupported(std::string_view context) const;
    bool isPixelDepthSupported(std::string_view depth) const;

    /// A plug-in that lists no OpenGL depth takes any.
    bool isOpenGLPixelDepthSupported(std::string_view depth) const;
    bool isClipPreferencesSlaveParam(std::string_view name) const;

    bool isSingleInstance() const { return flag(kOfxImageEffectPluginPropSingleInstance); }
    bool getUsesMultiThreading() const { return flag(kOmbrixOfxImageEffectPluginUsesMultipleThread); }
    bool getHostFrameThreading() const { return flag(kOfxImageEffectPluginPropHostFrameThreading); }
    bool supportsMultiResolution() const { return flag(kOfxImageEffectPropSupportsMultiResolution); }
    bool supportsTiles() const { return flag(kOfxImageEffectPropSupportsTiles); }
    bool temporalAccess() const { return flag(kOfxImageEffectPropTemporalClipAccess); }
    bool fieldRenderTwiceAlways() const { return flag(kOfxImageEffectPluginPropFieldRenderTwiceAlways); }
    bool supportsMultipleClipDepths() const { return flag(kOfxImageEffectPropMultipleClipDepths); }
    bool supportsMultipleClipPARs() const { return flag(kOfxImageEffectPropSupportsMultipleClipPARs); }
    bool prefersSequentialRender() const { return flag(kOfxImageEffectInstancePropSequentialRender); }
    bool supportsRenderQuality() const { return flag(kOfxImageEffectPropRenderQualityDraft); }
    bool canTransform() const { return flag(kFnOfxImageEffectCanTransform); }
    bool canDistort() const { return flag(kOfxImageEffectPropCanDistort); }
    bool isMultiPlanar() const { return flag(kFnOfxImageEffectPropMultiPlanar); }
    bool isViewAware() const { return flag(kFnOfxImageEffectPropViewAware); }
    bool isHostMaskingEnabled() const { return flag(kOmbrixOfxImageEffectPropHostMasking); }
    bool isHostMixingEnabled() const { return flag(kOmbrixOfxImageEffectPropHostMixing); }
    bool isDeprecated() const { return flag(kOmbrixOfxImageEffectPropDeprecated); }
    bool isPluginDescriptionInMarkdown() const { return flag(kOmbrixOfxPropDescriptionIsMarkdown); }
    bool requiresSequentialRender() const;
    PassThroughLevel getPassThroughForNonRenderedPlanes() const;

    /// 0: depends on the view; 1: only its pass-through planes do; 2: nothing does.
    int getViewInvariance() const { return _properties.getIntProperty(kFnOfxImageEffectPropViewInvariance); }

    /// These append to the list, which may be null.
    void getInViewportParametersName(std::list<std::string>* names) const;
    void getDefaultCursors(std::list<std::string>* cursors) const;

    /// Appends nothing when the plug-in's parallel lists differ in length.
    void getPluginDefaultShortcuts(std::list<PluginShortcut>* shortcuts) const;

    void setSelectionRectangleState(double x1, double y1, double x2, double y2);

protected:
    bool contains(const char* property, std::string_view value) const;

    Property::Set _properties;

private:
    bool flag(const char* property) const { return _properties.getIntProperty(property) != 0; }
    void appendValues(const char* property, std::list<std::string>* list) const;
};

}  // namespace OFX::Host::ImageEffect
