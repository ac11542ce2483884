#pragma once

#include "engine/EngineFwd.h"
#include "engine/base/geometry/ViewIdx.h"
#include "engine/effect/OverlaySupport.h"

namespace Ombrix {

/// A parameter's widget, as the engine sees it.
class KnobGuiI : public OverlaySupport {
public:
    virtual bool isGuiFrozenForPlayback() const = 0;
    virtual bool getAllDimensionsVisible() const = 0;
    /// The widget's own copy of a dimension's curve: the same object on every call.
    virtual CurvePtr getCurve(ViewSpec view, int dimension) const = 0;
    /// What each puts on the application's clipboard: a dimension's animation, its value, or a link to it.
    /// Dimension -1 copies all of them.
    virtual void copyAnimationToClipboard(int dimension) const = 0;
    virtual void copyValuesToClipboard(int dimension) const = 0;
    virtual void copyLinkToClipboard(int dimension) const = 0;
    /// Brings the time line's markers of the parameter's keys in line with the keys and with whether its node shows
    /// them. Main thread.
    virtual void refreshKeyframeMarkers() {}
};

using KnobGuiIPtr = std::shared_ptr<KnobGuiI>;

}  // namespace Ombrix
