/*
 * Turns rows of the preference table into parameters and moves their values to and from the
 * settings store. The kind of a row is a variant, and three visitors handle its alternatives:
 * KnobBuilder creates the parameter, ValueWriter makes the stored form and ValueReader checks and
 * applies it. Writing and reading find the row again through the parameter's script name, so that
 * name links table, parameter and store. A new kind needs an overload in all three visitors.
 */
#include "engine/app/settings/PreferenceKnobs.h"

#include <QCoreApplication>
#include <QSettings>
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "engine/app/settings/PreferenceTable.h"
#include "engine/knobs/core/KnobFactory.h"
#include "engine/knobs/types/KnobTypes.h"

namespace Ombrix {

namespace {

struct KnobBuilder {
    KnobHolder* holder;
    const char* name;

    template <typename K>
    std::shared_ptr<K> create(int dimension = 1) const {
        return KnobFactory::createKnob<K>(holder, name, dimension);
    }

    KnobIPtr operator()(const Preference::Flag& flag) const {
        const auto knob = create<KnobBool>();
        knob->setDefaultValue(flag.value);
        return knob;
    }

    KnobIPtr operator()(const Preference::Number& number) const {
        const auto knob = create<KnobInt>();
        knob->setMinimum(number.minimum);
        knob->setMaximum(number.maximum);
        knob->setDefaultValue(number.value);
        knob->disableSlider();
        return knob;
    }

    KnobIPtr operator()(const Preference::Choice& choice) const {
        const auto knob = create<KnobChoice>();
        for (const char* option : choice.options) knob->appendChoice(ChoiceOption(option));
        knob->setDefaultValue(choice.index);
        return knob;
    }

    KnobIPtr operator()(const Preference::Color& color) const {
        // The table row decides the dimension: three components give three store keys, four give
        // four.
        const auto knob = create<KnobColor>(static_cast<int>(color.components.size()));
        for (int i = 0; i < knob->getDimension(); ++i) knob->setDefaultValue(color.components[i], i);
        knob->setSimplified(true);
        return knob;
    }

    KnobIPtr operator()(Preference::Text text) const {
        if (text == Preference::eLine) return create<KnobString>();
        if (text == Preference::eFile) return create<KnobFile>();
        const auto knob = create<KnobPath>();
        // One folder and a list of folders share the same class and differ only in this flag.
        knob->setMultiPath(text == Preference::eFolderList);
        return knob;
    }
};

// A three-component backdropColor gives backdropColor.0, backdropColor.1 and backdropColor.2,
// while fontSize stays fontSize.
QString keyOf(const KnobI& knob, int dimension) {
    const QString name = QString::fromStdString(knob.getName());
    return knob.getDimension() > 1 ? name + '.' + QString::number(dimension) : name;
}

// The casts are unchecked. They hold as long as the parameter was built from the row that its name
// finds, because that row's kind selects the overload.
struct ValueWriter {
    const KnobI& knob;
    int dimension;

    QVariant operator()(const Preference::Flag&) const { return static_cast<const KnobBool&>(knob).getValue(); }
    QVariant operator()(const Preference::Number&) const { return static_cast<const KnobInt&>(knob).getValue(); }
    QVariant operator()(const Preference::Color&) const {
        return static_cast<const KnobColor&>(knob).getValue(dimension);
    }
    QVariant operator()(const Preference::Choice&) const {
        // The identifier, unlike an index, still names the same option after the menu has been
        // reordered.
        return QString::fromStdString(static_cast<const KnobChoice&>(knob).getActiveEntry().id);
    }
    QVariant operator()(Preference::Text text) const {
        const auto bytes = QByteArray::fromStdString(static_cast<const KnobStringBase&>(knob).getValue());
        // A folder list is stored as raw bytes and other text as a string. ValueReader gets UTF-8
        // back from both through toByteArray().
        return text == Preference::eFolderList ? QVariant(bytes) : QVariant(QString::fromUtf8(bytes));
    }
};

// The match is exact, so "True" and "yes" are refused. toBool() alone would take nearly any
// non-empty text as true.
bool isSwitch(const QVariant& stored) {
    return QStringList{"true", "false", "1", "0"}.contains(stored.toString());
}

/// Each tells whether the stored value was usable.
struct ValueReader {
    KnobI& knob;
    int dimension;
    QVariant stored;

