#include "gui/widgets/Menu.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>

namespace Ombrix {

Menu::Menu(QWidget* parent) : QMenu(parent) { setFont(QApplication::font()); }

Menu::Menu(const QString& title, QWidget* parent) : QMenu(title, parent) { setFont(QApplication::font()); }

bool Menu::event(QEvent* e) {
    // A menu that outlived the window it opened over last (a floating pane that closed) has no window to stand
    // over any more; left so, the toolkit would give it the nearest inner window of its parent, an OpenGL view
    // for instance, which only a top-level window can be. It stands over its parent's top-level window.
    if (e->type() == QEvent::Show && isWindow()) {
        QWindow* own = windowHandle();
        QWidget* anchor = parentWidget();
        QWindow* top = anchor ? anchor->window()->windowHandle() : nullptr;
        if (own && !own->transientParent() && top && top != own) own->setTransientParent(top);
    }
    return QMenu::event(e);
}

namespace {

/// The tip that an action without one of its own gives: its text without the mnemonic marks and the ellipses.
QString tipOfText(QString text) {
    text.remove(QStringLiteral("..."));
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) text.remove(i, 1);
    }
    return text.trimmed();
}

}  // namespace

MenuWithToolTips::MenuWithToolTips(QWidget* parent) : Menu(parent) {}

bool MenuWithToolTips::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        QAction* action = activeAction();
        if (!help || !action) return false;
        // The tips of the items are often a plug-in's help for its options: shown as the text they are, whatever
        // markup they hold, never as rich text that would show images from files or links.
        const QString tip = action->toolTip().trimmed();
        if (!tip.isEmpty() && tip != action->text() && tip != tipOfText(action->text()))
            QToolTip::showText(help->globalPos(), Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal));
    } else {
        QToolTip::hideText();
    }
    return Menu::event(e);
}

}  // namespace Ombrix
