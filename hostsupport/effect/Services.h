#pragma once

#include <string>

namespace OFX::Host::Progress {

/// What the progress suite reaches.
class ProgressI {
public:
    virtual ~ProgressI() = default;

    virtual void progressStart(const std::string& message, const std::string& messageId) = 0;
    virtual void progressEnd() = 0;

    /// From 0 to 1. False when the user has cancelled.
    virtual bool progressUpdate(double fraction) = 0;
};

}  // namespace OFX::Host::Progress

namespace OFX::Host::TimeLine {

/// What the time-line suite reaches.
class TimeLineI {
public:
    virtual ~TimeLineI() = default;

    virtual double timeLineGetTime() = 0;
    virtual void timeLineGotoTime(double time) = 0;
    virtual void timeLineGetBounds(double& first, double& last) = 0;
};

}  // namespace OFX::Host::TimeLine
