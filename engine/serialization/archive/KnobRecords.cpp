/*
 * Moves parameters between their records and an archive, with one set of serialize() templates for
 * both directions. A parameter passes through identity(), which creates it when reading, then
 * through its dimensions, its remaining animation and, for a user's parameter, its definition.
 * Values and curves go straight into the new parameter, while masters, expressions and user
 * settings stay in the record. Elements are read by position, so each must be transferred or
 * skipped in the order it was written. The version a function gets is that of the record class
 * being moved, so numbers for ValueSerialization and KnobSerialization are not comparable.
 */
#include <map>

#include "engine/base/sequences/FileNameContent.h"
#include "engine/knobs/types/KnobTypes.h"
#include "engine/serialization/archive/Records.h"

namespace Ombrix {

namespace {

// Bounds the dimension that a file may ask for, before anything is created from it.
constexpr int kMaxDimension = 1024;

template <typename K>
K* as(const KnobIPtr& knob) {
    return dynamic_cast<K*>(knob.get());
}

/// Old projects keyed a reader's "filename" with one file per frame. Such keys give way to a pattern.
bool dropsKeys(const KnobIPtr& knob) { return as<KnobFile>(knob) && knob->getName() == "filename"; }

std::string patternOfFile(const std::string& filePath) {
    const FileSequences::FileNameContent content(filePath);
    std::string pattern;
    // The last candidate number in the name is taken as the frame: with two candidates the index
    // is 1. Three leading zeroes make the next argument 4.
    content.generatePatternWithFrameNumberAtIndex(content.getPotentialFrameNumbersCount() - 1, content.getLeadingZeroes() + 1, &pattern);
    return pattern;
}

/// Calls `visit` with the parameter as its value template, unless it is of a kind that saves no value.
template <typename Visit>
void visitValued(const KnobIPtr& knob, Visit visit) {
    if (auto* integer = as<KnobIntBase>(knob)) {
        visit(*integer);
    } else if (auto* flag = as<KnobBool>(knob)) {
        // The test is for KnobBool rather than its base, so other kinds that share the base save
        // no value. The cast lets the visitor deduce the value type.
        visit(static_cast<KnobBoolBase&>(*flag));
    } else if (auto* text = as<KnobStringBase>(knob)) {
        visit(*text);
    } else if (auto* real = as<KnobDoubleBase>(knob); real && !as<KnobParametric>(knob)) {
        // A parametric parameter does not get here, because its data are the curves that
        // extraAnimation() moves.
        visit(*real);
    }
}

// One dimension

template <typename T>
void valueAndDefault(XmlWriter& archive, Knob<T>& knob, ValueSerialization& record, unsigned int /*version*/) {
    // Under an expression the stored value is kept, not the expression's result: the expression runs again once the
    // project has loaded, and may read that value (its curve without keys), which the result would have replaced.
    const int dimension = record.dimension;
    transfer(archive, "Value", knob.hasExpression(dimension) ? knob.getRawValue(dimension) : knob.getValue(dimension));
    transfer(archive, "Default", knob.getDefaultValue(record.dimension));
}

template <typename T>
void valueAndDefault(XmlReader& archive, Knob<T>& knob, ValueSerialization& record, unsigned int version) {
    knob.setValue(transfer<T>(archive, "Value"), ViewSpec::all(), record.dimension, true);
    // Only these two versions put a label between the value and the default. It has to be read
    // here, or the next element would be taken for it.
    if (as<KnobChoice>(record.knob) && (version == 2 || version == 3)) {
        record.setChoiceExtraLabel(transfer<std::string>(archive, "Label"));
    }
    // Before version 7 no default was stored, and the parameter keeps the one it was created with.
    if (version >= 7) knob.setDefaultValueWithoutApplying(transfer<T>(archive, "Default"), record.dimension);
}

/// The keys of the dimension itself, never those of a master. Null when there are none to write.
CurvePtr ownCurve(const ValueSerialization& record) { return record.knob->getCurve(ViewIdx(0), record.dimension, true); }

void animation(XmlWriter& archive, ValueSerialization& record) {
    const CurvePtr curve = ownCurve(record);
    // The flag is written in either case, and the curve only when it is true, which is how the
    // reader knows whether to expect one.
    if (transfer(archive, "HasAnimation", curve && record.knob->isAnimated(record.dimension))) element(archive, "Curve", *curve);
}

// The results are discarded, but they must be parsed with the type they were written with to reach
// the next element. That is why the kind of parameter selects the map.
void skipExpressionResults(XmlReader& archive, const KnobIPtr& knob) {
    if (as<KnobIntBase>(knob)) {
        skipCollection<std::map<int, int>>(archive, "ExprResults");
    } else if (as<KnobBoolBase>(knob)) {
        skipCollection<std::map<int, bool>>(archive, "ExprResults");
    } else if (as<KnobDoubleBase>(knob)) {
        skipCollection<std::map<int, double>>(archive, "ExprResults");
    } else {
        skipCollection<std::map<int, std::string>>(archive, "ExprResults");
    }
}

void transferValue(XmlWriter& archive, ValueSerialization& record, unsigned int version) {
    // What a disabled group took is the group's state, not the parameter's own.
    transfer(archive, "Enabled",
             record.knob->isEnabled(record.dimension) || record.knob->isDisabledByGroup(record.dimension));
    animation(archive, record);
    visitValued(record.knob, [&](auto& knob) { valueAndDefault(archive, knob, record, version); });
    if (transfer(archive, "HasMaster", record.knob->isSlave(record.dimension))) element(archive, "Master", record.master);
}

void transferValue(XmlReader& archive, ValueSerialization& record, unsigned int version) {
    record.knob->setEnabled(record.dimension, transfer<bool>(archive, "Enabled"));
    // The curve comes before the value in the file but is installed after it, so the value is set
    // while the new parameter does not yet have these keys.
    Curve keys;
    const bool hasAnimation = transfer<bool>(archive, "HasAnimation");
    if (hasAnimation) element(archive, "Curve", keys);
    visitValued(record.knob, [&](auto& knob) { valueAndDefault(archive, knob, record, version); });

    if (hasAnimation && dropsKeys(record.knob)) {
        KnobFile& file = *as<KnobFile>(record.knob);
        // The value read above names a single file. It is turned into a pattern for the sequence,
        // and the keys read from the file are left unused.
        file.setValue(patternOfFile(file.getValue(record.dimension)), ViewSpec::all(), record.dimension);
    } else if (const CurvePtr curve = ownCurve(record)) {
        // Without animation in the file `keys` is empty, and the dimension ends up with no keys.
        curve->clone(keys);
    }
    // The link is only recorded, since the master may belong to a node that has not been read yet.
    if (transfer<bool>(archive, "HasMaster")) element(archive, "Master", record.master);
}

// The whole parameter

void identity(XmlWriter& archive, KnobSerialization& record) {
    // The name, type, dimension and secret flag must keep the order in which the reader below
    // takes them.
    transfer(archive, "Name", record.knob->getName());
    element(archive, "Type", record.typeName);
    element(archive, "Dimension", record.dimension);
    transfer(archive, "Secret", record.knob->getIsSecret());
}

/// Creates the parameter that receives the values, and the records of its dimensions.
void identity(XmlReader& archive, KnobSerialization& record) {
    // Kept aside because the parameter cannot be created until its type and dimension are known.
    const auto name = transfer<std::string>(archive, "Name");
    element(archive, "Type", record.typeName);
    element(archive, "Dimension", record.dimension);
    // Checked before createKnob() uses the number: 0 and 1024 pass, -1 and 1025 are rejected.
    if (record.dimension < 0 || record.dimension > kMaxDimension) throwDamagedArchive("Dimension");
    record.knob = KnobSerialization::createKnob(record.typeName, record.dimension);
    // No parameter could be made for this type name. Everything that follows depends on `knob`, so
    // reading cannot go on.
    if (!record.knob) throwDamagedArchive("Type");

    record.knob->setName(name);
    record.knob->setSecret(transfer<bool>(archive, "Secret"));
    // Set here because records up to version 4 end before the choice label, which would otherwise
    // create this data.
    if (as<KnobChoice>(record.knob)) record.extraData = ChoiceExtraData();
    // The size comes from the created parameter, and it decides how many "item" elements
    // serialize() reads.
    record.values.resize(record.knob->getDimension());
    for (std::size_t i = 0; i < record.values.size(); ++i) record.values[i].initForLoad(&record, record.knob, i);
}

/// The curves of a parametric parameter, or the texts of an animated one.
template <typename Archive>
void extraAnimation(Archive& archive, const KnobIPtr& knob) {
    if (auto* parametric = as<KnobParametric>(knob)) {
        std::list<Curve> curves;
        if (!kIsReading<Archive>) parametric->saveParametricCurves(&curves);
        collection(archive, "ParametricCurves", curves);
        if (kIsReading<Archive>) parametric->loadParametricCurves(curves);
    } else if (auto* text = as<AnimatingKnobStringHelper>(knob)) {
        std::map<int, std::string> keys;
        if (!kIsReading<Archive>) text->saveAnimation(&keys);
        collection(archive, "StringsAnimation", keys);
        // The texts are read even when they are dropped, as the archive has to move past them.
        if (kIsReading<Archive> && !dropsKeys(knob)) text->loadAnimation(keys);
    }
}

bool isPoint(const KnobIPtr& knob) { return as<KnobDouble>(knob) && knob->getDimension() == 2; }

/// A "center" could once follow control points of shapes.
template <typename Archive>
void skipRotoLinks(Archive& archive, unsigned int version) {
    // Each link takes four elements, and a fifth from version 3 on. A count of 2 therefore skips 8
    // elements in version 2 and 10 in version 3. A count of zero or less skips nothing more.
    for (int count = transfer<int>(archive, "SlavePtsNo"); count > 0; --count) {
        transfer<std::string>(archive, "SlavePtNodeName");
        transfer<std::string>(archive, "SlavePtBezier");
        transfer<int>(archive, "SlavePtIndex");
        transfer<bool>(archive, "SlavePtIsFeather");
        if (version >= 3) transfer<int>(archive, "OffsetTime");
    }
}

template <typename Archive>
void skipOldDefaults(Archive& archive, const KnobIPtr& knob) {
    // There is one element per dimension, so a point skips two doubles. The values are discarded.
    for (int i = 0; i < knob->getDimension(); ++i) {
        if (as<KnobDoubleBase>(knob)) transfer<double>(archive, "DefaultValue");
        if (as<KnobIntBase>(knob)) transfer<int>(archive, "DefaultValue");
        if (as<KnobBool>(knob)) transfer<bool>(archive, "DefaultValue");
        if (as<KnobStringBase>(knob)) transfer<std::string>(archive, "DefaultValue");
    }
}

/// The record's extra data as that kind, which a reader has yet to fill.
template <typename Kind>
Kind& extraData(KnobSerialization& record) {
    // When writing, the data already present are used. When the record holds another kind, or
    // none, it is replaced by a default one of the kind asked for.
    Kind* data = std::get_if<Kind>(&record.extraData);
    return data ? *data : record.extraData.emplace<Kind>();
}

template <typename Archive>
void userTypeSettings(Archive& archive, KnobSerialization& record, unsigned int version) {
    const KnobIPtr& knob = record.knob;
    // The kind of parameter decides which elements follow, so both directions must take the same
    // branch. Kinds without a branch store nothing here.
    if (as<KnobChoice>(knob)) {
        auto& menu = extraData<ChoiceExtraData>(record);
        collection(archive, "Entries", menu.entries);
        // Older records have entries without help texts, and `helpStrings` is left as it was.
        if (version >= 8) collection(archive, "Helps", menu.helpStrings);
    } else if (as<KnobString>(knob)) {
        auto& text = extraData<TextExtraData>(record);
        element(archive, "IsLabel", text.label);
        element(archive, "IsMultiLine", text.multiLine);
        element(archive, "UseRichText", text.richText);
    } else if (as<KnobDouble>(knob) || as<KnobInt>(knob) || as<KnobColor>(knob)) {
        auto& range = extraData<ValueExtraData>(record);
        element(archive, "Min", range.min);
        element(archive, "Max", range.max);
        // Before version 10 only the hard range was stored, and `dmin` and `dmax` keep their
        // initial values.
        if (version >= 10) {
            element(archive, "DMin", range.dmin);
            element(archive, "DMax", range.dmax);
        }
    } else if (as<KnobFile>(knob) || as<KnobOutputFile>(knob)) {
        element(archive, "Sequences", extraData<FileExtraData>(record).useSequences);
    } else if (as<KnobPath>(knob)) {
        element(archive, "MultiPath", extraData<PathExtraData>(record).multiPath);
    }
}

template <typename Archive>
void userDefinition(Archive& archive, KnobSerialization& record, unsigned int version) {
    // These settings go into the record only; nothing in this function applies them to the
    // parameter.
    element(archive, "Label", record.label);
    element(archive, "Help", record.tooltip);
    element(archive, "NewLine", record.triggerNewLine);
    element(archive, "Evaluate", record.evaluatesOnChange);
    element(archive, "Animates", record.animationEnabled);
    element(archive, "Persistent", record.isPersistent);
    userTypeSettings(archive, record, version);
    if (version >= 7 && isPoint(record.knob)) element(archive, "HasOverlayHandle", record.useHostOverlay);
    // Versions 9 to 12, both included, carry these elements at the end of the definition. Leaving
    // them unread would shift everything after them.
    if (version >= 9 && version <= 12) skipOldDefaults(archive, record.knob);
}

}  // namespace

template <typename Archive>
void serialize(Archive& archive, MasterSerialization& master, unsigned int version) {
    // The master is stored by dimension and names, not by pointer, so it can be looked up after
    // all nodes have been read.
    element(archive, "MasterDimension", master.masterDimension);
    element(archive, "MasterNodeName", master.masterNodeName);
    element(archive, "MasterKnobName", master.masterKnobName);
    // A version 1 record has no track name, and the field stays as it was.
    if (version >= 2) element(archive, "MasterTrackName", master.masterTrackName);
}

template <typename Archive>
void serialize(Archive& archive, ValueSerialization& record, unsigned int version) {
    // The archive's type picks the overload: the writer takes values from the parameter, the
    // reader puts them into it.
    transferValue(archive, record, version);
    if (version >= 3) {
        // The expression is kept as text and not set on the parameter here, because it may refer
        // to nodes that are still to be read.
        element(archive, "Expression", record.expression);
        element(archive, "ExprHasRet", record.exprHasRetVar);
    }
    if constexpr (kIsReading<Archive>) {
        // Version 5 alone stored the results, right after the expression. They are not needed, as
        // the expression runs again.
        if (version == 5) skipExpressionResults(archive, record.knob);
    }
}

template <typename Archive>
void serialize(Archive& archive, KnobSerialization& record, unsigned int version) {
    // Must come first: when reading, it creates `record.knob` and sizes `record.values`, on which
    // all the steps below rely.
    identity(archive, record);
    if (version >= 11) element(archive, "MasterIsAlias", record.masterIsAlias);
    for (ValueSerialization& value : record.values) element(archive, "item", value);
    extraAnimation(archive, record.knob);
    // Both bounds matter: version 1 did not have the links yet, and from version 12 on they are
    // gone. The name test needs the parameter that identity() has already named.
    if (version >= 2 && version <= 11 && isPoint(record.knob) && record.getName() == "center") skipRotoLinks(archive, version);
    // Records up to version 4 end here, without a choice label or any user definition.
    if (version <= 4) return;

    if (as<KnobChoice>(record.knob)) element(archive, "ChoiceLabel", extraData<ChoiceExtraData>(record).choiceString);
    element(archive, "UserKnob", record.isUserKnob);
    // The definition is present only when the flag just transferred is true.
    if (record.isUserKnob) userDefinition(archive, record, version);
}

template <typename Archive>
void serialize(Archive& archive, GroupKnobSerialization& group, unsigned int /*version*/) {
    // Lives until the function returns, so it spans the children, which may be groups themselves
    // and come back here.
    const NestingGuard nesting;
    element(archive, "Name", group.name);
    element(archive, "Label", group.label);
    element(archive, "Secret", group.secret);
    element(archive, "IsTab", group.isTab);
    element(archive, "IsOpened", group.isOpened);
    countedItems(archive, "NbChildren", group.children, [&](KnobSerializationBasePtr& child) {
        // When writing, the child's actual class decides the word. When reading, the word from the
        // file decides which class of record is made, and any word but "Group" means a regular
        // parameter.
        const bool isGroup = dynamic_cast<GroupKnobSerialization*>(child.get()) != nullptr;
        if (transfer<std::string>(archive, "Type", isGroup ? "Group" : "Regular") == "Group") {
            sharedRecordAs<GroupKnobSerialization>(archive, "item", child);
        } else {
            sharedRecordAs<KnobSerialization>(archive, "item", child);
        }
    });
}

OMBRIX_INSTANTIATE_RECORD(MasterSerialization);
OMBRIX_INSTANTIATE_RECORD(ValueSerialization);
OMBRIX_INSTANTIATE_RECORD(KnobSerialization);
OMBRIX_INSTANTIATE_RECORD(GroupKnobSerialization);

}  // namespace Ombrix
