#pragma once

#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Where a tab stood in its pane, and which tab of that pane was current, so that a tab taken out of the workspace
/// with its node (a deletion) goes back to the same place when the node comes back. Main thread.
struct TabPlace {
    /// The pane as it was before the tab left. Tabs that leave one pane in one edit (a deletion of several viewers)
    /// share it: whatever order they come back in, they stand in their old order again, the tab that was current
    /// before the edit is current again, and a floating window that their leaving closed opens once for all of them.
    struct Origin {
        QPointer<TabWidget> pane;
        /// The pane's tabs by script name, in order, and its current one.
        QStringList tabs;
        QString current;
        /// The script names of the tabs that left from here so far.
        QStringList left;
        /// When the pane lay in a floating window: that window, its place and size, the pane's name and whether it
        /// was the anchor. A pane that its last tab leaving closes comes back in a pane of that window while the
        /// window stays, else in a window of its own where that one was. Empty for a docked pane.
        QPointer<FloatingWidget> floating;
        QRect window;
        QString paneName;
        bool anchor = false;
        /// The pane of the window opened again for the first of the tabs that came back.
        QPointer<TabWidget> reopened;
    };
    std::shared_ptr<Origin> origin;

    /// The place of `panel` now; empty when no pane holds it.
    static TabPlace of(PanelWidget* panel);
    /// Puts the tab back at its place when its pane is still one of the window's, with the tab that was current
    /// there current again. The tab of a floating pane that is gone goes to another pane of its floating window, or,
    /// with that window gone too, floats again where the window was. False, changing nothing, when a docked pane is
    /// gone.
    bool restore(PanelWidget* panel, ScriptObject* object) const;
};

}  // namespace Ombrix
