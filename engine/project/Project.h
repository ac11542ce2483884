#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/Enums.h"
#include "engine/base/geometry/Format.h"
#include "engine/base/text/XmlEscape.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeTrees.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/project/AfterQuitProcessingI.h"

namespace Ombrix {

class AutoSaver;
class FormatList;
class ProjectFileState;
class ProjectSerialization;
class ProjectTables;
class QuitRequests;
struct ChoiceOption;
struct ProjectKnobs;

/// The document of one application instance: its settings, its top-level nodes, its time line and its file.
/// Queries may run on any thread; everything else runs on the main thread unless it says otherwise.
class Project : public KnobHolder, public NodeCollection, public AfterQuitProcessingI {
    Q_OBJECT

public:
    using NodesTree = Ombrix::NodesTree;

    /// The settings exist once the instance has called initializeKnobsPublic().
    static ProjectPtr create(const AppInstancePtr& app);
    /// Waits for an auto-save that is being written.
    ~Project() override;

    bool representsProject() const override { return true; }

    // Life cycle

    /// Stops all processing and destroys the nodes. Unless `aboutToQuit`, the settings also take their defaults.
    /// When not `blocking`, this ends later, from the event loop.
    void reset(bool aboutToQuit, bool blocking);
    /// A blocking reset, then a viewer when there is a GUI.
    void resetProject();
    void closeProject_blocking(bool aboutToQuit) { reset(aboutToQuit, true); }
    /// Does nothing in background mode.
    void createViewer();
    /// Stops all processing without blocking, then calls `receiver` back. False, with no call, when there is no node.
    bool quitAnyProcessingForAllNodes(AfterQuitProcessingI* receiver,
                                      const std::shared_ptr<GenericWatcherCallerArgs>& args);
    void afterQuitProcessingCallback(const std::shared_ptr<GenericWatcherCallerArgs>& args) override;

    bool isLoadingProject() const { return _loading; }
    /// True while a save writes the project; another save is refused meanwhile.
    bool isSavingProject() const { return _saving; }
    /// True for the part of a load in which the settings and nodes are restored.
    bool isLoadingProjectInternal() const { return _restoring; }
    bool isProjectClosing() const { return _closing; }

    // The file

    /// Replaces the project by the file `name` in the directory `path`. Reports a failure to the user and answers
    /// false. A load in which only some nodes or links fail shows the error log and answers true.
    bool loadProject(const QString& path, const QString& name, bool isUntitledAutosave = false,
                     bool attemptToLoadAutosave = true);
    /// Whether the last load restored every node and link of its file.
    bool wasLoadedCompletely() const { return _loadedCompletely; }
    /// Whether the last load stopped because the project was closed, or another loaded in its place, while that load
    /// let events through. The project is then what that made of it: a caller of the stopped load leaves it alone.
    bool wasLoadSuperseded() const { return _loadSuperseded; }
    /// How many times the project was reset (closed, or emptied for a load) so far: work that lets events through
    /// tells by it whether the project is still the one it began on. Main thread.
    unsigned getResetCount() const { return _resets; }
    /// Saves, and names the project after the file. False when nothing was written; the old file is then intact.
    bool saveProject(const QString& path, const QString& name, QString* newFilePath = nullptr);
    /// Without `updateProjectProperties` this writes a copy and leaves the project's name and state alone; with
    /// `autoSave` and an empty `path` as well, that copy goes into the auto-saves directory.
    bool saveProject_imp(const QString& path, const QString& name, bool autoSave, bool updateProjectProperties,
                         QString* newFilePath = nullptr);

    /// With its extension.
    QString getProjectFilename() const;
    /// Empty for a project that has no file.
    QString getProjectPath() const;
    bool hasProjectBeenSavedByUser() const;
    /// False when closing would lose an edit.
    bool isSaveUpToDate() const;
    /// Whether another project may replace this one without a question: one never saved nor auto-saved that holds
    /// viewers alone, or one without nodes, unless the user saved it and changed it since.
    bool isGraphWorthLess() const;
    /// Runs `setUp`, the callbacks that make a new project ready: the settings that they set are where the project
    /// starts from, not edits that closing it would lose. An edit made before them stays one.
    void runSetUp(const std::function<void()>& setUp);
    /// Milliseconds since the epoch.
    qint64 getProjectCreationTime() const;

