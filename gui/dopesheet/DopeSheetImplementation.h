#pragma once

// The state of a DopeSheet. For its own source files only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/dopesheet/DopeSheet.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"
#include "gui/widgets/DragStepHold.h"

class QUndoStack;

namespace Ombrix {

struct DopeSheet::Implementation {
    ItemNodeMap nodes;
    std::unique_ptr<DopeSheetSelectionModel> selection;
    QUndoStack* undoStack = nullptr;  // child of the model
    DopeSheetEditor* editor = nullptr;
    TimeLinePtr timeline;
    Gui* gui = nullptr;
    std::vector<DopeSheetKey> keyClipboard;
    /// The rows of the copied keys: a row goes when its node's panel closes, and a paste still needs its
    /// parameter and its dimension.
    std::vector<DSKnobPtr> keyClipboardRows;
    /// The text that each copied key of an animated text parameter designated when it was copied.
    std::vector<std::optional<std::string>> keyClipboardTexts;
    /// A move of a drag of the view is being applied.
    bool dragStep = false;
    /// The step of the drag under way, run and merged here while the stack holds steps to redo.
    DragStepHold dragHold;
};

}  // namespace Ombrix
