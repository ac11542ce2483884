/*
 * Builds a node's layer, channel and mask parameters and records them in its HostParams, where
 * other code finds them by input number or channel index. Inputs are split by one test: those that
 * need a mask selector get a check box with a channel menu, the others get a layer menu. The R, G,
 * B and A boxes come from the plug-in where it has them and are created otherwise, then placed at
 * the top of the page. The recorded layer menus and mask check boxes are weak references, so they
 * have to be locked before use.
 */
#include "engine/node/params/ChannelSelectors.h"

#include <algorithm>
#include <iostream>

#include "engine/app/AppInstance.h"
#include "engine/image/ImagePlaneDesc.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/NodeImplementation.h"
#include "engine/node/params/HostParamBuilder.h"

namespace Ombrix {

namespace {

// One check box: the name by which the plug-in's own box is found or a new one is created, and its
// texts.
struct ChannelRow {
    const char* name;
    const char* label;
    const char* hint;
};

// The order is fixed: a row's index is also the channel's index in processChannels, in the
// defaults and on the page.
const std::array<ChannelRow, 4> kChannels = {{
    {"OmbrixOfxParamProcessR", "R", "Process red component."},
    {"OmbrixOfxParamProcessG", "G", "Process green component."},
    {"OmbrixOfxParamProcessB", "B", "Process blue component."},
    {"OmbrixOfxParamProcessA", "A", "Process alpha component."},
}};
constexpr int kAlpha = 3;

// Saved projects rely on these: after "None" come the colour plane, and its red, green, blue and alpha.
constexpr int kDefaultInputLayer = 1;
// In a channel menu "None" is 0 and red, green, blue and alpha follow as 1 to 4, so this is alpha.
constexpr int kDefaultMaskChannel = 4;

using ChannelBoxes = std::array<KnobBoolPtr, 4>;

// Decides between the two kinds of selector. Both creating functions call it, so each input gets
// exactly one kind. A roto brush input gets a layer menu even if it is a mask or takes only alpha.
bool needsMaskSelector(const Node& node, const EffectInstance& effect, int inputNb) {
    return (effect.isInputMask(inputNb) || node.isInputOnlyAlpha(inputNb)) && !effect.isInputRotoBrush(inputNb);
}

// The menu starts hidden. Its name comes from the input's label, as in "Source_channels", so
// labels have to differ within a node.
KnobChoicePtr createInputLayerChoice(EffectInstance& effect, KnobPage& page, int inputNb) {
    const std::string input = effect.getInputLabel(inputNb);
    const QString inputText = QString::fromStdString(input);
    const KnobChoicePtr choice = createHostParam<KnobChoice>(
        effect, &page,
        {input + "_channels", nodeText("%1 Layer").arg(inputText),
         nodeText("Select here the layer that will be used in input by %1.").arg(inputText), eHostParamHidden});
    choice->setDefaultValue(kDefaultInputLayer);
    // The colour plane by name: a menu left alone stands on it however its input changes, whether or not that input
    // offers it, as a new node does and as the menu comes back from a file that need not list it.
    choice->setDefaultEntry(ImagePlaneDesc::getRGBAComponents().getPlaneOption());
    return choice;
}

// Records "All Planes" in params itself but only returns the layer choice, which the caller files
// under -1.
KnobChoicePtr createOutputLayerChoice(HostParams& params, EffectInstance& effect, KnobPage& page) {
    const KnobChoicePtr choice = createHostParam<KnobChoice>(
        effect, &page,
        {"channels", nodeText("Output Layer"),
         nodeText("Select here the layer onto which the processing should occur."), eHostParamSameRow});
    choice->setHostCanAddOptions(true);
    choice->setDefaultValue(0);

    const KnobBoolPtr allPlanes = createHostParam<KnobBool>(
        effect, &page,
        {"processAllPlanes", nodeText("All Planes"),
         nodeText("When checked all planes in input will be processed and output to the same plane as in input. It is "
                  "useful for example to apply a Transform effect on all planes."),
         eHostParamChangesMetadata});
    // Ticked at first only for an effect that declares that it renders all requested planes.
    allPlanes->setDefaultValue(effect.isPassThroughForNonRenderedPlanes() == ePassThroughRenderAllRequestedPlanes);
    params.processAllLayers = allPlanes;
    return choice;
}

// Looks boxes up by original name. A slot stays null when no knob has the name or the knob that
// has it is no KnobBool; the first match is kept.
ChannelBoxes findPluginChannelBoxes(const EffectInstance& effect) {
    ChannelBoxes boxes;
    for (const KnobIPtr& knob : effect.getKnobs()) {
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            if (!boxes[i] && knob->getOriginalName() == kChannels[i].name) {
                boxes[i] = std::dynamic_pointer_cast<KnobBool>(knob);
            }
        }
    }
    return boxes;
}

KnobBoolPtr createChannelBox(EffectInstance& effect, KnobPage& page, int channel, bool isOnByDefault) {
    const ChannelRow& row = kChannels[channel];
    // R, G and B each keep the next parameter on their row; alpha ends it.
    const KnobBoolPtr box = createHostParam<KnobBool>(
        effect, &page, {row.name, nodeText(row.label), nodeText(row.hint), channel == kAlpha ? 0 : eHostParamSameRow});
    box->setDefaultValue(isOnByDefault);
    return box;
}

// Created without a page, because findOrCreateChannelEnabled inserts it at a chosen position. It
// starts hidden and is neither saved nor a cause of rendering.
KnobStringPtr createPremultWarning(EffectInstance& effect) {
    const KnobStringPtr warning = createHostParam<KnobString>(
        effect, nullptr,
        {{},
         {},
         nodeText("The alpha checkbox is checked and the RGB channels in output are alpha-premultiplied. Any of the "
                  "unchecked RGB channel may be incorrect because the alpha channel changed but their value did not. "
                  "To fix this, either check all RGB channels (or uncheck alpha) or unpremultiply the input image "
                  "first."),
         eHostParamHidden | eHostParamNoRender | eHostParamNotSaved});
    warning->setIconLabel("dialog-warning");
    warning->setAsLabel();
    return warning;
}

// The prefix tells masks from other alpha inputs: a mask labelled "Matte" gets "enableMask_Matte"
// and "maskChannel_Matte", an ordinary input "enableInput_Matte" and "inputChannel_Matte".
// Changing a prefix would change the parameter's name.
MaskSelector createMaskSelector(EffectInstance& effect, KnobPage& page, int inputNb, bool newLineAfterChannel) {
    const std::string input = effect.getInputLabel(inputNb);
    const bool isMask = effect.isInputMask(inputNb);
    const char* enableHint =
        isMask ? "Enable the mask to come from the channel named by the choice parameter on the right. Turning this "
                 "off will act as though the mask was disconnected."
               : "Enable the image to come from the channel named by the choice parameter on the right. Turning this "
                 "off will act as though the input was disconnected.";
    const KnobBoolPtr enabled =
        createHostParam<KnobBool>(effect, &page,
                                  {(isMask ? "enableMask_" : "enableInput_") + input, QString::fromStdString(input),
                                   nodeText(enableHint), eHostParamSameRow});
    const KnobChoicePtr channel = createHostParam<KnobChoice>(
        effect, &page,
        {(isMask ? "maskChannel_" : "inputChannel_") + input,
         {},
         nodeText("Use this channel from the original input to mix the output with the original input. Setting this to "
                  "None is the same as disconnecting the input."),
         newLineAfterChannel ? 0 : eHostParamSameRow});
    // The index is set along with the named entry below, as the menu may not list the entry at
    // that place.
    channel->setDefaultValue(kDefaultMaskChannel);
    // The default names the colour plane's alpha, wherever the menu that the input's layers fill puts it: a source
    // that offers its alpha alone lists it right after "None".
    channel->setDefaultEntry(ImagePlaneDesc::getRGBAComponents().getChannelOption(kAlpha));
    return {enabled, channel};
}

}  // namespace

