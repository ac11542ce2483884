#include "gui/panel/DockablePanel.h"
#include "gui/docs/OpenDocumentation.h"
#include "gui/window/Gui.h"

#include <algorithm>
#include <set>

#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTextDocument>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

#include "engine/app/AppManager.h"
#include "engine/app/Dialogs.h"
#include "engine/app/Settings.h"
#include "engine/base/text/Markdown.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/node/Node.h"
#include "engine/nodes/io/ReadNode.h"
#include "engine/nodes/io/WriteNode.h"
#include "engine/nodes/utility/GroupEnds.h"
#include "gui/app/services/GuiManagerServices.h"
#include "gui/panel/DockablePanelPrivate.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/nodegraph/RenameNodeUndoRedoCommand.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/panel/PanelIcons.h"
#include "gui/roto/MultiInstancePanel.h"
#include "gui/panes/FloatingWidget.h"
#include "gui/widgets/GuiScale.h"
#include "gui/widgets/SafeRichText.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/LineEdit.h"

namespace Ombrix {

namespace {

QString richToolTip(const QString& text) { return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal); }

/// The node's name in the header: never narrower than its whole text, so that a crowded header gives it the room it
/// needs rather than showing the name scrolled to its end.
class NameLineEdit : public LineEdit {
public:
    explicit NameLineEdit(QWidget* parent) : LineEdit(parent) {
        connect(this, &QLineEdit::textChanged, this, [this] { updateGeometry(); });
    }

    QSize minimumSizeHint() const override {
        QSize hint = LineEdit::minimumSizeHint();
        hint.setWidth(std::max(hint.width(), widthForText()));
        return hint;
    }
    QSize sizeHint() const override {
        QSize hint = LineEdit::sizeHint();
        hint.setWidth(std::max(hint.width(), widthForText()));
        return hint;
    }

private:
    int widthForText() const {
        QStyleOptionFrame option;
        initStyleOption(&option);
        option.rect = QRect(0, 0, 1000, height());
        // Frame, border and padding, as the style lays the text out.
        const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        const int chrome = option.rect.width() - contents.width();
        const QMargins margins = textMargins();
        // The field keeps a margin of 2 pixels each side of the text, and the cursor takes one more after it. A very
        // long label does not widen the bin past some 32 characters: it scrolls in its field instead.
        const int textWidth = std::min(fontMetrics().horizontalAdvance(text()), 32 * fontMetrics().averageCharWidth());
        return textWidth + chrome + margins.left() + margins.right() + 2 * 2 + 1;
    }
};

bool embedsItsPlugin(const EffectInstance& effect) {
    const std::string id = effect.getPluginID();
    return id == "velkafx.built-in.Read" || id == "velkafx.built-in.Write";
}

/// The node whose plug-in the panel of `effect` describes: the node that a reader or a writer embeds to read or write
/// its file, when it embeds one, else the effect's own node.
NodePtr describedNodeOf(EffectInstance& effect) {
    NodePtr embedded;
    if (embedsItsPlugin(effect)) {
        if (effect.isReader()) {
            if (auto* read = dynamic_cast<ReadNode*>(&effect)) embedded = read->getEmbeddedReader();
        } else if (effect.isWriter()) {
            if (auto* write = dynamic_cast<WriteNode*>(&effect)) embedded = write->getEmbeddedWriter();
        }
    }
    return embedded ? embedded : effect.getNode();
}

}  // namespace

void DockablePanelPrivate::takePluginOf(const NodePtr& described) {
    if (!described || !described->getPlugin()) return;
    helpToolTip = QString::fromStdString(described->getPluginDescription());
    pluginLabel = QString::fromStdString(described->getPluginLabel());
    pluginID = QString::fromStdString(described->getPluginID());
    majorVersion = described->getMajorVersion();
    minorVersion = described->getMinorVersion();
    hasPlugin = true;
}

