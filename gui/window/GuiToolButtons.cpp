// The plug-in tool bar at the left of the window, and the plug-in menus that the node graph shares.

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "engine/base/text/PlainText.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/app/toolbuttons/ToolButton.h"
#include "gui/resources/Icons.h"
#include "gui/widgets/Menu.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/window/GuiPrivate.h"

namespace Ombrix {

namespace {

/// The top-level groups in the order of the tool bar; groups of other names follow.
const char* const kGroupOrder[] = {"Image", "Draw",      "Time", "Channel", "Color", "Filter", "Keyer", "Merge",
                                   "Transform", "3D", "Deep", "Views", "ToolSets", "Other", "Misc"};

// The label must match exactly, case included. One that is in kGroupOrder but not in this table,
// such as "Misc", gets the general plug-in picture.
PixmapEnum groupingIcon(const QString& label) {
    static const std::pair<const char*, PixmapEnum> icons[] = {
        {"Image", OMBRIX_PIXMAP_IO_GROUPING},         {"Draw", OMBRIX_PIXMAP_PAINT_GROUPING},
        {"Time", OMBRIX_PIXMAP_TIME_GROUPING},        {"Channel", OMBRIX_PIXMAP_CHANNEL_GROUPING},
        {"Color", OMBRIX_PIXMAP_COLOR_GROUPING},      {"Filter", OMBRIX_PIXMAP_FILTER_GROUPING},
        {"Keyer", OMBRIX_PIXMAP_KEYER_GROUPING},      {"Merge", OMBRIX_PIXMAP_MERGE_GROUPING},
        {"Transform", OMBRIX_PIXMAP_TRANSFORM_GROUPING}, {"3D", OMBRIX_PIXMAP_3D_GROUPING},
        {"Deep", OMBRIX_PIXMAP_DEEP_GROUPING},        {"Views", OMBRIX_PIXMAP_MULTIVIEW_GROUPING},
        {"ToolSets", OMBRIX_PIXMAP_TOOLSETS_GROUPING}, {"Other", OMBRIX_PIXMAP_MISC_GROUPING},
    };
    for (const auto& [name, icon] : icons) {
        if (label == QLatin1String(name)) return icon;
    }
    return OMBRIX_PIXMAP_OTHER_PLUGINS;
}

// Without an application manager the ratio comes from the primary screen, counted from 72 dots per
// inch: 96 gives about 1.33. With no screen either, sizes stay unscaled.
double ratioX() {
    if (GuiApplicationManager* manager = guiApp()) return manager->getLogicalDPIXRATIO();
    return QApplication::primaryScreen() ? QApplication::primaryScreen()->logicalDotsPerInchX() / 72. : 1.;
}

double ratioY() {
    if (GuiApplicationManager* manager = guiApp()) return manager->getLogicalDPIYRATIO();
    return QApplication::primaryScreen() ? QApplication::primaryScreen()->logicalDotsPerInchY() / 72. : 1.;
}

// Fits the longer side to the size and keeps the proportions: 36 by 18 scaled to 18 becomes 18 by
// 9. Smaller pictures are enlarged, and a null one is returned as it is.
QPixmap scaledTo(const QPixmap& pixmap, int size) {
    if (pixmap.isNull() || std::max(pixmap.width(), pixmap.height()) == size) return pixmap;
    return pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// -- The buttons ------------------------------------------------------------------------------------------------------

ToolButton* Gui::findOrCreateToolButton(const PluginGroupNodePtr& node) {
    // A node that the user can't create and that has no children gets no button, so callers must
    // expect null. Otherwise one button is kept for each node, matched by the node itself and not
    // by its label: a second call returns the first button.
    if (!node || (!node->getIsUserCreatable() && node->getChildren().empty())) return nullptr;
    for (ToolButton* button : _imp->toolButtons) {
        if (button->getPluginToolButton() == node) return button;
    }
    const PluginGroupNodePtr parentNode = node->getParent();
    // Climbs to the root first, so a parent's button exists before its child is attached to it.
    // The comparison with the node itself keeps a node that is its own parent from recursing
    // without end.
    ToolButton* parent = parentNode && parentNode != node ? findOrCreateToolButton(parentNode) : nullptr;

    const double r = ratioX();
    QIcon toolButtonIcon, menuIcon;
    // A picture file that holds no image counts as none: a group at the top still shows its grouping picture.
    const QPixmap picture = !node->getIconPath().isEmpty() && QFileInfo::exists(node->getIconPath())
                                ? QPixmap(node->getIconPath())
                                : QPixmap();
    if (!picture.isNull()) {
        menuIcon = QIcon(scaledTo(picture, static_cast<int>(18 * r)));
        // Groups at the top show a larger picture in the tool bar than in menus: with a ratio of
        // 1.5, 36 pixels against 27. Below the top both are 27.
        toolButtonIcon = QIcon(scaledTo(picture, static_cast<int>((parentNode ? 18 : 24) * r)));
    } else if (!parentNode) {
        QPixmap pixmap;
        getPixmapForEnum(groupingIcon(node->getLabel()), static_cast<int>(24 * r), &pixmap);
        toolButtonIcon = menuIcon = QIcon(pixmap);
    }

    const bool isLeaf = node->getChildren().empty();
    if (isLeaf && !parentNode) {
        // A plug-in without a grouping goes into "Misc".
        parent = findExistingToolButton(QStringLiteral("Misc"));
        if (GuiApplicationManager* manager = guiApp()) {
            const PluginGroupNodePtr misc = manager->findPluginToolButtonOrCreate(
                {QStringLiteral("Misc")}, QStringLiteral("Misc"), {},
                QStringLiteral(":/Resources/Images/GroupingIcons/Set3/other_grouping_3.png"), 1, 0, true);
            // The plug-in joins the group's node before the group's button is asked for: a group
            // still without children would be taken for a leaf and get an action in place of a
            // menu.
            if (misc && misc != node) {
                misc->tryAddChild(node);
                if (!parent) parent = findOrCreateToolButton(misc);
            }
        }
    }

    auto* button = new ToolButton(getApp(), node, node->getID(), node->getMajorVersion(), node->getMinorVersion(),
                                  node->getLabel(), toolButtonIcon, menuIcon);
    // The window owns the button, as it does the action or menu made below, and deletes them with
    // itself.
    button->setParent(this);
    if (isLeaf) {
        QString text = node->getLabel();
        // The version tells apart plug-ins that share a label: "Blur" with major version 2 reads
        // "Blur 2" when other major versions exist.
        if (node->hasOtherMajorVersions()) text += QLatin1Char(' ') + QString::number(node->getMajorVersion());
        auto* action = new QAction(withLiteralAmpersands(text), this);
        action->setIcon(button->getMenuIcon());
        connect(action, &QAction::triggered, button, &ToolButton::onTriggered);
        button->setAction(action);
    } else {
        auto* menu = new Menu(withLiteralAmpersands(button->getLabel()), this);
        menu->setIcon(button->getMenuIcon());
        button->setMenu(menu);
        // A group hands over its menu's action, so that leaves and groups alike have one action to
        // be placed in a parent's menu.
        button->setAction(menu->menuAction());
    }
    if (parent) parent->tryAddChild(button);
    // Registered last, after any parent made above, so a parent stands before its children in the
    // list.
    _imp->toolButtons.push_back(button);
    return button;
}

void Gui::sortAllPluginsToolButtons() {
    // Each button sorts just its own children; the list holds the buttons of every level, so one
    // pass covers the whole tree.
    for (ToolButton* button : _imp->toolButtons) button->sortChildren();
}

// Only buttons with children whose node has no parent are returned. Groups made in the order
// "Zed", "Color", "Image" come out as "Image", "Color", "Zed": the known names follow kGroupOrder,
// the rest keep the order in which they were made.
std::list<ToolButton*> Gui::getToolButtonsOrdered() const {
    std::list<ToolButton*> topLevel;
    for (ToolButton* button : _imp->toolButtons) {
        if (button->hasChildren() && !button->getPluginToolButton()->getParent()) topLevel.push_back(button);
    }
    std::list<ToolButton*> ordered;
    for (const char* name : kGroupOrder) {
        for (ToolButton* button : topLevel) {
            if (button->getLabel() == QLatin1String(name)) ordered.push_back(button);
        }
    }
    for (ToolButton* button : topLevel) {
        if (std::find(ordered.begin(), ordered.end(), button) == ordered.end()) ordered.push_back(button);
    }
    return ordered;
}

void Gui::addToolButttonsToToolBar() {
    // Appends without looking for buttons already there, so a second call would show each group
    // twice.
    for (ToolButton* button : getToolButtonsOrdered()) _imp->addToolButton(button);
}

ToolButton* Gui::findExistingToolButton(const QString& label) const {
    // Labels need not be unique: the button made first wins.
    for (ToolButton* button : _imp->toolButtons) {
        if (button->getLabel() == label) return button;
    }
    return nullptr;
}

const std::vector<ToolButton*>& Gui::getToolButtons() const {
    return _imp->toolButtons;
}

void Gui::setToolButtonMenuOpened(QToolButton* button) {
    // Shared by all the tool bar's buttons: the one under the pointer learns here whose menu is
    // open. Null means none.
    _imp->openedToolButtonMenu = button;
}

QToolButton* Gui::getToolButtonMenuOpened() const {
    return _imp->openedToolButtonMenu;
}

void GuiPrivate::addToolButton(ToolButton* tool) {
    auto* button = new AutoRaiseToolButton(gui, leftToolBar);
    button->setMouseTracking(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setIcon(tool->getToolButtonIcon());
    // The group's entries must be in its menu by now: the button watches only the sub-menus it
    // finds at this moment.
    button->setGroupMenu(tool->getMenu());
    button->setFixedSize(static_cast<int>(30 * ratioX()), static_cast<int>(30 * ratioY()));
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolTip(convertFromPlainText(tool->getLabel().trimmed(), eWhiteSpaceNormal));
    button->setObjectName(tool->getLabel());
    leftToolBar->addWidget(button);
}

// -- The tool bar's buttons -------------------------------------------------------------------------------------------

AutoRaiseToolButton::AutoRaiseToolButton(Gui* gui, QWidget* parent) : QToolButton(parent), _gui(gui) {}

void AutoRaiseToolButton::setMenuOpenedFlag(bool opened) {
    _menuOpened = opened;
}

void AutoRaiseToolButton::mousePressEvent(QMouseEvent* event) {
    // Both the flag and the window's entry are set before the base class handles the press,
    // because that opens the menu and returns only once the menu has closed.
    _menuOpened = !_menuOpened;
    if (_menuOpened) {
        setFocus(Qt::OtherFocusReason);
        _gui->setToolButtonMenuOpened(this);
    } else {
        _gui->setToolButtonMenuOpened(nullptr);
    }
    QToolButton::mousePressEvent(event);
}

void AutoRaiseToolButton::mouseReleaseEvent(QMouseEvent* event) {
    _gui->setToolButtonMenuOpened(nullptr);
    QToolButton::mouseReleaseEvent(event);
}

void AutoRaiseToolButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left) {
        if (menu() && menu()->isVisible()) menu()->hide();
        // Left is consumed even with no menu open, since the base class would move the focus to a
        // neighbouring button.
        return;
    }
    if (event->key() == Qt::Key_Right && menu() && !menu()->actions().isEmpty()) {
        // The first entry is made active before showMenu(), which returns only after the menu
        // closes. An empty menu leaves the key to the base class.
        menu()->setActiveAction(menu()->actions().front());
        _menuOpened = true;
        showMenu();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void AutoRaiseToolButton::enterEvent(QEvent* event) {
    auto* opened = qobject_cast<AutoRaiseToolButton*>(_gui->getToolButtonMenuOpened());
    // takeOverMenuFrom() uses the other button's menu unchecked, so its callers make sure that
    // there is one.
    if (opened && opened != this && opened->menu() && opened->menu()->isActiveWindow()) takeOverMenuFrom(opened);
    QToolButton::enterEvent(event);
}

void AutoRaiseToolButton::dropHover() {
    // The pointer left this button while the menus held it: no leave event came, and the button would stay drawn
    // as hovered until the pointer left the menus.
    setAttribute(Qt::WA_UnderMouse, false);
    QEvent leave(QEvent::Leave);
    // The event is handled before sendEvent() returns, which is why it can live on the stack.
    QApplication::sendEvent(this, &leave);
    update();
}

void AutoRaiseToolButton::setGroupMenu(QMenu* menu) {
    setMenu(menu);
    if (!menu) return;
    // Runs however the menu closes: by a choice, a key or a click elsewhere. The window's entry is
    // cleared only while it still names this button, as another may have taken it over.
    connect(menu, &QMenu::aboutToHide, this, [this] {
        _menuOpened = false;
        if (_gui->getToolButtonMenuOpened() == this) _gui->setToolButtonMenuOpened(nullptr);
    });
    watchMenu(menu);
}

void AutoRaiseToolButton::watchMenu(QMenu* menu) {
    menu->installEventFilter(this);
    for (QAction* action : menu->actions()) {
        // Goes down through all nested sub-menus, since the one under the pointer receives the
        // moves.
        if (action->menu()) watchMenu(action->menu());
    }
}

bool AutoRaiseToolButton::eventFilter(QObject* watched, QEvent* event) {
    // The open menu takes the keys: Left closes it, back to its button, as Right opened it; in one of its sub-menus
    // Left goes back up one level, as in any menu.
    if (event->type() == QEvent::KeyPress && watched == menu() && _menuOpened &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Left) {
        // Hiding the menu also clears the open flag, through the connection made in
        // setGroupMenu(). Returning true keeps the key from the menu itself.
        menu()->hide();
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The node graph's right-click menu shows the same group menus: only a menu this button opened slides.
    if (event->type() != QEvent::MouseMove || !_menuOpened || !menu() || !menu()->isVisible() || !parentWidget())
        return QToolButton::eventFilter(watched, event);
    // The open menu (or one of its sub-menus) gets every move of the pointer: over another group button of the
    // tool bar, that button's menu replaces this one.
    QWidget* bar = parentWidget();
    // The event's own position is relative to the menu that got it, so the global one is mapped to
    // the bar.
    const QPoint at = bar->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPos());
    AutoRaiseToolButton* over = nullptr;
    if (bar->rect().contains(at)) {
        // childAt() gives the innermost widget, so the search climbs until it meets a group button
        // or the bar.
        for (QWidget* child = bar->childAt(at); child && child != bar && !over; child = child->parentWidget()) {
            over = qobject_cast<AutoRaiseToolButton*>(child);
        }
    }
    if (!over || over == this || !over->menu() || !over->isVisible()) return QToolButton::eventFilter(watched, event);
    over->takeOverMenuFrom(this);
    return true;
}

void AutoRaiseToolButton::takeOverMenuFrom(AutoRaiseToolButton* from) {
    // Sub-menus first: each popup holds the pointer until it closes.
    for (int i = 0; i < 16 && from->menu()->isVisible(); ++i) {
        // Each round closes the popup on top: a menu with two nested sub-menus open takes three.
        // The limit ends the loop should a popup refuse to close.
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
    }
    from->menu()->hide();
    from->setMenuOpenedFlag(false);
    from->dropHover();
    // The menu runs its own event loop: this one opens once that loop has ended.
    QPointer<AutoRaiseToolButton> self(this);
    QTimer::singleShot(0, this, [self] {
        // The button may have been hidden between the request and this call; its menu then stays
        // closed.
        if (!self || !self->isVisible()) return;
        self->setFocus(Qt::OtherFocusReason);
        // The entry and the flag come before showMenu(), as closing the menu clears both: set
        // afterwards, they would describe a menu no longer open.
        self->_gui->setToolButtonMenuOpened(self);
        self->_menuOpened = true;
        self->showMenu();
    });
}

}  // namespace Ombrix
