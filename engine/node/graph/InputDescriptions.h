#pragma once

#include <array>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"
#include "engine/image/ImagePlaneDesc.h"

namespace Ombrix {

/// What a node's inputs are called and which planes they, and its output, accept. Written on the main thread.
class InputDescriptions {
public:
    using Planes = std::list<ImagePlaneDesc>;

    /// Asks the effect again. Inputs that remain keep their visibility.
    void refresh(EffectInstance& effect);

    /// These throw std::invalid_argument when there is no such input.
    std::string label(int inputNb) const;
    void setLabel(int inputNb, const std::string& label);
    std::string hint(int inputNb) const;
    void setHint(int inputNb, const std::string& hint);
    bool isVisible(int inputNb) const;
    void setVisible(int inputNb, bool visible);

    /// For the main thread.
    const std::vector<std::string>& labelsUnlocked() const { return _labels; }
    /// The first or last input with that label, or -1.
    int findFirstLabel(const std::string& label) const;
    int findLastLabel(const std::string& label) const;
    /// For each input, the unique name under which its connection is saved.
    std::vector<std::string> keys() const;

    /// Runs `function(planes)` under the lock, on the planes of the output for a negative number, and on an empty
    /// list when there is no such input.
    template <typename Function>
    auto withAcceptedPlanes(int inputNb, Function&& function) const {
        std::lock_guard lock(_mutex);
        return function(acceptedPlanes(inputNb));
    }

    /// The channel count of the plane that Node::findClosestInList picks among the accepted planes of `inputNb` (the
    /// output's for a negative number, none when there is no such input) for the colour plane of `nComps` channels.
    /// Worked out as the planes are set, so that a metadata refresh reads no list.
    int closestChannelCount(int inputNb, int nComps) const;

private:
    /// The answers of closestChannelCount for the colour planes of 0 (none) to 4 channels.
    using ClosestCounts = std::array<int, 5>;

    std::size_t checkedIndex(int inputNb) const;
    const Planes& acceptedPlanes(int inputNb) const;
    static ClosestCounts closestCounts(const Planes& planes);

    mutable std::mutex _mutex;
    std::vector<std::string> _labels;
    std::vector<std::string> _hints;
    std::vector<bool> _visible;
    std::vector<Planes> _inputPlanes;
    Planes _outputPlanes;
    std::vector<ClosestCounts> _inputClosest;
    ClosestCounts _outputClosest{};
};

}  // namespace Ombrix
