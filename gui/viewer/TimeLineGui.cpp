#include "engine/base/gl/OpenGL.h"

#include "gui/viewer/TimeLineGui.h"

#include <QCursor>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/cache/CacheSignalEmitter.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/node/Node.h"
#include "engine/output/RenderEngine.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/curves/CurveEditor.h"
#include "gui/curves/CurveWidget.h"
#include "gui/dopesheet/DopeSheetEditor.h"
#include "gui/viewer/OnScreenUpdates.h"
#include "gui/viewer/TextRenderer.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/ScaleTicks.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

using ColorGetter = void (Settings::*)(double*, double*, double*) const;

Rgb settingColor(ColorGetter getter) {
    Rgb c;
    if (appPTR && appPTR->getCurrentSettings()) (appPTR->getCurrentSettings().get()->*getter)(&c.r, &c.g, &c.b);
    return c;
}

void glColor(const Rgb& c, double alpha) { glColor4d(c.r, c.g, c.b, alpha); }

QColor labelColor(const Rgb& c, int alpha255) {
    QColor q;
    q.setRgbF(std::clamp(c.r, 0., 1.), std::clamp(c.g, 0., 1.), std::clamp(c.b, 0., 1.));
    q.setAlpha(std::clamp(alpha255, 0, 255));
    return q;
}

double roundFrame(double v) { return std::floor(v + 0.5); }

/// A graduation of the time line at a frame, with its opacity, and its label (empty when it has none).
struct TickMark {
    double value;
    double alpha;
    QString label;
    double labelAlpha;
};

/// The frame nearest to time-line position `v`, limited to the frames there are (not-a-number gives 0).
SequenceTime frameAt(double v) {
    if (std::isnan(v)) return 0;
    return static_cast<SequenceTime>(std::clamp(roundFrame(v), double(INT_MIN), double(INT_MAX)));
}

/// A widget column for drawing and picking: a far-off frame lands well outside the widget instead of wrapping.
int columnOf(double x) {
    constexpr double kFar = 1 << 28;
    if (std::isnan(x)) return 0;
    return static_cast<int>(std::clamp(x, -kFar, kFar));
}

/// The width of `text` as the text renderer lays it out: the advances of its characters one by one, which may add
/// up to more than the advance of the whole string.
int drawnWidth(const QFontMetrics& fm, const QString& text) {
    int width = 0;
    for (int i = 0; i < text.size(); ++i) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        width += fm.horizontalAdvance(text.mid(i, pair ? 2 : 1));
        if (pair) ++i;
    }
    return width;
}

}  // namespace

QString timelineTimecode(double value, double fps) {
    QString text;
    if (!(value >= 0)) {
        text = QStringLiteral("-");
        value = -value;
    }
    const long long n = std::isfinite(value) ? static_cast<long long>(value) : 0;
    // A rate past every frame number (up to infinity) holds them all in its first second; one that is no number,
    // or not positive, counts frames modulo 1.
    constexpr double kLargestRate = 1e18;
    const long long rate = fps >= 1 ? static_cast<long long>(std::ceil(std::min(fps, kLargestRate))) : 1;
    const long long s = n / rate;
    const long long fr = n % rate;
    const long long hours = s / 3600, minutes = (s / 60) % 60, seconds = s % 60;
    text += QStringLiteral("%1:%2:%3:%4")
                .arg(hours, 2, 10, QLatin1Char('0'))
                .arg(minutes, 2, 10, QLatin1Char('0'))
                .arg(seconds, 2, 10, QLatin1Char('0'))
                .arg(fr, 2, 10, QLatin1Char('0'));
    return text;
}

double timelineLabelColumn(double column, double half, double width) {
    return width >= 2 * half ? std::clamp(column, half, width - half) : column;
}

double timelineHoverLabelColumn(double pointer, double hoverHalf, double current, double currentHalf, double gap,
                                double width) {
    // Near an end of the line the label stands inside it, whole.
    pointer = timelineLabelColumn(pointer, hoverHalf, width);
    const double apart = hoverHalf + currentHalf + gap;
    if (std::abs(pointer - current) >= apart) return pointer;
    const double right = current + apart, left = current - apart;
    const bool rightFits = right + hoverHalf <= width, leftFits = left - hoverHalf >= 0;
    const bool towardsRight = pointer >= current;
    if (towardsRight ? rightFits : leftFits) return towardsRight ? right : left;
    if (towardsRight ? leftFits : rightFits) return towardsRight ? left : right;
    return std::numeric_limits<double>::quiet_NaN();
}

double timelineWheelZoom(double zoom, int delta) {
    double z = zoom * std::pow(1.00152, delta);
    if (!(z > 0.01)) z = 0.01;
    return std::min(z, 100.);
}

class TimeLineGuiPrivate {
public:
    TimeLineGui* widget;
    /// The pane's viewer node: it can go before the pane, which is then hidden and kept until the window removes it.
    std::weak_ptr<EffectInstance> viewerNode;
    QWidget* viewerTab;
    TimeLinePtr timeline;
    Gui* gui;
    bool showHoverCursor = false;
    QPoint lastMousePos;
    TimeLineGui::TimelineInteractionEnum interaction = TimeLineGui::eTimelineInteractionNone;
    int pressX = 0;
    int lastMoveX = 0;
    double zoomBottom = 0;
    double zoomLeft = 0;
    double zoomFactor = 1.;
    TextRenderer textRenderer;
    QFont font;
    bool firstPaint = true;
    std::map<SequenceTime, int> cachedFrames;  // time -> storage
    // The standard lock, which the thread sanitizer follows: a playback thread reads the bounds.
    mutable std::mutex boundsMutex;
    SequenceTime firstBound = 0, lastBound = 0;
    mutable std::mutex rangeEditedMutex;
    bool rangeEdited = false;
    bool seekingFromWidget = false;
    bool showFrames = true;
    bool showsOwnRange = false;
    QTimer redrawTimer;
    bool frameHeld = false;
    // The frame of the last change of the time line that this thread has heard of and shown: the pane's frame box
    // shows the same. Playback moves the time line from its own thread, ahead of both, and while a frame is held
    // the cursor stays on the one before, with the box and the image.
    SequenceTime shownFrame = 0;
    SequenceTime heldFrame = 0;
    QMetaObject::Connection keyframesConnection;
    int paints = 0;
    int readBacks = 0;

