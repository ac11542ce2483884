#pragma once

// Answers the program's modal dialogs while a test body waits in a user action that runs them.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>

#include "tests/gui/support/GuiApp.h"

namespace Ombrix::Test {

/// Keeps the texts of each modal dialog that shows, then hands it to `handle` when set (which answers true when it
/// dealt with it), else clicks the button labelled `answer`, else presses Escape.
struct ModalAnswers {
    QString texts;
    QString answer;
    std::function<bool(QWidget* dialog)> handle;

    void answerDialog(QWidget* dialog) {
        if (!dialog || !dialog->isVisible()) return;
        for (QLabel* label : dialog->findChildren<QLabel*>()) texts += label->text();
        for (QTextEdit* edit : dialog->findChildren<QTextEdit*>()) texts += edit->toPlainText();
        if (handle && handle(dialog)) return;
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
            if (!answer.isEmpty() && b->text().remove('&') == answer) {
                b->click();
                return;
            }
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    }

    /// Also answers the dialogs that start-up shows.
    void install(GuiApp& program) {
        program.whenModal = [this](QWidget* dialog) { answerDialog(dialog); };
    }
    /// From now on, every 30 ms.
    void watch() {
        auto* timer = new QTimer(qApp);
        QObject::connect(timer, &QTimer::timeout, [this] { answerDialog(QApplication::activeModalWidget()); });
        timer->start(30);
        _timer = timer;
    }
    ~ModalAnswers() { delete _timer.data(); }

private:
    QPointer<QTimer> _timer;
};

}  // namespace Ombrix::Test
