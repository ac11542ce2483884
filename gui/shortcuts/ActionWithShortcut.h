#pragma once

#include <QAction>
#include <QKeySequence>
#include <QString>
#include <list>
#include <string>
#include <utility>
#include <vector>

namespace Ombrix {

/// A menu or tool-bar action that shows the key of one or more shortcut-registry entries and follows them when the
/// user rebinds them. Its shortcut is that of its first action ID, with the window as context. Main thread.
class ActionWithShortcut : public QAction {
    Q_OBJECT

public:
    /// `setShortcutOnAction` false: the action carries no key until the entry changes.
    ActionWithShortcut(const std::string& group, const std::string& actionId, const std::string& label, QObject* parent,
                       bool setShortcutOnAction = true);
    ActionWithShortcut(const std::string& group, const std::list<std::string>& actionIds, const std::string& label,
                       QObject* parent, bool setShortcutOnAction = true);
    ~ActionWithShortcut() override;

    /// The entry `actionId` now has `sequence` as its primary key (empty: none).
    virtual void setShortcutWrapper(const QString& actionId, const QKeySequence& sequence);

    const QString& shortcutGroup() const { return _group; }
    const std::vector<std::pair<QString, QKeySequence>>& actionShortcuts() const { return _actionShortcuts; }

protected:
    QString _group;
    /// One pair an action ID, in the order given.
    std::vector<std::pair<QString, QKeySequence>> _actionShortcuts;
};

/// Writes the current keys of its entries into a widget's tooltip, in place of "%1", "%2"... in order, and keeps
/// doing so when the keys or the tooltip change; in a rich-text tooltip the keys are escaped, so that "<" or "&"
/// shows as itself. It carries no shortcut itself.
class ToolTipActionShortcut : public ActionWithShortcut {
    Q_OBJECT

public:
    ToolTipActionShortcut(const std::string& group, const std::string& actionId, const std::string& toolTip,
                          QWidget* widget);
    ToolTipActionShortcut(const std::string& group, const std::list<std::string>& actionIds, const std::string& toolTip,
                          QWidget* widget);

    void setShortcutWrapper(const QString& actionId, const QKeySequence& sequence) override;
    void setToolTipFromOriginalToolTip();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void install(const std::string& toolTip);

    QWidget* _widget;
    QString _originalToolTip;
    bool _ignoreToolTipChange = false;
};

}  // namespace Ombrix