KnobIPtr createChannelSelectors(Node& node, KnobPage& page) {
    const EffectInstancePtr effect = node.getEffectInstance();
    HostParams& params = stateOf(node).params;
    for (int i = 0; i < node.getNInputs(); ++i) {
        if (!needsMaskSelector(node, *effect, i)) params.layerChoices[i] = createInputLayerChoice(*effect, page, i);
    }
    // Read before the output is stored: under key -1 it would sort ahead of input 0 in a map
    // ordered by key, and be taken for the first input.
    const KnobChoicePtr firstInput = params.layerChoices.empty() ? nullptr : params.layerChoices.begin()->second.lock();
    const KnobChoicePtr output = createOutputLayerChoice(params, *effect, page);
    params.layerChoices[-1] = output;
    return firstInput ? firstInput : output;
}

void findOrCreateChannelEnabled(Node& node, KnobPage& page) {
    const EffectInstancePtr effect = node.getEffectInstance();
    HostParams& params = stateOf(node).params;
    ChannelBoxes boxes = findPluginChannelBoxes(*effect);
    // True when no slot is null, that is when the plug-in brings all four boxes.
    const bool pluginHasAll = std::find(boxes.begin(), boxes.end(), nullptr) == boxes.end();

    std::array<bool, 4> defaults = {true, true, true, true};
    // The effect may overwrite each default through its pointer. The defaults reach new boxes
    // only; the plug-in's own keep theirs.
    params.hostChannelSelector =
        effect->isHostChannelSelectorSupported(&defaults[0], &defaults[1], &defaults[2], &defaults[3]);
    // A partial set counts for nothing unless the host selector is asked for. With it, a plug-in
    // that has only R keeps that box, and G, B and A are created.
    if (!pluginHasAll && !params.hostChannelSelector) return;
    if (pluginHasAll && params.hostChannelSelector) {
        std::cerr
            << node.getScriptName_mt_safe()
            << ": WARNING: property OmbrixOfxImageEffectPropChannelSelector is different of OfxImageComponentNone "
               "but uses its own checkboxes"
            << std::endl;
    }

    // A writer that brings all four boxes keeps them where it put them; they are still recorded in
    // processChannels.
    const bool keepsOwnLayout = pluginHasAll && effect->isWriter();
    for (int i = 0; i <= kAlpha; ++i) {
        if (!boxes[i]) boxes[i] = createChannelBox(*effect, page, i, defaults[i]);
        params.processChannels[i] = boxes[i];
        // A box whose parent is not this page, such as one inside a group, stays there.
        if (keepsOwnLayout || boxes[i]->getParentKnob().get() != &page) continue;
        // Removed first, so that the box is not listed twice. Going up from 0, each box lands
        // behind those already placed: an alpha box at position 7 ends at 3.
        page.removeKnob(boxes[i].get());
        page.insertKnob(i, boxes[i]);
    }

    // Writers, and any node in a background run, have no warning, so premultWarning stays unset
    // for them.
    if (effect->isWriter() || node.getApp()->isBackground()) return;
    // Keeps the warning on the row of the check boxes, right after alpha at position 4.
    boxes[kAlpha]->setAddNewLine(false);
    const KnobStringPtr warning = createPremultWarning(*effect);
    page.insertKnob(kAlpha + 1, warning);
    params.premultWarning = warning;
}

KnobIPtr createMaskSelectors(Node& node, KnobPage& page, bool newLineAfterMaskChannel) {
    const EffectInstancePtr effect = node.getEffectInstance();
    std::map<int, MaskSelector>& selectors = stateOf(node).params.maskSelectors;
    for (int i = 0; i < node.getNInputs(); ++i) {
        if (needsMaskSelector(node, *effect, i))
            selectors[i] = createMaskSelector(*effect, page, i, newLineAfterMaskChannel);
    }
    // The map is ordered by input number, so this is the check box of the lowest input that has a
    // selector.
    return selectors.empty() ? nullptr : selectors.begin()->second.enabled.lock();
}

}  // namespace Ombrix
