/*
 * Builds the window's menu actions and decides which key each one starts with. An action whose
 * group and id are in the current shortcut registry takes its key from there; otherwise a plain
 * QAction gets its key from a built-in table, which prefers the platform's own bindings where it
 * asks for them. Commands added by users get ids kept apart from the built-in ones, and carry a
 * mark on the action itself so that they can be told from the rest later.
 */
#include "gui/window/MenuActions.h"

#include <QAction>
#include <map>

#include "gui/shortcuts/ActionWithShortcut.h"
#include "gui/shortcuts/DefaultShortcuts.h"
#include "gui/shortcuts/ShortcutRegistry.h"

namespace Ombrix {

namespace {

const char* const kUserCommandProperty = "ombrixUserCommand";

// Qt lists a platform's bindings with the primary one first, and the list is empty where the
// platform defines none, so the fallback also keeps front() off an empty list.
QKeySequence standardOr(QKeySequence::StandardKey key, const QKeySequence& fallback) {
    const QList<QKeySequence> platform = QKeySequence::keyBindings(key);
    return platform.isEmpty() ? fallback : platform.front();
}

// Filled on the first call and kept from then on, so the platform bindings are read once and
// callers may hold the reference.
const std::map<std::string, QKeySequence>& globalDefaults() {
    static const std::map<std::string, QKeySequence> table = [] {
        std::map<std::string, QKeySequence> keys = {
            {"newProject", standardOr(QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N))},
            {"openProject", standardOr(QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O))},
            {"reloadProject", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
            {"closeProject", standardOr(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W))},
            {"saveProject", standardOr(QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S))},
            {"saveAsProject", standardOr(QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S))},
            {"saveAndIncr", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::ALT | Qt::Key_S)},
            {"quit", standardOr(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q))},
            {"preferences", standardOr(QKeySequence::Preferences, QKeySequence(Qt::SHIFT | Qt::Key_S))},
            {"prevTab", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T)},
            {"nextTab", QKeySequence(Qt::CTRL | Qt::Key_T)},
            {"closeTab", QKeySequence(Qt::SHIFT | Qt::Key_Escape)},
            {"newViewer", QKeySequence(Qt::CTRL | Qt::Key_I)},
            {"projectSettings", QKeySequence(Qt::Key_S)},
            {"fullScreen", QKeySequence(Qt::ALT | Qt::Key_S)},
            {"renderAll", QKeySequence(Qt::Key_F5)},
            {"renderSelect", QKeySequence(Qt::Key_F7)},
            {"enableRenderStats", QKeySequence(Qt::Key_F2)},
            {"clearAllCaches", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
        };
        for (int i = 0; i < 10; ++i) {
            // Follows the keyboard's digit row: i = 0 gives Key_1 for input 1, and i = 9 gives (9
            // + 1) % 10 = 0, so input 10 sits on Key_0.
            const int digit = Qt::Key_0 + (i + 1) % 10;
            keys["connectViewerInput" + std::to_string(i + 1)] = QKeySequence(digit);
            keys["connectViewerBInput" + std::to_string(i + 1)] = QKeySequence(Qt::SHIFT | digit);
        }
        return keys;
    }();
    return table;
}

}  // namespace

// Gives one key at most; a group other than "Global" or an id not in the table gives an empty
// list, which createMenuAction takes as no shortcut.
QList<QKeySequence> defaultShortcuts(const std::string& group, const std::string& actionID) {
    if (group != "Global") return {};
    const auto found = globalDefaults().find(actionID);
    if (found == globalDefaults().end()) return {};
    return {found->second};
}

QAction* createMenuAction(const std::string& group, const std::string& actionID, const QString& text,
                          QObject* parent) {
    // An action of the shortcut registry shows its entry's key and follows the shortcut editor's changes.
    if (const ShortcutRegistry* registry = ShortcutRegistry::current();
        registry && registry->find(QString::fromStdString(group), QString::fromStdString(actionID))) {
        auto* action = new ActionWithShortcut(group, actionID, text.toStdString(), parent);
        // Both branches store the id as the object name, so an action can be identified the same
        // way whichever kind was made.
        action->setObjectName(QString::fromStdString(actionID));
        return action;
    }
    auto* action = new QAction(QCoreApplication::translate("ActionWithShortcut", text.toUtf8().constData()), parent);
    action->setObjectName(QString::fromStdString(actionID));
    const QList<QKeySequence> keys = defaultShortcuts(group, actionID);
    if (!keys.isEmpty()) action->setShortcut(keys.front());
    action->setShortcutContext(Qt::WindowShortcut);
    return action;
}

// A name that isDefaultShortcut reports as taken is prefixed: a clash on "quit" would give
// "pythonCommand.quit". Other names serve as the id unchanged.
std::string userCommandActionId(const QString& name) {
    const std::string id = name.toStdString();
    return isDefaultShortcut("Global", id) ? "pythonCommand." + id : id;
}

// The action must not be null here, whereas isUserCommand accepts null.
void markAsUserCommand(QAction* action) {
    action->setProperty(kUserCommandProperty, true);
}

// An action never marked has no such property; the invalid QVariant then converts to false.
bool isUserCommand(const QObject* action) {
    return action && action->property(kUserCommandProperty).toBool();
}

}  // namespace Ombrix
