#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <QAbstractButton>
#include <QTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <atomic>
#include <functional>
#include <thread>

#include "gui/window/ThreadDialogs.h"
#include "gui/widgets/MessageBox.h"
#include "tests/gui/support/GuiApp.h"
#include "tests/gui/window/WindowFixture.h"

namespace Ombrix::Test {
namespace {

TEST(DialogExchange, EachRequestGetsItsOwnAnswerAndClosingWakesEveryWaiter) {
    DialogExchange exchange;
    const quint64 first = exchange.open();
    const quint64 second = exchange.open();
    exchange.answer(second, eStandardButtonNo, true);
    exchange.answer(first, eStandardButtonYes, false);
    EXPECT_EQ(exchange.take(first).button, eStandardButtonYes);
    const DialogExchange::Answer answer = exchange.take(second);
    EXPECT_EQ(answer.button, eStandardButtonNo);
    EXPECT_TRUE(answer.stopAsking);

    const quint64 waiting = exchange.open();
    std::atomic<bool> woke{false};
    DialogExchange::Answer seen;
    std::thread worker([&] {
        exchange.waitForTurn(waiting);
        seen = exchange.waitForAnswer(waiting);
        woke = true;
    });
    // Nothing the worker does shows that it waits rather than having gone on: it is given the time it would take.
    QThread::msleep(50);
    EXPECT_FALSE(woke);
    exchange.setClosing(true);
    worker.join();
    EXPECT_TRUE(seen.closing);
    EXPECT_EQ(exchange.open(), 0u) << "no new request while closing";
}

/// Answers boxes as they come, from the main thread's event loop: the first with `first`, the next with `second`.
void answerBoxes(QMessageBox::StandardButton first, QMessageBox::StandardButton second) {
    onNextBox([first, second](QMessageBox* box) {
        onNextBox([second](QMessageBox* next) { next->button(second)->click(); });
        box->button(first)->click();
    });
}

TEST(ThreadDialogs, TwoRenderThreadsGetTwoBoxesEachWithItsOwnAnswer) {
    auto gui = makeWindow();
    gui->show();
    answerBoxes(QMessageBox::Yes, QMessageBox::No);
    std::atomic<int> yes{0}, no{0}, done{0};
    const auto ask = [&] {
        const StandardButtonEnum reply =
            gui->questionDialog("Render", "Go on?", false, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes);
        (reply == eStandardButtonYes ? yes : no)++;
        done++;
    };
    std::thread a(ask), b(ask);
    GuiApp::waitFor([&] { return done == 2; }, 20000);
    a.join();
    b.join();
    EXPECT_EQ(yes, 1);
    EXPECT_EQ(no, 1);
}

TEST(ThreadDialogs, AnErrorFromARenderThreadWaitsForOk) {
    auto gui = makeWindow();
    gui->show();
    std::atomic<bool> returned{false};
    bool waitedWhileShown = false;
    QString text;
    // The box runs its own event loop; what the user sees and does happens in it.
    onNextBox([&](QMessageBox* box) {
        saveScreenshot(box->grab().toImage(), "error-box.png");
        // Nothing shows that the thread waits rather than having gone on: it is given the time it would take, with
        // the box up.
        QTest::qWait(200);
        waitedWhileShown = !returned;
        text = box->text();
        box->buttons().front()->click();
    });
    std::thread render([&] {
        gui->errorDialog("Render", "The writer failed.", false);
        returned = true;
    });
    GuiApp::waitFor([&] { return bool(returned); }, 15000);
    render.join();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(waitedWhileShown) << "the thread waits while the box is open";
    EXPECT_TRUE(text.contains("The writer failed."));
}

TEST(ThreadDialogs, ABoxClosedWithoutAButtonAnswersEscapeNotThePreviousAnswer) {
    auto gui = makeWindow();
    gui->show();
    // The check-box forms are the program's own message box: Yes with the box ticked, then closed without a button.
    const auto onNextMessageBox = [](const std::function<void(MessageBox*)>& act) {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [poll, act] {
            auto* box = qobject_cast<MessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            poll->stop();
            poll->deleteLater();
            act(box);
        });
        poll->start(20);
    };
    onNextMessageBox([](MessageBox* box) {
        box->findChild<QCheckBox*>()->setChecked(true);
        box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Yes)->click();
    });
    bool stop = false;
    EXPECT_EQ(gui->questionDialog("Q", "First?", false, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes, &stop),
              eStandardButtonYes);
    EXPECT_TRUE(stop);
    onNextMessageBox([](MessageBox* box) {
        box->findChild<QCheckBox*>()->setChecked(true);
        box->reject();
    });
    stop = true;
    EXPECT_EQ(gui->questionDialog("Q", "Second?", false, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes, &stop),
              eStandardButtonEscape);
    EXPECT_FALSE(stop);
}

