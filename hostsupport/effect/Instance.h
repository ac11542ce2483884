#pragma once

#include "hostsupport/effect/Descriptor.h"
#include "hostsupport/effect/Services.h"
#include "hostsupport/host/Memory.h"
#include "hostsupport/param/Instance.h"

namespace OFX::Host::ImageEffect {

class ImageEffectPlugin;

using RoIMap = std::map<ClipInstance*, OfxRectD>;
using RangeMap = std::map<ClipInstance*, std::vector<OfxRangeD>>;
using ViewsRangeMap = std::map<ClipInstance*, std::map<int, std::vector<OfxRangeD>>>;
using ComponentsMap = std::map<ClipInstance*, std::list<std::string>>;

/// What the render action shares with the begin and the end of its sequence.
struct RenderOptions {
    OfxPointD renderScale{1, 1};
    bool sequentialRender = false;
    bool interactiveRender = false;
    bool openGLRender = false;
    void* contextData = nullptr;  ///< what `contextAttachedAction` gave
    bool qualityDraft = false;
    int view = 0;
};

/// A plug-in's answer to the inverse-distortion action. The pointers are opaque to the host.
struct InverseDistortion {
    std::string clipName;
    double matrix[9] = {};
    void* function = nullptr;
    void* data = nullptr;
    int dataSize = 0;
    void* freeDataFunction = nullptr;
};

/// A plug-in at work in one context: construct, `populate`, `createInstanceAction`, then any action.
///
/// An action returns the plug-in's status, or kOfxStatFailed for a NaN time; its outputs are written only on
/// kOfxStatOK unless said otherwise. Any other NaN, sent or received, throws Property::Exception. Nothing here locks:
/// render, region, frame and identity actions may run on several threads at once, the others on the main thread.
class Instance : public Base,
                 public Param::SetInstance,
                 public Progress::ProgressI,
                 public TimeLine::TimeLineI,
                 public Property::NotifyHook,
                 public Property::GetHook {
public:
    using ClipMap = std::map<std::string, ClipInstance*, std::less<>>;

    Instance(ImageEffectPlugin* plugin, Descriptor& descriptor, const std::string& context, bool interactive);

    /// A render clone: not yet created, and using the clips and parameters of `other`, which must outlive it. It
    /// computes every property that `other` computes.
    Instance(const Instance& other);

    /// Sends the destroy action if that is still due. By then the subclass's services are gone, so an owner should
    /// call `destroyInstanceAction` first.
    ~Instance() override;

    /// Makes the clips, then the parameters, in the order of their declaration. Stops at the first failure.
    OfxStatus populate();

    ImageEffectPlugin* getPlugin() const { return _plugin; }
    Descriptor& getDescriptor() const { return _descriptor; }
    const std::string& getContext() const { return _context; }
    Property::Set& getParamSetProps() override { return _properties; }
    Interact::Descriptor& getOverlayDescriptor(int bitDepthPerComponent = 8, bool hasAlpha = false);

    const ClipMap& getClips() const { return _clips; }
    /// Null for an unknown name.
    virtual ClipInstance* getClip(const std::string& name) const;
    /// By order of declaration.
    ClipInstance* getNthClip(int index) const;
    /// Whether every clip that is not optional is connected.
    bool checkClipConnectionStatus() const;

    /// Throws std::bad_alloc.
    std::unique_ptr<Memory::Instance> imageMemoryAlloc(size_t byteCount);

    bool isInViewportParam(const std::string& name) const override;
    void paramChangedByPlugin(Param::Instance* param) override;

    // What the host supplies.

    virtual std::unique_ptr<ClipInstance> newClipInstance(Instance* effect, ClipDescriptor* descriptor, int index) = 0;
    /// An allocated block, or null for a plain one.
    virtual std::unique_ptr<Memory::Instance> newMemoryInstance(size_t byteCount);
    /// Non-zero when the calling thread's render should stop.
    virtual int abort() { return 0; }

    virtual OfxStatus vmessage(const char* type, const char* id, const char* format, va_list args) = 0;
    virtual OfxStatus setPersistentMessage(const char* type, const char* id, const char* format, va_list args) = 0;
    virtual OfxStatus clearPersistentMessage() = 0;

    /// In canonical coordinates.
    virtual void getProjectSize(double& x, double& y) const = 0;
    virtual void getProjectOffset(double& x, double& y) const = 0;
    virtual void getProjectExtent(double& x, double& y) const = 0;
    virtual double getProjectPixelAspectRatio() const = 0;
    virtual double getEffectDuration() const = 0;
    virtual double getFrameRate() const = 0;
    virtual const std::string& getDefaultOutputFielding() const = 0;
    virtual OfxStatus getViewCount(int* count) const = 0;
    virtual OfxStatus getViewName(int index, const char** name) const = 0;

    /// The frame and the scale that the calling thread is working at.
    virtual double getFrameRecursive() const = 0;
    virtual void getRenderScaleRecursive(double& x, double& y) const = 0;

    /// The values of kOmbrixOfxExtraCreatedPlanes, for a subclass that hooks it and answers its `getDimension`.
    virtual const std::vector<std::string>& getUserCreatedPlanes() const;

    // The road of every action.

    /// An exception from the plug-in becomes an error message and kOfxStatFailed or kOfxStatErrMemory.
    virtual OfxStatus mainEntry(const char* action, const void* handle, Property::Set* inArgs, Property::Set* outArgs);
    virtual void setCustomInArgs(const char* action, Property::Set& inArgs);
    virtual void setCustomOutArgs(const char* action, Property::Set& outArgs);
    virtual void examineOutArgs(const char* action, OfxStatus status, const Property::Set& outArgs);

    // Life cycle and changes.

    /// Sets the default clip preferences, then `sendCreateInstance`.
    virtual OfxStatus createInstanceAction();
    /// Sent once for each successful creation; otherwise kOfxStatFailed.
    virtual OfxStatus destroyInstanceAction();
    virtual OfxStatus beginInstanceChangedAction(const std::string& reason);
    virtual OfxStatus paramInstanceChangedAction(const std::string& name, const std::string& reason, OfxTime time,
                                                 const OfxPointD& renderScale);
    virtual OfxStatus clipInstanceChangedAction(const std::string& name, const std::string& reason, OfxTime time,
                                                const OfxPointD& renderScale);
    virtual OfxStatus endInstanceChangedAction(const std::string& reason);
    virtual OfxStatus purgeCachesAction();
    virtual OfxStatus syncPrivateDataAction();
    virtual OfxStatus beginInstanceEditAction();
    virtual OfxStatus endInstanceEditAction();
    virtual OfxStatus dialog(void* userData);

    // Rendering.

    /// `contextData` is written on any success.
    virtual OfxStatus contextAttachedAction(void*& contextData);
    virtual OfxStatus contextDetachedAction(void* contextData);
    virtual OfxStatus beginRenderAction(OfxTime startFrame, OfxTime endFrame, OfxTime step, bool interactive,
                                        const RenderOptions& options);
    virtual OfxStatus renderAction(OfxTime time, const std::string& field, const OfxRectI& renderWindow,
                                   const RenderOptions& options, int viewsCount, const std::list<std::string>& planes);
    virtual OfxStatus endRenderAction(OfxTime startFrame, OfxTime endFrame, OfxTime step, bool interactive,
                                      const RenderOptions& options);
    /// The matrix is by rows.
    virtual OfxStatus getTransformAction(OfxTime time, const std::string& field, const OfxPointD& renderScale,
                                         bool qualityDraft, int view, std::string& clipName, double matrix[9]);
    virtual OfxStatus getInverseDistortionAction(OfxTime time, const std::string& field, const OfxPointD& renderScale,
                                                 bool qualityDraft, int view, InverseDistortion& distortion);

    // Regions, frames and planes.

    /// Throws Property::Exception when the context is unknown or lacks one of its clips or parameters.
    virtual OfxRectD calcDefaultRegionOfDefinition(OfxTime time, const OfxPointD& renderScale, int view) const;
    /// On kOfxStatReplyDefault, `rod` is the default.
    virtual OfxStatus getRegionOfDefinitionAction(OfxTime time, const OfxPointD& renderScale, int view, OfxRectD& rod);
    /// Whatever the status, each connected input gets a region, as does the output of a reader or a generator.
    virtual OfxStatus getRegionOfInterestAction(OfxTime time, const OfxPointD& renderScale, int view,
                                                const OfxRectD& roi, RoIMap& rois);
    /// Unless the plug-in answers kOfxStatOK, each input needs the time itself.
    virtual OfxStatus getFrameNeededAction(OfxTime time, RangeMap& frames);
    virtual OfxStatus getFrameViewsNeeded(OfxTime time, int view, ViewsRangeMap& frames);
    virtual OfxStatus isIdentityAction(OfxTime& time, const std::string& field, const OfxRectI& renderWindow,
                                       const OfxPointD& renderScale, int& view, std::string& plane, std::string& clip);
    virtual OfxStatus getClipComponentsAction(OfxTime time, int view, ComponentsMap& components,
                                              ClipInstance*& passThroughClip, OfxTime& passThroughTime,
                                              int& passThroughView);
    virtual OfxStatus getTimeDomainAction(OfxRangeD& range);

    // Clip preferences.

    virtual bool isChromaticComponent(const std::string& components) const;
    virtual bool canCurrentlyHandleMultipleClipDepths() const;
    /// kOfxBitDepthNone when nothing fits.
    virtual std::string bestSupportedDepth(const std::string& depth) const;
    virtual std::string findMostChromaticComponents(const std::string& a, const std::string& b) const;
    /// Proposes a depth and components for each clip, and the output's rate, fielding and premultiplication.
    virtual void setDefaultClipPreferences();
    /// Throws kOfxStatErrValue for inputs whose frame rates, or pixel aspect ratios, must agree and do not.
    virtual void setupClipPreferencesArgs(Property::Set& outArgs);
    /// Sends the action and applies its answer. False when it failed.
    virtual bool getClipPreferences();

    bool areClipPrefsDirty() const { return _clipPrefsDirty; }
    bool continuousSamples() const { return _continuousSamples; }
    bool isFrameVarying() const { return _frameVarying; }
    const std::string& getOutputPreMultiplication() const { return _outputPreMultiplication; }
    const std::string& getOutputFielding() const { return _outputFielding; }
    double getOutputFrameRate() const { return _outputFrameRate; }

    // Property hooks.

    double getDoubleProperty(const std::string& name, int index) const override;
    void getDoublePropertyN(const std::string& name, double* values, int count) const override;
    const std::string& getStringProperty(const std::string& name, int index) const override;
    void getStringPropertyN(const std::string& name, const char** values, int count) const override;
    int getDimension(const std::string& name) const override;
    void reset(const std::string& name) override;
    void notify(const std::string& name, bool singleValue, int indexOrCount) override;
    int upperGetDimension(const std::string& name) const { return _properties.getDimension(name); }

protected:
    /// Sends an action with this instance's handle.
    OfxStatus send(const char* action, Property::Set* inArgs = nullptr, Property::Set* outArgs = nullptr) {
        return mainEntry(action, getHandle(), inArgs, outArgs);
    }

    /// Sends the create action; after any success, the destroy action is due.
    OfxStatus sendCreateInstance();

    /// The out-arguments of the clip-preferences action: those of the output, and those of one clip.
    static void addOutputPreferenceArgs(Property::Set& outArgs);
    static void addClipPreferenceArgs(Property::Set& outArgs, const std::string& clipName,
                                      const std::string& components, const std::string& depth, double pixelAspectRatio);

    bool _clipPrefsDirty = true;
    bool _continuousSamples = false;
    bool _frameVarying = false;
    std::string _outputPreMultiplication;
    std::string _outputFielding;
    double _outputFrameRate = 24;

private:
    OfxStatus populateClips();
    OfxStatus populateParams();
    void setClipsActionView(int view);

    ImageEffectPlugin* _plugin;
    Descriptor& _descriptor;
    std::string _context;
    bool _created = false;
    ClipMap _clips;
    std::vector<std::unique_ptr<ClipInstance>> _ownedClips;
};

}  // namespace OFX::Host::ImageEffect
