#include "gui/knobs/KnobGuiChoice.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QWheelEvent>

#include "engine/app/Dialogs.h"
#include "engine/base/text/PlainText.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/node/Node.h"
#include "gui/knobs/KnobUndoCommand.h"
#include "gui/knobs/KnobWidgetDnD.h"
#include "gui/dialogs/NewLayerDialog.h"
#include "gui/widgets/SmallWidgets.h"
#include "gui/window/Gui.h"

namespace Ombrix {

namespace {

/// A choice from the menu, undone and redone by option rather than by place: a menu that changes in between (the
/// layers of an input that is reconnected) may hold the options at other places, or no longer hold the one that was
/// active, which undo then gives back as it was and the menu may offer again.
class ChoiceEditCommand : public QUndoCommand {
public:
    ChoiceEditCommand(const KnobGuiPtr& gui, const KnobChoicePtr& knob, int oldIndex, int newIndex)
        : _gui(gui), _knob(knob), _before(knob->getActiveEntry()) {
        const std::vector<ChoiceOption> entries = knob->getEntries_mt_safe();
        if (newIndex >= 0 && newIndex < int(entries.size())) _chosen = entries[newIndex];
        new KnobUndoCommand<int>(gui, oldIndex, newIndex, 0, false, this);
    }

    void undo() override {
        QUndoCommand::undo();
        activate(_before);
    }

    void redo() override {
        // Redone after its undo, the choice replaces the option held now, chosen meanwhile by a script perhaps: the
        // next undo gives that one back, as the value command gives back its index.
        if (std::exchange(_redoneOnce, true)) {
            if (const KnobChoicePtr knob = _knob.lock(); knob && storesWhatItShows(*knob, 0))
                _before = knob->getActiveEntry();
        }
        QUndoCommand::redo();
        setText(child(0)->text());  // the edit names itself once it ran
        activate(_chosen);
    }

    // Consecutive choices make one step, as other value edits do.
    int id() const override { return child(0)->id(); }
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = dynamic_cast<const ChoiceEditCommand*>(other);
        if (!next || !const_cast<QUndoCommand*>(child(0))->mergeWith(next->child(0))) return false;
        _chosen = next->_chosen;
        return true;
    }

private:
    /// Makes `option` the active one after the value command set its index: at its place in the menu now, or, when
    /// the menu lost it, as the lost option that the widget shows with its warning.
    void activate(const ChoiceOption& option) {
        const KnobChoicePtr knob = _knob.lock();
        if (!knob || option.id.empty()) return;
        const std::vector<ChoiceOption> entries = knob->getEntries_mt_safe();
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const ChoiceOption& entry) { return entry.id == option.id; });
        if (found == entries.end()) {
            knob->setActiveEntry(option);
        } else if (const int index = int(found - entries.begin()); index != knob->getValue(0)) {
            // An animated menu keeps the index that the value command keyed: setting another one here would key the
            // frame anew, which the command's own undo would not take back.
            if (knob->getKeyFramesCount(ViewSpec(0), 0) > 0) return;
            knob->setValueFromID(option.id, 0, true);
        } else if (knob->getActiveEntry().id != option.id) {
            knob->setActiveEntry(option);
        }
        // The value set may have destroyed the node and its panel, when a callback of the node destroys it: the
        // widget's drop-down went with the panel.
        if (const KnobGuiPtr gui = _gui.lock(); gui && !gui->isGuiRemoved()) gui->updateGUI(0);
    }

    std::weak_ptr<KnobGui> _gui;
    std::weak_ptr<KnobChoice> _knob;
    ChoiceOption _before;
    ChoiceOption _chosen;
    bool _redoneOnce = false;
};

}  // namespace

QString choiceShownLabel(const std::string& label) {
    static const std::pair<const char*, const char*> planes[] = {
        {"uk.co.thefoundry.OfxImagePlaneColour", "Color"},
        {"uk.co.thefoundry.OfxImagePlaneBackMotionVector", "Backward"},
        {"uk.co.thefoundry.OfxImagePlaneForwardMotionVector", "Forward"},
        {"uk.co.thefoundry.OfxImagePlaneStereoDisparityLeft", "DisparityLeft"},
        {"uk.co.thefoundry.OfxImagePlaneStereoDisparityRight", "DisparityRight"},
    };
    QString shown = QString::fromStdString(label);
    for (const auto& [identifier, shortName] : planes) {
        if (shown.contains(QLatin1String(identifier))) return shown.replace(QLatin1String(identifier), shortName);
    }
    return shown;
}

namespace {

/// What an option shows: its label with planes shortened, or its id when it has no label. The box reads an "&" as the
/// mark of a shortcut letter, as a menu does: one in the label is doubled to show as written.
QString optionText(const ChoiceOption& option) {
    return withLiteralAmpersands(choiceShownLabel(option.label.empty() ? option.id : option.label));
}

}  // namespace

