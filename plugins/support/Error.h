// What a plug-in throws to end an action. The entry point catches it: no exception reaches the host.
#pragma once

#include <stdexcept>
#include <string>

#include "ofx/Core.h"

namespace fx {

/// Ends the current action with `status`. A non-empty text is posted to the host as an error message first.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& text, OfxStatus status = kOfxStatFailed)
        : std::runtime_error(text), status_(status) {}
    OfxStatus status() const { return status_; }

private:
    OfxStatus status_;
};

/// The host asked the render to stop. Ends the action with kOfxStatFailed and no message.
class Aborted : public std::exception {
public:
    const char* what() const noexcept override { return "render aborted"; }
};

/// Throws Failure(text, status) unless `status` is kOfxStatOK.
void check(OfxStatus status, const char* what);

}  // namespace fx
