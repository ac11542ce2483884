/*
 * Links a plug-in's format menu to its size and pixel aspect ratio parameters. The three are found
 * by name and recorded in HostParams, the menu is filled with the project's formats, and a choice
 * made in it is then copied into the other two.
 */
#include "engine/node/params/FormatParams.h"

#include "engine/base/geometry/Format.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/NodeImplementation.h"
#include "engine/project/Project.h"

namespace Ombrix {

void findPluginFormatKnobs(Node& node, bool loadingSerialization) {
    const EffectInstancePtr effect = node.getEffectInstance();
    const auto choice = effect->getKnobByNameAndType<KnobChoice>("OmbrixParamFormatChoice");
    const auto size = effect->getKnobByNameAndType<KnobInt>("OmbrixParamFormatSize");
    const auto par = effect->getKnobByNameAndType<KnobDouble>("OmbrixParamFormatPar");
    // All or nothing: with one of the three missing, none is recorded and the later functions find
    // no menu to act on.
    if (!choice || !size || !par) return;

    HostParams& params = stateOf(node).params;
    params.formatChoice = choice;
    params.formatSize = size;
    params.formatPar = par;
    for (const KnobIPtr& derived : KnobsVec{size, par}) {
        // Size and ratio follow from the menu, so they are hidden and do not trigger an evaluation
        // of their own.
        derived->setEvaluateOnChange(false);
        derived->setSecret(true);
        derived->setSecretByDefault(true);
    }

    std::vector<ChoiceOption> entries;
    int defaultIndex = 0;
    stateOf(node).project()->getProjectFormatEntries(&entries, &defaultIndex);
    // Has to come after the three are recorded, since it reaches them through HostParams.
    node.refreshFormatParamChoice(entries, defaultIndex, loadingSerialization);
}

void findRightClickMenuKnob(Node& node) {
    // Each call adds a connection, so a second call for the same node would run the slot twice per
    // signal.
    if (const auto menu = node.getEffectInstance()->getKnobByNameAndType<KnobChoice>("OmbrixOfxParamRightClickMenu")) {
        QObject::connect(menu.get(), &KnobChoice::populated, &node, &Node::rightClickMenuKnobPopulated);
    }
}

void Node::findPluginFormatKnobs() {
    // The qualifier is needed: inside the class the bare name finds this member, which takes no
    // arguments.
    Ombrix::findPluginFormatKnobs(*this, true);
}

void Node::refreshFormatParamChoice(const std::vector<ChoiceOption>& entries, int defaultIndex,
                                    bool loadingSerialization) {
    const KnobChoicePtr choice = _imp->params.formatChoice.lock();
    if (!choice) return;
    // Read before the menu is refilled, so that the loading branch can put the same index back.
    const int previousIndex = choice->getValue();
    choice->populateChoices(entries);

    const ScopedChanges changes(choice->getHolder());
    choice->setDefaultValueWithoutApplying(defaultIndex);
    if (!loadingSerialization) {
        // Outside loading, size and ratio are brought in line with the selected format at once.
        // While loading, only the index is restored, and only if it still fits: index 5 is dropped
        // when 4 entries remain.
        handleFormatKnob(choice.get());
    } else if (previousIndex < static_cast<int>(entries.size())) {
        choice->setValue(previousIndex);
    }
}

// True means that the knob was the format menu, even if nothing could be updated; false leaves it
// to other handlers.
bool Node::handleFormatKnob(KnobI* knob) {
    const HostParams& params = _imp->params;
    if (!isParam(params.formatChoice, knob)) return false;
    const KnobIntPtr size = params.formatSize.lock();
    const KnobDoublePtr par = params.formatPar.lock();
    const ProjectPtr project = _imp->project();
    Format format;
    if (knob->getIsSecret() || !size || !par || !project) return true;
    if (!project->getProjectFormatAtIndex(valueOf(params.formatChoice), &format)) return true;

    const ScopedChanges changes(knob->getHolder());
    // Value changes are blocked around each write, so both are set as consequences of the menu. A
    // 1920x1080 format with square pixels writes {1920, 1080} and 1.
    size->blockValueChanges();
    size->setValues(format.width(), format.height(), ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
    size->unblockValueChanges();
    par->blockValueChanges();
    par->setValue(format.getPixelAspectRatio());
    par->unblockValueChanges();
    return true;
}

}  // namespace Ombrix
