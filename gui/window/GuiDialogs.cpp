#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <utility>

#include "gui/app/GuiAppInstance.h"
#include "gui/widgets/MessageBox.h"
#include "gui/widgets/SafeRichText.h"
#include "gui/window/GuiPrivate.h"

namespace Ombrix {

namespace {

enum DialogKind { eKindError = 0, eKindWarning = 1, eKindInformation = 2, eKindQuestion = 3 };

QString boxText(const QString& content, bool useHtml) {
    return useHtml ? content : content.trimmed();
}

/// Plain text is shown as it stands: "<" and "&" literally, with its line breaks.
Qt::TextFormat boxFormat(bool useHtml) {
    return useHtml ? Qt::RichText : Qt::PlainText;
}

/// A plain text with a piece that no line can break inside, wider than where the box wraps (a long path), would be
/// cut at the box's edge: it shows in a read-only field in the label's place instead, which breaks such a piece
/// anywhere, lets it be selected, and scrolls when taller than two thirds of the screen. The box's own label keeps
/// the text, hidden.
void wrapUnbreakableText(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const int index = grid && label ? grid->indexOf(label) : -1;
    if (index < 0 || box.textFormat() != Qt::PlainText) return;
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    label->ensurePolished();
    // Where the box wraps its text itself: half the screen, at most 500 pixels.
    const int wrapAt = std::min(screen->availableGeometry().width() / 2, 500);
    if (widestUnbreakablePiece(label->text(), label->fontMetrics()) <= wrapAt) return;
    auto* edit = new QTextEdit(&box);
    edit->setObjectName(QStringLiteral("ombrix_msgbox_text"));
    edit->setReadOnly(true);
    edit->setFrameShape(QFrame::NoFrame);
    edit->viewport()->setAutoFillBackground(false);
    edit->setFont(label->font());
    edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->document()->setDocumentMargin(0);
    edit->setPlainText(label->text());
    const int scrollBar = edit->verticalScrollBar()->sizeHint().width();
    // Measured apart: the field lays its text out at its own width only once it is shown.
    QTextDocument measure;
    measure.setDocumentMargin(0);
    measure.setDefaultFont(label->font());
    QTextOption wrapping = measure.defaultTextOption();
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    measure.setDefaultTextOption(wrapping);
    measure.setPlainText(label->text());
    measure.setTextWidth(wrapAt);
    const int most = screen->availableGeometry().height() * 2 / 3;
    const int height = static_cast<int>(std::ceil(measure.size().height()));
    edit->setFixedSize(wrapAt + (height > most ? scrollBar : 0), std::min(height, most));
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(label);
    label->hide();
    grid->addWidget(edit, row, column, rowSpan, columnSpan);
}

/// A text taller than two thirds of the screen scrolls inside its box, so that the box and its buttons stay on the
/// screen, as a long list of problems of a project load would otherwise push them off it. The box keeps its text.
void scrollTallText(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const int index = grid && label ? grid->indexOf(label) : -1;
    if (index < 0) return;
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const int most = screen->availableGeometry().height() * 2 / 3;
    label->ensurePolished();
    if (label->sizeHint().height() <= most) return;
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(label);
    auto* area = new QScrollArea(&box);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    // Wide lines wrap, at the width from which the box wraps them itself: half the screen, at most 500 pixels.
    const int wrapAt = std::min(screen->availableGeometry().width() / 2, 500);
    const int width = std::min(label->sizeHint().width(), wrapAt) + area->verticalScrollBar()->sizeHint().width();
    label->setWordWrap(true);
    area->setWidget(label);
    area->setFixedHeight(most);
    area->setMinimumWidth(width);
    grid->addWidget(area, row, column, rowSpan, columnSpan);
}

StandardButtonEnum fromQtButton(QMessageBox::StandardButton button) {
    return static_cast<StandardButtonEnum>(static_cast<int>(button));
}

/// Counts a box as shown by the window's instance for as long as it lives: while a box is up or waited for, the
/// auto-save and the viewers' overlays hold back, whoever asked for the box.
class CountedBox {
public:
    explicit CountedBox(GuiAppInstancePtr app) : _app(std::move(app)) {
        if (_app) _app->dialogOpened();
    }
    ~CountedBox() {
        if (_app) _app->dialogClosed();
    }
    CountedBox(const CountedBox&) = delete;
    CountedBox& operator=(const CountedBox&) = delete;

private:
    const GuiAppInstancePtr _app;
};

}  // namespace

/// Sends one request and waits for its own answer. On the main thread the box runs inside the emission; another
/// thread waits for its turn among the workers, then for its box, and never past the window's closing.
static DialogExchange::Answer requestDialog(Gui* gui, DialogExchange& exchange, bool withCheckbox, int kind,
                                            const std::string& title, const std::string& message, bool useHtml,
                                            StandardButtons buttons, StandardButtonEnum defaultButton) {
    DialogExchange::Answer refused;
    refused.closing = true;
    const quint64 id = exchange.open();
    if (id == 0) return refused;
    const CountedBox counted(gui->getApp());
    const bool onMainThread = QThread::currentThread() == qApp->thread();
    if (!onMainThread && !exchange.waitForTurn(id)) return refused;
    const QString qtitle = QString::fromStdString(title);
    const QString qmessage = QString::fromStdString(message);
    if (withCheckbox) {
        Q_EMIT gui->doDialogWithStopAskingCheckbox(kind, qtitle, qmessage, useHtml, buttons, defaultButton, id);
    } else {
        Q_EMIT gui->doDialog(kind, qtitle, qmessage, useHtml, buttons, defaultButton, id);
    }
    return onMainThread ? exchange.take(id) : exchange.waitForAnswer(id);
}

void Gui::errorDialog(const std::string& title, const std::string& message, bool useHtml) {
    requestDialog(this, _imp->dialogs, false, eKindError, title, message, useHtml,
                  eStandardButtonYes | eStandardButtonNo, eStandardButtonYes);
}

void Gui::warningDialog(const std::string& title, const std::string& message, bool useHtml) {
    requestDialog(this, _imp->dialogs, false, eKindWarning, title, message, useHtml,
                  eStandardButtonYes | eStandardButtonNo, eStandardButtonYes);
}

void Gui::informationDialog(const std::string& title, const std::string& message, bool useHtml) {
    requestDialog(this, _imp->dialogs, false, eKindInformation, title, message, useHtml,
                  eStandardButtonYes | eStandardButtonNo, eStandardButtonYes);
}

StandardButtonEnum Gui::questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                       StandardButtons buttons, StandardButtonEnum defaultButton) {
    const DialogExchange::Answer answer =
        requestDialog(this, _imp->dialogs, false, eKindQuestion, title, message, useHtml, buttons, defaultButton);
    return answer.closing ? eStandardButtonNo : answer.button;
}

