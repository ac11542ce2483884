#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/app/Dialogs.h"
#include "engine/app/LogEntry.h"
#include "engine/app/plugins/Plugin.h"
#include "engine/python/PyObjectRef.h"

class QCoreApplication;

namespace Ombrix {

class AppInstanceList;
class AppTLS;
class ApplicationCaches;
class CacheEntryHolder;
class CacheSignalEmitter;
class FrameEntry;
class FrameKey;
class FrameParams;
class GPUContextPool;
class ImageKey;
class KnobFactory;
class OfxHost;
class OfxImageEffectInstance;
class OpenGLSupport;
class PluginRegistry;
class ProcessInputChannel;
class TerminationWatcher;
struct OpenGLRendererInfo;
template <typename Entry>
class ImageLockerHelper;

enum OpenGLRequirementsTypeEnum {
    eOpenGLRequirementsTypeViewer,
    eOpenGLRequirementsTypeRendering,
};

/// Thrown through the start-up work of a background run when its script calls `sys.exit`.
struct ExitRequest {
    int status;
};

/// The process: its start-up, preferences, caches, plug-ins, error log and application instances. There is one at a
/// time, reached through `appPTR`. The virtual operations are the GUI's; their bodies here are those of a background
/// run. The getters may be called from any thread; the rest on the main thread, unless it says otherwise.
class AppManager : public QObject {
    Q_OBJECT

public:
    enum AppTypeEnum {
        eAppTypeBackground,
        /// A background run of a project or script.
        eAppTypeBackgroundAutoRun,
        /// The same, started by the GUI.
        eAppTypeBackgroundAutoRunLaunchedFromGui,
        eAppTypeInterpreter,
        eAppTypeGui,
    };

    AppManager();
    ~AppManager() override;

    /// Starts up and, in background mode, does all that `cl` asks. False when any of it failed, which has been
    /// reported. Without a file or the interpreter, the first instance stays open.
    bool load(int argc, char** argv, const CLArgs& cl);
    /// The exit status after load(): 0 only when everything asked for was done; a script may choose its own.
    int getExitStatus() const;
    /// Notes that something asked of a background run was not done, although the run goes on. Any thread.
    void markRunFailed();
    /// Runs the event loop.
    int exec();
    bool isLoaded() const { return _loaded; }
    virtual bool isBackground() const { return true; }
    AppTypeEnum getAppType() const { return _appType; }
    /// Whether SIGINT or SIGTERM has asked the process to end: start no more work.
    bool isTerminationRequested() const;

    /// Makes the process's locale UTF-8 with "C" numbers.
    static void setApplicationLocale();
    /// Replaces a leading "~" component by the home folder. `expanded` tells whether the path begins with "~".
    static QString qt_tildeExpansion(const QString& path, bool* expanded = nullptr);
    /// The folder of the executable.
    const QString& getApplicationBinaryPath() const { return _binaryPath; }
    /// The folder of the OpenColorIO configuration that `OCIO` names; empty without one.
    std::string getOCIOConfigPath() const;

    /// Null before load().
    const SettingsPtr& getCurrentSettings() const { return _settings; }
    bool isAggressiveCachingEnabled() const;
    bool isCopyInputImageForPluginRenderEnabled() const;
    const KnobFactory& getKnobFactory() const;

    /// The standard formats, in a fixed order.
    const std::vector<Format>& getFormats() const;
    /// The standard format of that shape; an empty one when there is none.
    Format findExistingFormat(int width, int height, double pixelAspectRatio = 1.) const;

    // Application instances.
    /// Creates an instance, makes it the top-level one and loads it. Null on failure, which has been reported.
    AppInstancePtr newAppInstance(const CLArgs& cl, bool makeEmptyInstance);
    /// The same without a window, whatever the program. The top-level instance stays what it is.
    AppInstancePtr newBackgroundInstance(const CLArgs& cl, bool makeEmptyInstance);
    AppInstancePtr getAppInstance(int appID) const;
    /// In order of creation.
    std::vector<AppInstancePtr> getAppInstances() const;
    int getNumInstances() const;
    AppInstancePtr getTopLevelInstance() const;
    void setAsTopLevelInstance(int appID);
    /// The ID of the instance that has this project file open, or -1.
    int isProjectAlreadyOpened(const std::string& absoluteFileName) const;
    /// Closes the instance once its nodes have stopped working, without waiting. The event loop ends with the last.
    void quit(const AppInstancePtr& app);
    /// The same, waiting for the nodes.
    void quitNow(const AppInstancePtr& app);
    /// Asks every node of every instance to stop, without waiting. Any thread.
    void abortAnyProcessing();
    void refreshOpenGLRenderingFlagOnAllInstances();

