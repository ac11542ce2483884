#pragma once

#include <string>
#include <variant>
#include <vector>

namespace Ombrix {

/// What must happen when a preference changes, beyond being read afresh.
enum class PreferenceEffect {
    None,
    Restart,
    /// Also needs a restart.
    PluginSearch,
    Threads,
    CacheLimits,
    ViewerTiles,
    OpenGL,
    RenderQueue,
    MaxPanels,
    UndoLimit,
    AutoHideInputs,
    Stylesheet,
    ScriptEditorFont,
    Checkerboard,
};

/// One row of the preferences: its names, its kind with its default, and its effect.
struct Preference {
    struct Flag {
        bool value;
    };
    struct Number {
        int value, minimum, maximum;
    };
    struct Choice {
        std::vector<const char*> options;
        int index = 0;
        /// The options depend on the machine and come later, so any stored one is kept until then.
        bool isOpen = false;
    };
    struct Color {
        std::vector<double> components;
    };
    /// These start empty.
    enum Text { eLine, eFile, eFolder, eFolderList };

    const char* name;
    const char* label;
    std::variant<Flag, Number, Choice, Color, Text> kind;
    const char* hint = "";
    PreferenceEffect effect = PreferenceEffect::None;
};

struct PreferencePage {
    const char* name;
    const char* label;
    std::vector<Preference> preferences;
};

constexpr char kCustomHostOption[] = "Custom...";

const std::vector<PreferencePage>& preferencePages();
/// Null for the name of a page, or of nothing.
const Preference* findPreference(const std::string& name);

}  // namespace Ombrix
