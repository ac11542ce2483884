/*
 * Shows the application settings in a window with a tree of pages on the left and the chosen page
 * beside it. Each page is an entry that ties a tree item, a frame and a weak page together; the
 * index of the entry on show is what keeps a single frame visible. Edits reach the settings at
 * once, and the parameters touched are noted as they change. Save writes the noted ones, while
 * closing in another way reads their stored values back, so closeEvent is where an unsaved showing
 * is undone. createGui must run before the window is used.
 */
#include "gui/dialogs/PreferencesPanel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/knobs/types/KnobPage.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/dialogs/PreferencesPanelPrivate.h"
#include "gui/docs/OpenDocumentation.h"
#include "gui/panes/Splitter.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/SmallWidgets.h"
#include "engine/app/plugins/Plugin.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

QString plainTip(const QString& text) {
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

// Null when no application manager exists; the code below therefore tests its cast of getHolder()
// before each use. The raw pointer owns nothing.
KnobHolder* settingsHolder() {
    return appPTR ? appPTR->getCurrentSettings().get() : nullptr;
}

}  // namespace

// The helper base is handed an empty undo stack pointer. The widgets are not made here but in
// createGui, so the accessors have nothing to return until then.
PreferencesPanel::PreferencesPanel(Gui* gui)
    : QWidget(gui),
      KnobGuiContainerHelper(settingsHolder(), std::shared_ptr<QUndoStack>()),
      _imp(std::make_unique<PreferencesPanelPrivate>(this, gui)) {
    containerWidget = this;
}

PreferencesPanel::~PreferencesPanel() {
    // The list of open editors is shared by the preferences windows, so this one takes its pointer
    // out before it dies; otherwise the others would reach a destroyed window.
    std::vector<PreferencesPanel*>& editors = shortcutEditors();
    editors.erase(std::remove(editors.begin(), editors.end(), this), editors.end());
    // The last window's preferences gone, the registry tells no one.
    if (GuiApplicationManager* manager = guiApp(); manager && _imp->shortcutTree && editors.empty()) {
        manager->getShortcutRegistry().setOnEntryRemoved({});
    }
}

Gui* PreferencesPanel::getGui() const {
    return _imp->gui;
}

QTreeWidget* PreferencesPanel::pageTree() const {
    return _imp->pageTree;
}
QTreeWidget* PreferencesPanel::pluginTree() const {
    return _imp->pluginTree;
}
QLineEdit* PreferencesPanel::pluginFilter() const {
    return _imp->pluginFilterEdit;
}
QTreeWidget* PreferencesPanel::shortcutTree() const {
    return _imp->shortcutTree;
}
QLineEdit* PreferencesPanel::shortcutRecorder() const {
    return _imp->shortcutRecorder;
}
QLineEdit* PreferencesPanel::altShortcutRecorder() const {
    return _imp->altShortcutRecorder;
}
std::vector<KnobI*> PreferencesPanel::changedKnobs() const {
    return _imp->changedKnobs;
}
bool PreferencesPanel::pluginSettingsChanged() const {
    return _imp->pluginSettingsChanged;
}

