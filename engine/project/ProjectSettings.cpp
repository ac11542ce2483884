// The operations of Project that read its settings and follow their changes.

#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/project/FormatList.h"
#include "engine/project/Project.h"
#include "engine/project/ProjectFileState.h"
#include "engine/project/ProjectKnobs.h"
#include "engine/project/ProjectTables.h"

namespace Ombrix {

// The knobs are created first because each later step reads or sets one of them.
void Project::initializeKnobs() {
    _settings->create(*this);
    onOCIOConfigPathChanged(appPTR->getOCIOConfigPath(), false);
    _formats->attach(_settings->outputFormat, appPTR->getFormats());
    connect(_settings->outputFormat.get(), &KnobChoice::populated, this, &Project::refreshNodeFormatChoices);
    // Filling the knobs above can pass through onKnobValueChanged, which would count the project's
    // own defaults as edits; the flag is therefore cleared after the last of them and before
    // anyone is told that the knobs exist.
    _file->settingsEdited = false;
    Q_EMIT knobsInitialized();
}

// Runs changes that are not to count as edits of the settings: the flag returns to what it was, so
// an edit made earlier by the user is still remembered. Only this flag is restored; an auto-save
// that the changes scheduled stays scheduled.
void Project::runSetUp(const std::function<void()>& setUp) {
    const bool edited = _file->settingsEdited;
    setUp();
    _file->settingsEdited = edited;
}

// Returns whether the knob has a reaction in the chain below. A false result does not mean that
// nothing happened: the knob may already have marked the project as edited, or be the path table,
// which is treated ahead of the chain.
bool Project::onKnobValueChanged(KnobI* knob, ValueChangedReasonEnum reason, double /*time*/, ViewSpec /*view*/,
                                 bool /*originatedFromMainThread*/) {
    const ProjectKnobs& settings = *_settings;
    const bool byUser = reason == eValueChangedReasonUserEdited;
    // An edit of a setting is a change of the project to save, as an edit of a node's parameter is; loading and
    // closing set them too, and leave nothing to save (triggerAutoSave tells them apart). A page turned in the
    // settings panel is no setting.
    const bool saved = knob && knob->getIsPersistent() && !dynamic_cast<const KnobPage*>(knob);
    // A knob that merely follows the timeline or the knob it is linked to has not been edited, so
    // neither reason leaves anything to save.
    if (saved && reason != eValueChangedReasonTimeChanged && reason != eValueChangedReasonSlaveRefresh) {
        // The facts of the info page are the project's own record of its saves, not the user's work.
        const bool fact = knob == settings.softwareVersion.get() || knob == settings.originalAuthor.get() ||
                          knob == settings.lastAuthor.get() || knob == settings.creationDate.get() ||
                          knob == settings.lastSaveDate.get();
        // A fact skips only this flag and still reaches triggerAutoSave, which makes its own check
        // for loading and closing.
        if (!fact && !_loading && !_closing) _file->settingsEdited = true;
        triggerAutoSave();
    }
    if (knob == settings.projectPaths.get() && reason == eValueChangedReasonRestoreDefault) {
        // Back to its default, the table still holds the variables that the project keeps itself, which the paths of
        // its readers and writers and its colour configuration are expressed with.
        onOCIOConfigPathChanged(appPTR->getOCIOConfigPath(), false);
        // A project that was never saved has no directory to put back, and its variable is left
        // out of the table.
        if (!getProjectPath().isEmpty()) autoSetProjectDirectory(getProjectPath());
    }
    if (knob == settings.viewsList.get()) {
        onViewsChanged(byUser);
    } else if (knob == settings.defaultLayers.get()) {
        // Only a user's edit recomputes the trees here; layers set by loading or by other code do
        // not.
        if (byUser) forceComputeInputDependentDataOnAllTrees();
    } else if (knob == settings.setupForStereo.get()) {
        setupProjectForStereo();
    } else if (knob == settings.outputFormat.get()) {
        onOutputFormatChanged();
    } else if (knob == settings.newFormat.get()) {
        Q_EMIT mustCreateFormat();
    } else if (knob == settings.autoPreviews.get()) {
        Q_EMIT autoPreviewChanged(isAutoPreviewEnabled());
    } else if (knob == settings.frameRate.get()) {
        forceComputeInputDependentDataOnAllTrees();
    } else if (knob == settings.frameRange.get()) {
        Q_EMIT frameRangeChanged(settings.frameRange->getValue(0), settings.frameRange->getValue(1));
    } else if (knob == settings.gpuRendering.get()) {
        refreshOpenGLRenderingFlagOnNodes();
    } else {
        return false;
    }
    return true;
}

// Time

double Project::getProjectFrameRate() const { return _settings->frameRate->getValue(); }

void Project::getFrameRange(double* first, double* last) const {
    *first = _settings->frameRange->getValue(0);
    *last = _settings->frameRange->getValue(1);
}

bool Project::isFrameRangeLocked() const { return _settings->lockRange->getValue(); }

// A range that still has its default is replaced by a real sequence instead of being widened, so
// the default does not linger in the result. Otherwise the range only grows: 10-50 offered 20-30
// stays 10-50, and offered 1-100 becomes 1-100. A still image, with first equal to last, never
// replaces the range: frame 5 turns 10-50 into 5-50.
void Project::unionFrameRangeWith(int first, int last) {
    const KnobInt& range = *_settings->frameRange;
    if (first != last && !range.hasModifications()) {
        setFrameRange(first, last);
    } else {
        setFrameRange(std::min(first, range.getValue(0)), std::max(last, range.getValue(1)));
    }
}

// Does what unionFrameRangeWith does, and remembers the range that was replaced so that removing
// the reader can bring it back. Mere widening is not recorded, and without a reader the range is
// still set but cannot be withdrawn.
void Project::offerReaderFrameRange(const NodePtr& reader, int first, int last) {
    const KnobInt& range = *_settings->frameRange;
    // Both the test and the old range must be read before the union, which changes the knob they
    // come from.
    const bool replaces = first != last && !range.hasModifications();
    const int replacedFirst = range.getValue(0);
    const int replacedLast = range.getValue(1);
    unionFrameRangeWith(first, last);
    if (replaces && reader) {
        // The chosen range is read back from the knob, since withdrawReaderRangeChoice later
        // compares it with what the knob holds.
        _readerRangeChoice = ReaderRangeChoice{reader, replacedFirst, replacedLast, range.getValue(0), range.getValue(1)};
    }
}

// Undoes the range taken from a reader when that reader is among the given nodes. The returned
// choice is what restoreReaderRangeChoice needs to apply it again; nullopt means that the range
// was not touched.
std::optional<Project::ReaderRangeChoice> Project::withdrawReaderRangeChoice(const NodesList& nodes) {
    if (!_readerRangeChoice) return std::nullopt;
    const NodePtr reader = _readerRangeChoice->reader.lock();
    // When other nodes are concerned, the record stays for a later call.
    if (!reader || std::find(nodes.begin(), nodes.end(), reader) == nodes.end()) return std::nullopt;
    // The record is taken out before the range is compared, so it is used up even when a newer
    // range is kept.
    const ReaderRangeChoice choice = *std::exchange(_readerRangeChoice, std::nullopt);
    // A range set since, in the settings, by a script or by another reader, stays.
    const KnobInt& range = *_settings->frameRange;
    if (range.getValue(0) != choice.chosenFirst || range.getValue(1) != choice.chosenLast) return std::nullopt;
    setFrameRange(choice.replacedFirst, choice.replacedLast);
    return choice;
}

// The reverse of withdrawReaderRangeChoice. If a reader had turned 1-1 into 1-100 and the
// withdrawal went back to 1-1, this sets 1-100 again, but only while the range is still 1-1. The
// record is stored anew, so the choice can be withdrawn once more.
void Project::restoreReaderRangeChoice(const ReaderRangeChoice& choice) {
    const KnobInt& range = *_settings->frameRange;
    if (range.getValue(0) != choice.replacedFirst || range.getValue(1) != choice.replacedLast) return;
    setFrameRange(choice.chosenFirst, choice.chosenLast);
    _readerRangeChoice = choice;
}

void Project::recomputeFrameRangeFromReaders() {
    int first = 1;
    int last = 1;
    recomputeFrameRangeForAllReaders(&first, &last);
    setFrameRange(first, last);
}

void Project::setFrameRange(int first, int last) {
    _settings->frameRange->setValues(first, last, ViewSpec::all(), eValueChangedReasonOmbrixInternalEdited);
}

// Views and layers

int Project::getProjectViewsCount() const { return _tables->viewNames()->size(); }

std::vector<std::string> Project::getProjectViewNames() const { return *_tables->viewNames(); }

// Replaces the whole list, so views of other names are gone afterwards; the change of viewsList
// then runs onViewsChanged.
void Project::setupProjectForStereo() { _settings->viewsList->setTableSingleCol({"Left", "Right"}); }

// Adds the views that the project lacks, ignoring case, and keeps the existing ones in their
// order. With "Main" present, a request for "left", "LEFT" and "main" adds just "Left": the second
// matches the name added a moment before, the third the existing one.
void Project::createProjectViews(const std::vector<std::string>& views) {
    std::list<std::string> names;
    _settings->viewsList->getTableSingleCol(&names);
    for (const std::string& view : views) {
        const QString name = QString::fromStdString(view);
        const auto isSame = [&name](const std::string& other) {
            return name.compare(QString::fromStdString(other), Qt::CaseInsensitive) == 0;
        };
        // The test for an empty name also protects name.front() below, which needs at least one
        // character.
        if (name.isEmpty() || std::any_of(names.begin(), names.end(), isSame)) continue;
        names.push_back((name.front().toUpper() + name.mid(1)).toStdString());
    }
    // Written once after the loop, so that the caches are cleared and the viewers set up once
    // rather than for each view.
    _settings->viewsList->setTableSingleCol(names);
}

void Project::onViewsChanged(bool byUser) {
    // Cache entries carry a view index, which may now stand for another view.
    appPTR->clearAllCaches();
    if (const AppInstancePtr app = getApp()) app->setupViewersForViews(getProjectViewNames());
    if (byUser) forceComputeInputDependentDataOnAllTrees();
    Q_EMIT projectViewsChanged();
}

std::list<ImagePlaneDesc> Project::getProjectDefaultLayers() const { return *_tables->defaultLayers(); }

// Hands out the decoded list itself without copying it. The list is const and is never altered in
// place: after an edit of the table the next call returns another one.
std::shared_ptr<const std::list<ImagePlaneDesc>> Project::getProjectDefaultLayersShared() const {
    return _tables->defaultLayers();
}

// Reads the names as the table spells them and drops repeats by name, keeping the first. The
// decoded layers are compared by plane ID instead.
std::vector<std::string> Project::getProjectDefaultLayerNames() const {
    KnobTable::Table rows;
    _settings->defaultLayers->getTable(&rows);
    std::vector<std::string> names;
    for (const KnobTable::Row& row : rows) {
        if (std::find(names.begin(), names.end(), row.front()) == names.end()) names.push_back(row.front());
    }
    return names;
}

// No check for a layer already present is made here; ProjectTables::defaultLayers() skips a row
// whose plane ID came before.
void Project::addProjectDefaultLayer(const ImagePlaneDesc& plane) {
    _settings->defaultLayers->appendRow(layerRow(plane));
}

// Rendering

bool Project::isOpenGLRenderActivated() const {
    // The preference overrules the project: when it is off, no choice made in the project turns
    // GPU rendering on.
    if (!appPTR->getCurrentSettings()->isOpenGLRenderingEnabled()) return false;
    const int choice = _settings->gpuRendering->getValue();
    return choice == ProjectKnobs::kGPUEnabled || (choice == ProjectKnobs::kGPUDisabledInBackground && !isBackground());
}

// Needed whenever the preference or the project's choice changes. The knob can be edited only
// while the preference allows GPU rendering, and the nodes, including those inside groups, receive
// the combined result rather than the knob's value.
void Project::refreshOpenGLRenderingFlagOnNodes() {
    _settings->gpuRendering->setAllDimensionsEnabled(appPTR->getCurrentSettings()->isOpenGLRenderingEnabled());
    const bool activated = isOpenGLRenderActivated();
    NodesList nodes;
    getNodes_recursive(nodes, false);
    for (const NodePtr& node : nodes) node->onOpenGLEnabledKnobChangedOnProject(activated);
}

// Half and float images share the 32-bit setting. A choice other than sRGB or Rec.709, like a
// depth not listed here, gives linear.
ViewerColorSpaceEnum Project::getDefaultColorSpaceForBitDepth(ImageBitDepthEnum depth) const {
    const auto chosenIn = [](const KnobChoicePtr& choice) {
        const int index = choice->getValue();
        if (index == ProjectKnobs::kSRGB) return eViewerColorSpaceSRGB;
        return index == ProjectKnobs::kRec709 ? eViewerColorSpaceRec709 : eViewerColorSpaceLinear;
    };
    switch (depth) {
        case eImageBitDepthByte:
            return chosenIn(_settings->defaultColorSpace8u);
        case eImageBitDepthShort:
            return chosenIn(_settings->defaultColorSpace16u);
        case eImageBitDepthHalf:
        case eImageBitDepthFloat:
            return chosenIn(_settings->defaultColorSpace32f);
        default:
            return eViewerColorSpaceLinear;
    }
}

bool Project::isAutoPreviewEnabled() const { return _settings->autoPreviews->getValue(); }

// Goes through the knob, so onKnobValueChanged announces the new state just as it does for a click
// in the settings panel.
void Project::toggleAutoPreview() { _settings->autoPreviews->setValue(!isAutoPreviewEnabled()); }

// Callbacks

std::string Project::getOnProjectLoadCB() const { return _settings->afterProjectLoad->getValue(); }

std::string Project::getOnProjectSaveCB() const { return _settings->beforeProjectSave->getValue(); }

std::string Project::getOnProjectCloseCB() const { return _settings->beforeProjectClose->getValue(); }

std::string Project::getOnNodeCreatedCB() const { return _settings->afterNodeCreated->getValue(); }

std::string Project::getOnNodeDeleteCB() const { return _settings->beforeNodeRemoval->getValue(); }

}  // namespace Ombrix
