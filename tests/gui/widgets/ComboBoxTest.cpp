#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>

#include "gui/panel/DockablePanel.h"
#include "gui/panel/PanelIcons.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/SmallWidgets.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/support/PaintCount.h"
#include "tests/gui/support/TestApplication.h"

namespace Ombrix::Test {
namespace {

/// A top-level window holding one widget, shown and focused.
struct AppFirst {
    AppFirst() { ensureApp(); }
};

template <typename W>
struct Shown : AppFirst {
    Shown() {
        window.resize(300, 120);
        widget = new W(&window);
        widget->move(20, 30);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // Without a window manager the window may never be reported active; the focus below does not need it.
        (void)QTest::qWaitForWindowActive(&window);
        widget->setFocus();
        QApplication::processEvents();
    }
    QWidget window;
    W* widget;
};

/// Presses the box and, once its menu is open, runs `inMenu` with it.
void pressAndThen(ComboBox* box, const std::function<void(QMenu*)>& inMenu) {
    auto* poll = new QTimer(box);
    int tries = 0;
    QObject::connect(poll, &QTimer::timeout, [poll, inMenu, &tries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu && ++tries < 100) return;
        poll->stop();
        poll->deleteLater();
        inMenu(menu);
        if (menu && menu->isVisible()) menu->close();
    });
    poll->start(20);
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

TEST(ComboBox, TheFirstItemIsShownWithoutAChangeSignal) {
    Shown<ComboBox> s;
    ComboBox* box = s.widget;
    EXPECT_EQ(box->activeIndex(), -1);
    QSignalSpy changes(box, qOverload<int>(&ComboBox::currentIndexChanged));
    box->addItem("Fast...");
    box->addItem("&Slow");
    EXPECT_EQ(box->activeIndex(), 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(ComboBox::displayedText("Do && &Undo..."), "Do & Undo");
}

TEST(ComboBox, TheMenuOpensAtTheBottomLeftAndEachChoiceSignalsOnce) {
    Shown<ComboBox> s;
    ComboBox* box = s.widget;
    for (const char* t : {"Red", "Green", "Blue"}) box->addItem(t);
    QSignalSpy changes(box, qOverload<int>(&ComboBox::currentIndexChanged));
    QPoint menuAt;
    pressAndThen(box, [&](QMenu* menu) {
        ASSERT_TRUE(menu);
        menuAt = menu->geometry().topLeft();
        menu->setActiveAction(menu->actions().at(2));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    EXPECT_EQ(menuAt, box->mapToGlobal(QPoint(0, box->height())));
    EXPECT_EQ(box->activeIndex(), 2);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 2);

    box->setReadOnly(true);
    bool opened = false;
    // A menu shown in a loop of its own is seen, and closed, from inside that loop; one shown without, once the
    // click's events and calls have run.
    const auto seePopup = [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = true;
            popup->close();
        }
    };
    QTimer::singleShot(0, seePopup);
    QTest::mouseClick(box, Qt::LeftButton);
    GuiApp::settle();
    seePopup();
    EXPECT_FALSE(opened) << "a read-only box opens nothing";
    box->setCurrentIndex(0);
    EXPECT_EQ(changes.count(), 1);
}

TEST(ComboBox, ItemEditsShowInTheMenuAndADisabledItemStaysGreyed) {
    Shown<ComboBox> s;
    ComboBox* box = s.widget;
    for (const char* t : {"Red", "Green", "Blue"}) box->addItem(t);
    box->disableItem(1);
    box->insertSeparator(0);
    box->setItemShortcut(2, QKeySequence(Qt::Key_B));
    QPixmap swatch(8, 8);
    swatch.fill(Qt::blue);
    box->setItemIcon(2, QIcon(swatch));
    for (int missing : {-1, 3}) {  // no item there: nothing changes
        box->disableItem(missing);
        box->setItemIcon(missing, QIcon(swatch));
    }
    QStringList shown;
    std::vector<bool> enabled;
    QKeySequence shortcut;
    bool icon = false;
    pressAndThen(box, [&](QMenu* menu) {
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions()) {
            shown << (a->isSeparator() ? QString("|") : a->text());
            enabled.push_back(a->isEnabled());
        }
        shortcut = menu->actions().back()->shortcut();
        icon = !menu->actions().back()->icon().isNull();
    });
    EXPECT_EQ(shown, QStringList({"Red", "|", "Green", "Blue"}));
    EXPECT_EQ(enabled, std::vector<bool>({true, true, false, true})) << "the box's own state leaves Green disabled";
    EXPECT_EQ(shortcut, QKeySequence(Qt::Key_B));
    EXPECT_TRUE(icon);

    box->enableItem(1);
    enabled.clear();
    pressAndThen(box, [&](QMenu* menu) {
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) enabled.push_back(a->isEnabled());
    });
    EXPECT_EQ(enabled, std::vector<bool>({true, true, true}));
}

TEST(ComboBox, RenamingAnItemKeepsTheChosenOneChosen) {
    ensureApp();
    ComboBox box;
    for (const char* t : {"Blur1", "Blur1", "Grade1"}) box.addItem(t);
    box.setCurrentIndex(1);
    QSignalSpy indices(&box, qOverload<int>(&ComboBox::currentIndexChanged));
    // The chosen item takes the text of one before it: the choice stays on it, under its new text.
    box.setItemText(0, "Blur2");
    box.setItemText(1, "Blur2");
    EXPECT_EQ(box.activeIndex(), 1);
    EXPECT_EQ(box.getCurrentIndexText(), "Blur2");
    box.setItemText(1, "Sharpen...");
    EXPECT_EQ(box.activeIndex(), 1);
    EXPECT_EQ(box.getCurrentIndexText(), "Sharpen...");
    EXPECT_EQ(indices.count(), 0) << "a rename is no choice";
}

TEST(ComboBox, ChoosingByTextSignalsOnlyAChange) {
    Shown<ComboBox> s;
    ComboBox* box = s.widget;
    for (const char* t : {"Red", "Green", "Blue"}) box->addItem(t);
    QSignalSpy indices(box, qOverload<int>(&ComboBox::currentIndexChanged));
    QSignalSpy texts(box, qOverload<QString>(&ComboBox::currentIndexChanged));
    box->setCurrentText("Blue");
    EXPECT_EQ(box->activeIndex(), 2);
    ASSERT_EQ(indices.count(), 1);
    EXPECT_EQ(indices.at(0).at(0).toInt(), 2);
    ASSERT_EQ(texts.count(), 1);
    EXPECT_EQ(texts.at(0).at(0).toString(), "Blue");
    box->setCurrentText("Blue");
    EXPECT_EQ(indices.count(), 1) << "the item chosen already";
    box->setCurrentText("Purple");
    EXPECT_EQ(box->activeIndex(), -1);
    EXPECT_EQ(box->getCurrentIndexText(), "Purple");
    EXPECT_EQ(indices.count(), 1) << "a text that is no item is shown, and chooses nothing to announce";
}

TEST(ComboBox, ABoxDeletedWhileItsMenuIsOpenIsNotTouchedAfter) {
    // A script may rebuild the panel that holds the box while the user looks at its menu.
    Shown<QWidget> s;
    auto* row = new QWidget(s.widget);
    auto* box = new ComboBox(row);
    for (const char* t : {"Red", "Green"}) box->addItem(t);
    row->show();
    box->show();
    const QPointer<ComboBox> watched = box;
    bool deleted = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (deleted || !qobject_cast<QMenu*>(QApplication::activePopupWidget())) return;
        delete row;  // the menu goes with the box
        deleted = true;
    });
    poll.start(20);
    // Closes a menu that stays open, so that the test ends either way.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (QWidget* menu = QApplication::activePopupWidget()) menu->close();
    });
    giveUp.start(3000);
    // Without a window manager the X server may refuse the menu's grab while an earlier one is released: the menu
    // then closes before it shows, and the user presses again.
    for (int attempt = 0; attempt < 3 && !deleted; ++attempt) {
        QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        if (!watched) break;
        QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    }
    poll.stop();
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(watched.isNull());
    // The press that opened the menu is over; the window takes events as before.
    QTest::mouseClick(s.widget, Qt::LeftButton);
}

