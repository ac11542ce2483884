#include "gui/dialogs/LogWindow.h"

#include <QColor>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <cmath>

#include "engine/app/AppManager.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/SafeRichText.h"

namespace Ombrix {

namespace {

int component(double value) {
    const float v = float(value);
    if (!(v > 0.f)) return 0;
    if (v >= 1.f) return 255;
    return int(v * 255.f + 0.5f);
}

bool hidesOnKey(int key) {
    return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

QString logEntryColorName(const LogEntry::LogEntryColor& color) {
    return QColor(component(color.r), component(color.g), component(color.b)).name();
}

QString formatLogEntries(const std::list<LogEntry>& entries) {
    // A message whose markup nests deeper than any message needs would hold up the window as it lays the log out: it
    // shows as written. So do all of them when their markup, left open from one entry to the next, adds up to that.
    const auto format = [&](bool htmlAsWritten) {
        QString content;
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const QString time = QLocale().toString(it->date.time(), QStringLiteral("HH:mm:ss.zzz"));
            // One substitution of all three, so that a "%2" inside a name stays as it is.
            content += QStringLiteral("[%3] <font color=%1><b>%2</b></font>: ")
                           .arg(logEntryColorName(it->color), it->context.toHtmlEscaped(), time);
            if (it->isHtml && !htmlAsWritten && !markupNestsTooDeep(it->message))
                content += it->message;
            else
                content += it->message.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br />"));
            if (std::next(it) != entries.end()) content += QStringLiteral("<br /><br />");
        }
        return content;
    };
    const QString content = format(false);
    return markupNestsTooDeep(content) ? format(true) : content;
}

LogWindow::LogWindow(QWidget* parent) : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QCoreApplication::translate("LogWindow", "Error Log"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _textBrowser = new QTextBrowser(this);
    _textBrowser->setOpenExternalLinks(true);
    layout->addWidget(_textBrowser);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    _clearButton = new Button(QCoreApplication::translate("LogWindow", "&Clear"), buttons);
    buttons->addButton(_clearButton, QDialogButtonBox::ResetRole);
    _clearButton->setFocusPolicy(Qt::TabFocus);
    connect(_clearButton, &QPushButton::clicked, this, &LogWindow::onClearButtonClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &LogWindow::onCloseButtonClicked);
    layout->addWidget(buttons);
    // Room for the lines of a message from the first showing on, before any entry widens it.
    resize(fontMetrics().averageCharWidth() * 90, fontMetrics().lineSpacing() * 24);
}

void LogWindow::displayLog(const std::list<LogEntry>& entries) {
    if (entries.empty()) {
        _textBrowser->clear();
        return;
    }
    _textBrowser->setHtml(formatLogEntries(entries));
    scrollToNewest();
    _scrollOnShow = !isVisible();
}

void LogWindow::scrollToNewest() {
    QScrollBar* bar = _textBrowser->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void LogWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (_scrollOnShow) scrollToNewest();
    _scrollOnShow = false;
}

void LogWindow::onClearButtonClicked() {
    if (appPTR) appPTR->clearErrorLog_mt_safe();
    _textBrowser->clear();
}

void LogWindow::onCloseButtonClicked() {
    hide();
}

void LogWindow::keyPressEvent(QKeyEvent* e) {
    if (hidesOnKey(e->key())) {
        hide();
        return;
    }
    QWidget::keyPressEvent(e);
}

LogWindowModal::LogWindowModal(const QString& text, QWidget* parent) : QDialog(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _textBrowser = new QTextBrowser(this);
    _textBrowser->setOpenExternalLinks(true);
    _textBrowser->setPlainText(text);
    // The end of a log says how it ended: it is what shows first.
    _textBrowser->moveCursor(QTextCursor::End);
    layout->addWidget(_textBrowser);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &LogWindowModal::onCloseButtonClicked);
    layout->addWidget(buttons);
    resize(fontMetrics().averageCharWidth() * 90, fontMetrics().lineSpacing() * 24);
}

void LogWindowModal::onCloseButtonClicked() {
    hide();
}

void LogWindowModal::keyPressEvent(QKeyEvent* e) {
    if (hidesOnKey(e->key())) {
        hide();
        return;
    }
    QDialog::keyPressEvent(e);
}

}  // namespace Ombrix
