// What the user parameter dialog's fields do to the holder: a new parameter made from them, or the edited one
// changed in place, and the expressions that follow a renamed parameter.

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/animation/Curve.h"
#include "engine/app/AppInstance.h"
#include "engine/app/Dialogs.h"
#include "engine/effect/EffectInstance.h"
#include "engine/group/NodeGroup.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/node/Node.h"
#include "engine/project/Project.h"
#include "gui/panel/AddKnobDialogPrivate.h"

namespace Ombrix {

namespace {

/// Before `knob` leaves its page or group: the parameter before it, when it kept `knob` on its row, now ends the
/// row where `knob` ended it, so that the parameters after `knob` keep their rows.
void closeRowBehind(const KnobIPtr& knob) {
    const auto parent = std::dynamic_pointer_cast<KnobContainer>(knob->getParentKnob());
    if (!parent) return;
    const KnobsVec children = parent->getChildren();
    const auto it = std::find(children.begin(), children.end(), knob);
    if (it == children.end() || it == children.begin()) return;
    const KnobIPtr& previous = *(it - 1);
    if (!previous->isNewLineActivated()) previous->setAddNewLine(knob->isNewLineActivated());
}

/// The keys of a menu name options by their place: where the options moved, each key goes to its option's new place,
/// or to `byDefault` where its option is gone. A menu that follows another's keys has none of its own to change.
void followOptionsWithKeys(KnobChoice& choice, const std::vector<ChoiceOption>& before,
                           const std::vector<ChoiceOption>& after, int byDefault) {
    if (choice.getMaster(0).second) return;
    const CurvePtr curve = choice.getCurve(ViewSpec(0), 0);
    if (!curve || !curve->isAnimated()) return;
    Curve moved(*curve);
    bool changed = false;
    const KeyFrameSet keys = curve->getKeyFrames_mt_safe();
    int index = 0;
    for (const KeyFrame& key : keys) {
        const int was = static_cast<int>(std::lround(key.getValue()));
        int now = was;
        if (was >= 0 && was < static_cast<int>(before.size())) {
            const auto found = std::find_if(after.begin(), after.end(),
                                            [&](const ChoiceOption& option) { return option.id == before[was].id; });
            now = found != after.end() ? static_cast<int>(found - after.begin()) : byDefault;
        }
        if (now != was) {
            moved.setKeyFrameValueAndTime(key.getTime(), now, index);
            changed = true;
        }
        ++index;
    }
    if (changed) choice.cloneCurve(ViewSpec(0), 0, moved);
}

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

/// The options of a menu's text: one a line, "ID<?>tooltip". A line left as the dialog showed one of `shown`, the
/// options of the edited menu, stands for that option as it is: its help may have more lines than the field shows.
std::vector<ChoiceOption> parseMenuItems(const QString& text, const std::vector<ChoiceOption>& shown = {}) {
    std::vector<ChoiceOption> options;
    if (text.isEmpty()) return options;
    QStringList lines = text.split('\n');
    // A last line break ends the last line; it starts none.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    for (const QString& line : lines) {
        const auto same = std::find_if(shown.begin(), shown.end(),
                                       [&](const ChoiceOption& option) { return menuItemLine(option) == line; });
        if (same != shown.end()) {
            options.push_back(*same);
            continue;
        }
        const int p = line.indexOf(QStringLiteral("<?>"));
        if (p < 0)
            options.emplace_back(line.toStdString(), std::string(), std::string());
        else
            options.emplace_back(line.left(p).toStdString(), std::string(), line.mid(p + 3).toStdString());
    }
    return options;
}

}  // namespace

