// The suites whose every function is an operation of the process's host.

#include "hostsupport/effect/Host.h"
#include "hostsupport/suites/Guard.h"
#include "hostsupport/suites/Suites.h"

namespace OFX::Host::ImageEffect {
namespace {

// Arguments is deduced from the function type of the table slot that an instantiation fills, so a
// host method whose parameters differ from the suite's fails to compile. A missing host answers
// kOfxStatErrBadHandle.
template <auto Operation, class... Arguments>
OfxStatus toHost(Arguments... arguments) {
    return guarded([&] { return (required(gImageEffectHost).*Operation)(arguments...); });
}

// The suite expects a flag here and not a status, so a missing host and an exception both give 0,
// "not a spawned thread".
int isSpawnedThread() {
    return guarded(0, [] { return gImageEffectHost ? gImageEffectHost->multiThreadIsSpawnedThread() : 0; });
}

constexpr OfxDialogSuiteV2 dialogSuite = {toHost<&Host::requestDialog>, toHost<&Host::notifyRedrawPending>};

// The entries are positional and must keep the order of the suite's struct.
constexpr OfxMultiThreadSuiteV1 multiThreadSuite = {toHost<&Host::multiThread>,      toHost<&Host::multiThreadNumCPUS>,
                                                    toHost<&Host::multiThreadIndex>, isSpawnedThread,
                                                    toHost<&Host::mutexCreate>,      toHost<&Host::mutexDestroy>,
                                                    toHost<&Host::mutexLock>,        toHost<&Host::mutexUnLock>,
                                                    toHost<&Host::mutexTryLock>};

}  // namespace

const void* GetDialogSuite(int version) {
    return version == 2 ? &dialogSuite : nullptr;
}

// Another version gets null, not the nearest table.
const void* GetMultiThreadSuite(int version) {
    return version == 1 ? &multiThreadSuite : nullptr;
}

}  // namespace OFX::Host::ImageEffect