TEST(ComboBox, TheWheelStepsOnlyWhenFocusedAndAnEmptyBoxIgnoresIt) {
    Shown<ComboBox> s;
    ComboBox* box = s.widget;
    auto wheel = [&](int delta) {
        QWheelEvent e(QPointF(5, 5), box->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &e);
    };
    wheel(120);
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Up);  // no items: nothing happens
    EXPECT_EQ(box->activeIndex(), -1);

    for (const char* t : {"a", "b", "c"}) box->addItem(t);
    box->setCurrentIndex(2);
    wheel(40);
    wheel(40);
    EXPECT_EQ(box->activeIndex(), 2);
    wheel(40);
    EXPECT_EQ(box->activeIndex(), 1) << "three small turns make one step up, to an earlier item";
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->activeIndex(), 2);

    box->clearFocus();
    wheel(-120);
    EXPECT_EQ(box->activeIndex(), 2);

    // The entry that makes a new item is stepped over, and the steps still go round the ends.
    box->addItemNew();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);
    EXPECT_EQ(box->activeIndex(), 0) << "down from the last item";
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->activeIndex(), 2) << "up from the first item";
    wheel(-120);
    EXPECT_EQ(box->activeIndex(), 0);
    wheel(120);
    EXPECT_EQ(box->activeIndex(), 2);

    // A disabled item is stepped over like the "New" entry; with every other item disabled the steps stay put.
    box->disableItem(1);
    QTest::keyClick(box, Qt::Key_Up);
    EXPECT_EQ(box->activeIndex(), 0);
    wheel(-120);
    EXPECT_EQ(box->activeIndex(), 2);
    box->disableItem(0);
    QSignalSpy changed(box, qOverload<int>(&ComboBox::currentIndexChanged));
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Up);
    wheel(120);
    EXPECT_EQ(box->activeIndex(), 2);
    EXPECT_EQ(changed.count(), 0);
}

