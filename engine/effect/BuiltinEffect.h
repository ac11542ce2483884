/*
 * A layer between an effect class and a concrete node: it stores the node's names at construction
 * and returns them, together with a fixed set of capability answers, by overriding virtual methods
 * of `Base`. None of the overrides is final, so a derived class can replace a single answer and
 * keep the rest.
 */
#pragma once

#include <list>
#include <string>
#include <utility>

#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"

namespace Ombrix {

struct BuiltinIdentity {
    std::string pluginID;
    std::string label;
    std::string description;
    // Comes last so that a braced initializer may leave it out.
    std::string grouping = kPluginGroupOther;
};

/// The answers that the engine's own nodes share: version 1.0, no output, mandatory inputs, no channel selectors,
/// every colour layout and depth, any render scale and any number of threads. `Base` is an effect class.
template <typename Base>
class BuiltinEffect : public Base {
public:
    BuiltinEffect(const NodePtr& node, BuiltinIdentity identity) : Base(node), _identity(std::move(identity)) {
        // Set once here, as `Base` keeps this answer as state. `this->` is required because the
        // member comes from a base that depends on the template parameter.
        this->setSupportsRenderScaleMaybe(eSupportsYes);
    }

    std::string getPluginID() const override { return _identity.pluginID; }
    std::string getPluginLabel() const override { return _identity.label; }
    std::string getPluginDescription() const override { return _identity.description; }
    // Appends, and leaves what the list already holds; the two add methods below do the same.
    void getPluginGrouping(std::list<std::string>* grouping) const override { grouping->push_back(_identity.grouping); }
    int getMajorVersion() const override { return 1; }
    int getMinorVersion() const override { return 0; }

    bool isOutput() const override { return false; }
    bool isInputOptional(int /*inputNb*/) const override { return false; }
    bool getCreateChannelSelectorKnob() const override { return false; }
    bool isHostChannelSelectorSupported(bool*, bool*, bool*, bool*) const override { return false; }
    RenderSafetyEnum renderThreadSafety() const override { return eRenderSafetyFullySafeFrame; }

    void addAcceptedComponents(int /*inputNb*/, PlaneList* planes) override {
        planes->insert(planes->end(), {ImagePlaneDesc::getRGBAComponents(), ImagePlaneDesc::getRGBComponents(),
                                       ImagePlaneDesc::getAlphaComponents()});
    }

    void addSupportedBitDepth(std::list<ImageBitDepthEnum>* depths) const override {
        depths->insert(depths->end(), {eImageBitDepthByte, eImageBitDepthShort, eImageBitDepthFloat});
    }

private:
    const BuiltinIdentity _identity;
};

}  // namespace Ombrix