// The message-box types of the check-box forms: 0 information, 1 warning, 2 error, 3 question.

void Gui::errorDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml) {
    const DialogExchange::Answer answer =
        requestDialog(this, _imp->dialogs, true, 2, title, message, useHtml, eStandardButtonOk, eStandardButtonOk);
    if (!answer.closing && stopAsking) *stopAsking = answer.stopAsking;
}

void Gui::warningDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml) {
    const DialogExchange::Answer answer =
        requestDialog(this, _imp->dialogs, true, 1, title, message, useHtml, eStandardButtonOk, eStandardButtonOk);
    if (!answer.closing && stopAsking) *stopAsking = answer.stopAsking;
}

void Gui::informationDialog(const std::string& title, const std::string& message, bool* stopAsking, bool useHtml) {
    const DialogExchange::Answer answer =
        requestDialog(this, _imp->dialogs, true, 0, title, message, useHtml, eStandardButtonOk, eStandardButtonOk);
    if (!answer.closing && stopAsking) *stopAsking = answer.stopAsking;
}

StandardButtonEnum Gui::questionDialog(const std::string& title, const std::string& message, bool useHtml,
                                       StandardButtons buttons, StandardButtonEnum defaultButton, bool* stopAsking) {
    const DialogExchange::Answer answer =
        requestDialog(this, _imp->dialogs, true, 3, title, message, useHtml, buttons, defaultButton);
    if (answer.closing) return eStandardButtonNo;
    if (stopAsking) *stopAsking = answer.stopAsking;
    return answer.button;
}

void Gui::setQMessageBoxAppropriateFont(QMessageBox* box) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid) return;
    for (int i = 0; i < grid->count(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(grid->itemAt(i)->widget())) label->setFont(QApplication::font());
    }
    for (QAbstractButton* button : box->buttons()) {
        button->setAttribute(Qt::WA_LayoutUsesWidgetRect);
        button->setFont(QApplication::font());
    }
}

