#pragma once

// The preferences window: every preference of the application as pages of parameter widgets, the plug-ins page
// and the shortcut editor. Edits take effect at once; Save writes them to the settings store, any other close reads
// the changed ones back.

#include <QWidget>
#include <memory>
#include <vector>

#include "gui/GuiFwd.h"
#include "gui/panel/KnobGuiContainerHelper.h"

class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;
class QLineEdit;

namespace Ombrix {

class BoundAction;
class Plugin;
class PreferencesPanelPrivate;

/// Main thread.
class PreferencesPanel : public QWidget, public KnobGuiContainerHelper {
    Q_OBJECT

public:
    explicit PreferencesPanel(Gui* gui);
    ~PreferencesPanel() override;

    /// Builds the whole window. Once, right after construction.
    void createGui();
    /// Lists a shortcut registered after the window was built, at the end of its group.
    void addShortcut(BoundAction* action);
    /// Forgets a shortcut that the registry is about to destroy.
    void removeShortcut(BoundAction* action);
    /// Shows the bindings that the registry now holds for the action, or for every action when it is null, in its
    /// row: another window's editor changed them.
    void refreshShortcut(const BoundAction* action);
    /// Shows the plug-in switches as the plug-in records now hold them: another window's preferences changed them.
    void refreshPluginSwitches();

    Gui* getGui() const override;
    bool useScrollAreaForTabs() const override { return true; }

    // For those who drive the window as a user would.
    QTreeWidget* pageTree() const;
    QTreeWidget* pluginTree() const;
    QLineEdit* pluginFilter() const;
    QTreeWidget* shortcutTree() const;
    QLineEdit* shortcutRecorder() const;
    QLineEdit* altShortcutRecorder() const;
    QPushButton* button(const QString& text) const;
    /// The row of the plug-in, or null; its boxes are the item widgets of columns 3 to 6.
    QTreeWidgetItem* pluginItem(const Plugin* plugin) const;
    /// The row of the action, or null.
    QTreeWidgetItem* shortcutItem(const BoundAction* action) const;
    /// The preferences changed since the window was last shown.
    std::vector<KnobI*> changedKnobs() const;
    bool pluginSettingsChanged() const;

public Q_SLOTS:
    void restoreDefaults();
    void cancelChanges();
    void saveChangesAndClose();
    void onSettingChanged(KnobI* knob);
    void openHelp();
    void onItemSelectionChanged();
    void onItemEnabledCheckBoxChecked(bool checked);
    void onRSEnabledCheckBoxChecked(bool checked);
    void onMTEnabledCheckBoxChecked(bool checked);
    void onGLEnabledCheckBoxChecked(bool checked);
    void filterPlugins(const QString& text);
    void onShortcutsSelectionChanged();
    void onValidateShortcutButtonClicked();
    void onClearShortcutButtonClicked();
    void onResetShortcutButtonClicked();
    void onRestoreDefaultShortcutsButtonClicked();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

    // KnobGuiContainerHelper
    void onPageActivated(const KnobPageGuiPtr& page) override;
    void refreshCurrentPage() override;
    QWidget* getPagesContainer() const override;
    QWidget* createPageMainWidget(QWidget* parent) const override;
    void addPageToPagesContainer(const KnobPageGuiPtr& page) override;
    void removePageFromContainer(const KnobPageGuiPtr& page) override;
    void refreshUndoRedoButtonsEnabledNess(bool, bool) override {}
    void setPagesOrder(const std::list<KnobPageGuiPtr>& order, const KnobPageGuiPtr& current,
                       bool restorePageIndex) override;
    void onPageLabelChanged(const KnobPageGuiPtr& page) override;

private:
    friend class PreferencesPanelPrivate;
    void createPluginsView(QGridLayout* layout);
    void createShortcutEditor(QTreeWidgetItem* uiPageItem);
    void onPluginBoxClicked(int column, bool checked);

    std::unique_ptr<PreferencesPanelPrivate> _imp;
};

/// The case-insensitive wildcard pattern of the plug-in filter: each typed character preceded by "*", then "*".
QString pluginFilterPattern(const QString& typed);

}  // namespace Ombrix
