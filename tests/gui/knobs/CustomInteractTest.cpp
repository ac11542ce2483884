/*
 * Drives a plugin's custom parameter interact as a live Qt widget and checks what comes back
 * through the node's parameters, the window's pixels and the row layout. The first test sends pen
 * and key events, then reads the probe node's knobs, which record what the interact heard. The
 * other two build a shared row by hand and remove its parameters, comparing the layout's items
 * before and after. Widgets are destroyed through Qt's deferred deletion, so those tests flush the
 * pending deletes before they count items.
 */
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include "engine/app/CreateNodeArgs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "gui/knobs/CustomParamInteract.h"
#include "gui/knobs/KnobGuiValue.h"
#include "tests/gui/knobs/KnobsFixture.h"
#include "tests/gui/knobs/ProbeKnobGui.h"

namespace Ombrix::Test {
namespace {

/// A press and a release at `at`, which may be (0, 0).
void penClick(QWidget* widget, const QPoint& at) {
    // Built by hand because QTest's mouse helpers take a null point, which (0, 0) is, to mean the
    // widget's centre.
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The buttons argument holds the state after the event, so it is LeftButton for the press and
    // NoButton here.
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

TEST_F(KnobsTest, PluginInteractDrawsInItsRowAndHearsPenAndKeys) {
    CreateNodeArgs args("test.knobs.Probe", NodeCollectionPtr());
    const NodePtr node = app().createNode(args);
    ASSERT_TRUE(node);
    const EffectInstancePtr effect = node->getEffectInstance();
    const auto knob = [&](const char* name) { return effect->getKnobByName(name); };
    const auto pen = std::dynamic_pointer_cast<KnobDouble>(knob("penPosition"));
    const auto intValue = [&](const char* name) { return std::dynamic_pointer_cast<KnobInt>(knob(name))->getValue(); };
    ASSERT_TRUE(knob("pad") && knob("pad")->getCustomInteract());

    const auto gui = container->add<KnobGuiDouble>(knob("pad"));
    CustomParamInteract* interact = gui->getCustomInteract();
    ASSERT_TRUE(interact);
    EXPECT_EQ(interact->sizeHint(), QSize(200, 50));
    EXPECT_EQ(interact->minimumSize(), QSize(80, 40));
    container->window->show();
    processEvents();
    // Read after the window is shown and events have run, so that the layout has settled the
    // height the expectations below are computed from.
    const int h = interact->height();
    ASSERT_GT(h, 0);

    // y grows upwards for the interact: the top-left pixel is (0, h - 1).
    penClick(interact, QPoint(0, 0));
    EXPECT_EQ(pen->getValue(0), 0.);
    EXPECT_EQ(pen->getValue(1), h - 1.);
    penClick(interact, QPoint(30, h - 1));
    EXPECT_EQ(pen->getValue(0), 30.);
    EXPECT_EQ(pen->getValue(1), 0.);
    // This point isn't null, so the QTest helper can be used here.
    QTest::mousePress(interact, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    // The drag is sent to the widget, not made by moving the X pointer, whose motion would come back later.
    const QPoint to(100, h / 2);
    // A move has no button that caused it, so the first argument is NoButton; the held left button
    // in the second makes it a drag.
    QMouseEvent drag(QEvent::MouseMove, to, interact->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(interact, &drag);
    QTest::mouseRelease(interact, Qt::LeftButton, Qt::NoModifier, QPoint(100, h / 2));
    EXPECT_EQ(pen->getValue(0), 100.);
    // Widget row y becomes h - 1 - y: with h = 50, the drag ends at row 25 and the pen reads 24.
    EXPECT_EQ(pen->getValue(1), double(h - 1 - h / 2));

    // What the interact drew: its own background, and the square where the pen was.
    processEvents();
    const QImage shot = screenshot("custom-interact");
    // The interact's corner in window coordinates, so that widget positions can be looked up in
    // the screenshot.
    const QPoint origin = interact->mapTo(container->window.get(), QPoint(0, 0));
    // This point lies 50 pixels to the right of the last pen position, clear of the square drawn
    // there.
    const QColor background = shot.pixelColor(origin + QPoint(150, 10));
    EXPECT_NEAR(background.blueF(), 0.4, 0.05);
    EXPECT_NEAR(background.redF(), 0.1, 0.05);
    const QColor square = shot.pixelColor(origin + QPoint(100, h / 2));
    EXPECT_NEAR(square.redF(), 1., 0.05);
    EXPECT_NEAR(square.greenF(), 0.5, 0.05);

    // Keys: one down, its automatic repeats, one up.
    interact->setFocus();
    processEvents();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(interact, &down);
    // The last argument marks the event as an automatic repeat; it must raise keyRepeats and leave
    // keyDowns at 1.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true);
    QApplication::sendEvent(interact, &repeat);
    // Repeats also come with releases. This one must not count, so keyUps ends at 1 although two
    // releases are sent.
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a", true);
    QApplication::sendEvent(interact, &repeatUp);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(interact, &up);
    EXPECT_EQ(intValue("lastKey"), 'a');
    EXPECT_EQ(intValue("keyDowns"), 1);
    EXPECT_EQ(intValue("keyRepeats"), 1);
    EXPECT_EQ(intValue("keyUps"), 1);
    EXPECT_EQ(CustomParamInteract::toOfxKey(Qt::Key_Escape, QString()), 0xff1b);

    // The engine's questions reach the interact's widget through the parameter.
    double w = 0, hh = 0;
    knob("pad")->getViewportSize(w, hh);
    EXPECT_EQ(w, interact->width());
    EXPECT_EQ(hh, interact->height());
}

TEST_F(KnobsTest, AnInteractLeavingASharedRowTakesItsSpacingWithItAndHearsNoMore) {
    CreateNodeArgs args("test.knobs.Probe", NodeCollectionPtr());
    const NodePtr node = app().createNode(args);
    ASSERT_TRUE(node);
    const KnobIPtr pad = node->getEffectInstance()->getKnobByName("pad");
    ASSERT_TRUE(pad && pad->getCustomInteract());

    // A row begun by one parameter, which the interact's parameter joins after a space.
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    const auto first = std::make_shared<ProbeKnobGui>(effect()->gain, container.get());
    first->createGUI(&row, nullptr, nullptr, nullptr, layout, true, 0, {});
    // Measured rather than assumed, so the checks below hold however many items the first
    // parameter adds.
    const int rowAlone = layout->count();
    const auto second = std::make_shared<KnobGuiDouble>(pad, container.get());
    second->createGUI(&row, nullptr, nullptr, nullptr, layout, false, 6, {effect()->gain});
    // A QPointer turns null when its widget is destroyed, which lets the test tell a hidden
    // interact from a deleted one.
    const QPointer<CustomParamInteract> interact = second->getCustomInteract();
    ASSERT_TRUE(interact);
    ASSERT_EQ(layout->count(), rowAlone + 2) << "a space, then the interact";

    second->removeGui();
    // The row itself is never shown, so the test asks about visibility relative to it; isVisible()
    // would be false in any case.
    EXPECT_FALSE(interact && interact->isVisibleTo(&row)) << "no event reaches it while it waits to go";
    // Runs the pending deletions at once, without waiting for control to return to an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(interact.isNull());
    EXPECT_EQ(second->getCustomInteract(), nullptr);
    EXPECT_EQ(layout->count(), rowAlone) << "the row is as its first parameter left it";
    first->setGuiRemoved();
}

TEST_F(KnobsTest, WhenTheFirstParameterOfASharedRowLeavesTheNextStartsTheRowFlush) {
    // Three parameters in one row, each after the first parted from the one before by a space.
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    const std::vector<KnobIPtr> knobs{effect()->gain, effect()->translate, effect()->count};
    std::vector<std::shared_ptr<ProbeKnobGui>> guis;
    for (std::size_t i = 0; i < knobs.size(); ++i) {
        // The row's other parameters: for translate, these are gain and count.
        std::vector<KnobIPtr> others;
        for (std::size_t j = 0; j < knobs.size(); ++j)
            if (j != i) others.push_back(knobs[j]);
        guis.push_back(std::make_shared<ProbeKnobGui>(knobs[i], container.get()));
        container->widgets[knobs[i]] = guis.back();
        // Only the first starts the row. It is given the spacing of 6 as well, yet no space goes
        // before it, as the count of 1 for gain below shows.
        guis.back()->createGUI(&row, nullptr, nullptr, nullptr, layout, i == 0, 6, others);
    }
    ASSERT_EQ(layout->count(), 1 + (1 + 3) + (1 + 1)) << "gain; a space, translate's three fields; a space, count";
    // Spells the row as one letter per layout item, 's' for a space and 'w' for anything else,
    // after flushing deletions so that departing widgets no longer hold a place. The full row
    // would read "wswwwsw".
    const auto items = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QString kinds;
        for (int i = 0; i < layout->count(); ++i) kinds += layout->itemAt(i)->spacerItem() ? 's' : 'w';
        return kinds.toStdString();
    };

    guis[0]->removeGui();
    // Two items go, gain's field and the space that parted it from translate, leaving five of
    // seven.
    EXPECT_EQ(items(), "wwwsw") << "translate starts the row; the space before count stays";
    guis[1]->removeGui();
    EXPECT_EQ(items(), "w") << "then count starts it";
    // The last would take the row with it, which this test owns.
    guis[2]->setGuiRemoved();
}

}  // namespace
}  // namespace Ombrix::Test
