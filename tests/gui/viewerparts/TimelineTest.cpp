#include <QCursor>
#include <QDialog>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QSet>
#include <QSignalSpy>
#include <QWheelEvent>
#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <thread>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"
#include "engine/base/time/TimeLine.h"
#include "engine/cache/CacheSignalEmitter.h"
#include "engine/knobs/types/KnobBool.h"
#include "engine/knobs/types/KnobDouble.h"
#include "engine/knobs/types/KnobInt.h"
#include "engine/project/Project.h"
#include "gui/app/AppFont.h"
#include "gui/resources/Icons.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/viewerparts/TimelineFixture.h"

namespace Ombrix::Test {
namespace {

using TimelineWidget = TimelineFixture;

/// The widget column where frame `t` starts.
int columnOf(const TimeLineGui* t, double frame) { return static_cast<int>(std::lround(t->toWidget(frame))); }

TEST_F(TimelineWidget, FirstPaintShowsTheBoundsOrAStretchAroundTheCurrentFrame) {
    struct Case {
        int first, last, current;
        double left, right;
    };
    const Case cases[] = {{1, 100, 1, -4, 105}, {1, 20000, 500, 395, 605}, {1, 30, 10, 5, 115}};
    for (const Case& c : cases) {
        app()->getTimeLine()->onFrameChanged(c.current);
        auto* t = makeTimeline(false);
        t->setBoundaries(c.first, c.last);
        window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        t->grabFramebuffer();
        EXPECT_DOUBLE_EQ(t->zoomLeft(), c.left) << c.last;
        EXPECT_DOUBLE_EQ(t->zoomFactor(), 1000. / (c.right - c.left)) << c.last;
        delete t;
    }
    // A range framed before the first paint stays framed (the file dialog frames the sequence it previews).
    auto* t = makeTimeline(false);
    t->setBoundaries(1, 3);
    t->centerOn(1, 3, 5);
    window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    t->grabFramebuffer();
    EXPECT_DOUBLE_EQ(t->zoomLeft(), -4);
    EXPECT_DOUBLE_EQ(t->zoomFactor(), 1000. / 12);
    delete t;
}

TEST_F(TimelineWidget, ClickSeeksControlClickMovesTheNearerBoundAndRightDragZoomsOnARange) {
    auto* t = makeTimeline();
    const TimeLinePtr time = app()->getTimeLine();
    click({columnOf(t, 40), 20});
    EXPECT_EQ(time->currentFrame(), 40);
    EXPECT_EQ(t->interaction(), TimeLineGui::eTimelineInteractionNone);

    QSignalSpy bounds(t, &TimeLineGui::boundariesChanged);
    QApplication::processEvents();
    const int paints = t->paintCount();
    click({columnOf(t, 30), 20}, Qt::LeftButton, Qt::ControlModifier);  // nearer the first bound
    QApplication::processEvents();
    EXPECT_GT(t->paintCount(), paints) << "the moved bound shows at once, not at the next move of the mouse";
    click({columnOf(t, 80), 20}, Qt::LeftButton, Qt::ControlModifier);  // nearer the last
    EXPECT_EQ(t->leftBound(), 30);
    EXPECT_EQ(t->rightBound(), 80);
    ASSERT_EQ(bounds.count(), 2);
    EXPECT_EQ(time->currentFrame(), 40) << "a bound move does not seek";
    // A bound put where it already is changes nothing: no render restarts and the project has nothing new to save.
    QSignalSpy edits(t, &TimeLineGui::boundariesEdited);
    click({columnOf(t, 30), 20}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(bounds.count(), 2);
    EXPECT_EQ(edits.count(), 0);

    drag({columnOf(t, 20), 20}, {columnOf(t, 60), 20}, Qt::RightButton);
    EXPECT_DOUBLE_EQ(t->zoomLeft(), 20);
    EXPECT_DOUBLE_EQ(t->zoomFactor(), 1000. / 40);
    EXPECT_EQ(time->currentFrame(), 40) << "a zoom drag does not seek";

    // A right click without a drag shows the project's range.
    double first, last;
    app()->getFrameRange(&first, &last);
    click({columnOf(t, 50), 20}, Qt::RightButton);
    EXPECT_DOUBLE_EQ(t->zoomLeft(), first);
    EXPECT_DOUBLE_EQ(t->zoomFactor(), 1000. / (last - first));
    grab("timeline_zoomed_on_project");
}

TEST_F(TimelineWidget, AScrubIsADraftThatEndsAtTheReleaseOrSeeksOnlyThereWhenEditsRenderAtTheirEnd) {
    const Settings& settings = *appPTR->getCurrentSettings();
    const auto flag = [&](const char* name, bool on) {
        settings.getKnobByNameAndType<KnobBool>(name)->setValue(on);
    };
    auto* t = makeTimeline();
    const TimeLinePtr time = app()->getTimeLine();
    const auto scrub = [&](double from, double to) {
        const QPoint start(columnOf(t, from), 20), end(columnOf(t, to), 20);
        QTest::mousePress(t, Qt::LeftButton, Qt::NoModifier, start);
        QMouseEvent move(QEvent::MouseMove, end, t->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t, &move);
        const double during = time->currentFrame();
        const bool draft = recorder().draft;
        QTest::mouseRelease(t, Qt::LeftButton, Qt::NoModifier, end);
        return std::pair(during, draft);
    };
    flag("autoProxyScrubbing", true);
    const int renders = recorder().renders;
    EXPECT_EQ(scrub(20, 30), std::pair(30., true));
    EXPECT_FALSE(recorder().draft);
    EXPECT_EQ(recorder().renders, renders + 1) << "the frame scrubbed to renders again at full quality";

    flag("renderOnEditingFinished", true);
    EXPECT_EQ(scrub(40, 50), std::pair(40., false)) << "the press seeks, the drag waits";
    EXPECT_EQ(time->currentFrame(), 50);
    flag("renderOnEditingFinished", false);
    flag("autoProxyScrubbing", false);
}

TEST_F(TimelineWidget, AScrubWhoseReleaseAModalDialogTookEndsAndTheLineSeeksNoMoreOnHover) {
    // The dialog that opens during the scrub takes its release, as does anything that hides the line (its viewer
    // deleted, its tab closed): the draft ends, the frame scrubbed to renders again, and hovering the line once the
    // dialog is closed or the line is back shows frames without seeking.
    const Settings& settings = *appPTR->getCurrentSettings();
    settings.getKnobByNameAndType<KnobBool>("autoProxyScrubbing")->setValue(true);
    auto* t = makeTimeline();
    const TimeLinePtr time = app()->getTimeLine();
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
    };
    const Case cases[] = {
        {"a modal dialog",
         [&] {
             QDialog dialog(window());
             dialog.setModal(true);
             dialog.show();
             QApplication::processEvents();
         }},
        {"the line hidden and shown again",
         [&] {
             t->hide();
             t->show();
             QApplication::processEvents();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        time->onFrameChanged(10);
        const QPoint start(columnOf(t, 20), 20), end(columnOf(t, 30), 20), away(columnOf(t, 40), 20);
        QTest::mousePress(t, Qt::LeftButton, Qt::NoModifier, start);
        QMouseEvent move(QEvent::MouseMove, end, t->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t, &move);
        ASSERT_TRUE(recorder().draft);
        const int renders = recorder().renders;
        c.meanwhile();
        QMouseEvent hover(QEvent::MouseMove, away, t->mapToGlobal(away), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(t, &hover);
        EXPECT_EQ(t->interaction(), TimeLineGui::eTimelineInteractionNone);
        EXPECT_EQ(time->currentFrame(), 30);
        EXPECT_FALSE(recorder().draft);
        EXPECT_EQ(recorder().renders, renders + 1) << "the frame scrubbed to renders again at full quality";
    }
    settings.getKnobByNameAndType<KnobBool>("autoProxyScrubbing")->setValue(false);
}

TEST_F(TimelineWidget, ARangeFramedWhileTheLineHasNoWidthIsFramedAgainOnceItHasOne) {
    auto* t = makeTimeline();
    t->setFixedWidth(0);  // its pane collapsed
    QApplication::processEvents();
    t->onProjectFrameRangeChanged(1, 200);
    t->centerOn_tripleSync(10, 50);
    t->setFixedWidth(1000);
    QApplication::processEvents();
    t->grabFramebuffer();
    EXPECT_DOUBLE_EQ(t->zoomLeft(), -4);
    EXPECT_DOUBLE_EQ(t->zoomFactor(), 1000. / 209);
}

TEST_F(TimelineWidget, TheCursorFollowingTheMouseShowsTheFrameUnderIt) {
    auto* t = makeTimeline();
    const auto moveTo = [&](int x) {
        QMouseEvent move(QEvent::MouseMove, QPoint(x, 20), t->mapToGlobal(QPoint(x, 20)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(t, &move);
    };
    moveTo(100);
    EXPECT_EQ(t->hoveredFrame(), std::lround(t->toTimeLine(100)));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(t, &leave);
    EXPECT_EQ(t->hoveredFrame(), -1);
    // The pointer comes back elsewhere without moving inside first, as when a menu closes over the time line.
    QCursor::setPos(t->mapToGlobal(QPoint(700, 20)));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(t, &enter);
    EXPECT_EQ(t->hoveredFrame(), std::lround(t->toTimeLine(700)));
}

/// A view drawn off screen and composed into the window, as the curve view and the histogram are.
class ComposedView : public QOpenGLWidget {
public:
    using QOpenGLWidget::QOpenGLWidget;
    int paints = 0;
    bool ownContextWhilePainting = true;

protected:
    void paintGL() override {
        ++paints;
        ownContextWhilePainting = ownContextWhilePainting && QOpenGLContext::currentContext() == context();
    }
};

TEST_F(TimelineWidget, AViewComposedIntoTheWindowStillRepaintsOnceTheLineHasRepainted) {
    auto* t = makeTimeline();
    auto* view = new ComposedView(t->parentWidget());
    view->setFixedSize(200, 100);
    t->parentWidget()->layout()->addWidget(view);
    const auto settle = [] { GuiApp::settle(); };
    ASSERT_TRUE(GuiApp::waitFor([&] { return view->paints > 0; }));
    // The line repaints alone, with the view, or after it; the view asks for a repaint afterwards each time.
    const std::function<void()> lineUpdates[] = {
        [&] { t->update(); },
        [&] {
            view->update();
            t->update();
        },
        [&] {
            t->update();
            settle();
            t->update();
        },
    };
    for (size_t i = 0; i < std::size(lineUpdates); ++i) {
        lineUpdates[i]();
        settle();
        const int before = view->paints;
        view->update();
        EXPECT_TRUE(GuiApp::waitFor([&] { return view->paints > before; })) << "case " << i;
    }
    EXPECT_TRUE(view->ownContextWhilePainting);
}

TEST_F(TimelineWidget, ARangeZoomOnASingleFrameKeepsAUsableZoom) {
    auto* t = makeTimeline();
    t->setShowsOwnRange(true);  // as a file dialog's preview, whose range is its own bounds
    t->setBoundaries(7, 7);
    click({500, 20}, Qt::RightButton);
    EXPECT_TRUE(std::isfinite(t->zoomFactor()) && t->zoomFactor() > 0);
    EXPECT_LE(t->zoomLeft(), 7);
    EXPECT_GE(t->toTimeLine(999), 7);
}

TEST_F(TimelineWidget, ARightClickOnAProjectRangeWrittenLastFirstZoomsOnItsFrames) {
    auto* t = makeTimeline();
    const auto range = std::static_pointer_cast<KnobInt>(app()->getProject()->getKnobByName("frameRange"));
    ASSERT_TRUE(range);
    const int first = range->getValue(0), last = range->getValue(1);
    range->setValues(100, 1, ViewSpec::all(), eValueChangedReasonUserEdited);
    click({500, 20}, Qt::RightButton);
    EXPECT_DOUBLE_EQ(t->zoomLeft(), 1);
    EXPECT_DOUBLE_EQ(t->zoomFactor(), 1000. / 99);
    range->setValues(first, last, ViewSpec::all(), eValueChangedReasonUserEdited);
}

TEST_F(TimelineWidget, AScrubPastEitherEndScrollsTheLineAtItsZoom) {
    auto* t = makeTimeline();
    // Zoomed in, where a scroll step is less than a frame, and over negative frames as over positive ones.
    for (const int left : {10, -40}) {
        t->centerOn(left, left + 10, 0);
        const double zoom = t->zoomFactor();
        QTest::mousePress(t, Qt::LeftButton, Qt::NoModifier, {500, 20});
        for (const int x : {1010, 1020, 1030, -60, -70, -80}) {
            const double before = t->zoomLeft();
            const QPoint at(x, 20);
            QMouseEvent move(QEvent::MouseMove, at, t->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(t, &move);
            if (x > 0) EXPECT_GT(t->zoomLeft(), before) << left << " at " << x;
            else EXPECT_LT(t->zoomLeft(), before) << left << " at " << x;
            EXPECT_DOUBLE_EQ(t->zoomFactor(), zoom) << left << " at " << x;
        }
        QTest::mouseRelease(t, Qt::LeftButton, Qt::NoModifier, {-80, 20});
    }
}

TEST_F(TimelineWidget, TheWheelZoomsAboutTheFrameUnderTheMouseWithinItsLimits) {
    auto* t = makeTimeline();
    const QPoint at(300, 20);
    const double under = t->toTimeLine(at.x());
    const double before = t->zoomFactor();
    QWheelEvent notch(at, t->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(t, &notch);
    EXPECT_NEAR(t->zoomFactor() / before, 1.19993, 1e-4);
    EXPECT_NEAR(t->toTimeLine(at.x()), under, 1e-9);

    EXPECT_NEAR(timelineWheelZoom(1, -120), 0.83338, 1e-4);
    EXPECT_DOUBLE_EQ(timelineWheelZoom(99, 1200), 100);
    EXPECT_DOUBLE_EQ(timelineWheelZoom(0.02, -1200), 0.01);
    EXPECT_DOUBLE_EQ(timelineWheelZoom(NAN, 120), 0.01);
}

TEST_F(TimelineWidget, CachedFrameMarksFollowTheCacheAndShowAsALine) {
    auto* t = makeTimeline();
    t->onCachedFrameAdded(10);
    t->onCachedFrameAdded(11);
    t->onCachedFrameStorageChanged(11, 1, 2);
    t->onCachedFrameAdded(11);  // already marked: keeps its storage
    t->onCachedFrameStorageChanged(50, 1, 2);  // not marked: nothing
    for (int f = 20; f < 40; ++f) t->onCachedFrameAdded(f);
    using Marks = std::vector<std::pair<SequenceTime, int>>;
    EXPECT_EQ(t->cachedFrames().size(), 22u);
    EXPECT_EQ(t->cachedFrames()[1], (std::pair<SequenceTime, int>(11, 2)));

    // Frames 20 to 39 are drawn in the cached-frame colour just below the main line.
    const QImage image = grab("timeline_cached_frames");
    double r, g, b;
    appPTR->getCurrentSettings()->getCachedFrameColor(&r, &g, &b);
    const QColor cached = QColor::fromRgbF(r, g, b);
    int found = 0;
    const int x = columnOf(t, 30);
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - cached.red()) < 30 && std::abs(c.green() - cached.green()) < 30 &&
            std::abs(c.blue() - cached.blue()) < 30)
            ++found;
    }
    EXPECT_GT(found, 0) << "no cached-frame colour in column " << x;
    int foundOutside = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(columnOf(t, 60), y);
        if (std::abs(c.red() - cached.red()) < 30 && std::abs(c.green() - cached.green()) < 30 &&
            std::abs(c.blue() - cached.blue()) < 30)
            ++foundOutside;
    }
    EXPECT_EQ(foundOutside, 0);

    t->onMemoryCacheCleared();
    EXPECT_EQ(t->cachedFrames(), (Marks{{11, 2}}));
    t->onCachedFrameAdded(12);
    t->onDiskCacheCleared();
    EXPECT_EQ(t->cachedFrames(), (Marks{{12, 1}}));
    t->onCachedFrameRemoved(12, 1);
    EXPECT_TRUE(t->cachedFrames().empty());
}

/// Whether column `x` of `image` holds a pixel near `colour`.
bool columnHolds(const QImage& image, int x, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - colour.red()) < 30 && std::abs(c.green() - colour.green()) < 30 &&
            std::abs(c.blue() - colour.blue()) < 30)
            return true;
    }
    return false;
}

/// The project's keyframes are marked on its viewers' lines; a file dialog's preview counts frames of its own file,
/// which none of them are.
TEST_F(TimelineWidget, KeyframeMarksShowOnTheProjectsLinesButNotOnAPreviewsOwn) {
    double r, g, b;
    appPTR->getCurrentSettings()->getKeyframeColor(&r, &g, &b);
    const QColor keyframe = QColor::fromRgbF(r, g, b);
    recorder().keyframes = {30};
    for (const bool preview : {false, true}) {
        auto* t = makeTimeline();
        t->setShowsOwnRange(preview);
        t->centerOn_tripleSync(0, 100);
        EXPECT_EQ(columnHolds(grab("timeline_keyframe_marks"), columnOf(t, 30.5), keyframe), !preview) << preview;
        delete t;
    }
    recorder().keyframes.clear();
}

/// Reads how many slots listen to one of an object's signals (`receivers` is protected).
struct ReceiverCount : QObject {
    static int of(const QObject* sender, const char* signal) {
        int (QObject::*count)(const char*) const = &ReceiverCount::receivers;
        return (sender->*count)(signal);
    }
};

// A viewer connects when it is made and again each time its project becomes the top-level one: however often it
// does, each cache signal reaches the time line once, and one disconnection stops them all.
TEST_F(TimelineWidget, RepeatedConnectionsToTheViewerCacheDeliverEachSignalOnce) {
    auto* t = makeTimeline(false);
    const std::shared_ptr<CacheSignalEmitter> emitter = appPTR->getOrActivateViewerCacheSignalEmitter();
    ASSERT_TRUE(emitter);
    const char* const names[] = {SIGNAL(addedEntry(SequenceTime)), SIGNAL(removedEntry(SequenceTime, int)),
                                   SIGNAL(entryStorageChanged(SequenceTime, int, int)), SIGNAL(clearedDiskPortion()),
                                   SIGNAL(clearedInMemoryPortion())};
    int before[5];
    for (int i = 0; i < 5; ++i) before[i] = ReceiverCount::of(emitter.get(), names[i]);
    for (int round = 0; round < 3; ++round) t->connectSlotsToViewerCache();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReceiverCount::of(emitter.get(), names[i]), before[i] + 1) << names[i];
    Q_EMIT emitter->addedEntry(7);
    EXPECT_EQ(t->cachedFrames(), (std::vector<std::pair<SequenceTime, int>>{{7, 1}}));

