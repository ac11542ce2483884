/*
 * Fills the plug-ins page with a tree of check boxes, filters it by label, and writes each click
 * back to the plug-in record. Building the page creates one row per listed plug-in under its
 * grouping items, and the row list it leaves behind ties item, boxes and plug-in together for the
 * filter, the refresh and the click handling. The records are shared by the preferences windows,
 * so a click changes the record first and then has the other windows read their boxes again.
 */
#include <QCoreApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QRegExp>
#include <QTextDocument>
#include <QTreeWidgetItemIterator>

#include "engine/app/AppManager.h"
#include "engine/app/plugins/Plugin.h"
#include "gui/dialogs/PreferencesPanelPrivate.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"
#include "gui/widgets/SmallWidgets.h"

namespace Ombrix {

namespace {

// The first three columns hold text, the last four a box each. Box index b of a row sits in column
// kColumnEnabled + b, so boxes[3] is in kColumnGL, which is 6. Reordering the values means
// reordering the header entries and the box, state and slot arrays with them.
enum PluginColumn { kColumnLabel, kColumnID, kColumnVersion, kColumnEnabled, kColumnRS, kColumnMT, kColumnGL };

}  // namespace

// Typing "bl" gives "*b*l*", which matches "Blur" and also "Bilateral": the letters must occur in
// that order, with anything between them. Empty input gives "*", which matches every label.
QString pluginFilterPattern(const QString& typed) {
    QString pattern;
    for (const QChar c : typed) {
        pattern += QLatin1Char('*');
        pattern += c;
    }
    pattern += QLatin1Char('*');
    return pattern;
}

// Looks for a row with the same full path first, then walks down from the top level, reusing the
// levels that exist and creating the others. The tree owns the items, so the returned pointer
// lasts only as long as the item stays in it.
QTreeWidgetItem* pluginGroupingItem(QTreeWidget* tree, std::vector<PluginTreeRow>& rows, const QStringList& grouping) {
    if (grouping.isEmpty()) return nullptr;
    // By the whole path, among grouping rows only: groupings that end in the same word stay apart.
    for (const PluginTreeRow& row : rows)
        if (!row.plugin && row.groupingPath == grouping) return row.item;
    QTreeWidgetItem* parent = nullptr;
    for (const QString& level : grouping) {
        QTreeWidgetItem* found = nullptr;
        const int count = parent ? parent->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count && !found; ++i) {
            QTreeWidgetItem* child = parent ? parent->child(i) : tree->topLevelItem(i);
            // A plug-in row can carry the same label as a grouping level. Grouping items are told
            // apart by not being selectable and having no box in the Enabled column, so a plug-in
            // never becomes a parent by its name.
            const bool isGrouping = !(child->flags() & Qt::ItemIsSelectable) && !tree->itemWidget(child, kColumnEnabled);
            if (isGrouping && child->text(kColumnLabel) == level) found = child;
        }
        if (!found) {
            found = new QTreeWidgetItem;
            if (parent) parent->addChild(found);
            else tree->addTopLevelItem(found);
            found->setExpanded(false);
            // Leaving out Qt::ItemIsSelectable is what marks the item as a grouping for the search
            // above, besides keeping it from being selected.
            found->setFlags(Qt::ItemIsEnabled);
            found->setText(kColumnLabel, level);
        }
        parent = found;
    }
    // Only the complete path gets a row. For {"A", "B"} two items may be created but one row is
    // added; a later {"A"} finds no row, reuses the item A and adds a row for it.
    PluginTreeRow groupRow;
    groupRow.item = parent;
    groupRow.groupingPath = grouping;
    rows.push_back(groupRow);
    return parent;
}

