// An image-effect plug-in: its factory (description, in every context) and its instances (the actions).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ofx/Core.h"
#include "plugins/support/Clips.h"
#include "plugins/support/Params.h"
#include "plugins/support/Properties.h"

namespace fx {

/// The effect being described, in general or in one context.
class EffectDescriptor {
public:
    explicit EffectDescriptor(OfxImageEffectHandle handle);
    OfxImageEffectHandle handle() const { return handle_; }
    const PropertySet& properties() const { return props_; }

    void setLabels(const std::string& label, const std::string& shortLabel = {}, const std::string& longLabel = {});
    void setGrouping(const std::string& grouping);
    void setDescription(const std::string& text);
    void setSupportedContexts(const std::vector<std::string>& contexts);
    void setSupportedPixelDepths(const std::vector<std::string>& depths);
    /// kOfxImageEffectRenderFullySafe and the like.
    void setRenderThreadSafety(const char* safety);
    void setHostFrameThreading(bool on);
    void setSupportsTiles(bool on);
    void setSupportsMultiResolution(bool on);
    void setSupportsMultipleClipDepths(bool on);
    void setSupportsMultipleClipPARs(bool on);
    void setTemporalClipAccess(bool on);
    void setSequentialRender(int preference);
    /// Renders several planes in one action; see ImageEffect::getClipComponents.
    void setMultiPlanar(bool on);
    /// 0: planes the effect does not render are black; 1: they come from the pass-through clip; 2: all of them do.
    void setPassThroughComponents(int level);

    ClipDescriptor defineClip(const std::string& name);
    /// kOfxParamTypeInteger and the like.
    ParamDescriptor defineParam(const char* type, const std::string& name);
    /// A page; its children are the names added by addToPage, in order.
    ParamDescriptor definePage(const std::string& name);
    void addToPage(const ParamDescriptor& page, const std::string& childName);

private:
    OfxImageEffectHandle handle_;
    PropertySet props_;
    OfxParamSetHandle params_ = nullptr;
};

struct RenderArguments {
    double time = 0;
    OfxPointD renderScale{1, 1};
    OfxRectI renderWindow{0, 0, 0, 0};
    std::string field;
    int view = 0;
    bool sequential = false;
    bool interactive = false;
    bool draft = false;
    /// For a multi-planar effect, the planes to render: kFnOfxImagePlaneColour or the names it listed.
    std::vector<std::string> planes;
};

struct SequenceArguments {
    OfxRangeD frameRange{0, 0};
    double frameStep = 1;
    OfxPointD renderScale{1, 1};
    bool interactive = false;
    bool sequential = false;
    int view = 0;
};

struct TimeAndScale {
    double time = 0;
    OfxPointD renderScale{1, 1};
    int view = 0;
};

struct IsIdentityArguments : TimeAndScale {
    OfxRectI renderWindow{0, 0, 0, 0};
    std::string field;
};

struct ChangeArguments : TimeAndScale {
    /// kOfxChangeUserEdited, kOfxChangePluginEdited or kOfxChangeTime.
    std::string reason;
};

/// Out-arguments of the clip-preferences action.
class ClipPreferences {
public:
    explicit ClipPreferences(const PropertySet& out) : out_(out) {}
    void setComponents(const std::string& clip, const std::string& components);
    void setPixelDepth(const std::string& clip, const std::string& depth);
    void setPixelAspectRatio(const std::string& clip, double par);
    void setOutputPremultiplication(const std::string& premult);
    void setOutputFrameRate(double fps);
    void setOutputFrameVarying(bool on);
    /// The output format, in pixels at scale 1.
    void setOutputFormat(const OfxRectI& format);

private:
    PropertySet out_;
};

/// Out-arguments of the regions-of-interest action, in canonical coordinates.
class RegionsOfInterest {
public:
    explicit RegionsOfInterest(const PropertySet& out) : out_(out) {}
    void set(const std::string& clip, const OfxRectD& region);

private:
    PropertySet out_;
};

/// Out-arguments of the frames-needed action.
class FramesNeeded {
public:
    explicit FramesNeeded(const PropertySet& out) : out_(out) {}
    /// Ranges as pairs (first, last).
    void set(const std::string& clip, const std::vector<OfxRangeD>& ranges);

private:
    PropertySet out_;
};

/// Out-arguments of the clip-components action of a multi-planar effect.
class ClipComponents {
public:
    explicit ClipComponents(const PropertySet& out) : out_(out) {}
    /// The planes that `clip` needs or, for the output, produces: components strings such as
    /// kOfxImageComponentRGBA or a host plane "OmbrixOfxImageComponentsPlaneName_…".
    void set(const std::string& clip, const std::vector<std::string>& components);
    /// Where the planes the effect does not produce come from; an empty clip name for nowhere.
    void setPassThrough(const std::string& clip, double time, int view);

private:
    PropertySet out_;
};

/// One live instance. Action methods run on the threads the host chooses; render and the region actions may run
/// on several at once in a fully safe plug-in. A method that does nothing lets the host apply its default.
class ImageEffect {
public:
    explicit ImageEffect(OfxImageEffectHandle handle);
    virtual ~ImageEffect() = default;

