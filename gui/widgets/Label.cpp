/*
 * Takes the application font once, at construction, and restyles the label when its altered state
 * changes.
 */
#include "gui/widgets/Label.h"

#include <QApplication>

#include "gui/widgets/Repolish.h"

namespace Ombrix {

Label::Label(const QString& text, QWidget* parent, Qt::WindowFlags flags) : QLabel(text, parent, flags) {
    setFont(QApplication::font());
}

Label::Label(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) { setFont(QApplication::font()); }

void Label::setAltered(bool altered) {
    if (!canAlter() || altered == _altered) return;
    // Stored before the restyle, because style sheet selectors read the property through
    // getAltered().
    _altered = altered;
    refreshStyle();
}

void Label::refreshStyle() {
    Ombrix::repolish(this);
}

}  // namespace Ombrix
