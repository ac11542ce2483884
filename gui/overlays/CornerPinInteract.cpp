// OpenGL first: Qt's headers bring the system's own declarations otherwise.
#include "engine/base/gl/OpenGL.h"

#include "gui/overlays/CornerPinInteract.h"

#include <QCoreApplication>

#include <QColor>
#include <QString>
#include <cmath>
#include <vector>

#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/knobs/types/KnobDouble.h"
#include "gui/overlays/HostOverlay.h"
#include "gui/widgets/WidgetPreferences.h"

namespace Ombrix {

// State shared by the handlers. draggedPoint is -1 outside a drag; from penDown() until penUp() or
// loseFocus() it is the index of the picked point, and the members ending in Drag are then used in
// place of the parameters. The parameters are held weakly, so a use locks them first and copes
// with one that is gone.
struct CornerPinInteract::Implementation {
    std::array<std::weak_ptr<KnobDouble>, 4> fromKnobs, toKnobs;
    std::array<std::weak_ptr<KnobBool>, 4> enableKnobs;
    std::weak_ptr<KnobBool> extraBoolKnob;
    std::weak_ptr<KnobChoice> overlayPointsKnob;
    std::weak_ptr<KnobBool> interactiveKnob;
    int draggedPoint = -1;
    int hoveredPoint = -1;
    std::array<OfxPointD, 4> toDrag{}, fromDrag{};
    std::array<bool, 4> enableDrag{};
    bool useFromDrag = false;
    // Read at the press, so that a change of the parameter during the drag does not switch between
    // writing at every motion and writing at the release.
    bool interactiveDrag = false;
    /// Whether a motion of the running drag moved its point.
    bool movedByDrag = false;
    OverlayDragHistory history;

    struct Points {
        std::array<OfxPointD, 4> from{}, to{};
        std::array<bool, 4> enable{};
        bool useFrom = false;
        OfxPointD shown(int i) const { return useFrom ? from[i] : to[i]; }
        OfxPointD counterpart(int i) const { return useFrom ? to[i] : from[i]; }
    };

    // Reads the two dimensions, x then y; a parameter that is gone gives the origin.
    static OfxPointD pointAt(const std::weak_ptr<KnobDouble>& weak, double time) {
        const KnobDoublePtr k = weak.lock();
        if (!k) return {0, 0};
        return {k->getValueAtTime(time, 0, ViewSpec::current(), true, false),
                k->getValueAtTime(time, 1, ViewSpec::current(), true, false)};
    }

    // During a drag the points come from the copies, whatever `time` is: with interactiveDrag off
    // the parameters still hold the old position until the release, and reading them would make
    // the point jump back at each motion.
    Points gather(double time) const {
        Points p;
        if (draggedPoint != -1) {
            p.from = fromDrag;
            p.to = toDrag;
            p.enable = enableDrag;
            p.useFrom = useFromDrag;
            return p;
        }
        for (int i = 0; i < 4; ++i) {
            p.from[i] = pointAt(fromKnobs[i], time);
            p.to[i] = pointAt(toKnobs[i], time);
            const KnobBoolPtr enable = enableKnobs[i].lock();
            // An enable parameter that is missing counts as off, which keeps its point out of
            // drawing and picking.
            p.enable[i] = enable && enable->getValueAtTime(time, 0, ViewSpec::current(), true, false);
        }
        const KnobChoicePtr choice = overlayPointsKnob.lock();
        p.useFrom = choice && choice->getValueAtTime(time, 0, ViewSpec::current()) == 1;
        return p;
    }

    // The first "from" parameter answers for the whole pin; once it is gone or not to be drawn,
    // the pin draws nothing and takes no press or motion.
    bool live() const {
        const KnobDoublePtr first = fromKnobs[0].lock();
        return first && first->shouldDrawOverlayInteract();
    }

    // Tests a box around the point that keeps its size on screen: with a DPI ratio of 1 and a
    // pixelScale of 0.5, the pen may be 12 * 0.5 = 6 canonical units away on either axis.
    static bool near(const QPointF& pen, const OfxPointD& p, const OfxPointD& pixelScale) {
        const double tolerance = 12 * overlayDpiRatio();
        return std::abs(pen.x() - p.x) <= tolerance * pixelScale.x && std::abs(pen.y() - p.y) <= tolerance * pixelScale.y;
    }

    void writeDragged() {
        const int i = draggedPoint;
        const KnobDoublePtr knob = (useFromDrag ? fromKnobs[i] : toKnobs[i]).lock();
        const OfxPointD& p = useFromDrag ? fromDrag[i] : toDrag[i];
        // Written as the host's own edit, which the parameter's widget keeps in no history: the drag keeps its own
        // step. An edit that a widget kept would merge with the one before it on the same point, the previous drag.
        // Noted first: a callback of the write may end the drag.
        history.markWritten(knob);
        if (knob) knob->setValues(p.x, p.y, ViewSpec::all(), eValueChangedReasonOmbrixGuiEdited);
    }

