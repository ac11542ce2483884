/*
 * Walks the node's tracks once per redraw and draws each with immediate-mode OpenGL calls, sizing
 * marks in widget pixels through the pixel scale. drawTrackerOverlay() reads the selection, the
 * knobs and the pointer state, sends each track to drawCross() or drawFull(), and keeps the
 * geometry drawFull() hands back for the magnified track so that the magnifier can use it. A
 * shadow is the same shape drawn first with the projection displaced. AttributeScope restores
 * attributes and the matrix mode but not the projection matrix itself, so each displacement has to
 * be undone by an opposite one before the drawing ends.
 */
#include "engine/tracker/interact/overlay/TrackerOverlayDraw.h"

#include <QCoreApplication>
#include <list>
#include <set>
#include <vector>

#include "engine/app/AppManager.h"
#include "engine/base/gl/OpenGL.h"
#include "engine/effect/OverlaySupport.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/node/Node.h"
#include "engine/tracker/interact/TrackerInteract.h"
#include "engine/tracker/interact/overlay/TrackTrajectory.h"
#include "engine/tracker/interact/overlay/TrackerHandles.h"
#include "engine/tracker/interact/overlay/TrackerMagnifier.h"
#include "engine/tracker/model/TrackMarker.h"
#include "engine/tracker/model/TrackerContext.h"
#include "engine/tracker/node/TrackerNode.h"
#include "engine/tracker/node/TrackerNodeKnobs.h"

namespace Ombrix {

namespace {

// An RGB colour without clamping. The default grey of 0.8 is what a node without an overlay colour
// gets; scaled() by 0.5 dims a disabled track and by 0 gives the black of the shadow pass.
struct Colour {
    double r = 0.8, g = 0.8, b = 0.8;
    Colour scaled(double f) const { return {r * f, g * f, b * f}; }
};

/// Moves the projection by (dx, dy) canonical units: the shadow passes are drawn displaced.
void shiftProjection(double dx, double dy) {
    glMatrixMode(GL_PROJECTION);
    // The translation is multiplied in on the right, so it acts on canonical coordinates before
    // they are projected, and shifts add up: (-dx, -dy) cancels an earlier (dx, dy).
    glTranslated(dx, dy, 0);
    glMatrixMode(GL_MODELVIEW);
}

/// The same for a scope.
class ProjectionShift {
public:
    ProjectionShift(double dx, double dy) : _dx(dx), _dy(dy) { shiftProjection(_dx, _dy); }
    ~ProjectionShift() { shiftProjection(-_dx, -_dy); }
    ProjectionShift(const ProjectionShift&) = delete;
    ProjectionShift& operator=(const ProjectionShift&) = delete;

private:
    const double _dx, _dy;
};

void vertex(const Point& p) {
    glVertex2d(p.x, p.y);
}

void smoothLines() {
    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
}

std::string translated(const char* text) {
    return QCoreApplication::translate("TrackerNode", text).toStdString();
}

/// An unselected track, or any while the tracking page is hidden: a point and a cross at the centre, over a shadow
/// shifted by 1/256 of a pixel.
void drawCross(const TrackMarker& track, double time, const Point& ps, const Colour& colour) {
    smoothLines();
    glLineWidth(1.5f);
    const auto cross = [&] {
        const KnobDoublePtr centre = track.getCenterKnob();
        const Point c = centre ? Point{centre->getValueAtTime(time, 0), centre->getValueAtTime(time, 1)} : Point();
        glPointSize(5);
        glBegin(GL_POINTS);
        vertex(c);
        glEnd();
        glBegin(GL_LINES);
        // Each arm is 6 widget pixels long at any zoom: with a pixel scale of 0.5 that is 3
        // canonical units.
        glVertex2d(c.x - 6 * ps.x, c.y);
        glVertex2d(c.x + 6 * ps.x, c.y);
        glVertex2d(c.x, c.y - 6 * ps.y);
        glVertex2d(c.x, c.y + 6 * ps.y);
        glEnd();
    };
    {
        const ProjectionShift shadow(ps.x / 256, -ps.y / 256);
        glColor4d(0, 0, 0, 1);
        cross();
    }
    glColor4d(colour.r, colour.g, colour.b, 1);
    cross();
    glPointSize(1);
}

/// What lights a handle: the track is hovered or dragged, and the hover or the drag names the handle.
struct Lighting {
    bool hot = false;
    int hover = 0;
    int pointer = 0;

