// What the typed parameters ask of the project.

#include "engine/app/AppInstance.h"
#include "engine/base/geometry/Format.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/project/Project.h"

namespace Ombrix {

std::vector<std::string> KnobHolder::getApplicationViewNames() const {
    const AppInstancePtr app = getApp();
    return app ? app->getProject()->getProjectViewNames() : std::vector<std::string>();
}

// Gives the width and height of the project's default format after its conversion to canonical
// form. Without an application or an owner node the result is empty, which callers must tell apart
// from a real size.
std::optional<QSizeF> KnobHolder::getNormalizationSize() const {
    const AppInstancePtr app = getApp();
    if (!app || !getOwnerNode()) return std::nullopt;
    Format format;
    app->getProject()->getProjectDefaultFormat(&format);
    const RectD canonical = format.toCanonicalFormat();
    return QSizeF(canonical.width(), canonical.height());
}

}  // namespace Ombrix
