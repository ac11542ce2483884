#pragma once

#include <functional>
#include <memory>

class QEvent;
class QUndoCommand;
class QUndoStack;

namespace Ombrix {

/// The undo step of a drag while its stack holds steps to redo. A push drops those at once, also when a later step
/// of the same drag takes the first back: the drag's steps are run and merged here instead, as the stack would, and
/// go to the stack at the drag's end only when they change something. A drag brought back to where it started so
/// leaves the steps to redo as they were. Main thread.
class DragStepHold {
public:
    using Push = std::function<void(QUndoCommand*)>;

    DragStepHold();
    ~DragStepHold();

    /// Whether `event` is the shortcut check of a key that undoes or redoes: a view holding a drag's step puts it on
    /// the stack then, and the undo takes back what the drag did so far, as it does with nothing to redo.
    static bool isUndoOrRedoKey(const QEvent* event);
    /// Pushes onto `stack`.
    static Push pushOnto(QUndoStack* stack);
    /// The step that `command` of a stack runs: a step released from a hold is pushed wrapped, and later steps of
    /// its drag merge into it there.
    static const QUndoCommand* stepOf(const QUndoCommand* command);

    /// Takes `command`. A step of a drag (`dragStep`) is held while `stack` holds steps to redo or a step is held
    /// already; any other goes through `push` at once, after the held step.
    void push(QUndoCommand* command, bool dragStep, const QUndoStack* stack, const Push& push);
    /// The step held, or null.
    const QUndoCommand* held() const;
    /// Forgets the step held, which changes nothing.
    void drop();
    /// The step held goes through `push` as it stands: the stack's run at the push leaves things as they are, also
    /// what was set since the step's last run, and its undo and redo then run the step itself.
    void release(const Push& push);

private:
    std::unique_ptr<QUndoCommand> _held;
};

}  // namespace Ombrix
