#include "gui/knobs/KnobWidgetDnD.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <algorithm>

#include "engine/app/AppInstance.h"
#include "engine/app/Dialogs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/serialization/KnobSerialization.h"
#include "gui/app/GuiAppInstance.h"
#include "gui/app/GuiApplicationManager.h"
#include "gui/knobs/KnobGui.h"
#include "gui/knobs/KnobParamCommands.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/widgets/WidgetPreferences.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

const char kMimeFormat[] = "KnobLink";
const char kSameDimension[] = QT_TRANSLATE_NOOP("KnobWidgetDnD",
                                              "When linking on all dimensions, original and target parameters must "
                                              "have the same dimension.");
const char kDifferentType[] = QT_TRANSLATE_NOOP(
    "KnobWidgetDnD", "You can only link parameters of the same type. To overcome this, use an expression instead.");

/// A refusal in an error dialog titled "Link", in the user's language.
void showLinkError(const char* message) {
    Dialogs::errorDialog(QCoreApplication::translate("KnobWidgetDnD", "Link").toStdString(),
                         QCoreApplication::translate("KnobWidgetDnD", message).toStdString());
}

/// The application of the window that shows the widget: its drags are recorded there.
GuiAppInstancePtr appOf(const KnobGuiPtr& gui) {
    Gui* window = gui ? gui->getGui() : nullptr;
    return window ? window->getApp() : GuiAppInstancePtr();
}

Qt::KeyboardModifiers held(Qt::KeyboardModifiers modifiers) {
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

bool isLink(Qt::KeyboardModifiers modifiers) { return held(modifiers) == Qt::ControlModifier; }

bool isExpressionLink(Qt::KeyboardModifiers modifiers) {
    return held(modifiers) == (Qt::ControlModifier | Qt::ShiftModifier);
}

/// The application's link cursor, or its link-with-multiplier cursor; the system's link cursor without an application.
QCursor linkCursor(bool multiply) {
    if (const GuiApplicationManager* manager = guiApp()) {
        return multiply ? manager->getLinkToMultCursor() : manager->getLinkToCursor();
    }
    return QCursor(Qt::DragLinkCursor);
}

/// The cursor over a parameter's widget tells what a drag with these keys held makes: a link, an expression link or
/// nothing.
void showLinkCursor(QWidget* widget, Qt::KeyboardModifiers modifiers) {
    if (isLink(modifiers)) {
        widget->setCursor(linkCursor(false));
    } else if (isExpressionLink(modifiers)) {
        widget->setCursor(linkCursor(true));
    } else {
        widget->unsetCursor();
    }
}

NodePtr nodeOf(const KnobI& knob) {
    const auto* effect = dynamic_cast<const EffectInstance*>(knob.getHolder());
    return effect ? effect->getNode() : NodePtr();
}

}  // namespace

std::string refuseKnobLink(const KnobI& source, int sourceDimension, const KnobI& target, int targetDimension) {
    if (!KnobI::areTypesCompatibleForSlave(&source, &target)) return kDifferentType;
    if (targetDimension == -1 && sourceDimension != -1) return kSameDimension;
    if (targetDimension != -1 && sourceDimension != -1) return std::string();
    if (source.getDimension() != target.getDimension()) return kSameDimension;
    return std::string();
}

std::string knobLinkExpression(bool inTargetsGroup, const std::string& appID, const std::string& nodeName,
                               const std::string& knobName, int sourceDimensionCount, int sourceDimension,
                               int targetDimension) {
    std::string text = inTargetsGroup ? std::string("thisGroup.") : appID + ".";
    text += nodeName + "." + knobName + ".getValue(";
    if (sourceDimensionCount > 1) text += sourceDimension == -1 ? "dimension" : std::to_string(sourceDimension);
    text += ") * curve(frame,";
    text += targetDimension == -1 ? "dimension" : std::to_string(targetDimension);
    text += ")";
    return text;
}

KnobDragRecord knobDragOf(const GuiAppInstancePtr& app) {
    KnobDragRecord record;
    if (app) app->getKnobDnDData(&record.drag, &record.knob, &record.dimension);
    return record;
}

std::shared_ptr<KnobWidgetDnD> KnobWidgetDnD::create(const KnobGuiPtr& knobGui, int dimension, QWidget* widget) {
    return std::shared_ptr<KnobWidgetDnD>(new KnobWidgetDnD(knobGui, dimension, widget));
}

KnobWidgetDnD::KnobWidgetDnD(const KnobGuiPtr& knobGui, int dimension, QWidget* widget)
    : _knobGui(knobGui), _dimension(dimension), _widget(widget) {
    widget->setMouseTracking(true);
    widget->setAcceptDrops(true);
}

KnobWidgetDnD::~KnobWidgetDnD() = default;

