#pragma once

#include <QCoreApplication>
#include <atomic>
#include <list>
#include <memory>
#include <string>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/Format.h"
#include "engine/effect/KeySymbols.h"
#include "hostsupport/effect/Descriptor.h"
#include "hostsupport/effect/Instance.h"

namespace Ombrix {

class OfxClipInstance;
class OfxEffectInstance;

/// What a plug-in's instance gets from the engine: project, time line, messages, progress, memory, clips and
/// parameters. Any thread. While its effect is being destroyed, each service gives a neutral answer.
class OfxImageEffectInstance : public OFX::Host::ImageEffect::Instance {
    Q_DECLARE_TR_FUNCTIONS(OfxImageEffectInstance)

public:
    OfxImageEffectInstance(OFX::Host::ImageEffect::ImageEffectPlugin* plugin,
                           OFX::Host::ImageEffect::Descriptor& descriptor, const std::string& context,
                           bool interactive);
    /// For a render clone: it uses the clips and the parameters of `other`, and has no effect yet.
    OfxImageEffectInstance(const OfxImageEffectInstance& other);

    /// Once, before the instance is populated or created.
    void setOfxEffectInstance(const std::shared_ptr<OfxEffectInstance>& effect) { _effect = effect; }
    std::shared_ptr<OfxEffectInstance> getOfxEffectInstance() const { return _effect.lock(); }

    /// Marks the calling thread as this instance's for the length of the action.
    OfxStatus mainEntry(const char* action, const void* handle, OFX::Host::Property::Set* inArgs,
                        OFX::Host::Property::Set* outArgs) override;
    /// The clips have their preferences already, from the node's metadata.
    OfxStatus createInstanceAction() override { return sendCreateInstance(); }
    const std::string& getDefaultOutputFielding() const override;
    /// False, with `cursor` unchanged, for a name that is not one of the host's cursors.
    static bool ofxCursorToOmbrixCursor(const std::string& name, CursorEnum* cursor);
    /// The sizes that a parameter's own interact declares.
    static const OFX::Host::Property::PropSpecs& getOfxParamOverlayInteractDescProps();

    // Clips, planes and memory

    std::unique_ptr<OFX::Host::ImageEffect::ClipInstance> newClipInstance(
        Instance* instance, OFX::Host::ImageEffect::ClipDescriptor* descriptor, int index) override;
    bool areAllNonOptionalClipsConnected() const;
    /// Appends the inputs that take a matrix. False when there is none, or when the output claims to.
    bool getInputsHoldingTransform(std::list<int>* inputs) const;
    bool isInAnalysis() const;
    const std::vector<std::string>& getUserCreatedPlanes() const override;
    int getDimension(const std::string& name) const override;
    std::unique_ptr<OFX::Host::Memory::Instance> newMemoryInstance(size_t byteCount) override;

    // Parameters

    std::unique_ptr<OFX::Host::Param::Instance> newParam(const std::string& name,
                                                         OFX::Host::Param::Descriptor& descriptor) override;
    void addParamsToTheirParents();
    /// The parameter's knob reports the change instead.
    void paramChangedByPlugin(OFX::Host::Param::Instance* /*param*/) override {}
    OfxStatus editBegin(const std::string& name) override;
    OfxStatus editEnd() override;

    // The project and its time line

    void getProjectSize(double& x, double& y) const override;
    void getProjectOffset(double& x, double& y) const override;
    void getProjectExtent(double& x, double& y) const override;
    double getProjectPixelAspectRatio() const override;
    double getEffectDuration() const override;
    double getFrameRate() const override;
    OfxStatus getViewCount(int* count) const override;
    /// The name is valid until this thread next asks for one after the project's views changed.
    OfxStatus getViewName(int index, const char** name) const override;
    double getFrameRecursive() const override;
    /// The scale of the first viewer downstream.
    void getRenderScaleRecursive(double& x, double& y) const override;
    double timeLineGetTime() override;
    void timeLineGotoTime(double time) override;
    void timeLineGetBounds(double& first, double& last) override;

    // The user

    int abort() override;
    OfxStatus vmessage(const char* type, const char* id, const char* format, va_list args) override;
    OfxStatus setPersistentMessage(const char* type, const char* id, const char* format, va_list args) override;
    OfxStatus clearPersistentMessage() override;
    void progressStart(const std::string& message, const std::string& messageId) override;
    void progressEnd() override;
    bool progressUpdate(double fraction) override;

    // Clip preferences

    /// Fills the out-arguments of the clip-preferences action, new or reset, with what `metadata` proposes, and gives
    /// the input number of each clip that it proposes for.
    void setupClipPreferencesArgsFromMetadata(const NodeMetadata& metadata, OFX::Host::Property::Set& outArgs,
                                              std::map<OfxClipInstance*, int>& clipInputs) const;
    /// Lets the plug-in amend `metadata`, which changes only with kOfxStatOK. kOfxStatReplyDefault keeps the
    /// proposal; an answer that makes no sense leaves `metadata` as it was and gives kOfxStatFailed.
    OfxStatus getClipPreferences_safe(NodeMetadata& metadata);
    /// Keeps the output's preferences; true when one changed. Hold the preferences lock for writing.
    bool updatePreferences_safe(double frameRate, const std::string& fielding, const std::string& premult,
                                bool continuous, bool frameVarying);

private:
    NodePtr getNode() const;
    AppInstancePtr getApp() const;
    Format getProjectFormat() const;

    std::weak_ptr<OfxEffectInstance> _effect;
    /// The clip-preferences action's arguments, kept from one call to the next and refilled with each proposal: a
    /// refresh of a long chain would otherwise build and free every property for each node. A call made while they
    /// are in use, on another thread or from within the action, builds its own.
    std::unique_ptr<OFX::Host::Property::Set> _clipPreferencesArgs;
    std::atomic<bool> _clipPreferencesArgsInUse{false};
};

/// Gives every parameter the properties of the handles that the host can draw for it.
class OfxImageEffectDescriptor : public OFX::Host::ImageEffect::Descriptor {
public:
    using Descriptor::Descriptor;

    OFX::Host::Param::Descriptor* paramDefine(const char* type, const char* name) override;
};

}  // namespace Ombrix
