#pragma once

#include <functional>
#include <list>
#include <vector>

namespace Ombrix {

/// The docked panels to close, least recently shown first, so that showing `panel` keeps at most `maxPanels`
/// docked panels (0: no limit). `shown` is the most recently shown first. Floating panels neither count nor close.
/// A panel that is shown already counts once and closes nothing more than the excess; a floating one closes none.
template <class Panel>
std::vector<Panel*> panelsToCloseForShowing(const std::list<Panel*>& shown, Panel* panel, int maxPanels,
                                            const std::function<bool(const Panel*)>& isFloating) {
    std::vector<Panel*> toClose;
    if (maxPanels <= 0) return toClose;
    bool listed = false;
    int docked = 0;
    for (Panel* p : shown) {
        if (p == panel) listed = true;
        if (!isFloating(p)) ++docked;
    }
    // A panel not yet listed needs a place of its own; one already listed (and docked) is counted already, and one
    // that floats stays in its own window and takes no place in the bin.
    const bool needsPlace = !listed && !isFloating(panel);
    const int keep = needsPlace ? maxPanels - 1 : maxPanels;
    for (auto it = shown.rbegin(); it != shown.rend() && docked > keep; ++it) {
        if (*it == panel || isFloating(*it)) continue;
        toClose.push_back(*it);
        --docked;
    }
    return toClose;
}

}  // namespace Ombrix
