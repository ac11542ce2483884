#include "gui/widgets/DragStepHold.h"

#include <QKeyEvent>
#include <QUndoCommand>
#include <QUndoStack>

namespace Ombrix {
namespace {

/// A step that has run already, as the drag left it: its first run, at the push, does nothing. Later steps of the
/// same drag still merge into it.
class StepRunAlready : public QUndoCommand {
public:
    explicit StepRunAlready(std::unique_ptr<QUndoCommand> step) : QUndoCommand(step->text()), _step(std::move(step)) {}

    void undo() override { _step->undo(); }

    void redo() override {
        if (_pushed) _step->redo();
        _pushed = true;
    }

    int id() const override { return _step->id(); }

    const QUndoCommand* step() const { return _step.get(); }

    bool mergeWith(const QUndoCommand* other) override {
        const auto* wrapped = dynamic_cast<const StepRunAlready*>(other);
        if (!_step->mergeWith(wrapped ? wrapped->_step.get() : other)) return false;
        setObsolete(_step->isObsolete());
        return true;
    }

private:
    std::unique_ptr<QUndoCommand> _step;
    bool _pushed = false;
};

}  // namespace

DragStepHold::DragStepHold() = default;
DragStepHold::~DragStepHold() = default;

bool DragStepHold::isUndoOrRedoKey(const QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo);
}

DragStepHold::Push DragStepHold::pushOnto(QUndoStack* stack) {
    return [stack](QUndoCommand* command) { stack->push(command); };
}

const QUndoCommand* DragStepHold::stepOf(const QUndoCommand* command) {
    const auto* wrapped = dynamic_cast<const StepRunAlready*>(command);
    return wrapped ? wrapped->step() : command;
}

void DragStepHold::push(QUndoCommand* command, bool dragStep, const QUndoStack* stack, const Push& push) {
    if (!dragStep || !stack || (!_held && !stack->canRedo())) {
        release(push);
        push(command);
        return;
    }
    // As the stack does: run, then merge into the step before, and drop what then changes nothing.
    command->redo();
    if (_held && command->id() != -1 && command->id() == _held->id() && _held->mergeWith(command)) {
        delete command;
        if (_held->isObsolete()) _held.reset();
    } else if (_held) {
        // A step of another kind: both go to the stack, in their order.
        command->undo();
        release(push);
        push(command);
    } else if (command->isObsolete()) {
        delete command;
    } else {
        _held.reset(command);
    }
}

const QUndoCommand* DragStepHold::held() const { return _held.get(); }

void DragStepHold::drop() { _held.reset(); }

void DragStepHold::release(const Push& push) {
    if (_held) push(new StepRunAlready(std::move(_held)));
}

}  // namespace Ombrix