// Compares with the text on the button, which is translated, so the caller must pass the
// translated words. Returns the first match in the order of the children, or null.
QPushButton* PreferencesPanel::button(const QString& text) const {
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Builds the window in an order that matters: the tree before the pages that hang items on it, and
// the pages before the views that are put into or under them.
void PreferencesPanel::createGui() {
    setWindowFlags(Qt::Window);
    setWindowTitle(QCoreApplication::translate("PreferencesPanel", "Preferences"));
    _imp->mainLayout = new QVBoxLayout(this);
    _imp->splitter = new Splitter(Qt::Horizontal, this);
    _imp->pageTree = new QTreeWidget(_imp->splitter);
    _imp->pageTree->setColumnCount(1);
    _imp->pageTree->setSelectionMode(QAbstractItemView::SingleSelection);
    _imp->pageTree->header()->hide();
    _imp->pageTree->setAttribute(Qt::WA_MacShowFocusRect, false);
    connect(_imp->pageTree, &QTreeWidget::itemSelectionChanged, this, &PreferencesPanel::onItemSelectionChanged);

    // The pages come back through addPageToPagesContainer, whose makeEntry puts an item in the
    // tree for each, so the tree must exist by now.
    initializeKnobs();
    // Inserting a widget that the splitter already holds moves it, which keeps the tree leftmost
    // whatever was added in between.
    _imp->splitter->insertWidget(0, _imp->pageTree);

    const QFontMetrics metrics(font());
    int maxLength = 0;
    QGridLayout* pluginsLayout = nullptr;
    QTreeWidgetItem* uiPageItem = nullptr;
    // One pass measures the labels and finds the two pages that get extra content. A page that has
    // expired is skipped, and either pointer stays null when its page is absent.
    for (const PreferencesPageEntry& entry : _imp->pageEntries) {
        const KnobPageGuiPtr page = entry.page.lock();
        const KnobPagePtr knob = page ? page->pageKnob.lock() : KnobPagePtr();
        if (!knob) continue;
        maxLength = std::max(maxLength, metrics.horizontalAdvance(QString::fromStdString(knob->getLabel())));
        if (knob->getName() == "plugins") pluginsLayout = page->gridLayout;
        if (knob->getName() == "userInterfacePage") uiPageItem = entry.item;
    }
    // The width follows the longest label: one of 140 pixels gives a tree of 240.
    _imp->pageTree->setFixedWidth(maxLength + 100);

    _imp->buttonBox = new DialogButtonBox(Qt::Horizontal, this);
    _imp->restoreDefaultsButton =
        new Button(QCoreApplication::translate("PreferencesPanel", "Restore Defaults"), _imp->buttonBox);
    _imp->restoreDefaultsButton->setToolTip(
        plainTip(QCoreApplication::translate("PreferencesPanel", "Restore default values for all preferences.")));
    _imp->helpButton = new Button(QCoreApplication::translate("PreferencesPanel", "Help"), _imp->buttonBox);
    _imp->helpButton->setToolTip(plainTip(
        QCoreApplication::translate("PreferencesPanel", "Display help for preferences in an external browser.")));
    _imp->discardButton = new Button(QCoreApplication::translate("PreferencesPanel", "Discard"), _imp->buttonBox);
    _imp->discardButton->setToolTip(plainTip(
        QCoreApplication::translate("PreferencesPanel", "Cancel changes that were not saved and close the window.")));
    _imp->saveButton = new Button(QCoreApplication::translate("PreferencesPanel", "Save"), _imp->buttonBox);
    _imp->saveButton->setToolTip(
        plainTip(QCoreApplication::translate("PreferencesPanel", "Save changes on disk and close the window.")));
    _imp->buttonBox->addButton(_imp->restoreDefaultsButton, QDialogButtonBox::ResetRole);
    _imp->buttonBox->addButton(_imp->helpButton, QDialogButtonBox::HelpRole);
    _imp->buttonBox->addButton(_imp->discardButton, QDialogButtonBox::RejectRole);
    _imp->buttonBox->addButton(_imp->saveButton, QDialogButtonBox::AcceptRole);
    connect(_imp->restoreDefaultsButton, &QPushButton::clicked, this, &PreferencesPanel::restoreDefaults);
    connect(_imp->helpButton, &QPushButton::clicked, this, &PreferencesPanel::openHelp);
    // The box emits rejected and accepted for the buttons of those roles, which is how Discard and
    // Save arrive here. Restore Defaults and Help have other roles and need their own connections.
    connect(_imp->buttonBox, &QDialogButtonBox::rejected, this, &PreferencesPanel::cancelChanges);
    connect(_imp->buttonBox, &QDialogButtonBox::accepted, this, &PreferencesPanel::saveChangesAndClose);

    _imp->mainLayout->addWidget(_imp->splitter);
    _imp->mainLayout->addWidget(_imp->buttonBox);

    if (auto* settings = dynamic_cast<Settings*>(getHolder()))
        connect(settings, &Settings::settingChanged, this, &PreferencesPanel::onSettingChanged);

    // The plug-in view needs the grid of its page and is left out without one. The shortcut editor
    // is made in either case and takes a null item when the interface page is absent.
    if (pluginsLayout) createPluginsView(pluginsLayout);
    createShortcutEditor(uiPageItem);

    // The handler is also called directly, so that the current page is settled even when there is
    // no entry to select.
    if (!_imp->pageEntries.empty()) _imp->pageEntries.front().item->setSelected(true);
    onItemSelectionChanged();

    // The size is scaled by the logical DPI: a ratio of 1.5 on both axes opens the window at 1350
    // by 900. Without an application manager it is 900 by 600.
    const double rx = appPTR ? appPTR->getLogicalDPIXRATIO() : 1., ry = appPTR ? appPTR->getLogicalDPIYRATIO() : 1.;
    resize(int(900 * rx), int(600 * ry));
}

// Pages.

PreferencesPageEntry PreferencesPanelPrivate::makeEntry(const KnobPageGuiPtr& page) {
    // Hides the page's frame and creates its tree item, but does not add the entry to the list:
    // the callers do. A page whose tab is not a QFrame gets a null widget, which the other methods
    // test for.
    PreferencesPageEntry entry;
    entry.widget = qobject_cast<QFrame*>(page->tab);
    if (entry.widget) entry.widget->hide();
    const KnobPagePtr knob = page->pageKnob.lock();
    QTreeWidgetItem* parentItem = nullptr;
    if (knob) {
        // A child page is hung under its parent only if the parent already has an entry. One that
        // arrives before its parent becomes a top-level item, so parents must be added first.
        if (auto parentPage = std::dynamic_pointer_cast<KnobPage>(knob->getParentKnob())) {
            for (const PreferencesPageEntry& other : pageEntries) {
                const KnobPageGuiPtr otherPage = other.page.lock();
                if (otherPage && otherPage->pageKnob.lock() == parentPage) {
                    parentItem = other.item;
                    break;
                }
            }
        }
    }
    entry.item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(pageTree);
    entry.item->setExpanded(true);
    if (knob) entry.item->setText(0, QString::fromStdString(knob->getLabel()));
    entry.page = page;
    return entry;
}

// Returns -1 for an item that belongs to no entry, which callers must test before indexing.
int PreferencesPanelPrivate::entryIndexOfItem(const QTreeWidgetItem* item) const {
    for (int i = 0; i < int(pageEntries.size()); ++i)
        if (pageEntries[i].item == item) return i;
    return -1;
}

// Swaps the frame on show for the one at `index`. The old frame is hidden first, so two are not
// visible side by side. An index out of range hides the old frame and leaves `visiblePageIndex` as
// it is.
void PreferencesPanelPrivate::setVisiblePage(int index) {
    if (visiblePageIndex >= 0 && visiblePageIndex < int(pageEntries.size()) && pageEntries[visiblePageIndex].widget)
        pageEntries[visiblePageIndex].widget->hide();
    if (index >= 0 && index < int(pageEntries.size())) {
        if (QFrame* widget = pageEntries[index].widget) {
            widget->show();
            // Adding a frame that the splitter already holds moves it to the end, so the page on
            // show stands to the right of the tree.
            splitter->addWidget(widget);
        }
        visiblePageIndex = index;
    }
    pageTree->resizeColumnToContents(0);
}

// The container of the pages is this window itself; the cast is needed because the method is const
// and returns a plain pointer.
QWidget* PreferencesPanel::getPagesContainer() const {
    return const_cast<PreferencesPanel*>(this);
}

QWidget* PreferencesPanel::createPageMainWidget(QWidget* parent) const {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::Box);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

void PreferencesPanel::addPageToPagesContainer(const KnobPageGuiPtr& page) {
    // makeEntry searches the entries added so far for the parent page, so the new one joins the
    // list only afterwards.
    _imp->pageEntries.push_back(_imp->makeEntry(page));
}

void PreferencesPanel::removePageFromContainer(const KnobPageGuiPtr& page) {
    auto& entries = _imp->pageEntries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->widget && it->widget == page->tab) {
            // The visible index must keep pointing at the same frame after the erase. With entry 3
            // on show, removing entry 1 makes it 2, removing entry 3 makes it -1, and removing
            // entry 5 changes nothing.
            const int index = int(it - entries.begin());
            if (index == _imp->visiblePageIndex) _imp->visiblePageIndex = -1;
            else if (index < _imp->visiblePageIndex) --_imp->visiblePageIndex;
            entries.erase(it);
            return;
        }
    }
}

