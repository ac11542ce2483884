#pragma once

#include <QObject>
#include <QString>
#include <climits>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/app/Dialogs.h"
#include "engine/app/TimeLineKeyFrames.h"
#include "engine/app/cli/FrameList.h"
#include "engine/base/Enums.h"

class QFileInfo;

namespace boost::archive {
class xml_iarchive;
class xml_oarchive;
}  // namespace boost::archive

namespace Ombrix {

class InvalidExpressionList;
class NodeFactory;
class ProcessHandler;
class WriterRenderQueue;
struct Point;

using ProcessHandlerPtr = std::shared_ptr<ProcessHandler>;

/// The program that wrote the project being loaded.
struct ProjectBeingLoadedInfo {
    int versionMajor = -1;
    int versionMinor = -1;
    int versionRevision = -1;
    std::string gitBranch;
    std::string gitCommit;
    std::string osName;
    int bits = -1;
};

/// One open project: a window of the GUI, or a background run. The application manager creates and owns it. The
/// virtual operations are the engine's way to the GUI; their bodies here are what happens without one. Main thread,
/// unless an operation says otherwise.
class AppInstance : public QObject, public std::enable_shared_from_this<AppInstance>, public TimeLineKeyFrames {
    Q_OBJECT

public:
    /// One render of one writer. What is left at its default is taken from the writer.
    struct RenderWork {
        OutputEffectInstance* writer = nullptr;
        int firstFrame = INT_MIN;
        int lastFrame = INT_MAX;
        int frameStep = INT_MIN;
        bool useRenderStats = false;
        /// It resumes an interrupted render.
        bool isRestart = false;
    };

    /// Positions with their pen pressure.
    using StrokePoints = std::list<std::pair<Point, double>>;

    explicit AppInstance(int appID);
    ~AppInstance() override;

    /// Creates the project and, unless `makeEmptyInstance`, does what the command line asks. Throws when that cannot
    /// go on; a failure that lets it go on is noted with AppManager::markRunFailed().
    void load(const CLArgs& args, bool makeEmptyInstance);

    int getAppID() const { return _appID; }
    /// The instance's Python variable: "app1", "app2"..., but "app" for the first instance of a background run.
    /// Any thread.
    std::string getAppIDString() const;
    /// Always the form with a number, which scripts have no reason to rebind. Any thread.
    std::string getNumberedVariableName() const { return "app" + std::to_string(_appID + 1); }

    // The project. Any thread.
    ProjectPtr getProject() const { return _project; }
    TimeLinePtr getTimeLine() const;
    NodePtr getNodeByFullySpecifiedName(const std::string& name) const;
    void getFrameRange(double* first, double* last) const;
    double getProjectFrameRate() const;
    ViewerColorSpaceEnum getDefaultColorSpaceForBitDepth(ImageBitDepthEnum depth) const;

    // Operations on the project as a whole.
    void onOCIOConfigPathChanged(const std::string& path);
    /// Saves to the project's own file once it has one, and to `filename` before that.
    virtual bool save(const std::string& filename);
    virtual bool saveAs(const std::string& filename);
    /// Saves a copy: the project keeps its name and folder.
    bool saveTemp(const std::string& filename);
    /// The instance that holds the loaded project; null on failure. A file that exists replaces the current project
    /// even when it fails to load.
    virtual AppInstancePtr loadProject(const std::string& filename);
    virtual bool resetProject();
    virtual bool closeProject();
    virtual AppInstancePtr newProject();
    /// The manager calls it just before it removes the instance.
    virtual void aboutToQuit();

    const ProjectBeingLoadedInfo& getProjectBeingLoadedInfo() const { return _projectBeingLoadedInfo; }
    void setProjectBeingLoadedInfo(const ProjectBeingLoadedInfo& info) { _projectBeingLoadedInfo = info; }
    bool wasProjectCreatedWithLowerCaseIDs() const { return _lowerCaseIDsProject; }
    void setProjectWasCreatedWithLowerCaseIDs(bool lowerCase) { _lowerCaseIDsProject = lowerCase; }

    /// Creates a node and adds it to its collection. Null on failure, which has been reported unless the plug-in is
    /// unknown or not for users; null too for a toolset. May add initial parameter values to `args`.
    NodePtr createNode(CreateNodeArgs& args);
    /// `args` names the reader plug-in.
    NodePtr createReader(const std::string& filename, CreateNodeArgs& args);
    /// `args` names the writer plug-in. The range counts only when both ends are given.
    NodePtr createWriter(const std::string& filename, CreateNodeArgs& args, int firstFrame = INT_MIN,
                         int lastFrame = INT_MAX);
    /// Makes a group present itself as the Python plug-in in that module, if it is one.
    static void setGroupLabelIDAndVersion(const NodePtr& node, const QString& moduleDirectory,
                                          const QString& moduleName);
    /// The outermost first.
    const NodesList& getNodesBeingCreated() const;
    /// Whether a Python plug-in or script is building its nodes. Any thread.
    bool isCreatingPythonGroup() const;
    /// Whether many nodes are being created at once, so that work for each can wait. Any thread.
    bool isCreatingNodeTree() const;
    /// Nests. Prefer CreatingNodeTree_RAII. Any thread.
    void setIsCreatingNodeTree(bool creating);
    /// Called once a group and the nodes inside it exist.
    virtual void onGroupCreationFinished(const NodePtr& node, const NodeSerializationPtr& serialization,
                                         bool autoConnect);

