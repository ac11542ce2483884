/*
 * Builds a form in which the user names a node, picks one of its parameters and says where a link
 * to it should go. The constructor collects the candidate nodes and the user pages and groups
 * once; the slots then refill the parameter and group lists as the fields change. Completing a
 * node name fills the parameter list, and any text that no longer names that node empties it
 * again. The choice is read through getSelectedKnob, which checks once more that the field still
 * names the listed node. The parameter is handed out as its widget, so choosing one may create the
 * settings panel of its node.
 */
#include "gui/dialogs/PickKnobDialog.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeCollection.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/types/KnobGroup.h"
#include "engine/knobs/types/KnobPage.h"
#include "engine/knobs/types/KnobParametric.h"
#include "engine/node/Node.h"
#include "gui/dialogs/NodeChoiceWords.h"
#include "gui/knobs/KnobGui.h"
#include "gui/nodegraph/NodeCreationDialog.h"
#include "gui/nodegraph/NodeGui.h"
#include "gui/panel/NodeSettingsPanel.h"
#include "gui/widgets/Button.h"
#include "gui/widgets/ComboBox.h"
#include "gui/widgets/Label.h"

namespace Ombrix {

namespace {

bool offersParameters(const NodePtr& node) {
    // The decoder or encoder that a Read or Write node holds is no node of the graph: the user picks from the node.
    return node && !node->getParentMultiInstance() && !node->getIOContainer() && node->isActivated() &&
           !node->getKnobs().empty();
}

/// The widget of the node's parameter; the node's panel is made, hidden and closed, when it has none yet.
KnobGuiPtr findKnobGuiOfKnob(const NodePtr& node, const KnobIPtr& knob) {
    // The widgets belong to the node's item in the graph, so a node without a NodeGui gives null
    // here, as does one whose panel cannot be made.
    auto item = node ? std::dynamic_pointer_cast<NodeGui>(node->getNodeGui()) : NodeGuiPtr();
    if (!item) return KnobGuiPtr();
    DockablePanel* panel = item->getSettingsPanel();
    if (!panel) {
        // The panel is read again after it is created, since the pointer fetched above is null.
        // Hiding and closing it keep it from opening in front of the user, who only asked for a
        // list of parameters.
        item->ensurePanelCreated();
        item->setVisibleSettingsPanel(false);
        panel = item->getSettingsPanel();
        if (!panel) return KnobGuiPtr();
        panel->setClosed(true);
    } else if (panel->isClosed()) {
        panel->setClosed(true);
    }
    // The mapping holds its parameters weakly, so each is locked for the comparison and one that
    // has expired matches no live parameter.
    for (const auto& [weak, gui] : panel->getKnobsMapping())
        if (weak.lock() == knob) return gui;
    return KnobGuiPtr();
}

}  // namespace

// State shared by the constructor and the slots. The parameter list, `listedNode` and
// `selectedParamGui` belong together: they are filled together when a node is completed, and must
// be dropped together when the field stops naming it.
struct PickKnobDialog::Private {
    DockablePanel* panel = nullptr;
    CompleterLineEdit* nodeField = nullptr;
    ComboBox* paramCombo = nullptr;
    Label* aliasLabel = nullptr;
    QCheckBox* aliasCheckBox = nullptr;
    Label* pageLabel = nullptr;
    ComboBox* pageCombo = nullptr;
    Label* groupLabel = nullptr;
    ComboBox* groupCombo = nullptr;
    // Filled in step with `pageCombo`, so an index of the combo box is also an index here.
    std::vector<KnobPagePtr> pages;
    // The user groups of all pages; the group list shows those of the chosen page.
    std::vector<KnobGroupPtr> groups;
    NodesList candidateNodes;
    /// The word that names each candidate in the node field, in the order of `candidateNodes`.
    QStringList candidateWords;
    // Keyed by script name, which is also the text shown in `paramCombo`, so that the current text
    // finds the parameter.
    std::map<QString, KnobIPtr> candidateParams;
    // Null while no node is listed, or when no widget was found for the chosen parameter.
    KnobGuiPtr selectedParamGui;
    /// The node whose parameters `candidateParams` lists.
    NodePtr listedNode;

    // Resolved from the text at each call and not remembered, so it follows what is typed; null
    // when the text is no candidate's word.
    NodePtr chosenNode() const { return nodeNamedBy(candidateNodes, candidateWords, nodeField->text()); }

