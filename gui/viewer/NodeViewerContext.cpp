/*
 * Builds a node's parameter row and its vertical tool bar for one viewer pane, and keeps the
 * current role and tool in step with the node's knobs. createGui() makes the widgets and connects
 * the signals. A pick then travels from a button's action to onToolActionTriggeredInternal, which
 * updates the buttons, the other panes and the knobs in turn. Changes made elsewhere come back
 * through the knobs' valueChanged signals, where the reason code keeps user and GUI edits from
 * being handled a second time. The node is held weakly and the pane can be dropped, so methods
 * look both up again when they run.
 */
#include "gui/viewer/NodeViewerContext.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolBar>
#include <QUndoCommand>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "engine/app/plugins/Plugin.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/node/Node.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobGuiFactory.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/DockablePanel.h"
#include "gui/shortcuts/ShortcutRegistry.h"
#include "gui/viewer/ViewerGL.h"
#include "gui/viewer/ViewerTab.h"
#include "gui/viewer/ViewerTabPrivate.h"
#include "gui/viewer/ViewerToolButton.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/SafeRichText.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// Holds the rows of a node's parameters at their natural width: in a pane narrower than they are they scroll
/// sideways, rather than being squeezed until their labels and fields are cut or running past the pane's edge.
class ParameterRowsArea : public QScrollArea {
public:
    // The content becomes the scroll area's child through setWidget(), and must be set before a
    // size hint is asked for, since sizeHint() reads it through widget(). The height is fixed by
    // fit(), which is why the vertical policy is Fixed and the vertical bar is off.
    ParameterRowsArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // fit() sizes the content itself. A resizable widget would be stretched by the scroll area
        // instead.
        setWidgetResizable(false);
        setWidget(content);
        // The node's colour frame shows through.
        viewport()->setAutoFillBackground(false);
        // Has to come after setWidget(), which turns background filling on for the widget it is
        // given.
        content->setAutoFillBackground(false);
        // Layout requests are sent to the content, not to this area, so a filter is the way to
        // hear of them.
        content->installEventFilter(this);
    }

    // Asks for the rows' natural width but reports the current height, because fit() alone decides
    // the height.
    QSize sizeHint() const override { return {widget()->sizeHint().width(), height()}; }
    // A minimum width of zero lets the pane become narrower than the rows; the scroll bar then
    // takes over.
    QSize minimumSizeHint() const override { return {0, height()}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Rows that gain or lose parameters (another tool, a hidden parameter) change the natural size.
        if (watched == widget() && event->type() == QEvent::LayoutRequest) fit();
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        // The base class updates its viewport and scroll bars first. fit() may change the height
        // and so bring another resize event; that one finds the height already right and the
        // recursion ends.
        QScrollArea::resizeEvent(event);
        fit();
    }

private:
    // Gives the content its natural height and at least its natural width, then makes this area
    // just tall enough for it plus a scroll bar when one is needed. With rows of 500 by 28 and a
    // bar 12 high, an area 300 wide keeps the content at 500 and becomes 40 high; an area 600 wide
    // stretches the content to 600 and is 28 high.
    void fit() {
        QWidget* content = widget();
        const QSize natural = content->sizeHint();
        content->resize(std::max(natural.width(), width()), natural.height());
        const int bar = natural.width() > width() ? horizontalScrollBar()->sizeHint().height() : 0;
        // Setting the height only when it differs is what stops the cycle of resizeEvent() and
        // fit().
        if (height() != natural.height() + bar) setFixedHeight(natural.height() + bar);
        updateGeometry();
    }
};

}  // namespace