    t->disconnectSlotsFromViewerCache();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReceiverCount::of(emitter.get(), names[i]), before[i]) << names[i];
    Q_EMIT emitter->removedEntry(7, 1);
    EXPECT_EQ(t->cachedFrames().size(), 1u);
}

// The repaint is drawn straight into the time line's window: only a grab into an image reads the frame back.
TEST_F(TimelineWidget, BurstsOfChangesCostOneRepaint) {
    auto* t = makeTimeline();
    GuiApp::settle();
    const int before = t->paintCount(), readBacks = t->readBackCount();
    for (int i = 0; i < 20; ++i) t->onKeyframesIndicatorsChanged();
    // The line's redraw timer comes due once, and what its repaint queues has been handled.
    EXPECT_TRUE(GuiApp::waitFor([&] { return t->paintCount() > before; }));
    GuiApp::settle();
    EXPECT_EQ(t->paintCount() - before, 1);
    EXPECT_EQ(t->readBackCount(), readBacks) << "drawn straight into the window";
    window()->grab();
    EXPECT_EQ(t->readBackCount(), readBacks + 1) << "a grab of the window reads the frame back once";
}

// A bound's label beside the current frame's, or beside the label of the frame under the pointer, would read as one
// number with it (the first frame 1 beside the current frame 5 reads 15): the bound's label is left out while either
// is that near, at either end.
// A line shorter than both rows of labels at their size gives up graduation and cursor height, never label rows:
// the current frame's label, at the top, shows as many rows at the usual height as on a tall line.
TEST_F(TimelineWidget, TheCurrentFramesLabelIsWholeOnALineOfTheUsualHeight) {
    auto* t = makeTimeline();
    app()->getTimeLine()->onFrameChanged(50);
    // The first rows of orange ink over the current frame, from the top down to the first row without: the label,
    // which stands clear of the cursor below it.
    const auto labelRows = [&](const QString& name, int* first) {
        const QImage image = grab(name);
        const int centre = columnOf(t, 50);
        const auto inked = [&](int y) {
            for (int x = centre - 12; x <= centre + 12; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 150 && c.green() > 60 && c.green() < 200 && c.blue() < 90) return true;
            }
            return false;
        };
        int y = 0;
        while (y < image.height() && !inked(y)) ++y;
        *first = y;
        while (y < image.height() && inked(y)) ++y;
        return y - *first;
    };
    int top = 0, tallTop = 0;
    const int rows = labelRows("timeline_label_usual_height", &top);
    t->setFixedSize(1000, 90);
    QApplication::processEvents();
    const int tallRows = labelRows("timeline_label_tall", &tallTop);
    ASSERT_GT(tallRows, 5);
    EXPECT_GT(top, 0) << "the label's ink starts below the line's top edge";
    EXPECT_EQ(rows, tallRows);
}

