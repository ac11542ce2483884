#pragma once

#include <QApplication>
#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "gui/GuiFwd.h"
#include "gui/panel/KnobGuiContainerHelper.h"

class QTabWidget;
class QVBoxLayout;
class QUndoStack;

class QUndoCommand;

namespace Ombrix {

class DockablePanelPrivate;
class MultiInstancePanel;

/// The framed panel of a parameter holder (a node, the project settings, a script's panel): a header of
/// panel-wide actions (name, plug-in icon, colour, overlay colour, undo and redo, restore defaults, help,
/// hide-unchanged, minimise, float, close) over the holder's pages as tabs. It lives in the properties bin's layout
/// or in a window of its own. Main thread, except isClosed() and the overlay colour reads.
class DockablePanel : public QFrame, public KnobGuiContainerHelper {
    Q_OBJECT

public:
    enum HeaderModeEnum { eHeaderModeFull = 0, eHeaderModeNameLabel, eHeaderModeHidden };

    /// `holder` is required; with an empty `undoStack` the panel has its own. `container` is the layout of the
    /// properties bin that the panel goes into, or null for a panel on its own.
    DockablePanel(Gui* gui, KnobHolder* holder, QVBoxLayout* container, HeaderModeEnum headerMode,
                  bool useScrollAreasForTabs, const std::shared_ptr<QUndoStack>& undoStack,
                  const QString& initialName, const QString& helpToolTip, QWidget* parent = nullptr);
    ~DockablePanel() override;

    // The header
    QWidget* getHeaderWidget() const;
    /// Both do nothing without a header.
    void insertHeaderWidget(int index, QWidget* widget);
    void appendHeaderWidget(QWidget* widget);
    /// A button without icon, made for a subclass at `index` of the header; null without a header.
    Button* insertHeaderButton(int index);
    QVBoxLayout* getContainer() const;
    QString getPanelName() const;
    /// The header's buttons by role, for the window and for tests; null when absent.
    enum class HeaderButton {
        Center, EnterGroup, Help, HideUnmodified, Minimize, Float, Close, NodeColor, OverlayColor, Undo, Redo,
        RestoreDefaults
    };
    Button* getHeaderButton(HeaderButton which) const;
    LineEdit* getNameLineEdit() const;
    QWidget* getColorBar() const;
    QTabWidget* getTabWidget() const;

    // Plug-in identification and help
    void setPluginIDAndVersion(const std::string& pluginLabel, const std::string& pluginID,
                               const std::string& description, unsigned int version);
    void setPluginIcon(const QPixmap& pixmap);
    QString helpString() const;
    /// After a reader or a writer embedded another plug-in for its file, the header describes that one.
    void refreshDescribedPlugin();
    /// The address that the help button opens for documentation source 0 (local server at `port`) or 1 (online).
    static QUrl helpUrl(int source, int port, const QString& pluginID);

    // Closed, floating, minimised
    bool isClosed() const;
    bool isFloating() const;
    bool isMinimized() const;
    QWidget* getFloatingWindow() const;

    /// The panel of instances that the panel shows, for a multi-instance node; null otherwise.
    virtual std::shared_ptr<MultiInstancePanel> getMultiInstancePanel() const { return nullptr; }

    // Colours
    virtual QColor getCurrentColor() const { return Qt::black; }
    void setCurrentColor(const QColor& color);
    void setOverlayColor(const QColor& color);
    void resetHostOverlayColor();
    QColor getOverlayColor() const;
    bool hasOverlayColor() const;
    /// True while the overlay colour dialog is open: the colours it shows are tried, not yet chosen.
    bool isPreviewingOverlayColor() const;

    /// Puts the pages straight into the body, without tabs; for scripts' panels, right after construction.
    void turnOffPages();
    /// A panel that is not editable takes no edit: its parameters and the header's edits (name, colours, undo, redo,
    /// defaults, presets) are disabled, while it still centres, shows its help, minimises, floats and closes.
    void setEditable(bool editable);
    bool isEditable() const;
    /// The main window is closing: the panel forgets it and its holder forgets the panel.
    void onGuiClosing();

    virtual void centerOnItem() {}
    virtual QWidget* initializeRotoPanel() { return nullptr; }
    virtual QWidget* initializeTrackerPanel() { return nullptr; }
    virtual void initializeExtraGui(QVBoxLayout* /*layout*/) {}

