#pragma once

// The error-log window, and a modal dialog that shows one plain text (a background render's log). Main thread.

#include <QDialog>
#include <QString>
#include <QWidget>
#include <list>

#include "engine/app/LogEntry.h"

class QTextBrowser;
class QPushButton;

namespace Ombrix {

/// The rich text of the log: "[time] name: message" with the name in bold in its colour, entries separated by one
/// empty line. Names, and messages not marked as HTML, are escaped.
QString formatLogEntries(const std::list<LogEntry>& entries);
/// The name of the entry's colour: each component clamped to [0, 1] and rounded to 0-255.
QString logEntryColorName(const LogEntry::LogEntryColor& color);

/// Shows what `displayLog` was given; it does not follow the log by itself.
class LogWindow : public QWidget {
    Q_OBJECT

public:
    explicit LogWindow(QWidget* parent = nullptr);

    void displayLog(const std::list<LogEntry>& entries);
    QTextBrowser* browser() const { return _textBrowser; }
    QPushButton* clearButton() const { return _clearButton; }

public Q_SLOTS:
    /// Empties the application's log too.
    void onClearButtonClicked();
    void onCloseButtonClicked();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void scrollToNewest();

    QTextBrowser* _textBrowser;
    /// A log given while hidden is laid out again at the window's size when it shows: it scrolls to its end then.
    bool _scrollOnShow = false;
    QPushButton* _clearButton;
};

class LogWindowModal : public QDialog {
    Q_OBJECT

public:
    LogWindowModal(const QString& text, QWidget* parent = nullptr);
    QTextBrowser* browser() const { return _textBrowser; }

public Q_SLOTS:
    void onCloseButtonClicked();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QTextBrowser* _textBrowser;
};

}  // namespace Ombrix