QString DockablePanelPrivate::versionText() const {
    if (!hasPlugin) return QString();
    return QCoreApplication::translate("DockablePanel", "%1 version %2.%3")
        .arg(pluginLabel, QString::number(majorVersion), QString::number(minorVersion));
}

void DockablePanelPrivate::showPluginIcon(const NodePtr& described) {
    if (!iconLabel) return;
    // The plug-in's label is its own text, shown as rich text.
    iconLabel->setToolTip(safeRichText(versionText()));
    const std::string iconPath = described ? described->getPluginIconFilePath() : std::string();
    QPixmap icon = iconPath.empty() ? QPixmap() : QPixmap(QString::fromStdString(iconPath));
    if (icon.isNull()) {
        iconLabel->clear();
        iconLabel->hide();
        return;
    }
    const int side = scaledX(18);
    if (std::max(icon.width(), icon.height()) != side)
        icon = icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    iconLabel->setPixmap(icon);
    iconLabel->show();
}

DockablePanelPrivate::DockablePanelPrivate(DockablePanel* owner, Gui* gui, KnobHolder* holder,
                                           QVBoxLayout* container, DockablePanel::HeaderModeEnum headerMode,
                                           bool useScrollAreasForTabs, const QString& help)
    : owner(owner),
      gui(gui),
      container(container),
      holder(holder),
      useScrollAreasForTabs(useScrollAreasForTabs),
      mode(headerMode),
      helpToolTip(help) {}

Button* DockablePanelPrivate::makeHeaderButton(const QIcon& icon, const QString& toolTip) {
    auto* button = new Button(icon, QString(), headerWidget);
    button->setFixedSize(scaledX(22), scaledY(22));
    button->setIconSize(QSize(scaledX(18), scaledY(18)));
    button->setFocusPolicy(Qt::NoFocus);
    if (!toolTip.isEmpty()) button->setToolTip(richToolTip(toolTip));
    return button;
}

EffectInstance* DockablePanelPrivate::effect() const { return dynamic_cast<EffectInstance*>(holder.data()); }

EffectInstance* DockablePanelPrivate::describedEffect() const {
    if (EffectInstance* own = effect()) return own;
    auto* instances = dynamic_cast<MultiInstancePanel*>(holder.data());
    const NodePtr main = instances ? instances->getMainInstance() : nullptr;
    return main ? main->getEffectInstance().get() : nullptr;
}

NodePtr DockablePanelPrivate::node() const {
    if (NodePtr n = owner->getPanelNode()) return n;
    EffectInstance* e = effect();
    return e ? e->getNode() : nullptr;
}