    /// Notes a significant edit and, where auto-saving applies, restarts its delay. Any thread.
    void triggerAutoSave();
    /// Auto-saves now and waits for the file. Does nothing in background mode.
    void autoSave();
    QString getLastAutoSaveFilePath() const;
    bool hasEverAutoSaved() const { return !getLastAutoSaveFilePath().isEmpty(); }
    void removeLastAutosave();
    static QString autoSavesDir();
    static void clearAutoSavesDir();
    /// The auto-save of the project file `path` + `name` beside it, claimed for this process; one that another running
    /// process holds is not found.
    static bool findAutoSaveForProject(const QString& path, const QString& name, QString* autoSaveFileName);

    /// Empty for a project that has no file.
    QString getLockAbsoluteFilePath() const;
    void createLockFile();
    /// Removes the lock file only when this process wrote it.
    void removeLockFile();
    /// False when that project has no readable lock file.
    static bool getLockFileInfos(const QString& projectPath, const QString& projectName, QString* author, QString* date,
                                 QString* host, qint64* pid);

    // Time

    TimeLinePtr getTimeLine() const;
    /// Shares the time line of the project that embeds this one.
    void setTimeLine(const TimeLinePtr& timeline);
    int currentFrame() const;
    double getProjectFrameRate() const;
    void getFrameRange(double* first, double* last) const;
    bool isFrameRangeLocked() const;
    /// Widens the frame range; a range that was never changed is replaced instead, unless by a single frame.
    void unionFrameRangeWith(int first, int last);
    void recomputeFrameRangeFromReaders();
    /// A reader's file replaced the frame range that was never changed: the reader, the range it replaced and the
    /// one it set.
    struct ReaderRangeChoice {
        NodeWPtr reader;
        int replacedFirst = 0;
        int replacedLast = 0;
        int chosenFirst = 0;
        int chosenLast = 0;
    };
    /// The frame range of a reader's file, taken as `unionFrameRangeWith` takes it; when it replaces the range that
    /// was never changed, the project remembers that for an undo of the reader's creation. Main thread.
    void offerReaderFrameRange(const NodePtr& reader, int first, int last);
    /// The creation of these nodes is undone: when one of them replaced the frame range and that range still holds,
    /// the replaced one comes back. Gives what a redo restores. Main thread.
    std::optional<ReaderRangeChoice> withdrawReaderRangeChoice(const NodesList& nodes);
    /// The creation is redone: the reader's range is the frame range again.
    void restoreReaderRangeChoice(const ReaderRangeChoice& choice);

    // Formats. Indices count the application's formats, then those added to the project.

    void getProjectDefaultFormat(Format* format) const;
    /// Adds the format when it is new, and selects it. An invalid one changes nothing.
    void setProjectDefaultFormat(const Format& format);
    bool getProjectFormatAtIndex(int index, Format* format) const;
    void getProjectFormatEntries(std::vector<ChoiceOption>* entries, int* currentIndex) const;
    /// False when no named format has exactly that rectangle and ratio.
    bool getFormatNameFromRect(const RectI& rect, double par, std::string* name) const;
    void getAdditionalFormats(std::list<Format>* formats) const;
    bool isAutoSetProjectFormatEnabled() const;
    void setAutoSetProjectFormatEnabled(bool enabled);
    /// Selects the format when the project still waits for its first one; otherwise only lists it. Any thread.
    void setOrAddProjectFormat(const Format& format, bool skipAdd = false);

    /// A reader's file made its format the output format: the reader, the format it replaced and the one it chose.
    struct ReaderFormatChoice {
        NodeWPtr reader;
        int replaced = -1;
        int chosen = -1;
    };
    /// The format of a reader's file, offered as `setOrAddProjectFormat` takes it; when it becomes the output format,
    /// the project remembers the choice for an undo of the reader's creation. Main thread.
    void offerReaderFormat(const NodePtr& reader, const Format& format);
    /// The creation of these nodes is undone: when one of them chose the output format and that format still holds,
    /// the replaced one comes back and the next reader's file chooses again. Gives what a redo restores. Main thread.
    std::optional<ReaderFormatChoice> withdrawReaderFormatChoice(const NodesList& nodes);
    /// The creation is redone: the reader's format is the output format again, and no later file chooses one.
    void restoreReaderFormatChoice(const ReaderFormatChoice& choice);
    /// Lists a format given as "Name 1920x1080 1.00". False when the text is no valid format.
    bool addFormat(const std::string& text);

    // Views and layers