// State and working parts behind NodeViewerContext. The widget pointers stay null until
// createGui() builds them, and some stay null for good when the node has no viewer parameters or
// no tool-bar page, so they are tested before use outside the building code.
class NodeViewerContextPrivate {
public:
    NodeViewerContext* publicInterface;
    // Weak, so that this context does not keep the node item alive. Users lock it and cope with
    // null.
    std::weak_ptr<NodeGui> node;
    // Both this and viewerTab are null when there is no pane, and are cleared by
    // notifyGuiClosing().
    ViewerGL* viewer;
    ViewerTab* viewerTab;
    // Ordered by owner rather than by pointer value, so a key keeps its place in the map even
    // after its knob has expired.
    std::map<std::weak_ptr<KnobI>, KnobGuiPtr, std::owner_less<std::weak_ptr<KnobI>>> knobsMapping;
    // The names of the role's group knob and of the tool's button knob. The tool is empty when the
    // current role has no tool turned on.
    QString currentRole, currentTool;
    QToolBar* toolbar = nullptr;
    // Keyed by role name. A null entry exists only for the moment between its insertion and the
    // creation of the button in addToolBarTool(); other code relies on the buttons being there.
    std::map<QString, ViewerToolButton*> toolButtons;
    ColoredFrame* mainContainer = nullptr;
    QHBoxLayout* mainContainerLayout = nullptr;
    Label* nodeLabel = nullptr;
    QWidget* widgetsContainer = nullptr;
    QVBoxLayout* widgetsContainerLayout = nullptr;

    NodeViewerContextPrivate(NodeViewerContext* owner, const NodeGuiPtr& item, ViewerTab* tab)
        : publicInterface(owner), node(item), viewer(tab ? tab->getViewer() : nullptr), viewerTab(tab) {}

    NodePtr engineNode() const {
        const NodeGuiPtr item = node.lock();
        return item ? item->getNode() : nullptr;
    }

    /// Whether the node's overlay is live in the pane, as the overlay dispatch has it: its settings panel is open and
    /// the pane shows no other node's tools of its kind in place of its own.
    bool hasLiveOverlay() const {
        // The item stays locked for the whole test. The pane is checked first, so after
        // notifyGuiClosing() the answer is false and no pane is called.
        const NodeGuiPtr item = node.lock();
        const NodePtr n = item ? item->getNode() : nullptr;
        return viewerTab && n && item->isSettingsPanelVisible() && !viewerTab->priv().hasInactiveNodeViewerContext(n);
    }

    QString shortcutGroup() const {
        const NodePtr n = engineNode();
        Plugin* plugin = n ? n->getPlugin() : nullptr;
        return plugin ? plugin->getPluginShortcutGroup() : QString();
    }

    // Adds an empty line below the existing ones and returns its layout. The row widget itself is
    // reached through the layout's parentWidget(), as createKnobs() does.
    QHBoxLayout* newRow() {
        auto* row = new QWidget(widgetsContainer);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(scaledX(3), scaledY(2), 0, 0);
        layout->setSpacing(0);
        widgetsContainerLayout->addWidget(row);
        return layout;
    }

