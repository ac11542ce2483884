#pragma once

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The panel that shows a holder's parameters, as the engine sees it. Main thread.
class DockablePanelI {
public:
    virtual ~DockablePanelI() = default;

    /// Rebuilds the widgets of all parameters.
    virtual void refreshGuiForKnobsChanges(bool keepCurPageIndex) = 0;
    /// Rebuilds the widgets of the user's parameters.
    virtual void recreateUserKnobs(bool keepCurPageIndex) = 0;
    virtual void deleteKnobGui(const KnobIPtr& knob) = 0;
};

}  // namespace Ombrix
