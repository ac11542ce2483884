#pragma once

#include <list>

#include <QString>

#include "engine/EngineFwd.h"

namespace Scripting {

class Param;

/// A script's handle on the preferences. Keeps them alive.
class AppSettings {
public:
    explicit AppSettings(const Ombrix::SettingsPtr& settings);

    /// Null when there is no such preference, or scripts have no class for it. The caller owns it.
    Param* getParam(const QString& parameterName) const;
    /// One handle per preference that scripts have a class for, in the preferences' order.
    std::list<Param*> getParams() const;
    /// Writes every preference to the settings store.
    void saveSettings();
    void restoreDefaultSettings();

private:
    const Ombrix::SettingsPtr _settings;
};

}  // namespace Scripting