    // Lays the knobs out from left to right, starting a new row after a knob that asks for one.
    // Needs widgetsContainer and its layout. `onRow` collects the knobs already placed on the
    // current row.
    void createKnobs(const KnobsVec& knobs) {
        knobsMapping.clear();
        QHBoxLayout* row = newRow();
        std::vector<KnobIPtr> onRow;
        for (size_t i = 0; i < knobs.size(); ++i) {
            const KnobIPtr& knob = knobs[i];
            const KnobGuiPtr gui = KnobGuiFactory::createGuiForKnob(knob, publicInterface);
            // A knob without a GUI is passed over entirely: it gets no map entry, and its new-line
            // flag and spacing have no effect.
            if (!gui) continue;
            gui->initialize();
            // Entered in the map before the loop below, which finds the GUIs of the row's earlier
            // knobs through it.
            knobsMapping[knob] = gui;
            const bool newLine = knob->getInViewerContextNewLineActivated();
            const QString labelText = QString::fromStdString(knob->getInViewerContextLabel());
            KnobClickableLabel* label = nullptr;
            if (!labelText.isEmpty()) {
                // The plug-in's text, shown as rich text only once it is made safe, as in the settings panel.
                label = new KnobClickableLabel(QString(), gui, widgetsContainer);
                label->setText_overload(labelText + QLatin1Char(':'));
                QObject::connect(label, SIGNAL(clicked(bool)), gui.get(), SIGNAL(labelClicked(bool)));
            }
            // `onRow` holds just the earlier knobs at this point, since the knob itself is added
            // further down. With A, B and C on one row, C is created with A and B, and the loop
            // below then tells A and B about C.
            gui->createGUI(row->parentWidget(), nullptr, label, nullptr, row, newLine, 0, onRow);
            // Each parameter of a row knows all the others, not only those before it: whichever is hidden first,
            // the row stays while one of them is shown.
            for (const KnobIPtr& before : onRow) {
                if (const KnobGuiPtr beforeGui = knobsMapping[before]) beforeGui->addKnobOnSameLine(knob);
            }
            if (newLine) {
                onRow.clear();
                row->addStretch();
                row = newRow();
            } else {
                onRow.push_back(knob);
                // Spacing and separators go between two knobs, so the last one gets neither.
                if (i + 1 < knobs.size()) {
                    if (knob->getInViewerContextAddSeparator()) {
                        row->addSpacing(scaledX(5));
                        auto* line = new QFrame(row->parentWidget());
                        line->setFrameShape(QFrame::VLine);
                        line->setFrameShadow(QFrame::Raised);
                        QPalette palette = line->palette();
                        palette.setColor(QPalette::WindowText, Qt::black);
                        line->setPalette(palette);
                        row->addWidget(line);
                        row->addSpacing(scaledX(5));
                    } else {
                        row->addSpacing(scaledX(knob->getInViewerContextItemSpacing()));
                    }
                }
            }
            gui->setEnabledSlot();
            gui->setSecret();
        }
        row->addStretch();
    }

    /// The action of a tool, on its role's button (made at the role's first tool). The tool tip names the tool's
    /// key when `shortcutRole` is not empty and a key is bound to the tool in the plug-in's shortcut group.
    QAction* addToolBarTool(const std::string& toolID, const std::string& roleID, const std::string& shortcutRole,
                            const std::string& label, const std::string& toolTip, const std::string& iconPath,
                            ViewerToolButton** roleButton) {
        // Taking a reference into the map inserts a null entry for a new role, and the assignment
        // below fills that same entry. Later tools of the role find the button and only add their
        // action to it.
        const QString role = QString::fromStdString(roleID);
        ViewerToolButton*& button = toolButtons[role];
        if (!button) {
            button = new ViewerToolButton(toolbar);
            toolbar->addWidget(button);
            const QSize size(scaledX(30), scaledY(30));
            button->setFixedSize(size);
            button->setIconSize(size);
            button->setPopupMode(QToolButton::InstantPopup);
            // A pick reaches onToolActionTriggered twice, through this signal and through the
            // action's own one connected below. The first call makes the tool current, and the
            // second finds it current and returns.
            QObject::connect(button, &QToolButton::triggered, publicInterface,
                             qOverload<QAction*>(&NodeViewerContext::onToolActionTriggered));
        }
        *roleButton = button;
        const QString group = shortcutGroup();
        QIcon icon;
        // A missing or unreadable file leaves the icon empty, and the tool is still added.
        if (!iconPath.empty() && QFile::exists(QString::fromStdString(iconPath))) {
            const QPixmap pixmap(QString::fromStdString(iconPath));
            if (!pixmap.isNull()) icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
        }
        // The plug-in's label shows as written: an ampersand in it marks no key.
        auto* action = new QAction(icon, withLiteralAmpersands(QString::fromStdString(label)), button);
        // The pair of role and tool names is how the slots recognise an action. They check for
        // exactly two entries, in this order.
        action->setData(QStringList{role, QString::fromStdString(toolID)});
        // Without help text the action gets no tool tip set here, and so no line about its key
        // either.
        if (!toolTip.empty()) {
            // The plug-in's help, shown as the text it is, whatever markup it holds.
            QString tip = Qt::convertFromPlainText(QString::fromStdString(toolTip).trimmed(), Qt::WhiteSpaceNormal);
            if (!shortcutRole.empty()) {
                const ShortcutRegistry* registry = ShortcutRegistry::current();
                const std::list<QKeySequence> keys =
                    registry ? registry->getKeySequenceForAction(group, QString::fromStdString(toolID))
                             : std::list<QKeySequence>();
                // When several keys are bound, the tip names the first one. The key's text is
                // escaped because the tip is markup: "Ctrl+<" has to go in as "Ctrl+&lt;".
                if (!keys.empty()) {
                    tip += QStringLiteral("<p><b>") +
                           QCoreApplication::translate("NodeViewerContext", "Keyboard shortcut: %1")
                               .arg(keys.front().toString(QKeySequence::NativeText).toHtmlEscaped()) +
                           QStringLiteral("</b></p>");
                }
            }
            action->setToolTip(tip);
        }
        QObject::connect(action, &QAction::triggered, publicInterface,
                         qOverload<>(&NodeViewerContext::onToolActionTriggered));
        button->addAction(action);
        return action;
    }

