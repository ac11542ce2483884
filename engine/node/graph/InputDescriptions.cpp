/*
 * Keeps a copy of what an effect says about its inputs, so that readers need not call the effect.
 * refresh() asks for everything and then replaces it in one step; the accessors read or change
 * single entries under the same mutex. Labels and hints set by hand last until the next refresh,
 * while the visibility of remaining inputs survives it. checkedIndex() and acceptedPlanes() take
 * no lock themselves and count on the caller holding it.
 */
#include "engine/node/graph/InputDescriptions.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "engine/effect/EffectInstance.h"
#include "engine/node/Node.h"

namespace Ombrix {

void InputDescriptions::refresh(EffectInstance& effect) {
    const int count = effect.getNInputs();
    std::vector<std::string> labels(count);
    std::vector<std::string> hints(count);
    std::vector<Planes> inputPlanes(count);
    for (int i = 0; i < count; ++i) {
        labels[i] = effect.getInputLabel(i);
        hints[i] = effect.getInputHint(i);
        if (effect.isInputMask(i)) {
            inputPlanes[i].push_back(ImagePlaneDesc::getAlphaComponents());
        } else {
            effect.addAcceptedComponents(i, &inputPlanes[i]);
        }
    }
    Planes outputPlanes;
    effect.addAcceptedComponents(-1, &outputPlanes);
    std::vector<ClosestCounts> inputClosest;
    for (const Planes& planes : inputPlanes) inputClosest.push_back(closestCounts(planes));

    // Taken only after the effect has answered: the mutex is not recursive, so an effect that read
    // a label back while answering would deadlock. One lock over all the moves keeps readers from
    // seeing lists of different lengths.
    std::lock_guard lock(_mutex);
    _labels = std::move(labels);
    _hints = std::move(hints);
    // Going from 3 inputs to 2 and back to 3 makes the third visible again, since its flag was
    // dropped.
    _visible.resize(count, true);
    _inputPlanes = std::move(inputPlanes);
    _outputPlanes = std::move(outputPlanes);
    _inputClosest = std::move(inputClosest);
    // Reads the member because the local list has been moved from.
    _outputClosest = closestCounts(_outputPlanes);
}

InputDescriptions::ClosestCounts InputDescriptions::closestCounts(const Planes& planes) {
    ClosestCounts counts{};
    for (int n = 0; n < static_cast<int>(counts.size()); ++n) {
        counts[n] = Node::findClosestInList(ImagePlaneDesc::mapNCompsToColorPlane(n), planes, false).getNumComponents();
    }
    return counts;
}

int InputDescriptions::closestChannelCount(int inputNb, int nComps) const {
    // Any other count stands for the empty plane, as 0 does.
    const std::size_t wanted = nComps >= 1 && nComps <= 4 ? nComps : 0;
    std::lock_guard lock(_mutex);
    // Must come before the cast below, which would turn -1 into a huge index and give 0.
    if (inputNb < 0) return _outputClosest[wanted];
    return static_cast<std::size_t>(inputNb) < _inputClosest.size() ? _inputClosest[inputNb][wanted] : 0;
}

std::size_t InputDescriptions::checkedIndex(int inputNb) const {
    // The labels stand for the hints and visibility flags too, as refresh() gives all three the
    // same length. A negative number turns huge in the cast and throws as well.
    if (static_cast<std::size_t>(inputNb) >= _labels.size()) throw std::invalid_argument("Index out of range");
    return inputNb;
}

std::string InputDescriptions::label(int inputNb) const {
    std::lock_guard lock(_mutex);
    return _labels[checkedIndex(inputNb)];
}

void InputDescriptions::setLabel(int inputNb, const std::string& label) {
    std::lock_guard lock(_mutex);
    _labels[checkedIndex(inputNb)] = label;
}

std::string InputDescriptions::hint(int inputNb) const {
    std::lock_guard lock(_mutex);
    return _hints[checkedIndex(inputNb)];
}

void InputDescriptions::setHint(int inputNb, const std::string& hint) {
    std::lock_guard lock(_mutex);
    _hints[checkedIndex(inputNb)] = hint;
}

bool InputDescriptions::isVisible(int inputNb) const {
    std::lock_guard lock(_mutex);
    return _visible[checkedIndex(inputNb)];
}

void InputDescriptions::setVisible(int inputNb, bool visible) {
    std::lock_guard lock(_mutex);
    _visible[checkedIndex(inputNb)] = visible;
}

int InputDescriptions::findFirstLabel(const std::string& label) const {
    std::lock_guard lock(_mutex);
    const auto found = std::find(_labels.begin(), _labels.end(), label);
    return found == _labels.end() ? -1 : static_cast<int>(found - _labels.begin());
}

int InputDescriptions::findLastLabel(const std::string& label) const {
    std::lock_guard lock(_mutex);
    // For A, B, A the reverse search stops at once, 3 steps from rend(), which gives index 2.
    // Without a match the distance is 0, which gives -1.
    return static_cast<int>(_labels.rend() - std::find(_labels.rbegin(), _labels.rend(), label)) - 1;
}

std::vector<std::string> InputDescriptions::keys() const {
    std::lock_guard lock(_mutex);
    const std::unordered_set<std::string> labels(_labels.begin(), _labels.end());
    std::unordered_set<std::string> seen;
    std::vector<std::string> keys = _labels;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The first input with a label keeps it as its key. For A, A, A#1 the second becomes A#1,
        // which is the third one's label, and so A#1#1.
        if (seen.insert(keys[i]).second) continue;
        // Labels are free text: another input may be called just what this key would be.
        while (labels.count(keys[i]) != 0) keys[i] += '#' + std::to_string(i);
    }
    return keys;
}

// The reference holds only while the lock is held, since refresh() replaces these lists.
const InputDescriptions::Planes& InputDescriptions::acceptedPlanes(int inputNb) const {
    static const Planes none;
    if (inputNb < 0) return _outputPlanes;
    return static_cast<std::size_t>(inputNb) < _inputPlanes.size() ? _inputPlanes[inputNb] : none;
}

}  // namespace Ombrix
