#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/knobs/core/KnobHolder.h"

class QSettings;

namespace Ombrix {

struct GLRendererID;
struct OpenGLRendererInfo;

/// The preferences: parameters that persist in the user's settings store under their script names. They are listed
/// in settings/PreferenceTable.cpp. The getters may be called from any thread; the rest on the main thread.
class Settings : public KnobHolder {
    Q_OBJECT

public:
    /// The preferences at their defaults.
    static SettingsPtr create();

    bool allowsKnobAnimation() const override { return false; }

    // The store.
    /// Reads every preference; a missing or unusable value leaves the default.
    void restoreAllSettings();
    void restoreKnobsFromSettings(const std::vector<KnobI*>& knobs);
    /// Reads each plug-in's switches into its record.
    void restorePluginSettings();
    /// Writes these preferences, and the plug-ins' switches if asked, unless saving is off. With `warnings`, tells the
    /// user when one of them needs a restart.
    void saveSettings(const std::vector<KnobI*>& knobs, bool warnings, bool pluginSettings);
    /// Writes only the plug-ins' switches, unless saving is off.
    void savePluginsSettings() { saveSettings({}, false, true); }
    void saveAllSettings();
    /// Resets every preference and, unless saving is off, empties the whole store.
    void restoreDefault();
    bool getSaveSettings() const { return flag("saveSettings"); }
    /// For this run only.
    void setSaveSettings(bool save) { set("saveSettings", save); }
    bool didSettingsExistOnStartup() const { return _existedOnStartup; }
    /// Whether the stored colours were made for an older look.
    bool isDefaultAppearanceOutdated() const { return _appearanceOutdated; }
    void restoreDefaultAppearance();
    /// Keeps the stored colours and stops calling them outdated, at the next runs too unless saving is off.
    void keepCurrentAppearance();

    /// The reference page, in HTML or in Markdown.
    QString makeHTMLDocumentation(bool html) const;

    // General.
    bool isCheckForUpdatesEnabled() const { return flag("checkForUpdates"); }
    void setCheckUpdatesEnabled(bool enabled) { setAndSave("checkForUpdates", enabled); }
    int getAutoSaveDelayMS() const { return number("autoSaveDelay") * 1000; }
    bool isAutoSaveEnabledForUnsavedProjects() const { return flag("autoSaveUnSavedProjects"); }
    bool isAutoPreviewOnForNewProjects() const { return flag("autoPreviewOnForNewProjects"); }
    bool isAutoProjectFormatEnabled() const { return flag("autoProjectFormat"); }
    bool isAutoFixRelativeFilePathEnabled() const { return flag("autoFixRelativePaths"); }
    int getServerPort() const { return number("webserverPort"); }
    /// 0 local, 1 online, 2 none.
    int getDocumentationSource() const { return number("documentationSource"); }

    // Rendering.
    /// 0 lets the program choose, -1 turns multi-threading off.
    int getNumberOfThreads() const { return number("noRenderThreads"); }
    void setNumberOfThreads(int threads) { set("noRenderThreads", threads); }
    /// The frames rendered at once; 0 lets the program choose.
    int getNumberOfParallelRenders() const { return number("numberOfParallelRenders"); }
    void setNumberOfParallelRenders(int renders) { set("numberOfParallelRenders", renders); }
    int getNumberOfThreadsPerEffect() const { return number("nThreadsPerEffect"); }
    /// Whether the OpenFX multi-thread suite runs on the global thread pool.
    bool useGlobalThreadPool() const { return flag("useThreadPool"); }
    void setUseGlobalThreadPool(bool use) { set("useThreadPool", use); }
    bool isRenderInSeparatedProcessEnabled() const { return flag("renderNewProcess"); }
    bool isRenderQueuingEnabled() const { return flag("queueRenders"); }
    void setRenderQueuingEnabled(bool enabled) { setAndSave("queueRenders", enabled); }
    bool isNaNHandlingEnabled() const { return flag("nanHandling"); }
    bool isCopyInputImageForPluginRenderEnabled() const { return flag("copyInputImageForPluginRender"); }
    bool isTransformConcatenationEnabled() const { return flag("transformConcatenation"); }
    bool areRGBPixelComponentsSupported() const { return flag("rgbSupport"); }
    bool isOpenGLRenderingEnabled() const;
    int getMaxOpenGLContexts() const { return number("maxOpenGLContexts"); }
    GLRendererID getActiveOpenGLRendererID() const;
    /// Offers the machine's renderers, and hides the OpenGL preferences when there is none.
    void populateOpenGLRenderers(const std::vector<OpenGLRendererInfo>& renderers);