    /// Renders the writers. It waits for them in a background run or when `blocking`, and then tells whether all were
    /// rendered to the end; otherwise whether all could be started or queued. Disabled writers are passed over, but
    /// a request whose every writer is disabled renders nothing: an error says so, and the answer is false.
    bool startWritersRendering(bool blocking, const std::list<RenderWork>& writers);
    /// The same for the writers with these fully qualified names, or for all of them, over each of the ranges, or
    /// their own. Throws std::invalid_argument for a wrong name, and when there is nothing to render.
    bool startWritersRenderingFromNames(bool enableRenderStats, bool blocking, const std::list<std::string>& writers,
                                        const std::list<FrameRange>& frameRanges);
    /// Withdraws the writer's first render that waits in the queue.
    void removeRenderFromQueue(OutputEffectInstance* writer);
    /// Whether a render of the writer waits in the queue. Main thread.
    bool isRenderWaiting(const OutputEffectInstance* writer) const;
    /// Whether a render of the writer started here waits in the queue or runs, in this process or another, and has
    /// not ended. Main thread.
    bool isRenderWaitingOrRunning(const OutputEffectInstance* writer) const;

    // The parameters whose expressions failed. Any thread.
    void addInvalidExpressionKnob(const KnobIPtr& knob);
    void removeInvalidExpressionKnob(const KnobI* knob);
    /// Tries them again, since what they refer to may exist now.
    void recheckInvalidExpressions();

    // Python.
    virtual void declareCurrentAppVariable_Python();
    /// Makes `app` name this instance, or in a background run the first one.
    void bindAppVariable_Python();
    /// Runs the `-c` commands; throws std::runtime_error at the first that fails.
    void executeCommandLinePythonCommands(const CLArgs& args);
    /// Runs a script, or its `createInstance` when it defines one. Failures are reported. False when the file
    /// cannot be read or `createInstance` fails. In a background run, `sys.exit` is thrown as ExitRequest.
    bool loadPythonScript(const QFileInfo& file);
    void execOnProjectCreatedCallback();
    /// Any thread.
    virtual void appendToScriptEditor(const std::string& text);
    virtual void printAutoDeclaredVariable(const std::string& /*statement*/) {}
    virtual void reloadScriptEditorFonts() {}

    /// Writes the sources of the reference manual. False when a file could not be written.
    bool exportDocs(const QString& path);
    /// Tells the user when a newer version is published. Returns when the check has ended.
    void checkForNewVersion() const;

