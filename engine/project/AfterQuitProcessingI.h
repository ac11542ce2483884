#pragma once

#include <memory>

namespace Ombrix {

class GenericWatcherCallerArgs;

/// Something that asked for all processing to stop and wants to know when it has.
class AfterQuitProcessingI {
public:
    virtual ~AfterQuitProcessingI() = default;

    /// Main thread. `args` is what was given with the request.
    virtual void afterQuitProcessingCallback(const std::shared_ptr<GenericWatcherCallerArgs>& args) = 0;
};

}  // namespace Ombrix
