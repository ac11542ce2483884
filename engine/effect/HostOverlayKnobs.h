#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/EngineFwd.h"

namespace Ombrix {

/// The parameters that drive one host-drawn overlay, each under a numbered role. Keeps them alive. Main thread only.
class HostOverlayKnobs {
public:
    virtual ~HostOverlayKnobs() = default;

    /// The first parameter given for a role stays.
    void addKnob(const KnobIPtr& knob, int role);
    /// Null for a role without parameter.
    KnobIPtr getKnob(int role) const;
    /// The parameter of the lowest role, or null.
    KnobIPtr getFirstKnob() const;

    /// Whether every required role is filled, and every filled role has the type and dimension that it needs.
    bool checkHostOverlayValid();

protected:
    /// Calls describeKnob() for each role. Runs once.
    virtual void describeOverlayKnobs() = 0;
    void describeKnob(int role, const std::string& typeName, int dimension, bool optional = false);

private:
    struct OverlayKnobDescription {
        int role;
        std::string typeName;
        int dimension;
        bool optional;
    };

    std::map<int, KnobIPtr> _overlayKnobs;
    std::vector<OverlayKnobDescription> _knobDescriptions;
    bool _describeCalled = false;
};

class HostOverlayKnobsTransform : public HostOverlayKnobs {
public:
    enum Role {
        eTransformKnobTranslate,
        eTransformKnobScale,
        eTransformKnobUniform,
        eTransformKnobRotate,
        eTransformKnobSkewX,
        eTransformKnobSkewY,
        eTransformKnobCenter,
        eTransformKnobSkewOrder,
        eTransformKnobInvert,
        eTransformKnobInteractive,
    };

private:
    void describeOverlayKnobs() override;
};

class HostOverlayKnobsCornerPin : public HostOverlayKnobs {
public:
    enum Role {
        eCornerPinKnobPointA1,
        eCornerPinKnobPointA2,
        eCornerPinKnobPointA3,
        eCornerPinKnobPointA4,
        eCornerPinKnobPointB1,
        eCornerPinKnobPointB2,
        eCornerPinKnobPointB3,
        eCornerPinKnobPointB4,
        eCornerPinKnobEnable1,
        eCornerPinKnobEnable2,
        eCornerPinKnobEnable3,
        eCornerPinKnobEnable4,
        eCornerPinKnobOverlayPoints,
        eCornerPinKnobInvert,
        eCornerPinKnobInteractive,
    };

private:
    void describeOverlayKnobs() override;
};

class HostOverlayKnobsPosition : public HostOverlayKnobs {
public:
    enum Role {
        ePositionKnobPosition,
        ePositionKnobInteractive,
    };

private:
    void describeOverlayKnobs() override;
};

}  // namespace Ombrix