    // Plug-ins.
    /// Files a new record. When that version of the plug-in is already there, returns null and keeps the first.
    Plugin* registerPlugin(PluginDescription description);
    /// Registers a built-in node from what an effect built without a node says of itself.
    Plugin* registerBuiltinPlugin(EffectBuilder buildEffect, const QString& iconFilePath = {},
                                  bool internalUseOnly = false);
    /// The highest version of that major version (-1: of all), or else of the next higher one, or else the highest.
    /// Throws std::invalid_argument for an unknown identifier.
    Plugin* getPluginBinary(const QString& pluginID, int majorVersion, int minorVersion, bool convertToLowerCase) const;
    /// The same for an identifier of an early release; null when it is unknown.
    Plugin* getPluginBinaryFromOldID(const QString& pluginID, int majorVersion, int minorVersion) const;
    const PluginsMap& getPluginsList() const;
    /// The identifiers that contain `filter` in any case, sorted.
    std::list<std::string> getPluginIDs(const std::string& filter = {}) const;
    /// The preferred plug-in for an extension without its dot, in any case; empty when there is none.
    std::string getReaderPluginIDForFileType(const std::string& extension) const;
    std::string getWriterPluginIDForFileType(const std::string& extension) const;
    void getReadersForFormat(const std::string& extension, IOPluginSetForFormat* readers) const;
    void getWritersForFormat(const std::string& extension, IOPluginSetForFormat* writers) const;
    void getSupportedReaderFileFormats(std::vector<std::string>* extensions) const;
    void getSupportedWriterFileFormats(std::vector<std::string>* extensions) const;

    // OpenFX.
    OfxHost* getOFXHost() const { return _ofxHost.get(); }
    EffectInstancePtr createOFXEffect(const NodePtr& node, const CreateNodeArgs& args) const;
    OFX::Host::ImageEffect::Descriptor* getPluginContextAndDescribe(OFX::Host::ImageEffect::ImageEffectPlugin* plugin,
                                                                    ContextEnum* context);
    void setOFXHostHandle(void* nativeWindow);
    /// Any thread.
    void setThreadAsActionCaller(OfxImageEffectInstance* instance, bool actionCaller);
    /// Runs a plug-in's dialog action on the main thread and waits for it. Any thread.
    void requestOFXDIalogOnMainThread(OfxImageEffectInstance* instance, void* userData);

    // Python.
    PyObject* getMainModule() const;
    /// The folders searched for Python plug-ins and start-up scripts, in order.
    QStringList getAllNonOFXPluginsPaths() const;
    std::list<std::string> getOmbrixPath() const;
    void appendToOmbrixPath(const std::string& directory);
    void setOnProjectCreatedCallback(const std::string& function);
    void setOnProjectLoadedCallback(const std::string& function);
    /// Interprets standard input until it ends. Throws ExitRequest when a statement asks to exit.
    void launchPythonInterpreter();

    // Caches: see ApplicationCaches. Any thread.
    ApplicationCaches& getCaches() const { return *_caches; }
    bool getImage(const ImageKey& key, std::list<ImagePtr>* images) const;
    bool getImage_diskCache(const ImageKey& key, std::list<ImagePtr>* images) const;
    /// True when the image was there; otherwise it is new, or null when it could not be made.
    bool getImageOrCreate(const ImageKey& key, const ImageParamsPtr& params, ImagePtr* image) const;
    bool getImageOrCreate_diskCache(const ImageKey& key, const ImageParamsPtr& params, ImagePtr* image) const;
    bool getTexture(const FrameKey& key, std::list<std::shared_ptr<FrameEntry>>* entries) const;
    bool getTextureOrCreate(const FrameKey& key, const std::shared_ptr<FrameParams>& params,
                            ImageLockerHelper<FrameEntry>* locker, std::shared_ptr<FrameEntry>* entry) const;
    /// Puts a grown copy in the place of a cached image.
    void replaceImage(const ImagePtr& oldImage, const ImagePtr& newImage);
    void removeFromNodeCache(const ImagePtr& image);
    void removeFromNodeCache(std::uint64_t hash);
    void removeFromViewerCache(const std::shared_ptr<FrameEntry>& entry);
    void removeFromViewerCache(std::uint64_t hash);
    /// These three return at once; the cache's own thread does the work.
    void removeAllImagesFromCacheWithMatchingIDAndDifferentKey(const CacheEntryHolder* holder, std::uint64_t nodeHash);
    void removeAllImagesFromDiskCacheWithMatchingIDAndDifferentKey(const CacheEntryHolder* holder,
                                                                   std::uint64_t nodeHash);
    void removeAllTexturesFromCacheWithMatchingIDAndDifferentKey(const CacheEntryHolder* holder,
                                                                 std::uint64_t nodeHash);
    void removeAllCacheEntriesForHolder(const CacheEntryHolder* holder, bool blocking);
    void getMemoryStatsForCacheEntryHolder(const CacheEntryHolder* holder, std::size_t* ramBytes,
                                           std::size_t* diskBytes) const;
    std::uint64_t getCachesTotalMemorySize() const;
    std::uint64_t getCachesTotalDiskSize() const;
    std::shared_ptr<CacheSignalEmitter> getOrActivateViewerCacheSignalEmitter() const;
    /// Writes the tables of contents of the disk caches as they are now, so that the next run finds these entries
    /// even if this one ends without saving them. Renders may go on meanwhile.
    void saveCaches() const;
    /// The node cache gets `fraction` (0 to 1) of the machine's memory.
    void setApplicationsCachesMaximumMemoryPercent(double fraction);
    void setApplicationsCachesMaximumDiskSpace(std::uint64_t bytes);
    void setApplicationsCachesMaximumViewerDiskSpace(std::uint64_t bytes);
    /// Empties the viewer cache and gives it tiles of the size the preferences ask. Main thread.
    void onViewerTileCacheSizeChanged();
    /// Fixed at start-up.
    const QString& getDiskCacheLocation() const { return _diskCacheLocation; }
    /// The bytes that plug-ins hold through PluginMemory.
    qint64 getTotalNodesMemoryRegistered() const { return _nodesMemory; }