    TimeLineGuiPrivate(TimeLineGui* w, ViewerInstance* viewer, QWidget* tab, Gui* g)
        : widget(w), viewerNode(viewer ? viewer->weak_from_this() : std::weak_ptr<EffectInstance>()), viewerTab(tab),
          gui(g) {}

    std::shared_ptr<ViewerInstance> viewer() const {
        return std::static_pointer_cast<ViewerInstance>(viewerNode.lock());
    }

    AppInstancePtr app() const {
        if (const auto node = viewer()) {
            if (AppInstancePtr a = node->getApp()) return a;
        }
        return gui ? std::static_pointer_cast<AppInstance>(gui->getApp()) : nullptr;
    }

    void frameRange(double* first, double* last) const {
        if (showsOwnRange) {
            const std::lock_guard lock(boundsMutex);
            *first = firstBound;
            *last = lastBound;
            return;
        }
        *first = 1;
        *last = 1;
        if (AppInstancePtr a = app(); a && a->getProject()) a->getFrameRange(first, last);
    }

    void reportViewer() const {
        // A time line of its own, as a file dialog's preview has, leads none of the project's viewers.
        if (showsOwnRange) return;
        const auto node = viewer();
        if (!node) return;
        if (AppInstancePtr a = app()) a->setLastViewerUsingTimeline(node->getNode());
    }

    int w() const { return widget->width(); }
    int h() const { return widget->height(); }
    double rightEdge() const { return zoomLeft + (w() - 1) / zoomFactor; }

    /// With triple sync, the curve editor, the dope sheet and the other viewer panes show this range too; not the
    /// range of a time line of its own, whose frames are none of the project's.
    void tripleSync() const {
        if (showsOwnRange || !gui || !gui->isTripleSyncEnabled()) return;
        const double r = rightEdge();
        const CurveEditor* curves = curveEditorOf(gui);
        if (CurveWidget* curveWidget = curves ? curves->getCurveWidget() : nullptr) curveWidget->centerOn(zoomLeft - 5, r - 5);
        if (DopeSheetEditor* dopeSheet = gui->getDopeSheetEditor()) dopeSheet->centerOn(zoomLeft - 5, r - 5);
        for (ViewerTab* pane : gui->getViewersList()) {
            if (pane != viewerTab) pane->centerOn(frameAt(std::trunc(zoomLeft)), frameAt(std::trunc(r)));
        }
    }

    QString label(double value, bool tick) const {
        if (showFrames) return tick ? timeLabel(value) : QString::number(static_cast<long long>(value));
        const AppInstancePtr a = app();
        return timelineTimecode(value, a ? a->getProjectFrameRate() : 24.);
    }

    /// The graduations in view, finest at least 30 pixels apart, and their labels. A label is shown where the
    /// graduations of its size leave room for the widest label in view, since its neighbours may be that wide
    /// (99000 stands beside 100000), and fades in as that room grows by one more label.
    std::vector<TickMark> tickMarks() const {
        std::vector<TickMark> marks;
        const double width = w(), left = zoomLeft, right = rightEdge(), range = right - left;
        if (!(range > 0) || !(width > 0)) return marks;
        double tSize = 1;
        bool half = false;
        ticks_size(left, right, width, 30, &tSize, &half);
        if (tSize < 1) {
            tSize = 1;
            half = false;
        }
        double offset = 0;
        int m1 = 0, m2 = 0;
        ticks_bounds(left, right, tSize, half, 1000, &offset, &m1, &m2);
        std::vector<int> ticks;
        ticks_fill(half, 1000, m1, m2, &ticks);
        const QFontMetrics fm(font);
        const double refWidth =
            fm.horizontalAdvance(showFrames ? QStringLiteral("00000") : QStringLiteral("00:00:00:00"));
        const double smallest = 30 * range / width, largest = 200 * range / width, labelMin = range * refWidth / width;
        int widest = 0;
        std::vector<double> sizes;
        for (long long i = m1; i <= m2; ++i) {
            const double value = i * tSize + offset;
            const double size = ticks[static_cast<size_t>(i - m1)] * tSize;
            if (roundFrame(value) != value) continue;
            TickMark mark{value, ticks_alpha(smallest, largest, size), {}, 0};
            if (size > labelMin) {
                mark.label = label(value, true);
                widest = std::max(widest, fm.horizontalAdvance(mark.label));
            }
            marks.push_back(std::move(mark));
            sizes.push_back(size);
        }
        for (size_t k = 0; k < marks.size(); ++k) {
            TickMark& mark = marks[k];
            const int sizePx = static_cast<int>(sizes[k] * width / range);
            if (mark.label.isEmpty() || widest >= sizePx) {
                mark.label.clear();
                continue;
            }
            const double fade = sizePx < static_cast<int>(widest + refWidth) ? (sizePx - widest) / refWidth : 1.;
            mark.labelAlpha = std::min(mark.alpha, fade);
        }
        return marks;
    }

    void renderText(double x, double y, const QString& text, const QColor& color) {
        const double width = w(), height = h();
        if (text.isEmpty() || width <= 0 || height <= 0) return;
        const double top = zoomBottom + height / zoomFactor, right = zoomLeft + width / zoomFactor;
        if (!(zoomBottom < top) || !(zoomLeft < right)) return;
        const double sx = (width / zoomFactor) / width, sy = (height / zoomFactor) / height;
        textRenderer.renderText(static_cast<float>(x), static_cast<float>(y), static_cast<float>(sx),
                                static_cast<float>(sy), text, color, font, Qt::AlignHCenter);
    }
};

