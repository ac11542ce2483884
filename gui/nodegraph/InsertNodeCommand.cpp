#include "gui/nodegraph/InsertNodeCommand.h"

#include "engine/app/Dialogs.h"
#include "engine/node/Node.h"
#include "gui/nodegraph/Edge.h"
#include "gui/nodegraph/NodeGui.h"

namespace Ombrix {

InsertNodeCommand* InsertNodeCommand::create(NodeGraph* /*graph*/, Edge* edge, const NodeGuiPtr& inserted) {
    const NodeGuiPtr destItem = edge ? edge->getDest() : nullptr;
    const NodePtr dest = destItem ? destItem->getNode() : nullptr;
    const NodePtr node = inserted ? inserted->getNode() : nullptr;
    if (!dest || !node || edge->isOutputEdge()) return nullptr;
    auto* command = new InsertNodeCommand;
    command->_dest = dest;
    command->_destInput = edge->getInputNumber();
    command->_source = dest->getRealGuiInput(edge->getInputNumber());
    command->_inserted = node;
    // A node that already takes the connection's source keeps its inputs as they are: only the consumer changes.
    bool takesSource = false;
    if (const NodePtr source = command->_source.lock()) {
        for (int i = 0; i < node->getNInputs() && !takesSource; ++i) takesSource = node->getRealGuiInput(i) == source;
    }
    command->_insertedInput = takesSource ? -1 : node->getPreferredInputForConnection();
    if (command->_insertedInput != -1) command->_insertedFormerInput = node->getRealGuiInput(command->_insertedInput);
    command->_viewerSides.record(dest);
    if (dest->isEffectViewer()) {
        for (int i = 0; i < dest->getNInputs(); ++i) {
            if (i != command->_destInput && dest->getRealGuiInput(i) == node) command->_viewerInputsLeft.push_back(i);
        }
    }
    if (!command->apply(false)) {
        command->undo();
        delete command;
        return nullptr;
    }
    command->_applied = true;
    command->_viewerSides.recordLeft();
    command->setText(tr("Insert node"));
    return command;
}

bool InsertNodeCommand::apply(bool keepOther) {
    const NodePtr dest = _dest.lock();
    const NodePtr node = _inserted.lock();
    const NodePtr source = _source.lock();
    if (!dest || !node) return false;
    // A redo changes an input only from what the step found or left there: another source, given to the input since
    // by a script, stays where it is.
    const auto mayChange = [keepOther](const NodePtr& current, const NodePtr& from, const NodePtr& to) {
        return !keepOther || !current || current == from || current == to;
    };
    if (source && _insertedInput != -1) {
        const NodePtr current = node->getRealGuiInput(_insertedInput);
        if (current != source && mayChange(current, _insertedFormerInput.lock(), source) &&
            !node->replaceInput(source, _insertedInput)) {
            return false;
        }
    }
    if (mayChange(dest->getRealGuiInput(_destInput), source, node) && !dest->replaceInput(node, _destInput)) {
        return false;
    }
    for (const int i : _viewerInputsLeft) {
        if (dest->getRealGuiInput(i) == node) dest->disconnectInput(i);
    }
    return true;
}

void InsertNodeCommand::undo() {
    const NodePtr dest = _dest.lock();
    const NodePtr node = _inserted.lock();
    const NodePtr source = _source.lock();
    // Judged before any connection comes back, as the step left them: a side chosen since stays.
    _viewerSides.judgeLeft();
    bool destRestored = true;
    if (dest) {
        // What a script connected since stays: only the connections that the step made are taken back.
        const NodePtr current = dest->getRealGuiInput(_destInput);
        if (!current || current == node || current == source) {
            if (source && current != source && !dest->replaceInput(source, _destInput)) {
                // The engine refused it (a script has made it close a loop since, say): the node stays fed as it is,
                // and the user learns why nothing changed.
                destRestored = false;
                Dialogs::errorDialog(tr("Undo").toStdString(), tr("The connection of %1 to %2 could not be restored.")
                                                                   .arg(QString::fromStdString(dest->getLabel()),
                                                                        QString::fromStdString(source->getLabel()))
                                                                   .toStdString());
            } else if (!source && current) {
                dest->disconnectInput(_destInput);
            }
        }
        if (node) {
            for (const int i : _viewerInputsLeft) {
                if (!dest->getRealGuiInput(i)) dest->replaceInput(node, i);
            }
        }
    }
    // The inserted node was fed only from the connection's source.
    if (destRestored && node && source && _insertedInput != -1) {
        const NodePtr current = node->getRealGuiInput(_insertedInput);
        const NodePtr former = _insertedFormerInput.lock();
        if (!current || current == source || current == former) {
            if (former) node->replaceInput(former, _insertedInput);
            else if (current) node->disconnectInput(_insertedInput);
        }
    }
    _viewerSides.restore(true);
}

void InsertNodeCommand::redo() {
    if (std::exchange(_applied, false)) return;
    const NodePtr node = _inserted.lock();
    const NodePtr dest = _dest.lock();
    const NodePtr fed = node && _insertedInput != -1 ? node->getRealGuiInput(_insertedInput) : nullptr;
    // The sides as the redo finds them, a choice made since the undo with them, are what the next undo gives back.
    _viewerSides.clear();
    _viewerSides.record(dest);
    const bool applied = apply(true);
    _viewerSides.recordLeft();
    if (applied || !node || !dest) return;
    // The engine refused one half (a script has made it close a loop since, say): the half already made is taken
    // back, and the user learns that the redo changed nothing.
    if (_insertedInput != -1 && node->getRealGuiInput(_insertedInput) != fed) {
        if (fed) node->replaceInput(fed, _insertedInput);
        else node->disconnectInput(_insertedInput);
    }
    Dialogs::errorDialog(tr("Redo").toStdString(), tr("%1 could not be inserted before %2.")
                                                       .arg(QString::fromStdString(node->getLabel()),
                                                            QString::fromStdString(dest->getLabel()))
                                                       .toStdString());
}

}  // namespace Ombrix