TEST_F(TimelineWidget, ABoundsLabelGivesWayToTheCurrentAndHoveredFramesLabelsItWouldRunInto) {
    auto* t = makeTimeline();
    t->setBoundaries(1, 300);
    t->centerOn(1, 300);
    // The light grey pixels of the label band in the columns about a bound: its label, when drawn (the current and
    // hovered frames' labels are in colour, the marks and the ticks lie below the band).
    const auto labelPixels = [&](int current, int hovered, double bound, const char* name) {
        app()->getTimeLine()->onFrameChanged(current);
        if (hovered >= 0) {
            const QPoint at(columnOf(t, hovered), 20);
            QMouseEvent move(QEvent::MouseMove, at, t->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(t, &move);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(t, &leave);
        }
        const QImage image = grab(QString::fromLatin1(name));
        const int centre = columnOf(t, bound);
        int count = 0;
        for (int x = std::max(0, centre - 25); x < std::min(image.width(), centre + 25); ++x) {
            for (int y = 0; y < image.height() / 5; ++y) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 100 && std::abs(c.red() - c.green()) < 25 && std::abs(c.green() - c.blue()) < 25) ++count;
            }
        }
        return count;
    };
    const struct {
        const char* name;
        double bound;
        int near, far;
    } cases[] = {{"first", 1, 5, 150}, {"last", 300, 296, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int labelled = labelPixels(c.far, -1, c.bound, "timeline_bound_label");
        const int besideCurrent = labelPixels(c.near, -1, c.bound, "timeline_bound_beside_current");
        const int underPointer = labelPixels(c.far, static_cast<int>(c.bound), c.bound, "timeline_bound_hovered");
        const int pointerAway = labelPixels(c.far, c.far - 40, c.bound, "timeline_bound_pointer_away");
        EXPECT_GT(labelled, 5) << "away from the current frame the bound's label shows";
        EXPECT_LT(besideCurrent, labelled / 3) << "the bound's label is left out beside the current frame's";
        EXPECT_LT(underPointer, labelled / 3) << "the bound's label is left out under the hovered frame's";
        EXPECT_EQ(pointerAway, labelled) << "a pointer elsewhere leaves the bound's label as it is";
    }
}