TEST(ComboBox, InsertingRenumbersTheItemsAfter) {
    Shown<ComboBox> s;
    ComboBox* box = s.widget;
    for (const char* t : {"a", "b", "c"}) box->addItem(t);
    box->insertItem(1, "new");
    box->insertItem(99, "last");  // past the end: appended
    const QStringList expected{"a", "new", "b", "c", "last"};
    ASSERT_EQ(box->count(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(box->itemText(i), expected[i]) << i;
        box->setCurrentIndex(i);
        EXPECT_EQ(box->getCurrentIndexText(), expected[i]) << i;
    }

    // Removing renumbers too, and the "New" entry stays the one that is never selected.
    box->addItemNew();
    box->removeItem("new");
    EXPECT_EQ(box->activeIndex(), 3) << "the chosen item stays chosen when one before it goes";
    EXPECT_EQ(box->getCurrentIndexText(), "last");
    for (int i = 0; i < box->count(); ++i) {
        box->setCurrentIndex(i);
        EXPECT_NE(box->getCurrentIndexText(), "New") << i;
    }
    EXPECT_EQ(box->itemText(3), "last");
}

TEST(ComboBox, RemovingTheChosenItemChoosesAnotherThatTheBoxStillHas) {
    Shown<ComboBox> s;
    ComboBox* box = s.widget;
    for (const char* t : {"a", "b", "c", "d"}) box->addItem(t);
    QSignalSpy changed(box, qOverload<int>(&ComboBox::currentIndexChanged));

    box->setCurrentIndex(2);
    changed.clear();
    box->removeItem("c");
    EXPECT_EQ(box->getCurrentIndexText(), "b") << "the one before it";
    EXPECT_EQ(changed.count(), 1);

    // The first item has none before it: the new first one is chosen and said to be.
    box->setCurrentIndex(0);
    changed.clear();
    box->removeItem("a");
    EXPECT_EQ(box->activeIndex(), 0);
    EXPECT_EQ(box->getCurrentIndexText(), "b");
    EXPECT_EQ(changed.count(), 1) << "the box shows another item";

    // A read-only box follows its items all the same: only the user is refused a choice.
    box->setCurrentIndex(1);
    box->setReadOnly(true);
    box->removeItem("d");
    EXPECT_EQ(box->activeIndex(), 0);
    EXPECT_EQ(box->getCurrentIndexText(), "b");
    box->setReadOnly(false);

    box->removeItem("b");
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(box->activeIndex(), -1) << "an empty box chooses nothing";
    EXPECT_EQ(box->getCurrentIndexText(), "");

    // An item of the chosen one's text that goes from before it leaves the chosen one chosen.
    for (const char* t : {"a", "b", "a"}) box->addItem(t);
    box->setCurrentIndex(2);
    changed.clear();
    box->removeItem("a");
    EXPECT_EQ(box->activeIndex(), 1);
    EXPECT_EQ(box->getCurrentIndexText(), "a");
    EXPECT_EQ(changed.count(), 0);

    // The "New" entry before the chosen item is no item to choose: the item before it is chosen.
    box->clear();
    box->addItem("a");
    box->addItemNew();
    box->addItem("b");
    box->setCurrentIndex(2);
    box->removeItem("b");
    EXPECT_EQ(box->activeIndex(), 0);
    EXPECT_EQ(box->getCurrentIndexText(), "a");
}

TEST(ComboBox, ARowSqueezedToItsLeastStillShowsTheWholeChoice) {
    ensureApp();
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* box = new ComboBox(&window);
    layout->addWidget(box);
    // A neighbour that takes all the room the row can spare.
    auto* neighbour = new QWidget(&window);
    neighbour->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    neighbour->setMinimumWidth(400);
    layout->addWidget(neighbour);
    for (const char* t : {"Integer", "Floating Point", "Choice (Pulldown)"}) box->addItem(t);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i : {1, 2, 0}) {
        box->setCurrentIndex(i);
        window.resize(1, 40);
        QApplication::processEvents();
        const QString text = box->getCurrentIndexText();
        EXPECT_GE(box->layoutRect().width(), box->fontMetrics().horizontalAdvance(text)) << qPrintable(text);
    }
}

