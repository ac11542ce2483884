#pragma once

#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/app/plugins/Plugin.h"
#include "hostsupport/effect/Host.h"

namespace OFX::Host::ImageEffect {
class PluginCache;
}

namespace Ombrix {

class OfxImageEffectInstance;

/// The application as an OpenFX host. There is one at a time, owned by the manager, and it must outlive every effect.
/// Plug-ins call its services from any thread; loading and effect creation belong to the main thread.
class OfxHost : public OFX::Host::ImageEffect::Host, public OFX::Host::Property::GetHook {
    Q_DECLARE_TR_FUNCTIONS(OfxHost)

public:
    using Descriptor = OFX::Host::ImageEffect::Descriptor;
    using ImageEffectPlugin = OFX::Host::ImageEffect::ImageEffectPlugin;

    OfxHost();
    ~OfxHost() override;

    /// Announces the host's name and capabilities. Call it before any plug-in is loaded.
    void setProperties();
    void setOfxHostOSHandle(void* nativeWindow);
    const std::string& getStringProperty(const std::string& name, int index) const override;
    const void* fetchSuite(const char* name, int version) override;

    // Finding plug-ins

    /// Registers every plug-in on the search path with the manager, and ranks the readers and the writers in the
    /// tables, either of which may be null. A binary that the cache file describes is not opened.
    void loadOFXPlugins(IOPluginsMap* readers, IOPluginsMap* writers);
    void loadingStatus(bool loading, const std::string& pluginId, int versionMajor, int versionMinor) override;
    /// A failure is reported on standard error, and leaves the previous file.
    static void writeOFXCache();
    /// The next start describes every plug-in again.
    static void clearPluginsLoadedCache();
    static QString getOFXCacheDirPath();
    static QString getOFXCacheFilePath();

    // Making effects

    /// Chooses the context in which the plug-in runs, and describes it there. Throws when that fails.
    static Descriptor* getPluginContextAndDescribe(ImageEffectPlugin* plugin, ContextEnum* context);
    /// By input number.
    static std::vector<std::string> getInputClipNames(const Descriptor& descriptor);
    /// For a node whose plug-in is described already. Throws when the plug-in cannot be instantiated.
    static EffectInstancePtr createOfxEffect(const NodePtr& node, const CreateNodeArgs& args);

    std::unique_ptr<OFX::Host::ImageEffect::Instance> newInstance(void* clientData, ImageEffectPlugin* plugin,
                                                                  Descriptor& descriptor,
                                                                  const std::string& context) override;
    std::unique_ptr<Descriptor> makeDescriptor(ImageEffectPlugin* plugin) override;
    std::unique_ptr<Descriptor> makeDescriptor(const Descriptor& rootContext, ImageEffectPlugin* plugin) override;
    std::unique_ptr<Descriptor> makeDescriptor(const std::string& bundlePath, ImageEffectPlugin* plugin) override;

    // Messages and dialogs that belong to no node

    OfxStatus vmessage(const char* type, const char* id, const char* format, va_list args) override;
    OfxStatus setPersistentMessage(const char* type, const char* id, const char* format, va_list args) override;
    OfxStatus clearPersistentMessage() override { return kOfxStatOK; }
    OfxStatus requestDialog(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, void* userData) override;
    /// Runs the dialog action of `instance` or, when that is null, of this thread's action caller, if there is one.
    static void runDialogAction(OfxImageEffectInstance* instance, void* userData);
    OfxStatus notifyRedrawPending(OfxImageEffectHandle, OfxPropertySetHandle) override { return kOfxStatReplyDefault; }
    OfxStatus flushOpenGLResources() const override { return kOfxStatOK; }

    // Threads, mutexes and memory

    /// Brackets an action of `instance` on the calling thread. Brackets nest.
    static void setThreadAsActionCaller(OfxImageEffectInstance* instance, bool starting);
    /// The instance whose action the calling thread runs, or null.
    static OfxImageEffectInstance* getActionCaller();

    /// Every index runs; the lowest one that threw decides the status.
    OfxStatus multiThread(OfxThreadFunctionV1* function, unsigned int threadCount, void* customArg) override;
    /// What the other renders leave free, the caller included.
    OfxStatus multiThreadNumCPUS(unsigned int* count) const override;
    OfxStatus multiThreadIndex(unsigned int* index) const override;
    int multiThreadIsSpawnedThread() const override;
    OfxStatus mutexCreate(OfxMutexHandle* mutex, int lockCount) override;
    OfxStatus mutexDestroy(OfxMutexHandle mutex) override;
    OfxStatus mutexLock(OfxMutexHandle mutex) override;
    OfxStatus mutexUnLock(OfxMutexHandle mutex) override;
    OfxStatus mutexTryLock(OfxMutexHandle mutex) override;
    std::unique_ptr<OFX::Host::Memory::Instance> newMemoryInstance(size_t byteCount) override;

    /// What the calling thread runs: the instances of the actions in progress, innermost last, and the index of each
    /// multi-thread call in progress (-1 for each action).
    struct OfxHostTLSData {
        std::vector<OfxImageEffectInstance*> actionCallers;
        std::vector<int> threadIndices;
    };

private:
    const std::unique_ptr<OFX::Host::ImageEffect::PluginCache> _imageEffectPlugins;
};

}  // namespace Ombrix
