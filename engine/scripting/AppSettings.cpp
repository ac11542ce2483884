/*
 * Wraps preferences for scripts by passing their knobs through the factory that Effect uses for
 * node parameters, so both reach scripts as the same classes. With a null settings pointer,
 * lookups give null or an empty list and the two write calls do nothing.
 */
#include "engine/scripting/AppSettings.h"

#include "engine/app/Settings.h"
#include "engine/scripting/Effect.h"
#include "engine/scripting/Param.h"
#include "engine/scripting/ScriptText.h"

namespace Scripting {

using namespace Ombrix;

AppSettings::AppSettings(const SettingsPtr& settings) : _settings(settings) {}

Param* AppSettings::getParam(const QString& parameterName) const {
    if (!_settings) return nullptr;
    const KnobIPtr knob = _settings->getKnobByName(toUtf8(parameterName));
    return knob ? Effect::createParamWrapperForKnob(knob) : nullptr;
}

std::list<Param*> AppSettings::getParams() const {
    std::list<Param*> params;
    if (!_settings) return params;
    for (const KnobIPtr& knob : _settings->getKnobs()) {
        // The factory gives null for a knob kind it has no class for.
        if (Param* param = Effect::createParamWrapperForKnob(knob)) params.push_back(param);
    }
    return params;
}

void AppSettings::saveSettings() {
    if (_settings) _settings->saveAllSettings();
}

void AppSettings::restoreDefaultSettings() {
    if (_settings) _settings->restoreDefault();
}

}  // namespace Scripting
