// The histogram panel in the real windowed program: what it measures of the viewer it follows, and when.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/app/AppInstance.h"
#include "engine/app/AppManager.h"
#include "engine/app/CreateNodeArgs.h"
#include "engine/app/PluginIds.h"
#include "engine/group/NodeCollection.h"
#include "engine/knobs/value/Knob.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "engine/viewer/ViewerInstance.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGraph.h"
#include "gui/overlays/Histogram.h"
#include "gui/panes/ProjectGui.h"
#include "gui/panes/TabWidget.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

/// Counts the queued calls that reach `panel`: the measures its worker sends back come that way.
class QueuedCalls : public QObject {
public:
    explicit QueuedCalls(QObject* panel) : _panel(panel) { panel->installEventFilter(this); }
    ~QueuedCalls() override {
        if (_panel) _panel->removeEventFilter(this);
    }
    int count = 0;

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) ++count;
        return false;
    }

private:
    QPointer<QObject> _panel;
};

double fromSRGB(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

/// The value at the centre of the highest bin.
double peakOf(const Histogram& h, int channel) {
    const std::vector<float> bins = h.getHistogram(channel);
    if (bins.empty()) return -1;
    const auto top = std::max_element(bins.begin(), bins.end()) - bins.begin();
    double left, bottom, right, topY;
    h.getVisibleRange(&left, &bottom, &right, &topY);
    return left + (top + 0.5) * (right - left) / bins.size();
}

QAction* targetAction(Histogram* h, const QString& text) {
    for (QAction* menu : h->getContextMenu()->actions()) {
        if (!menu->menu() || menu->text() != QStringLiteral("Viewer target")) continue;
        for (QAction* a : menu->menu()->actions()) {
            if (a->text() == text) return a;
        }
    }
    return nullptr;
}

/// How many pixels of the image are mostly of the colour that `test` accepts.
int countPixels(const QImage& image, const std::function<bool(const QColor&)>& test) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += test(image.pixelColor(x, y));
    return n;
}

/// Writes a plate of one colour in the program's home folder: its path, to start the program with.
QString writePlate(GuiApp& program, int width, int height, QColor colour) {
    QImage plate(width, height, QImage::Format_RGB32);
    plate.fill(colour);
    const QString path = QString::fromStdString(program.home().file("plate.png"));
    plate.save(path);
    return path;
}

/// The window's first viewer pane, once it shows the image that the program was started with.
void firstViewerShowingTheImage(GuiApp& app, Gui* window, ViewerTab*& viewerPane) {
    const QList<ViewerTab*> panes = window->findChildren<ViewerTab*>();
    ASSERT_FALSE(panes.isEmpty());
    viewerPane = panes.front();
    ASSERT_TRUE(app.waitFor([&] { return viewerPane->getViewer()->displayingImage(); }));
}

/// A new histogram in the pane of the window's node graph, made that pane's current tab.
void newHistogramInTheGraphsPane(Gui* window, Histogram*& histogram) {
    auto* graph = window->findChild<NodeGraph*>();
    ASSERT_TRUE(graph && graph->getParentPane());
    TabWidget* pane = graph->getParentPane();
    pane->newHistogramHere();
    histogram = dynamic_cast<Histogram*>(window->getHistograms().front());
    ASSERT_TRUE(histogram);
    pane->makeCurrentTab(pane->count() - 1);
}

/// The window's first viewer pane showing the image the program was started with, and a new histogram in the node
/// graph's pane once it has measured that image.
void histogramOfTheImage(GuiApp& app, Gui*& window, ViewerTab*& viewerPane, Histogram*& histogram) {
    window = app.firstInstance()->getGui();
    ASSERT_NO_FATAL_FAILURE(firstViewerShowingTheImage(app, window, viewerPane));
    ASSERT_NO_FATAL_FAILURE(newHistogramInTheGraphsPane(window, histogram));
    ASSERT_TRUE(app.waitFor([&] { return histogram->isVisible() && histogram->hasImage(); }));
}