TimeLineGui::TimeLineGui(ViewerInstance* viewerNode, const TimeLinePtr& timeline, Gui* gui, QWidget* viewerTab)
    : QGLWidget(ViewerGL::displayFormat(), viewerTab),
      _imp(std::make_unique<TimeLineGuiPrivate>(this, viewerNode, viewerTab, gui)) {
    _imp->font = QFont(QApplication::font().family(), QApplication::font().pointSize());
    setTimeline(timeline);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setMouseTracking(true);
    _imp->redrawTimer.setSingleShot(true);
    connect(&_imp->redrawTimer, &QTimer::timeout, this, &TimeLineGui::onKeyframeChangesUpdateTimerTimeout);
    // Timecode counts frames at the project's rate: a new rate relabels the line at once.
    if (const AppInstancePtr a = _imp->app(); a && a->getProject()) {
        const KnobIPtr rate = a->getProject()->getKnobByName("frameRate");
        if (const KnobSignalSlotHandlerPtr handler = rate ? rate->getSignalSlotHandler() : nullptr) {
            connect(handler.get(), &KnobSignalSlotHandler::valueChanged, this, [this] {
                if (!_imp->showFrames) update();
            });
        }
    }
    // Playback reports each frame once it has handed the frame to the viewer, image or none: a frame that comes
    // without an image still moves the cursor, however long its render took.
    if (const auto node = _imp->viewer()) {
        if (const RenderEnginePtr engine = node->getRenderEngine()) {
            connect(engine.get(), &RenderEngine::frameRendered, this,
                    [this](int time, double) { showHandedFrame(time); });
        }
    }
}

TimeLineGui::~TimeLineGui() {
    // The glyph textures live in this widget's context: release them while it is current.
    if (isValid()) {
        makeCurrent();
        _imp->textRenderer.clear();
        doneCurrent();
    }
}

void TimeLineGui::setTimeline(const TimeLinePtr& timeline) {
    if (_imp->timeline) {
        disconnect(_imp->timeline.get(), &TimeLine::frameChanged, this, &TimeLineGui::onFrameChanged);
        disconnect(_imp->keyframesConnection);
    }
    if (timeline) {
        connect(timeline.get(), &TimeLine::frameChanged, this, &TimeLineGui::onFrameChanged, Qt::UniqueConnection);
    }
    // The application's keyframe indicators, where it offers them.
    if (AppInstancePtr a = _imp->app()) {
        if (a->metaObject()->indexOfSignal("keyframeIndicatorsChanged()") >= 0) {
            _imp->keyframesConnection = connect(a.get(), SIGNAL(keyframeIndicatorsChanged()), this,
                                                SLOT(onKeyframesIndicatorsChanged()), Qt::UniqueConnection);
        }
    }
    _imp->timeline = timeline;
    _imp->frameHeld = false;
    _imp->shownFrame = timeline ? timeline->currentFrame() : 0;
}

TimeLinePtr TimeLineGui::getTimeline() const { return _imp->timeline; }

void TimeLineGui::discardGuiPointer() { _imp->gui = nullptr; }

void TimeLineGui::seek(SequenceTime time) {
    if (!_imp->timeline || time == _imp->timeline->currentFrame()) return;
    _imp->reportViewer();
    _imp->seekingFromWidget = true;
    _imp->timeline->onFrameChanged(time);
    _imp->seekingFromWidget = false;
    update();
}

SequenceTime TimeLineGui::currentFrame() const { return _imp->timeline ? _imp->timeline->currentFrame() : 0; }

void TimeLineGui::setBoundaries(SequenceTime first, SequenceTime last) { setBoundariesInternal(first, last, false); }

void TimeLineGui::setBoundariesInternal(SequenceTime first, SequenceTime last, bool emitSignal) {
    if (last < first) return;
    {
        const std::lock_guard lock(_imp->boundsMutex);
        _imp->firstBound = first;
        _imp->lastBound = last;
    }
    if (emitSignal) {
        Q_EMIT boundariesChanged(first, last);
    } else {
        update();
    }
    setFrameRangeEdited(true);
}

void TimeLineGui::getBounds(SequenceTime* first, SequenceTime* last) const {
    const std::lock_guard lock(_imp->boundsMutex);
    *first = _imp->firstBound;
    *last = _imp->lastBound;
}

SequenceTime TimeLineGui::leftBound() const {
    const std::lock_guard lock(_imp->boundsMutex);
    return _imp->firstBound;
}

SequenceTime TimeLineGui::rightBound() const {
    const std::lock_guard lock(_imp->boundsMutex);
    return _imp->lastBound;
}

void TimeLineGui::setFrameRangeEdited(bool edited) {
    const std::lock_guard lock(_imp->rangeEditedMutex);
    _imp->rangeEdited = edited;
}

bool TimeLineGui::isFrameRangeEdited() const {
    const std::lock_guard lock(_imp->rangeEditedMutex);
    return _imp->rangeEdited;
}

void TimeLineGui::setTimeFormatFrames(bool frames) { _imp->showFrames = frames; }

void TimeLineGui::setShowsOwnRange(bool own) { _imp->showsOwnRange = own; }

void TimeLineGui::getVisibleRange(SequenceTime* left, SequenceTime* right) const {
    const double first = std::trunc(_imp->zoomLeft);
    *left = frameAt(first);
    *right = frameAt(std::trunc(first + width() / _imp->zoomFactor));
}

void TimeLineGui::centerOn_tripleSync(SequenceTime left, SequenceTime right) {
    if (right <= left) return;
    // A range framed on purpose is kept by the first paint, which only frames a time line nobody framed yet.
    _imp->firstPaint = false;
    _imp->zoomLeft = left;
    _imp->zoomFactor = width() / (double(right) - left);
    update();
}

