#include "gui/widgets/SpinBoxSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <QLocale>

namespace Ombrix {

QString formatSpinBoxValue(double value, bool isInteger, int decimals) {
    // Past 1e21 the fixed text is hundreds of digits that were never typed, of which a field shows a meaningless
    // tail: such a value reads in its shortest exponent form, as does one no integer type holds.
    const bool huge = !std::isfinite(value) || std::fabs(value) >= 1e21;
    if (isInteger && !huge) return QString::number(static_cast<long long>(std::trunc(value)));
    if (huge) return QString::number(isInteger ? std::trunc(value) : value, 'g', QLocale::FloatingPointShortest);
    QString text = QString::number(value, 'f', decimals);
    if (text.toDouble() != value) text = QString::number(value, 'g', 16);
    const bool exponent = text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E'));
    if (!exponent && text.contains(QLatin1Char('.'))) {
        int zeros = 0;
        while (zeros < text.size() && text.at(text.size() - 1 - zeros) == QLatin1Char('0')) ++zeros;
        if (zeros >= 2) text.chop(zeros - 1);
    }
    return text;
}

int stepShiftFromModifiers(Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (held == Qt::ControlModifier) return -1;
    if (held == Qt::ShiftModifier) return 1;
    return 0;
}

namespace {

/// The decimals of a number as it is written shortest: 0.7 has one, 2.5e-3 four.
int decimalsOf(double value) {
    if (!std::isfinite(value) || value == 0.) return 0;
    const QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
    const int e = text.indexOf(QLatin1Char('e'));
    const int dot = text.indexOf(QLatin1Char('.'));
    const int mantissa = dot < 0 || e < 0 ? 0 : e - dot - 1;
    return std::max(0, mantissa - (e < 0 ? 0 : text.mid(e + 1).toInt()));
}

}  // namespace

double fixedStep(double oldValue, bool isInteger, double increment, int delta, int shift, int* pendingDelta,
                 double minimum, double maximum) {
    *pendingDelta += delta;
    const double scale = std::pow(10., shift);
    const double inc = scale * (1. / 120.) * *pendingDelta * increment;
    double value;
    if (!isInteger) {
        value = oldValue + inc;
        // Whole notches add the increment as a decimal number: 0.7 and 0.1 make 0.8, where binary arithmetic gives
        // 0.7999999999999999, which the field would show to its last digit.
        const int decimals = std::max(decimalsOf(oldValue), decimalsOf(increment) + std::max(0, -shift));
        if (*pendingDelta % 120 == 0 && decimals <= 17 && std::fabs(value) < 1e15) {
            value = QString::number(value, 'f', decimals).toDouble();
        }
        *pendingDelta = 0;
    } else if (increment * scale == 0.) {
        // A field with no step has nothing to carry over to the next notch.
        value = oldValue;
        *pendingDelta = 0;
    } else {
        const double applied = std::trunc(inc);
        value = oldValue + applied;
        *pendingDelta = static_cast<int>(std::trunc(*pendingDelta - applied * 120. / (increment * scale)));
    }
    value = std::min(value, maximum);
    value = std::max(value, minimum);
    return value;
}

namespace {

bool isSign(QChar c) { return c == QLatin1Char('+') || c == QLatin1Char('-'); }

int signLength(const QString& text) { return !text.isEmpty() && isSign(text.at(0)) ? 1 : 0; }

}  // namespace

std::optional<PositionalStep> positionalStep(QString text, int pos, bool isInteger, int steps, int shift,
                                             double minimum, double maximum) {
    bool ok = false;
    const double old = text.toDouble(&ok);
    if (!ok || text.isEmpty()) return std::nullopt;
    if (text.contains(QLatin1Char('e')) || text.contains(QLatin1Char('E'))) return std::nullopt;
    int dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0) dot = text.size();

    while (!text.isEmpty() && text.at(0).isSpace()) {
        text.remove(0, 1);
        --dot;
        if (pos > 0) --pos;
    }
    while (!text.isEmpty() && text.at(text.size() - 1).isSpace()) {
        const int removed = text.size() - 1;
        text.chop(1);
        if (pos > removed) --pos;
        if (dot > removed) --dot;
    }
    if (isInteger) text = text.left(dot);

    while (pos < text.size() && (pos == dot || isSign(text.at(pos)))) ++pos;
    pos -= shift;
    if (pos == dot) pos -= shift;
    if (isInteger && pos >= text.size()) {
        pos = text.size() - 1;
        if (shift < 0) shift = 0;
    }
    const bool hadDot = dot < text.size();
    bool extended = false;
    while (pos >= text.size()) {
        if (pos == dot) {
            text.append(QLatin1Char('.'));
            pos = dot + 1;
        } else {
            text.append(QLatin1Char('0'));
        }
        extended = true;
    }
    while (pos < 0 || (pos == 0 && signLength(text) == 1)) {
        text.insert(signLength(text), QLatin1Char('0'));
        ++pos;
        ++dot;
    }

    QString digits = text;
    if (hadDot || extended) digits.remove(dot, 1);
    if (dot <= 16 && digits.size() > 16) digits.truncate(16);
    const qlonglong n = digits.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    int e = digits.size() - dot;
    const int p = pos < dot ? dot - pos - 1 : dot - pos;
    if (p + e > 16) return std::nullopt;
    const double stepped = old + steps * std::pow(10., p);
    if (stepped < minimum || stepped > maximum) return std::nullopt;

    // The digits step as the whole number they make, exactly. A double holds 16 of them: a digit past those (the
    // cursor at the end of a value shown to its last digit) takes no step, which would drop the digits that the text
    // keeps beyond the 16 and move the value the wrong way.
    const auto tenTo = [](int k) {
        __int128 power = 1;
        while (k-- > 0) power *= 10;
        return power;
    };
    constexpr std::int64_t kDigitsHeld = 10'000'000'000'000'000;  // 10^16
    __int128 next;
    if (-p > e) {
        if (-p - e > 16) return std::nullopt;
        next = __int128(n) * tenTo(-p - e) + steps;
        if (next >= kDigitsHeld || next <= -kDigitsHeld) return std::nullopt;
        e = -p;
    } else {
        next = __int128(n) + __int128(steps) * tenTo(p + e);
        if (next > std::numeric_limits<qlonglong>::max() || next < std::numeric_limits<qlonglong>::min()) {
            return std::nullopt;
        }
    }

    QString result = QString::number(static_cast<qlonglong>(next));
    const int sign = signLength(result);
    int newDot = result.size() - e;
    while (newDot <= sign) {
        result.insert(sign, QLatin1Char('0'));
        ++newDot;
    }
    if (e > 0) result.insert(newDot, QLatin1Char('.'));

    int cursor = newDot + (pos - dot) + shift;
    if (pos + shift == dot) cursor += shift;
    while (cursor > result.size()) {
        const bool atDot = e == 0 && result.size() == newDot;
        result.append(atDot ? QLatin1Char('.') : QLatin1Char('0'));
    }
    while (cursor < 0 || (cursor == 0 && signLength(result) == 1)) {
        result.insert(signLength(result), QLatin1Char('0'));
        ++cursor;
    }
    return PositionalStep{result, cursor};
}

}  // namespace Ombrix
