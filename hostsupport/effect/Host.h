#pragma once

#include "hostsupport/host/Host.h"
#include "hostsupport/host/Memory.h"

namespace OFX::Host::ImageEffect {

class Descriptor;
class ImageEffectPlugin;
class Instance;

/// A host of image effects: serves every suite, and declares the services that the suites forward to.
class Host : public OFX::Host::Host {
public:
    Host();

    const void* fetchSuite(const char* name, int version) override;

    /// Throws std::bad_alloc.
    std::unique_ptr<Memory::Instance> imageMemoryAlloc(size_t byteCount);

    /// An allocated block, or null for a plain one.
    virtual std::unique_ptr<Memory::Instance> newMemoryInstance(size_t byteCount);

    virtual std::unique_ptr<Instance> newInstance(void* clientData, ImageEffectPlugin* plugin, Descriptor& descriptor,
                                                  const std::string& context) = 0;
    virtual std::unique_ptr<Descriptor> makeDescriptor(ImageEffectPlugin* plugin) = 0;
    virtual std::unique_ptr<Descriptor> makeDescriptor(const Descriptor& rootContext, ImageEffectPlugin* plugin) = 0;
    virtual std::unique_ptr<Descriptor> makeDescriptor(const std::string& bundlePath, ImageEffectPlugin* plugin) = 0;

    /// Called at the end of Descriptor's constructors.
    virtual void initDescriptor(Descriptor* descriptor);

    /// Called before a plug-in is described (true) and when its record goes (false).
    virtual void loadingStatus(bool loading, const std::string& pluginId, int versionMajor, int versionMinor);

    /// True by default. On false, `reason` says why.
    virtual bool pluginSupported(ImageEffectPlugin* plugin, std::string& reason) const;

    /// The multi-thread suite. The arguments are the plug-in's, unchecked. Any thread.
    virtual OfxStatus multiThread(OfxThreadFunctionV1* function, unsigned int threadCount, void* customArg) = 0;
    virtual OfxStatus multiThreadNumCPUS(unsigned int* count) const = 0;
    virtual OfxStatus multiThreadIndex(unsigned int* index) const = 0;
    virtual int multiThreadIsSpawnedThread() const = 0;
    virtual OfxStatus mutexCreate(OfxMutexHandle* mutex, int lockCount) = 0;
    virtual OfxStatus mutexDestroy(OfxMutexHandle mutex) = 0;
    virtual OfxStatus mutexLock(OfxMutexHandle mutex) = 0;
    virtual OfxStatus mutexUnLock(OfxMutexHandle mutex) = 0;
    virtual OfxStatus mutexTryLock(OfxMutexHandle mutex) = 0;

    virtual OfxStatus requestDialog(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs, void* userData) = 0;
    virtual OfxStatus notifyRedrawPending(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) = 0;
    virtual OfxStatus flushOpenGLResources() const = 0;
};

/// The process's host, for as long as its ImageEffect::PluginCache exists.
inline Host* gImageEffectHost = nullptr;

}  // namespace OFX::Host::ImageEffect