void TimeLineGui::recenterOnBounds() {
    SequenceTime first, last;
    getBounds(&first, &last);
    centerOn(first, last, 5);
}

void TimeLineGui::centerOn(SequenceTime left, SequenceTime right, int margin) {
    const double span = double(right) - left + 2. * margin;
    if (span <= 0) return;
    _imp->firstPaint = false;
    _imp->zoomLeft = double(left) - margin;
    _imp->zoomFactor = width() / span;
    update();
}

void TimeLineGui::onFrameChanged(SequenceTime time, int reason) {
    // Playback moves the time line just before it hands the frame's image to the viewer: a repaint now would
    // reach the screen in a composition of the window of its own, and the image in the next one.
    const auto node = _imp->viewer();
    const RenderEnginePtr engine = node ? node->getRenderEngine() : nullptr;
    if (reason == eTimelineChangeReasonPlaybackSeek && engine && engine->isDoingSequentialRender()) {
        _imp->heldFrame = time;
        _imp->frameHeld = true;
        return;
    }
    // Any other change shows at once, and ends a hold that it overtakes.
    _imp->frameHeld = false;
    _imp->shownFrame = time;
    if (reason == 0 && _imp->seekingFromWidget) return;
    update();
}

void TimeLineGui::showHeldFrame() {
    if (!_imp->frameHeld) return;
    _imp->frameHeld = false;
    _imp->shownFrame = _imp->heldFrame;
    update();
    Q_EMIT heldFrameShown();
}

void TimeLineGui::showHandedFrame(SequenceTime time) {
    if (!_imp->frameHeld) return;
    if (time == _imp->heldFrame) return showHeldFrame();
    // An earlier frame that reached the viewer without an image: the time line has moved on since.
    if (time == _imp->shownFrame) return;
    _imp->shownFrame = time;
    update();
    Q_EMIT heldFrameShown();
}

SequenceTime TimeLineGui::cursorFrame() const { return _imp->shownFrame; }

bool TimeLineGui::isFrameHeld() const {
    return _imp->frameHeld;
}

void TimeLineGui::onCachedFrameAdded(SequenceTime time) { _imp->cachedFrames.emplace(time, 1); }

void TimeLineGui::onCachedFrameRemoved(SequenceTime time, int /*storage*/) {
    _imp->cachedFrames.erase(time);
    startRedrawTimer();
}

void TimeLineGui::onCachedFrameStorageChanged(SequenceTime time, int /*oldStorage*/, int newStorage) {
    auto it = _imp->cachedFrames.find(time);
    if (it != _imp->cachedFrames.end()) it->second = newStorage;
}

void TimeLineGui::onMemoryCacheCleared() {
    for (auto it = _imp->cachedFrames.begin(); it != _imp->cachedFrames.end();) {
        it = it->second == 2 ? std::next(it) : _imp->cachedFrames.erase(it);
    }
    startRedrawTimer();
}

void TimeLineGui::onDiskCacheCleared() {
    for (auto it = _imp->cachedFrames.begin(); it != _imp->cachedFrames.end();) {
        it = it->second == 1 ? std::next(it) : _imp->cachedFrames.erase(it);
    }
    startRedrawTimer();
}

void TimeLineGui::clearCachedFrames() {
    _imp->cachedFrames.clear();
    startRedrawTimer();
}

void TimeLineGui::onKeyframesIndicatorsChanged() { startRedrawTimer(); }

void TimeLineGui::startRedrawTimer() {
    if (!_imp->redrawTimer.isActive()) _imp->redrawTimer.start(200);
}

void TimeLineGui::onProjectFrameRangeChanged(int first, int last) {
    if (!_imp->showsOwnRange && !isFrameRangeEdited()) {
        setBoundariesInternal(first, last, true);
        setFrameRangeEdited(false);
        centerOn(first, last, 5);
    }
    update();
}

void TimeLineGui::onTimeFormatChanged(int index) {
    _imp->showFrames = index == 1;
    update();
}

void TimeLineGui::onKeyframeChangesUpdateTimerTimeout() { update(); }

void TimeLineGui::connectSlotsToViewerCache() {
    if (!appPTR) return;
    const std::shared_ptr<CacheSignalEmitter> emitter = appPTR->getOrActivateViewerCacheSignalEmitter();
    if (!emitter) return;
    // The viewer connects when it is made and again each time its project becomes the top-level one.
    const CacheSignalEmitter* e = emitter.get();
    connect(e, &CacheSignalEmitter::addedEntry, this, &TimeLineGui::onCachedFrameAdded, Qt::UniqueConnection);
    connect(e, &CacheSignalEmitter::removedEntry, this, &TimeLineGui::onCachedFrameRemoved, Qt::UniqueConnection);
    connect(e, &CacheSignalEmitter::entryStorageChanged, this, &TimeLineGui::onCachedFrameStorageChanged,
            Qt::UniqueConnection);
    connect(e, &CacheSignalEmitter::clearedDiskPortion, this, &TimeLineGui::onDiskCacheCleared, Qt::UniqueConnection);
    connect(e, &CacheSignalEmitter::clearedInMemoryPortion, this, &TimeLineGui::onMemoryCacheCleared,
            Qt::UniqueConnection);
}

void TimeLineGui::disconnectSlotsFromViewerCache() {
    if (!appPTR) return;
    const std::shared_ptr<CacheSignalEmitter> emitter = appPTR->getOrActivateViewerCacheSignalEmitter();
    if (emitter) disconnect(emitter.get(), nullptr, this, nullptr);
}

double TimeLineGui::toTimeLine(double x) const { return _imp->zoomLeft + x / _imp->zoomFactor; }

double TimeLineGui::toWidget(double t) const { return (t - _imp->zoomLeft) * _imp->zoomFactor; }