TEST(HistogramPanel, FollowsTheCurrentViewerRecomputesWhenItRendersOrIsZoomedAndShowsMissingImageForNone) {
    GuiApp program;
    program.settings["linearPickers"] = false;  // the viewer's picker reads display values, the panel linear ones
    const QString path = writePlate(program, 64, 32, QColor(200, 100, 50));
    const int status = program.run({path}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ViewerTab* viewerPane = nullptr;
        ASSERT_NO_FATAL_FAILURE(firstViewerShowingTheImage(app, window, viewerPane));

        // A new histogram in the node graph's pane, shown there.
        auto* graph = window->findChild<NodeGraph*>();
        ASSERT_TRUE(graph);
        TabWidget* pane = graph->getParentPane();
        ASSERT_TRUE(pane);
        pane->newHistogramHere();
        ASSERT_EQ(window->getHistograms().size(), 1u);
        auto* histogram = dynamic_cast<Histogram*>(window->getHistograms().front());
        ASSERT_TRUE(histogram);
        EXPECT_EQ(histogram->getScriptName(), QStringLiteral("histogram1"));
        pane->makeCurrentTab(pane->count() - 1);
        ASSERT_TRUE(app.waitFor([&] { return histogram->isVisible() && histogram->width() > 100; }));

        // Fitted: values from 0 to 1, counts from 0 to 10; "Current Viewer", input A and the RGB mode.
        double left, bottom, right, top;
        histogram->getVisibleRange(&left, &bottom, &right, &top);
        EXPECT_DOUBLE_EQ(left, 0);
        EXPECT_NEAR(right, 1, 1e-9);
        EXPECT_NEAR(top, 10, 1e-9);
        EXPECT_TRUE(targetAction(histogram, QStringLiteral("Current Viewer"))->isChecked());
        EXPECT_EQ(histogram->getViewerTextureInputDisplayed(), 0);

        // The plate's three channels peak at their linear values, drawn in their colours.
        ASSERT_TRUE(app.waitFor([&] { return histogram->hasImage() && !histogram->getHistogram(2).empty(); }));
        EXPECT_EQ(histogram->getBinCount(), static_cast<unsigned>(histogram->width()));
        const double binWidth = 1. / histogram->width();
        EXPECT_NEAR(peakOf(*histogram, 0), fromSRGB(200 / 255.), 3 * binWidth);
        EXPECT_NEAR(peakOf(*histogram, 1), fromSRGB(100 / 255.), 3 * binWidth);
        EXPECT_NEAR(peakOf(*histogram, 2), fromSRGB(50 / 255.), 3 * binWidth);
        histogram->repaint();
        const QImage drawn = histogram->grabFramebuffer();
        GuiApp::save(drawn, "histogram_rgb");
        GuiApp::save(window->grab().toImage(), "histogram_window");
        EXPECT_GT(countPixels(drawn, [](const QColor& c) { return c.red() > 120 && c.green() < 80 && c.blue() < 80; }), 20)
            << "red bars";
        EXPECT_GT(countPixels(drawn, [](const QColor& c) { return c.green() > 100 && c.red() < 60 && c.blue() < 60; }), 20)
            << "green bars";

        // A render of the viewer it follows measures again.
        const int afterFirst = histogram->getRequestCount();
        viewerPane->getViewer()->clearViewer();
        viewerPane->getInternalNode()->renderCurrentFrame(false);
        ASSERT_TRUE(app.waitFor([&] { return histogram->getRequestCount() > afterFirst; }));

        // So does a wheel notch, over a smaller range.
        const int beforeZoom = histogram->getRequestCount();
        const QPointF middle(histogram->width() / 2., histogram->height() / 2.);
        QWheelEvent wheel(middle, histogram->mapToGlobal(middle.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(histogram, &wheel);
        EXPECT_EQ(histogram->getRequestCount(), beforeZoom + 1);
        histogram->getVisibleRange(&left, &bottom, &right, &top);
        EXPECT_LT(right - left, 1);
        ASSERT_TRUE(app.waitFor([&] { return std::abs(peakOf(*histogram, 0) - fromSRGB(200 / 255.)) < 0.02; }));

        // A resize keeps the zoomed range; the viewer's fit key brings back 0 to 1 and 0 to 10.
        double zoomedLeft, zoomedRight;
        histogram->getVisibleRange(&zoomedLeft, &bottom, &zoomedRight, &top);
        histogram->setFocus();
        QTest::keyClick(histogram, Qt::Key_F);
        histogram->getVisibleRange(&left, &bottom, &right, &top);
        EXPECT_DOUBLE_EQ(left, 0);
        EXPECT_NEAR(right, 1, 1e-9);
        EXPECT_NEAR(top, 10, 1e-9);

        // The pointer over the plot reads the bins under it; in mode G the value goes to the second text.
        const QPoint column(histogram->width() / 3, histogram->height() / 2);
        QMouseEvent hover(QEvent::MouseMove, column, histogram->mapToGlobal(column), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(histogram, &hover);
        QStringList texts = histogram->getPickerTexts();
        EXPECT_TRUE(texts[0].startsWith(QStringLiteral("x="))) << texts.join('|').toStdString();
        EXPECT_TRUE(texts[1].startsWith(QStringLiteral("r=")) && texts[2].startsWith(QStringLiteral("g=")) &&
                    texts[3].startsWith(QStringLiteral("b=")))
            << texts.join('|').toStdString();
        QAction* modeG = nullptr;
        for (QAction* menu : histogram->getContextMenu()->actions()) {
            if (menu->menu() && menu->text() == QStringLiteral("Display mode")) modeG = menu->menu()->actions()[4];
        }
        ASSERT_TRUE(modeG);

        // A pointer resting on the red peak: once the measure of mode G arrives, its text reads the green bins
        // there, which are empty, and not the red bins of the measure before.
        ASSERT_TRUE(app.waitFor([&] { return std::abs(peakOf(*histogram, 0) - fromSRGB(200 / 255.)) < 3 * binWidth; }));
        const std::vector<float> reds = histogram->getHistogram(0);
        const QPoint peak(static_cast<int>(std::max_element(reds.begin(), reds.end()) - reds.begin()),
                          histogram->height() / 2);
        QMouseEvent onPeak(QEvent::MouseMove, peak, histogram->mapToGlobal(peak), Qt::NoButton, Qt::NoButton,
                           Qt::NoModifier);
        QApplication::sendEvent(histogram, &onPeak);
        texts = histogram->getPickerTexts();
        ASSERT_TRUE(texts[1].startsWith(QStringLiteral("r=")));
        EXPECT_GT(texts[1].mid(2).toDouble(), 1.) << texts.join('|').toStdString();
        modeG->trigger();
        ASSERT_TRUE(app.waitFor([&] { return histogram->hasImage() && histogram->getHistogram(1).empty(); }));
        texts = histogram->getPickerTexts();
        ASSERT_TRUE(texts[2].startsWith(QStringLiteral("g="))) << texts.join('|').toStdString();
        EXPECT_LT(texts[2].mid(2).toDouble(), 1e-3) << texts.join('|').toStdString();
        EXPECT_TRUE(texts[1].isEmpty()) << texts.join('|').toStdString();

        EXPECT_EQ(histogram->getDisplayMode(), 4);
        QApplication::sendEvent(histogram, &hover);
        texts = histogram->getPickerTexts();
        EXPECT_TRUE(texts[1].isEmpty() && texts[2].startsWith(QStringLiteral("g=")) && texts[3].isEmpty())
            << texts.join('|').toStdString();

        // The colour picked in the viewer is a line at each of its values, in the colour of its channel: in mode A
        // one grey line at alpha; in RGB one a channel and a grey one at alpha. Hidden again, the lines go.
        const auto rowsLitAt = [&](const QImage& image, double value, const std::function<bool(const QColor&)>& is) {
            const int column = static_cast<int>(std::lround(value * image.width()));
            int rows = 0;
            for (int y = 0; y < image.height(); ++y) {
                bool lit = false;
                for (int x = std::max(0, column - 2); x <= std::min(image.width() - 1, column + 2); ++x)
                    lit = lit || is(image.pixelColor(x, y));
                rows += lit;
            }
            return rows;
        };
        const auto grey = [](const QColor& c) {
            return std::abs(c.red() - 102) < 20 && std::abs(c.green() - 102) < 20 && std::abs(c.blue() - 102) < 20;
        };
        const auto red = [](const QColor& c) { return c.red() > 180 && c.green() < 90 && c.blue() < 90; };
        QAction* modeA = nullptr;
        QAction* modeRGB = nullptr;
        for (QAction* menu : histogram->getContextMenu()->actions()) {
            if (menu->menu() && menu->text() == QStringLiteral("Display mode")) {
                modeRGB = menu->menu()->actions()[0];
                modeA = menu->menu()->actions()[1];
            }
        }
        ASSERT_TRUE(modeA && modeRGB);
        modeA->trigger();
        histogram->setViewerCursor({0.2, 0.4, 0.6, 0.8});
        histogram->repaint();
        QImage picked = histogram->grabFramebuffer();
        GuiApp::save(picked, "histogram_picker_alpha");
        const int tall = histogram->height() * 3 / 4;
        EXPECT_GT(rowsLitAt(picked, 0.8, grey), tall) << "a grey line at alpha";
        EXPECT_LT(rowsLitAt(picked, 0.2, red), 5) << "no line at red in mode A";
        modeRGB->trigger();
        histogram->repaint();
        picked = histogram->grabFramebuffer();
        GuiApp::save(picked, "histogram_picker_rgb");
        EXPECT_GT(rowsLitAt(picked, 0.2, red), tall) << "a red line at red";
        EXPECT_GT(rowsLitAt(picked, 0.8, grey), tall) << "a grey line at alpha";
        histogram->hideViewerCursor();
        histogram->hideViewerCursor();
        histogram->repaint();
        picked = histogram->grabFramebuffer();
        EXPECT_LT(rowsLitAt(picked, 0.8, grey), 5);
        EXPECT_LT(rowsLitAt(picked, 0.2, red), 5);

        // The viewer's colour under the pointer reaches the panel that follows its input A: in mode R a grey line
        // at the display value of red, 200/255, away from the bars at its linear value.
        QAction* modeR = nullptr;
        for (QAction* menu : histogram->getContextMenu()->actions()) {
            if (menu->menu() && menu->text() == QStringLiteral("Display mode")) modeR = menu->menu()->actions()[3];
        }
        ASSERT_TRUE(modeR);
        modeR->trigger();
        ViewerGL* viewerWidget = viewerPane->getViewer();
        const QPoint middleOfPlate = viewerWidget->toWidgetCoordinates(QPointF(32, 16)).toPoint();
        viewerWidget->updateColorPicker(0, middleOfPlate.x(), middleOfPlate.y());
        histogram->repaint();
        picked = histogram->grabFramebuffer();
        GuiApp::save(picked, "histogram_picker_from_viewer");
        EXPECT_GT(rowsLitAt(picked, 200 / 255., grey), tall);
        // Off the image, the line goes: asked for a point outside it, and when the pointer leaves it.
        viewerWidget->updateColorPicker(0, 1, 1);
        histogram->repaint();
        EXPECT_LT(rowsLitAt(histogram->grabFramebuffer(), 200 / 255., grey), 5);
        viewerWidget->updateInfoWidgetColorPicker(QPointF(32, 16), middleOfPlate);
        histogram->repaint();
        EXPECT_GT(rowsLitAt(histogram->grabFramebuffer(), 200 / 255., grey), tall) << "the pointer over the image";
        const QPoint offPlate = viewerWidget->toWidgetCoordinates(QPointF(-8, 16)).toPoint();
        viewerWidget->updateInfoWidgetColorPicker(QPointF(-8, 16), offPlate);
        histogram->repaint();
        EXPECT_LT(rowsLitAt(histogram->grabFramebuffer(), 200 / 255., grey), 5) << "the pointer beside the image";
        viewerWidget->updateInfoWidgetColorPicker(QPointF(32, 16), middleOfPlate);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(viewerWidget, &leave);
        histogram->repaint();
        EXPECT_LT(rowsLitAt(histogram->grabFramebuffer(), 200 / 255., grey), 5) << "the pointer out of the viewer";

        // Another viewer's render measures nothing and clears the plot until the followed viewer's next image.
        const NodePtr reader = viewerPane->getInternalNode()->getInput(0) ? viewerPane->getInternalNode()->getInput(0)->getNode()
                                                                          : NodePtr();
        CreateNodeArgs args(kPluginIdViewer, app.firstInstance()->getProject());
        const NodePtr second = app.firstInstance()->createNode(args);
        ASSERT_TRUE(second);
        ASSERT_TRUE(app.waitFor([&] { return window->getViewersList().size() == 2; }));
        ViewerTab* secondPane = window->getViewersList().back();
        const int beforeOther = histogram->getRequestCount();
        QSignalSpy otherImage(secondPane->getViewer(), &ViewerGL::imageChanged);
        if (reader) second->connectInput(reader, 0);
        secondPane->getInternalNode()->renderCurrentFrame(false);
        if (reader) {
            EXPECT_TRUE(app.waitFor([&] { return !otherImage.isEmpty(); })) << "the other viewer's image";
        }
        GuiApp::settle();
        EXPECT_FALSE(histogram->hasImage());
        EXPECT_EQ(histogram->getRequestCount(), beforeOther);
        ASSERT_TRUE(viewerPane->getParentPane());
        viewerPane->getParentPane()->setCurrentWidget(viewerPane);  // the new viewer's tab came in front of it
        viewerPane->getViewer()->clearViewer();
        viewerPane->getInternalNode()->renderCurrentFrame(false);
        EXPECT_TRUE(app.waitFor([&] { return histogram->hasImage(); })) << "the followed viewer's image";
        // The colour under the pointer of the other viewer is no colour of the followed image: it draws no line.
        viewerWidget->updateColorPicker(0, 1, 1);
        ViewerGL* otherWidget = secondPane->getViewer();
        ASSERT_TRUE(otherWidget->displayingImage());
        const QPoint overOther = otherWidget->toWidgetCoordinates(QPointF(32, 16)).toPoint();
        otherWidget->updateColorPicker(0, overOther.x(), overOther.y());
        histogram->repaint();
        EXPECT_LT(rowsLitAt(histogram->grabFramebuffer(), 200 / 255., grey), 5) << "the other viewer's colour";
        viewerWidget->updateColorPicker(0, middleOfPlate.x(), middleOfPlate.y());
        histogram->repaint();
        EXPECT_GT(rowsLitAt(histogram->grabFramebuffer(), 200 / 255., grey), tall) << "the followed viewer's colour";
        viewerWidget->updateColorPicker(0, 1, 1);

        // The followed input stops showing its image, disconnected or cleared: the plot gives way to the
        // missing-image mark at once, with no new measure, and a zoom of the panel does not measure the image that
        // the viewer keeps but no longer shows.
        for (const bool clear : {false, true}) {
            ASSERT_TRUE(app.waitFor([&] { return histogram->hasImage(); }));
            GuiApp::settle();
            const int before = histogram->getRequestCount();
            if (clear) {
                viewerPane->getViewer()->clearViewer();
            } else {
                viewerPane->getViewer()->disconnectInputTexture(0, true);
            }
            EXPECT_FALSE(histogram->hasImage()) << (clear ? "cleared" : "disconnected");
            GuiApp::settle();
            EXPECT_FALSE(histogram->hasImage()) << (clear ? "cleared" : "disconnected");
            const QPointF centre(histogram->width() / 2., histogram->height() / 2.);
            QWheelEvent notch(centre, histogram->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(histogram, &notch);
            GuiApp::settle();
            EXPECT_FALSE(histogram->hasImage()) << (clear ? "cleared" : "disconnected") << ", then zoomed";
            EXPECT_EQ(histogram->getRequestCount(), before);
            viewerPane->getInternalNode()->renderCurrentFrame(false);
        }
        ASSERT_TRUE(app.waitFor([&] { return histogram->hasImage(); }));
        EXPECT_TRUE(targetAction(histogram, QString::fromStdString(second->getScriptName()))) << "listed by name";

        // Following input B, which shows nothing: a new image of input A neither measures nor clears.
        QAction* inputB = nullptr;
        for (QAction* menu : histogram->getContextMenu()->actions()) {
            if (menu->menu() && menu->text() == QStringLiteral("Viewer input")) inputB = menu->menu()->actions()[1];
        }
        ASSERT_TRUE(inputB);
        inputB->trigger();
        EXPECT_EQ(histogram->getViewerTextureInputDisplayed(), 1);
        EXPECT_FALSE(histogram->hasImage()) << "input B has no image";
        const int beforeA = histogram->getRequestCount();
        QSignalSpy imageA(viewerPane->getViewer(), &ViewerGL::imageChanged);
        viewerPane->getViewer()->clearViewer();
        viewerPane->getInternalNode()->renderCurrentFrame(false);
        EXPECT_TRUE(app.waitFor([&] {
            for (const QList<QVariant>& change : imageA) {
                if (change.at(0).toInt() == 0 && change.at(1).toBool()) return true;
            }
            return false;
        })) << "input A's image comes";
        GuiApp::settle();
        EXPECT_EQ(histogram->getRequestCount(), beforeA);

        // "-": the missing-image mark.
        QAction* none = targetAction(histogram, QStringLiteral("-"));
        ASSERT_TRUE(none);
        none->trigger();
        EXPECT_FALSE(histogram->hasImage());
        histogram->repaint();
        const QImage missing = histogram->grabFramebuffer();
        GuiApp::save(missing, "histogram_missing");
        EXPECT_GT(countPixels(missing, [](const QColor& c) { return c.red() > 150 && c.green() > 150 && c.blue() < 60; }),
                  histogram->width() / 2)
            << "the yellow cross";

        // The project's GUI records the panel by name, and makes one again by name, as a tab for the layout to place.
        const ProjectGuiItems& hooks = ProjectGui::items();
        ASSERT_TRUE(hooks.histograms && hooks.makeHistogram);
        EXPECT_EQ(hooks.histograms(window), std::list<std::string>{"histogram1"});
        PanelWidget* restored = hooks.makeHistogram(window, "histogram7");
        ASSERT_TRUE(restored);
        ASSERT_EQ(window->getHistograms().size(), 2u);
        EXPECT_EQ(window->getHistograms().back(), restored);
        EXPECT_EQ(restored->getScriptName(), QStringLiteral("histogram7"));
        EXPECT_EQ(restored->getLabel(), QStringLiteral("Histogram7")) << "its tab reads as its name";
        EXPECT_EQ(window->findExistingTab("histogram7"), restored);
        EXPECT_FALSE(hooks.makeHistogram(window, "histogram7")) << "a name that a tab has already";
        window->removeHistogram(restored);

        // Closing its tab deletes the panel.
        QPointer<Histogram> guard(histogram);
        pane->removeTab(histogram, true);
        EXPECT_TRUE(window->getHistograms().empty());
        ASSERT_TRUE(app.waitFor([&] { return guard.isNull(); }));
    });
    EXPECT_EQ(status, 0);
}

TEST(HistogramPanel, AMeasureStillOnItsWayWhenTheImageGoesIsNotShown) {
    GuiApp program;
    const QString path = writePlate(program, 64, 32, QColor(200, 100, 50));
    const int status = program.run({path}, [&](GuiApp& app) {
        Gui* window = nullptr;
        ViewerTab* viewerPane = nullptr;
        Histogram* histogram = nullptr;
        ASSERT_NO_FATAL_FAILURE(histogramOfTheImage(app, window, viewerPane, histogram));

        // A measure is asked for, and before it arrives the panel loses its image: by the target "-", or by the
        // image of a viewer it does not follow.
        const std::function<void()> losses[] = {
            [&] { targetAction(histogram, QStringLiteral("-"))->trigger(); },
            [&] { histogram->onViewerImageChanged(nullptr, 0, false); },
        };
        for (const auto& lose : losses) {
            targetAction(histogram, QStringLiteral("Current Viewer"))->trigger();
            ASSERT_TRUE(app.waitFor([&] { return histogram->hasImage(); }));
            GuiApp::settle();
            const int before = histogram->getRequestCount();
            const QueuedCalls back(histogram);
            histogram->computeHistogramAndRefresh();
            ASSERT_EQ(histogram->getRequestCount(), before + 1);
            lose();
            EXPECT_FALSE(histogram->hasImage());
            EXPECT_TRUE(app.waitFor([&] { return back.count > 0; })) << "the measure comes back";
            GuiApp::settle();
            EXPECT_FALSE(histogram->hasImage()) << "the late measure is of an image the panel no longer shows";
        }
    });
    EXPECT_EQ(status, 0);
}

// A viewer chosen by name is followed as the same viewer: through a rename, under its new name; through its deletion
// and the undo of it; and beside a viewer of the same name inside a group, each listed under its group's path.
TEST(HistogramPanel, AViewerChosenByNameIsFollowedThroughARenameAndItsDeletionsUndo) {
    GuiApp program;
    const QString path = writePlate(program, 64, 32, QColor(200, 100, 50));
    const int status = program.run({path}, [&](GuiApp& app) {
        Gui* window = nullptr;
        ViewerTab* viewerPane = nullptr;
        Histogram* histogram = nullptr;
        ASSERT_NO_FATAL_FAILURE(histogramOfTheImage(app, window, viewerPane, histogram));
        const NodePtr viewerNode = viewerPane->getInternalNode()->getNode();
        QAction* byName = targetAction(histogram, QString::fromStdString(viewerNode->getScriptName()));
        ASSERT_TRUE(byName);
        byName->trigger();
        ASSERT_TRUE(histogram->followsViewer(viewerPane->getViewer()));

        viewerNode->setScriptName("Hero");
        QApplication::processEvents();
        QAction* renamed = targetAction(histogram, QStringLiteral("Hero"));
        ASSERT_TRUE(renamed) << "listed under its new name";
        EXPECT_TRUE(renamed->isChecked());
        EXPECT_TRUE(histogram->followsViewer(viewerPane->getViewer()));
        const int before = histogram->getRequestCount();
        viewerPane->getViewer()->clearViewer();
        viewerPane->getInternalNode()->renderCurrentFrame(false);
        EXPECT_TRUE(app.waitFor([&] { return histogram->getRequestCount() > before && histogram->hasImage(); }))
            << "its next image is measured";

        // A second viewer, not the window's active one, chosen by name, deleted and brought back by its undo.
        const GuiAppInstancePtr instance = app.firstInstance();
        CreateNodeArgs secondArgs(kPluginIdViewer, instance->getProject());
        const NodePtr second = instance->createNode(secondArgs);
        ASSERT_TRUE(second);
        ASSERT_TRUE(app.waitFor([&] { return window->getViewersList().size() == 2; }));
        QApplication::processEvents();
        ViewerTab* secondPane = window->getViewersList().back();
        ASSERT_NE(window->getActiveViewer(), secondPane);
        QAction* secondAction = targetAction(histogram, QString::fromStdString(second->getScriptName()));
        ASSERT_TRUE(secondAction);
        secondAction->trigger();
        ASSERT_TRUE(histogram->followsViewer(secondPane->getViewer()));
        second->deactivate({}, true, false, true, false);
        QApplication::processEvents();
        EXPECT_FALSE(histogram->followsViewer(secondPane->getViewer()));
        EXPECT_FALSE(targetAction(histogram, QStringLiteral("Current Viewer"))->isChecked()) << "while it is gone";
        second->activate({}, true, false);
        QApplication::processEvents();
        EXPECT_TRUE(histogram->followsViewer(secondPane->getViewer())) << "the undo of its deletion";
        EXPECT_FALSE(targetAction(histogram, QStringLiteral("Current Viewer"))->isChecked());

        // A viewer inside a group, of the same script name as the one at the top level.
        CreateNodeArgs groupArgs(kPluginIdGroup, instance->getProject());
        const NodePtr groupNode = instance->createNode(groupArgs);
        ASSERT_TRUE(groupNode);
        const auto group = std::dynamic_pointer_cast<NodeCollection>(groupNode->getEffectInstance());
        ASSERT_TRUE(group);
        CreateNodeArgs innerArgs(kPluginIdViewer, group);
        const NodePtr inner = instance->createNode(innerArgs);
        ASSERT_TRUE(inner);
        inner->setScriptName(second->getScriptName());
        QApplication::processEvents();
        ViewerTab* innerPane = nullptr;
        for (ViewerTab* each : window->getViewersList()) {
            if (each->getInternalNode() && each->getInternalNode()->getNode() == inner) innerPane = each;
        }
        ASSERT_TRUE(innerPane);
        QAction* innerAction = targetAction(histogram, QString::fromStdString(inner->getFullyQualifiedName()));
        ASSERT_TRUE(innerAction) << inner->getFullyQualifiedName();
        EXPECT_TRUE(histogram->followsViewer(secondPane->getViewer())) << "the top-level one is still followed";
        innerAction->trigger();
        EXPECT_TRUE(histogram->followsViewer(innerPane->getViewer()));
        EXPECT_FALSE(histogram->followsViewer(secondPane->getViewer()));
    });
    EXPECT_EQ(status, 0);
}

// "Current Viewer" follows the window's active viewer: once another viewer becomes it, as a click in it makes it, the
// panel measures that viewer's image without waiting for it to render again, and drops the colour picked in the
// viewer before.
TEST(HistogramPanel, CurrentViewerMeasuresTheViewerThatBecomesTheActiveOne) {
    GuiApp program;
    const QString path = writePlate(program, 64, 32, QColor(200, 100, 50));
    const int status = program.run({path}, [&](GuiApp& app) {
        Gui* window = nullptr;
        ViewerTab* viewerPane = nullptr;
        Histogram* histogram = nullptr;
        ASSERT_NO_FATAL_FAILURE(histogramOfTheImage(app, window, viewerPane, histogram));
        const double binWidth = 1. / histogram->width();
        ASSERT_TRUE(app.waitFor([&] { return std::abs(peakOf(*histogram, 0) - fromSRGB(200 / 255.)) < 3 * binWidth; }));

        // A second viewer on a constant colour, shown in a pane of its own beside the first.
        const GuiAppInstancePtr instance = app.firstInstance();
        CreateNodeArgs constantArgs("kelvo.openfx.ConstantPlugin", instance->getProject());
        const NodePtr constant = instance->createNode(constantArgs);
        ASSERT_TRUE(constant);
        auto* colour = dynamic_cast<Knob<double>*>(constant->getKnobByName("color").get());
        ASSERT_TRUE(colour);
        const double rgba[4] = {0.1, 0.7, 0.3, 1};
        for (int d = 0; d < 4; ++d) colour->setValue(rgba[d], ViewSpec::all(), d);
        CreateNodeArgs viewerArgs(kPluginIdViewer, instance->getProject());
        const NodePtr second = instance->createNode(viewerArgs);
        ASSERT_TRUE(second);
        ASSERT_TRUE(app.waitFor([&] { return window->getViewersList().size() == 2; }));
        ViewerTab* secondPane = window->getViewersList().back();
        ASSERT_TRUE(secondPane->getParentPane() && viewerPane->getParentPane());
        secondPane->getParentPane()->removeTab(secondPane, false);
        window->getNodeGraph()->getParentPane()->appendTab(secondPane, secondPane);
        window->getNodeGraph()->getParentPane()->setCurrentWidget(secondPane);
        viewerPane->getParentPane()->setCurrentWidget(viewerPane);
        second->connectInput(constant, 0);
        ASSERT_TRUE(app.waitFor([&] { return secondPane->getViewer()->displayingImage(); }));
        // The histogram went on with the first viewer, now behind the second in the graph's pane: make it current again.
        window->getNodeGraph()->getParentPane()->setCurrentWidget(histogram);
        viewerPane->getInternalNode()->renderCurrentFrame(false);
        ASSERT_TRUE(app.waitFor([&] { return histogram->hasImage() && histogram->isVisible(); }));
        ASSERT_EQ(window->getActiveViewer(), viewerPane);
        histogram->setViewerCursor({0.5, 0.9, 0.9, 0.9});

        const int before = histogram->getRequestCount();
        window->setActiveViewer(secondPane);
        EXPECT_TRUE(histogram->followsViewer(secondPane->getViewer()));
        EXPECT_TRUE(app.waitFor([&] {
            return histogram->getRequestCount() > before && histogram->hasImage() &&
                   std::abs(peakOf(*histogram, 0) - 0.1) < 3 * binWidth;
        })) << "the red of the constant, not of the plate";
        histogram->repaint();
        const QImage drawn = histogram->grabFramebuffer();
        const int column = static_cast<int>(0.5 * drawn.width());
        int red = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = std::max(0, column - 2); x <= std::min(drawn.width() - 1, column + 2); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 90 && c.blue() < 90) {
                    ++red;
                    break;
                }
            }
        }
        EXPECT_LT(red, drawn.height() / 4) << "no line at the red picked in the other viewer";

        // The active viewer deleted, the one that is current then is measured at once.
        const int beforeDeletion = histogram->getRequestCount();
        second->deactivate({}, true, false, true, false);
        EXPECT_TRUE(app.waitFor([&] {
            return histogram->getRequestCount() > beforeDeletion && histogram->hasImage() &&
                   std::abs(peakOf(*histogram, 0) - fromSRGB(200 / 255.)) < 3 * binWidth;
        })) << "the red of the plate, once the constant's viewer is gone";
    });
    EXPECT_EQ(status, 0);
}

