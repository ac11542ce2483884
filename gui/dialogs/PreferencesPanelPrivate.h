#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QString>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <list>
#include <memory>
#include <vector>

#include "gui/dialogs/PreferencesPanel.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/widgets/LineEdit.h"

class QPushButton;
class QSplitter;
class QVBoxLayout;

namespace Ombrix {

class AnimatedCheckBox;
class DialogButtonBox;
class Label;

struct PreferencesPageEntry {
    QTreeWidgetItem* item = nullptr;
    QFrame* widget = nullptr;
    KnobPageGuiWPtr page;
};

struct PluginTreeRow {
    QTreeWidgetItem* item = nullptr;
    /// Columns 3 to 6; none for a grouping row.
    AnimatedCheckBox* boxes[4] = {nullptr, nullptr, nullptr, nullptr};
    Plugin* plugin = nullptr;
    /// The whole grouping path of a grouping row.
    QStringList groupingPath;
};

struct ShortcutActionEntry {
    QTreeWidgetItem* item = nullptr;
    BoundAction* action = nullptr;
};

struct ShortcutGroupEntry {
    std::list<ShortcutActionEntry> actions;
    QTreeWidgetItem* item = nullptr;
    /// The group's whole name, "Global" for an empty one.
    QString name;
};

/// Whether `text` is empty or holds modifiers only ("Ctrl+Shift+"), so that a key press adds to it rather than
/// starting a new combination.
bool isUnfinishedKeyCombination(const QString& text);

/// The recorder of a key sequence, without editing: modifiers pressed one by one gather with the key that ends
/// them, and a key pressed after a whole combination starts the next one in its place.
class KeybindRecorder : public LineEdit {
    Q_OBJECT

public:
    explicit KeybindRecorder(QWidget* parent = nullptr) : LineEdit(parent) {}

protected:
    /// Takes every key first, so that a key bound elsewhere, or Tab, is recorded rather than run.
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class ShortcutDelegate : public QStyledItemDelegate {
public:
    ShortcutDelegate(QTreeWidget* tree) : QStyledItemDelegate(tree), _tree(tree) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QTreeWidget* _tree;
};

class PreferencesPanelPrivate {
public:
    PreferencesPanelPrivate(PreferencesPanel* panel, Gui* gui) : panel(panel), gui(gui) {}

    void setVisiblePage(int index);
    PreferencesPageEntry makeEntry(const KnobPageGuiPtr& page);
    int entryIndexOfItem(const QTreeWidgetItem* item) const;

    // Shortcut editor.
    ShortcutGroupEntry* getOrCreateShortcutGroup(const QString& groupName);
    void addShortcutRow(ShortcutGroupEntry* group, BoundAction* action);
    /// The row of another action of the same top-level group that already uses one of `bindings` (key 0 never
    /// counts); null when none does.
    const QTreeWidgetItem* conflictingShortcutRow(const QTreeWidgetItem* item, const KeyBoundAction* action,
                                                  const std::vector<std::pair<Qt::KeyboardModifiers, int>>& bindings)
        const;
    BoundAction* actionOfItem(const QTreeWidgetItem* item) const;
    void refreshShortcutRow(QTreeWidgetItem* item, BoundAction* action, bool defaults);
    /// Widens the shortcut columns to the texts of the row.
    void fitShortcutColumns(const QTreeWidgetItem* item);

    PreferencesPanel* panel;
    Gui* gui;
    QVBoxLayout* mainLayout = nullptr;
    QSplitter* splitter = nullptr;
    QTreeWidget* pageTree = nullptr;
    std::vector<PreferencesPageEntry> pageEntries;
    int visiblePageIndex = -1;
    DialogButtonBox* buttonBox = nullptr;
    QPushButton* restoreDefaultsButton = nullptr;
    QPushButton* helpButton = nullptr;
    QPushButton* discardButton = nullptr;
    QPushButton* saveButton = nullptr;
    std::vector<KnobI*> changedKnobs;
    bool pluginSettingsChanged = false;
    bool closeAccepted = false;

    // Plug-ins page.
    Label* pluginFilterLabel = nullptr;
    LineEdit* pluginFilterEdit = nullptr;
    QTreeWidget* pluginTree = nullptr;
    std::vector<PluginTreeRow> pluginRows;

    // Shortcut editor.
    QFrame* shortcutFrame = nullptr;
    QTreeWidget* shortcutTree = nullptr;
    KeybindRecorder* shortcutRecorder = nullptr;
    KeybindRecorder* altShortcutRecorder = nullptr;
    QPushButton* validateShortcutButton = nullptr;
    QPushButton* clearShortcutButton = nullptr;
    QPushButton* resetShortcutButton = nullptr;
    QPushButton* restoreShortcutsButton = nullptr;
    std::list<ShortcutGroupEntry> shortcutGroups;
    KnobPageGuiPtr shortcutPage;
};

/// The item under which a plug-in of this grouping goes (null for an empty grouping), made with its path and
/// appended to `rows` as a grouping row the first time.
QTreeWidgetItem* pluginGroupingItem(QTreeWidget* tree, std::vector<PluginTreeRow>& rows, const QStringList& grouping);

/// The preferences windows whose shortcut editor is built, one a main window. Main thread.
std::vector<PreferencesPanel*>& shortcutEditors();
/// Each window has preferences of its own over the one set of plug-in records: the others show what one changed.
void showPluginSwitchesInOtherWindows(const PreferencesPanel* changed);

/// The two texts (primary, alternative) of an action's bindings, current or default.
void getShortcutTexts(const BoundAction* action, bool defaults, QString* primary, QString* alternative);

}  // namespace Ombrix