    /// The list shows the parameters of the node that the field names, or none.
    void dropListOfUnnamedNode() {
        // Runs at each edit of the text. Nothing happens while the text still names the listed
        // node or when no node is listed, so the list is cleared once and not at each key.
        if (!forgetNodeNoLongerNamed(listedNode, candidateParams, candidateNodes, candidateWords, nodeField->text()))
            return;
        selectedParamGui.reset();
        paramCombo->clear();
    }

    // Looks the shown name up among the groups. The "-" entry and a node without user pages both
    // mean no group.
    KnobGroupPtr getSelectedGroup() const {
        if (pages.empty() || groupCombo->getCurrentIndexText() == QLatin1String("-")) return KnobGroupPtr();
        const std::string name = groupCombo->getCurrentIndexText().toStdString();
        for (const KnobGroupPtr& group : groups)
            if (group->getName() == name) return group;
        return KnobGroupPtr();
    }

    // A parametric parameter can only go in as an alias, so the box is ticked and locked for it.
    // Moving on to another kind unlocks the box but leaves it ticked. Without a selected widget
    // the box stays as it was.
    void refreshAliasCheckBox() {
        if (!selectedParamGui) return;
        const bool parametric = bool(std::dynamic_pointer_cast<KnobParametric>(selectedParamGui->getKnob()));
        if (parametric) aliasCheckBox->setChecked(true);
        aliasLabel->setEnabled(!parametric);
        aliasCheckBox->setEnabled(!parametric);
    }
};

PickKnobDialog::PickKnobDialog(DockablePanel* panel, QWidget* parent)
    : QDialog(parent), _imp(std::make_unique<Private>()) {
    // The managed node is reached through its panel and its graph item, and a null at any step
    // ends in the exception below, before any child widget is built.
    auto* nodePanel = dynamic_cast<NodeSettingsPanel*>(panel);
    const NodeGuiPtr item = nodePanel ? nodePanel->getNodeGui() : NodeGuiPtr();
    const NodePtr node = item ? item->getNode() : NodePtr();
    if (!node) throw std::logic_error("PickKnobDialog::PickKnobDialog()");
    _imp->panel = panel;

    // Candidates come from three places: the nodes beside this one, the group node that encloses
    // them, and, when this node is itself a group, the nodes inside it. A node in the group Group1
    // can thus link to its siblings and to Group1.
    const NodeCollectionPtr collection = node->getGroup();
    if (collection) {
        for (const NodePtr& n : collection->getNodes())
            if (offersParameters(n)) _imp->candidateNodes.push_back(n);
        // At the top level of a project the collection is not a NodeGroup, so there is no
        // enclosing node to add.
        if (auto group = std::dynamic_pointer_cast<NodeGroup>(collection))
            if (const NodePtr groupNode = group->getNode()) _imp->candidateNodes.push_back(groupNode);
    }
    if (auto asGroup = std::dynamic_pointer_cast<NodeGroup>(node->getEffectInstance())) {
        // Inner nodes also need a graph item, as their parameter widgets are found through it.
        for (const NodePtr& inner : asGroup->getNodes())
            if (inner->getNodeGui() && offersParameters(inner)) _imp->candidateNodes.push_back(inner);
    }
    _imp->candidateWords = nodeChoiceWords(_imp->candidateNodes);
    // Only a copy is sorted for the completer. `candidateWords` must keep the order of
    // `candidateNodes`, because a word is matched to its node by position: sorting it would make a
    // name pick another node.
    QStringList labels = _imp->candidateWords;
    std::sort(labels.begin(), labels.end());

    auto* layout = new QGridLayout(this);
    auto* nodeLabel = new Label(QCoreApplication::translate("PickKnobDialog", "Node:"), this);
    _imp->nodeField = new CompleterLineEdit(labels, labels, false, this);
    _imp->nodeField->setToolTip(Qt::convertFromPlainText(
        QCoreApplication::translate("PickKnobDialog", "Input the name of a node in the current project."),
        Qt::WhiteSpaceNormal));
    _imp->nodeField->setFocus(Qt::PopupFocusReason);
    _imp->paramCombo = new ComboBox(this);
    connect(_imp->paramCombo, qOverload<int>(&ComboBox::currentIndexChanged), this,
            &PickKnobDialog::onKnobComboIndexChanged);

    const QString aliasTip = Qt::convertFromPlainText(
        QCoreApplication::translate(
            "PickKnobDialog",
            "If checked, an alias of the selected parameter will be created, coyping entirely its state. Only the "
            "script-name, label and tooltip will be editable.\nFor choice parameters this will also dynamically "
            "refresh the menu entries when the original parameter's menu is changed.\nWhen unchecked, a simple "
            "expression will be set linking the two parameters, but things such as dynamic menus will be disabled."),
        Qt::WhiteSpaceNormal);
    _imp->aliasLabel = new Label(QCoreApplication::translate("PickKnobDialog", "Make Alias:"), this);
    _imp->aliasLabel->setToolTip(aliasTip);
    _imp->aliasCheckBox = new QCheckBox(this);
    _imp->aliasCheckBox->setToolTip(aliasTip);
    _imp->aliasCheckBox->setChecked(true);
    // The two signals split the work: a chosen completion fills the parameter list, while each
    // change of the text can only empty it.
    connect(_imp->nodeField, &CompleterLineEdit::itemCompletionChosen, this,
            &PickKnobDialog::onNodeComboEditingFinished);
    connect(_imp->nodeField, &QLineEdit::textChanged, this, [this] { _imp->dropListOfUnnamedNode(); });

    const QString pageTip = Qt::convertFromPlainText(
        QCoreApplication::translate("PickKnobDialog", "Select the page into which the parameter will be created."),
        Qt::WhiteSpaceNormal);
    _imp->pageLabel = new Label(QCoreApplication::translate("PickKnobDialog", "Page:"), this);
    _imp->pageLabel->setToolTip(pageTip);
    _imp->pageCombo = new ComboBox(this);
    _imp->pageCombo->setToolTip(pageTip);
    connect(_imp->pageCombo, qOverload<int>(&ComboBox::currentIndexChanged), this,
            &PickKnobDialog::onPageComboIndexChanged);
    // Only pages and groups that the user added are offered as destinations. Both lists are
    // collected before onPageComboIndexChanged runs below, which filters the groups by page.
    for (const KnobIPtr& knob : node->getKnobs()) {
        if (!knob->isUserKnob()) continue;
        if (auto page = std::dynamic_pointer_cast<KnobPage>(knob)) {
            _imp->pages.push_back(page);
            _imp->pageCombo->addItem(QString::fromStdString(page->getName()));
        } else if (auto group = std::dynamic_pointer_cast<KnobGroup>(knob)) {
            _imp->groups.push_back(group);
        }
    }
    // Without user pages there is nothing to choose, so the row is hidden; onPageComboIndexChanged
    // hides the group fields for the same reason.
    if (_imp->pageCombo->count() == 0) {
        _imp->pageLabel->hide();
        _imp->pageCombo->hide();
    }
    const QString groupTip = Qt::convertFromPlainText(
        QCoreApplication::translate("PickKnobDialog", "Select the group into which the parameter will be created."),
        Qt::WhiteSpaceNormal);
    _imp->groupLabel = new Label(QCoreApplication::translate("PickKnobDialog", "Group:"), this);
    _imp->groupLabel->setToolTip(groupTip);
    _imp->groupCombo = new ComboBox(this);
    _imp->groupCombo->setToolTip(groupTip);
    // Called by hand to fill the group list for the first page. It touches the group label and
    // combo box, so both must exist by now.
    onPageComboIndexChanged(0);

    auto* buttons = new DialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    layout->addWidget(nodeLabel, 0, 0);
    layout->addWidget(_imp->nodeField, 0, 1);
    layout->addWidget(_imp->paramCombo, 0, 2);
    layout->addWidget(_imp->aliasLabel, 1, 0);
    layout->addWidget(_imp->aliasCheckBox, 1, 1);
    layout->addWidget(_imp->pageLabel, 2, 0);
    layout->addWidget(_imp->pageCombo, 2, 1);
    layout->addWidget(_imp->groupLabel, 2, 2);
    layout->addWidget(_imp->groupCombo, 2, 3);
    layout->addWidget(buttons, 3, 0, 1, 3);

    // Opens the completion list shortly after the constructor returns, from the event loop. With
    // the field as the timer's context object, the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(25, _imp->nodeField, &CompleterLineEdit::showCompleter);
}

PickKnobDialog::~PickKnobDialog() = default;

CompleterLineEdit* PickKnobDialog::nodeField() const {
    return _imp->nodeField;
}
ComboBox* PickKnobDialog::paramCombo() const {
    return _imp->paramCombo;
}
ComboBox* PickKnobDialog::pageCombo() const {
    return _imp->pageCombo;
}
ComboBox* PickKnobDialog::groupCombo() const {
    return _imp->groupCombo;
}
QCheckBox* PickKnobDialog::aliasCheckBox() const {
    return _imp->aliasCheckBox;
}

// `makeAlias` and `group` are written even when null is returned, so a caller must test the
// returned widget before using them. All three pointers must be valid.
KnobGuiPtr PickKnobDialog::getSelectedKnob(bool* makeAlias, KnobPagePtr* page, KnobGroupPtr* group) const {
    // The range test also covers a combo box with no active entry, and then the caller's `page`
    // keeps its value.
    const int index = _imp->pageCombo->activeIndex();
    if (index >= 0 && index < int(_imp->pages.size())) *page = _imp->pages[index];
    *group = _imp->getSelectedGroup();
    *makeAlias = _imp->aliasCheckBox->isChecked();
    // The name typed over the chosen node, without a completion chosen, leaves the parameters of the node chosen
    // before: none of them is picked for a node that the field no longer names.
    const bool ofNamedNode = _imp->listedNode && _imp->chosenNode() == _imp->listedNode;
    return ofNamedNode ? _imp->selectedParamGui : KnobGuiPtr();
}

// Rebuilds the list for the node now named. The old entries, map and widget go first, so an
// unknown name leaves an empty list and no selection.
void PickKnobDialog::onNodeComboEditingFinished() {
    _imp->paramCombo->clear();
    _imp->candidateParams.clear();
    _imp->selectedParamGui.reset();
    const NodePtr node = _imp->chosenNode();
    _imp->listedNode = node;
    if (!node) return;
    for (const KnobIPtr& knob : node->getKnobs()) {
        // A parameter that the project does not save could not bring its link back from the file.
        if (knob->getIsSecret() || !knob->getIsPersistent() || std::dynamic_pointer_cast<KnobPage>(knob) ||
            std::dynamic_pointer_cast<KnobGroup>(knob))
            continue;
        // A parameter with values but no script name could be neither shown nor looked up by name.
        if (knob->getName().empty() && knob->getDimension() > 0) continue;
        // Stops asking once a widget is found. The first call may create the node's panel, which
        // the later lookups of onKnobComboIndexChanged then reuse.
        if (!_imp->selectedParamGui) _imp->selectedParamGui = findKnobGuiOfKnob(node, knob);
        const QString name = QString::fromStdString(knob->getName());
        _imp->candidateParams.emplace(name, knob);
        _imp->paramCombo->addItem(name);
    }
    _imp->refreshAliasCheckBox();
    // Set without a signal, since the selected widget and the alias box have just been brought up
    // to date.
    _imp->paramCombo->setCurrentIndex_no_emit(0);
}

// Goes from the shown text to the parameter and on to its widget. The selection is reset first, so
// a text that is not in the map, such as that of an emptied list, leaves none.
void PickKnobDialog::onKnobComboIndexChanged(int) {
    const NodePtr node = _imp->chosenNode();
    _imp->selectedParamGui.reset();
    if (node) {
        const auto found = _imp->candidateParams.find(_imp->paramCombo->getCurrentIndexText());
        if (found != _imp->candidateParams.end()) _imp->selectedParamGui = findKnobGuiOfKnob(node, found->second);
    }
    _imp->refreshAliasCheckBox();
}

// Refills the group list for the page at `index`. The page is found by its name, and "-" comes
// first, so that no group is the default after each change of page.
void PickKnobDialog::onPageComboIndexChanged(int index) {
    if (_imp->pages.empty()) {
        _imp->groupLabel->hide();
        _imp->groupCombo->hide();
    }
    _imp->groupCombo->clear();
    _imp->groupCombo->addItem(QStringLiteral("-"));
    const std::string pageName = _imp->pageCombo->itemText(index).toStdString();
    KnobPagePtr page;
    for (const KnobPagePtr& p : _imp->pages) {
        if (p->getName() == pageName) {
            page = p;
            break;
        }
    }
    // With no such page the list holds "-" alone.
    if (!page) return;
    // The top-level page is compared, not the direct parent, so a group nested in another group is
    // listed under the page that holds them both.
    for (const KnobGroupPtr& group : _imp->groups)
        if (group->getTopLevelPage() == page) _imp->groupCombo->addItem(QString::fromStdString(group->getName()));
}

}  // namespace Ombrix
