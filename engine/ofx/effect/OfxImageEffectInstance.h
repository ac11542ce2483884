#pragma once

#include <QCoreApplication>
#include <list>
#include <memory>
#include <string>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "hostsupport/effect/Descriptor.h"
#include "hostsupport/effect/Instance.h"

namespace Ombrix {

class ClipActions;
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
    /// What the clips know of the action that each thread runs.
    const ClipActions& clipActions() const { return *_clipActions; }

    /// Marks the calling thread as this instance's for the length of the action.
    OfxStatus mainEntry(const char* action, const void* handle, OFX::Host::Property::Set* inArgs,
                        OFX::Host::Property::Set* outArgs) override;
    /// The clips have their preferences already, from the node's metadata.
    OfxStatus createInstanceAction() override { return sendCreateInstance(); }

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
    const std::string& getDefaultOutputFielding() const override;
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

    /// Fills the empty out-arguments of the clip-preferences action with what `metadata` proposes.
    void setupClipPreferencesArgsFromMetadata(const NodeMetadata& metadata, OFX::Host::Property::Set& outArgs) const;
    /// Lets the plug-in amend `metadata`. It changes only with eStatusOK; an answer that makes no sense is a failure.
    StatusEnum getClipPreferences_safe(NodeMetadata& metadata);
    /// Copies `metadata` into the clips and the instance. Hold the preferences lock for writing.
    void updatePreferences_safe(const NodeMetadata& metadata);

private:
    NodePtr getNode() const;
    AppInstancePtr getApp() const;
    Format getProjectFormat() const;
    void readClipPreferences(const OFX::Host::Property::Set& answer, NodeMetadata& metadata) const;

    std::weak_ptr<OfxEffectInstance> _effect;
    const std::shared_ptr<const ClipActions> _clipActions;
};

/// Gives every parameter the properties of the handles that the host can draw for it.
class OfxImageEffectDescriptor : public OFX::Host::ImageEffect::Descriptor {
public:
    using Descriptor::Descriptor;

    OFX::Host::Param::Descriptor* paramDefine(const char* type, const char* name) override;
};

}  // namespace Ombrix
