/*
 * Ties Qt actions and widget tooltips to entries of the current ShortcutRegistry. On construction
 * an action copies the first key sequence of each of its entries and registers itself under each
 * ID; setShortcutWrapper() later updates that copy, and the destructor withdraws the
 * registrations. The tooltip variant keeps the text with its placeholders apart from the text
 * shown, so it can fill in the keys again whenever a key or the tooltip changes. Without a
 * registry the actions are still built, with empty keys.
 */
#include "gui/shortcuts/ActionWithShortcut.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QTextDocument>
#include <QWidget>

#include "gui/shortcuts/ShortcutRegistry.h"

namespace Ombrix {

namespace {

QKeySequence firstSequence(const QString& group, const QString& actionId) {
    const ShortcutRegistry* registry = ShortcutRegistry::current();
    if (!registry) return {};
    const std::list<QKeySequence> sequences = registry->getKeySequenceForAction(group, actionId);
    return sequences.empty() ? QKeySequence() : sequences.front();
}

}  // namespace

ActionWithShortcut::ActionWithShortcut(const std::string& group, const std::string& actionId, const std::string& label,
                                       QObject* parent, bool setShortcutOnAction)
    : ActionWithShortcut(group, std::list<std::string>{actionId}, label, parent, setShortcutOnAction) {}

ActionWithShortcut::ActionWithShortcut(const std::string& group, const std::list<std::string>& actionIds,
                                       const std::string& label, QObject* parent, bool setShortcutOnAction)
    : QAction(parent), _group(QString::fromUtf8(group.c_str())) {
    for (const std::string& actionId : actionIds) {
        const QString id = QString::fromUtf8(actionId.c_str());
        // An ID without a key still gets a pair, with an empty sequence, so the positions in the
        // vector match the IDs given.
        _actionShortcuts.emplace_back(id, firstSequence(_group, id));
        if (ShortcutRegistry* registry = ShortcutRegistry::current()) registry->addShortcutAction(_group, id, this);
    }
    if (setShortcutOnAction) {
        setShortcut(_actionShortcuts.empty() ? QKeySequence() : _actionShortcuts.front().second);
    }
    setShortcutContext(Qt::WindowShortcut);
    setText(QCoreApplication::translate("ActionWithShortcut", label.c_str()));
}

ActionWithShortcut::~ActionWithShortcut() {
    ShortcutRegistry* registry = ShortcutRegistry::current();
    if (!registry) return;
    // The registry was handed a bare `this` once per ID, so each registration is taken back before
    // the object goes.
    for (const auto& [id, sequence] : _actionShortcuts) registry->removeShortcutAction(_group, id, this);
}

void ActionWithShortcut::setShortcutWrapper(const QString& actionId, const QKeySequence& sequence) {
    for (auto& [id, current] : _actionShortcuts) {
        if (id == actionId) current = sequence;
    }
    setShortcut(sequence);
}

ToolTipActionShortcut::ToolTipActionShortcut(const std::string& group, const std::string& actionId,
                                             const std::string& toolTip, QWidget* widget)
    : ActionWithShortcut(group, actionId, std::string(), widget, false), _widget(widget) {
    install(toolTip);
}

ToolTipActionShortcut::ToolTipActionShortcut(const std::string& group, const std::list<std::string>& actionIds,
                                             const std::string& toolTip, QWidget* widget)
    : ActionWithShortcut(group, actionIds, std::string(), widget, false), _widget(widget) {
    install(toolTip);
}

void ToolTipActionShortcut::install(const std::string& toolTip) {
    _originalToolTip = QString::fromUtf8(toolTip.c_str());
    setToolTipFromOriginalToolTip();
    if (_widget) _widget->installEventFilter(this);
}

void ToolTipActionShortcut::setToolTipFromOriginalToolTip() {
    QString text = _originalToolTip;
    // In rich text a key such as "<" or "&" would read as markup.
    const bool richText = Qt::mightBeRichText(_originalToolTip);
    for (const auto& [id, sequence] : _actionShortcuts) {
        // arg() fills the lowest placeholder left; with none left it would warn and append nothing useful.
        if (!text.contains(QRegularExpression(QStringLiteral("%[0-9]")))) break;
        const QString key = sequence.toString(QKeySequence::NativeText);
        // An empty sequence still uses up its placeholder, so later keys keep their places: "Cut
        // %1, paste %2" with no first key and V as the second becomes "Cut , paste %2", then "Cut
        // , paste V".
        text = text.arg(richText ? key.toHtmlEscaped() : key, 0, QLatin1Char(' '));
    }
    if (!_widget) return;
    // setToolTip() sends ToolTipChange at once, which comes back through eventFilter(). Without
    // the flag the filled-in text would replace the original, and its placeholders would be lost
    // for the next key change.
    _ignoreToolTipChange = true;
    _widget->setToolTip(text);
    _ignoreToolTipChange = false;
}

bool ToolTipActionShortcut::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _widget && event->type() == QEvent::ToolTipChange && !_ignoreToolTipChange) {
        _originalToolTip = _widget->toolTip();
        setToolTipFromOriginalToolTip();
    }
    return false;
}

// Does not call the base version, which would set the key on the action itself; here only the
// tooltip may show it.
void ToolTipActionShortcut::setShortcutWrapper(const QString& actionId, const QKeySequence& sequence) {
    for (auto& [id, current] : _actionShortcuts) {
        if (id == actionId) current = sequence;
    }
    setToolTipFromOriginalToolTip();
}

}  // namespace Ombrix