    // Caches.
    bool isAggressiveCachingEnabled() const { return flag("aggressiveCaching"); }
    /// From 0 to 1.
    double getRamMaximumPercent() const { return number("maxRAMPercent") / 100.; }
    /// From 0 to 1.
    double getUnreachableRamPercent() const { return number("unreachableRAMPercent") / 100.; }
    /// In bytes.
    std::uint64_t getMaximumDiskCacheNodeSize() const { return std::uint64_t(number("maxDiskCacheNode")) << 30; }
    /// In bytes.
    std::uint64_t getMaximumViewerDiskCacheSize() const { return std::uint64_t(number("maxViewerDiskCache")) << 30; }
    std::string getDiskCachePath() const { return text("diskCachePath"); }

    // Plug-ins.
    bool loadBundledPlugins() const { return flag("useBundledPlugins"); }
    bool preferBundledPlugins() const { return flag("preferBundledPlugins"); }
    bool getUseStdOFXPluginsLocation() const { return flag("useStdOFXPluginsLocation"); }
    /// Appends.
    void getOpenFXPluginsSearchPaths(std::list<std::string>* paths) const;
    /// Appends.
    void getPythonGroupsSearchPaths(std::list<std::string>* paths) const;
    void appendPythonGroupsPath(const std::string& path);
    /// The name under which OpenFX plug-ins see this host.
    std::string getHostName() const;
    /// Whether a project's Python plug-ins are built again from their scripts rather than from the project file.
    bool isLoadFromPyPlugsEnabled() const { return flag("loadFromPyFile"); }

    // Python.
    std::string getOnProjectCreatedCB() const { return text("afterProjectCreated"); }
    void setOnProjectCreatedCB(const std::string& function) { set("afterProjectCreated", function); }
    std::string getDefaultOnProjectLoadedCB() const { return text("defaultOnProjectLoaded"); }
    void setOnProjectLoadedCB(const std::string& function) { set("defaultOnProjectLoaded", function); }
    std::string getDefaultOnProjectSaveCB() const { return text("defaultOnProjectSave"); }
    std::string getDefaultOnProjectCloseCB() const { return text("defaultOnProjectClose"); }
    std::string getDefaultOnNodeCreatedCB() const { return text("defaultOnNodeCreated"); }
    std::string getDefaultOnNodeDeleteCB() const { return text("defaultOnNodeDelete"); }
    bool isAutoDeclaredVariablePrintActivated() const { return flag("printAutoDeclaredVars"); }
    void setAutoDeclaredVariablePrintEnabled(bool enabled) { setAndSave("printAutoDeclaredVars", enabled); }

    // The user interface.
    bool notifyOnFileChange() const { return flag("warnOnExternalChange"); }
    bool isFileDialogEnabledForNewWriters() const { return flag("writeUseDialog"); }
    bool getRenderOnEditingFinishedOnly() const { return flag("renderOnEditingFinished"); }
    void setRenderOnEditingFinishedOnly(bool only) { setAndSave("renderOnEditingFinished", only); }
    bool getColorPickerLinear() const { return flag("linearPickers"); }
    /// 0 is no limit.
    int getMaxPanelsOpened() const { return number("maxPanels"); }
    void setMaxPanelsOpened(int panels) { setAndSave("maxPanels", panels); }
    bool useCursorPositionIncrements() const { return flag("cursorPositionAwareFields"); }
    std::string getDefaultLayoutFile() const { return text("defaultLayout"); }
    bool getLoadProjectWorkspce() const { return flag("loadProjectWorkspace"); }
    bool getIconsBlackAndWhite() const { return flag("useBwIcons"); }
    std::string getUserStyleSheetFilePath() const { return text("stylesheetFile"); }
    /// Offers these families in the two font preferences and selects the stored ones.
    void populateSystemFonts(const QSettings& store, const std::vector<std::string>& fonts);
    std::string getSEFontFamily() const { return choice("scriptEditorFont"); }
    int getSEFontSize() const { return number("scriptEditorFontSize"); }