    template <typename T>
    bool setIf(bool usable, const T& value) const {
        // T picks the class of the cast, so callers must pass the parameter's exact value type:
        // bool, int, double or std::string.
        if (usable) static_cast<Knob<T>&>(knob).setValue(value, ViewSpec::all(), dimension);
        return usable;
    }

    bool operator()(const Preference::Flag&) const {
        return setIf(isSwitch(stored), stored.toBool());
    }

    bool operator()(const Preference::Number& number) const {
        bool ok = false;
        // Going through text refuses a stored 3.7 or true, which a direct QVariant conversion to
        // int would turn into 4 or 1.
        const int value = stored.toString().toInt(&ok);
        // A value out of range is refused, not clamped: a fontSize of 0 leads to the default 11,
        // not to the minimum 1.
        return setIf(ok && value >= number.minimum && value <= number.maximum, value);
    }

    bool operator()(const Preference::Color&) const {
        bool ok = false;
        const double value = stored.toDouble(&ok);
        return setIf(ok && std::isfinite(value), value);
    }

    bool operator()(const Preference::Choice& choice) const {
        auto& menu = static_cast<KnobChoice&>(knob);
        const std::string id = stored.toString().toStdString();
        // This is a local copy, so the iterator found below stays valid when appendChoice()
        // changes the menu.
        const std::vector<ChoiceOption> options = menu.getEntries_mt_safe();
        const auto found = std::find_if(options.begin(), options.end(), [&](const auto& o) { return o.id == id; });
        if (found == options.end()) {
            if (!choice.isOpen || id.empty()) return false;
            menu.appendChoice(ChoiceOption(id));
        }
        // After an append, found is still the old end, which is the index of the new last option.
        // With one option on the menu and an unknown identifier stored, that is 1.
        return setIf(true, static_cast<int>(found - options.begin()));
    }

    bool operator()(Preference::Text text) const {
        const std::string value = stored.toByteArray().toStdString();
        try {
            KnobTable::Table rows;
            // The rows are thrown away; decoding only tests the format, and the text itself is
            // what gets set.
            if (text == Preference::eFolderList) static_cast<KnobPath&>(knob).decodeFromKnobTableFormat(value, &rows);
        } catch (const std::logic_error&) {
            return false;
        }
        return setIf(true, value);
    }
};

}  // namespace

bool storedSwitch(const QVariant& stored, bool byDefault) {
    return isSwitch(stored) ? stored.toBool() : byDefault;
}

KnobIPtr createPreferenceKnob(KnobHolder* holder, const Preference& preference) {
    KnobIPtr knob = std::visit(KnobBuilder{holder, preference.name}, preference.kind);
    // writePreference() and readPreference() look the row up by this name and build the store key
    // from it.
    knob->setName(preference.name);
    knob->setLabel(QCoreApplication::translate("Settings", preference.label));
    knob->setHintToolTip(QCoreApplication::translate("Settings", preference.hint));
    return knob;
}

void writePreference(QSettings& store, const KnobI& knob) {
    // A parameter that has no row is left alone: the null pointer ends the loop before its first
    // turn.
    const Preference* preference = findPreference(knob.getName());
    for (int i = 0; preference && i < knob.getDimension(); ++i) {
        store.setValue(keyOf(knob, i), std::visit(ValueWriter{knob, i}, preference->kind));
    }
}

void readPreference(const QSettings& store, KnobI& knob) {
    const Preference* preference = findPreference(knob.getName());
    for (int i = 0; preference && i < knob.getDimension(); ++i) {
        const QVariant stored = store.value(keyOf(knob, i));
        // The validity test must come first. The overload for text accepts an empty string, so a
        // missing key would otherwise be set as empty text. Dimensions are judged one by one, so a
        // bad backdropColor.1 resets only that component.
        if (!stored.isValid() || !std::visit(ValueReader{knob, i, stored}, preference->kind)) {
            knob.resetToDefaultValueWithoutSecretNessAndEnabledNess(i);
        }
    }
}

}  // namespace Ombrix
