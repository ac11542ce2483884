/*
 * Makes a path rewrite undoable by comparing the text parameters before and after the callback
 * runs. Only the first redo() calls the callback and fills _changes; undo() and later redos replay
 * that list through replaceIfUnchanged().
 */
#include "gui/knobs/FilePathRewrites.h"

#include <utility>

#include "engine/node/Node.h"
#include "engine/project/Project.h"

namespace Ombrix {

RewriteFilePathsCommand::RewriteFilePathsCommand(TextKnobs knobs, std::function<void()> rewrite, QUndoCommand* parent)
    : QUndoCommand(parent), _knobs(std::move(knobs)), _rewrite(std::move(rewrite)) {}

RewriteFilePathsCommand::~RewriteFilePathsCommand() = default;

namespace {

/// Sets `to` on the parameter while it still holds `from`: a path that the user set since on the node's own panel is
/// an edit of its own, which the rewrite's undo and redo leave.
void replaceIfUnchanged(const std::weak_ptr<Knob<std::string>>& weak, const std::string& from, const std::string& to) {
    // A parameter that no longer exists is skipped, since the step holds it only weakly.
    const auto knob = weak.lock();
    if (knob && knob->getValue(0, ViewSpec::current()) == from) knob->setValue(to);
}

}  // namespace

void RewriteFilePathsCommand::redo() {
    if (_done) {
        for (const Change& change : _changes) replaceIfUnchanged(change.knob, change.oldValue, change.newValue);
        return;
    }
    const auto knobs = _knobs();
    std::vector<std::string> before;
    before.reserve(knobs.size());
    for (const auto& knob : knobs) before.push_back(knob->getValue(0, ViewSpec::current()));
    _rewrite();
    // The list taken before the rewrite serves for both readings, so knobs[i] and before[i] match
    // even if the rewrite changes the set of nodes.
    for (std::size_t i = 0; i < knobs.size(); ++i) {
        const std::string now = knobs[i]->getValue(0, ViewSpec::current());
        if (now != before[i]) _changes.push_back({knobs[i], before[i], now});
    }
    _done = true;
}

void RewriteFilePathsCommand::undo() {
    for (auto change = _changes.rbegin(); change != _changes.rend(); ++change) {
        replaceIfUnchanged(change->knob, change->newValue, change->oldValue);
    }
}

RewriteFilePathsCommand::TextKnobs RewriteFilePathsCommand::textKnobsOf(Project* project) {
    // Nodes are gathered when the function is called, at the first redo(), not here. It keeps a
    // bare pointer, so the project must still exist then.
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
