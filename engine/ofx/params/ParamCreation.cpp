/*
 * Turns a parameter's descriptor into a live parameter with a knob. `createOfxParam` picks the
 * holder of the knob, lets a table choose the adapter class by OFX type, and then dresses the knob
 * from the descriptor: behaviour, panel look, viewer look. The adapter's constructor has already
 * bound the knob and set its values by then. Mirroring from the knob back to the properties starts
 * last.
 */
#include "engine/ofx/params/ParamCreation.h"

#include <stdexcept>

#include "engine/app/AppInstance.h"
#include "engine/app/PluginIds.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobString.h"
#include "engine/node/Node.h"
#include "engine/ofx/params/ContainerParams.h"
#include "engine/ofx/params/DiscreteParams.h"
#include "engine/ofx/params/NumericParams.h"
#include "engine/ofx/params/ParametricParam.h"
#include "engine/ofx/params/TextParams.h"

namespace Ombrix {
namespace {

namespace Param = OFX::Host::Param;

/// The values of the layout hints. The second one is the opposite of what a panel or a viewer does by default.
constexpr int kLayoutHintSeparator = 1;
// In a panel it takes the line break away, in a viewer it adds one.
constexpr int kLayoutHintOtherLineBreak = 2;

// Pairs an OFX type name with the function that builds its adapter.
struct AdapterType {
    std::string_view type;
    std::unique_ptr<Param::Instance> (*create)(const ParamSite&);
};

// Gives the adapters one common signature for the table; each needs a constructor that takes a
// `ParamSite`.
template <typename Adapter>
std::unique_ptr<Param::Instance> create(const ParamSite& site) {
    return std::make_unique<Adapter>(site);
}

// A new kind of parameter needs an entry here, or creating it throws.
constexpr AdapterType kAdapterTypes[] = {
    {kOfxParamTypeInteger, create<OfxIntegerInstance>},
    {kOfxParamTypeInteger2D, create<OfxInteger2DInstance>},
    {kOfxParamTypeInteger3D, create<OfxInteger3DInstance>},
    {kOfxParamTypeDouble, create<OfxDoubleInstance>},
    {kOfxParamTypeDouble2D, create<OfxDouble2DInstance>},
    {kOfxParamTypeDouble3D, create<OfxDouble3DInstance>},
    {kOfxParamTypeRGB, create<OfxRGBInstance>},
    {kOfxParamTypeRGBA, create<OfxRGBAInstance>},
    {kOfxParamTypeBoolean, create<OfxBooleanInstance>},
    {kOfxParamTypeChoice, create<OfxChoiceInstance>},
    {kOfxParamTypePushButton, create<OfxPushButtonInstance>},
    {kOfxParamTypeString, create<OfxStringInstance>},
    {kOfxParamTypeCustom, create<OfxCustomInstance>},
    {kOfxParamTypeGroup, create<OfxGroupInstance>},
    {kOfxParamTypePage, create<OfxPageInstance>},
    {kOfxParamTypeParametric, create<OfxParametricInstance>},
};

// Never answers null: an unknown type throws, before any knob is made or added to the effect.
std::unique_ptr<Param::Instance> createAdapter(const ParamSite& site) {
    const std::string& type = site.descriptor.getType();
    for (const AdapterType& adapter : kAdapterTypes) {
        if (adapter.type == type) return adapter.create(site);
    }
    throw std::runtime_error("Parameter " + site.descriptor.getName() + " has unknown OFX type " + type);
}

/// The parameters of a bundled reader or writer appear on the node that embeds it.
KnobHolder& knobHolderOf(EffectInstance& effect) {
    // A missing link anywhere in this chain leaves the knobs on the effect itself.
    const NodePtr node = effect.getNode();
    const NodePtr container = node ? node->getIOContainer() : nullptr;
    const EffectInstancePtr wrapper = container ? container->getEffectInstance() : nullptr;
    if (!wrapper) return effect;

    const std::string id = effect.getPluginID();
    // `node` cannot be null here, since a wrapper is only found through it.
    const bool ignoreCase = node->getApp()->wasProjectCreatedWithLowerCaseIDs();
    // Being inside a container is not enough: an effect that is no bundled reader or writer keeps
    // its own knobs.
    return isBundledReader(id, ignoreCase) || isBundledWriter(id, ignoreCase) ? *wrapper : effect;
}

// Parts that share a knob each pass through here, so for the settings written outright the part
// created last decides.
void applyBehaviour(KnobI& knob, const ParamSite& site) {
    const Param::Descriptor& descriptor = site.descriptor;
    // Custom parameters start secret and disabled, whatever the descriptor says. Labels start
    // disabled too and cannot animate.
    const bool isCustom = descriptor.getType() == kOfxParamTypeCustom;
    const auto* text = dynamic_cast<const KnobString*>(&knob);
    const bool isLabel = text && text->isLabel();
    knob.setEvaluateOnChange(descriptor.getEvaluateOnChange());
    knob.setIsMetadataSlave(site.instance.isClipPreferencesSlaveParam(descriptor.getName()));
    // A container is never persistent, even if its descriptor asks for it.
    knob.setIsPersistent(descriptor.getIsPersistent() && !knob.isContainer());
    knob.setAnimationEnabled(descriptor.getCanAnimate() && !isLabel);
    knob.setSecretByDefault(descriptor.getSecret() || isCustom);
    knob.setDefaultAllDimensionsEnabled(descriptor.getEnabled() && !isCustom && !isLabel);
    knob.setCanUndo(descriptor.getCanUndo());
    if (descriptor.getProperties().getIntProperty(kOmbrixOfxParamPropIsInstanceSpecific)) knob.setAsInstanceSpecific();
}

void applyPanelLook(KnobI& knob, const Param::Descriptor& descriptor) {
    const OFX::Host::Property::Set& properties = descriptor.getProperties();
    // OFX keeps the SVG icon at index 0 and the PNG at index 1; just the second is used.
    if (const std::string& icon = properties.getStringProperty(kOfxPropIcon, 1); !icon.empty()) knob.setIconLabel(icon);
    knob.setHintIsMarkdown(descriptor.isHintInMarkdown());
    knob.setHintToolTip(descriptor.getHint());
    knob.setSpacingBetweenItems(properties.getIntProperty(kOfxParamPropLayoutPadWidth));

    // An absent hint reads as zero and matches neither case, which leaves the knob's layout as it
    // is.
    const int hint = properties.getIntProperty(kOfxParamPropLayoutHint);
    if (hint == kLayoutHintSeparator) knob.setAddSeparator(true);
    if (hint == kLayoutHintOtherLineBreak) knob.setAddNewLine(false);
}

void applyViewerLook(KnobI& knob, const OFX::Host::Property::Set& properties) {
    knob.setInViewerContextItemSpacing(properties.getIntProperty(kOmbrixOfxParamPropInViewerContextLayoutPadWidth));
    if (properties.getIntProperty(kOmbrixOfxParamPropInViewerContextSecret)) knob.setInViewerContextSecret(true);
    const std::string& label = properties.getStringProperty(kOmbrixOfxParamPropInViewerContextLabel);
    // An empty label is skipped, and the knob keeps the viewer label that it has.
    if (!label.empty()) knob.setInViewerContextLabel(QString::fromStdString(label));

    const int hint = properties.getIntProperty(kOmbrixOfxParamPropInViewerContextLayoutHint);
    if (hint == kLayoutHintSeparator) knob.setInViewerContextAddSeparator(true);
    if (hint == kLayoutHintOtherLineBreak) knob.setInViewerContextNewLineActivated(true);
}

}  // namespace

std::unique_ptr<Param::Instance> createOfxParam(const EffectInstancePtr& effect,
                                                OFX::Host::ImageEffect::Instance& instance,
                                                Param::Descriptor& descriptor) {
    // The site holds references only, and lasts no longer than this call. Its holder may be the
    // embedding node's effect, while `addKnob` below still goes to `effect`.
    const ParamSite site{*effect, knobHolderOf(*effect), instance, descriptor};
    std::unique_ptr<Param::Instance> param = createAdapter(site);

    // The cast to a reference throws if an adapter does not derive from `OfxParamToKnob`, where a
    // pointer would just be null.
    auto& adapter = dynamic_cast<OfxParamToKnob&>(*param);
    // Without a knob, the parameter is returned as it is, with nothing dressed or connected.
    if (const KnobIPtr knob = adapter.getKnob()) {
        effect->addKnob(knob);
        applyBehaviour(*knob, site);
        applyPanelLook(*knob, descriptor);
        applyViewerLook(*knob, descriptor.getProperties());
        knob->setOfxParamHandle(param->getHandle());
        // Connected after the knob is dressed, so that the changes made above are not written back
        // into the properties they came from.
        adapter.connectDynamicProperties();
    }
    return param;
}

}  // namespace Ombrix