    // Reads the roles and tools from the first page knob marked as a tool bar: its groups are the
    // roles and their buttons are the tools. Without such a page, or with an empty one, `toolbar`
    // stays null. The starting role and tool come from the knobs' present values, and no knob is
    // changed here.
    void createToolBar() {
        const NodePtr n = engineNode();
        if (!n) return;
        KnobPagePtr page;
        for (const KnobIPtr& knob : n->getKnobs()) {
            auto p = std::dynamic_pointer_cast<KnobPage>(knob);
            if (p && p->getIsToolBar()) {
                page = p;
                break;
            }
        }
        if (!page) return;
        const KnobsVec roles = page->getChildren();
        if (roles.empty()) return;
        toolbar = new QToolBar(viewer);
        toolbar->setOrientation(Qt::Vertical);
        for (const KnobIPtr& roleKnob : roles) {
            auto group = std::dynamic_pointer_cast<KnobGroup>(roleKnob);
            if (!group) continue;
            const QString roleID = QString::fromStdString(group->getName());
            // Stays null when the group holds no button knob. Such a role has no button on the
            // bar, hence the tests below.
            ViewerToolButton* button = nullptr;
            QAction* defaultAction = nullptr;
            QString selectedTool;
            for (const KnobIPtr& toolKnob : group->getChildren()) {
                auto tool = std::dynamic_pointer_cast<KnobButton>(toolKnob);
                if (!tool) continue;
                QAction* action = addToolBarTool(tool->getName(), group->getName(), group->getName(), tool->getLabel(),
                                                 tool->getHintToolTip(), tool->getIconLabel(false), &button);
                // If several tools of a role are on, the last one becomes the default.
                if (tool->getValue(0, ViewSpec::current(), true)) {
                    defaultAction = action;
                    selectedTool = QString::fromStdString(tool->getName());
                }
                if (const KnobSignalSlotHandlerPtr handler = tool->getSignalSlotHandler()) {
                    QObject::connect(handler.get(), &KnobSignalSlotHandler::valueChanged, publicInterface,
                                     &NodeViewerContext::onToolActionValueChanged);
                }
            }
            if (const KnobSignalSlotHandlerPtr handler = group->getSignalSlotHandler()) {
                QObject::connect(handler.get(), &KnobSignalSlotHandler::valueChanged, publicInterface,
                                 &NodeViewerContext::onToolGroupValueChanged);
            }
            // The button shows the tool that is on, or the role's first tool when none is. That
            // fallback concerns the button's face alone: `selectedTool` stays empty.
            if (button) {
                if (defaultAction) button->setDefaultAction(defaultAction);
                else if (!button->actions().isEmpty()) button->setDefaultAction(button->actions().front());
            }
            if (group->getValue(0, ViewSpec::current(), true)) {
                // The active role's own selected tool, none when no tool of it is on.
                currentTool = selectedTool;
                currentRole = roleID;
                if (button) {
                    button->setDown(true);
                    button->setIsSelected(true);
                }
            }
        }
    }

    /// Marks the button of `role` as the selected one, putting the others up.
    void selectRoleButton(const QString& role) {
        // Puts the other buttons up before the chosen one goes down. A role without a button
        // leaves them all up.
        for (auto& [id, button] : toolButtons) {
            if (id == role) continue;
            button->setIsSelected(false);
            if (button->isDown()) button->setDown(false);
        }
        // count() comes first because operator[] would insert a null button for an unknown role,
        // and the loop above would dereference it on the next call.
        if (ViewerToolButton* button = toolButtons.count(role) ? toolButtons[role] : nullptr) {
            button->setIsSelected(true);
            button->setDown(true);
        }
    }

