#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// Whole numbers. The widget settings are for the main thread.
class KnobInt : public QObject, public KnobIntBase {
    Q_OBJECT

public:
    KnobInt(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }
    bool canAnimate() const override { return true; }
    bool supportsInViewerContext() const override { return true; }

    /// The step of the spin box and slider. A step below 1 is ignored; a bad index throws std::runtime_error.
    void setIncrement(int incr, int index = 0);
    void setIncrement(const std::vector<int>& incr);
    const std::vector<int>& getIncrements() const { return _increments; }

    void disableSlider() { _sliderDisabled = true; }
    bool isSliderDisabled() const { return _sliderDisabled; }

    /// The four dimensions describe a rectangle.
    void setAsRectangle() { _rectangle = true; }
    bool isRectangle() const { return _rectangle; }

Q_SIGNALS:
    void incrementChanged(double incr, int index = 0);

private:
    std::vector<int> _increments;
    bool _sliderDisabled = false;
    bool _rectangle = false;
};

}  // namespace Ombrix
