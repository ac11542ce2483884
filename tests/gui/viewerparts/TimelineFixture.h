#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <list>
#include <memory>

#include "engine/app/AppInstance.h"
#include "engine/node/Node.h"
#include "gui/viewer/TimeLineGui.h"
#include "gui/window/Gui.h"

namespace Ombrix::Test {

/// The application instance of the tests: it records the viewer requests that a GUI would carry out.
class RecordingInstance : public AppInstance {
public:
    explicit RecordingInstance(int appID) : AppInstance(appID) {}
    bool isBackground() const override { return false; }
    bool isDraftRenderEnabled() const override { return draft; }
    void setDraftRenderEnabled(bool enabled) override { draft = enabled; }
    void renderAllViewers(bool) override { ++renders; }
    void redrawAllViewers() override { ++redraws; }
    void queueRedrawForAllViewers() override { ++queuedRedraws; }
    bool isShowingDialog() const override { return showingDialog; }
    void getKeyframes(std::list<int>* times) const override { *times = keyframes; }

    bool draft = false;
    bool showingDialog = false;
    std::list<int> keyframes;
    int renders = 0, redraws = 0, queuedRedraws = 0;
};

/// A running engine with the overlay test effects and one viewer node, and a time line for it in a real window 1000 pixels wide.
class TimelineFixture : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    AppInstancePtr app() const;
    RecordingInstance& recorder() const { return static_cast<RecordingInstance&>(*app()); }
    /// A node of a test plug-in ("test.Ramp", "test.Move", "test.Mix", "test.Handle") or of the program.
    NodePtr createNode(const std::string& pluginID);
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