QWidget* KnobWidgetDnD::getWidget() const { return _widget; }

bool KnobWidgetDnD::handleEvent(QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            return _widget->isEnabled() && mousePress(static_cast<QMouseEvent*>(e));
        case QEvent::MouseMove: {
            if (!_widget->isEnabled()) return false;
            // The move may start a drag, whose loop runs until the drop: the panel may make its rows again meanwhile
            // and take the host, and this handler with it. The move is then handled, and the host, gone, sees it no
            // more.
            const std::shared_ptr<KnobWidgetDnD> alive = shared_from_this();
            const QPointer<QWidget> host(_widget);
            const bool consumed = mouseMove(static_cast<QMouseEvent*>(e));
            if (host) return consumed;
            e->accept();
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (_widget->isEnabled()) mouseRelease(static_cast<QMouseEvent*>(e));
            return false;
        case QEvent::KeyPress:
            if (_widget->isEnabled()) keyPress(static_cast<QKeyEvent*>(e));
            return false;
        case QEvent::KeyRelease:
            if (_widget->isEnabled()) keyRelease(static_cast<QKeyEvent*>(e));
            return false;
        case QEvent::DragEnter:
            return dragEnter(static_cast<QDragEnterEvent*>(e));
        case QEvent::DragMove:
            return dragMove(static_cast<QDragMoveEvent*>(e));
        case QEvent::Drop:
            return drop(static_cast<QDropEvent*>(e));
        case QEvent::FocusIn:
            focusIn();
            return false;
        case QEvent::FocusOut:
            focusOut();
            return false;
        case QEvent::Enter:
            mouseEnter(e);
            return false;
        case QEvent::Leave:
            mouseLeave(e);
            return false;
        default:
            return false;
    }
}

int KnobWidgetDnD::effectiveDimension() const {
    const KnobGuiPtr gui = _knobGui.lock();
    if (_dimension == 0 && gui && !gui->getAllDimensionsVisible()) return -1;
    return _dimension;
}

bool KnobWidgetDnD::mousePress(QMouseEvent* e) {
    _userInputSinceFocusIn = true;
    const KnobGuiPtr gui = _knobGui.lock();
    const KnobIPtr knob = gui ? gui->getKnob() : KnobIPtr();
    if (!knob) return false;
    const int dimension = std::max(0, effectiveDimension());
    const Qt::KeyboardModifiers mods = e->modifiers();
    // A roto node's shape parameter is linked, and read-only, where a selected shape's own parameter is.
    const auto linked = [&] {
        if (knob->isSlave(dimension)) return true;
        for (const KnobIPtr& own : itemParametersShownBy(knob)) {
            if (dimension < own->getDimension() && own->isSlave(dimension)) return true;
        }
        return false;
    };
    const bool arm = e->buttons() == Qt::LeftButton && !mods.testFlag(Qt::AltModifier) &&
                     !mods.testFlag(Qt::MetaModifier) && mods.testFlag(Qt::ControlModifier) &&
                     (knob->isEnabled(dimension) || linked());
    if (!arm) return false;
    _dragPos = e->pos();
    _dragging = true;
    return true;
}

bool KnobWidgetDnD::mouseMove(QMouseEvent* e) {
    showLinkCursor(_widget, e->modifiers());
    if (_dragging && e->buttons() == Qt::LeftButton && !e->modifiers().testFlag(Qt::AltModifier) &&
        !e->modifiers().testFlag(Qt::MetaModifier) &&
        (e->pos() - _dragPos).manhattanLength() >= QApplication::startDragDistance()) {
        // One press, one drag: the drag's own loop takes the release, and a host that moves on meanwhile (a text
        // edit scrolling itself under the held button) would start another drag from inside the first.
        _dragging = false;
        startDrag();
    }
    return false;
}

void KnobWidgetDnD::mouseRelease(QMouseEvent*) {
    _dragging = false;
    _widget->unsetCursor();
}

void KnobWidgetDnD::keyPress(QKeyEvent* e) {
    if (!_knobGui.lock()) return;
    showLinkCursor(_widget, e->modifiers());
    // Typing is the user's work in the field as much as a click: the pointer passing over and away while the user
    // types (into a field reached with Tab, say) leaves the keyboard where it is. A modifier alone, held to link, is
    // no typing.
    switch (e->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
            break;
        default:
            _userInputSinceFocusIn = true;
    }
}

void KnobWidgetDnD::keyRelease(QKeyEvent* e) {
    if (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control) _widget->unsetCursor();
}

