#pragma once

#include <list>
#include <optional>

namespace Ombrix {

/// Frames marked on the time line, as a multiset: a frame is there once per keyframe that marked it. Each operation
/// tells whether the time line must be told. Main thread.
class KeyframeIndicators {
public:
    bool removeAll();
    bool add(int time);
    bool add(const std::list<int>& times, bool emitSignal);
    bool remove(int time);
    bool remove(const std::list<int>& times, bool emitSignal);
    const std::list<int>& frames() const { return _frames; }

    /// The greatest frame strictly before `current`, or none.
    std::optional<int> previous(int current);
    /// The smallest frame strictly after `current`, or none.
    std::optional<int> next(int current);

private:
    std::list<int> _frames;
};

}  // namespace Ombrix