// Appends its widgets below whatever the layout already holds, then fills the tree from the
// application's plug-in list.
void PreferencesPanel::createPluginsView(QGridLayout* layout) {
    _imp->pluginTree = new QTreeWidget(this);
    _imp->pluginTree->setAttribute(Qt::WA_MacShowFocusRect, false);
    _imp->pluginTree->setMinimumHeight(int(300 * (appPTR ? appPTR->getLogicalDPIYRATIO() : 1.)));

    auto* restartNote = new Label(
        QCoreApplication::translate("PreferencesPanel", "<i>Changing any plug-in property requires a restart of %1</i>")
            .arg(QStringLiteral("Ombrix")),
        this);
    layout->addWidget(restartNote, layout->rowCount(), 0, 1, 2);

    const QString filterTip =
        Qt::convertFromPlainText(QCoreApplication::translate("PreferencesPanel",
                                                             "Display only plug-ins labels containing the letters in "
                                                             "the filter much like the Tab menu in the Node Graph"),
                                 Qt::WhiteSpaceNormal);
    _imp->pluginFilterLabel = new Label(QCoreApplication::translate("PreferencesPanel", "Plugin Filter"), this);
    _imp->pluginFilterLabel->setToolTip(filterTip);
    _imp->pluginFilterEdit = new LineEdit(this);
    _imp->pluginFilterEdit->setToolTip(filterTip);
    connect(_imp->pluginFilterEdit, &QLineEdit::textChanged, this, &PreferencesPanel::filterPlugins);
    // Read once for both widgets: adding the label makes rowCount() grow, so a second call would
    // put the edit field one row lower.
    const int filterRow = layout->rowCount();
    layout->addWidget(_imp->pluginFilterLabel, filterRow, 0);
    layout->addWidget(_imp->pluginFilterEdit, filterRow, 1);
    layout->addWidget(_imp->pluginTree, layout->rowCount(), 0, 1, 2);

    auto* header = new QTreeWidgetItem;
    // In the order of PluginColumn, since the loop below uses the array index as the column
    // number.
    const struct {
        QString text, tip;
    } columns[] = {
        {QCoreApplication::translate("PreferencesPanel", "Label"),
         QCoreApplication::translate("PreferencesPanel", "The label of the plug-in")},
        {QCoreApplication::translate("PreferencesPanel", "ID"),
         QCoreApplication::translate("PreferencesPanel", "The ID of the plug-in")},
        {QCoreApplication::translate("PreferencesPanel", "Version"),
         QCoreApplication::translate("PreferencesPanel", "The version of the plug-in")},
        {QCoreApplication::translate("PreferencesPanel", "Enabled"),
         QCoreApplication::translate("PreferencesPanel",
                                     "If unchecked, the user will not be able to use a node with this plug-in")},
        {QCoreApplication::translate("PreferencesPanel", "R-S"),
         QCoreApplication::translate(
             "PreferencesPanel",
             "If unchecked, renders will always be made at full image resolution for this plug-in")},
        {QCoreApplication::translate("PreferencesPanel", "M-T"),
         QCoreApplication::translate(
             "PreferencesPanel",
             "If unchecked, there can only be a single render issued at a time for a node of this plug-in. "
             "This can alter performances a lot.")},
        {QCoreApplication::translate("PreferencesPanel", "OpenGL"),
         QCoreApplication::translate(
             "PreferencesPanel",
             "If unchecked, OpenGL rendering is disabled for any node with this plug-in. If the checkbox "
             "is disabled, the plug-in does not support OpenGL rendering")},
    };
    for (int i = 0; i < 7; ++i) {
        header->setData(i, Qt::DisplayRole, columns[i].text);
        header->setData(i, Qt::ToolTipRole, columns[i].tip);
    }
    _imp->pluginTree->setHeaderItem(header);
    _imp->pluginTree->setSelectionMode(QAbstractItemView::NoSelection);
    _imp->pluginTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Sorting stays on while the tree is filled, so an item may move when it is added or its text
    // is set. The code therefore keeps item pointers, never row positions.
    _imp->pluginTree->setSortingEnabled(true);
    _imp->pluginTree->sortByColumn(kColumnLabel, Qt::AscendingOrder);

    const double rx = appPTR ? appPTR->getLogicalDPIXRATIO() : 1., ry = appPTR ? appPTR->getLogicalDPIYRATIO() : 1.;
    using Slot = void (PreferencesPanel::*)(bool);
    // Indexed like PluginTreeRow::boxes, as is the states array below.
    const Slot slots[4] = {&PreferencesPanel::onItemEnabledCheckBoxChecked, &PreferencesPanel::onRSEnabledCheckBoxChecked,
                           &PreferencesPanel::onMTEnabledCheckBoxChecked, &PreferencesPanel::onGLEnabledCheckBoxChecked};

    // Without an application object the page still has its header and filter, but no rows.
    if (!appPTR) return;
    for (const auto& [id, versions] : appPTR->getPluginsList()) {
        if (id.empty()) continue;
        for (auto it = versions.rbegin(); it != versions.rend(); ++it) {
            Plugin* plugin = *it;
            // Tested before the grouping is looked up, so a skipped plug-in leaves no empty
            // grouping behind.
            if (!plugin || plugin->getIsForInternalUseOnly()) continue;
            QTreeWidgetItem* parent = pluginGroupingItem(_imp->pluginTree, _imp->pluginRows, plugin->getGrouping());
            auto* item = new QTreeWidgetItem;
            // The item has to be in the tree before setItemWidget() below, which needs a valid
            // index to attach a box to.
            if (parent) parent->addChild(item);
            else _imp->pluginTree->addTopLevelItem(item);
            item->setText(kColumnLabel, plugin->getLabelWithoutSuffix());
            item->setText(kColumnID, plugin->getPluginID());
            item->setText(kColumnVersion,
                          QString::number(plugin->getMajorVersion()) + '.' + QString::number(plugin->getMinorVersion()));
            PluginTreeRow row;
            row.item = item;
            row.plugin = plugin;
            const bool states[4] = {plugin->isActivated(), plugin->isRenderScaleEnabled(),
                                    plugin->isMultiThreadingEnabled(), plugin->isOpenGLEnabled()};
            for (int b = 0; b < 4; ++b) {
                auto* box = new AnimatedCheckBox(_imp->pluginTree);
                box->setFixedSize(int(15 * rx), int(15 * ry));
                box->setChecked(states[b]);
                _imp->pluginTree->setItemWidget(item, kColumnEnabled + b, box);
                connect(box, &AnimatedCheckBox::clicked, this, slots[b]);
                row.boxes[b] = box;
            }
            // The box is forced off and locked whatever the record says; the record itself is not
            // written here.
            if (plugin->getPluginOpenGLRenderSupport() == 0) {
                row.boxes[3]->setChecked(false);
                row.boxes[3]->setReadOnly(true);
            }
            _imp->pluginRows.push_back(row);
        }
    }
}