TEST(HistogramPanel, TheButtonsAndModifiersOfAPressPanZoomOrLeaveTheView) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        QWidget holder;
        holder.resize(400, 300);
        auto* histogram = new Histogram(app.firstInstance()->getGui(), nullptr);
        histogram->setParent(&holder);
        histogram->resize(400, 300);
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
        QApplication::processEvents();
        enum Outcome { kNothing, kPan, kZoom };
        struct Case {
            Qt::MouseButtons buttons;
            Qt::KeyboardModifiers modifiers;
            Outcome outcome;
        };
        const Qt::MouseButtons leftRight = Qt::LeftButton | Qt::RightButton;
        const Qt::MouseButtons middleRight = Qt::MiddleButton | Qt::RightButton;
        const Case cases[] = {
            {Qt::LeftButton, Qt::NoModifier, kNothing},
            {Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, kNothing},
            {Qt::LeftButton, Qt::AltModifier, kPan},
            {Qt::LeftButton, Qt::AltModifier | Qt::ShiftModifier, kPan},
            {Qt::LeftButton, Qt::AltModifier | Qt::MetaModifier, kZoom},
            {Qt::MiddleButton, Qt::NoModifier, kPan},
            {Qt::MiddleButton, Qt::AltModifier, kZoom},
            {Qt::MiddleButton, Qt::MetaModifier, kNothing},
            {Qt::MiddleButton | Qt::LeftButton, Qt::MetaModifier, kZoom},
            {middleRight, Qt::AltModifier, kZoom},
            {middleRight, Qt::NoModifier, kNothing},
            {leftRight, Qt::AltModifier | Qt::MetaModifier, kZoom},
            {leftRight, Qt::AltModifier, kNothing},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << ", modifiers " << c.modifiers);
            histogram->setFocus();
            QTest::keyClick(histogram, Qt::Key_F);  // fitted again
            double left0, bottom0, right0, top0;
            histogram->getVisibleRange(&left0, &bottom0, &right0, &top0);
            const QPoint from(200, 150), to(240, 120);
            QMouseEvent press(QEvent::MouseButtonPress, from, histogram->mapToGlobal(from), Qt::LeftButton, c.buttons,
                              c.modifiers);
            QApplication::sendEvent(histogram, &press);
            QMouseEvent move(QEvent::MouseMove, to, histogram->mapToGlobal(to), Qt::NoButton, c.buttons, c.modifiers);
            QApplication::sendEvent(histogram, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, to, histogram->mapToGlobal(to), Qt::LeftButton,
                                Qt::NoButton, c.modifiers);
            QApplication::sendEvent(histogram, &release);
            double left, bottom, right, top;
            histogram->getVisibleRange(&left, &bottom, &right, &top);
            const bool sameSize = std::abs((right - left) - (right0 - left0)) < 1e-9 &&
                                  std::abs((top - bottom) - (top0 - bottom0)) < 1e-9;
            const bool moved = left != left0 || bottom != bottom0;
            switch (c.outcome) {
                case kNothing:
                    EXPECT_TRUE(sameSize && !moved);
                    break;
                case kPan:
                    EXPECT_TRUE(sameSize && moved);
                    EXPECT_NEAR(left0 - left, 40 * (right0 - left0) / 400, 1e-9) << "the plot follows the pointer";
                    break;
                case kZoom:
                    EXPECT_LT(right - left, right0 - left0) << "to the right and up zooms in";
                    break;
            }
        }

        // A pan whose release the panel never hears, hidden meanwhile, ends there: the pointer moving over it again
        // with no button down leaves the view.
        const QPoint from(200, 150), to(240, 120), later(300, 60);
        QMouseEvent press(QEvent::MouseButtonPress, from, histogram->mapToGlobal(from), Qt::MiddleButton,
                          Qt::MiddleButton, Qt::NoModifier);
        QApplication::sendEvent(histogram, &press);
        QMouseEvent drag(QEvent::MouseMove, to, histogram->mapToGlobal(to), Qt::NoButton, Qt::MiddleButton,
                         Qt::NoModifier);
        QApplication::sendEvent(histogram, &drag);
        histogram->hide();
        histogram->show();
        double left0, bottom0, right0, top0;
        histogram->getVisibleRange(&left0, &bottom0, &right0, &top0);
        QMouseEvent hover(QEvent::MouseMove, later, histogram->mapToGlobal(later), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(histogram, &hover);
        double left, bottom, right, top;
        histogram->getVisibleRange(&left, &bottom, &right, &top);
        EXPECT_EQ(left, left0);
        EXPECT_EQ(bottom, bottom0);
        delete histogram;
    });
    EXPECT_EQ(status, 0);
}

