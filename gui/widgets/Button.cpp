/*
 * Gives push buttons and dialog box buttons one shared setup through setUpButton. Button calls it
 * in each constructor, DialogButtonBox once the base class has made or taken in a button. The base
 * methods are not virtual, so adding through a QDialogButtonBox pointer does not run the setup.
 */
#include "gui/widgets/Button.h"

#include <QApplication>
#include <QBoxLayout>

#include "gui/widgets/QtEnumConvert.h"

namespace Ombrix {

void setUpButton(QAbstractButton* button) {
    // The base addButton returns null for a text with an invalid role, and that null arrives here.
    if (!button) return;
    // Layouts then ignore the margins that some styles, as on macOS, keep around a button.
    button->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    button->setFont(QApplication::font());
}

Button* addRowButton(QBoxLayout* row, const QIcon& icon, const QString& text, const QString& tip, const QSize& size,
                     const QSize& iconSize) {
    auto* button = new Button(icon, text, row->parentWidget());
    // A default QSize is -1 by -1 and so not valid: the button then keeps its natural size, and
    // iconSize goes unused.
    if (size.isValid()) {
        button->setFixedSize(size);
        button->setIconSize(iconSize);
    }
    button->setToolTip(tip);
    row->addWidget(button);
    return button;
}

Button::Button(QWidget* parent) : QPushButton(parent) { setUpButton(this); }

Button::Button(const QString& text, QWidget* parent) : QPushButton(text, parent) { setUpButton(this); }

Button::Button(const QIcon& icon, const QString& text, QWidget* parent) : QPushButton(icon, text, parent) {
    setUpButton(this);
}

DialogButtonBox::DialogButtonBox(Qt::Orientation orientation, QWidget* parent)
    : QDialogButtonBox(orientation, parent) {}

DialogButtonBox::DialogButtonBox(QDialogButtonBox::StandardButtons buttons, Qt::Orientation orientation,
                                 QWidget* parent)
    : QDialogButtonBox(buttons, orientation, parent) {
    setUpAllButtons();
}

DialogButtonBox::DialogButtonBox(::Ombrix::StandardButtons buttons, Qt::Orientation orientation, QWidget* parent)
    : QDialogButtonBox(QDialogButtonBox::StandardButtons(int(QtEnumConvert::toQtStandarButtons(buttons))),
                       orientation, parent) {
    setUpAllButtons();
}

// Covers custom buttons as well as standard ones, so a font given to one of them earlier is
// replaced.
void DialogButtonBox::setUpAllButtons() {
    for (QAbstractButton* b : buttons()) setUpButton(b);
}

void DialogButtonBox::addButton(QAbstractButton* button, ButtonRole role) {
    QDialogButtonBox::addButton(button, role);
    setUpButton(button);
}

QPushButton* DialogButtonBox::addButton(StandardButton button) {
    QPushButton* b = QDialogButtonBox::addButton(button);
    setUpButton(b);
    return b;
}

QPushButton* DialogButtonBox::addButton(const QString& text, ButtonRole role) {
    QPushButton* b = QDialogButtonBox::addButton(text, role);
    setUpButton(b);
    return b;
}

void DialogButtonBox::setStandardButtons(::Ombrix::StandardButtons buttons) {
    setStandardButtons(QDialogButtonBox::StandardButtons(int(QtEnumConvert::toQtStandarButtons(buttons))));
}

void DialogButtonBox::setStandardButtons(QDialogButtonBox::StandardButtons buttons) {
    // The base replaces the standard buttons with new ones, which have no setup yet.
    QDialogButtonBox::setStandardButtons(buttons);
    setUpAllButtons();
}

}  // namespace Ombrix