void PreferencesPanel::setPagesOrder(const std::list<KnobPageGuiPtr>& order, const KnobPageGuiPtr& current,
                                     bool restorePageIndex) {
    // The shortcut editor is no page of the container: it keeps its entry and its item.
    std::vector<PreferencesPageEntry> kept;
    for (const PreferencesPageEntry& entry : _imp->pageEntries)
        if (entry.widget && entry.widget == _imp->shortcutFrame) kept.push_back(entry);
    // The frames outlive their entries here, so they are hidden now; once the list is empty
    // nothing would be left to hide them by.
    for (const PreferencesPageEntry& entry : _imp->pageEntries) {
        if (entry.widget && entry.widget == _imp->shortcutFrame) continue;
        if (entry.widget) entry.widget->hide();
    }
    // Clearing a QTreeWidget deletes its items, so the shortcut item is detached first, from its
    // parent or from the top level, and hung back in the loop below.
    if (QTreeWidgetItem* shortcutItem = kept.empty() ? nullptr : kept.front().item) {
        if (QTreeWidgetItem* parent = shortcutItem->parent()) parent->removeChild(shortcutItem);
        else _imp->pageTree->takeTopLevelItem(_imp->pageTree->indexOfTopLevelItem(shortcutItem));
    }
    _imp->pageTree->clear();
    _imp->pageEntries.clear();
    // Indices into the old list mean nothing in the new one. With -1, setVisiblePage has no
    // earlier frame to hide.
    _imp->visiblePageIndex = -1;
    for (const KnobPageGuiPtr& page : order) {
        // The entry joins the list before its item is selected, because selecting runs
        // onItemSelectionChanged, which looks the item up in the list.
        _imp->pageEntries.push_back(_imp->makeEntry(page));
        const int index = int(_imp->pageEntries.size()) - 1;
        if (restorePageIndex && page == current) {
            _imp->pageEntries.back().item->setSelected(true);
            setCurrentPage(page);
            _imp->setVisiblePage(index);
        } else {
            _imp->pageEntries.back().item->setSelected(false);
        }
        const KnobPagePtr knob = page->pageKnob.lock();
        // The shortcut item goes back under the interface page as soon as that page has its new
        // item.
        if (!kept.empty() && knob && knob->getName() == "userInterfacePage") _imp->pageEntries.back().item->addChild(kept.front().item);
    }
    // The kept entry goes last, so its index is the size less one: with five pages in `order` it
    // is 5.
    for (const PreferencesPageEntry& entry : kept) _imp->pageEntries.push_back(entry);
    // The shortcut editor is the page shown afterwards only when it is the current page kept: then it is shown,
    // selected and tracked as any page would be; otherwise it hides, so that a single page is ever shown.
    const int shortcutIndex = kept.empty() ? -1 : int(_imp->pageEntries.size()) - 1;
    if (shortcutIndex >= 0) {
        const PreferencesPageEntry& shortcuts = _imp->pageEntries[std::size_t(shortcutIndex)];
        if (restorePageIndex && current && current == _imp->shortcutPage) {
            if (shortcuts.item) shortcuts.item->setSelected(true);
            setCurrentPage(current);
            _imp->setVisiblePage(shortcutIndex);
        } else {
            if (shortcuts.item) shortcuts.item->setSelected(false);
            if (shortcuts.widget) shortcuts.widget->hide();
        }
    }
}

