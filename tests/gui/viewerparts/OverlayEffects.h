#pragma once

// Effects for the viewer's overlay tests: one that moves and delays its input, one that moves it by the frame, one
// with a required and an optional input, and one whose overlay records what it is offered.

#include <string>
#include <vector>

#include "engine/effect/EffectTypes.h"
#include "tests/support/TestEffects.h"

namespace Ombrix::Test {

/// Scales its input by `scale` and moves it by (dx, dy) pixels, and shows it `delay` frames late.
class MoveEffect : public GainEffect {
public:
    explicit MoveEffect(const NodePtr& node) : GainEffect(node, "Move") {}
    static inline double dx = 10, dy = 0, delay = 0, scale = 1;
    bool getCanTransform() const override { return true; }
    StatusEnum getTransform(double, const RenderScale&, bool, ViewIdx, EffectInstancePtr* inputToTransform,
                            Transform::Matrix3x3* transform) override {
        *inputToTransform = getInput(0);
        if (!*inputToTransform) return eStatusReplyDefault;
        *transform = Transform::Matrix3x3(scale, 0, dx, 0, scale, dy, 0, 0, 1);
        return eStatusOK;
    }
    NeededFramesMap getFramesNeeded(double time, ViewIdx) override {
        NeededFramesMap frames;
        frames[0][ViewIdx(0)].push_back({time - delay, time - delay});
        return frames;
    }
};

/// Moves its input by as many pixels along x as the frame it is rendered at, and shows the same frame.
class SlideEffect : public GainEffect {
public:
    explicit SlideEffect(const NodePtr& node) : GainEffect(node, "Slide") {}
    bool getCanTransform() const override { return true; }
    StatusEnum getTransform(double time, const RenderScale&, bool, ViewIdx, EffectInstancePtr* inputToTransform,
                            Transform::Matrix3x3* transform) override {
        *inputToTransform = getInput(0);
        if (!*inputToTransform) return eStatusReplyDefault;
        *transform = Transform::Matrix3x3(1, 0, time, 0, 1, 0, 0, 0, 1);
        return eStatusOK;
    }
};

/// Input 0 is required, input 1 optional.
class MixEffect : public GainEffect {
public:
    explicit MixEffect(const NodePtr& node) : GainEffect(node, "Mix", 2) {}
};

/// An overlay that records the events it is offered, as "<event>@<time>", and takes those it is told to.
class HandleEffect : public GainEffect {
public:
    explicit HandleEffect(const NodePtr& node) : GainEffect(node, "Handle") {}
    std::vector<std::string> events;
    bool takes = false;
    bool takesKeys = false;
    QPointF lastPos;

    bool hasOverlay() const override { return true; }
    void drawOverlay(double time, const RenderScale&, ViewIdx) override { record("draw", time); }
    bool onOverlayPenDown(double time, const RenderScale&, ViewIdx, const QPointF&, const QPointF& pos, double, double,
                          PenType) override {
        lastPos = pos;
        return record("down", time) && takes;
    }
    bool onOverlayPenMotion(double time, const RenderScale&, ViewIdx, const QPointF&, const QPointF& pos, double,
                            double) override {
        lastPos = pos;
        return record("move", time) && takes;
    }
    bool onOverlayPenUp(double time, const RenderScale&, ViewIdx, const QPointF&, const QPointF&, double,
                        double) override {
        return record("up", time) && takes;
    }
    bool onOverlayPenDoubleClicked(double time, const RenderScale&, ViewIdx, const QPointF&,
                                   const QPointF& pos) override {
        lastPos = pos;
        return record("double", time) && takes;
    }
    bool onOverlayKeyDown(double time, const RenderScale&, ViewIdx, Key, KeyboardModifiers) override {
        return record("key", time) && takesKeys;
    }
    bool onOverlayKeyUp(double time, const RenderScale&, ViewIdx, Key, KeyboardModifiers) override {
        return record("keyup", time) && takesKeys;
    }
    bool onOverlayKeyRepeat(double time, const RenderScale&, ViewIdx, Key, KeyboardModifiers) override {
        return record("repeat", time) && takesKeys;
    }
    bool onOverlayFocusGained(double time, const RenderScale&, ViewIdx) override { return record("focus", time) && false; }

private:
    bool record(const char* what, double time) {
        events.push_back(std::string(what) + "@" + std::to_string(static_cast<int>(time)));
        return true;
    }
};

}  // namespace Ombrix::Test