    int getProjectViewsCount() const;
    std::vector<std::string> getProjectViewNames() const;
    void setupProjectForStereo();
    /// Appends, capitalised, the views that the project does not have yet in any letter case.
    void createProjectViews(const std::vector<std::string>& views);
    std::list<ImagePlaneDesc> getProjectDefaultLayers() const;
    /// The same layers, shared: the list stays the same object while the table does not change.
    std::shared_ptr<const std::list<ImagePlaneDesc>> getProjectDefaultLayersShared() const;
    std::vector<std::string> getProjectDefaultLayerNames() const;
    void addProjectDefaultLayer(const ImagePlaneDesc& plane);

    // Path variables; PathVariables.h states the rules.

    using PathVariableMap = std::map<std::string, std::string>;
    void getEnvironmentVariables(PathVariableMap& env) const;
    KnobPathPtr getEnvVarKnob() const;
    void canonicalizePath(std::string& path) const;
    void simplifyPath(std::string& path) const;
    void makeRelativeToProject(std::string& path) const;
    bool fixFilePath(const std::string& projectPathName, const std::string& newProjectPath,
                     std::string& filePath) const;
    void onOCIOConfigPathChanged(const std::string& path, bool blockEval);
    static bool expandVariable(const std::string& name, const std::string& value, std::string& path);
    static void expandVariable(const PathVariableMap& env, std::string& path);
    static void findReplaceVariable(const PathVariableMap& env, std::string& path);
    static void makeRelativeToVariable(const std::string& name, const std::string& value, std::string& path);
    static bool isRelative(const std::string& path);
    /// Entities of the project file's text, as Ombrix::escapeXML and Ombrix::unescapeXML write and read them.
    static std::string escapeXML(const std::string& text) { return Ombrix::escapeXML(text); }
    static std::string unescapeXML(const std::string& text) { return Ombrix::unescapeXML(text); }

    // Other settings

    bool isOpenGLRenderActivated() const;
    bool isGPURenderingEnabledInProject() const { return isOpenGLRenderActivated(); }
    void refreshOpenGLRenderingFlagOnNodes();
    ViewerColorSpaceEnum getDefaultColorSpaceForBitDepth(ImageBitDepthEnum depth) const;
    bool isAutoPreviewEnabled() const;
    void toggleAutoPreview();
    std::string getOnProjectLoadCB() const;
    std::string getOnProjectSaveCB() const;
    std::string getOnProjectCloseCB() const;
    std::string getOnNodeCreatedCB() const;
    std::string getOnNodeDeleteCB() const;

    static void extractTreesFromNodes(const NodesList& nodes, std::list<NodesTree>& trees) {
        Ombrix::extractTreesFromNodes(nodes, trees);
    }

Q_SIGNALS:
    void mustCreateFormat();
    void formatChanged(Ombrix::Format format);
    void frameRangeChanged(int first, int last);
    void autoPreviewChanged(bool enabled);
    /// The project's full file path, and whether the project differs from that file.
    void projectNameChanged(QString filePath, bool modified);
    void knobsInitialized();
    void projectViewsChanged();

private:
    friend class ProjectLoader;
    friend class ProjectSaver;

    explicit Project(const AppInstancePtr& app);

    void initializeKnobs() override;
    bool onKnobValueChanged(KnobI* knob, ValueChangedReasonEnum reason, double time, ViewSpec view,
                            bool originatedFromMainThread) override;
    void onViewsChanged(bool byUser);
    void onOutputFormatChanged();
    void refreshNodeFormatChoices();
    void setFrameRange(int first, int last);
    void autoSetProjectDirectory(const QString& directory);
    void setPathVariable(const std::string& name, const std::string& value, bool blockEval);

    bool isBackground() const;
    void setFile(const QString& path, const QString& name);
    void finishReset(bool aboutToQuit);
    void restoreDefaults();

    std::weak_ptr<Project> _self;
    TimeLinePtr _timeline;
    std::unique_ptr<ProjectKnobs> _settings;
    std::unique_ptr<FormatList> _formats;
    std::unique_ptr<ProjectTables> _tables;
    std::unique_ptr<ProjectFileState> _file;
    std::unique_ptr<QuitRequests> _quitRequests;
    std::unique_ptr<AutoSaver> _autoSaver;
    std::atomic<bool> _loading{false};
    std::atomic<bool> _restoring{false};
    std::atomic<bool> _saving{false};
    std::atomic<bool> _closing{false};
    /// Counts the resets, a close or the start of a load: a load that lets events through tells by it whether its
    /// project is still the one it made. Main thread.
    unsigned _resets = 0;
    bool _loadedCompletely = true;
    bool _loadSuperseded = false;
    std::optional<ReaderFormatChoice> _readerFormatChoice;
    std::optional<ReaderRangeChoice> _readerRangeChoice;
};

}  // namespace Ombrix
