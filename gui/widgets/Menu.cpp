#include "gui/widgets/Menu.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>

namespace Ombrix {

Menu::Menu(QWidget* parent) : QMenu(parent) { setFont(QApplication::font()); }

Menu::Menu(const QString& title, QWidget* parent) : QMenu(title, parent) { setFont(QApplication::font()); }

MenuWithToolTips::MenuWithToolTips(QWidget* parent) : Menu(parent) {}

bool MenuWithToolTips::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        QAction* action = activeAction();
        if (!help || !action) return false;
        if (action->text() != action->toolTip()) QToolTip::showText(help->globalPos(), action->toolTip());
    } else {
        QToolTip::hideText();
    }
    return Menu::event(e);
}

}  // namespace Ombrix
