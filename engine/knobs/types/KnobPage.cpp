/*
 * Sets up a container that error messages call a "page" and switches off its persistence during
 * construction.
 */
#include "engine/knobs/types/KnobPage.h"

namespace Ombrix {

KnobPage::KnobPage(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin)
    : KnobContainer(holder, label, dimension, declaredByPlugin, "page") {
    setIsPersistent(false);
}

const std::string& KnobPage::typeNameStatic() {
    static const std::string name = "Page";
    return name;
}

}  // namespace Ombrix
