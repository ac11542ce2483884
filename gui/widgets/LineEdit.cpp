#include "gui/widgets/LineEdit.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>
#include <limits>

#include "gui/widgets/GuiScale.h"
#include "gui/widgets/Repolish.h"

namespace Ombrix {

LineEdit::LineEdit(QWidget* parent) : QLineEdit(parent) {
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFixedHeight(scaledY(22.0));
    // A field shows a value of any length: one cut to the toolkit's default of 32767 characters would set the cut
    // text as the value at its next commit.
    setMaxLength(std::numeric_limits<int>::max());
}

void LineEdit::refreshStyle() {
    Ombrix::repolish(this);
    dimPlaceholder();
}

void LineEdit::dimPlaceholder() {
    if (placeholderText().isEmpty()) return;
    QPalette shown = palette();
    bool changed = false;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        QColor hint = shown.color(group, QPalette::Text);
        hint.setAlpha(hint.alpha() / 2);
        if (shown.color(group, QPalette::PlaceholderText) == hint) continue;
        shown.setColor(group, QPalette::PlaceholderText, hint);
        changed = true;
    }
    if (changed) setPalette(shown);
}

// The toolkit's own rule for the key press, and for the shortcut override that comes before it.
bool isTyping(const QKeyEvent* e, QEvent::Type type) {
    const Qt::KeyboardModifiers held = e->modifiers();
    if (type == QEvent::ShortcutOverride) {
        return (held == Qt::NoModifier || held == Qt::ShiftModifier || held == Qt::KeypadModifier) &&
               e->key() < Qt::Key_Escape;
    }
    const QString text = e->text();
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format) return true;
    if (held == Qt::ControlModifier || held == (Qt::ShiftModifier | Qt::ControlModifier)) return false;
    return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
           (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

bool LineEdit::event(QEvent* e) {
    const bool handled = QLineEdit::event(e);
    // A read-only field keeps the typing an editable one would take: a digit typed into it is no shortcut.
    if (e->type() == QEvent::ShortcutOverride && isReadOnly() && isTyping(static_cast<QKeyEvent*>(e), e->type())) {
        e->accept();
    }
    // The style sheet sets the palette again whenever it polishes the field.
    if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange) dimPlaceholder();
    return handled;
}

void LineEdit::setAnimation(int level) {
    if (level == _animation) return;
    _animation = level;
    refreshStyle();
}

void LineEdit::setDirty(bool dirty) {
    if (dirty == _dirty) return;
    _dirty = dirty;
    refreshStyle();
}

void LineEdit::setAltered(bool altered) {
    if (altered == _altered) return;
    _altered = altered;
    refreshStyle();
}

void LineEdit::setReadOnly_NoFocusRect(bool readOnly) {
    QLineEdit::setReadOnly(readOnly);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void LineEdit::keyPressEvent(QKeyEvent* e) {
    QLineEdit::keyPressEvent(e);
    if (isReadOnly() && isTyping(e, e->type())) e->accept();
    if (e->matches(QKeySequence::Paste)) Q_EMIT textPasted();
}

// A read-only field is no drop target: a drag over it shows that it would be refused.
void LineEdit::dragEnterEvent(QDragEnterEvent* e) { e->setAccepted(!isReadOnly()); }

void LineEdit::dragMoveEvent(QDragMoveEvent* e) { e->setAccepted(!isReadOnly()); }

void LineEdit::dragLeaveEvent(QDragLeaveEvent* e) { e->accept(); }

void LineEdit::dropEvent(QDropEvent* e) {
    if (isReadOnly()) {
        e->ignore();
        return;
    }
    const QMimeData* data = e->mimeData();
    if (!data || !data->hasUrls()) return;
    // The first file among the URLs: an address from a browser or a remote share names no file here, however its
    // path reads.
    QString path;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost"))) {
            path = url.path();
            break;
        }
    }
    if (path.isEmpty()) return;
    setText(path);
    Q_EMIT textDropped();
}

void commitFieldWithFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!qobject_cast<QLineEdit*>(focus) && !qobject_cast<QTextEdit*>(focus) && !qobject_cast<QPlainTextEdit*>(focus))
        return;
    focus->clearFocus();
    focus->setFocus(Qt::ActiveWindowFocusReason);
}

}  // namespace Ombrix