KnobComboBox::KnobComboBox(const KnobGuiPtr& knob, int dimension, QWidget* parent)
    : ComboBox(parent) {
    // Made in the body, where `_dnd` is already empty: what it sets on the box sends events, which read it.
    _dnd = KnobWidgetDnD::create(knob, dimension, this);
}

KnobComboBox::~KnobComboBox() = default;

bool KnobComboBox::event(QEvent* e) {
    return (_dnd && _dnd->handleEvent(e)) || ComboBox::event(e);
}

void KnobComboBox::wheelEvent(QWheelEvent* e) {
    if (_dnd->mouseWheel(e)) {
        ComboBox::wheelEvent(e);
        return;
    }
    ignoreWheelEvent = true;
    ComboBox::wheelEvent(e);
    ignoreWheelEvent = false;
}

KnobGuiChoice::KnobGuiChoice(const KnobIPtr& knob, KnobGuiContainerI* container)
    : KnobGui(knob, container), _knob(std::dynamic_pointer_cast<KnobChoice>(knob)) {
    if (const KnobChoicePtr choice = _knob.lock()) {
        connect(choice.get(), &KnobChoice::populated, this, &KnobGuiChoice::onEntriesPopulated);
        connect(choice.get(), &KnobChoice::entryAppended, this, &KnobGuiChoice::onEntryAppended);
        connect(choice.get(), &KnobChoice::entriesReset, this, &KnobGuiChoice::onEntriesReset);
    }
}

KnobGuiChoice::~KnobGuiChoice() = default;

KnobGui* KnobGuiChoice::BuildKnobGui(const KnobIPtr& knob, KnobGuiContainerI* container) {
    return new KnobGuiChoice(knob, container);
}

KnobIPtr KnobGuiChoice::getKnob() const {
    return _knob.lock();
}

void KnobGuiChoice::createWidget(QHBoxLayout* layout) {
    const KnobChoicePtr knob = _knob.lock();
    if (!knob) return;
    _comboBox = new KnobComboBox(shared_from_this(), 0, layout->parentWidget());
    _comboBox->setCascading(knob->isCascading());
    onEntriesPopulated();
    connect(_comboBox, qOverload<int>(&ComboBox::currentIndexChanged), this, &KnobGuiChoice::onCurrentIndexChanged);
    connect(_comboBox, &ComboBox::itemNewSelected, this, &KnobGuiChoice::onItemNewSelected);
    enableRightClickMenu(_comboBox, 0);
    layout->addWidget(_comboBox);
}

int KnobGuiChoice::optionItemsCount() const {
    const KnobChoicePtr knob = _knob.lock();
    const bool hasNew = knob && knob->getHostCanAddOptions() && !_comboBox->isCascading();
    return _comboBox->count() - (hasNew ? 1 : 0);
}

void KnobGuiChoice::onEntriesPopulated() {
    const KnobChoicePtr knob = _knob.lock();
    if (!knob || !_comboBox) return;
    _comboBox->clear();
    for (const ChoiceOption& option : knob->getEntries_mt_safe()) {
        // The text that updateGUI shows, so that the item that shows it is the option's own.
        _comboBox->addItem(optionText(option), QIcon(), QKeySequence(), QString::fromStdString(option.tooltip));
    }
    if (knob->getHostCanAddOptions()) _comboBox->addItemNew();
    updateGUI(0);
}

void KnobGuiChoice::onEntriesReset() {
    onEntriesPopulated();
}

void KnobGuiChoice::onEntryAppended() {
    const KnobChoicePtr knob = _knob.lock();
    if (!knob || !_comboBox) return;
    const std::vector<ChoiceOption> entries = knob->getEntries_mt_safe();
    const bool hasNew = knob->getHostCanAddOptions() && !_comboBox->isCascading();
    for (int i = optionItemsCount(); i < int(entries.size()); ++i) {
        const QString text = optionText(entries[i]);
        const QString tip = QString::fromStdString(entries[i].tooltip);
        if (hasNew) {
            _comboBox->insertItem(optionItemsCount(), text, QIcon(), QKeySequence(), tip);
        } else {
            _comboBox->addItem(text, QIcon(), QKeySequence(), tip);
        }
    }
    updateGUI(0);
}