TEST(HistogramPanel, AnImageMeasuredOnAMipmapIsMarkedDownscaled) {
    GuiApp program;
    const QString path = writePlate(program, 256, 128, QColor(90, 160, 30));
    const int status = program.run({path}, [&](GuiApp& app) {
        Gui* window = app.firstInstance()->getGui();
        ViewerTab* viewerPane = nullptr;
        ASSERT_NO_FATAL_FAILURE(firstViewerShowingTheImage(app, window, viewerPane));
        ViewerGL* viewer = viewerPane->getViewer();
        Histogram* histogram = nullptr;
        ASSERT_NO_FATAL_FAILURE(newHistogramInTheGraphsPane(window, histogram));
        ASSERT_TRUE(app.waitFor([&] { return histogram->isVisible() && histogram->width() > 100; }));

        // The warning's yellow, in the rows of the fifth text line at the right.
        const int h = QFontMetrics(QFont(appPTR->getAppFont(), appPTR->getAppFontSize())).height();
        auto warned = [&] {
            histogram->repaint();
            const QImage image = histogram->grabFramebuffer();
            int yellow = 0;
            for (int y = 4 * h + 30; y <= 6 * h + 30 && y < image.height(); ++y) {
                for (int x = image.width() / 2; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    yellow += c.red() > 150 && c.green() > 150 && c.blue() < 60;
                }
            }
            return yellow > 10;
        };
        auto measuredAfterRender = [&] {
            const int before = histogram->getRequestCount();
            viewer->clearViewer();
            viewerPane->getInternalNode()->renderCurrentFrame(false);
            return app.waitFor([&] { return histogram->getRequestCount() > before && histogram->hasImage(); });
        };
        viewer->zoomSlot(100);
        ASSERT_TRUE(measuredAfterRender());
        GuiApp::settle();
        EXPECT_FALSE(warned()) << "the full image";
        viewer->zoomSlot(25);
        ASSERT_TRUE(measuredAfterRender());
        EXPECT_TRUE(app.waitFor(warned)) << "a quarter of the image";
        GuiApp::save(histogram->grabFramebuffer(), "histogram_downscaled");
        viewer->zoomSlot(100);
        ASSERT_TRUE(measuredAfterRender());
        EXPECT_TRUE(app.waitFor([&] { return !warned(); }));

        // Paused and zoomed out, the viewer still shows the full image: the panel measures that one, not the quarter
        // kept from the earlier render at the zoom's level. A change of mode measures again, red alone.
        viewerPane->setViewerPaused(true, true);
        viewer->zoomSlot(25);
        QAction* red = nullptr;
        for (QAction* menu : histogram->getContextMenu()->actions()) {
            if (!menu->menu() || menu->text() != QStringLiteral("Display mode")) continue;
            for (QAction* a : menu->menu()->actions()) {
                if (a->text() == QStringLiteral("R")) red = a;
            }
        }
        ASSERT_TRUE(red);
        red->trigger();
        EXPECT_TRUE(app.waitFor([&] { return histogram->hasImage() && histogram->getHistogram(1).empty(); }));
        EXPECT_TRUE(viewer->displayingImage());
        EXPECT_FALSE(warned()) << "a paused viewer's full image";
        viewerPane->setViewerPaused(false, true);
    });
    EXPECT_EQ(status, 0);
}