TEST(ThreadDialogs, ClosingWhileARenderThreadWaitsDoesNotHang) {
    auto gui = makeWindow();
    gui->show();
    std::atomic<bool> returned{false};
    StandardButtonEnum reply = eStandardButtonYes;
    bool answeredWhileShown = false;
    onNextBox([&](QMessageBox* box) {
        // The project closes while the box is up: the thread is answered at once, the main thread never waits.
        gui->setGuiAboutToClose(true);
        GuiApp::waitFor([&] { return bool(returned); });
        answeredWhileShown = returned;
        box->reject();
    });
    std::thread render([&] {
        reply = gui->questionDialog("Render", "Go on?", false, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes);
        returned = true;
    });
    GuiApp::waitFor([&] { return bool(returned); }, 15000);
    render.join();
    EXPECT_TRUE(answeredWhileShown);
    EXPECT_EQ(reply, eStandardButtonNo);
    EXPECT_EQ(gui->questionDialog("Q", "Now?", false, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes),
              eStandardButtonNo)
        << "no box while the window closes";
}

/// The window that was active when a box opened is active again after it, unless it was deleted while the box was up
/// (a floating panel that a script closed): the box then touches nothing of it. Each kind of box.
TEST(ThreadDialogs, TheWindowActiveBeforeABoxIsActiveAgainUnlessItWasDeletedMeanwhile) {
    auto gui = makeWindow();
    gui->show();
    const std::function<void()> asks[] = {
        [&] { gui->errorDialog("Render", "The writer failed.", false); },
        [&] { gui->informationDialog("Render", std::string(1500, 'i'), false); },
        [&] { gui->questionDialog("Render", "Go on?", false, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes); },
    };
    for (const auto& ask : asks) {
        for (const bool deleted : {false, true}) {
            SCOPED_TRACE(deleted ? "deleted" : "kept");
            auto* floating = new QWidget(nullptr, Qt::Window);
            floating->show();
            QApplication::setActiveWindow(floating);
            ASSERT_EQ(QApplication::activeWindow(), floating);
            bool seen = false;
            onNextBox([&](QMessageBox* box) {
                seen = true;
                if (deleted) delete floating;
                box->buttons().front()->click();
            });
            ask();
            ASSERT_TRUE(seen);
            if (deleted) continue;
            GuiApp::waitFor([&] { return QApplication::activeWindow() == floating; }, 5000);
            EXPECT_EQ(QApplication::activeWindow(), floating);
            delete floating;
        }
    }
}