    // KnobGuiContainerHelper
    Gui* getGui() const override;
    bool isPagingEnabled() const override;
    bool useScrollAreaForTabs() const override;

Q_SIGNALS:
    /// A mouse press reached the panel: on its header, a page or a row, before the panel handles it.
    void selected();
    void closeChanged(bool closed);
    void minimized();
    void maximized();
    void undoneChange();
    void redoneChange();
    void colorChanged(QColor color);
    /// The overlay colour suggested to plug-ins changed: the colour, or an invalid one when none is suggested.
    void overlayColorChanged(QColor color);

public Q_SLOTS:
    void setClosed(bool closed);
    void closePanel();
    /// Floats a docked panel into a window of its own, or docks a floating one. The window, null after docking.
    QWidget* floatPanel();
    void minimizeOrMaximize(bool toggled);
    void showHelp();
    /// Shows the name in the header's label or name field.
    void setName(const QString& name);
    void onUndoClicked();
    void onRedoPressed();
    void onRestoreDefaultsButtonClicked();
    void onLineEditNameEditingFinished();
    void onNodeScriptChanged(const QString& name);
    void onHideUnmodifiedButtonClicked(bool checked);
    void onRightClickMenuRequested(const QPoint& pos);
    void onManageUserParametersActionTriggered();
    void setKeyOnAllParameters();
    void removeAnimationOnAllParameters();
    void onEnterInGroupClicked();
    void onCenterButtonClicked() { centerOnItem(); }
    void onColorButtonClicked();
    void onColorDialogColorChanged(const QColor& color);
    void onOverlayButtonClicked();
    void onOverlayColorDialogColorChanged(const QColor& color);
    void onPageIndexChanged(int index);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void refreshTabWidgetMaxHeight() override {}
    void onKnobsInitialized() override;
    void refreshUndoRedoButtonsEnabledNess(bool canUndo, bool canRedo) override;
    QWidget* createKnobHorizontalFieldContainer(QWidget* parent) const override;
    QWidget* getPagesContainer() const override;
    QWidget* createPageMainWidget(QWidget* parent) const override;
    QWidget* createPageTab(QWidget* mainWidget) const override;
    void addPageToPagesContainer(const KnobPageGuiPtr& page) override;
    void removePageFromContainer(const KnobPageGuiPtr& page) override;
    void setPagesOrder(const std::list<KnobPageGuiPtr>& pages, const KnobPageGuiPtr& currentPage,
                       bool restorePageIndex) override;
    void onKnobsRecreated() override;
    void onPageActivated(const KnobPageGuiPtr& page) override;
    void refreshCurrentPage() override;
    void onPageLabelChanged(const KnobPageGuiPtr& page) override;

    /// The node whose panel this is, for a node settings panel.
    virtual NodePtr getPanelNode() const { return nullptr; }

    /// Runs `action` on `panel`, if any, once the click and the menu that chose it are over and if the panel is still
    /// there: the action may wait in a dialog while a script destroys the node with its panel, which takes the button
    /// or page that was clicked and the menu along.
    template <class Panel>
    static void runOnceTheMenuIsOver(Panel* panel, void (Panel::*action)()) {
        if (!action) return;
        const QPointer<Panel> self = panel;
        QTimer::singleShot(0, qApp, [self, action] {
            if (self) (self.data()->*action)();
        });
    }

private:
    void setClosedInternal(bool closed);
    /// The pixels that the panel lacks, at its present width, for the widest row of any of its pages to show without
    /// scrolling sideways; 0 when every row fits.
    int widthLackedByWidestPage() const;
    void applyOverlayColor(const QColor& color);
    void redrawViewersForOverlay();
    friend class DockablePanelPrivate;
    std::unique_ptr<DockablePanelPrivate> _imp;
};

/// The tab widget of a panel's pages: its size follows the current page, its tab bar ignores the wheel, and the
/// viewer's previous and next frame keys step the last selected viewer.
class DockablePanelTabWidget : public QTabWidget {
    Q_OBJECT

public:
    DockablePanelTabWidget(Gui* gui, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    /// Steps the viewer on its previous or next frame key, the tab bar's too; true when the key was one of them.
    bool stepViewerOnFrameKey(QKeyEvent* e);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    int chromeHeight() const;
    Gui* _gui;
};

/// A widget of a panel's pages and rows: a right click opens the panel's menu and Escape closes the panel.
class RightClickableWidget : public QWidget {
    Q_OBJECT

public:
    RightClickableWidget(DockablePanel* panel, QWidget* parent);
    DockablePanel* getPanel() const { return _panel; }
    /// The wrapper that is `widget` or one of its ancestors, or null.
    static RightClickableWidget* isParentSettingsPanelRecursive(QWidget* widget);

Q_SIGNALS:
    void rightClicked(const QPoint& pos);
    void escapePressed();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEvent* e) override;

private:
    DockablePanel* _panel;
};

/// The overlay-colour button: a right click (or Meta and left click) offers to reset the colour.
class OverlayColorButton;

/// Pushes `command` on the undo stack of `node`'s settings panel, which runs it. Without a node or a panel nothing
/// would ever run or free it: it is deleted unrun.
void pushOnSettingsPanel(const NodeGuiPtr& node, QUndoCommand* command);

/// Opens the group of a Python plug-in for editing: the node is marked edited, the panels of the nodes inside it take
/// edits again and its graph no longer shows the lock.
void openPyPlugForEditing(const NodePtr& groupNode);

}  // namespace Ombrix
