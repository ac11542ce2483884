#pragma once

#include <string>

namespace Ombrix {

// What the parameters and menu options of older projects are called now. The plug-in is the one that owns the
// parameter; the project version is that of the program that saved the file. A major version of -1 fits every rule.
// Any thread.

/// Replaces `name` and answers true if the parameter was renamed.
bool filterKnobNameCompat(const std::string& pluginID, int pluginVersionMajor, int pluginVersionMinor,
                          int projectVersionMajor, int projectVersionMinor, int projectVersionRevision,
                          std::string* name);

/// Replaces `optionID` and answers true if that option of the menu `paramName` has another id now.
bool filterKnobChoiceOptionCompat(const std::string& pluginID, int pluginVersionMajor, int pluginVersionMinor,
                                  int projectVersionMajor, int projectVersionMinor, int projectVersionRevision,
                                  const std::string& paramName, std::string* optionID);

}  // namespace Ombrix
