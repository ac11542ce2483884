/*
 * Rebuilds a user page by walking its saved tree depth first. Each entry is looked up by name in
 * the holder or created, attached to its parent, and then either descended into as a group or
 * filled in as a parameter. A parameter gets its definition first (range, menu entries, text or
 * file mode), then its values, then its flags. An entry whose name is held by another kind of
 * parameter is skipped along with everything below it.
 */
#include "engine/node/io/UserKnobsRestore.h"

#include <algorithm>
#include <limits>

#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/serialization/KnobSerialization.h"

namespace Ombrix {

namespace {

/// Null when the name belongs to a parameter of another kind.
KnobIPtr findOrCreate(KnobHolder& holder, const std::string& typeName, const std::string& name,
                      const std::string& label, int dimension) {
    // Only the type name is compared: a reused parameter keeps its own label and may have another
    // dimension than the saved one.
    if (const KnobIPtr existing = holder.getKnobByName(name))
        return existing->typeName() == typeName ? existing : nullptr;
    const KnobIPtr knob = KnobFactory::createKnob(typeName, &holder, label, dimension, false);
    if (!knob) return nullptr;
    knob->setAsUserKnob(true);
    knob->setName(name);
    return knob;
}

template <typename K>
std::shared_ptr<K> findOrCreateContainer(KnobHolder& holder, const GroupKnobSerialization& saved) {
    // The unchecked cast rests on findOrCreate, which returns an existing knob only if its type
    // name is K's, and otherwise asks the factory for that type.
    const auto container =
        std::static_pointer_cast<K>(findOrCreate(holder, K::typeNameStatic(), saved.name, saved.label, 1));
    if (container) container->setSecret(saved.secret);
    return container;
}

/// The one saved range applies to every dimension.
template <typename T>
void applyRange(KnobI& param, const ValueExtraData& range) {
    // The caller tries int and double in turn; the cast lets through the one that fits, and other
    // kinds are left alone.
    auto* knob = dynamic_cast<Knob<T>*>(&param);
    if (!knob) return;
    const auto all = [knob](double bound) {
        if constexpr (std::is_integral_v<T>) {
            // Converting a double that int cannot hold is undefined, so a bound such as 1e10 is
            // first brought down to 2147483647 for a 32-bit int.
            bound = std::clamp<double>(bound, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
        }
        // A minimum of 0 on a three-dimensional parameter becomes {0, 0, 0}.
        return std::vector<T>(knob->getDimension(), static_cast<T>(bound));
    };
    knob->setMinimumsAndMaximums(all(range.min), all(range.max));
    knob->setDisplayMinimumsAndMaximums(all(range.dmin), all(range.dmax));
}

/// Applies what defines a parameter of one kind.
struct DefinitionApplier {
    void operator()(std::monostate) const {}

    void operator()(const ValueExtraData& range) const {
        applyRange<int>(knob, range);
        applyRange<double>(knob, range);
    }

    void operator()(const ChoiceExtraData& menu) const {
        std::vector<ChoiceOption> options;
        for (std::size_t i = 0; i < menu.entries.size(); ++i) {
            // The help list may be shorter than the menu; entries past its end get an empty help
            // text.
            options.emplace_back(menu.entries[i], "", i < menu.helpStrings.size() ? menu.helpStrings[i] : "");
        }
        if (auto* choice = dynamic_cast<KnobChoice*>(&knob)) choice->populateChoices(std::move(options));
    }

    void operator()(const TextExtraData& text) const {
        auto* string = dynamic_cast<KnobString*>(&knob);
        // Label wins over multi-line when both are saved, and rich text is applied to multi-line
        // text alone.
        if (string && text.label) {
            string->setAsLabel();
        } else if (string && text.multiLine) {
            string->setAsMultiLine();
            string->setUsesRichText(text.richText);
        }
    }

    void operator()(const FileExtraData& file) const {
        // Sequence mode is only ever switched on here; a reused parameter that already has it
        // keeps it.
        if (!file.useSequences) return;
        if (auto* input = dynamic_cast<KnobFile*>(&knob)) input->setSequenceInput();
        if (auto* output = dynamic_cast<KnobOutputFile*>(&knob)) output->setSequenceOutput();
    }

    void operator()(const PathExtraData& path) const {
        if (auto* paths = dynamic_cast<KnobPath*>(&knob)) paths->setMultiPath(path.multiPath);
    }

    KnobI& knob;
};

// Defaults go in before the values. A choice with saved menu data is restored through its saved
// entry string, not by a plain clone.
void restoreValues(KnobI& knob, const KnobSerialization& saved) {
    knob.cloneDefaultValues(saved.knob.get());
    auto* choice = dynamic_cast<KnobChoice*>(&knob);
    const auto* menu = std::get_if<ChoiceExtraData>(&saved.extraData);
    if (!choice || !menu) return knob.clone(saved.knob.get());
    // No check is needed: findOrCreate matched the type names, so a KnobChoice here means that the
    // saved knob is one too.
    auto* savedChoice = static_cast<KnobChoice*>(saved.knob.get());
    choice->choiceRestoration(savedChoice, menu->choiceString,
                              choice->choiceRestorationId(savedChoice, menu->choiceString));
}

void restoreParam(KnobHolder& holder, const KnobSerialization& saved, KnobContainer& parent) {
    if (!saved.knob) return;
    const KnobIPtr knob =
        findOrCreate(holder, saved.knob->typeName(), saved.getName(), saved.label, saved.knob->getDimension());
    if (!knob) return;

    // Must come before restoreValues, so that a choice has its entries and a number its range when
    // the value arrives.
    std::visit(DefinitionApplier{*knob}, saved.extraData);
    if (auto* position = dynamic_cast<KnobDouble*>(knob.get()); position && saved.useHostOverlay) {
        position->setHasHostOverlayHandle(true);
    }
    knob->setAnimationEnabled(saved.animationEnabled);
    restoreValues(*knob, saved);
    copySecretAndEnabled(*knob, *saved.knob);

    // Repeated for a reused parameter, which findOrCreate returns without marking it.
    knob->setAsUserKnob(true);
    parent.addKnob(knob);
    knob->setIsPersistent(saved.isPersistent);
    knob->setEvaluateOnChange(saved.evaluatesOnChange);
    knob->setHintToolTip(saved.tooltip);
    knob->setAddNewLine(saved.triggerNewLine);
}

void restoreChildren(KnobHolder& holder, const GroupKnobSerialization& savedParent, KnobContainer& parent) {
    for (const KnobSerializationBasePtr& entry : savedParent.children) {
        const auto* savedGroup = dynamic_cast<const GroupKnobSerialization*>(entry.get());
        // An entry that is no group is taken to be a KnobSerialization without a check, so the
        // tree may hold these two kinds alone.
        if (!savedGroup) {
            restoreParam(holder, static_cast<const KnobSerialization&>(*entry), parent);
        } else if (const KnobGroupPtr group = findOrCreateContainer<KnobGroup>(holder, *savedGroup)) {
            group->setAsUserKnob(true);
            if (savedGroup->isTab) group->setAsTab();
            // The group joins its parent before its children are restored, so nesting is built
            // from the top down.
            parent.addKnob(group);
            group->setValue(savedGroup->isOpened);
            restoreChildren(holder, *savedGroup, *group);
        }
    }
}

}  // namespace

void restoreUserPage(KnobHolder& holder, const GroupKnobSerialization& savedPage) {
    if (const KnobPagePtr page = findOrCreateContainer<KnobPage>(holder, savedPage))
        restoreChildren(holder, savedPage, *page);
}

void copySecretAndEnabled(KnobI& knob, const KnobI& saved) {
    knob.setSecret(saved.getIsSecret());
    // Dimensions can differ when a parameter was reused. The hidden state is copied even then; the
    // per-dimension loop would index past the smaller knob.
    if (knob.getDimension() != saved.getDimension()) return;
    for (int d = 0; d < knob.getDimension(); ++d) knob.setEnabled(d, saved.isEnabled(d));
}

}  // namespace Ombrix