DockablePanel::DockablePanel(Gui* gui, KnobHolder* holder, QVBoxLayout* container, HeaderModeEnum headerMode,
                             bool useScrollAreasForTabs, const std::shared_ptr<QUndoStack>& undoStack,
                             const QString& initialName, const QString& helpToolTip, QWidget* parent)
    : QFrame(parent),
      KnobGuiContainerHelper(holder, undoStack),
      _imp(std::make_unique<DockablePanelPrivate>(this, gui, holder, container, headerMode, useScrollAreasForTabs,
                                                  helpToolTip)) {
    containerWidget = this;
    _imp->undoStackSeen = getUndoStack().get();
    holder->setPanelPointer(this);
    // The window's undo and redo reach the panel's edits.
    if (gui) gui->registerNewUndoStack(getUndoStack().get());

    _imp->mainLayout = new QVBoxLayout(this);
    _imp->mainLayout->setSpacing(0);
    _imp->mainLayout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::NoFocus);

    // The effect that the header describes: the holder, or the main instance of a multi-instance node's panel.
    EffectInstance* const holderEffect = _imp->effect();
    EffectInstance* effect = holderEffect;
    NodePtr describedNode;
    if (effect) {
        if (dynamic_cast<GroupOutput*>(effect)) _imp->mode = eHeaderModeNameLabel;
        describedNode = describedNodeOf(*effect);
        _imp->takePluginOf(describedNode);
    }
    if (dynamic_cast<MultiInstancePanel*>(holder)) {
        // A main instance without effect cannot be: the header is then built as for a holder without effect. The
        // header describes the main instance's plug-in, whose help its help button shows.
        effect = _imp->describedEffect();
        if (effect) {
            describedNode = describedNodeOf(*effect);
            _imp->takePluginOf(describedNode);
        }
    }
    QColor nodeColor;
    if (_imp->mode != eHeaderModeHidden) {
        _imp->headerWidget = new QFrame(this);
        _imp->headerWidget->setFrameShape(QFrame::Box);
        _imp->headerWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        _imp->headerLayout = new QHBoxLayout(_imp->headerWidget);
        _imp->headerLayout->setContentsMargins(0, 0, 0, 0);
        _imp->headerLayout->setSpacing(2);

        if (effect) {
            _imp->iconLabel = new Label(_imp->headerWidget);
            _imp->iconLabel->setContentsMargins(2, 2, 2, 2);
            _imp->headerLayout->addWidget(_imp->iconLabel);
            _imp->showPluginIcon(describedNode);

            _imp->centerNodeButton = _imp->makeHeaderButton(
                panelIcon(PanelIcon::Center),
                QCoreApplication::translate("DockablePanel", "Centers the node graph on this item."));
            connect(_imp->centerNodeButton, &QPushButton::clicked, this, &DockablePanel::onCenterButtonClicked);
            _imp->headerLayout->addWidget(_imp->centerNodeButton);

            auto* group = dynamic_cast<NodeGroup*>(effect);
            if (group && effect->getPluginID() == "velkafx.built-in.Group") {
                _imp->enterInsideButton = _imp->makeHeaderButton(
                    panelIcon(PanelIcon::EnterGroup),
                    QCoreApplication::translate(
                        "DockablePanel",
                        "Pressing this button will show the underlying node graph used for the implementation of "
                        "this node."));
                connect(_imp->enterInsideButton, &QPushButton::clicked, this, &DockablePanel::onEnterInGroupClicked);
            }

            _imp->helpButton = _imp->makeHeaderButton(panelIcon(PanelIcon::Help), QString());
            _imp->helpButton->setToolTip(helpString());
            connect(_imp->helpButton, &QPushButton::clicked, this, &DockablePanel::showHelp);

            _imp->hideUnmodifiedButton = _imp->makeHeaderButton(
                panelIcon(PanelIcon::HideUnmodified),
                QCoreApplication::translate("DockablePanel", "Show/Hide all parameters without modifications."));
            _imp->hideUnmodifiedButton->setCheckable(true);
            _imp->hideUnmodifiedButton->setChecked(false);
            connect(_imp->hideUnmodifiedButton, &QPushButton::clicked, this,
                    &DockablePanel::onHideUnmodifiedButtonClicked);
        }

        _imp->minimize = _imp->makeHeaderButton(panelIcon(PanelIcon::Minimize), QString());
        _imp->minimize->setCheckable(true);
        connect(_imp->minimize, &QPushButton::toggled, this, &DockablePanel::minimizeOrMaximize);
        _imp->floatButton = _imp->makeHeaderButton(panelIcon(PanelIcon::Float), QString());
        connect(_imp->floatButton, &QPushButton::clicked, this, [this] { floatPanel(); });
        _imp->cross = _imp->makeHeaderButton(panelIcon(PanelIcon::Close), QString());
        connect(_imp->cross, &QPushButton::clicked, this, &DockablePanel::closePanel);

        const NodePtr ownNode = holderEffect ? holderEffect->getNode() : nullptr;
        if (ownNode) {
            if (_imp->mode == eHeaderModeFull) {
                double r = 0, g = 0, b = 0;
                ownNode->getColor(&r, &g, &b);
                nodeColor.setRgbF(std::clamp(r, 0., 1.), std::clamp(g, 0., 1.), std::clamp(b, 0., 1.));
                QPixmap swatch(18, 18);
                swatch.fill(nodeColor);
                _imp->colorButton = _imp->makeHeaderButton(
                    QIcon(swatch), QCoreApplication::translate(
                                       "DockablePanel",
                                       "Set here the color of the node in the nodegraph. By default the color of the "
                                       "node is the one set in the preferences of %1.")
                                       .arg("Ombrix"));
                connect(_imp->colorButton, &QPushButton::clicked, this, &DockablePanel::onColorButtonClicked);
                if (ownNode->hasOverlay()) {
                    _imp->overlayColor.setRgbF(1., 1., 1., 1.);
                    _imp->overlayButton =
                        new OverlayColorButton(this, panelIcon(PanelIcon::Overlay), _imp->headerWidget);
                    _imp->overlayButton->setFixedSize(scaledX(22), scaledY(22));
                    _imp->overlayButton->setIconSize(QSize(scaledX(18), scaledY(18)));
                    _imp->overlayButton->setFocusPolicy(Qt::NoFocus);
                    _imp->overlayButton->setToolTip(richToolTip(QCoreApplication::translate(
                        "DockablePanel",
                        "You can suggest here a color for the overlay on the viewer. Some plug-ins "
                        "understand it and will use it to change the color of the overlay.")));
                    connect(_imp->overlayButton, &QPushButton::clicked, this, &DockablePanel::onOverlayButtonClicked);
                }
            }
            // A multi-instance parent shows the keys of its selected instances instead.
            if (!ownNode->isMultiInstance()) ownNode->showKeyframesOnTimeline(true);
        }

        _imp->undoButton = _imp->makeHeaderButton(
            panelIcon(PanelIcon::Undo),
            QCoreApplication::translate("DockablePanel", "Undo the last change made to this operator."));
        _imp->undoButton->setEnabled(false);
        connect(_imp->undoButton, &QPushButton::clicked, this, &DockablePanel::onUndoClicked);
        _imp->redoButton = _imp->makeHeaderButton(
            panelIcon(PanelIcon::Redo),
            QCoreApplication::translate("DockablePanel", "Redo the last change undone to this operator."));
        _imp->redoButton->setEnabled(false);
        connect(_imp->redoButton, &QPushButton::clicked, this, &DockablePanel::onRedoPressed);
        // The buttons follow the stack wherever it moves: the window's Undo and Redo, and the whole-node steps
        // that the node's item puts on the same stack.
        if (QUndoStack* stack = getUndoStack().get()) {
            const auto follow = [this, stack] {
                refreshUndoRedoButtonsEnabledNess(stack->canUndo(), stack->canRedo());
            };
            connect(stack, &QUndoStack::canUndoChanged, this, follow);
            connect(stack, &QUndoStack::canRedoChanged, this, follow);
            follow();
        }
        _imp->restoreDefaultsButton = _imp->makeHeaderButton(
            panelIcon(PanelIcon::RestoreDefaults),
            QCoreApplication::translate("DockablePanel", "Restore default values for this operator."));
        connect(_imp->restoreDefaultsButton, &QPushButton::clicked, this,
                &DockablePanel::onRestoreDefaultsButtonClicked);

        // The node whose name the header shows: the holder's, or for a node of instances the node itself, whose
        // instances' panel is the holder.
        const NodePtr namedNode = effect ? effect->getNode() : nullptr;
        QWidget* nameWidget;
        if (_imp->mode == eHeaderModeFull) {
            _imp->nameLineEdit = new NameLineEdit(_imp->headerWidget);
            _imp->nameLineEdit->setText(initialName);
            nameWidget = _imp->nameLineEdit;
            if (effect) onNodeScriptChanged(QString::fromStdString(effect->getScriptName()));
            if (namedNode)
                connect(namedNode.get(), &Node::scriptNameChanged, this, &DockablePanel::onNodeScriptChanged);
            connect(_imp->nameLineEdit, &QLineEdit::editingFinished, this,
                    &DockablePanel::onLineEditNameEditingFinished);
        } else {
            _imp->nameLabel = new Label(initialName, _imp->headerWidget);
            // A node's name, which a project file gives, is shown as it is written: no markup, nothing it names read.
            _imp->nameLabel->setTextFormat(Qt::PlainText);
            nameWidget = _imp->nameLabel;
            if (effect) onNodeScriptChanged(QString::fromStdString(effect->getScriptName()));
        }
        // The name, editable or not, follows a rename made anywhere: the node graph, an undo, a script.
        if (namedNode) connect(namedNode.get(), &Node::labelChanged, this, &DockablePanel::setName);

        // [icon] [centre] name | stretch | [colour] [overlay] undo redo defaults | stretch | [group] [help]
        // [hide unchanged] minimise float close
        _imp->headerLayout->addWidget(nameWidget);
        _imp->headerLayout->addStretch();
        if (_imp->colorButton) _imp->headerLayout->addWidget(_imp->colorButton);
        if (_imp->overlayButton) _imp->headerLayout->addWidget(_imp->overlayButton);
        _imp->headerLayout->addWidget(_imp->undoButton);
        _imp->headerLayout->addWidget(_imp->redoButton);
        _imp->headerLayout->addWidget(_imp->restoreDefaultsButton);
        _imp->headerLayout->addStretch();
        for (Button* b : {_imp->enterInsideButton, _imp->helpButton, _imp->hideUnmodifiedButton})
            if (b) _imp->headerLayout->addWidget(b);
        _imp->headerLayout->addWidget(_imp->minimize);
        _imp->headerLayout->addWidget(_imp->floatButton);
        _imp->headerLayout->addWidget(_imp->cross);
        _imp->mainLayout->addWidget(_imp->headerWidget);
    }

    _imp->horizContainer = new QWidget(this);
    _imp->horizLayout = new QHBoxLayout(_imp->horizContainer);
    _imp->horizLayout->setContentsMargins(0, 3, 3, 0);
    _imp->horizLayout->setSpacing(2);
    _imp->rightContainer = new QWidget(_imp->horizContainer);
    _imp->rightContainerLayout = new QVBoxLayout(_imp->rightContainer);
    _imp->rightContainerLayout->setSpacing(0);
    _imp->rightContainerLayout->setContentsMargins(0, 0, 0, 0);
    if (effect) {
        _imp->verticalColorBar = new VerticalColorBar(_imp->horizContainer);
        _imp->verticalColorBar->setColor(nodeColor);
        _imp->horizLayout->addWidget(_imp->verticalColorBar);
    }

    if (_imp->useScrollAreasForTabs) {
        _imp->tabWidget = new QTabWidget(_imp->horizContainer);
        _imp->tabWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    } else {
        _imp->tabWidget = new DockablePanelTabWidget(gui, this);
        _imp->tabWidget->tabBar()->setObjectName(QStringLiteral("DockablePanelTabWidget"));
        // As wide as the bin gives, never wider: a page whose row does not fit squeezes that row rather than push
        // the panel's header buttons out of sight.
        _imp->tabWidget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    connect(_imp->tabWidget, &QTabWidget::currentChanged, this, &DockablePanel::onPageIndexChanged);

    _imp->horizLayout->addWidget(_imp->rightContainer);
    _imp->mainLayout->addWidget(_imp->horizContainer);
}