// Only the text of the item changes. A page without a frame matches no entry, and one whose
// parameter has expired keeps its old label.
void PreferencesPanel::onPageLabelChanged(const KnobPageGuiPtr& page) {
    for (const PreferencesPageEntry& entry : _imp->pageEntries) {
        if (entry.widget && entry.widget == page->tab) {
            if (const KnobPagePtr knob = page->pageKnob.lock())
                entry.item->setText(0, QString::fromStdString(knob->getLabel()));
            return;
        }
    }
}

void PreferencesPanel::onItemSelectionChanged() {
    const QList<QTreeWidgetItem*> selection = _imp->pageTree->selectedItems();
    // With nothing selected the shown frame is hidden, but its index is kept. The next selection
    // hides that frame once more, which does no harm, and then shows its own.
    if (selection.isEmpty()) {
        setCurrentPage(KnobPageGuiPtr());
        const int shown = _imp->visiblePageIndex;
        if (shown >= 0 && shown < int(_imp->pageEntries.size()) && _imp->pageEntries[shown].widget)
            _imp->pageEntries[shown].widget->hide();
        return;
    }
    const int index = _imp->entryIndexOfItem(selection.front());
    if (index < 0) return;
    setCurrentPage(_imp->pageEntries[index].page.lock());
    _imp->setVisiblePage(index);
}