    OfxImageEffectHandle handle() const { return handle_; }
    const PropertySet& properties() const { return props_; }
    const std::string& context() const { return context_; }

    /// Throws Failure for a name the plug-in did not describe.
    Clip fetchClip(const std::string& name) const;
    Param fetchParam(const std::string& name) const;
    /// True once the host wants the current render to stop. Cheap; poll it between rows.
    bool aborted() const;
    /// Throws Aborted when aborted().
    void throwIfAborted() const;

    /// kOfxMessageError and the like. Never throws.
    void message(const char* type, const std::string& text) const;
    void setPersistentMessage(const char* type, const std::string& text) const;
    void clearPersistentMessage() const;
    /// The project's size and offset, in canonical coordinates.
    OfxPointD projectSize() const;
    OfxPointD projectOffset() const;

    virtual void render(const RenderArguments& args) = 0;
    /// False keeps the host's default.
    virtual bool getRegionOfDefinition(const TimeAndScale& args, OfxRectD& rod);
    virtual void getRegionsOfInterest(const TimeAndScale& args, const OfxRectD& region, RegionsOfInterest& rois);
    virtual bool getFramesNeeded(double time, FramesNeeded& frames);
    virtual bool getClipPreferences(ClipPreferences& prefs);
    virtual bool getTimeDomain(OfxRangeD& range);
    /// True when the output is `clip` at `time`.
    virtual bool isIdentity(const IsIdentityArguments& args, std::string& clip, double& time);
    /// True with the transform (nine doubles by rows) that maps `clip` to the output, in pixel coordinates at
    /// `args.renderScale`, as the host concatenates and hands it on.
    virtual bool getTransform(const TimeAndScale& args, std::string& clip, double matrix[9]);
    /// False keeps the host's default: every clip its own components.
    virtual bool getClipComponents(const TimeAndScale& args, ClipComponents& components);
    virtual void beginSequenceRender(const SequenceArguments& args);
    virtual void endSequenceRender(const SequenceArguments& args);
    virtual void changedParam(const ChangeArguments& args, const std::string& name);
    virtual void changedClip(const ChangeArguments& args, const std::string& name);
    virtual void beginChanged(const std::string& reason);
    virtual void endChanged(const std::string& reason);
    virtual void purgeCaches();
    virtual void syncPrivateData();

private:
    OfxImageEffectHandle handle_;
    PropertySet props_;
    OfxParamSetHandle params_ = nullptr;
    std::string context_;
};

/// One plug-in of a bundle. Lives as long as the binary; describe may run again after an unload and a load.
class PluginFactory {
public:
    PluginFactory(const std::string& identifier, unsigned major, unsigned minor)
        : identifier_(identifier), major_(major), minor_(minor) {}
    virtual ~PluginFactory() = default;
    const std::string& identifier() const { return identifier_; }
    unsigned majorVersion() const { return major_; }
    unsigned minorVersion() const { return minor_; }

    virtual void load() {}
    virtual void unload() {}
    virtual void describe(EffectDescriptor& desc) = 0;
    virtual void describeInContext(EffectDescriptor& desc, const std::string& context) = 0;
    virtual std::unique_ptr<ImageEffect> createInstance(OfxImageEffectHandle handle, const std::string& context) = 0;

private:
    std::string identifier_;
    unsigned major_, minor_;
};

/// Defined by each bundle: its plug-ins, in the order the host numbers them. Called once.
std::vector<std::unique_ptr<PluginFactory>> makePluginFactories();

}  // namespace fx