DockablePanel::~DockablePanel() {
    // A name field with the keyboard focus reports its last edit when the focus leaves it, which a panel that is a
    // window of its own does only as that window hides, after this part has gone: the field is heard no more.
    if (_imp->nameLineEdit) _imp->nameLineEdit->disconnect(this);
    // The holder may outlive its panel (a deleted node that an undo can bring back): it must not call a gone one.
    if (_imp->holder && _imp->holder->getPanelPointer() == this) _imp->holder->discardPanelPointer();
    // A panel deleted while it floats takes its window with it, out of the main window's list first.
    if (FloatingWidget* window = _imp->floatingWidget) {
        if (_imp->gui) _imp->gui->unregisterFloatingWindow(window);
        window->deleteLater();
    }
    // An open panel deleted with its node (a project closed or replaced) leaves the window's list of open panels,
    // which the viewers walk to draw overlays.
    if (_imp->gui) _imp->gui->removeVisibleDockablePanel(this);
    // The stack may go after the panel's own part, with the container: its last signals find no buttons. A node's
    // item, which owns the stack that its panel shares, may have gone first, when its node went from inside an edit
    // made in the panel.
    if (QUndoStack* stack = _imp->undoStackSeen.data()) stack->disconnect(this);
    _imp.reset();
}

Gui* DockablePanel::getGui() const { return _imp->gui; }

