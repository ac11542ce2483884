#pragma once

// The overrides of a viewer overlay's actions, declared once for every class that handles them: the effect's own
// virtuals, and the interactions that effects pass them on to.

/// Drawing, pen, keys and focus; everything but the double click.
#define OMBRIX_OVERLAY_ACTION_OVERRIDES                                                                              \
    void drawOverlay(double time, const RenderScale& scale, ViewIdx view) override;                                  \
    bool onOverlayPenDown(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,           \
                          const QPointF& pos, double pressure, double timestamp, PenType pen) override;             \
    bool onOverlayPenMotion(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,         \
                            const QPointF& pos, double pressure, double timestamp) override;                        \
    bool onOverlayPenUp(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,             \
                        const QPointF& pos, double pressure, double timestamp) override;                            \
    bool onOverlayKeyDown(double time, const RenderScale& scale, ViewIdx view, Key key, KeyboardModifiers modifiers) \
        override;                                                                                                    \
    bool onOverlayKeyUp(double time, const RenderScale& scale, ViewIdx view, Key key, KeyboardModifiers modifiers)   \
        override;                                                                                                    \
    bool onOverlayKeyRepeat(double time, const RenderScale& scale, ViewIdx view, Key key,                            \
                            KeyboardModifiers modifiers) override;                                                  \
    bool onOverlayFocusGained(double time, const RenderScale& scale, ViewIdx view) override;                         \
    bool onOverlayFocusLost(double time, const RenderScale& scale, ViewIdx view) override

/// The same with the double click.
#define OMBRIX_OVERLAY_ACTION_OVERRIDES_WITH_DOUBLE_CLICK                                                           \
    OMBRIX_OVERLAY_ACTION_OVERRIDES;                                                                                 \
    bool onOverlayPenDoubleClicked(double time, const RenderScale& scale, ViewIdx view, const QPointF& viewportPos,  \
                                   const QPointF& pos) override