void KnobGuiChoice::updateGUI(int /*dimension*/) {
    const KnobChoicePtr knob = _knob.lock();
    if (!knob || !_comboBox) return;
    const ChoiceOption active = knob->getActiveEntry();
    const bool present = knob->isActiveEntryPresentInEntries();
    if (!active.id.empty()) {
        setWarningValue(
            eKnobWarningMissingChoiceEntry,
            present ? QString()
                    : convertFromPlainText(
                          QCoreApplication::translate("KnobGuiChoice", "The value %1 no longer exist in the menu.")
                              .arg(QString::fromStdString(active.label.empty() ? active.id : active.label)),
                          eWhiteSpaceNormal));
    }
    if (!active.id.empty() && !present && !_comboBox->isCascading()) {
        // The lost option still shows, with no item selected.
        _comboBox->setCurrentIndex_no_emit(-1);
        _comboBox->setCurrentText_no_emit(optionText(active));
        return;
    }
    int index = knob->getValue(0);
    if (!active.id.empty()) {
        const std::vector<ChoiceOption> entries = knob->getEntries_mt_safe();
        for (int i = 0; i < int(entries.size()); ++i) {
            if (entries[i].id == active.id) {
                index = i;
                break;
            }
        }
    }
    _comboBox->setCurrentIndex_no_emit(index);
}

void KnobGuiChoice::reflectModificationsState() {
    const KnobChoicePtr knob = _knob.lock();
    if (knob && _comboBox) _comboBox->setAltered(!knob->hasModifications());
}

void KnobGuiChoice::onCurrentIndexChanged(int index) {
    const KnobChoicePtr knob = _knob.lock();
    if (!knob) return;
    setWarningValue(eKnobWarningMissingChoiceEntry, QString());
    // The option that the user chose becomes the active one, also when it took the lost option's index.
    pushUndoCommand(new ChoiceEditCommand(shared_from_this(), knob, knob->getValue(0), index));
}

void KnobGuiChoice::onItemNewSelected() {
    const KnobChoicePtr knob = _knob.lock();
    if (!knob) return;
    auto* effect = dynamic_cast<EffectInstance*>(knob->getHolder());
    const EffectInstancePtr heldEffect = effect ? effect->weak_from_this().lock() : EffectInstancePtr();
    const NodePtr node = effect ? effect->getNode() : NodePtr();
    // While the dialog waits, a script, an undo or a quit may delete the node, its panel or the window: the dialog
    // goes with the window, and the node is looked at again once the dialog has returned.
    const KnobGuiPtr self = shared_from_this();
    const QPointer<NewLayerDialog> dialog = new NewLayerDialog(ImagePlaneDesc::getNoneComponents(), getGui());
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog) return;
    const ImagePlaneDesc plane = dialog->getComponents();
    delete dialog.data();
    if (!accepted) return;
    if (node && (!node->isActivated() || node->getEffectInstance() != heldEffect)) return;
    if (plane == ImagePlaneDesc::getNoneComponents()) {
        Dialogs::errorDialog(
            QCoreApplication::translate("KnobGuiChoice", "Layer").toStdString(),
            QCoreApplication::translate(
                "KnobGuiChoice", "A layer must contain at least 1 channel and channel names must be Python compliant.")
                .toStdString());
        return;
    }
    if (node && !node->addUserComponents(plane)) {
        Dialogs::errorDialog(
            QCoreApplication::translate("KnobGuiChoice", "Layer").toStdString(),
            QCoreApplication::translate("KnobGuiChoice", "A Layer with the same name already exists").toStdString());
    }
}

void KnobGuiChoice::removeSpecificGui() {
    if (_comboBox) _comboBox->deleteLater();
    _comboBox = nullptr;
}

void KnobGuiChoice::_hide() {
    if (_comboBox) _comboBox->hide();
}

void KnobGuiChoice::_show() {
    if (_comboBox) _comboBox->show();
}

void KnobGuiChoice::setEnabled() {
    const KnobChoicePtr knob = _knob.lock();
    if (knob && _comboBox) _comboBox->setEnabled_ombrix(knob->isEnabled(0) && !knob->hasExpression(0));
}

void KnobGuiChoice::setReadOnly(bool readOnly, int /*dimension*/) {
    if (_comboBox) _comboBox->setEnabled_ombrix(!readOnly);
}

void KnobGuiChoice::setDirty(bool dirty) {
    if (_comboBox) _comboBox->setDirty(dirty);
}

void KnobGuiChoice::reflectAnimationLevel(int /*dimension*/, AnimationLevelEnum level) {
    if (!_comboBox) return;
    const int state = level == eAnimationLevelInterpolatedValue ? 1 : level == eAnimationLevelOnKeyframe ? 2 : 0;
    if (state != _comboBox->getAnimation()) _comboBox->setAnimation(state);
}

void KnobGuiChoice::reflectExpressionState(int /*dimension*/, bool hasExpression) {
    const KnobChoicePtr knob = _knob.lock();
    if (!knob || !_comboBox) return;
    _comboBox->setAnimation(3);
    _comboBox->setEnabled_ombrix(!hasExpression && knob->isEnabled(0));
}

void KnobGuiChoice::updateToolTip() {
    if (_comboBox) _comboBox->setToolTip(toolTip());
}

}  // namespace Ombrix