    // The viewer.
    ImageBitDepthEnum getViewersBitDepth() const;
    int getViewerTilesPowerOf2() const { return number("viewerTiling"); }
    /// Would warn at start-up when the colour-management configuration is not the one the program ships. It
    /// ships none, so there is nothing to compare with and nothing to say.
    void doOCIOStartupCheckIfNeeded() const {}
    int getCheckerboardTileSize() const { return number("checkerboardTileSize"); }
    bool isAutoWipeEnabled() const { return flag("autoWipe"); }
    bool isAutoProxyEnabled() const { return flag("autoProxyScrubbing"); }
    unsigned getAutoProxyMipMapLevel() const { return number("autoProxyMipMapLevel") + 1; }
    int getMaxOpenedNodesViewerContext() const { return number("maxNodeUiOpened"); }
    bool isViewerKeysEnabled() const { return flag("viewerNumberKeys"); }

    // The node graph.
    bool isAutoScrollEnabled() const { return flag("autoScroll"); }
    bool isAutoTurboEnabled() const { return flag("autoTurbo"); }
    void setAutoTurboModeEnabled(bool enabled) { set("autoTurbo", enabled); }
    bool isSnapToNodeEnabled() const { return flag("enableSnapToNode"); }
    int getMaximumUndoRedoNodeGraph() const { return number("maxUndoRedo"); }
    int getDisconnectedArrowLength() const { return number("disconnectedArrowLength"); }
    bool areOptionalInputsAutoHidden() const { return flag("autoHideInputs"); }
    void setOptionalInputsAutoHidden(bool hidden) { set("autoHideInputs", hidden); }
    bool useInputAForMergeAutoConnect() const { return flag("useInputAForMergeAutoConnect"); }
    bool isPluginIconActivatedOnNodeGraph() const { return flag("usePluginIcons"); }
    bool isNodeGraphAntiAliasingEnabled() const { return flag("antiAliasing"); }
    void getPluginIconFrameColor(int* r, int* g, int* b) const { *r = *g = *b = 50; }
    int getDopeSheetEditorNodeSeparationWith() const { return 4; }

    // The colours of nodes.
    void getDefaultNodeColor(float* r, float* g, float* b) const { color("defaultNodeColor", r, g, b); }
    void getDefaultBackdropColor(float* r, float* g, float* b) const { color("backdropColor", r, g, b); }
    void getReaderColor(float* r, float* g, float* b) const { color("readerColor", r, g, b); }
    void getWriterColor(float* r, float* g, float* b) const { color("writerColor", r, g, b); }
    void getGeneratorColor(float* r, float* g, float* b) const { color("generatorColor", r, g, b); }
    void getColorGroupColor(float* r, float* g, float* b) const { color("colorNodesColor", r, g, b); }
    void getFilterGroupColor(float* r, float* g, float* b) const { color("filterNodesColor", r, g, b); }
    void getChannelGroupColor(float* r, float* g, float* b) const { color("channelNodesColor", r, g, b); }
    void getKeyerGroupColor(float* r, float* g, float* b) const { color("keyerNodesColor", r, g, b); }
    void getMergeGroupColor(float* r, float* g, float* b) const { color("defaultMergeColor", r, g, b); }
    void getDrawGroupColor(float* r, float* g, float* b) const { color("drawNodesColor", r, g, b); }
    void getTimeGroupColor(float* r, float* g, float* b) const { color("timeNodesColor", r, g, b); }
    void getTransformGroupColor(float* r, float* g, float* b) const { color("transformNodesColor", r, g, b); }
    void getViewsGroupColor(float* r, float* g, float* b) const { color("defaultViewsColor", r, g, b); }
    void getDeepGroupColor(float* r, float* g, float* b) const { color("defaultDeepColor", r, g, b); }