    // Writes with the user-edited reason, which turnedOnElsewhere() filters out, so a pick made
    // here is not taken for an outside change when the knob's signal arrives.
    void setBool(const KnobIPtr& knob, bool value) {
        if (auto b = std::dynamic_pointer_cast<Knob<bool>>(knob))
            b->onValueChanged(value, ViewSpec::all(), 0, eValueChangedReasonUserEdited, nullptr);
    }

    void tellEffect(const EffectInstancePtr& effect, const KnobIPtr& knob) {
        if (effect)
            effect->onKnobValueChanged_public(knob.get(), eValueChangedReasonUserEdited, effect->getCurrentTime(),
                                              ViewSpec(0), true);
    }

    /// Sets `value` through the knob, or tells the effect when the knob already holds it.
    void setOrTell(const EffectInstancePtr& effect, const KnobIPtr& knob, bool value) {
        auto b = std::dynamic_pointer_cast<Knob<bool>>(knob);
        if (!b) return;
        // The effect hears of a pick even if the knob's value does not change. This happens on
        // returning to a role whose remembered tool was left on: the tool knob is already true, so
        // the effect is called directly.
        if (b->getValue(0, ViewSpec::current(), true) == value) {
            tellEffect(effect, knob);
        } else {
            setBool(knob, value);
        }
    }

    // Makes the action's tool current in this pane and, with `notifyOthers`, passes the pick to
    // the other panes and the knobs. Null actions, actions without the role and tool pair, and the
    // tool already current are ignored.
    void onToolActionTriggeredInternal(QAction* action, bool notifyOthers) {
        if (!action) return;
        const QStringList data = action->data().toStringList();
        if (data.size() != 2) return;
        const QString& role = data[0];
        const QString& tool = data[1];
        if (role == currentRole && tool == currentTool) return;
        auto found = toolButtons.find(role);
        if (found == toolButtons.end()) return;
        selectRoleButton(role);
        found->second->setDown(true);
        found->second->setDefaultAction(action);
        // Saved before being overwritten, since the knobs to turn off are looked up by these names
        // further down.
        const QString previousRole = currentRole, previousTool = currentTool;
        currentRole = role;
        currentTool = tool;
        // A pane that is merely following another one stops here, so the knobs are written once,
        // by the pane where the pick was made.
        if (!notifyOthers) return;

        const NodeGuiPtr item = node.lock();
        if (Gui* gui = publicInterface->getGui()) {
            for (ViewerTab* pane : gui->getViewersList()) {
                if (pane != viewerTab && item) pane->updateSelectedToolForNode(tool, item);
            }
        }
        const NodePtr n = engineNode();
        if (!n) return;
        const KnobIPtr p = n->getKnobByName(previousRole.toStdString());
        const KnobIPtr r = n->getKnobByName(role.toStdString());
        const KnobIPtr q = n->getKnobByName(previousTool.toStdString());
        const KnobIPtr t = n->getKnobByName(tool.toStdString());
        // The new role and tool must both resolve to knobs of the right kind before anything is
        // written. The previous ones may be missing, as they are before a first pick, and are then
        // skipped.
        if (!r || !t || !std::dynamic_pointer_cast<KnobButton>(t) || !std::dynamic_pointer_cast<KnobGroup>(r)) return;
        const EffectInstancePtr effect = n->getEffectInstance();
        // The old role is turned off before the new one goes on. From tool a1 of role A to tool b1
        // of role B, this writes A off, B on and b1 on.
        if (std::dynamic_pointer_cast<KnobGroup>(p)) setOrTell(effect, p, false);
        setOrTell(effect, r, true);
        // The old tool is turned off only when the role stays the same. On a change of role it
        // keeps its value, and that is how a role remembers its tool. From a1 to a2 within A, a1
        // goes off and a2 goes on.
        if (std::dynamic_pointer_cast<KnobButton>(q) && p == r) setOrTell(effect, q, false);
        setOrTell(effect, t, true);
    }
};