void KnobWidgetDnD::startDrag() {
    auto* drag = new QDrag(_widget);
    auto* data = new QMimeData;
    data->setData(kMimeFormat, QByteArray());
    drag->setMimeData(data);
    const KnobGuiPtr gui = _knobGui.lock();
    const KnobIPtr knob = gui ? gui->getKnob() : KnobIPtr();
    if (!knob) {
        delete drag;
        return;
    }
    const int dimension = effectiveDimension();
    if (const GuiAppInstancePtr app = appOf(gui)) app->setKnobDnDData(drag, knob, dimension);

    QFont font = _widget->font();
    font.setWeight(75);
    const bool expression = isExpressionLink(QApplication::queryKeyboardModifiers());
    const QString first = expression ? QCoreApplication::translate("KnobWidgetDnD", "Linking (expression):")
                                     : QCoreApplication::translate("KnobWidgetDnD", "Linking (hard-link) from:");
    QString second;
    if (const NodePtr node = nodeOf(*knob)) second = QString::fromStdString(node->getFullyQualifiedName()) + ".";
    second += QString::fromStdString(knob->getName());
    if (knob->getDimension() > 1) {
        if (dimension != -1) {
            second += "." + QString::fromStdString(knob->getDimensionName(dimension));
        } else if (!expression) {
            second += " " + QCoreApplication::translate("KnobWidgetDnD", "(all dimensions)");
        }
    }
    if (expression) second += " * curve(frame, dimension)";
    const QString third =
        dimension == -1
            ? QCoreApplication::translate("KnobWidgetDnD", "Drag it to the label of another parameter of the same type")
            : QCoreApplication::translate("KnobWidgetDnD",
                                          "Drag it to a dimension of another parameter of the same type");
    const QFontMetrics metrics(font);
    const int width = std::max({metrics.horizontalAdvance(first), metrics.horizontalAdvance(second),
                                metrics.horizontalAdvance(third), 1});
    const int lineHeight = metrics.height();
    QImage image(width, 3 * lineHeight + 15, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 0, 200));
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(preferenceTextColor());
        painter.drawText(QPointF(0, image.height() - 2 * lineHeight - 10), first);
        painter.drawText(QPointF(0, image.height() - lineHeight - 5), second);
        painter.drawText(QPointF(0, image.height() - 2.5), third);
    }
    drag->setPixmap(QPixmap::fromImage(image));
    const QPointer<QDrag> running(drag);
    drag->exec(Qt::MoveAction | Qt::LinkAction | Qt::CopyAction, Qt::MoveAction);
    // The drop, if any, has been taken: a drag that ended elsewhere (cancelled, or dropped on the node graph) leaves
    // no parameter behind for a later "KnobLink" drop, which would come from another program.
    if (const GuiAppInstancePtr app = appOf(gui)) {
        const KnobDragRecord record = knobDragOf(app);
        if (!record.drag || record.drag == running) app->setKnobDnDData(nullptr, KnobIPtr(), -1);
    }
}

bool KnobWidgetDnD::canDrop(bool warn, bool setCursor) const {
    const KnobGuiPtr gui = _knobGui.lock();
    const KnobIPtr target = gui ? gui->getKnob() : KnobIPtr();
    if (!target || !target->isEnabled(std::max(0, _dimension))) return false;
    // Only a drag that started in this widget's window is recorded where the widget looks.
    const KnobDragRecord record = knobDragOf(appOf(gui));
    const KnobIPtr source = record.knob;
    if (!source) return false;
    // A drag is its window's: a parameter of another project is no source.
    const KnobHolder* sourceHolder = source->getHolder();
    const KnobHolder* targetHolder = target->getHolder();
    if (sourceHolder && targetHolder && sourceHolder->getApp() != targetHolder->getApp()) return false;
    const std::string refusal = refuseKnobLink(*source, record.dimension, *target, effectiveDimension());
    if (!refusal.empty()) {
        if (warn) showLinkError(refusal.c_str());
        return false;
    }
    if (setCursor && record.drag) record.drag->setDragCursor(QPixmap(), Qt::LinkAction);
    return true;
}

bool KnobWidgetDnD::dragEnter(QDragEnterEvent* e) {
    return dragMove(e);
}

bool KnobWidgetDnD::dragMove(QDragMoveEvent* e) {
    if (e->source() == _widget) return false;
    if (e->mimeData()->formats().contains(kMimeFormat) && canDrop(false, true)) {
        e->acceptProposedAction();
        return true;
    }
    return false;
}