    // Threads. Any thread.
    AppTLS* getAppTLS() const;
    int getHardwareIdealThreadCount() const { return _idealThreadCount; }
    /// The size of the global thread pool.
    int getMaxThreadCount() const;
    void getNThreadsSettings(int* renderThreads, int* threadsPerEffect) const;
    bool getUseThreadPool() const;
    /// Copies of the preferences "noRenderThreads" (0 for as many as the machine has, -1 for none), "nThreadsPerEffect"
    /// and "useThreadPool", which the preferences keep up to date.
    void setNThreadsToRender(int threads);
    void setNThreadsPerEffect(int threads);
    void setUseThreadPool(bool useThreadPool);
    /// The render threads at work, in all engines.
    int getNRunningThreads() const { return _runningThreads; }
    /// Returns the previous count.
    int fetchAndAddNRunningThreads(int delta) { return _runningThreads.fetch_add(delta); }

    // OpenGL. Any thread.
    GPUContextPool* getGPUContextPool() const;
    /// The first call of these two examines the machine, which takes a moment.
    bool isOpenGLLoaded() const;
    const std::vector<OpenGLRendererInfo>& getOpenGLRenderers() const;
    /// Without `createContext`, the caller's current context proves that OpenGL works.
    void initializeOpenGLFunctionsOnce(bool createContext = false);
    bool hasOpenGLForRequirements(OpenGLRequirementsTypeEnum type, QString* missing = nullptr) const;

    // The error log. Any thread.
    void writeToErrorLog_mt_safe(const QString& context, const QDateTime& date, const QString& message,
                                 bool isHtml = false, const LogEntry::LogEntryColor& color = {});
    void getErrorLog_mt_safe(std::list<LogEntry>* entries) const;
    void clearErrorLog_mt_safe();
    /// Without a GUI, prints it on standard output.
    virtual void showErrorLog();
    /// Writes the area `roi` of `image` to an image file, for a developer to look at. Does nothing without a GUI.
    /// Any thread.
    virtual void debugImage(const Image* /*image*/, const RectI& /*roi*/, const QString& /*filename*/) const {}

    /// Sends `shortMessage` to the GUI that started this process and returns true. Without one that took the channel,
    /// prints `longMessage` if asked to. Any thread.
    bool writeToOutputPipe(const QString& longMessage, const QString& shortMessage, bool printIfNoChannel);

