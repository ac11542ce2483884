#include "gui/dialogs/LinkToKnobDialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobButton.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/node/Node.h"
#include "gui/dialogs/NodeChoiceWords.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Label.h"

namespace Ombrix {

NodesList linkCandidateNodes(const NodePtr& node) {
    NodesList nodes;
    const NodeCollectionPtr collection = node ? node->getGroup() : NodeCollectionPtr();
    if (!collection) return nodes;
    collection->getActiveNodes(&nodes);
    // The decoder or encoder that a Read or Write node holds is no node of the graph: the user links to the node.
    nodes.remove_if([](const NodePtr& candidate) { return candidate && candidate->getIOContainer(); });
    if (auto group = std::dynamic_pointer_cast<NodeGroup>(collection)) {
        if (const NodePtr groupNode = group->getNode()) nodes.push_back(groupNode);
    }
    return nodes;
}

bool isLinkCandidate(const KnobIPtr& source, const KnobIPtr& candidate) {
    if (!source || !candidate || candidate == source || candidate->getIsSecret()) return false;
    // A parameter that the project does not save (such as one that shows the selected shape's value) would leave
    // the link out of the file.
    if (!candidate->getIsPersistent()) return false;
    if (std::dynamic_pointer_cast<KnobPage>(candidate) || std::dynamic_pointer_cast<KnobGroup>(candidate) ||
        std::dynamic_pointer_cast<KnobButton>(candidate))
        return false;
    if (!source->isTypeCompatible(candidate) || candidate->getName().empty()) return false;
    for (int d = 0; d < candidate->getDimension(); ++d) {
        if (candidate->isSlave(d) || !candidate->isEnabled(d)) return false;
    }
    return true;
}

struct LinkToKnobDialog::Private {
    KnobGuiPtr sourceKnobGui;
    CompleterLineEdit* nodeField = nullptr;
    ComboBox* paramCombo = nullptr;
    NodesList candidateNodes;
    /// The word that names each candidate in the node field, in the order of `candidateNodes`.
    QStringList candidateWords;
    std::map<QString, KnobIPtr> candidateParams;
    /// The node whose parameters `candidateParams` lists.
    NodePtr listedNode;

    /// The first candidate that the node field names, or null.
    NodePtr chosenNode() const { return nodeNamedBy(candidateNodes, candidateWords, nodeField->text()); }

    /// The list shows the parameters of the node that the field names, or none.
    void dropListOfUnnamedNode() {
        if (forgetNodeNoLongerNamed(listedNode, candidateParams, candidateNodes, candidateWords, nodeField->text()))
            paramCombo->clear();
    }
};

LinkToKnobDialog::LinkToKnobDialog(const KnobGuiPtr& from, QWidget* parent)
    : QDialog(parent), _imp(std::make_unique<Private>()) {
    _imp->sourceKnobGui = from;
    const KnobIPtr knob = from ? from->getKnob() : KnobIPtr();
    auto* effect = knob ? dynamic_cast<EffectInstance*>(knob->getHolder()) : nullptr;
    if (!effect) throw std::logic_error("");

    auto* layout = new QVBoxLayout(this);
    auto* selectionRow = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(selectionRow);
    rowLayout->addWidget(new Label(QCoreApplication::translate("LinkToKnobDialog", "Parent:"), selectionRow));

    _imp->candidateNodes = linkCandidateNodes(effect->getNode());
    _imp->candidateWords = nodeChoiceWords(_imp->candidateNodes);
    QStringList labels = _imp->candidateWords;
    std::sort(labels.begin(), labels.end());
    _imp->nodeField = new CompleterLineEdit(labels, labels, false, this);
    _imp->nodeField->setToolTip(Qt::convertFromPlainText(
        QCoreApplication::translate("LinkToKnobDialog", "Input the name of a node in the current project."),
        Qt::WhiteSpaceNormal));
    rowLayout->addWidget(_imp->nodeField);
    _imp->paramCombo = new ComboBox(selectionRow);
    rowLayout->addWidget(_imp->paramCombo);
    rowLayout->addStretch();
    layout->addWidget(selectionRow);

    auto* buttons = new DialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(_imp->nodeField, &CompleterLineEdit::itemCompletionChosen, this,
            &LinkToKnobDialog::onNodeComboEditingFinished);
    connect(_imp->nodeField, &QLineEdit::textChanged, this, [this] { _imp->dropListOfUnnamedNode(); });
    _imp->nodeField->setFocus(Qt::PopupFocusReason);
    QTimer::singleShot(25, _imp->nodeField, &CompleterLineEdit::showCompleter);
}

LinkToKnobDialog::~LinkToKnobDialog() = default;

CompleterLineEdit* LinkToKnobDialog::nodeField() const {
    return _imp->nodeField;
}
ComboBox* LinkToKnobDialog::paramCombo() const {
    return _imp->paramCombo;
}
NodesList LinkToKnobDialog::candidateNodes() const {
    return _imp->candidateNodes;
}

void LinkToKnobDialog::onNodeComboEditingFinished() {
    _imp->paramCombo->clear();
    _imp->candidateParams.clear();
    const NodePtr chosen = _imp->chosenNode();
    _imp->listedNode = chosen;
    if (!chosen) return;
    const KnobIPtr source = _imp->sourceKnobGui ? _imp->sourceKnobGui->getKnob() : KnobIPtr();
    for (const KnobIPtr& knob : chosen->getKnobs()) {
        if (!isLinkCandidate(source, knob)) continue;
        const QString name = QString::fromStdString(knob->getName());
        if (_imp->candidateParams.emplace(name, knob).second) _imp->paramCombo->addItem(name);
    }
}

KnobIPtr LinkToKnobDialog::getSelectedKnobs() const {
    // The name typed over the chosen node, without a completion chosen, leaves the list of the node chosen before:
    // the link goes to no node but the one the field names.
    if (_imp->paramCombo->count() == 0 || !_imp->listedNode || _imp->chosenNode() != _imp->listedNode)
        return KnobIPtr();
    const auto found = _imp->candidateParams.find(_imp->paramCombo->getCurrentIndexText());
    return found == _imp->candidateParams.end() ? KnobIPtr() : found->second;
}

}  // namespace Ombrix
