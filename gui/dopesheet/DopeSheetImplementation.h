#pragma once

// The state of a DopeSheet. For its own source files only.

#include <memory>
#include <vector>

#include "gui/dopesheet/DopeSheet.h"
#include "gui/dopesheet/DopeSheetSelectionModel.h"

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
};

}  // namespace Ombrix