void PreferencesPanel::refreshCurrentPage() {
    // Tolerates a tree that has not been made yet and treats it as an empty selection. Unlike
    // onItemSelectionChanged, an empty selection leaves the shown frame in place.
    const QList<QTreeWidgetItem*> selection = _imp->pageTree ? _imp->pageTree->selectedItems() : QList<QTreeWidgetItem*>();
    if (selection.isEmpty()) {
        setCurrentPage(KnobPageGuiPtr());
        return;
    }
    const int index = _imp->entryIndexOfItem(selection.front());
    if (index < 0) return;
    setCurrentPage(_imp->pageEntries[index].page.lock());
    _imp->setVisiblePage(index);
}

void PreferencesPanel::onPageActivated(const KnobPageGuiPtr& page) {
    // A null page must stop here, since it would compare equal to the first entry whose weak page
    // has expired.
    if (!page) return;
    for (int i = 0; i < int(_imp->pageEntries.size()); ++i) {
        if (_imp->pageEntries[i].page.lock() == page) {
            _imp->setVisiblePage(i);
            return;
        }
    }
}

// Changes.

void PreferencesPanel::onSettingChanged(KnobI* knob) {
    // Each parameter is noted once, however often it changes, in the order of the first change.
    // The list is what Save writes and what closeEvent puts back.
    auto& changed = _imp->changedKnobs;
    if (knob && std::find(changed.begin(), changed.end(), knob) == changed.end()) changed.push_back(knob);
}

void PreferencesPanel::showEvent(QShowEvent* e) {
    // A window shown again after a minimise keeps what the user did before it.
    if (!e->spontaneous()) {
        const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
        move(screen.width() / 2 - width() / 2, screen.height() / 2 - height() / 2);
        _imp->changedKnobs.clear();
        _imp->pluginSettingsChanged = false;
        _imp->closeAccepted = false;
    }
    QWidget::showEvent(e);
}

void PreferencesPanel::saveChangesAndClose() {
    // Taking the focus from a field that is still being edited makes it commit its value, which
    // must reach `changedKnobs` before the list is saved on the next lines.
    _imp->saveButton->setFocus(Qt::OtherFocusReason);
    if (auto* settings = dynamic_cast<Settings*>(getHolder()))
        settings->saveSettings(_imp->changedKnobs, true, _imp->pluginSettingsChanged);
    if (GuiApplicationManager* manager = guiApp()) manager->saveShortcuts();
    // Set before close(), because closeEvent reads it there and would otherwise put the values
    // just saved back to the stored ones.
    _imp->closeAccepted = true;
    close();
}

void PreferencesPanel::cancelChanges() {
    // The flag is what makes closeEvent undo the edits. Discard and Escape both come through here,
    // and closing by the title bar has the same effect, as the flag is cleared at each fresh show.
    _imp->closeAccepted = false;
    close();
}

void PreferencesPanel::keyPressEvent(QKeyEvent* e) {
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    if (e->key() == Qt::Key_Escape) {
        cancelChanges();
        return;
    }
    QWidget::keyPressEvent(e);
}