/// A long information shows its whole text in a scrolling field of a box that can grow; plain text, long or short,
/// shows "<" and "&" as they are and keeps its line breaks.
TEST(ThreadDialogs, ALongInformationScrollsAndPlainTextShowsAsItStands) {
    auto gui = makeWindow();
    gui->show();
    const QString line = QStringLiteral("a < b & c\nnext");
    const struct {
        int length;
        bool scrolls;
    } cases[] = {{999, false}, {1000, true}};
    for (const auto& c : cases) {
        // Words that wrap, so that the length alone decides; the last character is no space, which trimming drops.
        const QString text = (line + QStringLiteral("xxxxxxxxx ").repeated(c.length / 10 + 1)).left(c.length);
        QString shown, label;
        bool hasEdit = false, plain = false, grows = false;
        onNextBox([&](QMessageBox* box) {
            label = box->text();
            plain = box->textFormat() == Qt::PlainText;
            grows = box->isSizeGripEnabled();
            if (auto* edit = box->findChild<QTextEdit*>()) {
                hasEdit = true;
                shown = edit->toPlainText();
            }
            saveScreenshot(box->grab().toImage(), QStringLiteral("information_%1.png").arg(c.length));
            box->accept();
        });
        gui->informationDialog("Info", text.toStdString(), false);
        EXPECT_EQ(hasEdit, c.scrolls) << c.length;
        EXPECT_EQ(grows, c.scrolls) << c.length;
        EXPECT_TRUE(plain) << c.length;
        EXPECT_TRUE(label.startsWith(line)) << label.left(40).toStdString();
        if (c.scrolls) EXPECT_EQ(shown, text) << "the whole text";
    }
}

/// A message of many lines scrolls inside its box, which stays on the screen with its buttons in reach; the box still
/// holds the whole message. Each kind of box, and an information long enough for the scrolling field, whose box is
/// sized by the first part of its text.
TEST(ThreadDialogs, AMessageTallerThanTheScreenScrollsAndKeepsItsButtonsOnScreen) {
    auto gui = makeWindow();
    gui->show();
    QStringList lines;
    for (int i = 0; i < 200; ++i) lines << QStringLiteral("missing plug-in %1").arg(i);
    const std::string tall = lines.join('\n').toStdString();
    const std::string shortLines = QString("i\n").repeated(300).toStdString();
    const std::string longInformation = QString("i\n").repeated(600).toStdString();
    const std::string tallAndWide = (lines.join('\n') + '\n' + QString("wide ").repeated(400)).toStdString();
    const struct {
        const char* name;
        std::string text;
        std::function<void(const std::string&)> ask;
    } cases[] = {
        {"error", tall, [&](const std::string& text) { gui->errorDialog("Load", text, false); }},
        {"warning", tall, [&](const std::string& text) { gui->warningDialog("Load", text, false); }},
        {"wide error", tallAndWide, [&](const std::string& text) { gui->errorDialog("Load", text, false); }},
        {"information", shortLines, [&](const std::string& text) { gui->informationDialog("Load", text, false); }},
        {"long information", longInformation,
         [&](const std::string& text) { gui->informationDialog("Load", text, false); }},
        {"question", tall,
         [&](const std::string& text) {
             gui->questionDialog("Load", text, false, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes);
         }},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false, inReach = false, inside = true;
        int height = 0, width = 0;
        QString shown;
        onNextBox([&](QMessageBox* box) {
            seen = true;
            height = box->frameGeometry().height();
            width = box->frameGeometry().width();
            QAbstractButton* button = box->buttons().front();
            inReach = screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
            shown = box->text();
            for (QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (child->isVisible() && !box->rect().contains(child->geometry())) inside = false;
            }
            saveScreenshot(box->grab().toImage(), QStringLiteral("tall-%1.png").arg(c.name));
            button->click();
        });
        c.ask(c.text);
        ASSERT_TRUE(seen);
        EXPECT_LE(height, screen.height()) << "the box fits on the screen";
        EXPECT_LE(width, screen.width()) << "also in width";
        EXPECT_TRUE(inReach) << "its button is on the screen";
        EXPECT_TRUE(inside) << "and nothing of it runs past its edges";
        const QString text = QString::fromStdString(c.text).trimmed();
        const bool scrollingField = c.name == std::string("long information");
        EXPECT_EQ(shown, scrollingField ? text.left(1000) : text) << "the box holds its text";
    }
}