// The label of the frame under the pointer, drawn where the current frame's stands, would garble both: it stands
// aside, on the pointer's side and clear of the current frame's label, and is left out while the pointer is on the
// current frame, whose label reads the same.
TEST_F(TimelineWidget, TheHoveredFramesLabelStandsClearOfTheCurrentFramesLabel) {
    auto* t = makeTimeline();
    t->setBoundaries(1, 300);
    t->centerOn(1, 300);
    app()->getTimeLine()->onFrameChanged(150);
    const auto picture = [&](int hovered, const QString& name) {
        if (hovered >= 0) {
            const QPoint at(columnOf(t, hovered), 20);
            QMouseEvent move(QEvent::MouseMove, at, t->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(t, &move);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(t, &leave);
        }
        return grab(name);
    };
    const QImage alone = picture(-1, QStringLiteral("timeline_current_label"));
    // The rows of the cursors' labels, above their triangles.
    const int kLabelRows = alone.height() / 5;
    const int current = columnOf(t, 150);
    const auto inked = [&](const QImage& image, int x) {
        for (int y = 0; y < kLabelRows; ++y) {
            if (image.pixel(x, y) != alone.pixel(current - 150, y)) return true;
        }
        return false;
    };
    // The current frame's label, alone in the band about it.
    int left = current + 60, right = current - 60;
    for (int x = current - 60; x < current + 60; ++x) {
        if (inked(alone, x)) left = std::min(left, x), right = std::max(right, x);
    }
    ASSERT_GT(right - left, 8) << "the current frame's label is drawn";

    const struct {
        int hovered;
        int side;  // where the hovered label stands: +1 right of the current frame's, -1 left of it, 0 nowhere
    } cases[] = {{152, +1}, {148, -1}, {150, 0}};
    for (const auto& c : cases) {
        const QImage image = picture(c.hovered, QStringLiteral("timeline_hovered_%1").arg(c.hovered));
        SCOPED_TRACE(c.hovered);
        int changed = 0, beside = 0;
        for (int x = left - 2; x <= right + 2; ++x) {
            for (int y = 0; y < kLabelRows; ++y) changed += image.pixel(x, y) != alone.pixel(x, y);
        }
        for (int x = right + 3; x < right + 60; ++x) beside += c.side > 0 && inked(image, x);
        for (int x = left - 60; x < left - 2; ++x) beside += c.side < 0 && inked(image, x);
        EXPECT_EQ(changed, 0) << "the current frame's label stays as it is";
        if (c.side != 0) {
            EXPECT_GT(beside, 8) << "the hovered frame's label shows beside it";
        } else {
            EXPECT_TRUE(image.copy(0, 0, image.width(), kLabelRows) == alone.copy(0, 0, alone.width(), kLabelRows))
                << "no second label of the current frame";
        }
    }
}

// A timecode is wider than the margin the line leaves before its first frame and after its last: the labels of
// the current frame and of the bounds there stand as near their marks as they can while whole, not cut by the
// line's ends.
TEST_F(TimelineWidget, TheCursorAndBoundLabelsStayWholeAtEitherEndOfTheLine) {
    // In the program's own font, whose characters' advances add up to more than a string's.
    const QFont before = QApplication::font();
    registerApplicationFonts();
    QApplication::setFont(QFont(applicationFontFamily(), AppFont().pointSize));
    auto* t = makeTimeline();
    QApplication::setFont(before);
    t->setBoundaries(1, 250);
    t->onTimeFormatChanged(0);
    t->centerOn(1, 250, 5);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(t, &leave);
    const auto orange = [](const QColor& c) {
        return c.red() > 150 && c.green() > 60 && c.green() < 200 && c.blue() < 90;
    };
    const auto grey = [](const QColor& c) {
        return c.red() > 100 && std::abs(c.red() - c.green()) < 25 && std::abs(c.green() - c.blue()) < 25;
    };
    // The first and last columns of ink of a colour between columns `from` and `to`, in the rows of the labels over
    // the marks: those of the current frame's label in the middle of the line.
    int top = -1, bottom = -1;
    QImage image;
    const auto show = [&](int frame, const char* name) {
        app()->getTimeLine()->onFrameChanged(frame);
        image = grab(QString::fromLatin1(name));
    };
    const auto span = [&](const std::function<bool(const QColor&)>& ink, int from, int to) {
        std::pair<int, int> columns{to, -1};
        for (int y = top; y < bottom; ++y) {
            for (int x = from; x < to; ++x) {
                if (ink(image.pixelColor(x, y))) columns = {std::min(columns.first, x), std::max(columns.second, x)};
            }
        }
        return columns;
    };
    show(121, "timeline_timecode_middle");
    const auto rowInked = [&](int y) {
        for (int x = 0; x < image.width(); ++x)
            if (orange(image.pixelColor(x, y))) return true;
        return false;
    };
    for (top = 0; top < image.height() && !rowInked(top);) ++top;
    for (bottom = top; bottom < image.height() && rowInked(bottom);) ++bottom;
    const auto middle = span(orange, 0, image.width());
    const int width = middle.second - middle.first;
    ASSERT_GT(width, 30) << "the label is drawn";

    const int w = image.width();
    const auto firstBound = span(grey, 0, w / 2), lastBound = span(grey, w / 2, w);
    EXPECT_GT(firstBound.first, 0);
    EXPECT_NEAR(firstBound.second - firstBound.first, width, 3) << "the first bound's label is whole";
    EXPECT_LT(lastBound.second, w - 1);
    EXPECT_NEAR(lastBound.second - lastBound.first, width, 3) << "the last bound's label is whole";

    show(1, "timeline_timecode_first");
    const auto first = span(orange, 0, w);
    EXPECT_GT(first.first, 0);
    EXPECT_NEAR(first.second - first.first, width, 2) << "the label of the first frame is whole";
    show(250, "timeline_timecode_last");
    const auto last = span(orange, 0, w);
    EXPECT_LT(last.second, w - 1);
    EXPECT_NEAR(last.second - last.first, width, 2) << "the label of the last frame is whole";
}

// The label of a current frame out of view is not drawn at an end of the line, where it would read as the frame
// there; a cursor at the very end still keeps its label whole inside the line.
TEST_F(TimelineWidget, TheCurrentFramesLabelShowsOnlyWhileItsCursorIsInView) {
    auto* t = makeTimeline();
    t->setBoundaries(1, 250);
    t->centerOn(80, 120, 5);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(t, &leave);
    // The cursor's own colour: nothing else on the line wears it.
    const auto orangeColumns = [&](int frame, const char* name) {
        app()->getTimeLine()->onFrameChanged(frame);
        const QImage image = grab(QString::fromLatin1(name));
        std::pair<int, int> columns{image.width(), -1};
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 150 && c.green() > 60 && c.green() < 200 && c.blue() < 90)
                    columns = {std::min(columns.first, x), std::max(columns.second, x)};
            }
        }
        return columns;
    };
    const auto inView = orangeColumns(100, "timeline_current_in_view");
    ASSERT_GE(inView.second, 0) << "the cursor and its label are drawn";
    for (const auto& [frame, name] : {std::pair{1, "timeline_current_before_view"},
                                      std::pair{1000, "timeline_current_after_view"}}) {
        EXPECT_EQ(orangeColumns(frame, name).second, -1) << "no cursor or label for frame " << frame;
    }
    const int w = t->width();
    const auto atEnd = orangeColumns(75, "timeline_current_at_left_end");
    EXPECT_EQ(atEnd.first, 0) << "the cursor at the left end is drawn";
    EXPECT_GT(atEnd.second, 5) << "its label stands inside the line";
    const auto atOtherEnd = orangeColumns(125, "timeline_current_at_right_end");
    EXPECT_LT(atOtherEnd.first, w - 6);
}

