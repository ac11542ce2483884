#pragma once

#include "engine/knobs/types/KnobParametric.h"
#include "engine/ofx/params/ParamAdapter.h"
#include "hostsupport/param/Parametric.h"

namespace Ombrix {

/// Curves of a position. They are not animated, so every time argument is ignored.
class OfxParametricInstance final
    : public ParamAdapter<OFX::Host::ParametricParam::ParametricInstance, KnobParametric> {
public:
    /// Throws std::runtime_error when the default curves cannot be built.
    explicit OfxParametricInstance(const ParamSite& site);

    /// The interact that draws behind the curves.
    void* getCustomOverlayInteractEntryPoint() override;

    void setRange() override { applyRange(); }
    void setDisplayRange() override { applyDisplayRange(); }

    OfxStatus getValue(int curve, OfxTime time, double position, double* value) override;
    OfxStatus getNControlPoints(int curve, double time, int* count) override;
    OfxStatus getNthControlPoint(int curve, double time, int nth, double* key, double* value) override;
    OfxStatus setNthControlPoint(int curve, double time, int nth, double key, double value,
                                 bool addAnimationKey) override;
    OfxStatus addControlPoint(int curve, double time, double key, double value, bool addAnimationKey) override;
    OfxStatus deleteControlPoint(int curve, int nth) override;
    OfxStatus deleteAllControlPoints(int curve) override;
    OfxStatus copyFrom(const OFX::Host::Param::Instance& other, OfxTime offset, const OfxRangeD* range) override;

private:
    void describeCurves(KnobParametric& knob);
    template <typename Operation>
    OfxStatus onCurves(Operation operation) const;

    const KeyframeTypeEnum _newPointInterpolation;
};

}  // namespace Ombrix
