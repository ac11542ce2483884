/*
 * Settles, before a range is rendered, which views an output writes and whether its file name can
 * hold several frames. Both checks read the pattern with filePatternOf and put their doubts
 * through userGoesOn, which either asks or only warns. A cancelled question comes back as an empty
 * optional from one check and as false from the other.
 */
#include "engine/output/SequenceChecks.h"

#include <QRegularExpression>

#include "engine/app/AppInstance.h"
#include "engine/app/Dialogs.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobOutputFile.h"
#include "engine/node/Node.h"
#include "engine/output/OutputEffectInstance.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

// An output without the knob and one with an empty name look the same to the callers: an empty
// pattern.
QString filePatternOf(const OutputEffectInstance& output) {
    const auto file = output.getKnobByNameAndType<KnobOutputFile>("filename");
    return file ? QString::fromStdString(file->getValue()) : QString();
}

// When it may not ask, it shows the doubt without the question and returns true, so the checks
// cannot cancel in that mode.
bool userGoesOn(const QString& title, const QString& doubt, const QString& question, bool mayAsk) {
    if (!mayAsk) {
        Dialogs::warningDialog(title.toStdString(), doubt.toStdString());
        return true;
    }
    const StandardButtonEnum answer =
        Dialogs::questionDialog(title.toStdString(), (doubt + question).toStdString(), false,
                                eStandardButtonOk | eStandardButtonCancel, eStandardButtonOk);
    // Without a window every question is answered Yes.
    return answer == eStandardButtonOk || answer == eStandardButtonYes;
}

bool confirmSingleView(const OutputEffectInstance& output, const std::string& viewName, bool mayAsk) {
    const QString doubt =
        OutputEffectInstance::tr("%1 does not support multi-view, only the view %2 will be rendered.")
            .arg(QString::fromStdString(output.getNode()->getLabel_mt_safe()), QString::fromStdString(viewName));
    return userGoesOn(OutputEffectInstance::tr("Multi-view support"), doubt,
                      "\nYou can use the %v or %V indicator in the filename to render to separate files.\nWould you "
                      "like to continue?",
                      mayAsk);
}

}  // namespace

std::optional<std::vector<ViewIdx>> chooseViewsToRender(const OutputEffectInstance& output, bool mayAsk) {
    const std::vector<std::string> names = output.getApp()->getProject()->getProjectViewNames();
    const std::vector<ViewIdx> mainView = {ViewIdx(0)};
    // Below two views there is nothing to choose or ask. The return also ensures that
    // names.front() further down has an element.
    if (names.size() < 2) return mainView;
    const bool isSequential = output.getSequentialPreference() != eSequentialPreferenceNotSequential;

    if (output.isViewAware()) {
        // The search ignores case, so both %v and %V count. With three project views the result is
        // 0, 1 and 2, but a sequential output still gets view 0 alone.
        if (filePatternOf(output).contains("%v", Qt::CaseInsensitive)) {
            std::vector<ViewIdx> views;
            for (std::size_t i = 0; i < names.size(); ++i) views.emplace_back(i);
            return isSequential ? mainView : views;
        }
        // Its first option is the main view, and the project's views follow.
        const auto selector = output.getKnobByNameAndType<KnobChoice>("viewsSelector");
        // Option 3 gives view 2; options 1 and 0 both give view 0, as the lower bound stops 0 from
        // becoming -1. A hidden selector is ignored and the code below decides.
        if (selector && !selector->getIsSecret()) return std::vector{ViewIdx(std::max(selector->getValue() - 1, 0))};
    }
    // A sequential output takes the main view without a dialog, since the first operand already
    // settles the condition.
    if (isSequential || confirmSingleView(output, names.front(), mayAsk)) return mainView;
    return std::nullopt;
}

bool confirmFilePattern(const OutputEffectInstance& output, int first, int last, bool mayAsk) {
    // Matches "shot.####.exr", "shot.%04d.exr" and "shot.%d.exr", but not "shot.0012.exr". The
    // whole path is searched, folder names included.
    static const QRegularExpression frameField("#|%[0-9]*d");
    const QString pattern = filePatternOf(output);
    // Without a file name there is no padding to ask about: the render stops with an error that asks for a name.
    if (first == last || !output.isWriter() || output.isVideoWriter() || pattern.isEmpty() ||
        pattern.contains(frameField))
        return true;

    const QString doubt =
        OutputEffectInstance::tr(
            "You are trying to render the frame range [%1 - %2] but you did not specify any hash ('#') "
            "character(s) or printf-like format ('%d') for the padding. This will result in the same "
            "image being overwritten multiple times.")
            .arg(first)
            .arg(last);
    return userGoesOn(OutputEffectInstance::tr("Image Sequence"), doubt,
                      '\n' + OutputEffectInstance::tr("Would you like to continue?"), mayAsk);
}

}  // namespace Ombrix
