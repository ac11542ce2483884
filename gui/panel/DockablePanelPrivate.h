#pragma once

#include <QColor>
#include <QMutex>
#include <QPointer>
#include <QUndoStack>
#include <map>

#include "gui/panel/DockablePanel.h"
#include "gui/viewer/VerticalColorBar.h"
#include "gui/widgets/Button.h"

class QHBoxLayout;

namespace Ombrix {

class Label;
class LineEdit;
class FloatingWidget;

/// The overlay-colour button of a panel's header: a right click, or Meta with a left click, offers to reset the
/// colour instead of clicking.
class OverlayColorButton : public Button {
public:
    OverlayColorButton(DockablePanel* panel, const QIcon& icon, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* e) override;

private:
    DockablePanel* _panel;
};


class DockablePanelPrivate {
public:
    DockablePanelPrivate(DockablePanel* owner, Gui* gui, KnobHolder* holder, QVBoxLayout* container,
                         DockablePanel::HeaderModeEnum headerMode, bool useScrollAreasForTabs, const QString& help);

    /// A header button: fixed size, icon size, no focus.
    Button* makeHeaderButton(const QIcon& icon, const QString& toolTip);
    EffectInstance* effect() const;
    /// The effect that the header describes: the holder, or the main instance of a multi-instance node's panel.
    EffectInstance* describedEffect() const;
    NodePtr node() const;
    /// Takes the plug-in that `described` runs as the one the header describes: its description, label, ID and
    /// versions. Nothing without a node or a plug-in.
    void takePluginOf(const NodePtr& described);
    /// "<label> version <major>.<minor>", empty when no plug-in was taken.
    QString versionText() const;
    /// The plug-in icon label shows the icon of `described`, hidden when there is none, with the version as tip.
    void showPluginIcon(const NodePtr& described);

    DockablePanel* owner;
    Gui* gui;
    QVBoxLayout* container;
    QVBoxLayout* mainLayout = nullptr;
    QFrame* headerWidget = nullptr;
    QHBoxLayout* headerLayout = nullptr;
    LineEdit* nameLineEdit = nullptr;
    Label* nameLabel = nullptr;
    QHBoxLayout* horizLayout = nullptr;
    QWidget* horizContainer = nullptr;
    VerticalColorBar* verticalColorBar = nullptr;
    QWidget* rightContainer = nullptr;
    QVBoxLayout* rightContainerLayout = nullptr;
    QTabWidget* tabWidget = nullptr;
    Button* centerNodeButton = nullptr;
    Button* enterInsideButton = nullptr;
    Button* helpButton = nullptr;
    Button* minimize = nullptr;
    Button* hideUnmodifiedButton = nullptr;
    Button* floatButton = nullptr;
    Button* cross = nullptr;
    mutable QMutex overlayColorMutex;
    QColor overlayColor;
    bool hasOverlayColor = false;
    bool previewingOverlayColor = false;
    Button* colorButton = nullptr;
    OverlayColorButton* overlayButton = nullptr;
    Button* undoButton = nullptr;
    Button* redoButton = nullptr;
    Button* restoreDefaultsButton = nullptr;
    bool minimized = false;
    bool floating = false;
    QPointer<FloatingWidget> floatingWidget;
    /// The height of the floating window before the panel was minimised in it; 0 when it was not.
    int floatingHeightBeforeMinimize = 0;
    /// Set while a floating panel that closes goes back to the bin, where it waits hidden.
    bool dockingClosed = false;
    std::map<KnobGuiWPtr, bool, std::owner_less<KnobGuiWPtr>> knobsVisibilityBeforeHideModif;
    /// Null once the holder has gone: the project's settings panel, for one, outlives the project when the window
    /// closes after its instance.
    QPointer<KnobHolder> holder;
    bool useScrollAreasForTabs;
    DockablePanel::HeaderModeEnum mode;
    mutable QMutex isClosedMutex;
    bool isClosed = false;
    QString helpToolTip;
    QString pluginID;
    QString pluginLabel;
    unsigned majorVersion = 0;
    unsigned minorVersion = 0;
    /// Whether the fields above come from a plug-in.
    bool hasPlugin = false;
    bool pagingEnabled = true;
    bool editable = true;
    /// The undo stack, which a node's item owns when the panel is its node's.
    QPointer<QUndoStack> undoStackSeen;
    QWidget* trackerPanel = nullptr;
    Label* iconLabel = nullptr;
};

}  // namespace Ombrix
