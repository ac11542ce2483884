/*
 * Keeps a slider step for each dimension of a whole-number parameter, starting at 1, and signals a
 * changed step after storing it.
 */
#include "engine/knobs/types/KnobInt.h"

#include <stdexcept>

namespace Ombrix {

KnobInt::KnobInt(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin)
    : KnobIntBase(holder, label, dimension, declaredByPlugin), _increments(dimension, 1) {}

const std::string& KnobInt::typeNameStatic() {
    static const std::string name = "Int";
    return name;
}

void KnobInt::setIncrement(int incr, int index) {
    if (incr <= 0) return;
    // As a size_t, a negative index is larger than any vector's size, so this one test catches it
    // too.
    if (static_cast<size_t>(index) >= _increments.size()) {
        throw std::runtime_error("KnobInt::setIncrement , dimension out of range");
    }
    _increments[index] = incr;
    Q_EMIT incrementChanged(incr, index);
}

void KnobInt::setIncrement(const std::vector<int>& incr) {
    _increments = incr;
    for (size_t i = 0; i < incr.size(); ++i) {
        if (incr[i] > 0) Q_EMIT incrementChanged(incr[i], static_cast<int>(i));
    }
}

}  // namespace Ombrix
