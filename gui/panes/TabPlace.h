#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include "gui/GuiFwd.h"

namespace Ombrix {

/// Where a tab stood in its pane, and which tab of that pane was current, so that a tab taken out of the workspace
/// with its node (a deletion) goes back to the same place when the node comes back. Main thread.
struct TabPlace {
    QPointer<TabWidget> pane;
    int index = -1;
    QString current;
    /// When the pane floated alone in a window, which its last tab leaving closed: that window's place and size, the
    /// pane's name and whether it was the anchor, so that the window opens again for the tab. Empty otherwise.
    QRect window;
    QString paneName;
    bool anchor = false;

    /// The place of `panel` now; empty when no pane holds it.
    static TabPlace of(PanelWidget* panel);
    /// Puts the tab back at its place when its pane is still one of the window's, with the tab that was current
    /// there current again. A pane that floated alone and is gone floats again with the tab, where its window was.
    /// False, changing nothing, when the pane is gone otherwise.
    bool restore(PanelWidget* panel, ScriptObject* object) const;
};

}  // namespace Ombrix