    /// The eight points: a press during a drag may pick another one.
    std::vector<KnobIPtr> pointKnobs() const {
        // A parameter that is gone leaves a null entry, so the list keeps its eight entries.
        std::vector<KnobIPtr> knobs;
        for (const auto* set : {&fromKnobs, &toKnobs}) {
            for (const auto& weak : *set) knobs.push_back(weak.lock());
        }
        return knobs;
    }
};

CornerPinInteract::CornerPinInteract(HostOverlay* overlay, const Knobs& knobs)
    : DefaultInteractI(overlay), _imp(std::make_unique<Implementation>()) {
    for (int i = 0; i < 4; ++i) {
        _imp->fromKnobs[i] = knobs.from[i];
        _imp->toKnobs[i] = knobs.to[i];
        _imp->enableKnobs[i] = knobs.enable[i];
    }
    _imp->extraBoolKnob = knobs.extraBool;
    _imp->overlayPointsKnob = knobs.overlayPoints;
    _imp->interactiveKnob = knobs.interactive;
}

CornerPinInteract::~CornerPinInteract() = default;

bool CornerPinInteract::usesKnob(const KnobI* knob) const {
    auto is = [knob](const auto& weak) {
        const auto locked = weak.lock();
        // A parameter that is null or gone matches nothing, not even a null `knob`.
        return locked && static_cast<const KnobI*>(locked.get()) == knob;
    };
    const Implementation& d = *_imp;
    for (int i = 0; i < 4; ++i) {
        if (is(d.fromKnobs[i]) || is(d.toKnobs[i]) || is(d.enableKnobs[i])) return true;
    }
    return is(d.extraBoolKnob) || is(d.overlayPointsKnob) || is(d.interactiveKnob);
}

void CornerPinInteract::draw(double time, const RenderScale&, ViewIdx, const OfxPointD& pixelScale, const QPointF&,
                             const OverlayColor& color, const OfxPointD& shadow, const QFont& font,
                             const QFontMetrics&) {
    Implementation& d = *_imp;
    if (!d.live()) return;
    const Implementation::Points pts = d.gather(time);

    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_BLEND);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glLineWidth(1.5f);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPointSize(static_cast<GLfloat>(5 * overlayDpiRatio()));

    for (int pass = 0; pass < 2; ++pass) {
        shiftForShadowPass(pass, shadow);
        // Pass 0 multiplies the colours by 0, so the shadow comes out black; pass 1 uses the
        // colours as given.
        const double l = pass;

        glColor3d(0.5 * l * color.r, 0.5 * l * color.g, 0.5 * l * color.b);
        glBegin(GL_LINES);
        for (int i = 0; i < 4; ++i) {
            if (!pts.enable[i]) continue;
            glVertex2d(pts.shown(i).x, pts.shown(i).y);
            glVertex2d(pts.counterpart(i).x, pts.counterpart(i).y);
        }
        glEnd();

        glColor3d(l * color.r, l * color.g, l * color.b);
        // Disabled corners are left out and their neighbours joined: with corner 2 off the loop is
        // the triangle 0, 1, 3.
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < 4; ++i) {
            if (pts.enable[i]) glVertex2d(pts.shown(i).x, pts.shown(i).y);
        }
        glEnd();

        glBegin(GL_POINTS);
        for (int i = 0; i < 4; ++i) {
            if (!pts.enable[i]) continue;
            // The colour is set per vertex, so a hovered or dragged point turns green within the
            // same batch.
            if (i == d.hoveredPoint || i == d.draggedPoint) {
                glColor3d(0, l, 0);
            } else {
                glColor3d(l * color.r, l * color.g, l * color.b);
            }
            glVertex2d(pts.shown(i).x, pts.shown(i).y);
        }
        glEnd();

        const QColor text = QColor::fromRgbF(l * color.r, l * color.g, l * color.b, 1.);
        for (int i = 0; i < 4; ++i) {
            if (!pts.enable[i]) continue;
            const KnobDoublePtr knob = (pts.useFrom ? d.fromKnobs[i] : d.toKnobs[i]).lock();
            if (!knob) continue;
            renderText(static_cast<float>(pts.shown(i).x), static_cast<float>(pts.shown(i).y),
                       static_cast<float>(pixelScale.x), static_cast<float>(pixelScale.y),
                       QString::fromStdString(knob->getName()), text, font, 0);
        }
    }
}

