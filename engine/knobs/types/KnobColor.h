#pragma once

#include <QObject>
#include <string>

#include "engine/knobs/value/Knob.h"

namespace Ombrix {

/// A colour, with dimensions named r, g, b and a.
class KnobColor : public QObject, public KnobDoubleBase {
    Q_OBJECT

public:
    KnobColor(KnobHolder* holder, const std::string& label, int dimension, bool declaredByPlugin);

    static const std::string& typeNameStatic();
    const std::string& typeName() const override { return typeNameStatic(); }
    bool canAnimate() const override { return true; }
    bool supportsInViewerContext() const override { return true; }
    void populate() override;

    /// The widget takes its reduced form.
    void setSimplified(bool simplified) { _simplified = simplified; }
    bool isSimplified() const { return _simplified; }

    /// False while the widget folds the dimensions into one value.
    bool areAllDimensionsEnabled() const { return _allDimensionsEnabled; }

public Q_SLOTS:
    void onDimensionSwitchToggled(bool allDimensionsEnabled) { _allDimensionsEnabled = allDimensionsEnabled; }

Q_SIGNALS:
    void pickingEnabled(bool enabled);
    void mustActivateAllDimensions();

private:
    bool _allDimensionsEnabled = true;
    bool _simplified = false;
};

}  // namespace Ombrix
