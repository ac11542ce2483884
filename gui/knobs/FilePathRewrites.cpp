#include "gui/knobs/FilePathRewrites.h"

#include <utility>

#include "engine/node/Node.h"
#include "engine/project/Project.h"

namespace Ombrix {

RewriteFilePathsCommand::RewriteFilePathsCommand(TextKnobs knobs, std::function<void()> rewrite, QUndoCommand* parent)
    : QUndoCommand(parent), _knobs(std::move(knobs)), _rewrite(std::move(rewrite)) {}

RewriteFilePathsCommand::~RewriteFilePathsCommand() = default;

void RewriteFilePathsCommand::redo() {
    if (_done) {
        for (const Change& change : _changes) {
            if (const auto knob = change.knob.lock()) knob->setValue(change.newValue);
        }
        return;
    }
    const auto knobs = _knobs();
    std::vector<std::string> before;
    before.reserve(knobs.size());
    for (const auto& knob : knobs) before.push_back(knob->getValue(0, ViewSpec::current()));
    _rewrite();
    for (std::size_t i = 0; i < knobs.size(); ++i) {
        const std::string now = knobs[i]->getValue(0, ViewSpec::current());
        if (now != before[i]) _changes.push_back({knobs[i], before[i], now});
    }
    _done = true;
}

void RewriteFilePathsCommand::undo() {
    for (auto change = _changes.rbegin(); change != _changes.rend(); ++change) {
        if (const auto knob = change->knob.lock()) knob->setValue(change->oldValue);
    }
}

RewriteFilePathsCommand::TextKnobs RewriteFilePathsCommand::textKnobsOf(Project* project) {
    return [project] {
        std::vector<std::shared_ptr<Knob<std::string>>> knobs;
        NodesList nodes;
        project->getActiveNodesExpandGroups(&nodes);
        for (const NodePtr& node : nodes) {
            for (const KnobIPtr& knob : node->getKnobs()) {
                if (auto text = std::dynamic_pointer_cast<Knob<std::string>>(knob)) knobs.push_back(std::move(text));
            }
        }
        return knobs;
    };
}

}  // namespace Ombrix
