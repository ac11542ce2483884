#include "gui/widgets/Label.h"

#include <QApplication>
#include <QStyle>

namespace Ombrix {

Label::Label(const QString& text, QWidget* parent, Qt::WindowFlags flags) : QLabel(text, parent, flags) {
    setFont(QApplication::font());
}

Label::Label(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) { setFont(QApplication::font()); }

void Label::setAltered(bool altered) {
    if (!canAlter() || altered == _altered) return;
    _altered = altered;
    refreshStyle();
}

void Label::refreshStyle() {
    style()->unpolish(this);
    style()->polish(this);
    update();
}

}  // namespace Ombrix