    bool lit(TrackHandle handle) const {
        // The hover and pointer values are shared by all tracks, so without `hot` the same handle
        // would light up on every selected track.
        return hot && (handleOfHoverValue(hover) == handle || handleOfPointerState(pointer) == handle);
    }
};

/// A selected track: trajectory, pattern and search boxes, handles, offset, ticks and label, in a shadow pass one
/// screen pixel right of and below the colour pass.
void drawFull(const TrackMarker& track, double time, const Point& ps, OverlaySupport& viewport, const Colour& overlay,
              const Colour& colour, bool enabled, bool showError, const Lighting& lighting, TrackGeometry* drawn) {
    smoothLines();
    double width = 0., height = 0.;
    viewport.getViewportSize(width, height);
    GLdouble projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    // The x scale of an orthographic projection is 2 divided by the canonical width shown, so this
    // yields canonical units per viewport pixel. A viewport 1000 pixels wide showing 500 units has
    // projection[0] = 0.004, and 2 / (1000 * 0.004) = 0.5. A zero width or scale falls back to the
    // pixel scale instead of dividing by zero.
    const double px = width > 0 && projection[0] != 0 ? 2. / (width * projection[0]) : ps.x;
    const double py = height > 0 && projection[5] != 0 ? 2. / (height * projection[5]) : ps.y;

    const TrackGeometry g = TrackGeometry::ofTrack(track, time);
    *drawn = g;
    const Point tickSize{kTrackTickLength * ps.x, kTrackTickLength * ps.y};
    std::string label = track.getLabel();
    if (!enabled) label += " " + translated("(disabled)");
    const std::map<double, TrajectoryPointInfo> trajectory = buildTrajectory(track, showError);

    // The pass number is also a colour factor: 0 turns the line and point colours black, 1 leaves
    // them as they are. Both passes have to run to their end, because the second shift is what
    // brings the projection back to where it was.
    for (int i = 0; i < 2; ++i) {
        // The shadow pass is shifted one screen pixel right and down; the colour pass shifts back.
        shiftProjection(i == 0 ? px : -px, i == 0 ? -py : py);
        // Smoothing is switched off further down in each pass, so it is switched on again here for
        // the trajectory line.
        smoothLines();
        glColor3f(0.5f * i, 0.5f * i, 0.5f * i);
        glBegin(GL_LINE_STRIP);
        for (const auto& [t, p] : trajectory) {
            // An incomplete point is left out, and the strip then runs straight from the point
            // before it to the one after.
            if (p.complete) glVertex2d(p.x, p.y);
        }
        glEnd();

        glDisable(GL_LINE_SMOOTH);
        glEnable(GL_POINT_SMOOTH);
        glBegin(GL_POINTS);
        for (const auto& [t, p] : trajectory) {
            if (!p.complete) continue;
            if (showError && i == 1) {
                float r, gr, b;
                trajectoryErrorColour(p.error, &r, &gr, &b);
                glColor3f(r, gr, b);
            } else {
                glColor3f(0.5f * i, 0.5f * i, 0.5f * i);
            }
            glVertex2d(p.x, p.y);
        }
        glEnd();
        glDisable(GL_POINT_SMOOTH);

        const Colour c = colour.scaled(i);
        glColor3d(c.r, c.g, c.b);
        glBegin(GL_LINE_LOOP);
        for (const Point& corner : g.pattern) vertex(corner);
        glEnd();
        glBegin(GL_LINE_LOOP);
        glVertex2d(g.left, g.top);
        glVertex2d(g.right, g.top);
        glVertex2d(g.right, g.bottom);
        glVertex2d(g.left, g.bottom);
        glEnd();

        glPointSize(5);
        glBegin(GL_POINTS);
        if (lighting.lit(TrackHandle::Center)) {
            glColor3d(0, i, 0);
        } else {
            glColor3d(c.r, c.g, c.b);
        }
        vertex(g.center);
        // No colour is set in between, so the offset point turns green together with the center.
        if (g.isOffsetShown()) vertex(g.offsetPoint);
        for (const TrackHandle handle : kTrackLitHandleOrder) {
            if (!lighting.lit(handle)) continue;
            glColor3d(0, i, 0);
            vertex(g.position(handle));
        }
        glEnd();

        if (g.isOffsetShown()) {
            const Colour half = colour.scaled(0.5 * i);
            glColor3d(half.r, half.g, half.b);
            glBegin(GL_LINES);
            vertex(g.center);
            vertex(g.offsetPoint);
            glEnd();
        }

        glBegin(GL_LINES);
        for (const TrackHandle edge : kTrackTickOrder) {
            if (lighting.lit(edge)) {
                glColor3d(0, i, 0);
            } else {
                glColor3d(c.r, c.g, c.b);
            }
            vertex(g.position(edge));
            vertex(g.tickEnd(edge, tickSize));
        }
        glEnd();

        glColor3d(c.r, c.g, c.b);
        // The text gets the undimmed overlay colour even for a disabled track, which the suffix in
        // its label marks.
        viewport.renderText(g.center.x, g.center.y, label, overlay.r, overlay.g, overlay.b, 0);
    }
}

/// A square with a cross in it at the pointer, over a shadow shifted by 1/256 of a pixel.
void drawAddTrackCursor(const Point& p, const Point& ps) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    smoothLines();
    glLineWidth(1.5f);
    const double dpi = appPTR ? appPTR->getLogicalDPIXRATIO() : 1.;
    // `s` is the reach of the cross and `S` half the side of the square, in widget pixels. The
    // cast truncates: at a ratio of 1.5, 7.5 becomes 7 and the square reaches 14 to each side.
    const int s = static_cast<int>(5 * dpi);
    const int S = 2 * s;
    const auto shape = [&] {
        glBegin(GL_LINE_LOOP);
        glVertex2d(p.x - S * ps.x, p.y - S * ps.y);
        glVertex2d(p.x - S * ps.x, p.y + S * ps.y);
        glVertex2d(p.x + S * ps.x, p.y + S * ps.y);
        glVertex2d(p.x + S * ps.x, p.y - S * ps.y);
        glEnd();
        glBegin(GL_LINES);
        glVertex2d(p.x - s * ps.x, p.y);
        glVertex2d(p.x + s * ps.x, p.y);
        glVertex2d(p.x, p.y - s * ps.y);
        glVertex2d(p.x, p.y + s * ps.y);
        glEnd();
    };
    {
        const ProjectionShift shadow(ps.x / 256, -ps.y / 256);
        glColor4d(0, 0, 0, 0.8);
        shape();
    }
    glColor4d(0, 1, 0, 0.8);
    shape();
}

/// Restores what the overlay changes: colour, point size, line width, enables, blending, hints and matrix mode.
class AttributeScope {
public:
    AttributeScope() {
        glPushAttrib(GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_TRANSFORM_BIT | GL_ENABLE_BIT |
                     GL_COLOR_BUFFER_BIT | GL_HINT_BIT);
    }
    ~AttributeScope() { glPopAttrib(); }
    // A copy would pop the attribute stack twice for one push.
    AttributeScope(const AttributeScope&) = delete;
    AttributeScope& operator=(const AttributeScope&) = delete;
};

}  // namespace