// Neighbouring labels may differ in width (99000 stands beside 100000, and a timecode is wider still): wherever the
// time line is framed and whichever format it shows, the labels it draws stand clear of one another.
TEST_F(TimelineWidget, TickLabelsNeverRunIntoOneAnotherInEitherFormat) {
    auto* t = makeTimeline();
    int framings = 0, labelled = 0;
    for (const int format : {0, 1}) {
        t->onTimeFormatChanged(format);
        for (const int left : {-1037, 0, 1, 86390, 8639990}) {
            for (double span = 20; span < 3e5; span *= 1.013) {
                t->centerOn_tripleSync(left, static_cast<SequenceTime>(left + span));
                const std::vector<TimeLineGui::TickLabel> labels = t->tickLabels();
                ++framings;
                labelled += labels.size() > 1;
                for (size_t k = 1; k < labels.size(); ++k) {
                    ASSERT_LT(labels[k - 1].box.right(), labels[k].box.left())
                        << (format ? "frames " : "timecode ") << left << " + " << span << ": "
                        << labels[k - 1].text.toStdString() << " runs into " << labels[k].text.toStdString();
                }
            }
        }
    }
    EXPECT_GT(labelled, framings * 9 / 10) << "nearly every framing labels several graduations";
}

/// Frame numbers past a million are written with every digit on the graduations, as the current frame's label
/// writes them: neighbouring graduations never read alike.
TEST_F(TimelineWidget, TickLabelsWriteFramesPastAMillionWithEveryDigit) {
    auto* t = makeTimeline();
    t->onTimeFormatChanged(1);
    t->onProjectFrameRangeChanged(INT_MIN, INT_MAX);
    for (const auto& [left, right] : {std::pair(1234560, 1234580), std::pair(0, 3000000), std::pair(-2147483000, -2147482980)}) {
        SCOPED_TRACE(std::to_string(left) + " to " + std::to_string(right));
        t->centerOn_tripleSync(left, right);
        const std::vector<TimeLineGui::TickLabel> labels = t->tickLabels();
        ASSERT_GT(labels.size(), 1u);
        QSet<QString> texts;
        for (const TimeLineGui::TickLabel& label : labels) {
            bool whole = false;
            const qlonglong frame = label.text.toLongLong(&whole);
            EXPECT_TRUE(whole) << label.text.toStdString();
            EXPECT_EQ(QString::number(frame).toStdString(), label.text.toStdString());
            EXPECT_FALSE(texts.contains(label.text)) << label.text.toStdString() << " twice";
            texts.insert(label.text);
        }
    }
}

