#pragma once

// The menu actions of the main window and what they need of the shortcut registry. Until the registry keeps the
// keys, each action takes its default keys from the table here.

#include <QKeySequence>
#include <QString>
#include <list>
#include <string>

class QAction;
class QObject;

namespace Ombrix {

/// The default keys of a command of the group, empty for none.
QList<QKeySequence> defaultShortcuts(const std::string& group, const std::string& actionID);
/// An action of the group with the given ID, its text and its first key.
QAction* createMenuAction(const std::string& group, const std::string& actionID, const QString& text,
                          QObject* parent);
/// The shortcut entry of "Global" for a script's menu command whose path ends in `name`: the name itself, unless a
/// built-in entry has that ID. The command would then show and take the built-in's key, and the key would run neither.
std::string userCommandActionId(const QString& name);
/// Marks an action made for a script's menu command; only those run stored commands.
void markAsUserCommand(QAction* action);
bool isUserCommand(const QObject* action);

}  // namespace Ombrix