bool canDrawImmediateMode() {
    // Contexts older than 3.2 know no profile and draw in immediate mode.
    if (epoxy_gl_version() < 32) return true;
    // epoxy_gl_version() returns 10 * major + minor, so 32 means 3.2, the first version in which
    // the profile can be queried. A context that reports neither profile bit passes, since the
    // test looks for the core bit alone.
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    return (profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
}

void drawTrackerOverlay(const TrackerNodeInteract& interact, double time, OverlaySupport& viewport) {
    const std::shared_ptr<TrackerNode> effect = interact.getNode();
    const TrackerContextPtr context = interact.getContext();
    const NodePtr node = effect ? effect->getNode() : nullptr;
    // This has to come before AttributeScope: a core-profile context has no attribute stack to
    // push to.
    if (!context || !node || !canDrawImmediateMode()) return;
    const TrackerInteractState& state = interact.state();

    const Point ps = pixelScaleOf(viewport);
    const AttributeScope attributes;

    Colour overlay;
    double r, g, b;
    if (node->getOverlayColor(&r, &g, &b)) overlay = {r, g, b};

    std::list<TrackMarkerPtr> selectedList;
    context->getSelectedMarkers(&selectedList);
    const std::set<const TrackMarker*> selectedSet = [&] {
        std::set<const TrackMarker*> set;
        for (const TrackMarkerPtr& track : selectedList) set.insert(track.get());
        return set;
    }();
    std::vector<TrackMarkerPtr> tracks;
    context->getAllMarkers(&tracks);
    const KnobPagePtr page = context->getTrackingPageKnob();
    const bool pageHidden = page && page->getIsSecret();
    const TrackerNodeKnobs* knobs = interact.knobs();
    const KnobButtonPtr showErrorKnob = knobs ? knobs->showError.lock() : nullptr;
    const bool showError = showErrorKnob && showErrorKnob->getValue();
    const TrackMarkerPtr magnified = state.magnifiedTrack.lock();

    bool magnifiedDrawn = false;
    TrackGeometry magnifiedGeometry;
    for (const TrackMarkerPtr& track : tracks) {
        const bool enabled = track->isEnabled(time);
        const Colour colour = enabled ? overlay : overlay.scaled(0.5);
        const bool selected = std::find(selectedList.begin(), selectedList.end(), track) != selectedList.end();
        if (!selected || pageHidden) {
            drawCross(*track, time, ps, colour);
            continue;
        }
        Lighting lighting;
        lighting.hot = track == state.hoveredTrack || track == state.draggedTrack;
        lighting.hover = state.hoverHandle;
        lighting.pointer = state.pointerState;
        TrackGeometry drawn;
        drawFull(*track, time, ps, viewport, overlay, colour, enabled, showError, lighting, &drawn);
        if (track == magnified) {
            // Set together with the geometry, which stays default-constructed when the magnified
            // track is gone or drawn as a cross; the window is then skipped.
            magnifiedDrawn = true;
            magnifiedGeometry = drawn;
        }
    }

    if (magnifiedDrawn && state.magWindowVisible) {
        // The interaction exposes the interface, while the drawing call belongs to the concrete
        // class. A null or different magnifier casts to null and draws nothing.
        if (auto* magnifier = dynamic_cast<TrackerMagnifier*>(interact.magnifier())) {
            magnifier->drawSelectedMarkerTexture(ps, state.magWindowTextureTime, magnifiedGeometry);
        }
    }
    // Drawn last so that the cursor lies on top of the tracks and the magnifier.
    if (state.addTrackModeActive) {
        drawAddTrackCursor({state.lastPenPosition.x(), state.lastPenPosition.y()}, ps);
    }
}

}  // namespace Ombrix