    // The colours of the interface.
    void getSelectionColor(double* r, double* g, double* b) const { color("selection", r, g, b); }
    void getBaseColor(double* r, double* g, double* b) const { color("base", r, g, b); }
    void getRaisedColor(double* r, double* g, double* b) const { color("raised", r, g, b); }
    void getSunkenColor(double* r, double* g, double* b) const { color("sunken", r, g, b); }
    void getTextColor(double* r, double* g, double* b) const { color("text", r, g, b); }
    void getAltTextColor(double* r, double* g, double* b) const { color("unmodifiedText", r, g, b); }
    void getInterpolatedColor(double* r, double* g, double* b) const { color("interpValue", r, g, b); }
    void getKeyframeColor(double* r, double* g, double* b) const { color("keyframe", r, g, b); }
    void getExprColor(double* r, double* g, double* b) const { color("exprColor", r, g, b); }
    void getSliderColor(double* r, double* g, double* b) const { color("sliderColor", r, g, b); }
    void getTrackerKeyframeColor(double* r, double* g, double* b) const { color("trackerKeyframeColor", r, g, b); }
    void getTimelineBGColor(double* r, double* g, double* b) const { color("timelineBGColor", r, g, b); }
    void getTimelinePlayheadColor(double* r, double* g, double* b) const { color("timelinePlayheadColor", r, g, b); }
    void getTimelineBoundsColor(double* r, double* g, double* b) const { color("timelineBoundsColor", r, g, b); }
    void getCachedFrameColor(double* r, double* g, double* b) const { color("cachedFrameColor", r, g, b); }
    void getDiskCachedColor(double* r, double* g, double* b) const { color("diskCachedColor", r, g, b); }
    void getCurveEditorBGColor(double* r, double* g, double* b) const { color("curveEditorBGColor", r, g, b); }
    void getCurveEditorGridColor(double* r, double* g, double* b) const { color("curveEditorGridColor", r, g, b); }
    void getCurveEditorScaleColor(double* r, double* g, double* b) const { color("curveEditorScaleColor", r, g, b); }
    void getDopeSheetEditorBackgroundColor(double* r, double* g, double* b) const {
        color("dopeSheetBackgroundColor", r, g, b);
    }
    void getDopeSheetEditorScaleColor(double* r, double* g, double* b) const { color("dopeSheetScaleColor", r, g, b); }
    void getDopeSheetEditorRootRowBackgroundColor(double* r, double* g, double* b, double* a) const {
        color("dopeSheetRootRowColor", r, g, b, a);
    }
    void getDopeSheetEditorKnobRowBackgroundColor(double* r, double* g, double* b, double* a) const {
        color("dopeSheetKnobRowColor", r, g, b, a);
    }
    void getCheckerboardColor1(double* r, double* g, double* b, double* a) const {
        color("checkerboardColor1", r, g, b, a);
    }
    void getCheckerboardColor2(double* r, double* g, double* b, double* a) const {
        color("checkerboardColor2", r, g, b, a);
    }

    // The colours of the script editor.
    void getSEKeywordColor(double* r, double* g, double* b) const { color("keywordColor", r, g, b); }
    void getSEOperatorColor(double* r, double* g, double* b) const { color("operatorColor", r, g, b); }
    void getSEBraceColor(double* r, double* g, double* b) const { color("braceColor", r, g, b); }
    void getSEDefClassColor(double* r, double* g, double* b) const { color("classDefColor", r, g, b); }
    void getSEStringsColor(double* r, double* g, double* b) const { color("stringsColor", r, g, b); }
    void getSECommentsColor(double* r, double* g, double* b) const { color("commentsColor", r, g, b); }
    void getSESelfColor(double* r, double* g, double* b) const { color("selfColor", r, g, b); }
    void getSENumbersColor(double* r, double* g, double* b) const { color("numbersColor", r, g, b); }

Q_SIGNALS:
    /// For every change of every preference.
    void settingChanged(KnobI* knob);

private:
    Settings();

    void initializeKnobs() override;
    bool onKnobValueChanged(KnobI* knob, ValueChangedReasonEnum reason, double time, ViewSpec view,
                            bool originatedFromMainThread) override;

    std::vector<KnobI*> allPreferences() const;
    /// `K` must be the class of that preference.
    template <typename K>
    K& preference(std::string_view name) const {
        return static_cast<K&>(*_preferences.at(name));
    }
    bool flag(std::string_view name) const;
    /// An integer, or the index of a choice.
    int number(std::string_view name) const;
    std::string text(std::string_view name) const;
    /// The identifier of the chosen option.
    std::string choice(std::string_view name) const;
    void color(std::string_view name, double* r, double* g, double* b, double* a = nullptr) const;
    void color(std::string_view name, float* r, float* g, float* b) const;
    void set(std::string_view name, bool value);
    void set(std::string_view name, int value);
    void set(std::string_view name, const std::string& value);
    void saveOne(std::string_view name);
    template <typename T>
    void setAndSave(std::string_view name, T value) {
        set(name, value);
        saveOne(name);
    }

    /// Filled once, when the parameters are created.
    std::unordered_map<std::string_view, KnobI*> _preferences;
    bool _existedOnStartup = false;
    bool _appearanceOutdated = false;
};

}  // namespace Ombrix
