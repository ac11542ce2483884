/*
 * Offers two dependent lists, the project's nodes and the chosen node's parameters that the source
 * parameter can link to. The constructor fills the node list once, and each change of node
 * rebuilds the parameter list through `onNodeChosen`. The caller reads the choice with
 * `getSelectedKnobs` after the dialog closes.
 */
#include "gui/knobs/LinkToKnobDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>

#include "engine/app/AppInstance.h"
#include "engine/effect/EffectInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/knobs/KnobGui.h"

namespace Ombrix {

// Each vector runs parallel to its combo box: entry i of the box stands for element i of the
// vector, so both must be filled and cleared together.
struct LinkToKnobDialog::Private {
    KnobIPtr from;
    std::vector<NodePtr> nodes;
    std::vector<KnobIPtr> knobs;
    QComboBox* nodeChoice = nullptr;
    QComboBox* knobChoice = nullptr;
};

LinkToKnobDialog::LinkToKnobDialog(const KnobGuiPtr& from, QWidget* parent)
    : QDialog(parent), _imp(std::make_unique<Private>()) {
    setWindowTitle(tr("Link to"));
    _imp->from = from ? from->getKnob() : KnobIPtr();
    auto* layout = new QFormLayout(this);
    _imp->nodeChoice = new QComboBox(this);
    _imp->knobChoice = new QComboBox(this);
    layout->addRow(tr("Node:"), _imp->nodeChoice);
    layout->addRow(tr("Parameter:"), _imp->knobChoice);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);

    // A null source, or one without a holder or an application, leaves both lists empty, and
    // `getSelectedKnobs` then returns null.
    KnobHolder* holder = _imp->from ? _imp->from->getHolder() : nullptr;
    const AppInstancePtr app = holder ? holder->getApp() : AppInstancePtr();
    if (app && app->getProject()) {
        NodesList nodes;
        app->getProject()->getNodes_recursive(nodes, true);
        for (const NodePtr& node : nodes) {
            _imp->nodes.push_back(node);
            _imp->nodeChoice->addItem(QString::fromStdString(node->getFullyQualifiedName()));
        }
    }
    // Connected only after the list is filled, since adding the first item to an empty combo box
    // already changes its current index. The direct call then fills the parameters of the first
    // node, or gets -1 when there are no nodes.
    connect(_imp->nodeChoice, qOverload<int>(&QComboBox::currentIndexChanged), this, &LinkToKnobDialog::onNodeChosen);
    onNodeChosen(_imp->nodeChoice->currentIndex());
}

LinkToKnobDialog::~LinkToKnobDialog() = default;

void LinkToKnobDialog::onNodeChosen(int index) {
    _imp->knobChoice->clear();
    _imp->knobs.clear();
    if (index < 0 || index >= int(_imp->nodes.size())) return;
    const EffectInstancePtr effect = _imp->nodes[index]->getEffectInstance();
    if (!effect) return;
    for (const KnobIPtr& knob : effect->getKnobs()) {
        // Skipped knobs enter neither the vector nor the box, so the indices still match. The
        // source itself is left out, as it cannot link to itself.
        if (knob == _imp->from || knob->getIsSecret() || !_imp->from || !_imp->from->isTypeCompatible(knob)) continue;
        _imp->knobs.push_back(knob);
        _imp->knobChoice->addItem(QString::fromStdString(knob->getLabel() + " (" + knob->getName() + ")"));
    }
}

KnobIPtr LinkToKnobDialog::getSelectedKnobs() const {
    const int index = _imp->knobChoice->currentIndex();
    return index >= 0 && index < int(_imp->knobs.size()) ? _imp->knobs[index] : KnobIPtr();
}

}  // namespace Ombrix
