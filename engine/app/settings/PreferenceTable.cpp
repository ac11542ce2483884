/*
 * Holds the preferences as data: each page function returns its rows, and preferencePages()
 * gathers them once into a constant list that findPreference() searches by name. A row gives the
 * script name, the label, the kind with its default, and optionally a hint and the effect of a
 * change. The name is also the key in the settings store, so renaming a row abandons the values
 * that users have saved under it. Names must be unique across all pages, because the search stops
 * at the first match. Labels may repeat.
 */
#include "engine/app/settings/PreferenceTable.h"

#include "engine/app/Version.h"

namespace Ombrix {

namespace {

using Effect = PreferenceEffect;
using Number = Preference::Number;
using Choice = Preference::Choice;
using Color = Preference::Color;
using Rows = std::vector<Preference>;

// These have the Flag type itself, so a row that uses them selects that alternative of the kind
// without relying on a conversion from bool.
constexpr Preference::Flag kOn{true};
constexpr Preference::Flag kOff{false};

// Three components make a colour without alpha, stored under three keys that end in .0, .1 and .2.
Color rgb(double r, double g, double b) {
    return {{r, g, b}};
}

// grey(.7) is rgb(.7, .7, .7). The result is an ordinary colour, so the user can still tint it.
Color grey(double value) {
    return rgb(value, value, value);
}

// The fourth component adds a key that ends in .3. Swapping this for grey() in a row would drop
// the alpha from the parameter and leave that key unread.
Color greyAndAlpha(double value, double alpha) {
    return {{value, value, value, alpha}};
}

// The menu starts with one option, selected by index 0, and is marked open. readPreference() then
// accepts an identifier that the menu lacks and appends it: with "Courier New" as the only option,
// a stored "Monaco" becomes option 1 and is selected. On a closed menu it would be refused and the
// default restored.
Choice fromMachine(const char* option) {
    return {{option}, 0, true};
}

// clang-format off

Rows general() {
    // A Number lists its default, minimum and maximum in that order. A stored autoSaveDelay of
    // 7200 exceeds 3600 and so falls back to 5 seconds, not to the limit. For webserverPort the
    // range covers the port numbers, with 0 kept for automatic choice. Labels and hints are also
    // the source texts for translation, so rewording one detaches it from its existing
    // translations.
    return {
        {"saveSettings", "Save preferences", kOn,
         "When off, changes to the preferences last only until the program ends."},
        {"checkForUpdates", "Always check for updates on start-up", kOff,
         "Asks the download server whether a newer version is published."},
        {"autoSaveDelay", "Auto-save delay", Number{5, 0, 3600},
         "The seconds between an edit and the auto-save that follows it."},
        {"autoSaveUnSavedProjects", "Auto-save projects that were never saved", kOn,
         "Such a project is offered for recovery at the next start."},
        {"autoPreviewOnForNewProjects", "Auto-preview in new projects", kOn,
         "The thumbnails of nodes refresh by themselves."},
        {"autoProjectFormat", "First image read sets the project format", kOn,
         "A new project takes the format of its first Read node."},
        {"autoFixRelativePaths", "Auto fix relative file-paths", kOn,
         "When a project path changes, the file paths that start with it are rewritten to name the same files."},
        {"documentationSource", "Documentation source", Choice{{"Local", "Online", "None"}},
         "Where the Help menu looks for the documentation."},
        {"webserverPort", "Documentation local port (0=auto)", Number{0, 0, 65535},
         "The port on which the local documentation is served."},
    };
}

// Several numbers here give 0 the meaning "auto", so 0 has to stay inside their ranges.
Rows rendering() {
    // noRenderThreads alone goes down to -1, which turns threading off; with a minimum of 0, a
    // stored -1 would be refused and become 0, meaning automatic. The 1 after the options of
    // enableOpenGLRendering is an index, so "Disabled" is the default, and an option inserted
    // before it would shift that default. chooseOpenGLRenderer starts with no options but is open,
    // so a stored renderer is appended as option 0 and selected.
    return {
        {"noRenderThreads", "Number of render threads (0=auto)", Number{0, -1, 4096},
         "-1 turns multi-threading off.", Effect::Threads},
        {"numberOfParallelRenders", "Number of parallel renders (0=auto)", Number{0, 0, 4096},
         "How many frames of a sequence are rendered at once. Each needs its own memory."},
        {"nThreadsPerEffect", "Max threads per effect (0=auto)", Number{0, 0, 4096},
         "How many threads an OpenFX plug-in may ask for.", Effect::Threads},
        {"useThreadPool", "Effects use the thread pool", kOn,
         "When off, OpenFX plug-ins get fresh threads each time, which is slower but suits a few of them.",
         Effect::Threads},
        {"renderNewProcess", "Render in a separate process", kOff,
         "A crash during a render then leaves the open project unharmed."},
        {"queueRenders", "Append new renders to queue", kOff,
         "A new render waits for those that are running.", Effect::RenderQueue},
        {"nanHandling", "Convert NaN values", kOn,
         "Replaces the values that are not numbers in rendered images, and warns about them."},
        {"copyInputImageForPluginRender", "Copy input images before rendering", kOff,
         "Gives each plug-in its own copy of its inputs, in case it writes to them."},
        {"rgbSupport", "RGB components support", kOn,
         "Plug-ins may receive images without an alpha channel.", Effect::Restart},
        {"transformConcatenation", "Concatenate transforms", kOn,
         "Consecutive transforms resample the image only once."},
        {"enableOpenGLRendering", "OpenGL rendering", Choice{{"Enabled", "Disabled", "Disabled if background"}, 1},
         "Whether plug-ins that can render on the GPU do so.", Effect::OpenGL},
        {"chooseOpenGLRenderer", "Active OpenGL renderer", Choice{{}, 0, true},
         "The GPU on which plug-ins render.", Effect::OpenGL},
        {"maxOpenGLContexts", "Number of OpenGL contexts", Number{2, 1, 64},
         "How many frames can be rendered on the GPU at once.", Effect::OpenGL},
    };
}

// The four size limits share one effect, while the cache path is marked for a restart.
Rows caching() {
    // The units differ from row to row: the RAM limits are percentages of the total and the disk
    // limits are GiB. A stored unreachableRAMPercent of 95 is above its maximum of 90 and gives
    // the default 5. An empty diskCachePath is a valid value, because the reader accepts any text
    // for a single folder.
    return {
        {"aggressiveCaching", "Aggressive caching", kOff,
         "Keeps the output of every node, not only of those that are likely to be needed again."},
        {"maxRAMPercent", "Maximum RAM for caching (% of total)", Number{50, 0, 100},
         "The memory that rendered images may take.", Effect::CacheLimits},
        {"unreachableRAMPercent", "System RAM to keep free (% of total)", Number{5, 0, 90},
         "Cached images are dropped when less than this is free.", Effect::CacheLimits},
        {"maxViewerDiskCache", "Maximum playback disk cache size (GiB)", Number{5, 0, 100},
         "The disk space that the viewer's frames may take.", Effect::CacheLimits},
        {"maxDiskCacheNode", "Maximum DiskCache node disk usage (GiB)", Number{10, 0, 100},
         "The disk space that the images of DiskCache nodes may take.", Effect::CacheLimits},
        {"diskCachePath", "Disk cache path", Preference::eFolder,
         "Empty for the standard cache folder. OMBRIX_DISK_CACHE_PATH overrides it.", Effect::Restart},
    };
}

// The rows that decide which OpenFX plug-ins are found share PluginSearch; those for Python
// folders and the host name are marked Restart.
Rows plugins() {
    // The two eFolderList rows become multi-path parameters, whose stored text must decode as a
    // table or the default returns. The options of pluginHostName are stored by their text, so
    // changing kApplicationName or kCustomHostOption also changes what a saved choice has to
    // match. The hint of customHostName quotes an option literally and has to be kept in step with
    // the menu by hand.
    return {
        {"useBundledPlugins", "Use bundled plug-ins", kOn,
         "Loads the OpenFX plug-ins that come with the program.", Effect::PluginSearch},
        {"preferBundledPlugins", "Prefer bundled plug-ins", kOn,
         "A bundled plug-in wins over an installed one of the same version.", Effect::PluginSearch},
        {"useStdOFXPluginsLocation", "Use the standard OpenFX location", kOn,
         "Loads the OpenFX plug-ins that are installed on the machine.", Effect::PluginSearch},
        {"extraPluginsSearchPaths", "OpenFX plug-ins search path", Preference::eFolderList,
         "More folders of OpenFX plug-ins.", Effect::PluginSearch},
        {"pythonGroupsSearchPaths", "PyPlugs search path", Preference::eFolderList,
         "More folders of Python plug-ins and start-up scripts.", Effect::Restart},
        {"pluginHostName", "Appear to plug-ins as", Choice{{kApplicationName, kCustomHostOption}},
         "The host that OpenFX plug-ins believe they run in.", Effect::Restart},
        {"customHostName", "Custom host name", Preference::eLine,
         "The name given to plug-ins when the host is \"Custom...\".", Effect::Restart},
    };
}

// Callbacks are plain lines of text. Reading them back accepts any string, so a misspelt function
// name is not noticed at this stage.
Rows python() {
    // The argument lists stand only in the hints, so a change to what a callback receives has to
    // be repeated here for users to learn of it.
    return {
        {"afterProjectCreated", "After project created", Preference::eLine,
         "A function callback(app), called for each new project."},
        {"defaultOnProjectLoaded", "Default after project loaded", Preference::eLine,
         "A function callback(app), which new projects start with."},
        {"defaultOnProjectSave", "Default before project save", Preference::eLine,
         "A function callback(filename,app,autoSave), which new projects start with."},
        {"defaultOnProjectClose", "Default before project close", Preference::eLine,
         "A function callback(app), which new projects start with."},
        {"defaultOnNodeCreated", "Default after node created", Preference::eLine,
         "A function callback(thisNode,app,userEdited), which new projects start with."},
        {"defaultOnNodeDelete", "Default before node removal", Preference::eLine,
         "A function callback(thisNode,app), which new projects start with."},
        {"loadFromPyFile", "Load PyPlugs in projects from .py if possible", kOn,
         "When off, a Python plug-in is restored as it was saved in the project."},
        {"printAutoDeclaredVars", "Print auto-declared variables in the Script Editor", kOff,
         "Shows the variable that each new node and parameter gets."},
    };
}

// Many hints describe the behaviour when the switch is off, so reversing the meaning of a switch
// calls for a new hint as well as a new default.
Rows userInterface() {
    // maxPanels needs its minimum of 0, since 0 means unlimited; with a minimum of 1, a stored 0
    // would be refused and become 10. An empty defaultLayout has a meaning of its own and is read
    // back as it is.
    return {
        {"warnOnExternalChange", "Warn when a file changes externally", kOn,
         "Otherwise the file is read again without notice."},
        {"writeUseDialog", "Prompt with file dialog when creating a Write node", kOn,
         "Otherwise the node starts without a file."},
        {"renderOnEditingFinished", "Refresh viewer only when editing is finished", kOff,
         "Dragging a value renders once, on release."},
        {"linearPickers", "Linear color pickers", kOn,
         "Picked colours are linear rather than in the viewer's colour space."},
        {"maxPanels", "Maximum number of open settings panels (0=unlimited)", Number{10, 0, 100},
         "The oldest panel closes when one too many opens.", Effect::MaxPanels},
        {"cursorPositionAwareFields", "Value increments based on cursor position", kOn,
         "The wheel and the arrow keys change the digit at the cursor."},
        {"defaultLayout", "Default layout file", Preference::eFile,
         "The workspace of new windows; empty for the built-in one."},
        {"loadProjectWorkspace", "Load workspace embedded within projects", kOff,
         "Opening a project also restores its panes and windows."},
    };
}

// The settings that change the viewer's tiles carry ViewerTiles, and the three checkerboard rows
// share Checkerboard.
Rows viewer() {
    // viewerTiling is an exponent: the default 8 gives tiles of 256 pixels, and the range 4 to 9
    // spans 16 to 512. The options of autoProxyMipMapLevel look like numbers but are identifiers:
    // "4" is stored as that text, and a stored "1" matches no option and gives the default. The
    // checkerboard colours have four components, the last being alpha.
    return {
        {"texturesBitDepth", "Viewer textures bit depth", Choice{{"8-bit", "32-bit floating-point"}},
         "8-bit frames take a quarter of the cache space.", Effect::ViewerTiles},
        {"viewerTiling", "Viewer tile size is 2 to the power of...", Number{8, 4, 9},
         "The side of the tiles that the viewer renders and caches.", Effect::ViewerTiles},
        {"checkerboardTileSize", "Checkerboard tile size (pixels)", Number{8, 1, 1024}, "", Effect::Checkerboard},
        {"checkerboardColor1", "Checkerboard color 1", greyAndAlpha(.5, .5), "", Effect::Checkerboard},
        {"checkerboardColor2", "Checkerboard color 2", greyAndAlpha(.25, .25), "", Effect::Checkerboard},
        {"autoWipe", "Automatically enable wipe", kOn,
         "Choosing a second input turns the wipe on."},
        {"autoProxyScrubbing", "Automatically enable proxy when scrubbing the timeline", kOn,
         "The viewer renders at a lower scale while the user drags."},
        {"autoProxyMipMapLevel", "Auto-proxy level", Choice{{"2", "4", "8", "16", "32"}},
         "By how much the image is then reduced."},
        {"maxNodeUiOpened", "Max. opened node viewer interface", Number{2, 1, 100},
         "How many nodes show their tools in a viewer at once."},
        {"viewerNumberKeys", "Use number keys for the viewer", kOn,
         "The top row of the keyboard always counts as digits in viewer shortcuts."},
    };
}

// Rows that end after their default leave the hint and the effect to the defaults of Preference.
Rows nodeGraph() {
    // The node colours have three components each, so a hand edit of writerColor.2 changes only
    // the blue of Write nodes. The row names follow no single pattern (readerColor,
    // colorNodesColor, defaultMergeColor), and as they are the stored keys, making them uniform
    // would lose saved colours. A maxUndoRedo of 0 is within range and accepted.
    return {
        {"autoScroll", "Auto scroll", kOn,
         "The graph scrolls when something is dragged near its border."},
        {"autoTurbo", "Auto-turbo", kOff,
         "Freezes the interface during playback and renders."},
        {"enableSnapToNode", "Snap to node", kOn,
         "When moving nodes on the node graph, snap to positions where they are lined up with the inputs and output "
         "nodes."},
        {"maxUndoRedo", "Maximum undo/redo for the node graph", Number{50, 0, 100000},
         "Older edits can no longer be undone.", Effect::UndoLimit},
        {"disconnectedArrowLength", "Disconnected arrow length", Number{30, 0, 1000},
         "In pixels."},
        {"autoHideInputs", "Auto hide masks inputs", kOn,
         "Optional inputs that are not connected show only on a hovered or selected node.", Effect::AutoHideInputs},
        {"useInputAForMergeAutoConnect", "Merge node connect to A input", kOff,
         "A new Merge node takes the selected node on its A input rather than on B."},
        {"usePluginIcons", "Display plug-in icon on node-graph", kOn},
        {"antiAliasing", "Anti-aliasing", kOn},
        {"defaultNodeColor", "Default node color", grey(.7)},
        {"backdropColor", "Default backdrop color", grey(.45)},
        {"readerColor", "Readers", grey(.7)},
        {"writerColor", "Writers", rgb(.75, .75, 0)},
        {"generatorColor", "Generators", rgb(.3, .5, .2)},
        {"colorNodesColor", "Color group", rgb(.48, .66, 1)},
        {"filterNodesColor", "Filter group", rgb(.8, .5, .3)},
        {"transformNodesColor", "Transform group", rgb(.7, .3, .1)},
        {"timeNodesColor", "Time group", rgb(.7, .65, .35)},
        {"drawNodesColor", "Draw group", grey(.75)},
        {"keyerNodesColor", "Keyer group", rgb(0, 1, 0)},
        {"channelNodesColor", "Channel group", rgb(.6, .24, .39)},
        {"defaultMergeColor", "Merge group", rgb(.3, .37, .776)},
        {"defaultViewsColor", "Views group", rgb(.5, .9, .7)},
        {"defaultDeepColor", "Deep group", rgb(0, 0, .38)},
    };
}

// Related rows start from a small shared palette, so editing one constant changes the default of
// each row that uses it.
Rows appearance() {
    // Sharing ends at the default. selection feeds both the "selection" and
    // "timelinePlayheadColor" rows, but each stores its own value, so a user who changes one
    // leaves the other as it was.
    const Color selection = rgb(.95, .54, 0), base = grey(.19), raised = grey(.28), sunken = grey(.12);
    // interpolated also serves the slider and the disk cached frames, and expression the tracker
    // keyframes and the cached frames. A new value for either has to suit all of those places.
    const Color text = grey(.78), dimText = grey(.6), interpolated = rgb(.34, .46, .6), expression = rgb(.7, .78, .39);
    // Gives a colour row an empty hint and the Stylesheet effect, so that a new theme colour can't
    // be added without that effect.
    const auto themed = [](const char* name, const char* label, const Color& color) {
        return Preference{name, label, color, "", Effect::Stylesheet};
    };
    // The dope sheet rows take only component 0 of sunken and raised, which is enough while those
    // are greys: sunken gives .12, .12, .12 with alpha .5. If either were tinted, only its red
    // would be carried over. The fonts are marked Restart, unlike the colours, and systemFont is
    // an open menu, so a stored font that is not listed is kept.
    return {
        {"systemFont", "Font", fromMachine("Droid Sans"), "", Effect::Restart},
        {"fontSize", "Font size", Number{11, 1, 200}, "", Effect::Restart},
        {"stylesheetFile", "Stylesheet file (.qss)", Preference::eFile,
         "Empty for the built-in style.", Effect::Stylesheet},
        {"useBwIcons", "Use black & white toolbutton icons", kOff},
        themed("selection", "Selection", selection),
        themed("base", "Base", base),
        themed("raised", "Raised", raised),
        themed("sunken", "Sunken", sunken),
        themed("text", "Text", text),
        themed("unmodifiedText", "Unmodified text", dimText),
        themed("interpValue", "Interpolated value", interpolated),
        themed("keyframe", "Keyframe", rgb(.08, .38, .97)),
        themed("exprColor", "Expression", expression),
        themed("sliderColor", "Slider", interpolated),
        themed("trackerKeyframeColor", "Track user keyframes", expression),
        themed("timelineBGColor", "Timeline background", sunken),
        themed("timelinePlayheadColor", "Timeline playhead", selection),
        themed("timelineBoundsColor", "Timeline bounds", dimText),
        themed("cachedFrameColor", "Cached frames", expression),
        themed("diskCachedColor", "Disk cached frames", interpolated),
        themed("curveEditorBGColor", "Curve editor background", sunken),
        themed("curveEditorGridColor", "Curve editor grid", raised),
        themed("curveEditorScaleColor", "Curve editor scale", dimText),
        themed("dopeSheetBackgroundColor", "Dope sheet background", base),
        themed("dopeSheetRootRowColor", "Dope sheet node rows", greyAndAlpha(sunken.components[0], .5)),
        themed("dopeSheetKnobRowColor", "Dope sheet parameter rows", greyAndAlpha(raised.components[0], .5)),
        themed("dopeSheetScaleColor", "Dope sheet scale", text),
    };
}

// The font rows have their own effect here, where the appearance page asks for a restart.
Rows scriptEditor() {
    // The syntax colours are drawn by the script editor, which takes them again with the rest of the window's colours.
    const auto syntax = [](const char* name, const char* label, const Color& color) {
        return Preference{name, label, color, "", Effect::Stylesheet};
    };
    // The label "Font" also appears on the appearance page, which is harmless because lookups go
    // by name; scriptEditorFont and systemFont are what must differ. The keyword, class and self
    // colours start out equal but are separate rows, so each can be changed alone.
    return {
        {"scriptEditorFont", "Font", fromMachine("Courier New"), "", Effect::ScriptEditorFont},
        {"scriptEditorFontSize", "Font Size", Number{12, 1, 200}, "", Effect::ScriptEditorFont},
        syntax("keywordColor", "Keyword Color", rgb(.7, .7, 0)),
        syntax("operatorColor", "Operator Color", grey(.78)),
        syntax("braceColor", "Brace Color", grey(.85)),
        syntax("classDefColor", "Class Def Color", rgb(.7, .7, 0)),
        syntax("stringsColor", "Strings Color", rgb(.8, .2, 0)),
        syntax("commentsColor", "Comments Color", rgb(.25, .6, .25)),
        syntax("selfColor", "Self Color", rgb(.7, .7, 0)),
        syntax("numbersColor", "Numbers Color", rgb(.25, .8, .9)),
    };
}

// clang-format on

}  // namespace

// The list is built on the first call, and the language makes that initialisation happen once even
// when threads race for it. Nothing changes it afterwards, so references and pointers into it stay
// valid while the program runs.
const std::vector<PreferencePage>& preferencePages() {
    // A page function that is not listed here has no effect: its rows would be missing from the
    // list and findPreference() would not know their names.
    static const std::vector<PreferencePage> pages = {
        {"generalPage", "General", general()},
        {"renderingPage", "Rendering", rendering()},
        {"cachingPage", "Caching", caching()},
        {"plugins", "Plug-ins", plugins()},
        {"pythonPage", "Python", python()},
        {"userInterfacePage", "User Interface", userInterface()},
        {"viewerPage", "Viewer", viewer()},
        {"nodeGraphPage", "Node Graph", nodeGraph()},
        {"appearancePage", "Appearance", appearance()},
        {"scriptEditorPage", "Script Editor", scriptEditor()},
    };
    return pages;
}

// Goes through the pages in order and returns a pointer into the static list, which the caller
// must not delete. An unknown name gives null, on which writePreference() and readPreference() do
// nothing.
const Preference* findPreference(const std::string& name) {
    for (const PreferencePage& page : preferencePages()) {
        for (const Preference& preference : page.preferences) {
            // name is a std::string, so this compares characters. With a const char* parameter the
            // same expression would compare addresses.
            if (preference.name == name) return &preference;
        }
    }
    return nullptr;
}

}  // namespace Ombrix
