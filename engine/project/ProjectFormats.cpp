// The operations of Project on its formats.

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
    if (const auto position = _formats->add(format)) _settings->outputFormat->setValue(position->index);
}

bool Project::getProjectFormatAtIndex(int index, Format* format) const {
    const std::optional<Format> listed = _formats->at(index);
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
    if (_formats->adoptsNextFormat.exchange(false)) {
        Format named = format;
        const Format known = appPTR->findExistingFormat(format.width(), format.height(), format.getPixelAspectRatio());
        if (known.isValid()) named.setName(known.getName());
        setProjectDefaultFormat(named);
    } else if (!skipAdd) {
        const auto position = _formats->add(format);
        if (position && position->isNew) {
            QMetaObject::invokeMethod(this, handOver([this] { refreshNodeFormatChoices(); }));
        }
    }
}

bool Project::addFormat(const std::string& text) {
    const std::optional<Format> format = parseFormatLabel(text);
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
    if (!format) return;

    // What was rendered for the old format no longer holds, also when the render of a reader chose the new one: a
    // render under way keeps the hashes it started with, and only later ones miss the cache.
    NodesList nodes;
    getNodes_recursive(nodes, true);
    for (const NodePtr& node : nodes) node->incrementKnobsAge();
    forceComputeInputDependentDataOnAllTrees();
    Q_EMIT formatChanged(*format);
}

}  // namespace Ombrix