    // The GUI.
    /// Without a GUI, prints it on standard output.
    virtual void setLoadingStatus(const QString& status);
    virtual void hideSplashScreen() {}
    virtual void setUndoRedoStackLimit(int /*limit*/) {}
    virtual QString getAppFont() const { return {}; }
    virtual int getAppFontSize() const { return 11; }
    virtual void setCurrentLogicalDPI(double /*dpiX*/, double /*dpiY*/) {}
    virtual double getLogicalDPIXRATIO() const { return 1; }
    virtual double getLogicalDPIYRATIO() const { return 1; }
    virtual void reloadStylesheets() {}
    virtual void reloadScriptEditorFonts() {}
    virtual void updateAboutWindowLibrariesVersion() {}
    /// Withdraws the plug-in's tool button and shortcut. Does nothing without a GUI.
    virtual void ignorePlugin(Plugin* /*plugin*/) {}
    /// "built / found at run time" for Qt and cairo; the version built with for the others.
    QString getQtVersion() const;
    QString getCairoVersion() const;
    /// The Markdown library's.
    QString getHoedownVersion() const;
    QString getBoostVersion() const;
    QString getCeresVersion() const;
    QString getEigenVersion() const;
    /// Lets signals carry the engine's own types across threads.
    void registerEngineMetaTypes() const;
    virtual void addCommand(const QString& /*grouping*/, const std::string& /*pythonFunction*/, Qt::Key /*key*/,
                            Qt::KeyboardModifiers /*modifiers*/) {}
    /// Closes every instance.
    virtual void exitApp(bool warnUserForSave);

public Q_SLOTS:
    void exitAppWithSaveWarning() { exitApp(true); }
    void clearNodeCache();
    void clearViewerCache();
    /// The viewer cache and what the viewers show.
    void clearPlaybackCache();
    /// The viewer cache and the cache of the DiskCache nodes.
    void clearDiskCache();
    /// The three caches and the plug-ins' own.
    void clearAllCaches();
    /// Forgets the descriptions of the OpenFX plug-ins, so that the next start reads them again.
    void clearPluginsLoadedCache();
    /// Any thread.
    void onNodeMemoryRegistered(qint64 bytes) { _nodesMemory += bytes; }

Q_SIGNALS:
    void checkerboardSettingsChanged();

protected:
    /// Creates Qt's application object. The arguments outlive it.
    virtual std::unique_ptr<QCoreApplication> initializeQApp(int& argc, char** argv);
    /// Starts the interpreter, unless it runs already.
    virtual void initPython();
    /// Registers the modules built into the program with the interpreter, before it starts. Throws
    /// std::runtime_error when the interpreter refuses one.
    virtual void initBuiltinPythonModules();
    virtual void registerGuiMetaTypes() const {}
    /// The rest of start-up. The GUI shows its splash screen and calls loadInternalAfterInitGui() from its event loop.
    virtual bool initGui(const CLArgs& cl) { return loadInternalAfterInitGui(cl); }
    /// Creates the caches, loads the plug-ins and creates the first instance.
    bool loadInternalAfterInitGui(const CLArgs& cl);
    virtual void loadBuiltinNodePlugins(IOPluginsMap* readers, IOPluginsMap* writers);
    /// Gives the plug-ins their labels and announces each that users may create.
    virtual void onAllPluginsLoaded();
    virtual void onPluginLoaded(Plugin* /*plugin*/) {}
    virtual AppInstancePtr makeNewInstance(int appID) const;
    virtual void onLoadCompleted() {}
    virtual void clearLastRenderedTextures() {}

private:
    void startQt(int argc, char** argv);
    void locateDiskCache();
    void loadSettings(const CLArgs& cl);
    void createCaches(bool wipe);
    void loadAllPlugins(bool restoreSwitches);
    bool runFirstInstance(const CLArgs& cl);
    AppInstancePtr loadInstance(const AppInstancePtr& app, const CLArgs& cl, bool makeEmptyInstance, bool topLevel);
    void removeInstance(const AppInstancePtr& app);
    void applySetting(KnobI* knob);
    void applyThreadSettings();
    void applyCacheSettings();
    void whileViewersRest(const std::function<void()>& action);
    void applyOpenGLSettings();
    void onTerminationRequested();

    // What Qt's application object was given.
    std::vector<std::string> _arguments;
    std::vector<char*> _argv;
    int _argc = 0;
    std::unique_ptr<QCoreApplication> _qApp;

    AppTypeEnum _appType = eAppTypeBackground;
    std::atomic<bool> _loaded{false};
    std::atomic<bool> _failed{false};
    int _requestedExitStatus = 0;
    bool _ownsInterpreter = false;
    QString _binaryPath;
    QString _diskCacheLocation;
    const int _idealThreadCount;
    std::atomic<int> _runningThreads{0};
    std::atomic<qint64> _nodesMemory{0};
    std::atomic<int> _renderThreads{0};
    std::atomic<int> _threadsPerEffect{0};
    std::atomic<bool> _useThreadPool{true};

    mutable std::mutex _errorLogMutex;
    std::list<LogEntry> _errorLog;

    SettingsPtr _settings;
    std::unique_ptr<OpenGLSupport> _openGL;
    std::unique_ptr<ApplicationCaches> _caches;
    std::shared_ptr<OfxHost> _ofxHost;
    std::unique_ptr<PluginRegistry> _plugins;
    std::unique_ptr<AppInstanceList> _instances;
    std::unique_ptr<ProcessInputChannel> _inputChannel;
    std::unique_ptr<TerminationWatcher> _termination;
};

/// The manager; null while there is none.
extern AppManager* appPTR;

}  // namespace Ombrix