NodeViewerContext::NodeViewerContext(const NodeGuiPtr& node, ViewerTab* viewer)
    : _imp(std::make_unique<NodeViewerContextPrivate>(this, node, viewer)) {}

NodeViewerContext::~NodeViewerContext() = default;

// The connections come first, then the parameter row if the effect has viewer knobs, then the tool
// bar, which does not depend on the row.
void NodeViewerContext::createGui() {
    const NodeGuiPtr item = _imp->node.lock();
    if (_imp->viewer) {
        connect(_imp->viewer, &ViewerGL::selectionRectangleChanged, this,
                &NodeViewerContext::updateSelectionFromViewerSelectionRectangle, Qt::UniqueConnection);
        connect(_imp->viewer, &ViewerGL::selectionCleared, this, &NodeViewerContext::onViewerSelectionCleared,
                Qt::UniqueConnection);
    }
    if (item) {
        connect(item.get(), &NodeGui::settingsPanelClosed, this, &NodeViewerContext::onNodeSettingsPanelClosed,
                Qt::UniqueConnection);
    }
    const NodePtr n = _imp->engineNode();
    const EffectInstancePtr effect = n ? n->getEffectInstance() : nullptr;
    const KnobsVec knobs = effect ? effect->getViewerUIKnobs() : KnobsVec();
    // Knobs can only have come from a live effect of a live node, so `n` is used below without a
    // test.
    if (!knobs.empty()) {
        _imp->mainContainer = new ColoredFrame(_imp->viewer);
        _imp->mainContainerLayout = new QHBoxLayout(_imp->mainContainer);
        _imp->mainContainerLayout->setContentsMargins(0, 0, 0, 0);
        _imp->mainContainerLayout->setSpacing(0);
        // Created without a parent: ParameterRowsArea takes ownership of it when it is wrapped
        // below.
        auto* rows = new QWidget;
        auto* rowsLayout = new QHBoxLayout(rows);
        rowsLayout->setContentsMargins(0, 0, 0, 0);
        rowsLayout->setSpacing(0);
        // The node's label is the project's text: it shows as rich text only once made safe, as in the graph.
        _imp->nodeLabel = new Label(safeRichText(QString::fromStdString(n->getLabel())), rows);
        Label* nodeLabel = _imp->nodeLabel;
        // The label is the connection's context object, so the connection ends with the label and
        // the captured pointer is not used after that.
        connect(n.get(), &Node::labelChanged, nodeLabel,
                [nodeLabel](const QString& label) { nodeLabel->setText(safeRichText(label)); });
        _imp->widgetsContainer = new QWidget(rows);
        _imp->widgetsContainerLayout = new QVBoxLayout(_imp->widgetsContainer);
        _imp->widgetsContainerLayout->setContentsMargins(0, 0, 0, 0);
        _imp->widgetsContainerLayout->setSpacing(0);
        rowsLayout->addWidget(_imp->widgetsContainer);
        rowsLayout->addWidget(_imp->nodeLabel);
        rowsLayout->addStretch();
        _imp->mainContainerLayout->addWidget(new ParameterRowsArea(rows, _imp->mainContainer));
        if (item) {
            // The signal reports later changes only, so the present colour is applied by hand. The
            // label and the frame must exist by then.
            onNodeColorChanged(item->getCurrentColor());
            connect(item.get(), &NodeGui::colorChanged, this, &NodeViewerContext::onNodeColorChanged);
        }
        containerWidget = _imp->mainContainer;
        _imp->createKnobs(knobs);
    }
    _imp->createToolBar();
}

QToolBar* NodeViewerContext::getToolBar() const { return _imp->toolbar; }
const QString& NodeViewerContext::getCurrentRole() const { return _imp->currentRole; }
const QString& NodeViewerContext::getCurrentTool() const { return _imp->currentTool; }

