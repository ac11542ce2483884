#pragma once

#include <QUndoCommand>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// The rewrite of file paths that a change of a project path variable implies, as an undo step: the first redo
/// notes the values of `knobs()`, runs `rewrite` and keeps what changed; undo gives those parameters their values
/// back, and a later redo sets the rewritten ones again, each only while the parameter still holds the value that
/// the step left there. Main thread.
class RewriteFilePathsCommand : public QUndoCommand {
public:
    using TextKnobs = std::function<std::vector<std::shared_ptr<Knob<std::string>>>()>;

    RewriteFilePathsCommand(TextKnobs knobs, std::function<void()> rewrite, QUndoCommand* parent = nullptr);
    ~RewriteFilePathsCommand() override;

    void redo() override;
    void undo() override;

    /// The parameters of every activated node of the project (inside groups too) that hold text.
    static TextKnobs textKnobsOf(Project* project);

private:
    struct Change {
        std::weak_ptr<Knob<std::string>> knob;
        std::string oldValue;
        std::string newValue;
    };

    TextKnobs _knobs;
    std::function<void()> _rewrite;
    bool _done = false;
    std::vector<Change> _changes;
};

}  // namespace Ombrix
