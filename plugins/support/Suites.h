// The host's suites, fetched once per load. Read-only afterwards, so any thread may use them.
#pragma once

#include "ofx/Core.h"
#include "ofx/Suites.h"

namespace fx {

struct Suites {
    OfxHost* host = nullptr;
    const OfxPropertySuiteV1* property = nullptr;
    const OfxImageEffectSuiteV1* effect = nullptr;
    const OfxParameterSuiteV1* parameter = nullptr;
    const OfxMemorySuiteV1* memory = nullptr;
    /// Optional: without it, work runs on the calling thread.
    const OfxMultiThreadSuiteV1* threads = nullptr;
    /// At most one of the two is set; both are optional.
    const OfxMessageSuiteV2* message2 = nullptr;
    const OfxMessageSuiteV1* message1 = nullptr;
    const OfxProgressSuiteV1* progress = nullptr;
    const OfxTimeLineSuiteV1* timeLine = nullptr;
    /// Optional: images of planes other than colour. At most one of the two is set.
    const FnOfxImageEffectPlaneSuiteV2* planes2 = nullptr;
    const FnOfxImageEffectPlaneSuiteV1* planes1 = nullptr;
};

/// The suites of the current host. Throws Failure when a required one is missing.
const Suites& suites();

/// Records the host and fetches its suites. Called by setHost and again by the load action.
void attachHost(OfxHost* host);
OfxHost* attachedHost();

}  // namespace fx
