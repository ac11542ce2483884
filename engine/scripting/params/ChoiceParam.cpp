/*
 * Lets scripts read, set and fill a menu knob. Index calls go to ValueOps on dimension 0, while
 * calls that take a label turn it into UTF-8 and let the knob look up the option by ID. Calls that
 * use the knob directly first check that live() returned one. Changes to the menu itself are
 * limited to user knobs.
 */
#include "engine/scripting/params/ChoiceParam.h"

#include "engine/app/AppInstance.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobChoice.h"
#include "engine/scripting/ScriptText.h"
#include "engine/scripting/params/ValueOps.h"
#include "engine/serialization/KnobCompatibility.h"

namespace Scripting {

using namespace Ombrix;

namespace {

/// While a Python group is being made, options keep the IDs that its script was written with.
std::string compatibleOptionID(const KnobChoice& knob, const QString& label) {
    std::string id = toUtf8(label);
    const KnobHolder* holder = knob.getHolder();
    // A knob without a holder has no application to ask, so its label passes through unchanged.
    const AppInstancePtr app = holder ? holder->getApp() : nullptr;
    if (app && app->isCreatingPythonGroup()) {
        // The filter gets the address of `id` and may rewrite it in place, using the knob's name
        // to find what applies.
        filterKnobChoiceOptionCompat(std::string(), -1, -1, -1, -1, -1, knob.getName(), &id);
    }
    return id;
}

// The pair (ID, help) fills the first and third fields of the option; the middle one is left
// empty. List order becomes menu order, and so decides the index of each option.
std::vector<ChoiceOption> makeOptions(const std::list<std::pair<QString, QString>>& options) {
    std::vector<ChoiceOption> entries;
    entries.reserve(options.size());
    for (const auto& [id, help] : options) entries.emplace_back(toUtf8(id), std::string(), toUtf8(help));
    return entries;
}

}  // namespace

ChoiceParam::ChoiceParam(const KnobChoicePtr& knob) : AnimatedParam(knob), _choiceKnob(knob) {}

ChoiceParam::~ChoiceParam() = default;

int ChoiceParam::get() const {
    return ValueOps::getValue<int>(live(_choiceKnob), 0);
}

int ChoiceParam::get(double frame) const {
    return ValueOps::getValueAtTime<int>(live(_choiceKnob), frame, 0);
}

void ChoiceParam::set(int x) {
    ValueOps::setValue(live(_choiceKnob), x, 0);
}

void ChoiceParam::set(int x, double frame) {
    ValueOps::setValueAtTime(live(_choiceKnob), x, frame, 0);
}

// The label goes through compatibleOptionID() first, so a group's script can go on using the IDs
// it was written with.
void ChoiceParam::set(const QString& label) {
    if (const KnobChoicePtr knob = live(_choiceKnob)) knob->setValueFromID(compatibleOptionID(*knob, label), 0, false);
}

int ChoiceParam::getValue() const {
    return get();
}

void ChoiceParam::setValue(int value) {
    set(value);
}

void ChoiceParam::setValue(const QString& label) {
    set(label);
}

int ChoiceParam::getValueAtTime(double time) const {
    return get(time);
}

void ChoiceParam::setValueAtTime(int value, double time) {
    set(value, time);
}

void ChoiceParam::setDefaultValue(int value) {
    ValueOps::setDefaultValue(live(_choiceKnob), value, 0);
}

// Unlike set(), this passes the label on as written, without the compatibility step.
void ChoiceParam::setDefaultValue(const QString& label) {
    if (const KnobChoicePtr knob = live(_choiceKnob)) knob->setDefaultValueFromIDWithoutApplying(toUtf8(label), 0);
}

int ChoiceParam::getDefaultValue() const {
    return ValueOps::getDefaultValue<int>(live(_choiceKnob), 0);
}

void ChoiceParam::restoreDefaultValue() {
    ValueOps::restoreDefaultValue(live(_choiceKnob), 0);
}

void ChoiceParam::addOption(const QString& option, const QString& help) {
    const KnobChoicePtr knob = live(_choiceKnob);
    if (knob && knob->isUserKnob()) knob->appendChoice(ChoiceOption(toUtf8(option), std::string(), toUtf8(help)));
}

// The full list is built first and handed over in one call, rather than option by option as with
// addOption().
void ChoiceParam::setOptions(const std::list<std::pair<QString, QString>>& options) {
    const KnobChoicePtr knob = live(_choiceKnob);
    if (knob && knob->isUserKnob()) knob->populateChoices(makeOptions(options));
}

QString ChoiceParam::getOption(int index) const {
    const KnobChoicePtr knob = live(_choiceKnob);
    if (!knob) return QString();
    // A local copy, so the range check and the read below see the same list even if the menu
    // changes meanwhile.
    const std::vector<ChoiceOption> entries = knob->getEntries_mt_safe();
    // With 3 entries, indices 0 to 2 return an ID, while -1 and 3 return an empty string.
    if (index < 0 || index >= static_cast<int>(entries.size())) return QString();
    return fromUtf8(entries[index].id);
}

int ChoiceParam::getNumOptions() const {
    const KnobChoicePtr knob = live(_choiceKnob);
    return knob ? knob->getNumEntries() : 0;
}

// The IDs come in menu order, so position i holds what getOption(i) returns.
QStringList ChoiceParam::getOptions() const {
    const KnobChoicePtr knob = live(_choiceKnob);
    QStringList ids;
    if (!knob) return ids;
    for (const ChoiceOption& entry : knob->getEntries_mt_safe()) ids.push_back(fromUtf8(entry.id));
    return ids;
}

// Returns the index of the current option, not its ID.
int ChoiceParam::addAsDependencyOf(int fromExprDimension, Param* param, int thisDimension) {
    _addAsDependencyOf(fromExprDimension, param, thisDimension);
    return get();
}

}  // namespace Scripting
