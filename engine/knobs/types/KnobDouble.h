#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// The side of the project's format of which a stored value is a fraction.
enum NormalizationPolicyEnum {
    eNormalizationPolicyNone,
    eNormalizationPolicyX,
    eNormalizationPolicyY,
};

/// Real numbers. The settings are made on the main thread, before the parameter is in use.
class KnobDouble : public QObject, public KnobDoubleBase {
    Q_OBJECT

public:
    KnobDouble(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }
    bool canAnimate() const override { return true; }
    bool supportsInViewerContext() const override { return true; }

    /// The step of the spin box and slider. A step of 0 or less is ignored; a bad index throws std::runtime_error.
    void setIncrement(double incr, int index = 0);
    void setIncrement(const std::vector<double>& incr);
    const std::vector<double>& getIncrements() const { return _increments; }

    /// A bad index throws std::runtime_error.
    void setDecimals(int decimals, int index = 0);
    void setDecimals(const std::vector<int>& decimals);
    const std::vector<int>& getDecimals() const { return _decimals; }

    void disableSlider() { _sliderDisabled = true; }
    bool isSliderDisabled() const { return _sliderDisabled; }

    /// The four dimensions describe a rectangle.
    void setAsRectangle() { _rectangle = true; }
    bool isRectangle() const { return _rectangle; }

    /// The value is a position or a size in canonical coordinates.
    void setSpatial(bool spatial) { _spatial = spatial; }
    bool getIsSpatial() const { return _spatial; }

    /// The widget may show equal dimensions as one field.
    void setCanAutoFoldDimensions(bool canFold) { _canAutoFoldDimensions = canFold; }
    bool canAutoFoldDimensions() const { return _canAutoFoldDimensions; }

    void setNormalizationPolicy(int dimension, NormalizationPolicyEnum policy);
    NormalizationPolicyEnum getNormalizationPolicy(int dimension) const;

    /// The defaults are fractions of the project's format, whatever the values are.
    void setDefaultValuesAreNormalized(bool normalized) { _defaultValuesAreNormalized = normalized; }
    bool getDefaultValuesAreNormalized() const { return _defaultValuesAreNormalized; }

    /// Between canonical coordinates and fractions of the project's format. Without a policy, dimension 0 follows the
    /// width and dimension 1 the height, and so does a rectangle's size. Only an effect's parameters are converted.
    double normalize(int dimension, double time, double value) const;
    double denormalize(int dimension, double time, double value) const;

    /// Adds or removes a position handle in the viewer. Does nothing unless the parameter belongs to a node.
    void setHasHostOverlayHandle(bool handle);
    bool getHasHostOverlayHandle() const override { return _hasHostOverlayHandle; }

Q_SIGNALS:
    void incrementChanged(double incr, int index = 0);
    void decimalsChanged(int decimals, int index = 0);

private:
    double valueForDefault(int dimension, const double& defaultValue) const override;
    double normalizationLength(int dimension) const;

    std::vector<double> _increments;
    std::vector<int> _decimals;
    std::vector<NormalizationPolicyEnum> _normalizationPolicies;
    bool _sliderDisabled = false;
    bool _rectangle = false;
    bool _spatial = false;
    bool _canAutoFoldDimensions = false;
    bool _defaultValuesAreNormalized = false;
    bool _hasHostOverlayHandle = false;
};

}  // namespace Ombrix
