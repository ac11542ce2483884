// The operations of Project on its formats.

#include <algorithm>
#include <utility>

#include "engine/app/AppManager.h"
#include "engine/base/threading/HandOver.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/node/Node.h"
#include "engine/project/FormatLabel.h"
#include "engine/project/FormatList.h"
#include "engine/project/Project.h"
#include "engine/project/ProjectKnobs.h"

namespace Ombrix {

void Project::getProjectDefaultFormat(Format* format) const { *format = _formats->selected(); }

void Project::setProjectDefaultFormat(const Format& format) {
    // The list gives back the position of a format it already holds as well, so choosing a known
    // format selects the existing entry.
    if (const auto position = _formats->add(format)) _settings->outputFormat->setValue(position->index);
}

bool Project::getProjectFormatAtIndex(int index, Format* format) const {
    const std::optional<Format> listed = _formats->at(index);
    // An index outside the list leaves the caller's format untouched.
    if (listed) *format = *listed;
    return listed.has_value();
}

void Project::getProjectFormatEntries(std::vector<ChoiceOption>* entries, int* currentIndex) const {
    *entries = _settings->outputFormat->getEntries_mt_safe();
    *currentIndex = _settings->outputFormat->getValue();
}

bool Project::getFormatNameFromRect(const RectI& rect, double par, std::string* name) const {
    *name = _formats->nameOf(rect, par);
    return !name->empty();
}

void Project::getAdditionalFormats(std::list<Format>* formats) const { *formats = _formats->additional(); }

bool Project::isAutoSetProjectFormatEnabled() const { return _formats->adoptsNextFormat; }

void Project::setAutoSetProjectFormatEnabled(bool enabled) { _formats->adoptsNextFormat = enabled; }

void Project::setOrAddProjectFormat(const Format& format, bool skipAdd) {
    if (!format.isValid()) return;
    // Tests and clears the flag in one step: when two threads offer a format at once, only one
    // selects its own and the other goes on to the listing branch.
    if (_formats->adoptsNextFormat.exchange(false)) {
        Format named = format;
        // A format of the same size and pixel ratio that the application already knows lends its
        // name, so a file's 1920x1080 at ratio 1 is selected under the known name.
        const Format known = appPTR->findExistingFormat(format.width(), format.height(), format.getPixelAspectRatio());
        if (known.isValid()) named.setName(known.getName());
        setProjectDefaultFormat(named);
    } else if (!skipAdd) {
        const auto position = _formats->add(format);
        if (position && position->isNew) {
            // The caller may be on any thread, so the refresh is handed to the thread this object
            // lives in. A format that was already listed leaves the nodes' choices as they are.
            QMetaObject::invokeMethod(this, handOver([this] { refreshNodeFormatChoices(); }));
        }
    }
}

void Project::offerReaderFormat(const NodePtr& reader, const Format& format) {
    // Both values are read before the offer, which may clear the flag and move the selection. A
    // flag that was set before and is clear after tells that this offer was adopted.
    const bool waiting = _formats->adoptsNextFormat;
    const int replaced = _settings->outputFormat->getValue();
    setOrAddProjectFormat(format);
    if (waiting && !_formats->adoptsNextFormat && format.isValid()) {
        // A Read node's decoder reads the file, but the Read node is what the user made.
        const NodePtr container = reader ? reader->getIOContainer() : nullptr;
        _readerFormatChoice = ReaderFormatChoice{container ? container : reader, replaced,
                                                 _settings->outputFormat->getValue()};
    }
}

std::optional<Project::ReaderFormatChoice> Project::withdrawReaderFormatChoice(const NodesList& nodes) {
    if (!_readerFormatChoice || _formats->adoptsNextFormat) return std::nullopt;
    const NodePtr reader = _readerFormatChoice->reader.lock();
    // Undoing the creation of other nodes keeps the record, so that a later undo of the reader
    // itself still finds it.
    if (!reader || std::find(nodes.begin(), nodes.end(), reader) == nodes.end()) return std::nullopt;
    // The record is used up here, even when the next test leaves the format alone. With replaced 2
    // and chosen 5, a selection still at 5 goes back to 2, but one since moved to 7 stays at 7.
    const ReaderFormatChoice choice = *std::exchange(_readerFormatChoice, std::nullopt);
    // A format chosen since, in the settings or by a script, stays.
    if (_settings->outputFormat->getValue() != choice.chosen || !_formats->at(choice.replaced)) return std::nullopt;
    _settings->outputFormat->setValue(choice.replaced);
    _formats->adoptsNextFormat = true;
    return choice;
}

void Project::restoreReaderFormatChoice(const ReaderFormatChoice& choice) {
    // When another format was adopted between the undo and the redo, the flag is already clear and
    // that format stays.
    if (!_formats->adoptsNextFormat || !_formats->at(choice.chosen)) return;
    _formats->adoptsNextFormat = false;
    _settings->outputFormat->setValue(choice.chosen);
    // Recorded again, so that undoing the creation once more can withdraw the choice.
    _readerFormatChoice = choice;
}

bool Project::addFormat(const std::string& text) {
    const std::optional<Format> format = parseFormatLabel(text);
    // True for a format that was already listed too, since the list answers with its position.
    return format && _formats->add(*format);
}

void Project::refreshNodeFormatChoices() {
    std::vector<ChoiceOption> entries;
    int currentIndex = 0;
    getProjectFormatEntries(&entries, &currentIndex);
    NodesList nodes;
    getNodes_recursive(nodes, true);
    for (const NodePtr& node : nodes) node->refreshFormatParamChoice(entries, currentIndex, false);
}

void Project::onOutputFormatChanged() {
    refreshNodeFormatChoices();
    const std::optional<Format> format = _formats->at(_settings->outputFormat->getValue());
    // An index that has no format still refreshes the choices above, but ages no node and emits no
    // signal.
    if (!format) return;

    // What was rendered for the old format no longer holds, also when the render of a reader chose the new one: a
    // render under way keeps the hashes it started with, and only later ones miss the cache.
    NodesList nodes;
    getNodes_recursive(nodes, true);
    for (const NodePtr& node : nodes) node->incrementKnobsAge();
    forceComputeInputDependentDataOnAllTrees();
    // Emitted last, so that directly connected receivers find the nodes' choices and ages already
    // brought up to date.
    Q_EMIT formatChanged(*format);
}

}  // namespace Ombrix
