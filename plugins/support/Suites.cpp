/*
 * Holds the process-wide table of host suites, which attachHost fills and suites() hands out. The
 * table is written without a lock, so attaching has to come before other threads read it.
 */
#include "plugins/support/Suites.h"

#include "plugins/support/Error.h"

namespace fx {

namespace {
Suites gSuites;

// The cast is unchecked: `Suite` must be the struct that this name and version stand for.
template <class Suite>
const Suite* fetch(OfxHost* host, const char* name, int version) {
    return static_cast<const Suite*>(host->fetchSuite(host->host, name, version));
}
}  // namespace

// Running out of memory keeps its own status; other failures are reported as kOfxStatFailed.
void check(OfxStatus status, const char* what) {
    if (status != kOfxStatOK)
        throw Failure(std::string(what) + " failed with status " + std::to_string(status),
                      status == kOfxStatErrMemory ? kOfxStatErrMemory : kOfxStatFailed);
}

const Suites& suites() {
    // Optional suites are not tested here, so callers check those pointers for null.
    if (!gSuites.property || !gSuites.effect || !gSuites.parameter)
        throw Failure("The host lacks the property, image effect or parameter suite", kOfxStatErrMissingHostFeature);
    return gSuites;
}

OfxHost* attachedHost() {
    return gSuites.host;
}

void attachHost(OfxHost* host) {
    if (!host || !host->fetchSuite) return;
    // Loading another plug-in of the bundle must not rewrite what render threads read.
    if (host == gSuites.host && gSuites.property) return;
    // Starting from an empty table leaves null whatever a new host lacks, rather than a pointer
    // from the previous host.
    Suites s;
    s.host = host;
    s.property = fetch<OfxPropertySuiteV1>(host, kOfxPropertySuite, 1);
    s.effect = fetch<OfxImageEffectSuiteV1>(host, kOfxImageEffectSuite, 1);
    s.parameter = fetch<OfxParameterSuiteV1>(host, kOfxParameterSuite, 1);
    s.memory = fetch<OfxMemorySuiteV1>(host, kOfxMemorySuite, 1);
    s.threads = fetch<OfxMultiThreadSuiteV1>(host, kOfxMultiThreadSuite, 1);
    s.message2 = fetch<OfxMessageSuiteV2>(host, kOfxMessageSuite, 2);
    // A host that serves version 2 leaves message1 null, so message2 is the one to test first.
    if (!s.message2) s.message1 = fetch<OfxMessageSuiteV1>(host, kOfxMessageSuite, 1);
    s.progress = fetch<OfxProgressSuiteV1>(host, kOfxProgressSuite, 1);
    s.timeLine = fetch<OfxTimeLineSuiteV1>(host, kOfxTimeLineSuite, 1);
    s.planes2 = fetch<FnOfxImageEffectPlaneSuiteV2>(host, kFnOfxImageEffectPlaneSuite, 2);
    if (!s.planes2) s.planes1 = fetch<FnOfxImageEffectPlaneSuiteV1>(host, kFnOfxImageEffectPlaneSuite, 1);
    gSuites = s;
}

}  // namespace fx