    // Dialogs. Without a GUI they print one line on standard output and answer Yes. Any thread.
    virtual void errorDialog(const std::string& title, const std::string& message, bool useHtml) const;
    virtual void errorDialog(const std::string& title, const std::string& message, bool* stopAsking,
                             bool useHtml) const;
    virtual void warningDialog(const std::string& title, const std::string& message, bool useHtml) const;
    virtual void warningDialog(const std::string& title, const std::string& message, bool* stopAsking,
                               bool useHtml) const;
    virtual void informationDialog(const std::string& title, const std::string& message, bool useHtml) const;
    virtual void informationDialog(const std::string& title, const std::string& message, bool* stopAsking,
                                   bool useHtml) const;
    virtual StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                              StandardButtons buttons, StandardButtonEnum defaultButton) const;
    virtual StandardButtonEnum questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                              StandardButtons buttons, StandardButtonEnum defaultButton,
                                              bool* stopAsking) const;
    virtual bool isShowingDialog() const { return false; }
    virtual std::string openImageFileDialog() { return {}; }
    virtual std::string saveImageFileDialog() { return {}; }

    // The window.
    virtual bool isBackground() const { return true; }
    virtual bool isGuiFrozen() const { return false; }
    virtual void* getOfxHostOSHandle() const { return nullptr; }
    virtual void createNodeGui(const NodePtr& /*node*/, const NodePtr& /*multiInstanceParent*/,
                               const CreateNodeArgs& /*args*/) {}
    virtual void loadProjectGui(bool /*isAutosave*/, boost::archive::xml_iarchive& /*archive*/) {}
    /// After a project file that holds no window section (one that a program without a window wrote) was read.
    virtual void onProjectLoadedWithoutGui() {}
    virtual void saveProjectGui(boost::archive::xml_oarchive& /*archive*/) {}
    virtual void createLoadProjectSplashScreen(const QString& /*projectFile*/) {}
    virtual void updateProjectLoadStatus(const QString& /*status*/) {}
    virtual void closeLoadPRojectSplashScreen() {}
    /// Lets the event loop handle what is pending from inside a command that goes on using the project afterwards,
    /// as a project load does. A quit that arrives meanwhile leaves the project as it is until the command has
    /// returned. Main thread.
    virtual void processEventsFromCommand();
    virtual void onMaxPanelsOpenedChanged(int /*maxPanels*/) {}
    virtual void toggleAutoHideGraphInputs() {}
    virtual bool shouldRefreshPreview() const { return false; }
    virtual void refreshAllPreviews() {}

    // Viewers.
    virtual void connectViewersToViewerCache() {}
    virtual void disconnectViewersFromViewerCache() {}
    virtual void setupViewersForViews(const std::vector<std::string>& /*viewNames*/) {}
    virtual void clearViewersLastRenderedTexture() {}
    virtual void setLastViewerUsingTimeline(const NodePtr& /*node*/) {}
    virtual ViewerInstance* getLastViewerUsingTimeline() const { return nullptr; }
    virtual void queueRedrawForAllViewers() {}
    virtual void renderAllViewers(bool /*canAbort*/) {}
    virtual void abortAllViewers() {}
    virtual bool isDraftRenderEnabled() const { return false; }
    virtual void setDraftRenderEnabled(bool /*enabled*/) {}

    // Progress.
    virtual void notifyRenderStarted(const QString& /*sequenceName*/, int /*firstFrame*/, int /*lastFrame*/,
                                     int /*frameStep*/, bool /*canPause*/, OutputEffectInstance* /*writer*/,
                                     const ProcessHandlerPtr& /*process*/) {}
    virtual void notifyRenderRestarted(OutputEffectInstance* /*writer*/, const ProcessHandlerPtr& /*process*/) {}
    /// A render that waited its turn is dropped without rendering: its writer was disabled or deleted meanwhile.
    virtual void notifyRenderDropped(OutputEffectInstance* /*writer*/) {}
    virtual void onRenderQueuingChanged(bool /*queueRenders*/) {}
    virtual bool isRenderStatsActionChecked() const { return false; }
    virtual void progressStart(const NodePtr& /*node*/, const std::string& /*message*/,
                               const std::string& /*messageId*/, bool /*canCancel*/ = true) {}
    virtual void progressEnd(const NodePtr& /*node*/) {}
    /// False once the user has cancelled.
    virtual bool progressUpdate(const NodePtr& /*node*/, double /*fraction*/) { return true; }

    // The stroke that the user is painting. Without a GUI the getters leave their outputs alone.
    virtual void setUserIsPainting(const NodePtr& /*rotoPaint*/, const RotoStrokeItemPtr& /*stroke*/,
                                   bool /*isPainting*/) {}
    virtual void getActiveRotoDrawingStroke(NodePtr* /*node*/, RotoStrokeItemPtr* /*stroke*/,
                                            bool* /*isPainting*/) const {}
    virtual void updateLastPaintStrokeData(int /*newAge*/, const StrokePoints& /*points*/,
                                           const RectD& /*lastPointsBbox*/, int /*strokeIndex*/) {}
    virtual void getLastPaintStrokePoints(std::list<StrokePoints>* /*strokes*/, int* /*strokeIndex*/) const {}
    virtual int getStrokeLastIndex() const { return -1; }
    virtual void getStrokeAndMultiStrokeIndex(RotoStrokeItemPtr* /*stroke*/, int* /*strokeIndex*/) const {}
    virtual void getRenderStrokeData(RectD* /*lastMovementBbox*/, StrokePoints* /*lastMovementPoints*/,
                                     double* /*distNextIn*/, ImagePtr* /*strokeImage*/) const {}
    virtual void updateStrokeImage(const ImagePtr& /*image*/, double /*distNextOut*/, bool /*setDistNextOut*/) {}
    virtual RectD getLastPaintStrokeBbox() const;
    virtual RectD getPaintStrokeWholeBbox() const;

public Q_SLOTS:
    /// Closes the instance once its nodes have stopped working, without waiting for that.
    void quit();
    /// Closes it, waiting for its nodes.
    void quitNow();
    virtual void redrawAllViewers() {}
    void triggerAutoSave();
    /// Purges the plug-in caches of the active top-level nodes.
    void clearOpenFXPluginsCaches();
    void clearAllLastRenderedImages();

Q_SIGNALS:
    void pluginsPopulated();

protected:
    virtual void loadInternal(const CLArgs& args, bool makeEmptyInstance);

private:
    void runScriptText(const QFileInfo& file, const std::string& text);
    bool runScriptModule(const QFileInfo& file);

    const int _appID;
    ProjectPtr _project;
    ProjectBeingLoadedInfo _projectBeingLoadedInfo;
    bool _lowerCaseIDsProject = false;
    std::unique_ptr<NodeFactory> _nodeFactory;
    std::unique_ptr<WriterRenderQueue> _renderQueue;
    std::unique_ptr<InvalidExpressionList> _invalidExpressions;
};

/// Makes AppInstance::isCreatingNodeTree() true for its lifetime.
class CreatingNodeTree_RAII {
public:
    explicit CreatingNodeTree_RAII(const AppInstancePtr& app);
    ~CreatingNodeTree_RAII();
    CreatingNodeTree_RAII(const CreatingNodeTree_RAII&) = delete;
    CreatingNodeTree_RAII& operator=(const CreatingNodeTree_RAII&) = delete;

private:
    AppInstanceWPtr _app;
};

}  // namespace Ombrix