// Looks for the tool in the roles in order of their names and picks the first match. The pick goes
// through the same path as a click, so choosing the current tool again has no effect.
void NodeViewerContext::setCurrentTool(const QString& toolID, bool notifyOtherViewers) {
    for (const auto& [role, button] : _imp->toolButtons) {
        for (QAction* action : button->actions()) {
            const QStringList data = action->data().toStringList();
            if (data.size() == 2 && data[1] == toolID) {
                _imp->onToolActionTriggeredInternal(action, notifyOtherViewers);
                return;
            }
        }
    }
}

void NodeViewerContext::onToolButtonShortcutPressed(const QString& roleID) {
    const auto found = _imp->toolButtons.find(roleID);
    if (found != _imp->toolButtons.end()) found->second->handleSelection();
}

// With both pointers cleared, getGui() returns null, the selection slots stop at hasLiveOverlay(),
// and the settings-panel slot returns at once.
void NodeViewerContext::notifyGuiClosing() {
    _imp->viewerTab = nullptr;
    _imp->viewer = nullptr;
}

Gui* NodeViewerContext::getGui() const { return _imp->viewerTab ? _imp->viewerTab->getGui() : nullptr; }

const QUndoCommand* NodeViewerContext::getLastUndoCommand() const {
    const NodeGuiPtr item = _imp->node.lock();
    DockablePanel* panel = item ? item->getSettingsPanel() : nullptr;
    return panel ? panel->getLastUndoCommand() : nullptr;
}

// Takes ownership of the command. The settings panel receives it if there is one; otherwise it is
// run and deleted here.
void NodeViewerContext::pushUndoCommand(QUndoCommand* command) {
    if (!command) return;
    const NodeGuiPtr item = _imp->node.lock();
    if (DockablePanel* panel = item ? item->getSettingsPanel() : nullptr) {
        panel->pushUndoCommand(command);
        return;
    }
    // Nowhere to record it: the edit still happens.
    command->redo();
    delete command;
}

KnobGuiPtr NodeViewerContext::getKnobGui(const KnobIPtr& knob) const {
    const auto found = _imp->knobsMapping.find(knob);
    return found == _imp->knobsMapping.end() ? nullptr : found->second;
}

// Colours the node's label text and the frame around the row. Either may be absent, since a node
// without viewer knobs has no row.
void NodeViewerContext::onNodeColorChanged(const QColor& color) {
    if (_imp->nodeLabel) {
        // Style sheets name a class of a namespace with "--" for "::": a bare "Label" would select no widget.
        _imp->nodeLabel->setStyleSheet(QStringLiteral("Ombrix--Label { color: rgb(%1, %2, %3); }")
                                           .arg(color.red())
                                           .arg(color.green())
                                           .arg(color.blue()));
    }
    if (_imp->mainContainer) _imp->mainContainer->setFrameColor(color);
}

void NodeViewerContext::updateSelectionFromViewerSelectionRectangle(bool onRelease) {
    // The viewer's selection is that of the overlays it shows; a node whose overlay is not live keeps its own.
    if (!_imp->hasLiveOverlay()) return;
    const NodePtr n = _imp->engineNode();
    if (!n || !n->isActivated() || !_imp->viewer) return;
    RectD rect;
    double left, right, bottom, top;
    // The viewer gives left, right, bottom, top, while the rectangle is stored as two corners. For
    // 10, 50, 20, 80 the result is x1 10, y1 20, x2 50, y2 80.
    _imp->viewer->getSelectionRectangle(left, right, bottom, top);
    rect.x1 = left;
    rect.y1 = bottom;
    rect.x2 = right;
    rect.y2 = top;
    if (const EffectInstancePtr effect = n->getEffectInstance())
        effect->onInteractViewportSelectionUpdated(rect, onRelease);
}

void NodeViewerContext::onViewerSelectionCleared() {
    if (!_imp->hasLiveOverlay()) return;
    const NodePtr n = _imp->engineNode();
    if (!n || !n->isActivated()) return;
    if (const EffectInstancePtr effect = n->getEffectInstance()) effect->onInteractViewportSelectionCleared();
}

