#pragma once

#include <QString>
#include <climits>
#include <list>

namespace Ombrix {

/// Frames to render, as the user gave them: nothing is checked.
struct FrameRange {
    int first = INT_MIN;
    int last = INT_MAX;
    /// INT_MIN when none was given.
    int step = INT_MIN;

    bool operator==(const FrameRange& other) const {
        return first == other.first && last == other.last && step == other.step;
    }
};

/// Reads "1-10:2,20,30-40"; frames may be negative ("-5--1"). Parts that cannot be read are left out.
std::list<FrameRange> parseFrameList(const QString& text);

}  // namespace Ombrix
