#pragma once

#include <QLineEdit>

namespace Ombrix {

/// The program's single-line text field: a fixed height of 22 pixels at 72 DPI, scaled; style properties for the
/// parameter's animation (0 none, 1 interpolated, 2 on a keyframe, 3 expression), dirtiness and default state; a
/// dropped file puts its path in the field. Main thread.
class LineEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(int animation READ getAnimation WRITE setAnimation)
    Q_PROPERTY(bool dirty READ getDirty WRITE setDirty)
    Q_PROPERTY(bool altered READ getAltered WRITE setAltered)

public:
    explicit LineEdit(QWidget* parent = nullptr);

    int getAnimation() const { return _animation; }
    bool getDirty() const { return _dirty; }
    bool getAltered() const { return _altered; }
    /// Each restyles the field only when the value changes.
    void setAnimation(int level);
    void setDirty(bool dirty);
    void setAltered(bool altered);

    void setReadOnly_NoFocusRect(bool readOnly);
    void setReadOnly(bool readOnly) { QLineEdit::setReadOnly(readOnly); }

Q_SIGNALS:
    /// A dropped file's path replaced the text.
    void textDropped();
    /// A key press that matched the paste shortcut, after the paste.
    void textPasted();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void refreshStyle();
    /// The style sheet gives the place-holder the colour of typed text; it is shown at half strength instead, so that
    /// an empty field never reads as one holding the example it shows.
    void dimPlaceholder();

    int _animation = 0;
    bool _dirty = false;
    bool _altered = false;
};

/// Hands the text that the user is typing in the focused field to its owner, as leaving the field does, and gives
/// the field its focus back without selecting its text. A save or a render started from a key then takes the value
/// that the field shows. Main thread.
void commitFieldWithFocus();

/// Whether an editable field takes the key press (or the shortcut override `type` that comes before it) as typing,
/// which the window's shortcuts then never see. A read-only field keeps these too: a digit typed into it is no
/// shortcut either.
bool isTyping(const QKeyEvent* e, QEvent::Type type);

}  // namespace Ombrix