void Gui::onDoDialog(int type, const QString& title, const QString& content, bool asHtml, int buttons, int defaultB,
                     quint64 requestId) {
    if (!_imp->dialogs.isPending(requestId)) return;
    // A script's markup nested deeper than any message needs would hold up the box as it is laid out: it shows as
    // written.
    const bool useHtml = asHtml && !markupNestsTooDeep(content);
    // The box runs its own event loop, in which the window may go (a floating panel closed by a script).
    const QPointer<QWidget> active = QApplication::activeWindow();
    const bool activeIsDialog = qobject_cast<QDialog*>(active) != nullptr;
    const QString text = boxText(content, useHtml);
    // A box closed without a button answers Escape, whatever the previous box answered.
    StandardButtonEnum reply = eStandardButtonEscape;
    const Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint;
    if (type == eKindError || type == eKindWarning || (type == eKindInformation && text.size() < 1000)) {
        const QMessageBox::Icon icon = type == eKindError     ? QMessageBox::Critical
                                       : type == eKindWarning ? QMessageBox::Warning
                                                              : QMessageBox::Information;
        QMessageBox box(icon, title, text, QMessageBox::NoButton, this, flags);
        setQMessageBoxAppropriateFont(&box);
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
        box.setTextFormat(boxFormat(useHtml));
        wrapUnbreakableText(box);
        scrollTallText(box);
        box.exec();
        reply = eStandardButtonOk;
    } else if (type == eKindInformation) {
        ResizableMessageBox box(QMessageBox::Information, title, text.left(1000), QMessageBox::NoButton, this,
                                Qt::Dialog | Qt::WindowStaysOnTopHint);
        box.setTextFormat(boxFormat(useHtml));
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
        box.setSizeGripEnabled(true);
        QTextEdit* whole = nullptr;
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
            // The whole text goes into a scrolling area laid over the box's own label: the label, holding the
            // first part of the text, still gives the box its size, and does not show that part a second time.
            int row = 0, column = 1, rowSpan = 1, columnSpan = 1;
            if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                const int index = grid->indexOf(label);
                if (index >= 0) grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
            }
            auto* edit = new QTextEdit(&box);
            edit->setFocusPolicy(Qt::NoFocus);
            edit->setReadOnly(true);
            edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            edit->setAcceptRichText(true);
            if (useHtml) {
                edit->setHtml(text);
            } else {
                edit->setPlainText(text);
            }
            grid->addWidget(edit, row, column, rowSpan, columnSpan);
            grid->setRowStretch(1, 0);
            whole = edit;
        }
        // The label under the scrolling field gives the box its size: a tall one scrolls too, unseen beneath it.
        scrollTallText(box);
        if (whole) whole->raise();
        box.exec();
        reply = eStandardButtonOk;
    } else {
        QMessageBox box(QMessageBox::Question, title, text, QMessageBox::StandardButtons(buttons), this, flags);
        setQMessageBoxAppropriateFont(&box);
        if (defaultB == eStandardButtonNoButton) {
            // A question without a default answer waits for one picked by the user: the toolkit would otherwise make
            // its first button the default, and Return would give that answer.
            for (QAbstractButton* button : box.buttons()) {
                if (auto* push = qobject_cast<QPushButton*>(button)) push->setAutoDefault(false);
            }
        } else {
            box.setDefaultButton(QMessageBox::StandardButton(defaultB));
        }
        box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
        box.setTextFormat(boxFormat(useHtml));
        wrapUnbreakableText(box);
        scrollTallText(box);
        box.exec();
        if (QAbstractButton* clicked = box.clickedButton()) {
            if (box.standardButton(clicked) != QMessageBox::NoButton) reply = fromQtButton(box.standardButton(clicked));
        }
    }
    _imp->dialogs.answer(requestId, reply, false);
    if (active && !activeIsDialog) active->activateWindow();
}

void Gui::onDoDialogWithStopAskingCheckbox(int type, const QString& title, const QString& content, bool asHtml,
                                           int buttons, int defaultB, quint64 requestId) {
    if (!_imp->dialogs.isPending(requestId)) return;
    const bool useHtml = asHtml && !markupNestsTooDeep(content);
    // The program's message box shows rich text: plain text is converted, keeping "<", "&" and line breaks.
    const QString text = useHtml ? content : Qt::convertFromPlainText(content.trimmed(), Qt::WhiteSpaceNormal);
    const auto kind = static_cast<MessageBox::MessageBoxTypeEnum>(std::clamp(type, 0, 3));
    MessageBox box(title, text, kind, StandardButtons(buttons), static_cast<StandardButtonEnum>(defaultB), this);
    auto* checkbox = new QCheckBox(QCoreApplication::translate("Gui", "Do Not Show This Again"), &box);
    box.setCheckBox(checkbox);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    // Closed without a button: Escape, and "don't ask again" stays off.
    StandardButtonEnum reply = eStandardButtonEscape;
    bool stopAsking = false;
    if (box.exec() == QDialog::Accepted) {
        reply = box.getReply();
        stopAsking = reply != eStandardButtonEscape && checkbox->isChecked();
    }
    _imp->dialogs.answer(requestId, reply, stopAsking);
}

}  // namespace Ombrix
