/*
 * Builds the shortcut page of the preferences and carries out its edits. createShortcutEditor
 * fills a tree with a row per registered action; selecting a row loads its bindings into two
 * KeybindRecorder fields, which turn key presses into native key text. Validate parses that text,
 * checks it for conflicts and writes it to the action; Clear and Reset change the action directly.
 * Actions are shared by the editors of different windows, so a change is written first, then
 * reported to the application, then shown in this editor and the others.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <tuple>

#include "engine/app/Dialogs.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/dialogs/PreferencesPanelPrivate.h"
#include "gui/panel/KnobGuiContainerHelper.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/Label.h"

namespace Ombrix {

namespace {

// Modifier bits outside this mask do not appear in a shortcut's text and do not make two bindings
// differ in sameBinding.
constexpr int kShownModifiers = 0x3E000000;

QString keyText(Qt::KeyboardModifiers modifiers, Qt::Key key) {
    // Qt encodes a combination as modifier bits joined with the key code. Native text is what the
    // rows and recorders show and what Validate parses back, so both sides must use the same
    // format.
    return QKeySequence(int(modifiers & kShownModifiers) | int(key)).toString(QKeySequence::NativeText);
}

QString mouseShortcutText(Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
    // A sequence of modifiers alone ends in "+", as in "Ctrl+", so the button's name can be
    // appended directly. Without modifiers the text is just the button.
    QString text = QKeySequence(int(modifiers & kShownModifiers)).toString(QKeySequence::NativeText);
    switch (button) {
        case Qt::LeftButton:
            text += QCoreApplication::translate("ShortCutEditor", "LeftButton");
            break;
        case Qt::RightButton:
            text += QCoreApplication::translate("ShortCutEditor", "RightButton");
            break;
        case Qt::MiddleButton:
            text += QCoreApplication::translate("ShortCutEditor", "MiddleButton");
            break;
        // Any other button adds no name. That includes Qt::NoButton, which Clear sets, so a
        // cleared mouse action shows an empty shortcut.
        default:
            break;
    }
    return text;
}

}  // namespace

// Gives the texts of an action's first two bindings, either the current ones or the defaults.
// Index 0 is the primary and index 1 the alternative; further bindings are not shown.
void getShortcutTexts(const BoundAction* action, bool defaults, QString* primary, QString* alternative) {
    // Both results are emptied first, so a null action or one without bindings yields empty texts
    // and callers need not reset their strings.
    primary->clear();
    alternative->clear();
    if (!action) return;
    const auto& modifiers = defaults ? action->defaultModifiers : action->modifiers;
    if (auto* key = dynamic_cast<const KeyBoundAction*>(action)) {
        const auto& keys = defaults ? key->defaultKeys : key->keys;
        // Keys and modifiers are parallel lists, and a binding needs an entry in both. Two
        // modifiers with one key give only a primary.
        const std::size_t n = std::min(keys.size(), modifiers.size());
        if (n >= 1) *primary = keyText(modifiers[0], keys[0]);
        if (n >= 2) *alternative = keyText(modifiers[1], keys[1]);
    } else if (auto* mouse = dynamic_cast<const MouseAction*>(action)) {
        // A mouse action has a single button for its bindings, which differ only in their
        // modifiers.
        if (modifiers.size() >= 1) *primary = mouseShortcutText(modifiers[0], mouse->button);
        if (modifiers.size() >= 2) *alternative = mouseShortcutText(modifiers[1], mouse->button);
    }
}

bool isUnfinishedKeyCombination(const QString& text) {
    if (text.isEmpty()) return true;
    // Only modifiers, each with its "+", read back as one combination once any key follows them.
    const QKeySequence completed(text + QLatin1Char('A'), QKeySequence::NativeText);
    // With "Ctrl+" the completed text is "Ctrl+A", whose key without modifiers is A, so a key is
    // still awaited. "Ctrl+S" becomes "Ctrl+SA", which does not read back as A, so the combination
    // is complete.
    return completed.count() == 1 && (completed[0] & ~int(Qt::KeyboardModifierMask)) == Qt::Key_A;
}

bool KeybindRecorder::event(QEvent* e) {
    if (isEnabled() && !isReadOnly()) {
        if (e->type() == QEvent::ShortcutOverride) {
            // Accepting the override makes Qt deliver the key to this field as an ordinary press
            // instead of triggering a shortcut that uses it. Without this, a key already bound in
            // the window could not be recorded.
            e->accept();
            return true;
        }
        // Tab is recorded as any other key, instead of moving the focus to the next field.
        if (e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            // Shift+Tab arrives as Key_Backtab, hence the second test.
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                keyPressEvent(key);
                return true;
            }
        }
    }
    return LineEdit::event(e);
}

// Builds the field's text one press at a time. Pressing Ctrl gives "Ctrl+", then S gives "Ctrl+S",
// and a following A replaces it with "A". The base class is not called, so Backspace and Delete
// are recorded instead of editing the text.
void KeybindRecorder::keyPressEvent(QKeyEvent* e) {
    if (!isEnabled() || isReadOnly()) return;
    int code = 0;
    // A modifier key is translated to its modifier flag, since the flag is what QKeySequence
    // writes as a prefix such as "Shift+". For other keys code equals e->key(), and the tests
    // below use that to tell the two kinds apart.
    switch (e->key()) {
        case Qt::Key_Shift:
            code = Qt::SHIFT;
            break;
        case Qt::Key_Control:
            code = Qt::CTRL;
            break;
        case Qt::Key_Meta:
            code = Qt::META;
            break;
        case Qt::Key_Alt:
            code = Qt::ALT;
            break;
        default:
            code = e->key();
            break;
    }
    const QString name = QKeySequence(code).toString(QKeySequence::NativeText);
    // A key that the toolkit cannot name so that its name reads back as that key (AltGr, the Super and dead keys)
    // binds nothing: it would show as a stray character and end the modifiers gathered so far.
    if (code == e->key()) {
        const QKeySequence readBack(name, QKeySequence::NativeText);
        if (name.isEmpty() || readBack.count() != 1 || readBack[0] != code) return;
    }
    // Modifiers pressed one after the other gather until their key comes; once the field holds a whole
    // combination, the next key press starts the one that replaces it.
    const bool gathering = isUnfinishedKeyCombination(text());
    // A modifier let go and pressed again before its key is held once.
    if (gathering && code != e->key() &&
        (QKeySequence(text() + QLatin1Char('A'), QKeySequence::NativeText)[0] & code) == code)
        return;
    // Because the name of a modifier brings its own "+", joining the texts is enough to form a
    // combination.
    setText(gathering ? text() + name : name);
}

// Draws the text of a cell itself, with fonts and colours that depend on the kind of row, instead
// of leaving them to the style.
void ShortcutDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cast holds for indexes of a QTreeWidget, whose model stores the item in the internal
    // pointer. The delegate must not be set on a view with another model.
    QTreeWidgetItem* item = index.isValid() ? static_cast<QTreeWidgetItem*>(index.internalPointer()) : nullptr;
    if (!item) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QFont font = painter->font();
    QPen pen;
    // Items without a parent are the top-level groups and get the heavier, larger font.
    if (!item->parent()) {
        font.setWeight(75);
        font.setPixelSize(13);
        pen.setColor(Qt::black);
    } else {
        // fitShortcutColumns measures with this same weight and pixel size; change both together,
        // or texts are cut or columns become too wide.
        font.setWeight(50);
        font.setPixelSize(11);
        // Rows that cannot be edited are disabled and drawn in black, which sets them apart from
        // the light grey of the others.
        pen.setColor((item->flags() & Qt::ItemIsEnabled) ? QColor(200, 200, 200, 255) : QColor(Qt::black));
    }
    // The font and pen belong to this cell alone; restore gives the painter back as it was for the
    // next one.
    painter->save();
    painter->setFont(font);
    painter->setPen(pen);
    QStyleOptionViewItem opt = option;
    // Fills the option with the data of the index, from which the style works out where the text
    // lies within the cell.
    initStyleOption(&opt, index);
    const QWidget* widget = _tree;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    if (option.state & QStyle::State_Selected) {
        const QPalette::ColorGroup group = (option.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        painter->fillRect(textRect, option.palette.brush(group, QPalette::Highlight));
    }
    painter->drawText(textRect, Qt::TextSingleLine | Qt::AlignVCenter, item->data(index.column(), Qt::DisplayRole).toString());
    painter->restore();
}

// Creates the page once its panel exists. The tree must come before the rows, and the recorders
// and buttons before the first call to onShortcutsSelectionChanged, which uses them.
void PreferencesPanel::createShortcutEditor(QTreeWidgetItem* uiPageItem) {
    _imp->shortcutFrame = new QFrame(this);
    _imp->shortcutFrame->setFrameShape(QFrame::Box);
    _imp->shortcutFrame->setFrameShadow(QFrame::Sunken);
    auto* layout = new QVBoxLayout(_imp->shortcutFrame);

    QTreeWidget* tree = _imp->shortcutTree = new QTreeWidget(_imp->shortcutFrame);
    tree->setColumnCount(3);
    tree->setHeaderLabels({QCoreApplication::translate("PreferencesPanel", "Command"),
                           QCoreApplication::translate("PreferencesPanel", "Shortcut"),
                           QCoreApplication::translate("PreferencesPanel", "Alt. Shortcut")});
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Rows stay in the order in which they were added.
    tree->setSortingEnabled(false);
    tree->setItemDelegate(new ShortcutDelegate(tree));
    tree->setToolTip(Qt::convertFromPlainText(
        QCoreApplication::translate(
            "PreferencesPanel",
            "In this table is represented each action of the application that can have a possible keybind/mouse "
            "shortcut. Note that this table also have some special assignments which also involve the mouse. You "
            "cannot assign a keybind to a shortcut involving the mouse and vice versa. Note that internally %1 does an "
            "emulation of a three-button mouse if your computer doesn't have one, that is: \n---> Middle mouse button "
            "is emulated by holding down Options (alt) coupled with a left click.\n ---> Right mouse button is "
            "emulated by holding down Command (cmd) coupled with a left click.")
            .arg(QStringLiteral("Ombrix")),
        Qt::WhiteSpaceNormal));

    // Without an application manager the page is still built, with an empty table.
    if (GuiApplicationManager* manager = guiApp()) {
        for (const auto& [groupName, actions] : manager->getAllShortcuts()) {
            ShortcutGroupEntry* group = _imp->getOrCreateShortcutGroup(groupName);
            for (const auto& [id, action] : actions) _imp->addShortcutRow(group, action);
        }
    }
    // Only the command column is sized here; addShortcutRow has already widened the shortcut
    // columns as the rows came in.
    tree->resizeColumnToContents(0);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &PreferencesPanel::onShortcutsSelectionChanged);
    layout->addWidget(tree);

    // A row of the frame that records one key sequence, after its label.
    const auto recorderRow = [&](const QString& label, const QString& placeholder, KeybindRecorder** recorder) {
        // The created field is handed back through the pointer argument, so one lambda can fill
        // either recorder member.
        auto* row = new QWidget(_imp->shortcutFrame);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(new Label(label, row));
        *recorder = new KeybindRecorder(row);
        (*recorder)->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        (*recorder)->setPlaceholderText(placeholder);
        rowLayout->addWidget(*recorder);
        return row;
    };
    QWidget* sequenceRow =
        recorderRow(QCoreApplication::translate("PreferencesPanel", "Sequence:"),
                    QCoreApplication::translate("PreferencesPanel", "Type to set shortcut"), &_imp->shortcutRecorder);
    // The cast is valid because recorderRow gives each row a QHBoxLayout; the buttons join the
    // field's own row through it.
    auto* sequenceLayout = static_cast<QHBoxLayout*>(sequenceRow->layout());
    _imp->validateShortcutButton = new Button(QCoreApplication::translate("PreferencesPanel", "Validate"), sequenceRow);
    _imp->validateShortcutButton->setToolTip(Qt::convertFromPlainText(
        QCoreApplication::translate("PreferencesPanel",
                                    "Validates the shortcut on the field editor and set the selected shortcut."),
        Qt::WhiteSpaceNormal));
    _imp->clearShortcutButton = new Button(QCoreApplication::translate("PreferencesPanel", "Clear"), sequenceRow);
    _imp->resetShortcutButton = new Button(QCoreApplication::translate("PreferencesPanel", "Reset"), sequenceRow);
    sequenceLayout->addWidget(_imp->validateShortcutButton);
    sequenceLayout->addWidget(_imp->clearShortcutButton);
    sequenceLayout->addWidget(_imp->resetShortcutButton);
    layout->addWidget(sequenceRow);

    layout->addWidget(
        recorderRow(QCoreApplication::translate("PreferencesPanel", "Alternative Sequence:"),
                    QCoreApplication::translate("PreferencesPanel", "Type to set an alternative shortcut"),
                    &_imp->altShortcutRecorder));

    auto* restoreRow = new QWidget(_imp->shortcutFrame);
    auto* restoreLayout = new QHBoxLayout(restoreRow);
    _imp->restoreShortcutsButton =
        new Button(QCoreApplication::translate("PreferencesPanel", "Restore Default Shortcuts"), restoreRow);
    restoreLayout->addWidget(_imp->restoreShortcutsButton);
    restoreLayout->addStretch();
    layout->addWidget(restoreRow);

    connect(_imp->validateShortcutButton, &QPushButton::clicked, this, &PreferencesPanel::onValidateShortcutButtonClicked);
    connect(_imp->clearShortcutButton, &QPushButton::clicked, this, &PreferencesPanel::onClearShortcutButtonClicked);
    connect(_imp->resetShortcutButton, &QPushButton::clicked, this, &PreferencesPanel::onResetShortcutButtonClicked);
    connect(_imp->restoreShortcutsButton, &QPushButton::clicked, this,
            &PreferencesPanel::onRestoreDefaultShortcutsButtonClicked);

    auto page = std::make_shared<KnobPageGui>();
    page->tab = _imp->shortcutFrame;
    _imp->shortcutFrame->hide();
    // Without a parent page the entry becomes a top-level item of the page tree.
    auto* item = uiPageItem ? new QTreeWidgetItem(uiPageItem) : new QTreeWidgetItem(_imp->pageTree);
    item->setText(0, QCoreApplication::translate("PreferencesPanel", "Shortcut Editor"));
    PreferencesPageEntry entry;
    entry.item = item;
    entry.widget = _imp->shortcutFrame;
    entry.page = page;
    _imp->pageEntries.push_back(entry);
    _imp->shortcutPage = page;
    // Nothing is selected yet, so this puts the main recorder in its read-only state from the
    // start.
    onShortcutsSelectionChanged();

    // Shortcuts registered from now on reach the editor through its main window (Gui::addShortcut); those removed
    // leave every open editor.
    shortcutEditors().push_back(this);
    if (GuiApplicationManager* manager = guiApp()) {
        ShortcutRegistry& registry = manager->getShortcutRegistry();
        // Each new editor sets this callback again. That does no harm, because it captures no
        // panel and walks the shared list when it runs, so it serves whichever editors are open at
        // that moment.
        registry.setOnEntryRemoved([](BoundAction* action) {
            for (PreferencesPanel* editor : shortcutEditors()) editor->removeShortcut(action);
        });
    }
}

std::vector<PreferencesPanel*>& shortcutEditors() {
    // Created on first use and shared by the whole process. It holds plain pointers, so a panel
    // must be taken out of the list before it is destroyed.
    static std::vector<PreferencesPanel*> editors;
    return editors;
}

namespace {

/// Each window has an editor of its own over the one registry: the others show what one of them changed.
void showInOtherEditors(const PreferencesPanel* changed, const BoundAction* action) {
    // The editor that made the change is skipped because it has already updated its own rows. A
    // null action is passed on and makes the others refresh each of their rows.
    for (PreferencesPanel* editor : shortcutEditors())
        if (editor != changed) editor->refreshShortcut(action);
}

}  // namespace

// Finds the group with this full name, or walks its path and creates the missing levels. For "A/B"
// it looks for "A" at the top and for "B" beneath it, and the group's rows then hang under "B". An
// empty name means "Global". The result points into shortcutGroups, and the callers use it before
// they ask for another group.
ShortcutGroupEntry* PreferencesPanelPrivate::getOrCreateShortcutGroup(const QString& groupName) {
    const QString name = groupName.isEmpty() ? QStringLiteral("Global") : groupName;
    const QStringList parts = name.split(QLatin1Char('/'));
    // By the whole name: groups whose names end in the same part stay apart.
    for (ShortcutGroupEntry& group : shortcutGroups)
        if (group.name == name) return &group;
    QTreeWidgetItem* parent = nullptr;
    for (int level = 0; level < parts.size(); ++level) {
        QTreeWidgetItem* found = nullptr;
        const int count = parent ? parent->childCount() : shortcutTree->topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* child = parent ? parent->child(i) : shortcutTree->topLevelItem(i);
            // A level that already exists is reused, so "A/B" and "A/C" share one "A" item.
            if (child->text(0) == parts[level]) found = child;
        }
        if (!found) {
            found = new QTreeWidgetItem;
            if (parent) parent->addChild(found);
            else shortcutTree->addTopLevelItem(found);
            // An item can be expanded only after it belongs to a tree, so this follows the
            // insertion. Top-level groups start open and deeper ones closed.
            found->setExpanded(level == 0);
            // Enabled but not selectable: a group heading has no shortcut to load into the
            // recorders.
            found->setFlags(Qt::ItemIsEnabled);
            found->setText(0, parts[level]);
        }
        parent = found;
    }
    shortcutGroups.push_back({{}, parent, name});
    return &shortcutGroups.back();
}

// Adds the action's row with its current bindings and records the pair of item and action, through
// which later lookups go both ways.
void PreferencesPanelPrivate::addShortcutRow(ShortcutGroupEntry* group, BoundAction* action) {
    auto* item = new QTreeWidgetItem;
    item->setText(0, action->description);
    QString primary, alternative;
    getShortcutTexts(action, false, &primary, &alternative);
    group->item->addChild(item);
    if (!action->editable) {
        const QString tip = QCoreApplication::translate("PreferencesPanel",
                                                        "This action is standard and its shortcut cannot be edited.");
        item->setToolTip(0, tip);
        item->setToolTip(1, tip);
        // Disabling the row greys nothing by itself here: the delegate picks its colour from this
        // flag, and onShortcutsSelectionChanged keeps the recorder and its buttons locked for such
        // a row.
        item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    item->setExpanded(true);
    item->setText(1, primary);
    item->setText(2, alternative);
    group->actions.push_back({item, action});
    // Comes after the texts are set and the item is in the tree, since the column widths are
    // judged by those texts.
    fitShortcutColumns(item);
}

void PreferencesPanelPrivate::fitShortcutColumns(const QTreeWidgetItem* item) {
    // The shortcut columns widen for a text that they would cut ("Ctrl+Shift+LeftButton"); they never narrow, so
    // that a width the user gave them stays. The text is measured in the font that the rows are drawn in, with the
    // margins that the style keeps around a cell's text.
    QTreeWidget* tree = shortcutTree;
    if (!tree || !item) return;
    QFont font = tree->font();
    font.setWeight(50);
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    // With a style margin of 2 this gives 2 * (2 + 1) + 4 = 10 pixels. A text 120 pixels wide then
    // needs 130 and widens a column of 100 to 130, while a column of 150 stays as it is.
    const int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1) + 4;
    for (const int column : {1, 2}) {
        const int needed = metrics.horizontalAdvance(item->text(column)) + margins;
        if (needed > tree->columnWidth(column)) tree->setColumnWidth(column, needed);
    }
}

// Looks up the action behind a row. Group headings and unknown items give null, which callers
// treat as nothing to edit.
BoundAction* PreferencesPanelPrivate::actionOfItem(const QTreeWidgetItem* item) const {
    for (const ShortcutGroupEntry& group : shortcutGroups) {
        if (group.item == item) return nullptr;
        for (const ShortcutActionEntry& entry : group.actions)
            if (entry.item == item) return entry.action;
    }
    return nullptr;
}

// Rewrites both shortcut cells from the action. With defaults set they show the default bindings,
// whatever the action holds now, so the caller must have made the two agree.
void PreferencesPanelPrivate::refreshShortcutRow(QTreeWidgetItem* item, BoundAction* action, bool defaults) {
    QString primary, alternative;
    getShortcutTexts(action, defaults, &primary, &alternative);
    item->setText(1, primary);
    item->setText(2, alternative);
    fitShortcutColumns(item);
}

void PreferencesPanel::addShortcut(BoundAction* action) {
    // Both the registry and the main window may pass the same entry on: it is listed once.
    if (!action || !_imp->shortcutTree || shortcutItem(action)) return;
    // The action's own group decides where the row goes, and the group is created if this is its
    // first action.
    _imp->addShortcutRow(_imp->getOrCreateShortcutGroup(action->group), action);
}

void PreferencesPanel::removeShortcut(BoundAction* action) {
    for (ShortcutGroupEntry& group : _imp->shortcutGroups) {
        for (auto it = group.actions.begin(); it != group.actions.end(); ++it) {
            if (it->action != action) continue;
            // Deleting a tree item also takes it out of its tree. The entry goes right after it,
            // so no pointer to the deleted item stays behind, and the return avoids using the
            // iterator that erase has invalidated. The group heading remains even when its last
            // action goes.
            delete it->item;
            group.actions.erase(it);
            return;
        }
    }
}

// Rereads the current bindings into the row of one action, or into each row when action is null.
void PreferencesPanel::refreshShortcut(const BoundAction* action) {
    for (const ShortcutGroupEntry& group : _imp->shortcutGroups)
        for (const ShortcutActionEntry& entry : group.actions)
            if (!action || entry.action == action) _imp->refreshShortcutRow(entry.item, entry.action, false);
    // The recorders of the selected row show its binding too: Validate here must not bring the old key back.
    const QList<QTreeWidgetItem*> selection = _imp->shortcutTree->selectedItems();
    if (selection.size() == 1 && (!action || _imp->actionOfItem(selection.front()) == action))
        onShortcutsSelectionChanged();
}

QTreeWidgetItem* PreferencesPanel::shortcutItem(const BoundAction* action) const {
    for (const ShortcutGroupEntry& group : _imp->shortcutGroups)
        for (const ShortcutActionEntry& entry : group.actions)
            if (entry.action == action) return entry.item;
    return nullptr;
}

// Loads the bindings of the selected row into the recorders and allows editing only if the row is
// enabled. It is also called directly, after the page is built and when another editor has changed
// the selected action.
void PreferencesPanel::onShortcutsSelectionChanged() {
    const QList<QTreeWidgetItem*> selection = _imp->shortcutTree->selectedItems();
    if (selection.size() > 1) return;
    if (selection.isEmpty()) {
        _imp->shortcutRecorder->clear();
        // With no row selected there is nothing that a recorded key could be assigned to.
        _imp->shortcutRecorder->setReadOnly_NoFocusRect(true);
        return;
    }
    QTreeWidgetItem* item = selection.front();
    const bool enabled = item->flags() & Qt::ItemIsEnabled;
    _imp->shortcutRecorder->setReadOnly_NoFocusRect(!enabled);
    _imp->clearShortcutButton->setEnabled(enabled);
    _imp->resetShortcutButton->setEnabled(enabled);
    QString primary, alternative;
    // If the item has no action, both texts come back empty, so no binding of the previous row is
    // left in the fields.
    getShortcutTexts(_imp->actionOfItem(item), false, &primary, &alternative);
    _imp->shortcutRecorder->setText(primary);
    _imp->altShortcutRecorder->setText(alternative);
}

const QTreeWidgetItem* PreferencesPanelPrivate::conflictingShortcutRow(
    const QTreeWidgetItem* item, const KeyBoundAction* action,
    const std::vector<std::pair<Qt::KeyboardModifiers, int>>& bindings) const {
    // Every binding, primary or alternative, of the other actions that share the row's top-level group.
    const QTreeWidgetItem* top = item;
    while (top->parent()) top = top->parent();
    // Two bindings clash when they are the same, or when one key press would fire both as the registry matches
    // presses: Backspace stands for Delete and Return for Enter, a binding without the keypad takes its key from the
    // keypad too, a modifier that an entry ignores (and its binding does not hold) may be held or not, and a key typed
    // with Shift arrives as its symbol.
    const auto sameBinding = [](Qt::KeyboardModifiers a, int ka, Qt::KeyboardModifiers ignoredByA,
                                Qt::KeyboardModifiers b, int kb, Qt::KeyboardModifiers ignoredByB) {
        // The first test catches identical bindings, compared by their shown modifiers;
        // bindingsShareAPress covers different bindings that one press would both match.
        return (ka == kb && (a & kShownModifiers) == (b & kShownModifiers)) ||
               bindingsShareAPress(a, ka, ignoredByA, b, kb, ignoredByB);
    };
    for (const ShortcutGroupEntry& group : shortcutGroups) {
        const QTreeWidgetItem* groupTop = group.item;
        while (groupTop->parent()) groupTop = groupTop->parent();
        // Only groups under the same top-level heading compete for keys: "A/B" conflicts with
        // "A/C" but not with "D/B".
        if (groupTop->text(0) != top->text(0)) continue;
        for (const ShortcutActionEntry& entry : group.actions) {
            auto* other = dynamic_cast<const KeyBoundAction*>(entry.action);
            // Mouse actions hold no keys and are passed over. The action itself is skipped too, so
            // it can be validated again with its present key or with primary and alternative
            // exchanged.
            if (!other || other == action) continue;
            const std::size_t n = std::min(other->keys.size(), other->modifiers.size());
            for (std::size_t i = 0; i < n; ++i) {
                for (const auto& [modifiers, key] : bindings) {
                    // A key of 0 stands for no binding and cannot conflict.
                    if (key != 0 && sameBinding(other->modifiers[i], other->keys[i], other->ignoreMask, modifiers, key,
                                                action->ignoreMask))
                        return entry.item;
                }
            }
        }
    }
    return nullptr;
}

// Parses both fields, checks them, and changes the action only when everything has passed, so a
// refusal leaves its old bindings intact. Two empty fields are accepted and remove the bindings.
void PreferencesPanel::onValidateShortcutButtonClicked() {
    const QList<QTreeWidgetItem*> selection = _imp->shortcutTree->selectedItems();
    if (selection.size() != 1) return;
    QTreeWidgetItem* item = selection.front();
    // Mouse actions fail this cast, since a recorded key cannot be assigned to them.
    auto* action = dynamic_cast<KeyBoundAction*>(_imp->actionOfItem(item));
    if (!action) return;
    const QString primaryText = _imp->shortcutRecorder->text(), altText = _imp->altShortcutRecorder->text();
    const QKeySequence primarySequence(primaryText, QKeySequence::NativeText),
        altSequence(altText, QKeySequence::NativeText);
    Qt::KeyboardModifiers m, am;
    int k = 0, ak = 0;
    splitKeySequence(primarySequence, m, k);
    splitKeySequence(altSequence, am, ak);
    // Judged by the text and not by the parsed key, so that text which gives no usable key is
    // refused with a message instead of being taken for an empty field.
    const bool hasPrimary = !primaryText.isEmpty(), hasAlt = !altText.isEmpty();

    auto refuse = [&](const QString& message, QLineEdit* recorder) {
        recorder->clear();
        Dialogs::errorDialog(QCoreApplication::translate("PreferencesPanel", "Shortcuts Editor").toStdString(),
                             message.toStdString());
    };
    // Two keys typed one after the other, or modifiers without a key, make no binding: the action keeps its own.
    const auto bindable = [](const QKeySequence& sequence, int key) {
        // The range covers the key codes of Shift, Control, Meta and Alt, which follow one another
        // in Qt's enum.
        return sequence.count() == 1 && key != 0 && key != Qt::Key_unknown &&
               !(key >= Qt::Key_Shift && key <= Qt::Key_Alt);
    };
    for (const auto& [has, sequence, key, text, recorder] :
         {std::make_tuple(hasPrimary, primarySequence, k, primaryText, static_cast<QLineEdit*>(_imp->shortcutRecorder)),
          std::make_tuple(hasAlt, altSequence, ak, altText, static_cast<QLineEdit*>(_imp->altShortcutRecorder))}) {
        if (has && !bindable(sequence, key)) {
            // The loop starts with the primary and stops at the first fault, so one attempt shows
            // one message.
            refuse(QCoreApplication::translate("PreferencesPanel",
                                               "\"%1\" is not a shortcut: type a single key, alone or with modifiers.")
                       .arg(text),
                   recorder);
            return;
        }
    }
    // A refusal empties only the field at fault: a sound primary stays typed when the alternative is refused.
    if (hasPrimary && hasAlt && m == am && k == ak) {
        refuse(QCoreApplication::translate("PreferencesPanel", "The alternative shortcut is the same as the shortcut."),
               _imp->altShortcutRecorder);
        return;
    }
    for (const auto& [has, modifiers, key, recorder] :
         {std::make_tuple(hasPrimary, m, k, static_cast<QLineEdit*>(_imp->shortcutRecorder)),
          std::make_tuple(hasAlt, am, ak, static_cast<QLineEdit*>(_imp->altShortcutRecorder))}) {
        // An empty field asks for no binding and has nothing to check.
        if (!has) continue;
        // The window's own keys, such as undo's, have no row.
        GuiApplicationManager* manager = guiApp();
        const KeyBoundAction* windowKey = manager ? manager->getShortcutRegistry().windowKeySharingAPress(
                                                        action->group, modifiers, key, action->ignoreMask)
                                                  : nullptr;
        // Each binding is checked on its own, so that a conflict empties the field it was typed in
        // and leaves the other.
        const QTreeWidgetItem* other = _imp->conflictingShortcutRow(item, action, {{modifiers, key}});
        if (other || windowKey) {
            refuse(QCoreApplication::translate(
                       "PreferencesPanel",
                       "Cannot bind this shortcut because the following action is already using it: %1")
                       .arg(other ? other->text(0) : windowKey->description),
                   recorder);
            return;
        }
    }
    // Both lists are rebuilt side by side, so that index i stays one binding. If only the
    // alternative field is filled, its key becomes entry 0 and from then on shows as the primary
    // shortcut.
    action->modifiers.clear();
    action->keys.clear();
    if (hasPrimary) {
        action->modifiers.push_back(m);
        action->keys.push_back(Qt::Key(k));
    }
    if (hasAlt) {
        action->modifiers.push_back(am);
        action->keys.push_back(Qt::Key(ak));
    }
    // Reported only after the lists are complete, because whoever reacts to the change reads the
    // bindings from the action.
    if (GuiApplicationManager* manager = guiApp()) manager->notifyShortcutChanged(action);
    _imp->refreshShortcutRow(item, action, false);
    showInOtherEditors(this, action);
}

// Removes the bindings of the selected action at once, without waiting for Validate. With no row
// selected it merely empties the fields.
void PreferencesPanel::onClearShortcutButtonClicked() {
    const QList<QTreeWidgetItem*> selection = _imp->shortcutTree->selectedItems();
    if (selection.isEmpty()) {
        _imp->shortcutRecorder->clear();
        _imp->altShortcutRecorder->clear();
        return;
    }
    if (selection.size() != 1) return;
    QTreeWidgetItem* item = selection.front();
    BoundAction* action = _imp->actionOfItem(item);
    if (!action) return;
    action->modifiers.clear();
    // The button is part of the mouse shortcut, and without modifiers alone would still be shown
    // as one.
    if (auto* mouse = dynamic_cast<MouseAction*>(action)) mouse->button = Qt::NoButton;
    if (auto* key = dynamic_cast<KeyBoundAction*>(action)) {
        key->keys.clear();
        // The menus stop showing and firing the key at once.
        if (GuiApplicationManager* manager = guiApp()) manager->notifyShortcutChanged(key);
    }
    _imp->refreshShortcutRow(item, action, false);
    showInOtherEditors(this, action);
    _imp->shortcutRecorder->clear();
    _imp->altShortcutRecorder->clear();
    // Leaves the cursor in the field, ready for a new key to be typed.
    _imp->shortcutRecorder->setFocus();
}

// Gives the selected action its default bindings back, unless one of them now belongs to another
// row; then nothing changes.
void PreferencesPanel::onResetShortcutButtonClicked() {
    const QList<QTreeWidgetItem*> selection = _imp->shortcutTree->selectedItems();
    if (selection.isEmpty()) {
        _imp->shortcutRecorder->clear();
        return;
    }
    if (selection.size() != 1) return;
    QTreeWidgetItem* item = selection.front();
    BoundAction* action = _imp->actionOfItem(item);
    if (!action) return;
    // A default that another action took meanwhile would leave the key to neither: it is refused, as Validate does.
    if (auto* key = dynamic_cast<KeyBoundAction*>(action)) {
        std::vector<std::pair<Qt::KeyboardModifiers, int>> defaults;
        const std::size_t n = std::min(key->defaultKeys.size(), key->defaultModifiers.size());
        // Pairs the two default lists up to the shorter one and passes them together: a clash of
        // either the primary or the alternative refuses the whole reset.
        for (std::size_t i = 0; i < n; ++i) defaults.emplace_back(key->defaultModifiers[i], int(key->defaultKeys[i]));
        if (const QTreeWidgetItem* other = _imp->conflictingShortcutRow(item, key, defaults)) {
            Dialogs::errorDialog(
                QCoreApplication::translate("PreferencesPanel", "Shortcuts Editor").toStdString(),
                QCoreApplication::translate(
                    "PreferencesPanel", "Cannot bind this shortcut because the following action is already using it: %1")
                    .arg(other->text(0))
                    .toStdString());
            return;
        }
    }
    // The modifiers are common to both kinds of action, while the keys exist only for key actions
    // and are copied below.
    action->modifiers = action->defaultModifiers;
    if (auto* key = dynamic_cast<KeyBoundAction*>(action)) {
        key->keys = key->defaultKeys;
        if (GuiApplicationManager* manager = guiApp()) manager->notifyShortcutChanged(key);
    }
    // The default texts and the current ones agree at this point, because the defaults have just
    // been copied into the action.
    _imp->refreshShortcutRow(item, action, true);
    showInOtherEditors(this, action);
    QString primary, alternative;
    getShortcutTexts(action, true, &primary, &alternative);
    _imp->shortcutRecorder->setText(primary);
    _imp->altShortcutRecorder->setText(alternative);
}

void PreferencesPanel::onRestoreDefaultShortcutsButtonClicked() {
    const StandardButtonEnum answer = Dialogs::questionDialog(
        QCoreApplication::translate("PreferencesPanel", "Restore defaults").toStdString(),
        QCoreApplication::translate(
            "PreferencesPanel",
            "Restoring default shortcuts will wipe all the current configuration are you sure you want to do this?")
            .toStdString(),
        false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNoButton);
    // Any answer other than Yes, including closing the question without one, keeps the bindings.
    if (answer != eStandardButtonYes) return;
    if (GuiApplicationManager* manager = guiApp()) manager->restoreDefaultShortcuts();
    // The restore has to come first: this editor displays the defaults, but the others reread the
    // current bindings, which would still be the old ones.
    for (const ShortcutGroupEntry& group : _imp->shortcutGroups)
        for (const ShortcutActionEntry& entry : group.actions) _imp->refreshShortcutRow(entry.item, entry.action, true);
    showInOtherEditors(this, nullptr);
    // Dropping the selection makes onShortcutsSelectionChanged empty the main recorder, so that a
    // key from before the restore cannot be validated by accident.
    _imp->shortcutTree->clearSelection();
}

}  // namespace Ombrix