QWidget* DockablePanel::getHeaderWidget() const { return _imp->headerWidget; }

void DockablePanel::insertHeaderWidget(int index, QWidget* widget) {
    if (_imp->headerLayout) _imp->headerLayout->insertWidget(index, widget);
}

void DockablePanel::appendHeaderWidget(QWidget* widget) {
    if (_imp->headerLayout) _imp->headerLayout->addWidget(widget);
}

Button* DockablePanel::insertHeaderButton(int index) {
    if (!_imp->headerLayout) return nullptr;
    auto* button = new Button(_imp->headerWidget);
    _imp->headerLayout->insertWidget(index, button);
    return button;
}

QVBoxLayout* DockablePanel::getContainer() const { return _imp->container; }

QString DockablePanel::getPanelName() const {
    if (_imp->nameLineEdit) return _imp->nameLineEdit->text();
    if (_imp->nameLabel) return _imp->nameLabel->text();
    return QString();
}

Button* DockablePanel::getHeaderButton(HeaderButton which) const {
    switch (which) {
        case HeaderButton::Center: return _imp->centerNodeButton;
        case HeaderButton::EnterGroup: return _imp->enterInsideButton;
        case HeaderButton::Help: return _imp->helpButton;
        case HeaderButton::HideUnmodified: return _imp->hideUnmodifiedButton;
        case HeaderButton::Minimize: return _imp->minimize;
        case HeaderButton::Float: return _imp->floatButton;
        case HeaderButton::Close: return _imp->cross;
        case HeaderButton::NodeColor: return _imp->colorButton;
        case HeaderButton::OverlayColor: return _imp->overlayButton;
        case HeaderButton::Undo: return _imp->undoButton;
        case HeaderButton::Redo: return _imp->redoButton;
        case HeaderButton::RestoreDefaults: return _imp->restoreDefaultsButton;
    }
    return nullptr;
}

