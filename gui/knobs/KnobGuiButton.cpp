/*
 * Shows a button knob as a push button with icons or a text label. createWidget resolves the icon
 * files, builds the button and connects its clicks to emitValueChanged, which triggers a plain
 * knob or pushes an undo command for a checkable one. In the other direction, updateGUI copies a
 * checkable knob's value to the button. Expression and link changes both end in setEnabled, which
 * asks takesClicks for the current answer.
 */
#include "gui/knobs/KnobGuiButton.h"

#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QPixmap>

#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobSignalSlotHandler.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/node/Node.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/SmallWidgets.h"

namespace Ombrix {

KnobGuiButton::KnobGuiButton(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _knob(std::dynamic_pointer_cast<KnobButton>(knob)) {
    // A link leaves a button enabled, so that a linked plain button still presses: a toggle follows its link in
    // whether it takes clicks.
    if (const KnobSignalSlotHandlerPtr handler = knob ? knob->getSignalSlotHandler() : KnobSignalSlotHandlerPtr()) {
        // Passing `this` as the context drops the connection when this object is destroyed, so the
        // lambda cannot run on a dead widget.
        connect(handler.get(), &KnobSignalSlotHandler::knobSlaved, this, [this] { setEnabled(); });
    }
}

KnobGuiButton::~KnobGuiButton() = default;

KnobGui* KnobGuiButton::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiButton(knob, container);
}

KnobIPtr KnobGuiButton::getKnob() const {
    return _knob.lock();
}

QString KnobGuiButton::resolveIconPath(const std::string& path, const std::string& pluginResourcesPath) {
    QString file = QString::fromStdString(path);
    // An empty path returns as it is, so that it does not become the bare folder, which
    // createWidget would take for an icon path.
    if (file.isEmpty() || QFile::exists(file) || pluginResourcesPath.empty()) return file;
    QString folder = QString::fromStdString(pluginResourcesPath);
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    // "a.png" with "/res" gives "/res/a.png", and so does "/res/". The joined path is not checked
    // for existence; a missing file shows up when the pixmap fails to load.
    return folder + file;
}

void KnobGuiButton::createWidget(QHBoxLayout* layout) {
    const KnobButtonPtr knob = _knob.lock();
    if (!knob) return;
    std::string resources;
    if (auto* effect = dynamic_cast<EffectInstance*>(knob->getHolder())) {
        // Without an effect or a node, `resources` stays empty and the icon paths are used as
        // given.
        if (const NodePtr node = effect->getNode()) resources = node->getPluginResourcesPath();
    }
    const QString onPath = resolveIconPath(knob->getIconLabel(true), resources);
    const QString offPath = resolveIconPath(knob->getIconLabel(false), resources);
    QIcon icon;
    QPixmap pixmap;
    // A failed load adds nothing, so the icon stays null only when neither file loads, and the
    // button then falls back to the label. One image is enough for an icon button.
    if (!offPath.isEmpty() && pixmap.load(offPath)) icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    if (!onPath.isEmpty() && pixmap.load(onPath)) icon.addPixmap(pixmap, QIcon::Normal, QIcon::On);
    if (icon.isNull()) {
        _button = new Button(withLiteralAmpersands(QString::fromStdString(knob->getLabel())), layout->parentWidget());
    } else {
        _button = new Button(icon, QString(), layout->parentWidget());
        _button->setFixedSize(22, 22);
        _button->setIconSize(QSize(18, 18));
    }
    if (knob->getIsCheckable()) {
        // Must come before setChecked, which Qt ignores on a button that is not checkable.
        _button->setCheckable(true);
        const bool checked = knob->getValue(0);
        _button->setChecked(checked);
        _button->setDown(checked);
    }
    // Qt does not send clicked for setChecked or setDown, so showing the knob's value here or in
    // updateGUI pushes no undo command.
    connect(_button, &QAbstractButton::clicked, this, &KnobGuiButton::emitValueChanged);
    if (hasToolTip()) _button->setToolTip(toolTip());
    layout->addWidget(_button);
}

void KnobGuiButton::removeSpecificGui() {
    if (_button) _button->deleteLater();
    _button = nullptr;
}

void KnobGuiButton::updateGUI(int /*dimension*/) {
    const KnobButtonPtr knob = _knob.lock();
    // A plain button has no state to show.
    if (!knob || !_button || !knob->getIsCheckable()) return;
    const bool checked = knob->getValue(0);
    _button->setDown(checked);
    _button->setChecked(checked);
}

void KnobGuiButton::_hide() {
    if (_button) _button->hide();
}

void KnobGuiButton::_show() {
    if (_button) _button->show();
}

// An enabled, linked toggle gives true && !(true && true), so false; a plain button with the same
// link gives true.
bool KnobGuiButton::takesClicks() const {
    const KnobButtonPtr knob = _knob.lock();
    // A toggle's value comes from its expression or its link: a click would set one under it that nothing shows.
    return knob && knob->isEnabled(0) && !(knob->getIsCheckable() && (knob->hasExpression(0) || knob->isSlave(0)));
}

void KnobGuiButton::setEnabled() {
    if (_knob.lock()) setEditorEnabled(_button, takesClicks());
}

void KnobGuiButton::reflectExpressionState(int /*dimension*/, bool /*hasExpression*/) {
    // The argument is not needed, as takesClicks reads the expression state from the knob.
    setEnabled();
}

void KnobGuiButton::setReadOnly(bool readOnly, int /*dimension*/) {
    setEditorEnabled(_button, !readOnly);
}

void KnobGuiButton::onLabelChangedInternal() {
    const KnobButtonPtr knob = _knob.lock();
    if (knob && _button) _button->setText(withLiteralAmpersands(QString::fromStdString(knob->getLabel())));
}

void KnobGuiButton::updateToolTip() {
    // The button is the row's only label: the help that a script gives it later, or an expression, shows here.
    if (_button && hasToolTip()) _button->setToolTip(toolTip());
}

void KnobGuiButton::emitValueChanged(bool clicked) {
    const KnobButtonPtr knob = _knob.lock();
    if (!knob) return;
    if (knob->getIsCheckable()) {
        // Qt has already released the button when clicked arrives, so a toggle that is now on has
        // to be set down again to keep its pressed look.
        _button->setDown(clicked);
        _button->setChecked(clicked);
        // The old value is read from the knob, since the button already shows the new one.
        pushUndoCommand(new KnobUndoCommand<bool>(shared_from_this(), knob->getValue(0), clicked, 0, false));
    } else {
        // A plain press goes straight to the knob and pushes no undo command from here.
        knob->trigger();
    }
}

}  // namespace Ombrix
