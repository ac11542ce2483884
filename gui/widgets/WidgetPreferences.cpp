#include "gui/widgets/WidgetPreferences.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/app/Settings.h"

namespace Ombrix {

namespace {

using ColorReader = void (Settings::*)(double*, double*, double*) const;

QColor readColor(ColorReader reader, const QColor& fallback) {
    const Settings* settings = currentSettings();
    if (!settings) return fallback;
    double r = 0, g = 0, b = 0;
    (settings->*reader)(&r, &g, &b);
    return QColor::fromRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.));
}

}  // namespace

const Settings* currentSettings() {
    if (!appPTR) return nullptr;
    return appPTR->getCurrentSettings().get();
}

bool cursorPositionAwareFields() {
    const Settings* settings = currentSettings();
    return settings && settings->useCursorPositionIncrements();
}

bool renderOnEditingFinishedOnly() {
    const Settings* settings = currentSettings();
    return settings && settings->getRenderOnEditingFinishedOnly();
}

bool autoProxyScrubbing() {
    const Settings* settings = currentSettings();
    return settings && settings->isAutoProxyEnabled();
}

QColor preferenceTextColor() { return readColor(&Settings::getTextColor, QColor(200, 200, 200)); }
QColor preferenceAltTextColor() { return readColor(&Settings::getAltTextColor, QColor(150, 150, 150)); }
QColor preferenceSliderColor() { return readColor(&Settings::getSliderColor, QColor(84, 107, 153)); }
QColor preferenceSelectionColor() { return readColor(&Settings::getSelectionColor, QColor(243, 137, 0)); }

QFont codeFont(const QString& family, int pointSize) {
    // QFont::exactMatch() is no guide here: under fontconfig it is false even for installed families.
    if (QFontDatabase().hasFamily(family)) return QFont(QFontInfo(QFont(family, pointSize)).family(), pointSize);
    // The family that the system stands in for a missing one is kept when it is fixed pitch (one made to match the
    // missing one's widths, say).
    QFont font(family, pointSize);
    font.setStyleHint(QFont::TypeWriter);
    const QFontInfo resolved(font);
    if (resolved.fixedPitch()) return QFont(resolved.family(), pointSize);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (pointSize > 0) fixed.setPointSize(pointSize);
    return fixed;
}

void setCodeFont(QWidget* editor, const QFont& font) {
    editor->setFont(font);
    QString family = font.family();
    family.remove('"');
    editor->setStyleSheet(
        QString("font-family: \"%1\"; font-size: %2pt;").arg(family, QString::number(font.pointSize())));
}

bool isFocusStealingPossible() {
    const QWidget* focus = QApplication::focusWidget();
    // An editable combo box takes the keys itself (its text field hands the focus to it): one being typed into (a
    // font's name, a zoom) keeps the keyboard as a text field does.
    const auto* combo = qobject_cast<const QComboBox*>(focus);
    return !(qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
             qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
             (combo && combo->isEditable()));
}

}  // namespace Ombrix
