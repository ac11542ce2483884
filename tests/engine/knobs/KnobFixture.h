/*
 * Gives the parameter tests a common fixture with a fresh holder for each test, short names for
 * views and reasons, and helpers for making curves, for running work on another thread and for
 * matching the text of an error.
 */
#pragma once

#include <gmock/gmock.h>

#include <future>

#include "engine/animation/Curve.h"
#include "engine/knobs/types/KnobTypes.h"
#include "tests/support/RecordingHolder.h"

namespace Ombrix::Test {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr ViewSpec kAll = ViewSpec::all();
constexpr ValueChangedReasonEnum kUser = eValueChangedReasonUserEdited;
constexpr ValueChangedReasonEnum kPlugin = eValueChangedReasonPluginEdited;
constexpr ValueChangedReasonEnum kInternal = eValueChangedReasonOmbrixInternalEdited;

class KnobFixture : public testing::Test {
protected:
    RecordingHolder holder;
};

/// Gives the dimension a straight curve from (0, from) to (10, to).
inline void addRamp(KnobI& knob, double from, double to, int dimension = 0) {
    // Both keys are linear, so a ramp from 2 to 4 gives 3 at time 5.
    knob.setKeyFrame(KeyFrame(0., from, 0., 0., eKeyframeTypeLinear), kAll, dimension, kUser);
    knob.setKeyFrame(KeyFrame(10., to, 0., 0., eKeyframeTypeLinear), kAll, dimension, kUser);
}

template <typename Work>
auto onRenderThread(Work work) {
    // get() waits for the work and rethrows what it threw, so the work may capture the caller's
    // locals by reference.
    return std::async(std::launch::async, work).get();
}

/// Matches a callable that throws E with exactly this text.
template <typename E>
auto throwsText(const std::string& text) {
    return testing::ThrowsMessage<E>(testing::StrEq(text));
}

}  // namespace Ombrix::Test
