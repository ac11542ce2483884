#pragma once

#include <QColor>
#include <QPoint>
#include <memory>

#include "gui/widgets/LineEdit.h"

namespace Ombrix {

/// A second chance for text that the box's number validator rejects, such as arithmetic.
class SpinBoxValidator {
public:
    virtual ~SpinBoxValidator() = default;
    /// True when `text` stands for a number, written to `value`.
    virtual bool validateInput(const QString& text, double* value) const = 0;
};

/// The one-line numeric field: holds an integer or a real number, formats it, validates what is typed, and steps it
/// with the wheel (once it has the focus), the Up and Down keys and Alt-drags. Shift makes a step ten times larger,
/// Control ten times smaller; with the preference "Value increments based on cursor position" a step changes the
/// digit under the cursor instead. Every value the user makes is reported once, by valueChanged(); values set by
/// the program are not. The bounds limit what is accepted and stepped, never what the program sets. Main thread.
class SpinBox : public LineEdit {
    Q_OBJECT

public:
    enum SpinBoxTypeEnum { eSpinBoxTypeInt = 0, eSpinBoxTypeDouble = 1 };

    explicit SpinBox(QWidget* parent = nullptr, SpinBoxTypeEnum type = eSpinBoxTypeInt);
    ~SpinBox() override;

    /// Resets the bounds to the whole range of the type and shows the value again in the new type.
    void setType(SpinBoxTypeEnum type);
    SpinBoxTypeEnum getType() const;

    /// The text read as a number; 0 when it is none. A value shown rounded is answered as it was set.
    double value() const;
    /// Decimals shown from the next set on.
    void decimals(int count);
    int getDecimals() const;
    /// Whether a decimal box shows the values it is given rounded to its decimals, for a box fed by a slider: value()
    /// still answers the value given, until the text is edited. Off by default: every digit is shown.
    void setShowsRoundedValues(bool rounded);
    void setIncrement(double increment);
    void setMaximum(double maximum);
    void setMinimum(double minimum);
    double getMaximum() const;
    double getMinimum() const;

    /// A coloured line along the right edge.
    void setUseLineColor(bool use, const QColor& color);
    /// Takes ownership.
    void setValidator(SpinBoxValidator* validator);
    /// The value after the last validation or set.
    double getLastValidValueBeforeValidation() const;

    /// One step: `delta` in wheel units (120 a notch, signed), `shift` +1 ten times larger, -1 ten times smaller.
    void increment(int delta, int shift);
    /// Whether the user typed since the text was last validated or set.
    bool isEditedSinceValidation() const;
    /// Whether the text holds what was pasted from another program's clipboard or selection since it was last
    /// validated or set: text that nobody typed here, which a validator must not run unasked.
    bool holdsTextFromElsewhere() const;

public Q_SLOTS:
    void setValue(double value);
    void setValue(int value);
    /// Validates typed text and reports it; a disabled or read-only box drops it.
    void interpretReturn();

Q_SIGNALS:
    void valueChanged(double value);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    /// A number field takes no dropped file: its path is no number.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    /// Takes the text shown now as the one to compare with when the focus leaves.
    void takeReferenceText();
    /// Drops what the user typed since the last validation: the box shows its last valid value again, and the line
    /// edit's own history of typing is forgotten.
    void discardTyping();
    /// Whether the Up and Down keys, the wheel and Alt-drags step the value now; when not, they change nothing.
    virtual bool takesSteps() const { return true; }

private:
    void setValue_internal(double value, bool reformat);
    bool validateText();
    bool acceptsSteps() const;

    struct Private;
    std::unique_ptr<Private> _imp;
};

}  // namespace Ombrix