TEST(ComboBox, CascadingItemsMakeSubmenusInCreationOrder) {
    Shown<ComboBox> s;
    ComboBox* box = s.widget;
    box->setCascading(true);
    for (const char* t : {"B/y", "A/x", "B/a"}) box->addItem(t);
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(1), "A/x");
    const QList<QAction*> top = box->rootMenu()->actions();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->text(), "B");
    EXPECT_EQ(top[1]->text(), "A");
    EXPECT_EQ(top[0]->menu()->actions().at(1)->text(), "a");

    // Every item is one of its own, numbered in the order added, also when it is named as a submenu or as another
    // item, or has no name: the items after it keep the numbers that their owner gives them.
    for (const char* t : {"B", "A/x", "", "C"}) box->addItem(t);
    EXPECT_EQ(box->count(), 7);
    const QStringList expected{"B/y", "A/x", "B/a", "B", "A/x", "", "C"};
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(box->itemText(i), expected[i]) << i;
        box->setCurrentIndex(i);
        EXPECT_EQ(box->activeIndex(), i) << i;
    }
    ASSERT_EQ(box->rootMenu()->actions().size(), 5) << "B, A, the item B, the unnamed item and C";
    EXPECT_EQ(box->rootMenu()->actions().at(0)->menu()->actions().size(), 2) << "B keeps y and a";
    EXPECT_EQ(box->rootMenu()->actions().at(1)->menu()->actions().size(), 2) << "A holds both x";

    // Clearing lets the old submenus and items go; the box fills again as new.
    const auto owned = [box] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return box->findChildren<QMenu*>().size() + box->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size();
    };
    const int empty = [&] {
        ComboBox fresh;
        fresh.setCascading(true);
        return fresh.findChildren<QMenu*>().size() + fresh.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size();
    }();
    box->clear();
    EXPECT_EQ(owned(), empty);
    box->addItem("C/z");
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->rootMenu()->actions().at(0)->menu()->actions().at(0)->text(), "z");
}

TEST(AnimatedCheckBox, AReadOnlyBoxIgnoresClickAndSpace) {
    Shown<AnimatedCheckBox> s;
    AnimatedCheckBox* box = s.widget;
    QStringList order;
    QObject::connect(box, &AnimatedCheckBox::clicked, [&] { order << "clicked"; });
    QObject::connect(box, &AnimatedCheckBox::toggled, [&] { order << "toggled"; });
    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(order, QStringList({"clicked", "toggled"}));
    order.clear();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(order, QStringList({"toggled", "clicked"}));
    order.clear();

    box->setReadOnly(true);
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_TRUE(order.isEmpty());
    QTest::mouseClick(box, Qt::LeftButton, Qt::AltModifier);
    EXPECT_FALSE(box->isChecked());

    box->setChecked(false);
    EXPECT_EQ(order, QStringList({"toggled"})) << "setting the same state still tells";
    EXPECT_EQ(box->sizeHint().height(), static_cast<int>(15 * box->logicalDpiY() / 72.0));
}

