// Exporting a parameter to another holder, such as the interface of the enclosing group.

#include <limits>

#include "engine/knobs/core/KnobHolder.h"
#include "engine/knobs/core/KnobI.h"
#include "engine/knobs/expression/ExpressionText.h"
#include "engine/knobs/types/KnobTypes.h"

namespace Ombrix {
namespace {

// T is deduced from the Knob<T> base of the arguments, so integer and floating-point parameters
// share this code.
template <typename T>
void copyRanges(const Knob<T>& from, Knob<T>& to) {
    to.setMinimumsAndMaximums(from.getMinimums(), from.getMaximums());
    to.setDisplayMinimumsAndMaximums(from.getDisplayMinimums(), from.getDisplayMaximums());
}

// Fallback for types without an overload of their own. The call in Twin::adopt() uses the static
// type, so the closest overload wins; a type that lands here gets no type-specific properties, and
// nothing reports it. The options of a choice are copied separately, in createDuplicateOnHolder().
void copyProperties(const KnobI&, KnobI&) {}

void copyProperties(const KnobInt& from, KnobInt& to) {
    if (from.isSliderDisabled()) to.disableSlider();
    copyRanges(from, to);
}

void copyProperties(const KnobDouble& from, KnobDouble& to) {
    to.setSpatial(from.getIsSpatial());
    if (from.isRectangle() && to.getDimension() == 4) to.setAsRectangle();
    for (int i = 0; i < from.getDimension(); ++i) to.setNormalizationPolicy(i, from.getNormalizationPolicy(i));
    // Defaults given as fractions of the format stay so, or a reset would put a point near the origin.
    to.setDefaultValuesAreNormalized(from.getDefaultValuesAreNormalized());
    if (from.isSliderDisabled()) to.disableSlider();
    copyRanges(from, to);
}

/// Colours and parametric curves.
void copyProperties(const KnobDoubleBase& from, KnobDoubleBase& to) {
    copyRanges(from, to);
}

void copyProperties(const KnobString& from, KnobString& to) {
    if (from.isLabel()) to.setAsLabel();
    if (from.isCustomHtmlText()) to.setAsCustomHtmlText(true);
    if (from.isMultiLine()) to.setAsMultiLine();
    if (from.usesRichText()) to.setUsesRichText(true);
}

void copyProperties(const KnobFile& from, KnobFile& to) {
    if (from.isSequenceInput()) to.setSequenceInput();
}

void copyProperties(const KnobOutputFile& from, KnobOutputFile& to) {
    if (from.isSequenceOutput()) to.setSequenceOutput();
}

void copyProperties(const KnobPath& from, KnobPath& to) {
    if (from.isMultiPath()) to.setMultiPath(true);
}

void copyProperties(const KnobGroup& from, KnobGroup& to) {
    if (from.isTab()) to.setAsTab();
}

/// Creates a parameter of the source's type, with its type's properties.
struct Twin {
    // References suffice, because a Twin lives only for the expression that builds it and calls
    // make().
    const KnobI& source;
    KnobHolder& holder;
    const std::string& name;
    const std::string& label;
    bool userKnob;
    // Stays empty when no listed type matches, or when the holder's create method returns null.
    KnobIPtr result = {};

    // K is deduced from the return type of the create method, so the list in make() names methods
    // only. A failed cast returns false and lets the search go on.
    template <typename K>
    bool tryType(std::shared_ptr<K> (KnobHolder::*create)(const std::string&, const std::string&, bool)) {
        const auto* typed = dynamic_cast<const K*>(&source);
        return typed && adopt(*typed, (holder.*create)(name, label, userKnob));
    }

    // Chosen by signature for create methods that also take a dimension count, which is taken from
    // the source.
    template <typename K>
    bool tryType(std::shared_ptr<K> (KnobHolder::*create)(const std::string&, const std::string&, int, bool)) {
        const auto* typed = dynamic_cast<const K*>(&source);
        return typed && adopt(*typed, (holder.*create)(name, label, source.getDimension(), userKnob));
    }

    // Returns true even when nothing was created: the type has been found, so trying the remaining
    // ones would be pointless.
    template <typename K>
    bool adopt(const K& typedSource, const std::shared_ptr<K>& created) {
        if (created) copyProperties(typedSource, *created);
        result = created;
        return true;
    }

    // The fold over || stops at the first match, so a class derived from another listed class has
    // to come before it in make().
    template <typename... Create>
    KnobIPtr firstOf(Create... create) {
        (tryType(create) || ...);
        return result;
    }