LineEdit* DockablePanel::getNameLineEdit() const { return _imp->nameLineEdit; }

QWidget* DockablePanel::getColorBar() const { return _imp->verticalColorBar; }

QTabWidget* DockablePanel::getTabWidget() const { return _imp->tabWidget; }

bool DockablePanel::isPagingEnabled() const { return _imp->pagingEnabled; }

bool DockablePanel::useScrollAreaForTabs() const { return _imp->useScrollAreasForTabs; }

void DockablePanel::onNodeScriptChanged(const QString& name) {
    const QString tip = QStringLiteral("<p>%1<br /><b><font size=4>%2</b></font></p>")
                            .arg(QCoreApplication::translate("DockablePanel", "Script name:"), name);
    if (_imp->nameLineEdit)
        _imp->nameLineEdit->setToolTip(tip);
    else if (_imp->nameLabel)
        _imp->nameLabel->setToolTip(tip);
}

void DockablePanel::setName(const QString& name) {
    if (_imp->nameLabel)
        _imp->nameLabel->setText(name);
    else if (_imp->nameLineEdit && _imp->nameLineEdit->text() != name)
        _imp->nameLineEdit->setText(name);
}

void DockablePanel::onLineEditNameEditingFinished() {
    if (!_imp->nameLineEdit) return;
    if (const auto app = _imp->gui ? _imp->gui->getApp() : nullptr; app && app->isClosing()) return;
    auto* settings = dynamic_cast<NodeSettingsPanel*>(this);
    const NodeGuiPtr item = settings ? settings->getNodeGui() : nullptr;
    const NodePtr node = item ? item->getNode() : nullptr;
    if (!node) return;
    const QString newName = _imp->nameLineEdit->text();
    const QString oldName = QString::fromStdString(node->getLabel());
    if (oldName == newName) return;
    pushUndoCommand(new RenameNodeUndoRedoCommand(item, oldName, newName));
}