TEST(ClickableLabel, EnablingKeepsTheLabelsOwnTextOrIcon) {
    ensureApp();
    QWidget window;
    auto* label = new ClickableLabel(QString(), &window);
    window.show();
    label->setText_overload("a </font> b");
    label->setEnabled(false);
    EXPECT_EQ(label->text(), "<font color=\"#000000\">a </font> b</font>");
    label->setEnabled(true);
    EXPECT_EQ(label->text(), "a </font> b");

    label->setBold(true);
    EXPECT_FALSE(label->canAlter());
    label->setEnabled(false);
    label->setText_overload("X");
    EXPECT_EQ(label->text(), "<b><font color=\"#000000\">X</font></b>");

    // A label that shows an icon (a parameter's icon label) keeps it while its window is greyed out and after.
    QPixmap icon(8, 8);
    icon.fill(Qt::red);
    auto* iconLabel = new ClickableLabel(icon, &window);
    iconLabel->show();
    for (const bool enabled : {false, true}) {
        window.setEnabled(enabled);
        EXPECT_FALSE(iconLabel->pixmap(Qt::ReturnByValue).isNull()) << enabled;
        EXPECT_TRUE(iconLabel->text().isEmpty()) << enabled;
    }

    // The icon label alone disabled, as a parameter's label is, repaints to show its greyed icon, and again when
    // enabled.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    PaintCount counter;
    iconLabel->installEventFilter(&counter);
    for (const bool enabled : {false, true}) {
        QCoreApplication::processEvents();
        counter.paints = 0;
        iconLabel->setEnabled(enabled);
        EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 2000)) << enabled;
    }
}

TEST(SmallWidgets, TheColouredFrameAndTheChannelOutline) {
    ensureApp();
    ColoredFrame frame;
    EXPECT_EQ(frame.getFrameColor(), QColor(Qt::black));
    EXPECT_TRUE(frame.styleSheet().isEmpty());
    frame.setFrameColor(QColor(255, 128, 0));
    EXPECT_EQ(frame.getFrameColor(), QColor(255, 128, 0));
    EXPECT_EQ(frame.styleSheet(), "Ombrix--ColoredFrame { border:1px solid rgb(255, 128, 0); border-radius: 2px; }");
    EXPECT_FALSE(ChannelsComboBox::outlineColor(1).isValid()) << "no outline for RGB";
    EXPECT_EQ(ChannelsComboBox::outlineColor(-1), QColor(Qt::black));
    EXPECT_EQ(ChannelsComboBox::outlineColor(2), QColor(Qt::red));
}

TEST(DockablePanel, HelpAddressesEncodeThePluginID) {
    const QUrl local = DockablePanel::helpUrl(0, 8080, "a&b#c/../d");
    EXPECT_EQ(local.path(), "/_plugin.html");
    EXPECT_EQ(local.query(QUrl::FullyDecoded), "id=a&b#c/../d");
    EXPECT_FALSE(local.hasFragment());
    EXPECT_EQ(local.port(), 8080);
    const QUrl online = DockablePanel::helpUrl(1, 0, "../../x");
    EXPECT_TRUE(online.path(QUrl::FullyEncoded).startsWith("/documentation/plugins/"));
    EXPECT_FALSE(online.path(QUrl::FullyEncoded).contains("/../"));
    EXPECT_EQ(online.path(QUrl::FullyEncoded), "/documentation/plugins/..%2F..%2Fx.html");
}

TEST(DockablePanel, TheOverlayIconTakesTheColourInProportionToItsAlpha) {
    QImage icon(3, 1, QImage::Format_ARGB32);
    icon.setPixel(0, 0, qRgba(10, 20, 30, 0));
    icon.setPixel(1, 0, qRgba(200, 200, 200, 128));
    icon.setPixel(2, 0, qRgba(0, 0, 0, 255));
    const QImage red = tintedByAlpha(icon, QColor(255, 0, 0));
    EXPECT_EQ(red.pixel(0, 0), qRgba(0, 0, 0, 0)) << "a transparent pixel stays transparent";
    EXPECT_EQ(red.pixel(1, 0), qRgba(128, 0, 0, 128));
    EXPECT_EQ(red.pixel(2, 0), qRgba(255, 0, 0, 255));
    // 100 x 128 / 255 = 50.2, truncated.
    EXPECT_EQ(qRed(tintedByAlpha(icon, QColor(100, 0, 0)).pixel(1, 0)), 50);
}

}  // namespace
}  // namespace Ombrix::Test