QPointF TimeLineGui::toTimeLineCoordinates(double x, double y) const {
    return {_imp->zoomLeft + x / _imp->zoomFactor, _imp->zoomBottom + (height() - y) / _imp->zoomFactor};
}

QPoint TimeLineGui::toWidgetCoordinates(double t, double v) const {
    return {columnOf((t - _imp->zoomLeft) * _imp->zoomFactor),
            columnOf((_imp->zoomBottom - v) * _imp->zoomFactor + height())};
}

QSize TimeLineGui::sizeHint() const {
    // Room for both rows of labels at their full size, with the graduations and cursors between them.
    const int fh = QFontMetrics(_imp->font).height();
    return {scaledX(1000), std::max(scaledY(45), 2 * fh + scaledY(7) / 2 + scaledY(8) + 2)};
}

double TimeLineGui::zoomLeft() const { return _imp->zoomLeft; }
double TimeLineGui::zoomFactor() const { return _imp->zoomFactor; }
TimeLineGui::TimelineInteractionEnum TimeLineGui::interaction() const { return _imp->interaction; }
SequenceTime TimeLineGui::hoveredFrame() const {
    if (!_imp->showHoverCursor) return -1;
    return frameAt(toTimeLine(_imp->lastMousePos.x()));
}
int TimeLineGui::paintCount() const { return _imp->paints; }
int TimeLineGui::readBackCount() const { return _imp->readBacks; }

std::vector<TimeLineGui::TickLabel> TimeLineGui::tickLabels() const {
    std::vector<TickLabel> labels;
    const QFontMetrics fm(_imp->font);
    const int bottom = height() - 1;
    for (const TickMark& tick : _imp->tickMarks()) {
        if (tick.label.isEmpty()) continue;
        const int tw = fm.horizontalAdvance(tick.label);
        labels.push_back({tick.label, QRectF(toWidget(tick.value) - 0.5 * tw, bottom - fm.height(), tw, fm.height()),
                          tick.labelAlpha});
    }
    return labels;
}

std::vector<std::pair<SequenceTime, int>> TimeLineGui::cachedFrames() const {
    return {_imp->cachedFrames.begin(), _imp->cachedFrames.end()};
}

void TimeLineGui::paintEvent(QPaintEvent* e) {
    // Drawn into the window on screen, unless the paint goes to an image (QWidget::grab, render). The toolkit's own
    // paints on screen are redirected to the widget itself.
    const QPaintDevice* device = redirected(nullptr);
    if (!device || device == this) return QGLWidget::paintEvent(e);
    const QImage frame = grabFramebuffer();
    QPainter painter(this);
    painter.drawImage(0, 0, frame);
}

QImage TimeLineGui::grabFramebuffer() {
    setAutoBufferSwap(false);
    glDraw();
    setAutoBufferSwap(true);
    const QImage image = grabFrameBuffer();
    ++_imp->readBacks;
    if (isValid()) swapBuffers();
    return image;
}

void TimeLineGui::initializeGL() {
    if (appPTR) appPTR->initializeOpenGLFunctionsOnce(false);
}

void TimeLineGui::resizeGL(int width, int height) {
    glViewport(0, 0, width == 0 ? 1 : width, height == 0 ? 1 : height);
}

