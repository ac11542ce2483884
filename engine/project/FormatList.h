#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/base/geometry/Format.h"

namespace Ombrix {

/// A project's formats: the application's, then those that were added. It keeps the options of the output format
/// choice parallel to them. Any thread.
class FormatList {
public:
    struct Position {
        int index;
        bool isNew;
    };

    /// Fills `choice`, with 1920x1080 square pixels as its default.
    void attach(const KnobChoicePtr& choice, const std::vector<Format>& builtIn);
    /// Replaces the formats that were added.
    void setAdditional(const std::list<Format>& formats);
    std::list<Format> additional() const;

    /// Where the format is, after adding it unless one of that rectangle and ratio is listed. Nothing when it is invalid.
    std::optional<Position> add(const Format& format);
    std::optional<Format> at(int index) const;
    /// The name of the first format with exactly that rectangle and ratio, or an empty text.
    std::string nameOf(const RectI& rect, double par) const;
    Format selected() const;

    /// While set, the next format that comes from outside becomes the output format.
    std::atomic<bool> adoptsNextFormat{false};

private:
    std::optional<int> indexOf(const RectI& rect, double par) const;

    /// Held while the choice's options change, whose signals may come back here.
    mutable std::recursive_mutex _mutex;
    KnobChoicePtr _choice;
    std::vector<Format> _formats;
    std::size_t _builtInCount = 0;
};

}  // namespace Ombrix