/// Timecode counts frames at the project's rate: a new rate relabels the line at once, not at its next repaint.
TEST_F(TimelineWidget, ANewProjectFrameRateRelabelsTheTimecodeAtOnce) {
    auto* t = makeTimeline();
    t->onTimeFormatChanged(0);
    t->centerOn_tripleSync(0, 100);
    GuiApp::settle();
    const auto rate = std::static_pointer_cast<KnobDouble>(app()->getProject()->getKnobByName("frameRate"));
    ASSERT_TRUE(rate);
    const double before = rate->getValue();
    const int paints = t->paintCount();
    rate->setValue(25., ViewSpec::all(), 0, eValueChangedReasonUserEdited);
    EXPECT_TRUE(GuiApp::waitFor([&] { return t->paintCount() > paints; }));
    rate->setValue(before, ViewSpec::all(), 0, eValueChangedReasonUserEdited);
}

TEST_F(TimelineWidget, BoundsIgnoreAReversedRangeAndFollowTheProjectUntilEdited) {
    auto* t = makeTimeline();
    t->setBoundaries(10, 5);
    EXPECT_EQ(t->leftBound(), 1);
    EXPECT_FALSE(t->isFrameRangeEdited());
    t->onProjectFrameRangeChanged(5, 50);
    EXPECT_EQ(t->leftBound(), 5);
    EXPECT_EQ(t->rightBound(), 50);
    EXPECT_FALSE(t->isFrameRangeEdited());
    t->setBoundaries(8, 9);
    t->onProjectFrameRangeChanged(1, 200);
    EXPECT_EQ(t->rightBound(), 9) << "a range the user set stays";

    t->centerOn_tripleSync(10, 10);  // an empty range changes nothing
    EXPECT_TRUE(std::isfinite(t->zoomFactor()));
    t->centerOn(1, 100, 5);
    EXPECT_DOUBLE_EQ(t->zoomFactor(), 1000. / 109);
}