bool CornerPinInteract::penDown(double time, const RenderScale&, ViewIdx, const OfxPointD& pixelScale,
                                const QPointF&, const QPointF& penPos, const QPoint&, double) {
    Implementation& d = *_imp;
    if (!d.live()) return false;
    const Implementation::Points pts = d.gather(time);
    const int draggedBefore = d.draggedPoint;
    bool hit = false;
    // The loop runs on after a hit, so where points overlap the one with the highest index is
    // picked.
    for (int i = 0; i < 4; ++i) {
        if (pts.enable[i] && Implementation::near(penPos, pts.shown(i), pixelScale)) {
            d.draggedPoint = i;
            hit = true;
        }
    }
    // The drag starts from what gather() returned. For a press during a drag these are the copies
    // themselves, so the motion made so far is kept; after a miss outside a drag they go unread,
    // as draggedPoint is still -1.
    d.toDrag = pts.to;
    d.fromDrag = pts.from;
    d.enableDrag = pts.enable;
    d.useFromDrag = pts.useFrom;
    const KnobBoolPtr interactive = d.interactiveKnob.lock();
    d.interactiveDrag = interactive ? interactive->getValueAtTime(time, 0, ViewSpec::current(), true, false)
                                    : !renderOnEditingFinishedOnly();
    // A further press on the point already held continues the drag, so its earlier motion still
    // counts at the release; picking a different point clears the flag.
    if (hit && d.draggedPoint != draggedBefore) d.movedByDrag = false;
    // An open history stays open: it already covers all eight points, so a second press needs no
    // new step.
    if (hit && !d.history.isOpen()) d.history.begin(d.pointKnobs());
    return hit;
}

bool CornerPinInteract::penMotion(double time, const RenderScale&, ViewIdx, const OfxPointD& pixelScale,
                                  const QPointF& lastPenPos, const QPointF& penPos, const QPoint&, double) {
    Implementation& d = *_imp;
    if (!d.live()) return false;
    const Implementation::Points pts = d.gather(time);
    const int hoveredBefore = d.hoveredPoint;
    d.hoveredPoint = -1;
    const QPointF delta = penPos - lastPenPos;
    bool moved = false, hovered = false;
    for (int i = 0; i < 4; ++i) {
        if (!pts.enable[i]) continue;
        if (i == d.draggedPoint) {
            // gather() returned the drag copy, so motions add up: a point at x=10 moved by 2 and
            // then by 3 ends at 15. Using the delta rather than penPos keeps the distance that pen
            // and point had at the press.
            const OfxPointD p = pts.shown(i);
            const OfxPointD q{p.x + delta.x(), p.y + delta.y()};
            (pts.useFrom ? d.fromDrag : d.toDrag)[i] = q;
            moved = true;
        } else if (Implementation::near(penPos, pts.shown(i), pixelScale)) {
            // The dragged point is not tested for hovering; draw() highlights it through
            // draggedPoint.
            d.hoveredPoint = i;
            hovered = true;
        }
    }
    d.movedByDrag = d.movedByDrag || moved;
    if (moved && d.interactiveDrag) d.writeDragged();
    // The point that the pen reaches or leaves is drawn again in its new colour.
    if (d.hoveredPoint != hoveredBefore) requestRedraw();
    return moved || hovered;
}

bool CornerPinInteract::penUp(double, const RenderScale&, ViewIdx, const OfxPointD&, const QPointF&,
                              const QPointF&, const QPoint&, double) {
    Implementation& d = *_imp;
    if (d.draggedPoint == -1) return false;
    // A release always ends the drag; while the pin is hidden it writes nothing and, like every handler of a
    // hidden pin, answers that it took nothing.
    const bool shown = d.live();
    // A point that did not move is not written: on an animated parameter that would still set a key.
    if (shown && !d.interactiveDrag && d.movedByDrag) d.writeDragged();
    // Reset after the write, which uses the index to find its parameter, and before commit(), so
    // that gather() reads the parameters again.
    d.draggedPoint = -1;
    d.history.commit(*overlay(), QCoreApplication::translate("CornerPinInteract", "Move corner"));
    return shown;
}

// Ends a drag that gets no release. Nothing is written here: with interactiveDrag off the moved
// point goes back to its parameter's value, since gather() no longer uses the copies. The history
// is committed as in penUp().
bool CornerPinInteract::loseFocus(double, const RenderScale&, ViewIdx) {
    Implementation& d = *_imp;
    d.draggedPoint = d.hoveredPoint = -1;
    d.interactiveDrag = false;
    d.history.commit(*overlay(), QCoreApplication::translate("CornerPinInteract", "Move corner"));
    return false;
}

}  // namespace Ombrix
