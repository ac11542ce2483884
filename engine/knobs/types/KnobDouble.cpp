/*
 * Converts real values between canonical coordinates and fractions of the format, and keeps the
 * step, decimals and policy of each dimension. Both directions of the conversion, and the
 * adjustment of defaults, rest on the one length that normalizationLength() derives from the
 * holder's size, the policy and the rectangle flag. A new step or precision is stored before its
 * signal goes out, so a connected slot reads the new setting.
 */
#include "engine/knobs/types/KnobDouble.h"

#include <stdexcept>

#include "engine/knobs/core/KnobHolder.h"
#include "engine/node/Node.h"

namespace Ombrix {

KnobDouble::KnobDouble(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin)
    : KnobDoubleBase(holder, label, dimension, declaredByPlugin),
      _increments(dimension, 1.),
      _decimals(dimension, 2),
      _normalizationPolicies(dimension, eNormalizationPolicyNone) {}

const std::string& KnobDouble::typeNameStatic() {
    static const std::string name = "Double";
    return name;
}

void KnobDouble::setIncrement(double incr, int index) {
    if (incr <= 0.) return;
    // The cast turns a negative index into a huge number, so one comparison rejects both ends:
    // with two dimensions, -1 fails just as 2 does.
    if (static_cast<size_t>(index) >= _increments.size()) {
        throw std::runtime_error("KnobDouble::setIncrement , dimension out of range");
    }
    _increments[index] = incr;
    Q_EMIT incrementChanged(incr, index);
}

void KnobDouble::setIncrement(const std::vector<double>& incr) {
    _increments = incr;
    for (size_t i = 0; i < incr.size(); ++i) Q_EMIT incrementChanged(incr[i], static_cast<int>(i));
}

void KnobDouble::setDecimals(int decimals, int index) {
    if (static_cast<size_t>(index) >= _decimals.size()) {
        throw std::runtime_error("KnobDouble::setDecimals , dimension out of range");
    }
    _decimals[index] = decimals;
    Q_EMIT decimalsChanged(decimals, index);
}

void KnobDouble::setDecimals(const std::vector<int>& decimals) {
    _decimals = decimals;
    for (size_t i = 0; i < decimals.size(); ++i) Q_EMIT decimalsChanged(decimals[i], static_cast<int>(i));
}

void KnobDouble::setNormalizationPolicy(int dimension, NormalizationPolicyEnum policy) {
    if (isValidDimension(dimension)) _normalizationPolicies[dimension] = policy;
}

NormalizationPolicyEnum KnobDouble::getNormalizationPolicy(int dimension) const {
    return isValidDimension(dimension) ? _normalizationPolicies[dimension] : eNormalizationPolicyNone;
}

double KnobDouble::normalize(int dimension, double /*time*/, double value) const {
    return value / normalizationLength(dimension);
}

double KnobDouble::denormalize(int dimension, double /*time*/, double value) const {
    return value * normalizationLength(dimension);
}

double KnobDouble::normalizationLength(int dimension) const {
    const KnobHolder* holder = getHolder();
    const std::optional<QSizeF> size = holder ? holder->getNormalizationSize() : std::nullopt;
    // QSizeF::isEmpty() is true when either side is zero or less. The length 1 then leaves values
    // unchanged and keeps normalize() from dividing by zero.
    if (!size || size->isEmpty()) return 1.;

    switch (getNormalizationPolicy(dimension)) {
        case eNormalizationPolicyX:
            return size->width();
        case eNormalizationPolicyY:
            return size->height();
        case eNormalizationPolicyNone:
            break;
    }
    // With a 1920 by 1080 format and no policy, dimension 3 of a rectangle gives 3 % 2 = 1 and so
    // 1080. Outside a rectangle, dimension 2 gets 1 and stays unconverted.
    const int axis = _rectangle ? dimension % 2 : dimension;
    return axis == 0 ? size->width() : axis == 1 ? size->height() : 1.;
}

// Converts only when default and value differ in form. With a width of 1920 and no policy, a
// normalized default of 0.5 in dimension 0 becomes 960; under policy X, a canonical default of 960
// becomes 0.5.
double KnobDouble::valueForDefault(int dimension, const double& defaultValue) const {
    const bool valueIsNormalized = getNormalizationPolicy(dimension) != eNormalizationPolicyNone;
    if (valueIsNormalized == _defaultValuesAreNormalized) return defaultValue;
    const double time = getCurrentTime();
    return valueIsNormalized ? normalize(dimension, time, defaultValue) : denormalize(dimension, time, defaultValue);
}

void KnobDouble::setHasHostOverlayHandle(bool handle) {
    const KnobHolder* holder = getHolder();
    const NodePtr node = holder ? holder->getOwnerNode() : nullptr;
    if (!node) return;

    if (handle) {
        node->addPositionInteract(std::static_pointer_cast<KnobDouble>(shared_from_this()), nullptr);
    } else {
        node->removePositionHostOverlay(this);
    }
    _hasHostOverlayHandle = handle;
}

}  // namespace Ombrix
