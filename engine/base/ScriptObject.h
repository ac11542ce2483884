#pragma once

#include <mutex>
#include <string>

namespace Ombrix {

/// Something with a label for the user and a name for scripts and saved layouts. Neither is checked. Any thread.
class ScriptObject {
public:
    virtual ~ScriptObject() = default;

    void setLabel(const std::string& label);
    std::string getLabel() const;
    void setScriptName(const std::string& scriptName);
    std::string getScriptName() const;

private:
    mutable std::mutex _mutex;
    std::string _scriptName;
    std::string _label;
};

}  // namespace Ombrix
