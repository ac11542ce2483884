#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <memory>

#include "engine/app/AppInstance.h"
#include "engine/node/Node.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/window/Gui.h"

namespace Ombrix::Test {

/// A running engine with one viewer node, and a time line for it in a real window 1000 pixels wide.
class TimelineFixture : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    AppInstancePtr app() const;
    /// A fresh time line in the window, shown (nothing is painted yet when `show` is false).
    TimeLineGui* makeTimeline(bool show = true);
    QWidget* window() const { return _window.get(); }
    /// The widget's picture; saved under OMBRIX_TEST_SCREENSHOTS when set.
    QImage grab(const QString& name) const;
    void click(QPoint pos, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier);
    void drag(QPoint from, QPoint to, Qt::MouseButton button);

    TimeLineGui* timeline = nullptr;
    NodePtr viewer;

private:
    std::unique_ptr<Gui> _window;
};

}  // namespace Ombrix::Test
