/*
 * One mutex guards both strings, and the getters return copies made under it, so a caller's text
 * stays whole while another thread sets a new one.
 */
#include "engine/base/ScriptObject.h"

namespace Ombrix {

void ScriptObject::setLabel(const std::string& label) {
    const std::lock_guard lock(_mutex);
    _label = label;
}

std::string ScriptObject::getLabel() const {
    const std::lock_guard lock(_mutex);
    return _label;
}

void ScriptObject::setScriptName(const std::string& scriptName) {
    const std::lock_guard lock(_mutex);
    _scriptName = scriptName;
}

std::string ScriptObject::getScriptName() const {
    const std::lock_guard lock(_mutex);
    return _scriptName;
}

}  // namespace Ombrix