void PreferencesPanel::closeEvent(QCloseEvent* e) {
    // A field still being typed into gives its number up first, so that it is put back with the rest: left typed,
    // it would be committed as the window hides, or wait in the field for the next Save to store it.
    if (!_imp->closeAccepted && _imp->discardButton) _imp->discardButton->setFocus(Qt::OtherFocusReason);
    // Runs when the window closes unsaved with something to undo. A close after Save, or one
    // without changes, skips the settings altogether.
    if (!_imp->closeAccepted && (!_imp->changedKnobs.empty() || _imp->pluginSettingsChanged)) {
        if (auto* settings = dynamic_cast<Settings*>(getHolder())) {
            if (!_imp->changedKnobs.empty()) {
                // The parameters are restored within one bracket of changes, so that they are
                // handled as a group.
                settings->beginChanges();
                settings->restoreKnobsFromSettings(_imp->changedKnobs);
                settings->endChanges();
            }
            if (_imp->pluginSettingsChanged) {
                settings->restorePluginSettings();
                // The boxes show the records as they are again, in every window.
                refreshPluginSwitches();
                showPluginSwitchesInOtherWindows(this);
            }
        }
        // What was read back is the saved state: a second close has nothing left to undo.
        _imp->changedKnobs.clear();
        _imp->pluginSettingsChanged = false;
    }
    // The edits of this showing are saved or put back: the main window's Undo and Redo, which reach the window's
    // history, must not change a preference behind the store once the window is closed.
    clearUndoRedoStack();
    // The close is not refused: whatever was unsaved has been put back above, so there is nothing
    // to ask the user.
    e->accept();
    QWidget::closeEvent(e);
}

void PreferencesPanel::restoreDefaults() {
    const StandardButtonEnum answer = Dialogs::questionDialog(
        QCoreApplication::translate("PreferencesPanel", "Preferences").toStdString(),
        QCoreApplication::translate(
            "PreferencesPanel",
            "Restoring the settings will delete any custom configuration, are you sure you want to do this?")
            .toStdString(),
        false, eStandardButtonYes | eStandardButtonNo, eStandardButtonNoButton);
    // Any answer other than Yes, which includes dismissing the question, leaves the settings
    // alone.
    if (answer != eStandardButtonYes) return;
    if (auto* settings = dynamic_cast<Settings*>(getHolder())) settings->restoreDefault();
    // The store emptied held the shortcuts too, which have a restore of their own and stay as the editor shows them:
    // they are written back, or the next start would bring back the defaults unasked.
    if (GuiApplicationManager* manager = guiApp()) manager->saveShortcuts();
    // The plug-in switches go back to their defaults with the store, and the boxes show the records.
    for (const PluginTreeRow& row : _imp->pluginRows) {
        // A row without a plug-in has no record to reset.
        if (!row.plugin) continue;
        // The records are set directly and the boxes after them, in the same order: box 0 for
        // activation, 1 for render scale, 2 for multi-threading and 3 for OpenGL.
        row.plugin->setActivated(true);
        row.plugin->setRenderScaleEnabled(true);
        row.plugin->setMultiThreadingEnabled(true);
        row.plugin->setOpenGLEnabled(true);
        row.boxes[0]->setChecked(true);
        row.boxes[1]->setChecked(true);
        row.boxes[2]->setChecked(true);
        // The OpenGL box is ticked only for a plug-in that reports some OpenGL support, even
        // though the record above is enabled for all of them.
        row.boxes[3]->setChecked(row.plugin->getPluginOpenGLRenderSupport() != 0);
    }
    // Marks the switches as changed, so that Save passes them on to be written and an unsaved
    // close reads the stored ones back.
    _imp->pluginSettingsChanged = true;
    // Other preferences windows show the same records and must have their boxes refreshed too.
    showPluginSwitchesInOtherWindows(this);
}

void PreferencesPanel::openHelp() {
    openDocumentation(QStringLiteral("_prefs.html"));
}

}  // namespace Ombrix