QString menuItemLine(const ChoiceOption& option) {
    QString line = QString::fromStdString(option.id);
    if (!option.tooltip.empty()) line += QStringLiteral("<?>") + QString::fromStdString(option.tooltip);
    for (QChar& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

std::string renameParameterInExpression(const std::string& expression, const std::string& oldName,
                                        const std::string& newName, const std::vector<std::string>& owners,
                                        bool bareNames) {
    if (oldName.empty() || oldName == newName) return expression;
    // Whether the text before `end` names the parameter's node: one of `owners`, whole.
    const auto ownedAt = [&](size_t end) {
        const std::string before = expression.substr(0, end);
        return std::any_of(owners.begin(), owners.end(), [&](const std::string& owner) {
            if (owner.empty() || before.size() < owner.size()) return false;
            if (before.compare(before.size() - owner.size(), owner.size(), owner) != 0) return false;
            const size_t start = before.size() - owner.size();
            return start == 0 || !isIdentifierChar(before[start - 1]);
        });
    };
    // Whether the quote at `i` opens the argument of "<owner>.getParam(".
    const auto opensParamName = [&](size_t i) {
        static const std::string call = ".getParam(";
        size_t end = i;
        while (end > 0 && std::isspace(static_cast<unsigned char>(expression[end - 1]))) --end;
        if (end < call.size() || expression.compare(end - call.size(), call.size(), call) != 0) return false;
        return ownedAt(end - call.size());
    };
    std::string result;
    result.reserve(expression.size());
    char quote = 0;
    for (size_t i = 0; i < expression.size();) {
        const char c = expression[i];
        if (quote) {
            result += c;
            if (c == '\\' && i + 1 < expression.size()) {
                result += expression[++i];
            } else if (c == quote) {
                quote = 0;
            }
            ++i;
            continue;
        }
        if (c == '\'' || c == '"') {
            // The name given to getParam of the node is the parameter's name in quotes.
            const size_t close = i + 1 + oldName.size();
            if (close < expression.size() && expression[close] == c &&
                expression.compare(i + 1, oldName.size(), oldName) == 0 && opensParamName(i)) {
                result += c + newName + c;
                i = close + 1;
                continue;
            }
            quote = c;
            result += c;
            ++i;
            continue;
        }
        if (!isIdentifierChar(c)) {
            result += c;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < expression.size() && isIdentifierChar(expression[end])) ++end;
        const std::string word = expression.substr(i, end - i);
        bool rename = word == oldName && !std::isdigit(static_cast<unsigned char>(word[0]));
        if (rename && !(i > 0 && expression[i - 1] == '.')) {
            rename = bareNames;
        } else if (rename) {
            // An attribute: only of this node. An owner may be a path ("thisNode.Blur1"), which must then stand
            // whole before the dot.
            rename = ownedAt(i - 1);
        }
        result += rename ? newName : word;
        i = end;
    }
    return result;
}
void AddKnobDialogPrivate::setNewLineOfPrevious(const KnobIPtr& knob) const {
    const auto parent = std::dynamic_pointer_cast<KnobContainer>(knob->getParentKnob());
    if (!parent) return;
    const KnobsVec children = parent->getChildren();
    const auto it = std::find(children.begin(), children.end(), knob);
    if (it == children.end() || it == children.begin()) return;
    (*(it - 1))->setAddNewLine(startNewLineBox->isChecked());
}

KnobIPtr AddKnobDialogPrivate::createKnobFromSelection(int type, int indexInParent) {
    const std::string label = labelLineEdit->text().toStdString();
    KnobHolder* h = holder();
    KnobIPtr knob;
    const int dimension = AddKnobDialog::dataTypeDim(AddKnobDialog::ParamDataTypeEnum(type));
    switch (type) {
        case 0: case 1: case 2: {
            auto k = KnobFactory::createKnob<KnobInt>(h, label, dimension, false);
            applyRangeAndDefaults<int>(*k, true);
            knob = k;
            break;
        }
        case 3: case 4: case 5: {
            auto k = KnobFactory::createKnob<KnobDouble>(h, label, dimension, false);
            applyRangeAndDefaults<double>(*k, true);
            knob = k;
            break;
        }
        case 6: case 7: {
            auto k = KnobFactory::createKnob<KnobColor>(h, label, dimension, false);
            applyRangeAndDefaults<double>(*k, true);
            knob = k;
            break;
        }
        case 8: {
            const std::vector<ChoiceOption> options = parseMenuItems(menuItemsArea->toPlainText());
            const int index = choiceDefaultIndex(options);  // checked before anything is made
            auto k = KnobFactory::createKnob<KnobChoice>(h, label, 1, false);
            k->populateChoices(options);
            k->setDefaultValue(index, 0);
            knob = k;
            break;
        }
        case 9: {
            auto k = KnobFactory::createKnob<KnobBool>(h, label, 1, false);
            k->setDefaultValue(defaultBool->isChecked(), 0);
            knob = k;
            break;
        }
        case 10: case 11: {
            auto k = KnobFactory::createKnob<KnobString>(h, label, 1, false);
            if (multiLine->isChecked()) {
                k->setAsMultiLine();
                if (richText->isChecked()) k->setUsesRichText(true);
            } else if (type == 10) {
                k->setAsLabel();
            }
            k->setDefaultValue(defaultStr->text().toStdString(), 0);
            knob = k;
            break;
        }
        case 12: {
            auto k = KnobFactory::createKnob<KnobFile>(h, label, 1, false);
            if (sequenceDialog->isChecked()) k->setSequenceInput();
            k->setDefaultValue(defaultStr->text().toStdString(), 0);
            knob = k;
            break;
        }
        case 13: {
            auto k = KnobFactory::createKnob<KnobOutputFile>(h, label, 1, false);
            if (sequenceDialog->isChecked()) k->setSequenceOutput();
            k->setDefaultValue(defaultStr->text().toStdString(), 0);
            knob = k;
            break;
        }
        case 14: {
            auto k = KnobFactory::createKnob<KnobPath>(h, label, 1, false);
            if (multiPath->isChecked()) k->setMultiPath(true);
            k->setDefaultValue(defaultStr->text().toStdString(), 0);
            knob = k;
            break;
        }
        case 15: {
            auto k = KnobFactory::createKnob<KnobGroup>(h, label, 1, false);
            if (groupAsTab->isChecked()) k->setAsTab();
            k->setDefaultValue(true, 0);
            knob = k;
            break;
        }
        case 16: knob = KnobFactory::createKnob<KnobPage>(h, label, 1, false); break;
        case 17: knob = KnobFactory::createKnob<KnobButton>(h, label, 1, false); break;
        case 18: knob = KnobFactory::createKnob<KnobSeparator>(h, label, 1, false); break;
        default: throw std::invalid_argument("no such type of parameter");
    }
    if (!knob) throw std::runtime_error("The parameter could not be created.");
    try {
        knob->setAsUserKnob(true);
        if (knob->canAnimate()) knob->setAnimationEnabled(animatesCheckbox->isChecked());
        knob->setEvaluateOnChange(evaluatesOnChange->isChecked());
        knob->setSecretByDefault(hideBox->isChecked());
        knob->setName(nameLineEdit->text().toStdString(), true);
        knob->setHintToolTip(tooltipArea->toPlainText().toStdString());
    } catch (...) {
        // A refused parameter leaves nothing behind in the holder.
        h->deleteKnob(knob.get(), true);
        throw;
    }
    currentKnob = knob;
    placeKnob(knob, type, indexInParent);
    if (auto* effect = dynamic_cast<EffectInstance*>(h)) {
        if (const NodePtr node = effect->getNode()) node->declarePythonFields();
    }
    return knob;
}

void AddKnobDialogPrivate::editInPlace() {
    const KnobIPtr knob = currentKnob;
    const std::string oldName = knob->getName();
    const std::string newName = nameLineEdit->text().toStdString();
    const int type = AddKnobDialog::getChoiceIndexFromKnobType(knob.get());

    // Everything that can fail is checked before anything changes.
    std::vector<ChoiceOption> options;
    int choiceDefault = 0;
    auto choice = std::dynamic_pointer_cast<KnobChoice>(knob);
    if (choice) {
        options = parseMenuItems(menuItemsArea->toPlainText(), choice->getEntries_mt_safe());
        try {
            choiceDefault = choiceDefaultIndex(options);
        } catch (const std::invalid_argument&) {
            // The menu of a parameter that another follows is not shown: only the default was typed.
            if (!aliasFollower) throw;
            throw std::invalid_argument(
                QCoreApplication::translate("AddKnobDialog",
                                            "The default value \"%1\" does not exist in the defined menu items.")
                    .arg(defaultStr->text())
                    .toStdString());
        }
        // The labels of the options that stay are kept.
        const std::vector<ChoiceOption> old = choice->getEntries_mt_safe();
        for (ChoiceOption& option : options) {
            for (const ChoiceOption& previous : old) {
                if (previous.id == option.id) {
                    option.label = previous.label;
                    break;
                }
            }
        }
    }
    if (newName != oldName) {
        try {
            knob->setName(newName, true);
        } catch (...) {
            knob->setName(oldName, false);
            throw;
        }
    }

    if (std::dynamic_pointer_cast<KnobPage>(knob)) {
        knob->setLabel(labelLineEdit->text().toStdString());
    } else {
        if (labelLineEdit->isVisibleTo(dialog)) knob->setLabel(labelLineEdit->text().toStdString());
        knob->setHintToolTip(tooltipArea->toPlainText().toStdString());
        if (hideBox->isVisibleTo(dialog)) {
            knob->setSecretByDefault(hideBox->isChecked());
            knob->setSecret(hideBox->isChecked());
        }
        if (!aliasFollower) {
            if (knob->canAnimate() && animatesCheckbox->isVisibleTo(dialog))
                knob->setAnimationEnabled(animatesCheckbox->isChecked());
            if (evaluatesOnChange->isVisibleTo(dialog)) knob->setEvaluateOnChange(evaluatesOnChange->isChecked());
        }
        const bool range = rangeChangedSinceShown();
        if (auto k = std::dynamic_pointer_cast<KnobInt>(knob)) applyRangeAndDefaults<int>(*k, range, false);
        else if (auto k = std::dynamic_pointer_cast<KnobDouble>(knob)) applyRangeAndDefaults<double>(*k, range, false);
        else if (auto k = std::dynamic_pointer_cast<KnobColor>(knob)) applyRangeAndDefaults<double>(*k, range, false);
        else if (choice) {
            // The choice keeps its current option, found again by its ID among the new ones. Where the user took that
            // option out of the menu, the choice goes to the new default: its old place is past the menu's end or
            // holds another option.
            choice->getActiveEntry();  // names the option of a value that was never read since it was set
            const std::vector<ChoiceOption> before = choice->getEntries_mt_safe();
            choice->populateChoices(options);
            choice->setDefaultValueWithoutApplying(choiceDefault, 0);
            followOptionsWithKeys(*choice, before, options, choiceDefault);
            const int value = choice->getValue();
            const bool offered = value >= 0 && value < static_cast<int>(options.size()) &&
                                 choice->isActiveEntryPresentInEntries();
            if (!offered && !choice->getMaster(0).second) choice->setValue(choiceDefault, ViewSpec::all(), 0, true);
        } else if (auto k = std::dynamic_pointer_cast<KnobBool>(knob)) {
            k->setDefaultValueWithoutApplying(defaultBool->isChecked(), 0);
        } else if (auto k = std::dynamic_pointer_cast<KnobString>(knob)) {
            if (!aliasFollower) {
                if (multiLine->isChecked() && !k->isMultiLine()) k->setAsMultiLine();
                if (k->isMultiLine()) k->setUsesRichText(richText->isChecked());
            }
            k->setDefaultValueWithoutApplying(defaultStr->text().toStdString(), 0);
            // A label shows the text of the dialog.
            if (k->isLabel()) k->resetToDefaultValue(0);
        } else if (auto k = std::dynamic_pointer_cast<KnobStringBase>(knob)) {
            k->setDefaultValueWithoutApplying(defaultStr->text().toStdString(), 0);
        }
        if (auto k = std::dynamic_pointer_cast<KnobFile>(knob); k && sequenceDialog->isChecked()) k->setSequenceInput();
        if (auto k = std::dynamic_pointer_cast<KnobOutputFile>(knob); k && sequenceDialog->isChecked())
            k->setSequenceOutput();
        if (auto k = std::dynamic_pointer_cast<KnobPath>(knob)) k->setMultiPath(multiPath->isChecked());
        if (auto k = std::dynamic_pointer_cast<KnobGroup>(knob); k && groupAsTab->isChecked() && !k->isTab())
            k->setAsTab();

        // Moved only when the user chose another group or page; otherwise it keeps its place, also one that the
        // dialog cannot show (a group inside a group, which a script made).
        KnobGroup* group = getSelectedGroup();
        const KnobPagePtr page = getSelectedPage();
        const KnobIPtr parent = knob->getParentKnob();
        const bool chosen = group != shownGroup || page != shownPage;
        const bool groupChanged = group ? parent.get() != group : std::dynamic_pointer_cast<KnobGroup>(parent) != nullptr;
        const bool pageChanged = !group && page && parent != page;
        if (type != AddKnobDialog::eParamDataTypePage && chosen && (groupChanged || pageChanged) && (group || page)) {
            closeRowBehind(knob);
            knob->resetParent();
            placeKnob(knob, type, -1);
        }
    }

    if (auto* effect = dynamic_cast<EffectInstance*>(knob->getHolder())) {
        if (const NodePtr node = effect->getNode()) {
            // Scripts reach the parameter by its new name only: the old one is free for another parameter. The
            // expressions below are set again under the new name, which must be known to them first.
            if (newName != oldName && knob->getName() == newName) node->removeParameterFromPython(oldName);
            node->declarePythonFields();
        }
    }

    // The expressions that read the parameter follow its new name.
    if (newName != oldName) {
        auto* effect = dynamic_cast<EffectInstance*>(knob->getHolder());
        // The words by which an expression of `listener` names the node of the renamed parameter.
        const NodePtr ownNode = effect ? effect->getNode() : nullptr;
        const NodeCollectionPtr ownCollection = ownNode ? ownNode->getGroup() : nullptr;
        auto* enclosingGroup = dynamic_cast<NodeGroup*>(ownCollection.get());
        // The full path from the application, which names the node from anywhere in the project.
        std::vector<std::string> fullPaths;
        if (const std::optional<ScriptLocation> location = knob->getHolder()->getScriptLocation()) {
            fullPaths.push_back("app." + location->nodePath());
            if (location->appName != "app") fullPaths.push_back(location->appName + '.' + location->nodePath());
        }
        const auto ownersSeenFrom = [&](const KnobI& listener) {
            std::vector<std::string> owners = fullPaths;
            if (enclosingGroup && listener.getHolder() == enclosingGroup) {
                // The group that holds the node reaches it through itself; a bare word there is a node beside it.
                owners.push_back("thisNode." + effect->getScriptName());
                owners.push_back(enclosingGroup->getScriptName() + '.' + effect->getScriptName());
                return owners;
            }
            const auto* reader = dynamic_cast<EffectInstance*>(listener.getHolder());
            const NodePtr readerNode = reader ? reader->getNode() : nullptr;
            const NodeCollectionPtr readerGroup = readerNode ? readerNode->getGroup() : nullptr;
            const bool insideIt = readerGroup && dynamic_cast<NodeGroup*>(effect) &&
                                  dynamic_cast<NodeGroup*>(readerGroup.get()) == dynamic_cast<NodeGroup*>(effect);
            // A node of another group that uses the node's script name names a node of its own.
            if (readerNode && readerGroup != ownCollection && !insideIt) return owners;
            if (effect) owners.push_back(effect->getScriptName());
            if (listener.getHolder() == knob->getHolder()) owners.push_back("thisNode");
            if (insideIt) owners.push_back("thisGroup");
            return owners;
        };
        // The parameters that read it: its listeners, and those of its holder and of every node of the project
        // whose expressions name it (an expression that failed so far, or has not run yet, has recorded no
        // dependency).
        KnobI::ListenerDimsMap listenerMap;
        knob->getListeners(listenerMap);
        std::vector<KnobIPtr> listeners;
        const auto addListener = [&](const KnobIPtr& other) {
            if (other && std::find(listeners.begin(), listeners.end(), other) == listeners.end())
                listeners.push_back(other);
        };
        for (const auto& entry : listenerMap) addListener(entry.first.lock());
        for (const KnobIPtr& other : knob->getHolder()->getKnobs()) addListener(other);
        // Every node of the project: those beside the parameter's node name it by its script name, those inside it
        // when it is a group "thisGroup", and any node by its full path.
        if (const NodePtr node = effect ? effect->getNode() : nullptr) {
            NodesList nodes;
            const AppInstancePtr app = node->getApp();
            if (const ProjectPtr project = app ? app->getProject() : nullptr) {
                project->getNodes_recursive(nodes, false);
            } else {
                if (const NodeCollectionPtr collection = node->getGroup()) nodes = collection->getNodes();
                if (auto* group = dynamic_cast<NodeGroup*>(effect)) {
                    const NodesList inner = group->getNodes();
                    nodes.insert(nodes.end(), inner.begin(), inner.end());
                }
            }
            for (const NodePtr& other : nodes)
                for (const KnobIPtr& otherKnob : other->getKnobs()) addListener(otherKnob);
            // The group node that holds it, whose expressions reach it as "thisNode.<name>".
            if (enclosingGroup)
                for (const KnobIPtr& groupKnob : enclosingGroup->getKnobs()) addListener(groupKnob);
        }
        for (const KnobIPtr& listener : listeners) {
            // A bare word names the parameter only where it is the holder's own; elsewhere it is another thing.
            const bool bareNames = listener->getHolder() == knob->getHolder();
            for (int d = 0; d < listener->getDimension(); ++d) {
                if (!listener->hasExpression(d)) continue;
                const std::string expression = listener->getExpression(d);
                const std::string renamed = renameParameterInExpression(expression, oldName, newName,
                                                                        ownersSeenFrom(*listener), bareNames);
                if (renamed == expression) continue;
                try {
                    listener->setExpressionInternal(d, renamed, listener->isExpressionUsingRetVariable(d), true,
                                                    false);
                } catch (const std::exception&) {
                }
            }
        }
    }
}

}  // namespace Ombrix