/// The rows near `row` where a value label is drawn at the left edge: rows whose first 9 columns hold a pixel
/// unlike the same row at column 17, where only the grid line runs.
std::pair<int, int> labelRows(const QImage& image, int row, int reach) {
    int top = -1, bottom = -1;
    for (int y = std::max(0, row - reach); y <= std::min(image.height() - 1, row + reach); ++y) {
        const int line = qGray(image.pixel(17, y));
        for (int x = 0; x < 9; ++x) {
            if (std::abs(qGray(image.pixel(x, y)) - line) <= 15) continue;
            if (top < 0) top = y;
            bottom = y;
            break;
        }
    }
    return {top, bottom};
}

TEST(HistogramPanel, ItsValueLabelsAreCentredOnTheirLines) {
    GuiApp program;
    const int status = program.run({}, [&](GuiApp& app) {
        QWidget holder;
        holder.resize(400, 400);
        auto* histogram = new Histogram(app.firstInstance()->getGui(), nullptr);
        histogram->setParent(&holder);
        histogram->resize(400, 400);
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
        QApplication::processEvents();
        // Fitted, counts run from 0 to 10 over the height. A middle drag puts the 0 line 100 pixels above the bottom
        // and the value 0 at column 30: the finest vertical lines, 20 pixels apart, then pass at columns 10 and 30,
        // clear of the labels and of the column they are compared with.
        auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, histogram->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::MiddleButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(histogram, &e);
        };
        mouse(QEvent::MouseButtonPress, {200, 200}, Qt::MiddleButton);
        mouse(QEvent::MouseMove, {230, 100}, Qt::MiddleButton);
        mouse(QEvent::MouseButtonRelease, {230, 100}, Qt::NoButton);
        double left, bottom, right, top;
        histogram->getVisibleRange(&left, &bottom, &right, &top);
        ASSERT_NEAR(bottom, -2.5, 1e-6);
        ASSERT_NEAR(left, -30. / 400, 1e-6);
        histogram->repaint();
        const QImage image = histogram->grabFramebuffer();
        ASSERT_FALSE(image.isNull());
        GuiApp::save(image, "histogram_scale");
        for (double value : {0., 5.}) {
            SCOPED_TRACE(value);
            const int row = static_cast<int>(std::lround((top - value) / (top - bottom) * image.height()));
            const auto [first, last] = labelRows(image, row, 16);
            ASSERT_GE(first, 0) << "a label is drawn by the line";
            EXPECT_LE(std::abs((first + last) / 2. - row), 3.) << "rows " << first << " to " << last;
        }
        delete histogram;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