void DockablePanel::setPluginIDAndVersion(const std::string& pluginLabel, const std::string& pluginID,
                                          const std::string& description, unsigned int version) {
    if (_imp->iconLabel)
        _imp->iconLabel->setToolTip(safeRichText(QCoreApplication::translate("DockablePanel", "%1 version %2")
                                                     .arg(QString::fromStdString(pluginLabel), QString::number(version))));
    if (!_imp->helpButton) return;
    _imp->helpToolTip = QString::fromStdString(description);
    _imp->helpButton->setToolTip(helpString());
    if (_imp->effect()) {
        _imp->pluginID = QString::fromStdString(pluginID);
        _imp->majorVersion = version;
        _imp->minorVersion = 0;
        _imp->helpButton->setToolTip(helpString());
    }
}

void DockablePanel::setPluginIcon(const QPixmap& pixmap) {
    if (!_imp->iconLabel) return;
    _imp->iconLabel->setPixmap(pixmap);
    if (!_imp->iconLabel->isVisible()) _imp->iconLabel->show();
}

void DockablePanel::refreshDescribedPlugin() {
    EffectInstance* effect = _imp->effect();
    // Only a reader or a writer changes the plug-in it runs: another file may make it embed another.
    if (!effect || !embedsItsPlugin(*effect)) return;
    const NodePtr described = describedNodeOf(*effect);
    if (!described || !described->getPlugin() || described->getPluginID() == _imp->pluginID.toStdString()) return;
    _imp->takePluginOf(described);
    _imp->showPluginIcon(described);
    if (_imp->helpButton) _imp->helpButton->setToolTip(helpString());
}

QString DockablePanel::helpString() const {
    EffectInstance* effect = _imp->describedEffect();
    const bool markdown = effect && effect->isPluginDescriptionInMarkdown();
    QString text = markdown || Qt::mightBeRichText(_imp->helpToolTip)
                       ? _imp->helpToolTip
                       : Qt::convertFromPlainText(_imp->helpToolTip, Qt::WhiteSpaceNormal);
    if (effect && !_imp->pluginID.isEmpty()) {
        const QString version = QCoreApplication::translate("DockablePanel", "%1 version %2.%3")
                                    .arg(_imp->pluginID, QString::number(_imp->majorVersion),
                                         QString::number(_imp->minorVersion));
        if (markdown)
            text.prepend(version + QStringLiteral("\n=========\n\n"));
        else
            text.prepend(QStringLiteral("<p><b>") + version + QStringLiteral("</b></p>"));
    }
    if (markdown) {
        text = Markdown::convert2html(text);
        text.replace(QStringLiteral("<h1>"), QStringLiteral("<h1 style=\"font-size:large;\">"));
        text.replace(QStringLiteral("<h2>"), QStringLiteral("<h2 style=\"font-size:large;\">"));
    }
    // The description is the plug-in's text, shown as rich text in the tool tip and the help dialog.
    return safeRichText(text);
}

