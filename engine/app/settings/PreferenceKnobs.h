#pragma once

// One preference as a parameter, and as keys of the settings store.

#include "engine/EngineFwd.h"

class QSettings;
class QVariant;

namespace Ombrix {

struct Preference;

/// A new parameter of `holder`, at its default.
KnobIPtr createPreferenceKnob(KnobHolder* holder, const Preference& preference);

/// The key is the script name, followed by "." and the dimension when there are several. Choices are stored by
/// option identifier.
void writePreference(QSettings& store, const KnobI& knob);
/// A dimension whose key is missing or unusable takes its default.
void readPreference(const QSettings& store, KnobI& knob);
/// A switch as the store holds it: "true", "false", "1" or "0"; anything else (a missing key, a hand edit) is
/// `byDefault`.
bool storedSwitch(const QVariant& stored, bool byDefault);

}  // namespace Ombrix
