/*
 * Decides whether a host-drawn overlay has the parameters that it needs. A subclass lists its
 * roles with the type and dimension of each, while the owner fills roles with parameters
 * independently of that list. The check builds the list on its first call and then compares it
 * with the parameters held at that moment, so parameters added later count at the next check.
 */
#include "engine/effect/HostOverlayKnobs.h"

#include <algorithm>
#include <utility>

#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"

namespace Ombrix {

namespace {

constexpr bool kOptional = true;

}  // namespace

void HostOverlayKnobs::addKnob(const KnobIPtr& knob, int role) {
    _overlayKnobs.emplace(role, knob);
}

KnobIPtr HostOverlayKnobs::getKnob(int role) const {
    const auto found = _overlayKnobs.find(role);
    return found == _overlayKnobs.end() ? nullptr : found->second;
}

KnobIPtr HostOverlayKnobs::getFirstKnob() const {
    return _overlayKnobs.empty() ? nullptr : _overlayKnobs.begin()->second;
}

void HostOverlayKnobs::describeKnob(int role, const std::string& typeName, int dimension, bool optional) {
    _knobDescriptions.push_back({role, typeName, dimension, optional});
}

bool HostOverlayKnobs::checkHostOverlayValid() {
    // The flag is set before the call, so the descriptions are not added twice. This waits for the
    // first check because a base constructor could not reach the subclass's override.
    if (!std::exchange(_describeCalled, true)) describeOverlayKnobs();
    return std::all_of(_knobDescriptions.begin(), _knobDescriptions.end(), [this](const OverlayKnobDescription& need) {
        const KnobIPtr knob = getKnob(need.role);
        // Optional excuses only an empty role. A filled one must match, so a KnobDouble under an
        // optional KnobBool role makes the overlay invalid.
        return knob ? knob->typeName() == need.typeName && knob->getDimension() == need.dimension : need.optional;
    });
}

void HostOverlayKnobsTransform::describeOverlayKnobs() {
    describeKnob(eTransformKnobTranslate, KnobDouble::typeNameStatic(), 2);
    describeKnob(eTransformKnobScale, KnobDouble::typeNameStatic(), 2);
    describeKnob(eTransformKnobUniform, KnobBool::typeNameStatic(), 1);
    describeKnob(eTransformKnobRotate, KnobDouble::typeNameStatic(), 1);
    describeKnob(eTransformKnobSkewX, KnobDouble::typeNameStatic(), 1);
    describeKnob(eTransformKnobSkewY, KnobDouble::typeNameStatic(), 1);
    // The order of these calls need not follow the enum, since each description carries its role.
    describeKnob(eTransformKnobSkewOrder, KnobChoice::typeNameStatic(), 1);
    describeKnob(eTransformKnobCenter, KnobDouble::typeNameStatic(), 2);
    describeKnob(eTransformKnobInvert, KnobBool::typeNameStatic(), 1, kOptional);
    describeKnob(eTransformKnobInteractive, KnobBool::typeNameStatic(), 1, kOptional);
}

void HostOverlayKnobsCornerPin::describeOverlayKnobs() {
    // Relies on the eight point roles being consecutive, 0 to 7. A role inserted among them would
    // be required as a two-dimensional KnobDouble too.
    for (int role = eCornerPinKnobPointA1; role <= eCornerPinKnobPointB4; ++role) {
        describeKnob(role, KnobDouble::typeNameStatic(), 2);
    }
    // Likewise for the four switches, roles 8 to 11.
    for (int role = eCornerPinKnobEnable1; role <= eCornerPinKnobEnable4; ++role) {
        describeKnob(role, KnobBool::typeNameStatic(), 1);
    }
    describeKnob(eCornerPinKnobOverlayPoints, KnobChoice::typeNameStatic(), 1);
    describeKnob(eCornerPinKnobInvert, KnobBool::typeNameStatic(), 1, kOptional);
    describeKnob(eCornerPinKnobInteractive, KnobBool::typeNameStatic(), 1, kOptional);
}

void HostOverlayKnobsPosition::describeOverlayKnobs() {
    // The only required role: a position parameter alone makes this overlay valid.
    describeKnob(ePositionKnobPosition, KnobDouble::typeNameStatic(), 2);
    describeKnob(ePositionKnobInteractive, KnobBool::typeNameStatic(), 1, kOptional);
}

}  // namespace Ombrix