/// A path too long for one line, with nowhere to break it, reads whole in each kind of box: it breaks anywhere, and
/// nothing of it lies beyond the edge of the field that shows it. The box still holds the whole text.
TEST(ThreadDialogs, ALongPathWithNowhereToBreakReadsWholeInEveryBox) {
    auto gui = makeWindow();
    gui->show();
    const QString path = QStringLiteral("/tmp/") + QString("abcdefghij").repeated(24) + QStringLiteral("_END.exr");
    const QString text = QStringLiteral("Cannot read ") + path + QStringLiteral(".");
    const std::string message = text.toStdString();
    bool stop = false;
    const struct {
        const char* name;
        bool programsBox;
        std::function<void()> ask;
    } cases[] = {
        {"error", false, [&] { gui->errorDialog("Open file", message, false); }},
        {"warning", false, [&] { gui->warningDialog("Open file", message, false); }},
        {"information", false, [&] { gui->informationDialog("Open file", message, false); }},
        {"question", false,
         [&] { gui->questionDialog("Open file", message, false, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes); }},
        {"error with a check box", true, [&] { gui->errorDialog("Open file", message, &stop, false); }},
    };
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false, whole = false, inside = false;
        QString held;
        int width = 0;
        QTimer::singleShot(200, [&] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            seen = true;
            width = box->frameGeometry().width();
            if (auto* toolkitBox = qobject_cast<QMessageBox*>(box)) held = toolkitBox->text();
            for (QTextEdit* field : box->findChildren<QTextEdit*>()) {
                if (!field->isVisible() || !field->toPlainText().contains(path)) continue;
                whole = field->document()->idealWidth() <= field->viewport()->width();
                inside = box->rect().contains(QRect(field->mapTo(box, QPoint(0, 0)), field->size()));
            }
            saveScreenshot(box->grab().toImage(), QStringLiteral("long-path-%1.png").arg(c.name));
            box->findChild<QDialogButtonBox*>()->buttons().front()->click();
        });
        c.ask();
        ASSERT_TRUE(seen);
        EXPECT_TRUE(whole) << "a field shows the whole path, breaking it where it must";
        EXPECT_TRUE(inside) << "within the box";
        EXPECT_LE(width, screen.width());
        if (!c.programsBox) EXPECT_EQ(held, text) << "the box holds its text";
    }
}

/// A script's HTML message whose markup nests deeper than any message needs shows as written in every kind of box,
/// short or long, rather than hold up the window as it is laid out.
TEST(ThreadDialogs, MarkupNestedTooDeepShowsAsWrittenInEveryBox) {
    auto gui = makeWindow();
    gui->show();
    const QString shortText = QStringLiteral("<b>").repeated(300) + QStringLiteral("deep");
    const QString longText = QStringLiteral("<i>").repeated(400) + QStringLiteral("deep");
    bool stop = false;
    const struct {
        const char* name;
        QString text;
        std::function<void(const std::string&)> ask;
    } cases[] = {
        {"error", shortText, [&](const std::string& m) { gui->errorDialog("Script", m, true); }},
        {"warning", shortText, [&](const std::string& m) { gui->warningDialog("Script", m, true); }},
        {"information", shortText, [&](const std::string& m) { gui->informationDialog("Script", m, true); }},
        {"long information", longText, [&](const std::string& m) { gui->informationDialog("Script", m, true); }},
        {"question", shortText,
         [&](const std::string& m) {
             gui->questionDialog("Script", m, true, eStandardButtonYes | eStandardButtonNo, eStandardButtonYes);
         }},
        {"warning with a check box", shortText,
         [&](const std::string& m) { gui->warningDialog("Script", m, &stop, true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&shown, &poll] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!box) return;
            poll.stop();
            for (QLabel* label : box->findChildren<QLabel*>()) {
                const bool plain = label->textFormat() == Qt::PlainText ||
                                   (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
                shown << (plain ? label->text() : QTextDocumentFragment::fromHtml(label->text()).toPlainText());
            }
            for (QTextEdit* field : box->findChildren<QTextEdit*>()) shown << field->toPlainText();
            box->findChild<QDialogButtonBox*>()->buttons().front()->click();
        });
        poll.start(20);
        c.ask(c.text.toStdString());
        EXPECT_TRUE(shown.contains(c.text)) << shown.join(QStringLiteral(" | ")).left(200).toStdString();
    }
}

}  // namespace
}  // namespace Ombrix::Test
