// The script attributes of the items, kept by the binding that the scripting side installs.

#include <stdexcept>

#include "engine/roto/model/RotoContext.h"
#include "engine/roto/model/RotoContextPrivate.h"
#include "engine/roto/model/RotoLayer.h"

namespace Ombrix {

void RotoContext::setScriptAttributes(const std::shared_ptr<RotoScriptAttributesI>& attributes) {
    _imp->scriptAttributes = attributes;
}

// Does nothing until a binding has been installed through setScriptAttributes, so items can be
// created without any scripting side.
void RotoContext::declareItemAsPythonField(const RotoItemPtr& item) {
    if (_imp->scriptAttributes && item) _imp->scriptAttributes->declareItem(item);
}

void RotoContext::removeItemAsPythonField(const RotoItemPtr& item) {
    if (_imp->scriptAttributes && item) _imp->scriptAttributes->removeItem(item);
}

// Takes full names, old and new. An unchanged name is not passed on.
void RotoContext::changeItemScriptName(const std::string& oldFullName, const std::string& newFullName) {
    if (_imp->scriptAttributes && oldFullName != newFullName) {
        _imp->scriptAttributes->renameItem(oldFullName, newFullName);
    }
}

// Passes only the base layer to the binding, and does so after the lock is released, so that the
// binding may call back into the context.
void RotoContext::declarePythonFields() {
    if (!_imp->scriptAttributes) return;
    RotoLayerPtr base;
    {
        std::lock_guard<std::mutex> lock(_imp->rotoContextMutex);
        if (!_imp->tree.layers.empty()) base = _imp->tree.layers.front();
    }
    if (base) _imp->scriptAttributes->declareItem(base);
}

// Always throws, so a caller must be ready for std::runtime_error.
void RotoContext::exportToPython(ScriptWriter&) const {
    throw std::runtime_error("The roto shapes of a node cannot be exported to Python.");
}

}  // namespace Ombrix
