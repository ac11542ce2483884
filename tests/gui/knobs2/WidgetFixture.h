#pragma once

#include <gmock/gmock.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <memory>

namespace Ombrix::Test {

/// A real top-level window on the test's X server, for one test. Widgets made with window() as parent live in it.
class WidgetFixture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_gui_knobs2";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }

    void SetUp() override {
        _window = std::make_unique<QWidget>();
        _window->resize(640, 360);
        _window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(_window.get()));
    }

    void TearDown() override { _window.reset(); }

    QWidget* window() const { return _window.get(); }

    /// Shows the widget and gives it the keyboard focus as a Tab would.
    /// Waits for the window's activation, which would otherwise come late and give the focus back to the window's
    /// focus widget whatever the test did meanwhile.
    static void showAndFocus(QWidget* widget) {
        widget->show();
        widget->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(widget->window()));
        widget->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }

    /// A vertical wheel turn of `delta` units (120 a notch) over the widget's centre.
    static void wheel(QWidget* widget, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF centre = QRectF(widget->rect()).center();
        QWheelEvent event(centre, widget->mapToGlobal(centre.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                          modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    }

    /// Saves a picture of the window when OMBRIX_TEST_SCREENSHOTS names a folder.
    void screenshot(const QString& name) const {
        const QByteArray folder = qgetenv("OMBRIX_TEST_SCREENSHOTS");
        if (folder.isEmpty()) return;
        QApplication::processEvents();
        _window->grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
    }

private:
    std::unique_ptr<QWidget> _window;
};

}  // namespace Ombrix::Test
