/*
 * Creates the preference parameters from a table and gives the rest of the program typed access to
 * them by script name. `create` builds the object and then its parameters, filling the
 * `_preferences` map that the accessors look names up in, so nothing can be read before that. The
 * small accessors `flag`, `number`, `text`, `choice` and `color` do the lookup and the cast. The
 * OpenGL and font menus depend on the machine, so their options are supplied later by the two
 * populate methods.
 */
#include "engine/app/Settings.h"

#include <QSettings>

#include "engine/app/AppManager.h"
#include "engine/app/settings/PreferenceKnobs.h"
#include "engine/app/settings/PreferenceTable.h"
#include "engine/base/gl/GLRenderer.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"

namespace Ombrix {

// The null application instance means that the preferences belong to no particular instance.
Settings::Settings() : KnobHolder(AppInstancePtr()) {}

SettingsPtr Settings::create() {
    SettingsPtr settings(new Settings);
    // This has to follow construction: `initializeKnobs` is virtual, and a call from the base
    // constructor would not reach this class's override.
    settings->initializeKnobsPublic();
    return settings;
}

void Settings::initializeKnobs() {
    for (const PreferencePage& row : preferencePages()) {
        const auto page = KnobFactory::createKnob<KnobPage>(this, row.name);
        page->setName(row.name);
        page->setLabel(tr(row.label));
        for (const Preference& preference : row.preferences) {
            const KnobIPtr knob = createPreferenceKnob(this, preference);
            page->addKnob(knob);
            // The map stores a view of the name and a plain pointer, so it owns neither: the
            // table's strings and the parameters must outlive it. Were a name listed twice,
            // `emplace` would keep the first parameter.
            _preferences.emplace(preference.name, knob.get());
        }
    }
}

bool Settings::onKnobValueChanged(KnobI* knob, ValueChangedReasonEnum, double, ViewSpec, bool) {
    Q_EMIT settingChanged(knob);
    return true;
}

// A name absent from the table makes the lookup throw `std::out_of_range`; this holds for all the
// accessors below.
bool Settings::flag(std::string_view name) const {
    return preference<KnobBoolBase>(name).getValue();
}

int Settings::number(std::string_view name) const {
    return preference<KnobIntBase>(name).getValue();
}

std::string Settings::text(std::string_view name) const {
    return preference<KnobStringBase>(name).getValue();
}

std::string Settings::choice(std::string_view name) const {
    return preference<KnobChoice>(name).getActiveEntry().id;
}

void Settings::color(std::string_view name, double* r, double* g, double* b, double* a) const {
    int dimension = 0;
    for (double* component : {r, g, b, a}) {
        // The dimension advances only when a component is written. With `a` null, dimensions 0, 1
        // and 2 are read and alpha is left out.
        if (component) *component = preference<KnobColor>(name).getValue(dimension++);
    }
}

void Settings::color(std::string_view name, float* r, float* g, float* b) const {
    int dimension = 0;
    for (float* component : {r, g, b})
        *component = static_cast<float>(preference<KnobColor>(name).getValue(dimension++));
}

void Settings::set(std::string_view name, bool value) {
    preference<KnobBoolBase>(name).setValue(value);
}

void Settings::set(std::string_view name, int value) {
    preference<KnobIntBase>(name).setValue(value);
}

// Pass a real `std::string`: a bare string literal would convert to `bool` and select that
// overload instead.
void Settings::set(std::string_view name, const std::string& value) {
    preference<KnobStringBase>(name).setValue(value);
}

bool Settings::isOpenGLRenderingEnabled() const {
    // The order must match the order of the options in the preference table, since `number`
    // returns the index of the choice.
    enum { eEnabled, eDisabled, eDisabledIfBackground };
    const int mode = number("enableOpenGLRendering");
    const bool wanted = mode == eEnabled || (mode == eDisabledIfBackground && !appPTR->isBackground());
    // Index 2 in a background run gives false; in an interactive run it gives true, provided at
    // least one renderer was found.
    return wanted && !appPTR->getOpenGLRenderers().empty();
}

GLRendererID Settings::getActiveOpenGLRendererID() const {
    const std::vector<OpenGLRendererInfo>& renderers = appPTR->getOpenGLRenderers();
    const auto index = static_cast<std::size_t>(number("chooseOpenGLRenderer"));
    // The stored index may exceed the machine's list: index 2 with two renderers yields a default
    // `GLRendererID`. A negative index becomes a huge unsigned number and ends the same way.
    return index < renderers.size() ? renderers[index].rendererID : GLRendererID();
}

void Settings::populateOpenGLRenderers(const std::vector<OpenGLRendererInfo>& renderers) {
    std::vector<ChoiceOption> options;
    for (const OpenGLRendererInfo& renderer : renderers) {
        // Numbering from 1 keeps two identical cards apart, as "1: X" and "2: X". Options keep the
        // order of `renderers`, because `getActiveOpenGLRendererID` uses the chosen index as a
        // position in the renderer list.
        const std::string id = std::to_string(options.size() + 1) + ": " + renderer.rendererString;
        options.emplace_back(id, id, renderer.vendorString + ", OpenGL " + renderer.versionString);
    }
    preference<KnobChoice>("chooseOpenGLRenderer").populateChoices(std::move(options));
    for (const char* name : {"enableOpenGLRendering", "chooseOpenGLRenderer", "maxOpenGLContexts"}) {
        preference<KnobI>(name).setSecret(renderers.empty());
    }
}

void Settings::populateSystemFonts(const QSettings& store, const std::vector<std::string>& fonts) {
    const std::vector<ChoiceOption> options(fonts.begin(), fonts.end());
    for (const char* name : {"systemFont", "scriptEditorFont"}) {
        KnobChoice& menu = preference<KnobChoice>(name);
        // The first option listed in the table is the preferred family; `std::get` throws if the
        // preference is not a choice.
        const char* preferred = std::get<Preference::Choice>(findPreference(name)->kind).options.front();
        // Copied for each menu, so that a family added for the script editor does not show up in
        // the system font menu.
        std::vector<ChoiceOption> offered = options;
        // The script editor's family stays what it was when the machine lacks it: the editors then stand a
        // fixed-pitch font in for it, where the machine's first family would most often be a proportional one.
        if (std::string_view(name) == "scriptEditorFont" && choiceMatch(preferred, offered) < 0) {
            offered.emplace_back(preferred);
        }
        // The options go in first, as the default is an index into them. A preferred family at
        // index 3 makes the default 3; one that is missing gives a negative match, raised to 0,
        // the first family. The stored family is applied last so that it prevails over the
        // default.
        menu.populateChoices(offered);
        menu.setDefaultValue(std::max(choiceMatch(preferred, offered), 0));
        if (store.contains(name)) menu.setValueFromID(store.value(name).toString().toStdString());
    }
}

void Settings::getOpenFXPluginsSearchPaths(std::list<std::string>* paths) const {
    preference<KnobPath>("extraPluginsSearchPaths").getPaths(paths);
}

void Settings::getPythonGroupsSearchPaths(std::list<std::string>* paths) const {
    preference<KnobPath>("pythonGroupsSearchPaths").getPaths(paths);
}

void Settings::appendPythonGroupsPath(const std::string& path) {
    preference<KnobPath>("pythonGroupsSearchPaths").appendPath(path);
    saveOne("pythonGroupsSearchPaths");
}

std::string Settings::getHostName() const {
    const std::string host = choice("pluginHostName");
    // The custom name is returned as typed, even when it is empty.
    return host == kCustomHostOption ? text("customHostName") : host;
}

ImageBitDepthEnum Settings::getViewersBitDepth() const {
    // Only index 0 selects bytes; any other index gives float.
    return number("texturesBitDepth") == 0 ? eImageBitDepthByte : eImageBitDepthFloat;
}

}  // namespace Ombrix
