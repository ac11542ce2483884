#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QStyle>
#include <memory>

#include "engine/app/Dialogs.h"

class QCheckBox;
class QFontMetrics;

namespace Ombrix {

class MessageBoxPrivate;

/// A modal message, 400 pixels wide and at least 150 high: an icon, the text (a label, or a read-only text area from
/// 1000 characters on and for a text with a piece too wide to break, such as a long path, which the area breaks
/// anywhere), the buttons, and an optional check box under the text. It grows with its wrapped text up to
/// two thirds of the screen's height; a longer text scrolls. Any button accepts the dialog; read
/// `getReply()` for which one. Main thread.
class MessageBox : public QDialog {
    Q_OBJECT

public:
    enum MessageBoxTypeEnum : int {
        eMessageBoxTypeInformation = 0,
        eMessageBoxTypeWarning,
        eMessageBoxTypeError,
        eMessageBoxTypeQuestion
    };

    MessageBox(const QString& title, const QString& message, MessageBoxTypeEnum type, StandardButtons buttons,
               StandardButtonEnum defaultButton, QWidget* parent = nullptr);
    ~MessageBox() override;

    /// The button clicked; `eStandardButtonEscape` when none was.
    StandardButtonEnum getReply() const;
    /// Shows `checkBox` (parented by the caller to this box) under the text.
    void setCheckBox(QCheckBox* checkBox);
    bool isCheckBoxChecked() const;
    /// Word wrap on, and the size fitted to the text as above.
    void updateSize();

    /// The text widget: a QLabel or a QTextEdit.
    QWidget* textWidget() const;
    /// The shown icon's kind.
    QStyle::StandardPixmap iconKind() const;

public Q_SLOTS:
    void onButtonClicked(QAbstractButton* button);

protected:
    bool event(QEvent* e) override;

private:
    std::unique_ptr<MessageBoxPrivate> _imp;
};

/// The size of a message box whose wrapped text is `textHeight` high and whose icon, buttons, check box and margins
/// take `restHeight`: 400 wide, from 150 up to `maximum`'s height, never beyond `maximum`.
QSize messageBoxSize(int textHeight, int restHeight, const QSize& maximum);

/// The width of the widest piece of `text` that no line can break inside (a long path or address): where the text
/// may wrap follows the usual rules of line breaking, and every line break of the text is one.
int widestUnbreakablePiece(const QString& text, const QFontMetrics& metrics);

/// A toolkit message box that the user may resize, its text area growing with it. It opens at the size that the
/// toolkit computes; once resized, it keeps the size chosen through later layout passes.
class ResizableMessageBox : public QMessageBox {
    Q_OBJECT

public:
    explicit ResizableMessageBox(QWidget* parent = nullptr);
    ResizableMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons = NoButton,
                        QWidget* parent = nullptr,
                        Qt::WindowFlags flags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void allowAnySize();

    /// While the toolkit sizes the box itself: the resizes it makes are not the user's.
    bool _toolkitSizing = false;
    bool _sizedByUser = false;
};

}  // namespace Ombrix
