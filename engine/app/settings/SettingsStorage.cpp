// How the preferences persist.

#include <QSettings>
#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/app/Version.h"
#include "engine/app/settings/PreferenceKnobs.h"
#include "engine/app/settings/PreferenceTable.h"
#include "engine/knobs/core/KnobI.h"

namespace Ombrix {

namespace {

constexpr char kVersionKey[] = "SoftwareVersionMajor";
constexpr char kExistsKey[] = "SettingsExist";
constexpr char kAppearanceKey[] = "AppearanceVersion";
/// Raise it when the default colours change, so that users are offered the new ones.
constexpr int kAppearanceVersion = 1;

// Gives each access the same organization and application names. QSettings objects with equal
// names share their data within the process, so short-lived stores see each other's writes at
// once.
struct Store : QSettings {
    Store() : QSettings(kOrganizationName, kApplicationName) {}
};

// Pairs a key ending with the getter and setter of one plugin property, so saving and restoring
// walk the same table and can't drift apart.
struct PluginSwitch {
    const char* keySuffix;
    bool (Plugin::*get)() const;
    void (Plugin::*set)(bool);
};

// The suffixes are part of the stored keys: renaming one orphans the values that users have
// already saved.
constexpr PluginSwitch kPluginSwitches[] = {
    {"enabled", &Plugin::isActivated, &Plugin::setActivated},
    {"rs", &Plugin::isRenderScaleEnabled, &Plugin::setRenderScaleEnabled},
    {"mt", &Plugin::isMultiThreadingEnabled, &Plugin::setMultiThreadingEnabled},
    {"gl", &Plugin::isOpenGLEnabled, &Plugin::setOpenGLEnabled},
};

/// Calls `visit(plugin, switch, key)`.
template <typename Visit>
void forEachPluginSwitch(const Visit& visit) {
    for (const auto& [id, versions] : appPTR->getPluginsList()) {
        for (Plugin* plugin : versions) {
            // Each version of a plugin keeps its own switches: id "blur" at version 2.1 gives
            // "blur_2_1_enabled", "blur_2_1_rs" and so on.
            const QString prefix = plugin->getPluginID() +
                                   QString("_%1_%2_").arg(plugin->getMajorVersion()).arg(plugin->getMinorVersion());
            for (const PluginSwitch& entry : kPluginSwitches) visit(*plugin, entry, prefix + entry.keySuffix);
        }
    }
}

// A knob without a row in the table counts as needing no restart.
bool needsRestart(const KnobI* knob) {
    const Preference* preference = findPreference(knob->getName());
    return preference &&
           (preference->effect == PreferenceEffect::Restart || preference->effect == PreferenceEffect::PluginSearch);
}

void resetToDefaults(KnobHolder* holder, const std::vector<KnobI*>& knobs) {
    const ScopedChanges changes(holder);
    for (KnobI* knob : knobs) {
        for (int i = 0; i < knob->getDimension(); ++i) knob->resetToDefaultValueWithoutSecretNessAndEnabledNess(i);
    }
}

}  // namespace

std::vector<KnobI*> Settings::allPreferences() const {
    std::vector<KnobI*> knobs;
    for (const auto& [name, knob] : _preferences) knobs.push_back(knob);
    return knobs;
}

// Reads the preferences first, then decides whether this is a first run. A store without the
// marker gets the current appearance version at once, so a new user isn't told that the colours
// are outdated.
void Settings::restoreAllSettings() {
    restoreKnobsFromSettings(allPreferences());
    Store store;
    _existedOnStartup = store.value(kExistsKey).toBool();
    if (!_existedOnStartup) {
        store.setValue(kExistsKey, true);
        store.setValue(kAppearanceKey, kAppearanceVersion);
    }
    // A store that has the marker but no appearance version reads as 0, and 0 < 1 marks it
    // outdated.
    _appearanceOutdated = store.value(kAppearanceKey).toInt() < kAppearanceVersion;
}

void Settings::restoreKnobsFromSettings(const std::vector<KnobI*>& knobs) {
    const Store store;
    const ScopedChanges changes(this);
    for (KnobI* knob : knobs) readPreference(store, *knob);
}

// Needs the plugin list to be filled already, as the keys are built from the plugins found there.
void Settings::restorePluginSettings() {
    const Store store;
    forEachPluginSwitch([&](Plugin& plugin, const PluginSwitch& entry, const QString& key) {
        (plugin.*entry.set)(storedSwitch(store.value(key), true));
    });
}

// Does nothing at all while saving is off, so neither dialog appears either. A failed write is
// reported whatever `warnings` says; the restart warning comes only after a successful write and
// only if one of `knobs` needs it.
void Settings::saveSettings(const std::vector<KnobI*>& knobs, bool warnings, bool pluginSettings) {
    if (!getSaveSettings()) return;
    Store store;
    if (pluginSettings) {
        forEachPluginSwitch([&](const Plugin& plugin, const PluginSwitch& entry, const QString& key) {
            store.setValue(key, (plugin.*entry.get)());
        });
    }
    store.setValue(kVersionKey, kVersionMajor);
    for (const KnobI* knob : knobs) writePreference(store, *knob);
    // QSettings writes lazily. Without this call, the status below could still be clean although
    // the file can't be written.
    store.sync();

    const std::string title = tr("Preferences").toStdString();
    if (store.status() != QSettings::NoError) {
        Dialogs::errorDialog(title,
                             tr("The preferences could not be saved to %1.").arg(store.fileName()).toStdString());
    } else if (warnings && std::any_of(knobs.begin(), knobs.end(), needsRestart)) {
        Dialogs::warningDialog(
            title,
            tr("Some of these changes take effect only after a restart of %1.").arg(kApplicationName).toStdString());
    }
}

void Settings::saveAllSettings() {
    saveSettings(allPreferences(), false, true);
}

void Settings::saveOne(std::string_view name) {
    saveSettings({_preferences.at(name)}, false, false);
}

void Settings::restoreDefault() {
    // While saving is off the defaults last only until the program ends, like any other change: the store stays, and
    // so does the choice not to write it.
    const bool saves = getSaveSettings();
    // Empties the whole store, including the plugin switches and the marker keys, so a later start
    // that finds no marker goes through the first-run branch of restoreAllSettings.
    if (saves) Store().clear();
    resetToDefaults(this, allPreferences());
    setSaveSettings(saves);
}

void Settings::restoreDefaultAppearance() {
    std::vector<KnobI*> colors;
    for (KnobI* knob : allPreferences()) {
        // Every held knob must have a row in the table under its own name, as the lookup is
        // dereferenced directly.
        if (std::holds_alternative<Preference::Color>(findPreference(knob->getName())->kind)) colors.push_back(knob);
    }
    resetToDefaults(this, colors);
    // Only the colours are written; other preferences keep their stored values.
    saveSettings(colors, false, false);
    keepCurrentAppearance();
}

// Accepts the present colours as up to date. With saving off, this holds for the session only,
// because the stored version stays as it was.
void Settings::keepCurrentAppearance() {
    if (getSaveSettings()) Store().setValue(kAppearanceKey, kAppearanceVersion);
    _appearanceOutdated = false;
}

}  // namespace Ombrix
