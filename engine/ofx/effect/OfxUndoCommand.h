#pragma once

#include "engine/EngineFwd.h"
#include "engine/node/UndoCommand.h"

namespace Ombrix {

/// Lets a plug-in take part in the node's undo stack: the plug-in sees its state parameter turn true on each redo
/// and false on each undo, and does the work itself. Main thread.
class OfxUndoCommand : public UndoCommand {
public:
    /// The text is the text parameter's; the state parameter turns true without the plug-in being told.
    OfxUndoCommand(const KnobStringWPtr& text, const KnobBoolWPtr& state);

    void redo() override { setState(true); }
    void undo() override { setState(false); }

private:
    void setState(bool state);

    KnobStringWPtr _text;
    KnobBoolWPtr _state;
};

}  // namespace Ombrix