bool KnobWidgetDnD::drop(QDropEvent* e) {
    e->accept();
    if (!e->mimeData()->formats().contains(kMimeFormat) || !canDrop(true, false)) return false;
    const KnobGuiPtr gui = _knobGui.lock();
    const KnobIPtr target = gui ? gui->getKnob() : KnobIPtr();
    const GuiAppInstancePtr app = appOf(gui);
    const KnobDragRecord record = knobDragOf(app);
    if (app) app->setKnobDnDData(nullptr, KnobIPtr(), -1);
    KnobIPtr source = record.knob;
    if (!gui || !target || !source || source == target) {
        e->acceptProposedAction();
        return false;
    }
    const int targetDimension = effectiveDimension();
    // The modifiers held at the drop, as the drop event carries them.
    const Qt::KeyboardModifiers mods = e->keyboardModifiers();
    // A link or an expression from a roto node's shape parameter reaches the selected shape's own parameter, which
    // the project keeps.
    if (isLink(mods) || isExpressionLink(mods)) source = itemParameterShownBy(source);
    // A script may delete the source's node while the drag runs: a link or an expression would then reach a node that
    // is no longer in the project.
    if ((isLink(mods) || isExpressionLink(mods)) && !PasteUndoCommand::mayLink(*target, *source)) {
        showLinkError(QT_TRANSLATE_NOOP("KnobWidgetDnD",
                                        "A parameter can only be linked to a parameter of a node of this project that "
                                        "has not been deleted."));
        return true;
    }
    if (isLink(mods) && !source->getIsPersistent()) {
        showLinkError(QT_TRANSLATE_NOOP("KnobWidgetDnD",
                                        "This parameter is not saved with the project, so a link to it would be lost: "
                                        "it cannot be linked to."));
        return true;
    }
    if (isLink(mods) && !isLinkToKnobSaved(*source)) {
        showLinkError(QT_TRANSLATE_NOOP("KnobWidgetDnD",
                                        "This parameter belongs to no node, so the project would lose a link to it: "
                                        "it cannot be linked to."));
        return true;
    }
    if (isLink(mods) && !areLinksOfKnobSaved(*target)) {
        showLinkError(QT_TRANSLATE_NOOP("KnobWidgetDnD",
                                        "This parameter belongs to no node, so the project would lose its links: it "
                                        "cannot be linked."));
        return true;
    }
    if (isLink(mods)) {
        // An expression gives the dimension its value: a link under it would change nothing that shows.
        for (int d = 0; d < target->getDimension(); ++d) {
            if ((targetDimension == -1 || targetDimension == d) && target->hasExpression(d)) {
                showLinkError(QT_TRANSLATE_NOOP("KnobWidgetDnD",
                                                "This parameter already has an expression set, edit or clear it."));
                return true;
            }
        }
        auto command = std::make_unique<PasteUndoCommand>(gui, eKnobClipBoardTypeLink, record.dimension,
                                                          targetDimension, source);
        if (!command->applyBeforePush()) {
            // Linked already, or the link would close a loop: nothing changed, so no undo step either.
            showLinkError(QT_TRANSLATE_NOOP("KnobWidgetDnD",
                                            "The parameter could not be linked: it is linked already, or the link "
                                            "would make a parameter depend on itself."));
            return true;
        }
        gui->pushUndoCommand(command.release());
        return true;
    }
    if (isExpressionLink(mods)) {
        // A shape's own parameter is read through its shape.
        const auto [node, parameter] = scriptPathOf(source);
        if (!node) return false;
        // The expression runs where the target is: "thisGroup" there is the target's group, which holds the source
        // only when both nodes are in the same group. A source elsewhere (another group, the top of the project
        // for a target in a group) is named in full, or the name would find another node, the target's own even.
        const NodePtr targetNode = nodeOf(*target);
        const NodeCollectionPtr group = node->getGroup();
        const bool inTargetsGroup = std::dynamic_pointer_cast<NodeGroup>(group) && targetNode &&
                                    targetNode->getGroup() == group;
        const AppInstancePtr app = node->getApp();
        const std::string expression = knobLinkExpression(
            inTargetsGroup, app ? app->getAppIDString() : std::string("app"),
            inTargetsGroup ? node->getScriptName_mt_safe() : node->getFullyQualifiedName(), parameter,
            source->getDimension(), record.dimension, targetDimension);
        gui->pushUndoCommand(new SetExpressionCommand(target, false, targetDimension, expression));
        return true;
    }
    return true;
}

bool KnobWidgetDnD::mouseWheel(QWheelEvent*) { return _userInputSinceFocusIn; }

void KnobWidgetDnD::mouseEnter(QEvent*) {
    const KnobGuiPtr gui = _knobGui.lock();
    const KnobIPtr knob = gui ? gui->getKnob() : KnobIPtr();
    if (knob && knob->isEnabled(std::max(0, _dimension)) && isFocusStealingPossible() && _widget->isEnabled()) {
        _widget->setFocus(Qt::OtherFocusReason);
    }
}

void KnobWidgetDnD::mouseLeave(QEvent*) {
    if (_widget->hasFocus() && !_userInputSinceFocusIn && _knobGui.lock()) _widget->clearFocus();
}

void KnobWidgetDnD::focusIn() { _userInputSinceFocusIn = false; }
void KnobWidgetDnD::focusOut() { _userInputSinceFocusIn = false; }

}  // namespace Ombrix
