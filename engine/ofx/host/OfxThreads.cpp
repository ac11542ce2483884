// The multi-thread and mutex suites, memory for plug-ins, and what each thread is running for them.

#include <cxxabi.h>

#include <QThreadPool>
#include <atomic>
#include <limits>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/base/system/MemoryInfo.h"
#include "engine/base/threading/AbortableThread.h"
#include "engine/base/threading/ParallelFor.h"
#include "engine/base/threading/TLSHolder.h"
#include "engine/base/threading/ThreadCancel.h"
#include "engine/ofx/host/OfxHost.h"
#include "engine/ofx/host/OfxMemory.h"
#include "hostsupport/suites/Guard.h"

namespace Ombrix {
namespace {

const TLSHolder<OfxHost::OfxHostTLSData>& threadData() {
    static const TLSHolder<OfxHost::OfxHostTLSData> holder;
    return holder;
}

/// Gives the calling thread its multi-thread index for one call of the plug-in's function.
class ThreadIndex {
public:
    explicit ThreadIndex(int index) : _data(threadData().getOrCreateTLSData()) {
        _data->threadIndices.push_back(index);
    }
    ~ThreadIndex() { _data->threadIndices.pop_back(); }
    ThreadIndex(const ThreadIndex&) = delete;
    ThreadIndex& operator=(const ThreadIndex&) = delete;

private:
    const std::shared_ptr<OfxHost::OfxHostTLSData> _data;
};

/// One call of the plug-in's function; no exception leaves it but the unwinding of a cancelled thread.
OMBRIX_LETS_CANCELLATION_PASS OfxStatus runGuarded(OfxThreadFunctionV1* function, unsigned int index,
                                                   unsigned int count, void* customArg) {
    try {
        function(index, count, customArg);
        return kOfxStatOK;
    } catch (const abi::__forced_unwind&) {
        // A thread that is being cancelled must go on unwinding, or the process ends.
        throw;
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (...) {
        return kOfxStatFailed;
    }
}

/// One index of the plug-in's work, which the function reads back as its thread index.
OfxStatus runIndex(OfxThreadFunctionV1* function, unsigned int index, unsigned int count, void* customArg) {
    const ThreadIndex marked(static_cast<int>(index));
    return runGuarded(function, index, count, customArg);
}

/// The status of the lowest index that failed, or OK. Only failures take the lock, so the record costs nothing
/// per index, whatever count a plug-in asks for.
class FirstFailure {
public:
    void record(unsigned int index, OfxStatus status) {
        if (status == kOfxStatOK) return;
        const std::lock_guard<std::mutex> lock(_mutex);
        if (index < _index) {
            _index = index;
            _status = status;
        }
    }
    OfxStatus status() const {
        const std::lock_guard<std::mutex> lock(_mutex);
        return _status;
    }

private:
    mutable std::mutex _mutex;
    unsigned int _index = std::numeric_limits<unsigned int>::max();
    OfxStatus _status = kOfxStatOK;
};

/// Runs the indices on threads of their own, at most `maxConcurrency` at a time, each seeing the caller's data. When
/// the system gives no thread at all, the caller runs them.
void runOnOwnThreads(OfxThreadFunctionV1* function, unsigned int count, void* customArg, unsigned int maxConcurrency,
                     FirstFailure& failure) {
    const TLSSnapshot spawner = AppTLS::snapshot();
    std::atomic<unsigned int> next{0};
    const auto takeIndices = [&] {
        for (unsigned int index = next++; index < count; index = next++) {
            failure.record(index, runIndex(function, index, count, customArg));
        }
    };
    const unsigned int threadCount = std::min(count, maxConcurrency);
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    try {
        for (unsigned int t = 0; t < threadCount; ++t) {
            threads.emplace_back([&] {
                AbortableThread::current().setThreadName("Multi-thread suite");
                const InheritedTLS inherited(spawner);
                takeIndices();
            });
        }
    } catch (const std::system_error&) {
        // The threads that started share the indices.
    }
    const int started = static_cast<int>(threads.size());
    if (appPTR) appPTR->fetchAndAddNRunningThreads(started);
    if (threads.empty()) takeIndices();
    for (std::thread& thread : threads) thread.join();
    if (appPTR) appPTR->fetchAndAddNRunningThreads(-started);
}

/// What a mutex handle points to. It has a kind of its own, like every other object a plug-in holds a handle to, so
/// that a mutex handed in for an effect or a clip is refused, and an effect or a clip handed in for a mutex is
/// neither locked nor freed.
struct PluginMutex {
    virtual ~PluginMutex() = default;
    std::recursive_mutex mutex;
};

template <typename Body>
OfxStatus mutexCall(OfxMutexHandle handle, Body body) {
    PluginMutex* mutex = OFX::Host::ofKind<PluginMutex>(handle);
    if (!mutex) return kOfxStatErrBadHandle;
    try {
        return body(*mutex);
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (...) {
        return kOfxStatErrUnknown;
    }
}

}  // namespace

void OfxHost::setThreadAsActionCaller(OfxImageEffectInstance* instance, bool starting) {
    const std::shared_ptr<OfxHostTLSData> data = threadData().getOrCreateTLSData();
    if (starting) {
        data->actionCallers.push_back(instance);
        data->threadIndices.push_back(-1);
    } else {
        // The caller of an enclosing action, if any, is the caller again.
        if (!data->actionCallers.empty()) data->actionCallers.pop_back();
        if (!data->threadIndices.empty()) data->threadIndices.pop_back();
    }
}

OfxImageEffectInstance* OfxHost::getActionCaller() {
    const std::shared_ptr<OfxHostTLSData> data = threadData().getTLSData();
    return data && !data->actionCallers.empty() ? data->actionCallers.back() : nullptr;
}

OfxStatus OfxHost::multiThread(OfxThreadFunctionV1* function, unsigned int threadCount, void* customArg) {
    if (!function) return kOfxStatFailed;
    unsigned int maxConcurrency = 0;
    const OfxStatus status = multiThreadNumCPUS(&maxConcurrency);
    if (status != kOfxStatOK) return status;
    if (threadCount == 0) return kOfxStatOK;
    // Indices are handed out as ints.
    if (threadCount > static_cast<unsigned int>(std::numeric_limits<int>::max())) return kOfxStatErrValue;

    FirstFailure failure;
    const bool noThreads =
        appPTR && appPTR->getCurrentSettings() && appPTR->getCurrentSettings()->getNumberOfThreads() == -1;
    if (threadCount == 1) return runGuarded(function, 0, 1, customArg);
    if (maxConcurrency < 2 || noThreads) {
        for (unsigned int index = 0; index < threadCount; ++index) {
            failure.record(index, runIndex(function, index, threadCount, customArg));
        }
    } else if (!appPTR || appPTR->getUseThreadPool()) {
        // The calling thread takes indices too, so a call from a busy pool cannot stall.
        parallelFor(
            static_cast<int>(threadCount),
            [&](int index) { failure.record(index, runIndex(function, index, threadCount, customArg)); },
            static_cast<int>(maxConcurrency));
    } else {
        runOnOwnThreads(function, threadCount, customArg, maxConcurrency, failure);
    }
    return failure.status();
}

OfxStatus OfxHost::multiThreadNumCPUS(unsigned int* count) const {
    if (!count) return kOfxStatFailed;
    int renderThreads = 0;
    int perEffect = 0;
    if (appPTR) appPTR->getNThreadsSettings(&renderThreads, &perEffect);
    if (renderThreads == -1) {
        *count = 1;
        return kOfxStatOK;
    }
    const int poolSize = appPTR ? appPTR->getMaxThreadCount() : QThreadPool::globalInstance()->maxThreadCount();
    const int busy =
        std::max(0, QThreadPool::globalInstance()->activeThreadCount() + (appPTR ? appPTR->getNRunningThreads() : 0));
    if (perEffect == 0) perEffect = std::max(1, poolSize);
    const int free = poolSize - busy;
    *count = static_cast<unsigned int>(std::max(1, std::min(perEffect, free + 1)));
    return kOfxStatOK;
}

OfxStatus OfxHost::multiThreadIndex(unsigned int* index) const {
    if (!index) return kOfxStatFailed;
    const std::shared_ptr<OfxHostTLSData> data = threadData().getTLSData();
    const int last = data && !data->threadIndices.empty() ? data->threadIndices.back() : -1;
    *index = last < 0 ? 0 : static_cast<unsigned int>(last);
    return kOfxStatOK;
}

int OfxHost::multiThreadIsSpawnedThread() const {
    const std::shared_ptr<OfxHostTLSData> data = threadData().getTLSData();
    return data && !data->threadIndices.empty() && data->threadIndices.back() != -1 ? 1 : 0;
}

OfxStatus OfxHost::mutexCreate(OfxMutexHandle* mutex, int lockCount) {
    if (!mutex) return kOfxStatFailed;
    try {
        auto created = std::make_unique<PluginMutex>();
        for (int i = 0; i < lockCount; ++i) created->mutex.lock();
        *mutex = reinterpret_cast<OfxMutexHandle>(created.release());
        return kOfxStatOK;
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (...) {
        return kOfxStatErrUnknown;
    }
}

OfxStatus OfxHost::mutexDestroy(OfxMutexHandle mutex) {
    return mutexCall(mutex, [](PluginMutex& m) {
        delete &m;
        return kOfxStatOK;
    });
}

OfxStatus OfxHost::mutexLock(OfxMutexHandle mutex) {
    return mutexCall(mutex, [](PluginMutex& m) {
        m.mutex.lock();
        return kOfxStatOK;
    });
}

OfxStatus OfxHost::mutexUnLock(OfxMutexHandle mutex) {
    return mutexCall(mutex, [](PluginMutex& m) {
        m.mutex.unlock();
        return kOfxStatOK;
    });
}

OfxStatus OfxHost::mutexTryLock(OfxMutexHandle mutex) {
    return mutexCall(mutex, [](PluginMutex& m) { return m.mutex.try_lock() ? kOfxStatOK : kOfxStatFailed; });
}

std::unique_ptr<OFX::Host::Memory::Instance> OfxHost::newMemoryInstance(size_t byteCount) {
    auto memory = std::make_unique<OfxMemory>(nullptr);
    const bool allocated = memory->alloc(byteCount);
    if (!allocated || (byteCount > 0 && !memory->getPtr())) {
        Dialogs::errorDialog(tr("Out of memory").toStdString(),
                             tr("Failed to allocate memory (%1).").arg(printAsRAM(byteCount)).toStdString());
    }
    return memory;
}

}  // namespace Ombrix