    /// Empty for a type that users cannot create, or when the name belongs to another type.
    KnobIPtr make() {
        using H = KnobHolder;
        return firstOf(&H::createBoolKnob, &H::createIntKnob, &H::createDoubleKnob, &H::createChoiceKnob,
                       &H::createColorKnob, &H::createStringKnob, &H::createFileKnob, &H::createOuptutFileKnob,
                       &H::createPathKnob, &H::createGroupKnob, &H::createPageKnob, &H::createButtonKnob,
                       &H::createParametricKnob);
    }
};

void copyState(KnobI& from, KnobI& to) {
    // A dimension that the target lacks is ignored by setDimensionName().
    for (int i = 0; i < from.getDimension(); ++i) to.setDimensionName(i, from.getDimensionName(i));
    to.cloneDefaultValues(&from);
    to.clone(&from);
    if (from.canAnimate()) to.setAnimationEnabled(from.isAnimationEnabled());
    to.setEvaluateOnChange(from.getEvaluateOnChange());
    // The copy starts a new line whatever the source's own layout is.
    to.setAddNewLine(true);
}

// Builds one step of a script path. A usable name such as size gives .size; if my-node is refused
// as an identifier, the step becomes .getNode("my-node") with getNode as the look-up method.
std::string attribute(const std::string& name, const std::string& lookUpMethod) {
    return isUsableIdentifier(name) ? '.' + name : '.' + lookUpMethod + "(\"" + name + "\")";
}

/// The expression with which a parameter of the node at `reader` reads `master`, of the node at `owner`.
std::string expressionReading(const KnobI& master, const ScriptLocation& owner, const ScriptLocation& reader) {
    std::string text = "thisGroup";
    // The short form works only when the reader sits directly inside the owner: with group path
    // "Group1" and owner path "Group1", the text is thisGroup.size.get(). A reader with an empty
    // group path has no enclosing group to refer to, so it goes through app, as in
    // app.Group1.Blur1.size.get() for the owner "Group1.Blur1".
    if (reader.groupPath.empty() || reader.groupPath != owner.nodePath()) {
        text = "app";
        for (const QString& node : QString::fromStdString(owner.nodePath()).split(QLatin1Char('.'))) {
            text += attribute(node.toStdString(), "getNode");
        }
    }
    // The same text is set on each dimension of the reader; [dimension] picks the matching
    // component of a master that has several.
    return text + attribute(master.getName(), "getParam") +
           (master.getDimension() > 1 ? ".get()[dimension]" : ".get()");
}

}  // namespace

// Creates the copy on the other holder, names it, copies the state, places it in its page or
// group, and finally links the two. In the expression case this parameter is the one that follows:
// it reads the copy, not the reverse. Returns empty if there is nothing to create, and rethrows if
// the name is refused.
KnobIPtr KnobI::createDuplicateOnHolder(KnobHolder* otherHolder, const KnobPagePtr& page, const KnobGroupPtr& group,
                                        int indexInParent, bool makeAlias, const std::string& newScriptName,
                                        const std::string& newLabel, const std::string& newToolTip, bool refreshParams,
                                        bool isUserKnob) {
    const KnobHolder* holder = getHolder();
    if (!holder || !holder->hasApplication() || !otherHolder) return {};
    const std::optional<ScriptLocation> location = holder->getScriptLocation();
    const std::optional<ScriptLocation> otherLocation = otherHolder->getScriptLocation();

    // Both facts are recorded before anything is created, so that the rollback below removes only
    // what this call added and spares a parameter that already had the name.
    const bool hadUserPage = otherHolder->getUserPageKnob() != nullptr;
    const bool nameTaken = otherHolder->getKnobByName(newScriptName) != nullptr;
    std::shared_ptr<KnobContainer> parent = page || !otherLocation ? page : otherHolder->getOrCreateUserPageKnob();
    // A group takes precedence over a page as the parent.
    if (group) parent = group;
    const KnobIPtr copy = Twin{*this, *otherHolder, newScriptName, newLabel, isUserKnob}.make();
    // The holder may hand back an existing parameter of that name; if that is this very one, it
    // cannot be linked to itself.
    if (!copy || copy.get() == this) return {};
    try {
        copy->setName(newScriptName, true);
    } catch (...) {
        // A name that scripts cannot reach leaves the holder as it was: neither the new parameter nor the user page
        // made for it stays behind.
        if (!nameTaken) otherHolder->deleteKnob(copy.get(), true);
        // Looked up again because the page may have been made by this call. It is deleted only if
        // it is new and has no children.
        const KnobPagePtr userPage = otherHolder->getUserPageKnob();
        if (!hadUserPage && userPage && userPage->getChildren().empty()) otherHolder->deleteKnob(userPage.get(), true);
        throw;
    }

    // An alias is given the options when it is linked.
    if (const auto* choice = dynamic_cast<const KnobChoice*>(this); choice && !makeAlias) {
        // The cast holds because Twin creates the copy with the type it matched on the source. The
        // options are in place before copyState() clones the value.
        static_cast<KnobChoice&>(*copy).populateChoices(choice->getEntries_mt_safe());
    }
    copyState(*this, *copy);
    copy->setHintToolTip(newToolTip);
    // An index of -1 asks for the end, and is passed on as the largest int.
    if (parent) parent->insertKnob(indexInParent == -1 ? std::numeric_limits<int>::max() : indexInParent, copy);
    // Comes before the linking, whose expression reaches the new parameter by its script name.
    if (isUserKnob) otherHolder->declareKnobsToScripts();

    // An expression needs a script path on both sides; without either location the link falls back
    // on an alias. This test also guards the two dereferences below.
    if (makeAlias || !location || !otherLocation) {
        setKnobAsAliasOfThis(copy, true);
    } else {
        const std::string text = expressionReading(*copy, *otherLocation, *location);
        for (int i = 0; i < getDimension(); ++i) setExpressionInternal(i, text, false, true, false);
    }
    // Done last, once the copy is filled, placed and linked.
    if (refreshParams) otherHolder->recreateUserKnobs(true);
    return copy;
}

}  // namespace Ombrix
