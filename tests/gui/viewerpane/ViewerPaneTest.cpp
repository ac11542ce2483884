#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <cmath>

#include "engine/app/AppInstance.h"
#include "engine/base/time/TimeLine.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/viewer/InfoViewerWidget.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/widgets/ComboBox.h"
#include "gui/window/Gui.h"
#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {
namespace {

/// An 8 × 8 image of one colour that the bundled reader reads.
std::string writeImage(const GuiApp& program, QColor colour) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    const std::string path = program.home().file("plate.png");
    image.save(QString::fromStdString(path));
    return path;
}

ViewerTab* paneOf(GuiApp& app) {
    Gui* window = app.firstInstance()->getGui();
    const QList<ViewerTab*> panes = window->findChildren<ViewerTab*>();
    return panes.isEmpty() ? nullptr : panes.front();
}

/// Every text of the info bar of input A, joined.
QString infoText(ViewerTab* pane) {
    QStringList texts;
    for (QLabel* label : pane->priv().infoWidget[0]->findChildren<QLabel*>()) {
        if (label->isVisible()) texts << label->text();
    }
    return texts.join(' ');
}

void moveTo(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

TEST(ViewerPane, TheInfoBarFollowsThePointerAndTheLinearPreferenceChoosesTheValues) {
    for (const bool linear : {true, false}) {
        GuiApp program;
        program.settings["linearPickers"] = linear;
        const std::string plate = writeImage(program, QColor(128, 64, 32));
        const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
            ViewerTab* pane = paneOf(app);
            ASSERT_TRUE(pane);
            ViewerGL* viewer = pane->getViewer();
            ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible() && viewer->width() > 100; }));
            // Wait for the image, then hover over its middle.
            QPoint middle;
            ASSERT_TRUE(app.waitFor([&] {
                middle = viewer->toWidgetCoordinates(QPointF(4.5, 4.5)).toPoint();
                moveTo(viewer, middle);
                return infoText(pane).contains(QStringLiteral("x=4 y=4")) || infoText(pane).contains(QStringLiteral("x=5 y=4"));
            })) << infoText(pane).toStdString();
            ASSERT_TRUE(app.waitFor([&] {
                moveTo(viewer, middle);
                return infoText(pane).contains(QStringLiteral("1.00000"));
            })) << infoText(pane).toStdString();
            const QString text = infoText(pane);
            // 128/255 as stored, or its linear value 0.2158.
            EXPECT_TRUE(text.contains(linear ? QStringLiteral("0.21") : QStringLiteral("0.50"))) << text.toStdString();
            app.save(pane->grab().toImage(), linear ? "pane_hover_linear" : "pane_hover_display");

            // A point pick shows the exact value too.
            EXPECT_TRUE(viewer->pickColor(middle.x(), middle.y(), false));
        });
        EXPECT_EQ(status, 0);
    }
}

TEST(ViewerPane, KeysToggleChannelsAndTheTimeLineSeeksMovesBoundsAndZooms) {
    GuiApp program;
    const std::string plate = writeImage(program, Qt::red);
    const int status = program.run({QString::fromStdString(plate)}, [&](GuiApp& app) {
        ViewerTab* pane = paneOf(app);
        ASSERT_TRUE(pane);
        ViewerGL* viewer = pane->getViewer();
        ASSERT_TRUE(app.waitFor([&] { return viewer->isVisible(); }));
        viewer->setFocus();
        ComboBox* channels = pane->priv().channelsCombo;
        ASSERT_TRUE(channels);
        QTest::keyClick(viewer, Qt::Key_R);
        EXPECT_EQ(channels->activeIndex(), 2) << "red";
        QTest::keyClick(viewer, Qt::Key_R);
        EXPECT_EQ(channels->activeIndex(), 1) << "back to RGB";

        TimeLineGui* timeline = pane->priv().timeLineGui;
        ASSERT_TRUE(timeline);
        const auto column = [&](double frame) { return static_cast<int>(std::lround(timeline->toWidget(frame))); };
        const int y = timeline->height() / 2;
        QTest::mouseClick(timeline, Qt::LeftButton, Qt::NoModifier, QPoint(column(40), y));
        EXPECT_EQ(app.firstInstance()->getTimeLine()->currentFrame(), 40);
        SequenceTime first, last;
        timeline->getBounds(&first, &last);
        QTest::mouseClick(timeline, Qt::LeftButton, Qt::ControlModifier, QPoint(column(first + 10), y));
        EXPECT_EQ(timeline->leftBound(), first + 10);
        QTest::mousePress(timeline, Qt::RightButton, Qt::NoModifier, QPoint(column(20), y));
        moveTo(timeline, QPoint(column(30), y));
        QTest::mouseRelease(timeline, Qt::RightButton, Qt::NoModifier, QPoint(column(60), y));
        EXPECT_NEAR(timeline->zoomLeft(), 20, 1);
        EXPECT_NEAR(timeline->toTimeLine(timeline->width()), 60, 1);
        EXPECT_EQ(app.firstInstance()->getTimeLine()->currentFrame(), 40);
        app.save(pane->grab().toImage(), "pane_after_keys_and_timeline");
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace Ombrix::Test
