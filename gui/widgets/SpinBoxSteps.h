#pragma once

#include <QString>
#include <Qt>
#include <optional>

namespace Ombrix {

/// The text in which a spin box shows a value. An integer box shows the value truncated toward zero. A decimal box
/// shows `decimals` decimals, or 16 significant digits when those would not read back as the value; of a run of
/// trailing zeros after the point one stays ("2.0", "1.50"). Exponent notation is never trimmed. A value of 1e21 or
/// more in magnitude shows in its shortest exponent form ("1e+308"), in either kind of box.
QString formatSpinBoxValue(double value, bool isInteger, int decimals);

/// Among Shift, Control and Alt: Control alone makes steps ten times smaller (-1), Shift alone ten times larger (+1),
/// anything else leaves them (0).
int stepShiftFromModifiers(Qt::KeyboardModifiers modifiers);

/// A step of a fixed increment. `pendingDelta` holds the wheel units not yet turned into a step, and is updated.
/// Answers the new value, clamped to [minimum, maximum].
double fixedStep(double oldValue, bool isInteger, double increment, int delta, int shift, int* pendingDelta,
                 double minimum, double maximum);

/// A step of the digit at a text position: the text, the place of the cursor, and the value the text reads as.
struct PositionalStep {
    QString text;
    int cursor = 0;
};

/// Changes the digit of `text` at `position` (the cursor or the start of the selection) by `steps`, after `shift`
/// moved it one digit left (+1) or right (-1). Empty when the text is no number the step can handle, when the
/// digit lies past the 16 significant ones that a double holds, or when the result would leave [minimum, maximum].
std::optional<PositionalStep> positionalStep(QString text, int position, bool isInteger, int steps, int shift,
                                             double minimum, double maximum);

}  // namespace Ombrix