QTreeWidgetItem* PreferencesPanel::pluginItem(const Plugin* plugin) const {
    for (const PluginTreeRow& row : _imp->pluginRows)
        if (row.plugin == plugin) return row.item;
    return nullptr;
}

// Hides and collapses everything, then reveals the matching plug-ins with their ancestors. Only
// plug-in labels are compared, so typing the name of a grouping does not show its contents.
void PreferencesPanel::filterPlugins(const QString& text) {
    auto& rows = _imp->pluginRows;
    // Every item, the outer levels of a grouping path included, which have no row of their own.
    std::vector<QTreeWidgetItem*> items;
    // The iterator visits hidden items too, so rows hidden by the previous filter text can come
    // back.
    for (QTreeWidgetItemIterator it(_imp->pluginTree); *it; ++it) items.push_back(*it);
    if (text.isEmpty()) {
        for (QTreeWidgetItem* item : items) {
            item->setHidden(false);
            item->setExpanded(false);
        }
        return;
    }
    // exactMatch() has to cover the whole label, which is why the pattern starts and ends with
    // "*".
    const QRegExp pattern(pluginFilterPattern(text), Qt::CaseInsensitive, QRegExp::Wildcard);
    for (QTreeWidgetItem* item : items) {
        item->setExpanded(false);
        item->setHidden(true);
    }
    for (const PluginTreeRow& row : rows) {
        if (!row.plugin || !pattern.exactMatch(row.plugin->getLabelWithoutSuffix())) continue;
        row.item->setHidden(false);
        // An item stays invisible while any ancestor is hidden or collapsed, so the whole chain up
        // to the top level is opened.
        for (QTreeWidgetItem* parent = row.item->parent(); parent; parent = parent->parent()) {
            parent->setExpanded(true);
            parent->setHidden(false);
        }
    }
}

// Copies the records into the boxes without marking this window's plug-in settings as changed.
void PreferencesPanel::refreshPluginSwitches() {
    for (const PluginTreeRow& row : _imp->pluginRows) {
        if (!row.plugin) continue;
        row.boxes[0]->setChecked(row.plugin->isActivated());
        row.boxes[1]->setChecked(row.plugin->isRenderScaleEnabled());
        row.boxes[2]->setChecked(row.plugin->isMultiThreadingEnabled());
        // Repeats the rule used when the row was built: a plug-in without OpenGL support shows an
        // unchecked box even if its record has OpenGL enabled.
        row.boxes[3]->setChecked(row.plugin->getPluginOpenGLRenderSupport() != 0 && row.plugin->isOpenGLEnabled());
    }
}

void showPluginSwitchesInOtherWindows(const PreferencesPanel* changed) {
    for (PreferencesPanel* panel : shortcutEditors())
        if (panel != changed) panel->refreshPluginSwitches();
}

// Here column is the box index 0 to 3, not the tree column 3 to 6. The clicked box is matched
// against the rows to find its plug-in.
void PreferencesPanel::onPluginBoxClicked(int column, bool checked) {
    // sender() is valid because the slots below call this directly while the signal is being
    // delivered. Called outside a signal it yields null, and nothing changes.
    auto* box = qobject_cast<AnimatedCheckBox*>(sender());
    if (!box) return;
    for (const PluginTreeRow& row : _imp->pluginRows) {
        if (!row.plugin || row.boxes[column] != box) continue;
        switch (column) {
            case 0:
                row.plugin->setActivated(checked);
                break;
            case 1:
                row.plugin->setRenderScaleEnabled(checked);
                break;
            case 2:
                row.plugin->setMultiThreadingEnabled(checked);
                break;
            case 3:
                row.plugin->setOpenGLEnabled(checked);
                break;
        }
        // Set only in the window where the click happened, after the record is written, so that
        // the other windows then read the new value.
        _imp->pluginSettingsChanged = true;
        showPluginSwitchesInOtherWindows(this);
        return;
    }
}

void PreferencesPanel::onItemEnabledCheckBoxChecked(bool checked) {
    onPluginBoxClicked(0, checked);
}
void PreferencesPanel::onRSEnabledCheckBoxChecked(bool checked) {
    onPluginBoxClicked(1, checked);
}
void PreferencesPanel::onMTEnabledCheckBoxChecked(bool checked) {
    onPluginBoxClicked(2, checked);
}
void PreferencesPanel::onGLEnabledCheckBoxChecked(bool checked) {
    onPluginBoxClicked(3, checked);
}

}  // namespace Ombrix