QUrl DockablePanel::helpUrl(int source, int port, const QString& pluginID) {
    // The ID is the plug-in's own text: encoded, it can neither end the query nor climb the path.
    const QByteArray id = QUrl::toPercentEncoding(pluginID);
    if (source == 0) {
        return QUrl::fromEncoded(QByteArray("http://127.0.0.1:") + QByteArray::number(port) + "/_plugin.html?id=" + id,
                                 QUrl::StrictMode);
    }
    return QUrl::fromEncoded(QByteArray(kOnlineDocumentation) + "/plugins/" + id + ".html", QUrl::StrictMode);
}

void DockablePanel::showHelp() {
    if (!_imp->describedEffect()) return;
    int port = 0;
    const int source = documentationSource(&port);
    if (source == 0 || source == 1) {
        openInBrowser(helpUrl(source, port, _imp->pluginID));
    } else if (source == 2) {
        Dialogs::informationDialog(_imp->pluginLabel.toStdString(), helpString().toStdString(), true);
    }
}

void DockablePanel::onUndoClicked() {
    // A step may tell of a refusal and wait on the user while a script destroys the node with this panel.
    const std::shared_ptr<QUndoStack> stack = getUndoStack();
    const QPointer<DockablePanel> self = this;
    runStep([&] { stack->undo(); });
    if (!self) return;
    refreshUndoRedoButtonsEnabledNess(stack->canUndo(), stack->canRedo());
    Q_EMIT undoneChange();
}

void DockablePanel::onRedoPressed() {
    const std::shared_ptr<QUndoStack> stack = getUndoStack();
    const QPointer<DockablePanel> self = this;
    runStep([&] { stack->redo(); });
    if (!self) return;
    refreshUndoRedoButtonsEnabledNess(stack->canUndo(), stack->canRedo());
    Q_EMIT redoneChange();
}

void DockablePanel::refreshUndoRedoButtonsEnabledNess(bool canUndo, bool canRedo) {
    if (!_imp->undoButton || !_imp->redoButton) return;
    _imp->undoButton->setEnabled(canUndo && _imp->editable);
    _imp->redoButton->setEnabled(canRedo && _imp->editable);
}

void DockablePanel::setEditable(bool editable) {
    _imp->editable = editable;
    _imp->horizContainer->setEnabled(editable);
    if (_imp->headerLayout) {
        // Those that only look at the node or move the panel stay.
        const std::set<QWidget*> kept{_imp->centerNodeButton, _imp->helpButton, _imp->hideUnmodifiedButton,
                                      _imp->minimize,         _imp->floatButton, _imp->cross};
        for (int i = 0; i < _imp->headerLayout->count(); ++i) {
            QWidget* widget = _imp->headerLayout->itemAt(i)->widget();
            if (widget && !kept.count(widget)) widget->setEnabled(editable);
        }
    }
    const std::shared_ptr<QUndoStack> stack = getUndoStack();
    refreshUndoRedoButtonsEnabledNess(stack->canUndo(), stack->canRedo());
}

bool DockablePanel::isEditable() const { return _imp->editable; }

void DockablePanel::focusInEvent(QFocusEvent* e) {
    QFrame::focusInEvent(e);
    getUndoStack()->setActive(true);
}

void DockablePanel::mousePressEvent(QMouseEvent* e) {
    Q_EMIT selected();
    QFrame::mousePressEvent(e);
}

void DockablePanel::onGuiClosing() {
    if (_imp->holder) _imp->holder->discardPanelPointer();
    if (_imp->nameLineEdit)
        disconnect(_imp->nameLineEdit, &QLineEdit::editingFinished, this,
                   &DockablePanel::onLineEditNameEditingFinished);
    _imp->gui = nullptr;
}

void pushOnSettingsPanel(const NodeGuiPtr& node, QUndoCommand* command) {
    DockablePanel* panel = node ? node->getSettingsPanel() : nullptr;
    if (!panel) {
        delete command;
        return;
    }
    panel->pushUndoCommand(command);
}

}  // namespace Ombrix