/// The widest range a project holds, every frame an int has: the line shows it, seeks to its ends and moves its
/// bounds without any frame number wrapping to the other end.
TEST_F(TimelineWidget, TheWidestRangeOfFramesIsShownSeekedAndEditedWithoutWrapping) {
    auto* t = makeTimeline();
    const TimeLinePtr time = app()->getTimeLine();
    t->onProjectFrameRangeChanged(INT_MIN, INT_MAX);
    EXPECT_EQ(t->leftBound(), INT_MIN);
    EXPECT_EQ(t->rightBound(), INT_MAX);
    EXPECT_DOUBLE_EQ(t->zoomLeft(), double(INT_MIN) - 5);
    EXPECT_DOUBLE_EQ(t->toTimeLine(1000), double(INT_MAX) + 5);
    SequenceTime left = 0, right = 0;
    t->getVisibleRange(&left, &right);
    EXPECT_EQ(left, INT_MIN);
    EXPECT_EQ(right, INT_MAX);
    grab("timeline_widest_range");

    // A click near either end seeks near that end; one past the last frame holds at it.
    const double framesPerColumn = (double(INT_MAX) - INT_MIN + 10) / 1000;
    click({2, 20});
    EXPECT_NEAR(time->currentFrame(), double(INT_MIN) + framesPerColumn * 2, framesPerColumn);
    click({998, 20});
    EXPECT_NEAR(time->currentFrame(), double(INT_MAX) - framesPerColumn * 2, framesPerColumn);
    t->centerOn_tripleSync(INT_MAX - 100, INT_MAX);  // the last hundred frames, and the room after them
    QTest::mousePress(t, Qt::LeftButton, Qt::NoModifier, {500, 20});
    QMouseEvent past(QEvent::MouseMove, {1400, 20}, t->mapToGlobal(QPoint(1400, 20)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(t, &past);
    QTest::mouseRelease(t, Qt::LeftButton, Qt::NoModifier, {1400, 20});
    EXPECT_EQ(time->currentFrame(), INT_MAX);

    // Control-click moves the nearer bound: the first in the left part, the last in the right.
    t->onProjectFrameRangeChanged(INT_MIN, INT_MAX);
    click({100, 20}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_NEAR(t->leftBound(), double(INT_MIN) + framesPerColumn * 100, framesPerColumn);
    EXPECT_EQ(t->rightBound(), INT_MAX);
    click({900, 20}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_NEAR(t->rightBound(), double(INT_MAX) - framesPerColumn * 100, framesPerColumn);
    EXPECT_LT(t->leftBound(), 0);

    t->centerOn_tripleSync(INT_MIN, INT_MAX);
    EXPECT_DOUBLE_EQ(t->zoomFactor(), 1000 / (double(INT_MAX) - INT_MIN));
}

/// A playback thread reads the bounds while the window sets them: each read is a pair that was set, never half of one.
TEST_F(TimelineWidget, AnotherThreadReadsTheBoundsWhollyWhileTheWindowSetsThem) {
    auto* t = makeTimeline();
    t->setBoundaries(1, 11);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            SequenceTime first = 0, last = 0;
            t->getBounds(&first, &last);
            if (last - first != 10) ++torn;
            ++reads;
        }
    });
    for (int i = 1; i <= 2000 || reads < 100; ++i) t->setBoundaries(i, i + 10);
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

TEST(TimelineLabels, TheHoveredLabelStandsAsideOfTheCurrentOneWhereThereIsRoom) {
    struct Case {
        double pointer, current, width, column;
    };
    // Labels 20 pixels wide, 6 pixels apart at least: centres 26 pixels apart.
    const Case cases[] = {{500, 400, 1000, 500}, {426, 400, 1000, 426}, {410, 400, 1000, 426}, {390, 400, 1000, 374},
                          {400, 400, 1000, 426}, {990, 985, 1000, 959}, {10, 15, 1000, 41},   {22, 20, 40, NAN},
                          // Whole at the ends of the line.
                          {3, 500, 1000, 10},    {998, 500, 1000, 990}};
    for (const Case& c : cases) {
        const double column = timelineHoverLabelColumn(c.pointer, 10, c.current, 10, 6, c.width);
        if (std::isnan(c.column)) {
            EXPECT_TRUE(std::isnan(column)) << c.pointer;
        } else {
            EXPECT_EQ(column, c.column) << c.pointer;
        }
    }
}

TEST(TimelineLabels, TimecodeCountsFramesModuloTheCeilingOfTheRate) {
    struct Case {
        double value, fps;
        const char* text;
    };
    const Case cases[] = {{3725, 24, "00:02:35:05"}, {-30, 25, "-00:00:01:05"}, {47, 23.976, "00:00:01:23"},
                          {90000, 25, "01:00:00:00"}, {12, 0, "00:00:12:00"},    {5, -3, "00:00:05:00"},
                          // A rate past every frame number holds them all in its first second.
                          {3725, 1e300, "00:00:00:3725"}, {3725, INFINITY, "00:00:00:3725"}};
    for (const Case& c : cases) EXPECT_EQ(timelineTimecode(c.value, c.fps).toStdString(), c.text) << c.value;
}

}  // namespace
}  // namespace Ombrix::Test
