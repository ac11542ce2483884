#pragma once

#include <QDialogButtonBox>
#include <QPushButton>

class QBoxLayout;

#include "engine/app/Dialogs.h"

namespace Ombrix {

/// The program's push button: the application font, laid out by its widget rectangle. Main thread.
class Button : public QPushButton {
    Q_OBJECT

public:
    explicit Button(QWidget* parent = nullptr);
    Button(const QString& text, QWidget* parent = nullptr);
    Button(const QIcon& icon, const QString& text, QWidget* parent = nullptr);
};

/// The program's dialog button box: every button it holds is set up as a `Button` is.
class DialogButtonBox : public QDialogButtonBox {
    Q_OBJECT

public:
    explicit DialogButtonBox(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    DialogButtonBox(QDialogButtonBox::StandardButtons buttons, Qt::Orientation orientation = Qt::Horizontal,
                    QWidget* parent = nullptr);
    /// The engine's buttons (`StandardButtonEnum` flags).
    DialogButtonBox(::Ombrix::StandardButtons buttons, Qt::Orientation orientation, QWidget* parent = nullptr);

    void addButton(QAbstractButton* button, ButtonRole role);
    QPushButton* addButton(StandardButton button);
    QPushButton* addButton(const QString& text, ButtonRole role);
    void setStandardButtons(::Ombrix::StandardButtons buttons);
    void setStandardButtons(QDialogButtonBox::StandardButtons buttons);

private:
    void setUpAllButtons();
};

/// Gives `button` the settings of the program's buttons.
void setUpButton(QAbstractButton* button);

/// A button of a panel's row of tools, added at the end of `row`: `icon` and `text` on it, `tip` as its tool tip,
/// and, when `size` is valid, that fixed size with its icon at `iconSize`. Its owner connects it.
Button* addRowButton(QBoxLayout* row, const QIcon& icon, const QString& text, const QString& tip,
                     const QSize& size = QSize(), const QSize& iconSize = QSize());

}  // namespace Ombrix