void TimeLineGui::paintGL() {
    ++_imp->paints;
    if (!_imp->gui) return;
    SequenceTime firstBound, lastBound;
    getBounds(&firstBound, &lastBound);
    const SequenceTime cur = cursorFrame();
    const double w = width(), h = height();

    // A range framed while the line had no width (a collapsed pane) left no zoom: it is framed again once it has one.
    if ((_imp->firstPaint || !(_imp->zoomFactor > 0)) && w > 0) {
        _imp->firstPaint = false;
        const long long d = static_cast<long long>(lastBound) - firstBound;
        if (d >= 10001) {
            _imp->zoomLeft = double(cur) - 105;
            _imp->zoomFactor = w / 210.;
        } else if (d <= 49) {
            _imp->zoomLeft = double(cur) - 5;
            _imp->zoomFactor = w / 110.;
        } else {
            centerOn(firstBound, lastBound, 5);
        }
        update();
    }
    double& zoom = _imp->zoomFactor;
    if (!(zoom > 0)) return;
    const Rgb bg = settingColor(&Settings::getTimelineBGColor);
    const double top = _imp->zoomBottom + h / zoom, right = _imp->zoomLeft + w / zoom;
    if (top == _imp->zoomBottom || right == _imp->zoomLeft) {
        glClearColor(bg.r, bg.g, bg.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    glPushAttrib(GL_CURRENT_BIT | GL_POLYGON_BIT | GL_LINE_BIT | GL_TRANSFORM_BIT | GL_ENABLE_BIT |
                 GL_COLOR_BUFFER_BIT | GL_HINT_BIT | GL_SCISSOR_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(_imp->zoomLeft, right, _imp->zoomBottom, top, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(bg.r, bg.g, bg.b, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    double first = 1, last = 1;
    _imp->frameRange(&first, &last);
    {
        const int x0 = columnOf(toWidget(first)), x1 = columnOf(toWidget(last));
        const Rgb base = settingColor(&Settings::getBaseColor);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x0, 0, std::max(0, x1 - x0), static_cast<int>(h));
        glClearColor(base.r, base.g, base.b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const double rightEdge = _imp->rightEdge();
    const auto Y = [&](double row) { return toTimeLineCoordinates(0, row).y(); };
    if (_imp->interaction == eTimelineInteractionZoomRange) {
        const double a = toTimeLine(_imp->pressX), b = toTimeLine(_imp->lastMoveX);
        glColor4f(1, 1, 1, 0.3f);
        glBegin(GL_POLYGON);
        glVertex2d(a, Y(h - 1));
        glVertex2d(a, top);
        glVertex2d(b, top);
        glVertex2d(b, Y(h - 1));
        glEnd();
    }

    const Rgb txt = settingColor(&Settings::getTextColor), kf = settingColor(&Settings::getKeyframeColor),
              userKf = settingColor(&Settings::getTrackerKeyframeColor),
              playhead = settingColor(&Settings::getTimelinePlayheadColor),
              boundsColor = settingColor(&Settings::getTimelineBoundsColor),
              cachedColor = settingColor(&Settings::getCachedFrameColor),
              diskColor = settingColor(&Settings::getDiskCachedColor);
    const QFontMetrics fm(_imp->font);
    const int fh = fm.height();
    // From the bottom up: the graduations' labels, the graduations, the cursors, and the cursors' labels at the top.
    // A line too short for them all at their full size shortens the graduations and the cursors, never a label.
    double tickHeight = scaledY(7), cursorHeight = scaledY(8);
    const double between = h - 2 - 2.0 * fh;
    if (between < 0.5 * tickHeight + cursorHeight) {
        const double shrink = std::max(0.0, between) / (0.5 * tickHeight + cursorHeight);
        tickHeight *= shrink;
        cursorHeight *= shrink;
    }
    const double tickBottomRow = h - 1 - fh;
    const double tickTopRow = tickBottomRow - tickHeight;
    const double mainRow = tickBottomRow - 0.5 * tickHeight;
    const double mainLine = Y(mainRow), tickBottom = Y(tickBottomRow), tickTop = Y(tickTopRow), bottom = Y(h - 1);
    const int ch = static_cast<int>(std::floor(cursorHeight));
    const double hw = 0.5 * scaledX(15);
    const int L = toWidgetCoordinates(0, mainLine).y();
    const double cursorBase = Y(L - ch);

    glColor4d(txt.r * 0.5, txt.g * 0.5, txt.b * 0.5, 1);
    glBegin(GL_LINES);
    glVertex2d(_imp->zoomLeft, mainLine);
    glVertex2d(rightEdge, mainLine);
    glEnd();

    // Graduations and their labels.
    for (const TickMark& tick : _imp->tickMarks()) {
        glColor(txt, tick.alpha);
        glBegin(GL_LINES);
        glVertex2d(tick.value, tickBottom);
        glVertex2d(tick.value, tickTop);
        glEnd();
        if (!tick.label.isEmpty()) {
            _imp->renderText(tick.value, bottom, tick.label, labelColor(txt, static_cast<int>(tick.labelAlpha * 255)));
        }
    }

    // Keyframe marks: a time in both lists is a user keyframe. They are the project's frames: a time line of its
    // own, as a file dialog's preview has, counts other frames and shows none.
    std::map<SequenceTime, bool> keyframes;
    if (AppInstancePtr a = _imp->showsOwnRange ? nullptr : _imp->app()) {
        std::list<int> times;
        a->getUserKeyframes(&times);
        for (int t : times) keyframes.emplace(t, true);
        times.clear();
        a->getKeyframes(&times);
        for (int t : times) keyframes.emplace(t, false);
    }
    const auto markColor = [&](SequenceTime t) {
        auto it = keyframes.find(t);
        if (it == keyframes.end()) return playhead;
        return it->second ? userKf : kf;
    };

    glEnable(GL_POLYGON_SMOOTH);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_DONT_CARE);
    const auto triangle = [](double x0, double y0, double x1, double y1, double x2, double y2) {
        glBegin(GL_POLYGON);
        glVertex2d(x0, y0);
        glVertex2d(x1, y1);
        glVertex2d(x2, y2);
        glEnd();
    };
    // The labels of the current frame and of the frame under the pointer: a bound's label that would run into
    // either is left out, or the two would read as one number (the first frame 1 beside the current frame 5 reads
    // 15).
    struct CursorLabel {
        double column, half;
    };
    std::vector<CursorLabel> cursorLabels;
    const QString currentLabel = _imp->label(cur, false);
    const double currentHalf = 0.5 * drawnWidth(fm, currentLabel);
    // Over the cursor, or as near it as the line leaves room for the whole label: at the first frame of the range a
    // timecode is wider than the margin before it. A cursor out of view takes its label along: kept at an end of the
    // line, the label would read as the frame there.
    const double cursorColumn = toWidget(cur);
    const bool cursorInView = cursorColumn >= -hw && cursorColumn <= w + hw;
    const int currentColumn =
        columnOf(cursorInView ? timelineLabelColumn(cursorColumn, currentHalf, w) : cursorColumn);
    if (_imp->showHoverCursor) {
        const double mx = _imp->lastMousePos.x();
        const SequenceTime f = frameAt(toTimeLine(mx));
        const Rgb c = markColor(f);
        glColor(c, 0.4);
        triangle(toTimeLine(mx), mainLine, toTimeLine(mx - hw), cursorBase, toTimeLine(mx + hw), cursorBase);
        // The current frame's label already reads the frame under the pointer when they are the same.
        if (f != cur) {
            const QString hoverLabel = _imp->label(f, false);
            const double hoverHalf = 0.5 * drawnWidth(fm, hoverLabel);
            const double column = timelineHoverLabelColumn(mx, hoverHalf, currentColumn, currentHalf,
                                                           fm.horizontalAdvance(QLatin1Char('0')), w);
            if (!std::isnan(column)) {
                _imp->renderText(toTimeLine(column), cursorBase, hoverLabel, labelColor(c, 100));
                cursorLabels.push_back({column, hoverHalf});
            }
        }
    }
    cursorLabels.push_back({double(currentColumn), currentHalf});
    const auto clearOfCursors = [&](double boundColumn, const QString& text) {
        const double half = 0.5 * drawnWidth(fm, text) + scaledX(2);
        return std::all_of(cursorLabels.begin(), cursorLabels.end(),
                           [&](const CursorLabel& l) { return std::abs(boundColumn - l.column) >= half + l.half; });
    };
    {
        const Rgb c = markColor(cur);
        const int cx = columnOf(toWidget(cur));
        _imp->renderText(toTimeLine(currentColumn), cursorBase, currentLabel, labelColor(c, 255));
        glColor(c, 1);
        triangle(cur, mainLine, toTimeLine(cx - hw), cursorBase, toTimeLine(cx + hw), cursorBase);
    }
    {
        glColor(boundsColor, 1);
        const int bx = columnOf(toWidget(firstBound));
        if (firstBound >= _imp->zoomLeft && toTimeLine(bx + hw) <= rightEdge) {
            const QString text = _imp->label(firstBound, false);
            const double half = 0.5 * drawnWidth(fm, text);
            const double column = timelineLabelColumn(toWidget((firstBound + toTimeLine(bx + hw)) / 2), half, w);
            const double mid = toTimeLine(columnOf(column));
            if (firstBound != cur && clearOfCursors(toWidget(mid), text)) {
                _imp->renderText(mid, cursorBase, text, labelColor(boundsColor, 255));
            }
            glColor(boundsColor, 1);
            triangle(firstBound, mainLine, toTimeLine(bx + hw), mainLine, toTimeLine(bx), cursorBase);
        }
        const int ex = columnOf(toWidget(lastBound));
        if (lastBound <= rightEdge && toTimeLine(ex - hw) >= _imp->zoomLeft) {
            const QString text = _imp->label(lastBound, false);
            const double half = 0.5 * drawnWidth(fm, text);
            const double column = timelineLabelColumn(toWidget((lastBound + toTimeLine(ex - hw)) / 2), half, w);
            const double mid = toTimeLine(columnOf(column));
            if (lastBound != firstBound && lastBound != cur && clearOfCursors(toWidget(mid), text)) {
                _imp->renderText(mid, cursorBase, text, labelColor(boundsColor, 255));
            }
            glColor(boundsColor, 1);
            triangle(lastBound, mainLine, toTimeLine(ex - hw), mainLine, toTimeLine(ex), cursorBase);
        }
    }

    glEnable(GL_LINE_SMOOTH);
    glHint(GL_LINE_SMOOTH_HINT, GL_DONT_CARE);
    glLineWidth(2);
    const double cacheRow = Y(mainRow + 1);
    glBegin(GL_LINES);
    for (const auto& [t, storage] : _imp->cachedFrames) {
        if (t < _imp->zoomLeft || t > rightEdge) continue;
        glColor(storage == 2 ? diskColor : cachedColor, 1);
        glVertex2d(t, cacheRow);
        glVertex2d(double(t) + 1, cacheRow);
    }
    glEnd();
    std::vector<SequenceTime> userTimes;
    glColor(kf, 1);
    glBegin(GL_LINES);
    for (const auto& [t, user] : keyframes) {
        if (t < _imp->zoomLeft || t > rightEdge) continue;
        if (user) {
            userTimes.push_back(t);
            continue;
        }
        glVertex2d(t, mainLine);
        glVertex2d(double(t) + 1, mainLine);
    }
    glEnd();
    glColor(userKf, 1);
    const double upperBase = Y(L + ch);
    for (SequenceTime t : userTimes) {
        if (t == firstBound || t == lastBound) continue;
        const int tx = columnOf(toWidget(t));
        triangle(t, mainLine, toTimeLine(tx - hw), cursorBase, toTimeLine(tx + hw), cursorBase);
        triangle(t, mainLine, toTimeLine(tx - hw), upperBase, toTimeLine(tx + hw), upperBase);
    }
    glDisable(GL_POLYGON_SMOOTH);
    glPopAttrib();
}

void TimeLineGui::mousePressEvent(QMouseEvent* event) {
    const int x = event->x();
    _imp->pressX = _imp->lastMoveX = x;
    const Qt::MouseButtons buttons = event->buttons();
    const bool alt = event->modifiers() & Qt::AltModifier, meta = event->modifiers() & Qt::MetaModifier;
    if (buttons == Qt::LeftButton && meta && !alt) {
        _imp->interaction = eTimelineInteractionZoomRange;
        return;
    }
    if (buttons == Qt::LeftButton && alt && !meta) {
        _imp->interaction = eTimelineInteractionPanning;
        return;
    }
    if (buttons == Qt::RightButton && !alt && !meta) {
        _imp->interaction = eTimelineInteractionZoomRange;
        return;
    }
    if (buttons == Qt::MiddleButton && !alt && !meta) {
        _imp->interaction = eTimelineInteractionPanning;
        return;
    }
    _imp->lastMousePos = event->pos();
    const SequenceTime f = frameAt(toTimeLine(x));
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::ControlModifier) {
        _imp->interaction = eTimelineInteractionMovingBound;
        SequenceTime first, last;
        getBounds(&first, &last);
        const double dFirst = std::abs(x - toWidget(double(first) - 1));
        const double dLast = std::abs(x - toWidget(double(last) + 1));
        moveBoundTo(f, dFirst <= dLast);
    } else {
        _imp->interaction = eTimelineInteractionSeeking;
        seek(f);
    }
}

void TimeLineGui::moveBoundTo(SequenceTime frame, bool firstBound) {
    SequenceTime first, last;
    getBounds(&first, &last);
    // A bound put where it is, or past the other one, changes nothing: no render is restarted and the project has
    // nothing new to save.
    if ((firstBound ? first : last) == frame || (firstBound ? frame > last : frame < first)) return;
    if (firstBound) {
        setBoundariesInternal(frame, last, true);
    } else {
        setBoundariesInternal(first, frame, true);
    }
    // A signalled change of the bounds does not repaint by itself: the marker moves at once, not at the next paint.
    update();
    Q_EMIT boundariesEdited();
}

bool TimeLineGui::event(QEvent* e) {
    // The release of a button held on the line goes to no window blocked by a modal one, nor to a line hidden
    // meanwhile (its viewer deleted, its tab or window closed): the scrub ends there, or every move of the pointer
    // over the line would seek, in draft.
    if (e->type() == QEvent::WindowBlocked || e->type() == QEvent::Hide) endLostInteraction();
    const bool handled = QGLWidget::event(e);
    passUpdateRequestToWindow(this, e);
    return handled;
}

void TimeLineGui::endLostInteraction() {
    if (_imp->interaction == eTimelineInteractionNone) return;
    if (_imp->interaction == eTimelineInteractionZoomRange) {
        _imp->interaction = eTimelineInteractionNone;
        update();
        return;
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(_imp->lastMoveX, _imp->lastMousePos.y()), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    mouseReleaseEvent(&release);
}

void TimeLineGui::mouseMoveEvent(QMouseEvent* event) {
    const int prev = _imp->lastMoveX;
    const int x = event->x();
    _imp->lastMousePos = event->pos();
    _imp->lastMoveX = x;
    const SequenceTime f = frameAt(toTimeLine(x));
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : nullptr;
    const bool editOnly = settings && settings->getRenderOnEditingFinishedOnly();
    switch (_imp->interaction) {
        case eTimelineInteractionZoomRange:
            update();
            return;
        case eTimelineInteractionPanning:
            _imp->zoomLeft += (prev - x) / _imp->zoomFactor;
            update();
            _imp->tripleSync();
            return;
        case eTimelineInteractionSeeking:
            if (editOnly) break;
            if (_imp->timeline && f != _imp->timeline->currentFrame()) {
                if (AppInstancePtr a = _imp->app()) a->setDraftRenderEnabled(true);
                _imp->reportViewer();
                _imp->seekingFromWidget = true;
                _imp->timeline->onFrameChanged(f);
                _imp->seekingFromWidget = false;
            }
            goto edgeScroll;
        case eTimelineInteractionMovingBound: {
            SequenceTime first, last;
            getBounds(&first, &last);
            const double dFirst = std::abs(x - toWidget(double(first) - 1));
            const double dLast = std::abs(x - toWidget(double(last) + 1));
            if ((dFirst <= dLast && f <= last) || (dFirst > dLast && first <= f)) moveBoundTo(f, dFirst <= dLast);
            goto edgeScroll;
        }
        default:
            break;
    }
    _imp->showHoverCursor = true;
    update();
    return;

edgeScroll:
    _imp->showHoverCursor = false;
    {
        // The line scrolls by a fiftieth of its span, at least a frame, to a whole frame, and keeps its zoom: the
        // right edge, a little short of a whole frame, would lose a frame of the span at each step, and a step
        // shorter than a frame would round back to where the line stood.
        const double rightEdge = _imp->rightEdge();
        const double step = std::max(1., 0.02 * (rightEdge - _imp->zoomLeft));
        if (f < _imp->zoomLeft) {
            _imp->zoomLeft = std::trunc(_imp->zoomLeft - step);
        } else if (f > rightEdge) {
            _imp->zoomLeft = std::trunc(_imp->zoomLeft + step);
        }
    }
    update();
}

void TimeLineGui::mouseReleaseEvent(QMouseEvent* event) {
    const SettingsPtr settings = appPTR ? appPTR->getCurrentSettings() : nullptr;
    const bool editOnly = settings && settings->getRenderOnEditingFinishedOnly();
    if (_imp->interaction == eTimelineInteractionSeeking) {
        const AppInstancePtr a = _imp->app();
        const bool wasDraft = a && a->isDraftRenderEnabled();
        if (wasDraft) a->setDraftRenderEnabled(false);
        if (a) a->refreshAllPreviews();
        if (editOnly) {
            const SequenceTime f = frameAt(toTimeLine(event->x()));
            if (_imp->timeline && f != _imp->timeline->currentFrame()) {
                _imp->reportViewer();
                _imp->timeline->onFrameChanged(f);
            }
        } else if (wasDraft && settings && settings->isAutoProxyEnabled() && a) {
            a->renderAllViewers(true);
        }
    } else if (_imp->interaction == eTimelineInteractionZoomRange) {
        const double f1 = roundFrame(toTimeLine(event->x())), f0 = roundFrame(toTimeLine(_imp->pressX));
        double first, last;
        if (f1 != f0) {
            first = std::min(f0, f1);
            last = std::max(f0, f1);
        } else {
            _imp->frameRange(&first, &last);
            // A project range written last first still names its frames: the zoom shows them, not a negative one.
            if (first > last) std::swap(first, last);
            first = roundFrame(first);
            last = roundFrame(last);
        }
        // A range of a single frame keeps the zoom valid: show that frame with the frames around it.
        if (last <= first) {
            first -= 5;
            last += 5;
        }
        _imp->zoomLeft = first;
        _imp->zoomFactor = width() / (last - first);
        update();
        _imp->tripleSync();
    }
    _imp->interaction = eTimelineInteractionNone;
    QGLWidget::mouseReleaseEvent(event);
}

void TimeLineGui::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    const double zoom = _imp->zoomFactor;
    const double newZoom = timelineWheelZoom(zoom, delta);
    const QPointF pos = event->position();
    _imp->zoomLeft += pos.x() / zoom - pos.x() / newZoom;
    const double ym = _imp->zoomBottom + (height() - pos.y()) / zoom;
    _imp->zoomBottom = ym + (_imp->zoomBottom - ym) * zoom / newZoom;
    _imp->zoomFactor = newZoom;
    update();
    _imp->tripleSync();
}

void TimeLineGui::enterEvent(QEvent* event) {
    // The pointer may come in without moving inside (a menu closing over the line): the cursor shows where it is.
    _imp->lastMousePos = mapFromGlobal(QCursor::pos());
    _imp->showHoverCursor = true;
    update();
    QGLWidget::enterEvent(event);
}

void TimeLineGui::leaveEvent(QEvent* event) {
    _imp->showHoverCursor = false;
    update();
    QGLWidget::leaveEvent(event);
}

}  // namespace Ombrix
