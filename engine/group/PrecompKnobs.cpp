#include "engine/group/PrecompKnobs.h"

#include "engine/app/Version.h"
#include "engine/group/PrecompNode.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/knobs/types/PageBuilder.h"

namespace Ombrix {

namespace {

constexpr int kFailOnError = 3;

void createPreRenderSettings(PrecompKnobs& knobs, PageBuilder& page) {
    knobs.writeNode = page.create<KnobChoice>(
        "writeNode", PrecompNode::tr("Write Node"),
        PrecompNode::tr("Choose here the Write node in the pre-comp from which to render images then specify a "
                        "frame-range and hit the \"Render\" button."));
    knobs.writeNode->populateChoices({ChoiceOption(PrecompKnobs::kNoWriter)});
    knobs.first = page.create<KnobInt>("first", PrecompNode::tr("First-Frame"), PrecompNode::tr("The first-frame to render"),
                                       kKnobNoRender | kKnobSameLine);
    knobs.last = page.create<KnobInt>("last", PrecompNode::tr("Last-Frame"), PrecompNode::tr("The last-frame to render"),
                                      kKnobNoRender | kKnobSameLine);

    knobs.onError = page.create<KnobChoice>(
        "onError", PrecompNode::tr("On Error"),
        PrecompNode::tr("Indicates the behavior when an image is missing from the render of the pre-comp project"));
    const auto option = [](const char* id, const QString& hint) { return ChoiceOption(id, "", hint.toStdString()); };
    knobs.onError->populateChoices({
        option("Load previous", PrecompNode::tr("Loads the previous frame in the sequence.")),
        option("Load next", PrecompNode::tr("Loads the next frame in the sequence.")),
        option("Load nearest", PrecompNode::tr("Loads the nearest frame in the sequence.")),
        option("Error", PrecompNode::tr("Fails to render.")),
        option("Black", PrecompNode::tr("Black Image.")),
    });
    knobs.onError->setDefaultValue(kFailOnError);
    knobs.render = page.create<KnobButton>("render", PrecompNode::tr("Render"));

    for (const KnobIPtr& knob : KnobsVec{knobs.writeNode, knobs.first, knobs.last, knobs.onError, knobs.render}) {
        knobs.preRenderSettings->addKnob(knob);
    }
}

}  // namespace

void PrecompKnobs::create(KnobHolder& holder) {
    PageBuilder page(holder, "Controls", PrecompNode::tr("Controls"));
    projectFilename = page.add<KnobFile>("projectFilename", PrecompNode::tr("Project Filename (.%1)").arg(kProjectFileExtension),
                                         PrecompNode::tr("The absolute file path of the project to use as a pre-comp."),
                                         kKnobSameLine);
    editProject = page.add<KnobButton>("editProject", PrecompNode::tr("Edit Project..."),
                                       PrecompNode::tr("Opens the specified project in a new %1 instance").arg(kApplicationName),
                                       kKnobNoRender);
    preRender = page.add<KnobBool>(
        "preRender", PrecompNode::tr("Pre-Render"),
        PrecompNode::tr(
            "When checked the output of this node will be the images read directly from what is rendered by the node "
            "indicated by \"Write Node\". If no Write is selected, or if the rendered images do not exist this node will "
            "have the behavior determined by the \"On Error\" parameter. To pre-render images, select a write node, a "
            "frame-range and hit \"Render\".\n\nWhen unchecked, this node will output the image rendered by the node "
            "indicated in the \"Output Node\" parameter by rendering the full-tree of the sub-project. In that case no "
            "writing on disk will occur and the images will be cached with the same policy as if the nodes were used in "
            "the active project in the first place."));
    preRender->setDefaultValue(true);

    preRenderSettings = page.add<KnobGroup>("preRenderSettings", PrecompNode::tr("Pre-Render Settings"));
    preRenderSettings->setDefaultValue(true);
    createPreRenderSettings(*this, page);

    outputNode = page.add<KnobString>("outputNode", PrecompNode::tr("Output Node"),
                                      PrecompNode::tr("The script-name of the node to use as output node in the tree of "
                                                      "the pre-comp. This can be any node."),
                                      kKnobHidden);
    subLabel = page.add<KnobString>("OmbrixOfxParamStringSublabelName", PrecompNode::tr("SubLabel"), {}, kKnobHidden | kKnobAnimated);
}

}  // namespace Ombrix
