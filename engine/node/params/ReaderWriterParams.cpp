/*
 * Reacts to a change of a reader's or writer's file and keeps the values derived from it: the
 * frame range and the list of views. onFileNameParameterChanged() sends a reader on to offer its
 * range to the project, and a writer on to refresh its label. computeFrameRangeForReader() fills
 * the "originalFrameRange" knob from the files on disk, separately from that path.
 * refreshCreatedViews() rebuilds the node's list of views and may ask the user to add those that
 * the project lacks.
 */
#include <algorithm>
#include <climits>
#include <stdexcept>

#include "engine/app/Dialogs.h"
#include "engine/app/PluginIds.h"
#include "engine/base/sequences/FilePattern.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/NodeImplementation.h"
#include "engine/project/Project.h"

namespace Ombrix {

namespace {

void onReaderFileChanged(Node& node, EffectInstance& effect) {
    // The age goes up before the early returns, so it also does for a locked project or a preview
    // reader. The hash passed to getFrameRange_public() below is read after it.
    node.incrementKnobsAge();
    const ProjectPtr project = stateOf(node).project();
    if (!project || project->isFrameRangeLocked()) return;
    // Only a reader of the project widens its range: not one kept outside it (the file dialog's preview), nor the
    // file plug-in embedded in such a reader.
    const NodePtr container = node.getIOContainer();
    Node& reader = container ? *container : node;
    if (!reader.getGroup() || !reader.isPartOfProject()) return;
    // The two limits stand for an end that is not known. A range that is still open at either end
    // is not offered to the project.
    double first = INT_MIN;
    double last = INT_MAX;
    effect.getFrameRange_public(node.getHashValue(), &first, &last, true);
    if (first > INT_MIN && last < INT_MAX)
        project->offerReaderFrameRange(reader.weak_from_this().lock(), static_cast<int>(first), static_cast<int>(last));
}

void onWriterFileChanged(Node& node, const QString& path) {
    // The label gets what follows the last slash: "/shots/a/b.exr" gives "b.exr", and a path
    // without a slash is taken whole.
    node.updateEffectLabelKnob(path.section('/', -1));
    // The file name then spreads the views.
    const KnobIPtr viewsSelector = node.getKnobByName("viewsSelector");
    if (viewsSelector && path.contains("%v", Qt::CaseInsensitive)) viewsSelector->setSecret(true);
}

void offerToCreateViews(const Node& node, Project& project, const QStringList& views) {
    const auto file = std::dynamic_pointer_cast<KnobFile>(node.getKnobByName(kParamFileName));
    if (!file) return;
    const QString question =
        views.join(", ") + "\n\n" +
        nodeText("These views are in %1 but do not exist in the project.\nWould you like to create them?")
            .arg(QString::fromStdString(file->getValue()));
    const StandardButtonEnum answer =
        Dialogs::questionDialog(nodeText("Views available").toStdString(), question.toStdString(), false,
                                eStandardButtonYes | eStandardButtonNo, eStandardButtonYes);
    if (answer != eStandardButtonYes) return;
    std::vector<std::string> names;
    for (const QString& view : views) names.push_back(view.toStdString());
    project.createProjectViews(names);
}

}  // namespace

// Both outputs are written on each path, so the caller needs no check. For a sequence they come
// from the first and last keys of the map, which is ordered by frame; gaps between them do not
// show.
void Node::getOriginalFrameRangeForReader(const std::string& pluginID, const std::string& canonicalFileName,
                                          int* firstFrame, int* lastFrame) {
    // The range stays open at both ends here, and the disk is not searched.
    if (pluginID == kPluginIdOfxReadFFmpeg) {
        *firstFrame = INT_MIN;
        *lastFrame = INT_MAX;
        return;
    }
    FileSequences::FrameViewFileMap files;
    FileSequences::filesListFromPattern(canonicalFileName, &files);
    // One match is a still, whatever number its name bears: frame 50 alone gives 1 to 1, as no
    // match does. Frames 5, 6 and 20 give 5 to 20.
    const bool isSequence = files.size() > 1;
    *firstFrame = isSequence ? files.begin()->first : 1;
    *lastFrame = isSequence ? files.rbegin()->first : 1;
}

void Node::computeFrameRangeForReader(KnobI* fileKnob) {
    const auto range = std::dynamic_pointer_cast<KnobInt>(getKnobByName("originalFrameRange"));
    // Nodes without a two-dimensional integer knob of this name are left alone. This comes before
    // the check of `fileKnob`, so a knob of the wrong type throws only where there is a range to
    // fill.
    if (!range || range->getDimension() != 2) return;
    const auto* file = dynamic_cast<KnobFile*>(fileKnob);
    if (!file) throw std::logic_error("Node::computeFrameRangeForReader");

    const NodePtr embedded = getEffectInstance()->getEmbeddedNode();
    std::string pattern = file->getValue();
    // `pattern` is a copy: the path is made canonical for the search alone, and the knob keeps its
    // text.
    if (const ProjectPtr project = _imp->project()) project->canonicalizePath(pattern);
    int first = 1;
    int last = 1;
    // When a node is embedded, its plug-in ID is the one that counts, since the choice of the open
    // range depends on the plug-in that decodes the file.
    getOriginalFrameRangeForReader(embedded ? embedded->getPluginID() : getPluginID(), pattern, &first, &last);
    range->setValues(first, last, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
}

void Node::onFileNameParameterChanged(KnobI* fileKnob) {
    const EffectInstancePtr effect = getEffectInstance();
    if (!effect) return;
    // A reader reacts whichever knob is passed. A writer reacts only to a KnobOutputFile, because
    // its path is read from that knob.
    if (effect->isReader()) {
        onReaderFileChanged(*this, *effect);
    } else if (const auto* file = dynamic_cast<KnobOutputFile*>(fileKnob); file && effect->isWriter()) {
        onWriterFileChanged(*this, QString::fromStdString(file->getValue()));
    }
}

void Node::setOutputFilesForWriter(const std::string& pattern) {
    if (const EffectInstancePtr effect = getEffectInstance()) effect->setOutputFilesForWriter(pattern);
}

void Node::refreshCreatedViews(bool silent) {
    refreshCreatedViews(getKnobByName(kParamAvailableViews).get(), silent);
}

void Node::refreshCreatedViews(KnobI* availableViewsKnob, bool silent) {
    const auto* available = dynamic_cast<KnobString*>(availableViewsKnob);
    const ProjectPtr project = _imp->project();
    // The cast of a null knob is null too, so a node without the knob keeps its former list and
    // emits nothing.
    if (!available || !project) return;

    QStringList projectViews;
    for (const std::string& view : project->getProjectViewNames()) projectViews << QString::fromStdString(view);
    QStringList missing;
    _imp->createdViews.clear();
    // Empty parts are kept: "left,right," stores three views, the last one empty, and an empty
    // knob stores one. The test below keeps such a part from being offered to the project.
    for (const QString& view : QString::fromStdString(available->getValue()).split(',')) {
        _imp->createdViews.push_back(view.toStdString());
        // Case is ignored, so "Left" is not missing from a project that has "left"; the stored
        // list keeps the file's spelling.
        if (!view.isEmpty() && !projectViews.contains(view, Qt::CaseInsensitive)) missing << view;
    }
    if (!silent && !missing.isEmpty()) offerToCreateViews(*this, *project, missing);
    // Emitted after the question has been answered, and also when the list came out as it was.
    Q_EMIT availableViewsChanged();
}

const std::vector<std::string>& Node::getCreatedViews() const {
    return _imp->createdViews;
}

}  // namespace Ombrix