void NodeViewerContext::onToolActionTriggered() {
    // sender() is the action whose triggered signal is being delivered. In a plain call it is
    // null, and the pick is then ignored.
    _imp->onToolActionTriggeredInternal(qobject_cast<QAction*>(sender()), true);
}

void NodeViewerContext::onToolActionTriggered(QAction* action) { _imp->onToolActionTriggeredInternal(action, true); }

namespace {

/// The knob behind a value-changed signal that turned a role or a tool on, unless the change came from the user or
/// the GUI. One turned off makes nothing current: a script or a plug-in that turns the new role on before it turns
/// the old one off must not leave the tool bar on the old one.
KnobIPtr turnedOnElsewhere(QObject* sender, int reason) {
    // Edits with these reasons are left out because picks in a tool bar are written as user edits,
    // and the buttons were already updated when the pick was made.
    if (reason == eValueChangedReasonUserEdited || reason == eValueChangedReasonOmbrixGuiEdited) return nullptr;
    auto* handler = qobject_cast<KnobSignalSlotHandler*>(sender);
    const KnobIPtr knob = handler ? handler->getKnob() : nullptr;
    const auto on = std::dynamic_pointer_cast<Knob<bool>>(knob);
    return on && on->getValue(0, ViewSpec::current(), true) ? knob : nullptr;
}

}  // namespace

// Follows a role turned on by a script or a plug-in. It changes this pane's buttons and names but
// writes no knob; other contexts of the node have their own connections to the same knobs.
void NodeViewerContext::onToolGroupValueChanged(ViewSpec /*view*/, int /*dimension*/, int reason) {
    const KnobIPtr knob = turnedOnElsewhere(sender(), reason);
    if (!knob) return;
    const QString role = QString::fromStdString(knob->getName());
    const auto found = _imp->toolButtons.find(role);
    if (found == _imp->toolButtons.end()) return;
    _imp->selectRoleButton(role);
    _imp->currentRole = role;
    // The role comes with the tool it remembers, whose button may already be on and so say nothing: the tool of the
    // role left behind would stay current, and the next pick would turn that one off instead of this role's.
    const NodePtr n = _imp->engineNode();
    // Stays empty when no tool of the role is on, which clears the current tool. If several are
    // on, the last one wins.
    QString tool;
    for (QAction* action : found->second->actions()) {
        const QStringList data = action->data().toStringList();
        if (data.size() != 2) continue;
        const auto on = n ? std::dynamic_pointer_cast<Knob<bool>>(n->getKnobByName(data[1].toStdString())) : nullptr;
        if (!on || !on->getValue(0, ViewSpec::current(), true)) continue;
        tool = data[1];
        found->second->setDefaultAction(action);
    }
    _imp->currentTool = tool;
}

// Follows a tool turned on elsewhere, but only within the current role. If b1 of role B goes on
// while A is current, nothing matches here; when B goes on afterwards, onToolGroupValueChanged
// finds b1 on. In the opposite order B is already current and b1 is matched here.
void NodeViewerContext::onToolActionValueChanged(ViewSpec /*view*/, int /*dimension*/, int reason) {
    const KnobIPtr knob = turnedOnElsewhere(sender(), reason);
    if (!knob) return;
    const auto found = _imp->toolButtons.find(_imp->currentRole);
    if (found == _imp->toolButtons.end()) return;
    const QString tool = QString::fromStdString(knob->getName());
    for (QAction* action : found->second->actions()) {
        if (action->data().toStringList() == QStringList{_imp->currentRole, tool}) {
            found->second->setDefaultAction(action);
            _imp->currentTool = tool;
            return;
        }
    }
}

// Closing the node's settings panel takes its tools out of the pane, and opening it puts them in.
// Once the pane has been dropped by notifyGuiClosing(), the signal is ignored.
void NodeViewerContext::onNodeSettingsPanelClosed(bool closed) {
    if (!_imp->viewerTab) return;
    const NodeGuiPtr item = _imp->node.lock();
    if (closed) {
        _imp->viewerTab->removeNodeViewerInterface(item, false, true);
    } else {
        _imp->viewerTab->setPluginViewerInterface(item);
    }
}

}  // namespace Ombrix
